# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# How A is linked, on an ELF system or for Windows with MinGW-w64. Every
# choice is detected, and configure says in one line each what it found and
# what it fell back to:
#   - the linker: on ELF systems lld where it links, unless
#     CMAKE_EXE_LINKER_FLAGS already picks one (lld lays start-up out in
#     order: start-up/link.cmake); for Windows the compiler's own;
#   - the usual hardening options, each where the linker takes it;
#   - on ELF systems, --gc-sections where the linker takes it, which drops
#     the sections that nothing uses: a matter of size, not of hardening;
#   - with A_STATIC: on ELF systems a static-PIE where one links, else
#     -static, else a dynamic PIE; for Windows the C++ runtime inside A.exe;
#   - packed relative relocations for a static-PIE, where the C library that
#     starts it applies them;
#   - for Windows, which C runtime DLL A.exe takes the C library from.
# Three checks also run the program they link, where it can run: those of
# a cross build's own C++ library, of the static-PIE and of packed
# relocations. The program runs natively, or under
# CMAKE_CROSSCOMPILING_EMULATOR when cross-building. Running it matters
# because some linkers make static-PIEs that crash at start (lld for i386).
# The other checks only link their program and never run it: lld's, the
# hardening options', --gc-sections', the -static fallback's, CMake's check
# of a dynamic PIE, and for Windows the static link's and the C runtime's.
include(CheckLinkerFlag)
include(CheckCXXSourceRuns)

# A program that needs the whole C++ runtime, and one with relocations that
# a position-independent program applies to itself at start-up.
set(uses_iostream [[
#include <iostream>
int main() { std::cout << "x" << std::endl; return 0; }
]])
set(relocates_itself [[
static const char *const words[] = {"first", "second"};
int main() { volatile int i = 1; return words[i][0] == 's' ? 0 : 1; }
]])

set(linker_is_lld OFF)
if(CMAKE_EXE_LINKER_FLAGS MATCHES "-fuse-ld=([^ ]+)")
  if(CMAKE_MATCH_1 STREQUAL "lld")
    set(linker_is_lld ON)
  endif()
  message(STATUS "Linker: ${CMAKE_MATCH_1}, as CMAKE_EXE_LINKER_FLAGS says")
elseif(WIN32)
  message(STATUS "Linker: the compiler's default")
else()
  find_program(LLD ld.lld)
  if(LLD)
    # A cross compiler looks for ld.lld under its own prefix only: show it
    # one.
    set(lld_dir "${CMAKE_BINARY_DIR}/lld")
    file(MAKE_DIRECTORY "${lld_dir}")
    file(CREATE_LINK "${LLD}" "${lld_dir}/ld.lld" SYMBOLIC)
    check_linker_flag(CXX "-B${lld_dir};-fuse-ld=lld" A_HAVE_LLD)
  endif()
  if(A_HAVE_LLD)
    # Every link and every check below uses it.
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -B${lld_dir} -fuse-ld=lld")
    set(linker_is_lld ON)
    message(STATUS "Linker: lld")
  elseif(LLD)
    message(STATUS "Linker: the compiler's default (lld does not link here)")
  else()
    message(STATUS "Linker: the compiler's default (no lld: Debian package "
      "lld)")
  endif()
endif()

# The link's map: which libraries and objects lent A code, and so whose
# notices go with it (packaging/third-party.py). GNU ld and lld, for ELF and
# for Windows alike, write one for each configuration.
set(link_map "${PROJECT_BINARY_DIR}/A-$<CONFIG>.map")
target_link_options(A PRIVATE "LINKER:-Map=${link_map}")

set(can_run ON)
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(can_run OFF)
endif()
# Sets `result` ON where `source` builds, runs and exits 0. It runs with a
# CPU tunable of glibc's set, whatever the machine's environment has, so
# that the answer is the same everywhere: lld's static-PIEs for i386 start
# without one and crash with any. (Cross-building, CMake leaves the check's
# own variable FAILED_TO_RUN after a crash, which if() takes for true.)
macro(check_runs source variable result)
  set(tunables_were_set OFF)
  if(DEFINED ENV{GLIBC_TUNABLES})
    set(tunables_were_set ON)
    set(tunables "$ENV{GLIBC_TUNABLES}")
  endif()
  set(ENV{GLIBC_TUNABLES} glibc.cpu.hwcaps=-AVX2)
  check_cxx_source_runs("${source}" ${variable})
  if(tunables_were_set)
    set(ENV{GLIBC_TUNABLES} "${tunables}")
  else()
    unset(ENV{GLIBC_TUNABLES})
  endif()
  if("${${variable}_EXITCODE}" EQUAL 0)
    set(${result} ON)
  else()
    set(${result} OFF)
  endif()
endmacro()
# Sets `result` ON where `source` links (A_LINKS_`name`) and, where it can
# be run, runs and exits 0 (A_RUNS_`name`).
macro(check_works source name result)
  check_cxx_source_compiles("${source}" A_LINKS_${name})
  set(${result} ${A_LINKS_${name}})
  if(${result} AND can_run)
    check_runs("${source}" A_RUNS_${name} ${result})
  endif()
endmacro()

# A cross build links the C++ library that Debian builds on the target
# itself (package libstdc++-N-dev:ARCH, by multiarch) where it is installed
# and works, rather than the cross compiler's copy (libstdc++-N-dev-ARCH-
# cross), which is built apart: in Debian 13 the arm64 copy has its stream
# code built without optimisation, and reads a word several times as slowly
# (bench/RESULTS.md has the times).
# On Debian, the target's own lies where the cross compiler's does, with
# gcc-cross for gcc; GCC searches a -L directory before its own.
if(CMAKE_CROSSCOMPILING AND NOT WIN32
    AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(
    COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libstdc++.a
    OUTPUT_VARIABLE cross_library OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "/gcc-cross/" "/gcc/" own_library "${cross_library}")
  cmake_path(GET own_library PARENT_PATH own_dir)
  set(own_package "${own_dir}")
  if(A_TARGET)
    string(REGEX REPLACE "\\..*" "" major "${CMAKE_CXX_COMPILER_VERSION}")
    set(own_package "Debian package libstdc++-${major}-dev:${A_TARGET}")
  endif()
  if(own_library STREQUAL cross_library)
    message(STATUS "C++ library: the compiler's own")
  elseif(NOT EXISTS "${own_library}")
    message(STATUS "C++ library: the cross compiler's (the target's own is "
      "not installed: ${own_package})")
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS "-L${own_dir}")
    if(A_STATIC)
      list(APPEND CMAKE_REQUIRED_LINK_OPTIONS -static)
    endif()
    check_works("${uses_iostream}" OWN_CXX_LIBRARY own_works)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(own_works)
      # Every link and every check below uses it.
      string(APPEND CMAKE_EXE_LINKER_FLAGS " -L${own_dir}")
      message(STATUS "C++ library: the target's own, in ${own_dir} "
        "(${own_package})")
    else()
      message(STATUS "C++ library: the cross compiler's (the target's own, "
        "in ${own_dir}, does not link and run here)")
    endif()
  endif()
endif()

# The usual hardening options, all in one check where the linker takes
# them all, as most do, and one by one where it does not. For Windows:
# address randomisation anywhere in the 64-bit space, data never run, no
# Terminal Server compatibility shims, and (lld only) Intel CET's shadow
# stack.
if(WIN32)
  set(hardening --dynamicbase --high-entropy-va --nxcompat --tsaware
    --Xlink=-cetcompat)
else()
  set(hardening -z,relro -z,now -z,noexecstack -z,separate-code)
endif()
list(TRANSFORM hardening PREPEND "LINKER:" OUTPUT_VARIABLE all)
check_linker_flag(CXX "${all}" A_LINKER_TAKES_HARDENING)
set(taken "")
set(refused "")
foreach(option IN LISTS hardening)
  string(MAKE_C_IDENTIFIER "A_LINKER_TAKES${option}" taken_here)
  if(NOT A_LINKER_TAKES_HARDENING)
    check_linker_flag(CXX "LINKER:${option}" ${taken_here})
  endif()
  string(REPLACE "," " " shown "${option}")
  if(A_LINKER_TAKES_HARDENING OR ${taken_here})
    target_link_options(A-options INTERFACE "LINKER:${option}")
    list(APPEND taken "${shown}")
  else()
    list(APPEND refused "${shown}")
  endif()
endforeach()
set(cet_compat OFF)
if("--Xlink=-cetcompat" IN_LIST taken)
  set(cet_compat ON)
endif()
list(JOIN taken ", " taken)
list(JOIN refused ", " refused)
if(refused)
  message(STATUS "Link hardening: ${taken}; not taken by the linker: "
    "${refused}")
else()
  message(STATUS "Link hardening: ${taken}")
endif()

# The sections that nothing uses are left out of A, which makes it smaller.
if(NOT WIN32)
  check_linker_flag(CXX "LINKER:--gc-sections" A_LINKER_TAKES_GC_SECTIONS)
  if(A_LINKER_TAKES_GC_SECTIONS)
    target_link_options(A-options INTERFACE "LINKER:--gc-sections")
    message(STATUS "Unused sections: dropped (--gc-sections)")
  else()
    message(STATUS "Unused sections: kept (the linker does not take "
      "--gc-sections)")
  endif()
endif()

# linkage: static-pie, static or dynamic.
set(static_pie OFF)
set(linkage dynamic)
if(WIN32)
  # Linked statically, A.exe carries the C++ runtime: no libstdc++ or libgcc
  # DLLs. The POSIX threads layer that the C++ library is built on comes
  # after it: GCC adds it by itself, Clang must be told.
  if(NOT A_STATIC)
    message(STATUS "Program: the C++ runtime in DLLs (A_STATIC is OFF)")
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    foreach(libs IN ITEMS "" pthread)
      set(CMAKE_REQUIRED_LIBRARIES ${libs})
      check_cxx_source_compiles("${uses_iostream}" A_LINKS_STATIC_${libs})
      if(A_LINKS_STATIC_${libs})
        set(linkage static)
        target_link_options(A-options INTERFACE -static)
        target_link_libraries(A-options INTERFACE ${libs})
        break()
      endif()
    endforeach()
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    unset(CMAKE_REQUIRED_LIBRARIES)
    if(linkage STREQUAL "static")
      message(STATUS "Program: static, the C++ runtime inside A.exe")
    else()
      message(STATUS "Program: the C++ runtime in DLLs (it does not link "
        "statically here)")
    endif()
  endif()
  # No link time in the PE header: the same source gives the same A.exe.
  # For the same reason an optimised build is stripped as it is linked:
  # strip would stamp the time of stripping into the header.
  target_link_options(A-options INTERFACE LINKER:--no-insert-timestamp
    "$<${is_optimised}:-s>")
  check_cxx_source_compiles([[
#include <cstdio>
#ifndef _UCRT
#error msvcrt
#endif
int main() { return 0; }
]] A_UCRT)
  if(A_UCRT)
    message(STATUS "C runtime: UCRT (ucrtbase.dll, part of Windows 10 and "
      "later)")
  else()
    message(STATUS "C runtime: msvcrt.dll (part of every Windows)")
  endif()
  return()
endif()

if(NOT A_STATIC)
  message(STATUS "Program: a dynamic PIE (A_STATIC is OFF)")
else()
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_works("${uses_iostream}" STATIC_PIE static_pie_works)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT static_pie_works)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("${uses_iostream}" A_LINKS_STATIC)
  endif()
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(static_pie_works)
    set(static_pie ON)
    set(linkage static-pie)
    target_link_options(A-options INTERFACE -static-pie)
    message(STATUS "Program: a static-PIE")
  elseif(A_LINKS_STATIC)
    # Linked without -pie, at a fixed address.
    set(linkage static)
    target_link_options(A-options INTERFACE -static)
    if(A_LINKS_STATIC_PIE)
      message(STATUS "Program: static, at a fixed address (a static-PIE "
        "links here, but does not run)")
    else()
      message(STATUS "Program: static, at a fixed address (a static-PIE "
        "does not link here)")
    endif()
  else()
    message(STATUS "Program: a dynamic PIE (neither a static-PIE nor a "
      "static program links here)")
  endif()
endif()
if(linkage STREQUAL "dynamic")
  include(CheckPIESupported)
  check_pie_supported()  # CMake links with -pie only once this has run
endif()

# A static-PIE applies its relocations to itself; packed, they take fewer
# pages. The C library's start-up must know the packed form: glibc
# does from 2.36 on. lld 14 takes -z pack-relative-relocs with a mere
# warning, and so does binutils' aarch64 linker, so a warning fails the
# check.
if(static_pie)
  if(linker_is_lld)
    set(relr LINKER:--pack-dyn-relocs=relr)
  else()
    set(relr LINKER:-z,pack-relative-relocs)
  endif()
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie ${relr})
  check_cxx_source_compiles("${relocates_itself}" A_LINKER_PACKS_RELR
    FAIL_REGEX "warning|ignored")
  if(A_LINKER_PACKS_RELR AND NOT can_run)
    set(why "the target's C library is glibc 2.36 or later")
    check_cxx_source_compiles([[
#include <cstddef>
#if !defined(__GLIBC__) || __GLIBC__ * 1000 + __GLIBC_MINOR__ < 2036
#error no packed relocations
#endif
int main() { return 0; }
]] A_LIBC_UNPACKS_RELR)
  elseif(A_LINKER_PACKS_RELR)
    set(why "a static-PIE with them ran")
    check_runs("${relocates_itself}" A_LIBC_RUNS_RELR A_LIBC_UNPACKS_RELR)
  else()
    set(why "the linker cannot pack them")
  endif()
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(A_LINKER_PACKS_RELR AND A_LIBC_UNPACKS_RELR)
    target_link_options(A-options INTERFACE ${relr})
    message(STATUS "Packed relocations: used (${why})")
  elseif(A_LINKER_PACKS_RELR)
    message(STATUS "Packed relocations: not used (the C library does not "
      "apply them)")
  else()
    message(STATUS "Packed relocations: not used (${why})")
  endif()
endif()
