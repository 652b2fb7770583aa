# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# With what A is linked, on an ELF system or for Windows with MinGW-w64;
# cmake/linkage.cmake, included next, decides what kind of program it links
# with them. Every choice is detected, in this order, each check using the
# choices before it, and configure says in one line each what it found and
# what it fell back to:
#   - the linker: on ELF systems lld where it links, unless
#     CMAKE_EXE_LINKER_FLAGS already picks one (lld lays start-up out in
#     order: start-up/link.cmake); for Windows the compiler's own;
#   - for a cross build, the C++ library that Debian builds on the target;
#   - the usual hardening options, each where the linker takes it;
#   - on ELF systems, --gc-sections where the linker takes it, which drops
#     the sections that nothing uses: a matter of size, not of hardening.
# The checks of the linker, the hardening options and --gc-sections only
# link their program. The check of a cross build's C++ library, and those
# of cmake/linkage.cmake that check_works() and check_runs() below make,
# also run it where it can run: natively, or under
# CMAKE_CROSSCOMPILING_EMULATOR when cross-building. Running it matters
# because some linkers make static-PIEs that crash at start (lld for i386).
include(CheckLinkerFlag)
include(CheckCXXSourceRuns)

# A program that needs the whole C++ runtime.
set(uses_iostream [[
#include <iostream>
int main() { std::cout << "x" << std::endl; return 0; }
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
# notices go with it (packaging/components.py). GNU ld and lld, for ELF and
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
