# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Compile-time hardening for GCC and Clang, on Linux and on MinGW-w64, each
# part only where the toolchain takes it; configure says what it found, and
# never goes below the compiler's own default. The link's part is in
# linking.cmake. Fortification needs an optimised build, so it applies to
# the optimised configurations only. For Windows, the test windows.hardened
# (tests/hardened.cmake) checks it in A's object and compile commands, and
# windows.pe_image (tests/pe_image.cmake) reads the link's part back from
# A.exe.
#
# Not done for Windows: Control Flow Guard. GCC has no support for it;
# Clang's -mguard=cf needs a load configuration that MinGW-w64 does not
# provide and that would have to be written by hand; and Wine does not
# enforce it, so the suite could not show that it works.
include(CheckCXXSourceCompiles)

# A program that keeps a stack canary and a checked call to the C library
# once fortified: a copy of unknown length into a fixed buffer.
set(needs_checks [[
#include <cstring>
int main(int argc, char **argv)
{
    char buffer[16];
    std::strcpy(buffer, argc > 1 ? argv[1] : "x");
    return buffer[0] == 'x' ? 0 : 1;
}
]])

# With MinGW-w64 the canary's check is in a library of its own, which GCC
# and Clang link only when the flag is given at link time too.
if(WIN32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fstack-protector-strong)
endif()
set(CMAKE_REQUIRED_FLAGS -fstack-protector-strong)
check_cxx_source_compiles("${needs_checks}" A_HAVE_STACK_PROTECTOR)
unset(CMAKE_REQUIRED_FLAGS)
if(A_HAVE_STACK_PROTECTOR)
  target_compile_options(A-options INTERFACE -fstack-protector-strong)
  target_link_options(A-options INTERFACE ${CMAKE_REQUIRED_LINK_OPTIONS})
  message(STATUS "Stack protector: -fstack-protector-strong")
else()
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  message(STATUS "Stack protector: none (the compiler does not take "
    "-fstack-protector-strong)")
endif()

# The level the compiler defines by itself when optimising, if any.
file(WRITE "${CMAKE_BINARY_DIR}/CMakeFiles/fortify-default.cpp"
  "_FORTIFY_SOURCE\n")
set(target_option "")
if(CMAKE_CXX_COMPILER_TARGET)
  set(target_option "--target=${CMAKE_CXX_COMPILER_TARGET}")
endif()
execute_process(
  COMMAND "${CMAKE_CXX_COMPILER}" ${target_option} -O2 -E -P
    "${CMAKE_BINARY_DIR}/CMakeFiles/fortify-default.cpp"
  OUTPUT_VARIABLE fortify_default OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT fortify_default MATCHES "^[0-9]+$")
  set(fortify_default none)
endif()
# The C library quietly lowers a level it cannot give (mingw-w64 10 gives 2
# for 3), so ask it what level it took: glibc says so in
# __USE_FORTIFY_LEVEL, mingw-w64 in __MINGW_FORTIFY_LEVEL. The checked call
# must link too: mingw-w64 has its checks where it has the canary's.
set(fortify none)
foreach(level IN ITEMS 3 2)
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=${level}")
  check_cxx_source_compiles("
#include <cstring>
#if defined(__USE_FORTIFY_LEVEL)
#define LEVEL __USE_FORTIFY_LEVEL
#elif defined(__MINGW_FORTIFY_LEVEL)
#define LEVEL __MINGW_FORTIFY_LEVEL
#else
#define LEVEL 0
#endif
#if LEVEL < ${level}
#error the C library does not give this level
#endif
${needs_checks}" A_HAVE_FORTIFY_${level})
  if(A_HAVE_FORTIFY_${level})
    set(fortify ${level})
    break()
  endif()
endforeach()
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(fortify_default MATCHES "^[0-9]+$" AND
    (fortify STREQUAL "none" OR fortify_default GREATER_EQUAL fortify))
  message(STATUS "Fortify: _FORTIFY_SOURCE=${fortify_default}, "
    "the compiler's own default")
elseif(fortify STREQUAL "none")
  message(STATUS "Fortify: none (the C library gives no level)")
else()
  target_compile_options(A-options INTERFACE
    "$<${is_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>")
  message(STATUS "Fortify: _FORTIFY_SOURCE=${fortify} in optimised builds "
    "(the compiler's default: ${fortify_default})")
endif()
