# SPDX-License-Identifier: MIT
# Cross-build the Linux program for 64-bit ARM with Debian's GCC
# (package g++-aarch64-linux-gnu), and run it under qemu-user (package
# qemu-user). Nothing runs a foreign program by itself here (no binfmt
# handler is assumed), so the emulator is named; a static-PIE needs no
# loader or library from the target's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(QEMU_AARCH64 qemu-aarch64)
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QEMU_AARCH64}")
endif()
