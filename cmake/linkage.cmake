# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# What kind of program A is linked as, with the linker and options that
# cmake/linking.cmake chose (and its check_works() and check_runs(), which
# also run the program where it can run). Every choice is detected, and
# configure says in one line each what it found and what it fell back to:
#   - with A_STATIC: on ELF systems a static-PIE where one links and runs,
#     else -static (which is only linked), else a dynamic PIE (CMake's own
#     check, which only links); for Windows the C++ runtime inside A.exe,
#     where that links;
#   - packed relative relocations for a static-PIE, where the C library that
#     starts it applies them (run where it can run);
#   - for Windows, which C runtime DLL A.exe takes the C library from (a
#     compile check).
# It sets linkage: static-pie, static or dynamic.

# A program with relocations that a position-independent program applies to
# itself at start-up.
set(relocates_itself [[
static const char *const words[] = {"first", "second"};
int main() { volatile int i = 1; return words[i][0] == 's' ? 0 : 1; }
]])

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
