# SPDX-License-Identifier: MIT
# Cross-build the 64-bit Windows console program with Debian's MinGW-w64,
# and run it under Wine.
#
# The compiler is the -posix flavour (package g++-mingw-w64-x86-64-posix):
# its C++ library is complete, threads and mutexes included, where GCC 12's
# -win32 flavour lacks them. Linked statically, its pthread layer goes into
# A.exe like the rest of the runtime, so no extra DLL is needed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(WINE wine)
if(WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE}")
endif()
