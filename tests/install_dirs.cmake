# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# A configure refuses an install folder that cannot be placed under the
# prefix (CMakeLists.txt), saying which, before the toolchain's checks: each
# case configures SOURCE anew in a folder of its own under WORK.
#   cmake -DSOURCE=DIR -DWORK=DIR -DCOMPILER=CXX -P install_dirs.cmake
cmake_minimum_required(VERSION 3.25)
# The variable's name (CMAKE_INSTALL_<NAME>), then its value, where OPEN
# stands for a `[`, which would join a CMake list's elements.
set(cases "BINDIR|/usr/bin" "DOCDIR|../doc/a-world" "MANDIR|share/OPENman"
  "DOCDIR|.")
file(REMOVE_RECURSE "${WORK}")
set(wrong "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 value)
  string(ASCII 91 open)
  string(REPLACE OPEN "${open}" value "${value}")
  string(MAKE_C_IDENTIFIER "${name}${value}" tree)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/${tree}"
      "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DCMAKE_INSTALL_${name}=${value}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE said)
  string(REPLACE "\n" " " said "${said}")
  string(REGEX REPLACE " +" " " said "${said}")
  if(status EQUAL 0 OR NOT said MATCHES "CMAKE_INSTALL_${name} \"[^\"]*\" is refused"
      OR out MATCHES "Program:")
    string(APPEND wrong "\nCMAKE_INSTALL_${name}=${value}: status ${status}, "
      "not refused before the checks; it said:\n${out}${said}")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "an install folder was not refused:${wrong}")
endif()
list(JOIN cases ", " cases)
message(STATUS "refused, each before the checks: ${cases}")
