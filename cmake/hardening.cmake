# SPDX-License-Identifier: MIT
# Compile-time hardening for GCC and Clang, each part only where the
# compiler takes it; configure says what it found. Fortification needs an
# optimised build, so it applies to the optimised configurations only.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

check_cxx_compiler_flag(-fstack-protector-strong A_HAVE_STACK_PROTECTOR)
if(A_HAVE_STACK_PROTECTOR)
  target_compile_options(A-build INTERFACE -fstack-protector-strong)
  message(STATUS "Stack protector: -fstack-protector-strong")
else()
  message(STATUS "Stack protector: none (the compiler does not take "
    "-fstack-protector-strong)")
endif()

# The level the compiler defines by itself when optimising, if any.
file(WRITE "${CMAKE_BINARY_DIR}/CMakeFiles/fortify-default.cpp"
  "_FORTIFY_SOURCE\n")
execute_process(
  COMMAND "${CMAKE_CXX_COMPILER}" -O2 -E -P
    "${CMAKE_BINARY_DIR}/CMakeFiles/fortify-default.cpp"
  OUTPUT_VARIABLE fortify_default OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT fortify_default MATCHES "^[0-9]+$")
  set(fortify_default none)
endif()
# The C library quietly lowers level 3 to 2 where it cannot do it, so ask
# it what level it took.
set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
check_cxx_source_compiles([[
#include <cstring>
#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
#error no level 3
#endif
int main() { return 0; }
]] A_HAVE_FORTIFY_3)
unset(CMAKE_REQUIRED_FLAGS)
if(A_HAVE_FORTIFY_3)
  set(fortify 3)
else()
  set(fortify 2)
endif()
if(fortify_default MATCHES "^[0-9]+$" AND fortify_default GREATER_EQUAL fortify)
  message(STATUS "Fortify: _FORTIFY_SOURCE=${fortify_default}, "
    "the compiler's own default")
else()
  target_compile_options(A-build INTERFACE
    "$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>")
  message(STATUS "Fortify: _FORTIFY_SOURCE=${fortify} in optimised builds "
    "(the compiler's default: ${fortify_default})")
endif()
