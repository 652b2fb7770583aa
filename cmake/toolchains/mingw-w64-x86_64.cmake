# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Cross-build the 64-bit Windows console program with Debian's MinGW-w64,
# and run it under Wine.
#
# The compiler is GCC's -posix flavour (package g++-mingw-w64-x86-64-posix)
# unless CMAKE_CXX_COMPILER names another: its C++ library is complete,
# threads and mutexes included, where GCC 12's -win32 flavour lacks them.
# Linked statically, its pthread layer goes into A.exe like the rest of the
# runtime, so no extra DLL is needed. Others that work: GCC for the UCRT C
# runtime (x86_64-w64-mingw32ucrt-g++, Debian 13), and Clang with
# CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
endif()
# The target's triple, from Clang's target or GCC's name; its binutils
# compile the resources, and its root holds the C and C++ libraries.
if(CMAKE_CXX_COMPILER_TARGET)
  set(mingw_triple "${CMAKE_CXX_COMPILER_TARGET}")
else()
  cmake_path(GET CMAKE_CXX_COMPILER FILENAME mingw_triple)
  string(REGEX REPLACE "-(g\\+\\+|c\\+\\+).*$" "" mingw_triple
    "${mingw_triple}")
endif()
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Wine runs with address randomisation off. Debian's Wine loader (wine64) is
# an executable at a fixed address, without Wine's preloader, and Linux puts
# its heap at a random place up to 1 GiB above it. Now and then that heap
# covers 0x7ffe0000, where every Windows process must have its shared user
# data page. Wine then stops before the program runs, with "failed to map
# the shared user data: c0000018" and exit status 1. Without randomisation
# the heap starts right after the loader, below that page.
# Where randomisation cannot be turned off (a container whose seccomp filter
# refuses the personality call), Wine runs as it is; tests/wine.cmake says so.
find_program(WINE wine)
if(WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE}")
  find_program(SETARCH setarch)
  if(SETARCH)
    execute_process(COMMAND "${SETARCH}" --addr-no-randomize true
      RESULT_VARIABLE setarch_status OUTPUT_QUIET ERROR_QUIET)
    if(setarch_status EQUAL 0)
      set(CMAKE_CROSSCOMPILING_EMULATOR
        "${SETARCH};--addr-no-randomize;${WINE}")
    endif()
  endif()
endif()
