# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Cross-build the Linux program for A_TARGET, a Debian architecture named in
# cmake/targets.txt, with Debian's GCC for it (package g++-TRIPLE), and run
# it under qemu-user (package qemu-user). Nothing runs a foreign program by
# itself here (no binfmt handler is assumed), so the emulator is named; the
# linux-ARCH presets link the program statically, so that it needs no
# loader or library from the target's root.
include("${CMAKE_CURRENT_LIST_DIR}/../targets.cmake")
# The checks' test projects read this file too, and need A_TARGET there.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES A_TARGET)
a_target(debian "${A_TARGET}")
if(NOT target_debian)
  message(FATAL_ERROR "A_TARGET: no row for \"${A_TARGET}\" in "
    "cmake/targets.txt")
endif()

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${target_triple}")
set(CMAKE_CXX_COMPILER ${target_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${target_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

if(target_emulator)
  list(POP_FRONT target_emulator emulator)
  find_program(A_EMULATOR_${target_debian} ${emulator})
  if(A_EMULATOR_${target_debian})
    set(CMAKE_CROSSCOMPILING_EMULATOR
      "${A_EMULATOR_${target_debian}};${target_emulator}")
  endif()
endif()
