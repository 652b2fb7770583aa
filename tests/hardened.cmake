# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Checks that an optimised Windows build keeps its compile-time hardening: the
# program's object file calls the stack protector's check, and its compile
# command fortifies the C library's calls at level 2 or more.
#   cmake -DNM=... -DOBJECT=... -DCOMMANDS=.../compile_commands.json
#         -P hardened.cmake
execute_process(COMMAND "${NM}" "${OBJECT}" OUTPUT_VARIABLE symbols
  COMMAND_ERROR_IS_FATAL ANY)
set(missing "")
if(NOT symbols MATCHES "U _?_stack_chk_fail\n")
  list(APPEND missing
    "the stack protector: ${OBJECT} never calls __stack_chk_fail")
endif()

file(READ "${COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file MATCHES "/A$")
    string(JSON command GET "${commands}" ${i} command)
  endif()
endforeach()
# The last definition is the one that counts.
string(REGEX MATCHALL "-D_FORTIFY_SOURCE=[0-9]+" levels "${command}")
list(POP_BACK levels level)
string(REGEX REPLACE "[^=]*=" "" level "${level}")
if(NOT level OR level LESS 2)
  list(APPEND missing "_FORTIFY_SOURCE at level 2 or more in: ${command}")
endif()

if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the build lacks:\n  ${missing}")
endif()
message(STATUS "stack protector called; _FORTIFY_SOURCE=${level}")
