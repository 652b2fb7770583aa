# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# What the toolchain gives A, on an ELF system or for Windows with
# MinGW-w64: each part found by CMake's own checks, where the toolchain
# takes it, each said in a configure line of its own, with what it lacks
# and falls back to. The checks of a static-PIE and of a cross build's C++
# library also run their program where it can run (natively, or under
# CMAKE_CROSSCOMPILING_EMULATOR): a toolchain may link one that crashes at
# start.
#
# Not done for Windows: Control Flow Guard. GCC has no support for it;
# Clang's -mguard=cf needs a load configuration that MinGW-w64 does not
# provide; and Wine does not enforce it, so the suite could not show that it
# works.
include(CheckCompilerFlag)
include(CheckLinkerFlag)
include(CheckCXXSourceCompiles)
include(CheckCXXSourceRuns)
# What is claimed here (`hardening`), each part as a row of the table
# names it.
include("${CMAKE_CURRENT_LIST_DIR}/hardening.cmake")
set(hardening "")
set(hardening_probe_file "${PROJECT_BINARY_DIR}/hardening-probe.cpp")
file(CONFIGURE OUTPUT "${hardening_probe_file}" CONTENT "${hardening_probe}"
  @ONLY)

# A program that needs the whole C++ runtime, as A does; and a quicker one
# to compile, with relocations that a position-independent program applies
# to itself at start, and a copy of unknown length into a fixed buffer,
# which keeps a stack canary and, once fortified, a checked call to the C
# library.
set(program [[
#include <iostream>
int main() { std::cout << "x" << std::endl; return 0; }
]])
set(small_program [[
#include <cstring>
static const char *const words[] = {"first", "second"};
int main(int argc, char **argv)
{
    char buffer[16];
    std::strcpy(buffer, argc > 1 ? argv[1] : "x");
    volatile int i = 1;
    return buffer[0] == 'x' && words[i][0] == 's' ? 0 : 1;
}
]])
# Sets `variable` true where `program` links with CMAKE_REQUIRED_* and,
# where it can run here, runs and exits 0. (A crash under an emulator leaves
# the check's variable FAILED_TO_RUN, which if() takes for true.)
function(check_works variable)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    check_cxx_source_compiles("${program}" ${variable})
  else()
    check_cxx_source_runs("${program}" ${variable})
    if(NOT "${${variable}_EXITCODE}" EQUAL 0)
      set(${variable} OFF)
    endif()
  endif()
  set(${variable} "${${variable}}" PARENT_SCOPE)
endfunction()

# A cross build links the C++ library that Debian builds on the target
# itself (package libstdc++-N-dev:ARCH, by multiarch), where it is installed
# and works, rather than the cross compiler's copy, which is built apart: in
# Debian 13 the arm64 copy has its stream code built without optimisation,
# and reads a word more slowly (bench/RESULTS.md). The target's
# own lies where the cross compiler's does, with gcc for gcc-cross; GCC
# searches a -L folder before its own.
if(CMAKE_CROSSCOMPILING AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libstdc++.a
    OUTPUT_VARIABLE cross_library OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "/gcc-cross/" "/gcc/" own_library "${cross_library}")
  cmake_path(GET own_library PARENT_PATH own_dir)
  string(REGEX REPLACE "\\..*" "" major "${CMAKE_CXX_COMPILER_VERSION}")
  set(own_package "libstdc++-${major}-dev:${A_TARGET}")
  if(own_library STREQUAL cross_library)
    message(STATUS "C++ library: the compiler's own")
  elseif(NOT EXISTS "${own_library}")
    message(STATUS "C++ library: the cross compiler's (the target's own is "
      "not installed: Debian package ${own_package})")
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS "-L${own_dir}")
    if(A_STATIC)
      list(APPEND CMAKE_REQUIRED_LINK_OPTIONS -static)
    endif()
    check_works(A_OWN_CXX_LIBRARY)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(A_OWN_CXX_LIBRARY)
      # Every link and every check below uses it.
      string(APPEND CMAKE_EXE_LINKER_FLAGS " -L${own_dir}")
      message(STATUS "C++ library: the target's own (${own_package})")
    else()
      message(STATUS "C++ library: the cross compiler's (the target's own, "
        "in ${own_dir}, does not link and run here)")
    endif()
  endif()
endif()

# The stack protector. With MinGW-w64 its check is in a library of its own,
# which GCC and Clang link only when the flag is given at link time too; so
# is the C library's fortification.
check_compiler_flag(CXX -fstack-protector-strong A_STACK_PROTECTOR)
if(A_STACK_PROTECTOR)
  target_compile_options(A-options INTERFACE -fstack-protector-strong)
  if(WIN32)
    target_link_options(A-options INTERFACE -fstack-protector-strong)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fstack-protector-strong)
  endif()
  list(APPEND hardening -fstack-protector-strong)
  message(STATUS "Stack protector: -fstack-protector-strong")
else()
  message(STATUS "Stack protector: none (the compiler does not take "
    "-fstack-protector-strong)")
endif()

# Stack clash protection: a frame or allocation larger than a page is
# probed page by page, so that no step of the stack pointer jumps over the
# guard page below the stack into other memory. Windows' compilers probe
# such frames already (___chkstk_ms), which Windows needs; and MinGW-w64's
# GCC 12 takes the option, but then fails on such a frame with an internal
# error.
# A compiler may take the option and probe no frame (GCC 12 for riscv64):
# the probe's large frame, compiled with it, shows whether it does.
if(WIN32)
  list(APPEND hardening ___chkstk_ms)
  message(STATUS "Stack clash protection: Windows' own (a frame larger than "
    "a page is probed by ___chkstk_ms)")
else()
  check_compiler_flag(CXX -fstack-clash-protection A_STACK_CLASH_PROTECTION)
  if(A_STACK_CLASH_PROTECTION AND NOT DEFINED CACHE{A_STACK_CLASH_PROBED})
    block()
      set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
      set(PROBE "${PROJECT_BINARY_DIR}/CMakeFiles/hardening-probe.a")
      try_compile(compiled "${PROJECT_BINARY_DIR}/CMakeFiles/hardening-probe"
        SOURCES "${hardening_probe_file}"
        COMPILE_DEFINITIONS -fstack-clash-protection COPY_FILE "${PROBE}")
      set(OBJDUMP "${CMAKE_OBJDUMP}")
      set(found "")
      set(missing "")
      if(compiled)
        hardening_read(-fstack-clash-protection found missing)
      endif()
      set(probed OFF)
      if(found AND NOT missing)
        set(probed ON)
      endif()
      set(A_STACK_CLASH_PROBED ${probed} CACHE INTERNAL
        "Whether -fstack-clash-protection probes a large frame")
    endblock()
  endif()
  if(A_STACK_CLASH_PROTECTION AND A_STACK_CLASH_PROBED)
    target_compile_options(A-options INTERFACE -fstack-clash-protection)
    list(APPEND hardening -fstack-clash-protection)
    message(STATUS "Stack clash protection: -fstack-clash-protection")
  elseif(A_STACK_CLASH_PROTECTION)
    message(STATUS "Stack clash protection: none (the compiler takes "
      "-fstack-clash-protection, but probes no large frame for this "
      "processor)")
  else()
    message(STATUS "Stack clash protection: none (the compiler does not "
      "take -fstack-clash-protection)")
  endif()
endif()

# Control-flow protection, where the processor has it. On x86, an endbr
# instruction where an indirect branch may land, and the program marked as
# keeping to the shadow stack (-fcf-protection); the linker keeps either
# mark only where every object of the link has it. On arm64, return
# addresses signed and branch targets marked (-mbranch-protection=standard).
# Not for Windows, which checks no endbr landing pads; its shadow stack
# takes no code, only the linker's mark (-cetcompat, under Link options).
set(control_flow "")
if(NOT WIN32)
  foreach(flag IN ITEMS -fcf-protection -mbranch-protection=standard)
    string(MAKE_C_IDENTIFIER "A${flag}" taken_here)
    check_compiler_flag(CXX ${flag} ${taken_here})
    if(${taken_here})
      set(control_flow ${flag})
      target_compile_options(A-options INTERFACE ${flag})
      break()
    endif()
  endforeach()
endif()
if(control_flow)
  list(APPEND hardening ${control_flow})
  message(STATUS "Control-flow protection: ${control_flow}")
elseif(WIN32)
  message(STATUS "Control-flow protection: none for Windows (it checks no "
    "endbr landing pads)")
else()
  message(STATUS "Control-flow protection: none (the compiler takes neither "
    "-fcf-protection nor -mbranch-protection=standard for this processor)")
endif()

# Fortification, in optimised builds, at the highest level that the C
# library gives. It quietly lowers a level it cannot give (mingw-w64 10
# gives 2 for 3), so the check asks it what it took: glibc says so in
# __USE_FORTIFY_LEVEL, mingw-w64 in __MINGW_FORTIFY_LEVEL.
foreach(fortify IN ITEMS 3 2 none)
  if(fortify STREQUAL "none")
    message(STATUS "Fortify: none (the C library gives no level)")
    break()
  endif()
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${fortify}")
  check_cxx_source_compiles("
#include <cstring>
#if defined(__USE_FORTIFY_LEVEL)
#define LEVEL __USE_FORTIFY_LEVEL
#elif defined(__MINGW_FORTIFY_LEVEL)
#define LEVEL __MINGW_FORTIFY_LEVEL
#else
#define LEVEL 0
#endif
#if LEVEL < ${fortify}
#error the C library does not give this level
#endif
${small_program}" A_FORTIFY_${fortify})
  unset(CMAKE_REQUIRED_FLAGS)
  if(A_FORTIFY_${fortify})
    target_compile_options(A-options INTERFACE
      "$<${is_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>")
    list(APPEND hardening "$<${is_optimised}:_FORTIFY_SOURCE=${fortify}>")
    set(here "")
    if(NOT optimised_configs_here)
      set(here " (not in this ${CMAKE_BUILD_TYPE} build: only what its flags "
        "give)")
    endif()
    message(STATUS "Fortify: _FORTIFY_SOURCE=${fortify} in optimised builds"
      ${here})
    break()
  endif()
endforeach()
unset(CMAKE_REQUIRED_LINK_OPTIONS)

# What kind of program A is (`linkage`).
set(linkage dynamic)
if(WIN32)
  # Linked statically, A.exe carries the C++ runtime: no libstdc++ or libgcc
  # DLLs. The POSIX threads layer that the C++ library is built on comes
  # after it: GCC adds it by itself, Clang must be told. No link time in the
  # PE header, and an optimised build stripped as it is linked (strip would
  # stamp its own time there): the same source gives the same A.exe.
  target_link_options(A-options INTERFACE LINKER:--no-insert-timestamp
    "$<${is_optimised}:-s>")
  if(A_STATIC)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    foreach(libs IN ITEMS "" pthread)
      set(CMAKE_REQUIRED_LIBRARIES ${libs})
      check_cxx_source_compiles("${program}" A_STATIC_${libs})
      if(A_STATIC_${libs})
        set(linkage static)
        target_link_options(A-options INTERFACE -static)
        target_link_libraries(A-options INTERFACE ${libs})
        break()
      endif()
    endforeach()
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    unset(CMAKE_REQUIRED_LIBRARIES)
  endif()
  if(linkage STREQUAL "static")
    message(STATUS "Program: static, the C++ runtime inside A.exe")
  elseif(A_STATIC)
    message(STATUS "Program: the C++ runtime in DLLs (it does not link "
      "statically here)")
  else()
    message(STATUS "Program: the C++ runtime in DLLs (A_STATIC is OFF)")
  endif()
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
elseif(A_STATIC)
  # A static-PIE, where one links and runs; its relocations packed where the
  # linker packs them (binutils' aarch64 linker takes the option with a
  # warning and ignores it), which glibc applies from 2.36 on. Else static,
  # at a fixed address.
  set(static_pie -static-pie)
  set(CMAKE_REQUIRED_FLAGS -fPIE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie LINKER:-z,pack-relative-relocs)
  check_cxx_source_compiles("${small_program}" A_RELR
    FAIL_REGEX "warning|ignored")
  if(A_RELR)
    list(APPEND static_pie LINKER:-z,pack-relative-relocs)
  endif()
  set(CMAKE_REQUIRED_LINK_OPTIONS ${static_pie})
  check_works(A_STATIC_PIE)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT A_STATIC_PIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("${program}" A_STATIC_LINKS)
  endif()
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(A_STATIC_PIE AND A_RELR)
    set(linkage static-pie)
    message(STATUS "Program: a static-PIE, its relocations packed "
      "(-z pack-relative-relocs)")
  elseif(A_STATIC_PIE)
    set(linkage static-pie)
    message(STATUS "Program: a static-PIE, its relocations unpacked (the "
      "linker does not pack them)")
  elseif(A_STATIC_LINKS)
    set(linkage static)
    set(static_pie -static)
    set(why "does not link here")
    if(A_STATIC_PIE_COMPILED)
      set(why "links here, but does not run")
    endif()
    message(STATUS "Program: static, at a fixed address (a static-PIE ${why})")
  else()
    message(STATUS "Program: a dynamic PIE (neither a static-PIE nor a "
      "static program links here)")
  endif()
  if(NOT linkage STREQUAL "dynamic")
    target_link_options(A-options INTERFACE ${static_pie})
  endif()
  if(A_RELR AND linkage STREQUAL "static-pie")
    list(APPEND hardening "-z pack-relative-relocs")
  endif()
else()
  message(STATUS "Program: a dynamic PIE (A_STATIC is OFF)")
endif()
if(NOT WIN32)
  foreach(kind IN ITEMS PIE static)
    hardening_holds(${kind} ${linkage} holds)
    if(holds)
      list(APPEND hardening ${kind})
    endif()
  endforeach()
endif()
# The link's options, all in one check where the linker takes them all, as
# most do, and one by one where it does not. On ELF: full RELRO, no
# executable stack, code apart from data, and the sections that nothing uses
# dropped (a matter of size, so not claimed). For Windows: address
# randomisation anywhere in the 64-bit space, data never run, no Terminal
# Server shims, and (lld only) Intel CET's shadow stack. None that the
# linkage cannot have (no binding at a fixed address, where nothing is bound).
if(WIN32)
  set(options --dynamicbase --high-entropy-va --nxcompat --tsaware
    --Xlink=-cetcompat)
else()
  set(options -z,relro -z,now -z,noexecstack -z,separate-code --gc-sections)
endif()
list(TRANSFORM options PREPEND "LINKER:" OUTPUT_VARIABLE all)
check_linker_flag(CXX "${all}" A_LINKER_OPTIONS)
set(taken "")
set(refused "")
set(meaningless "")
foreach(option IN LISTS options)
  string(MAKE_C_IDENTIFIER "A_LINKER${option}" taken_here)
  string(REPLACE "," " " shown "${option}")
  hardening_holds("${shown}" ${linkage} holds)
  if(NOT holds)
    list(APPEND meaningless "${shown}")
    continue()
  endif()
  if(NOT A_LINKER_OPTIONS)
    check_linker_flag(CXX "LINKER:${option}" ${taken_here})
  endif()
  if(A_LINKER_OPTIONS OR ${taken_here})
    target_link_options(A-options INTERFACE "LINKER:${option}")
    list(APPEND taken "${shown}")
    if(NOT option STREQUAL "--gc-sections")
      list(APPEND hardening "${shown}")
    endif()
  else()
    list(APPEND refused "${shown}")
  endif()
endforeach()
list(JOIN taken ", " taken)
list(JOIN refused ", " refused)
list(JOIN meaningless ", " meaningless)
if(refused)
  set(refused "; not taken by the linker: ${refused}")
endif()
if(meaningless)
  set(meaningless
    "; none for a static program at a fixed address: ${meaningless}")
endif()
message(STATUS "Link options: ${taken}${refused}${meaningless}")

# CMake links with -pie once CheckPIESupported has found that it links, a
# finding kept in the cache, where it would also undo a static link made
# after a dynamic one in the same tree.
if(linkage STREQUAL "dynamic" AND NOT WIN32)
  include(CheckPIESupported)
  check_pie_supported()
else()
  unset(CMAKE_CXX_LINK_PIE_SUPPORTED CACHE)
endif()
