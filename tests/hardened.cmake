# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Checks that the build keeps the compile-time hardening that configure
# found (cmake/checks.cmake), each where it is asked for:
#   NM, OBJECT        the program's object file calls the stack protector's
#                     check (Windows)
#   FORTIFY=ON        its compile command fortifies the C library's calls
#                     at level 2 or more (an optimised Windows build)
#   STACK_CLASH=ON    its compile command asks for large frames to be
#                     probed (-fstack-clash-protection): A's own frames are
#                     small, so the program has no probe to show
#   OBJDUMP, PROGRAM, CONTROL_FLOW=-fcf-protection or
#   -mbranch-protection=standard
#                     the program's main begins with the landing pad of an
#                     indirect branch (endbr64, endbr32) or signs its return
#                     address (paciasp), as the compiler puts it there
#   cmake [-D...] -DCOMMANDS=.../compile_commands.json -P hardened.cmake
# Read from the program and its compile command by the toolchain's own
# binutils, not by devscripts' hardening-check, which misreads a static-PIE
# (HACKING.md, Build as a distribution does).
set(missing "")
set(found "")
if(NM)
  execute_process(COMMAND "${NM}" "${OBJECT}" OUTPUT_VARIABLE symbols
    COMMAND_ERROR_IS_FATAL ANY)
  if(symbols MATCHES "U _?_stack_chk_fail\n")
    list(APPEND found "stack protector called")
  else()
    list(APPEND missing
      "the stack protector: ${OBJECT} never calls __stack_chk_fail")
  endif()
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
# In a command, the last of the options that set a thing is the one that
# counts.
if(FORTIFY)
  string(REGEX MATCHALL "-D_FORTIFY_SOURCE=[0-9]+" levels "${command}")
  list(POP_BACK levels level)
  string(REGEX REPLACE "[^=]*=" "" level "${level}")
  if(NOT level OR level LESS 2)
    list(APPEND missing "_FORTIFY_SOURCE at level 2 or more in: ${command}")
  else()
    list(APPEND found "_FORTIFY_SOURCE=${level}")
  endif()
endif()
if(STACK_CLASH)
  string(REGEX MATCHALL "-f(no-)?stack-clash-protection( |$)" options
    "${command}")
  list(POP_BACK options option)
  if(option MATCHES "^-fstack-clash-protection")
    list(APPEND found "-fstack-clash-protection in its compile command")
  else()
    list(APPEND missing "-fstack-clash-protection in: ${command}")
  endif()
endif()

if(CONTROL_FLOW)
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${PROGRAM}"
    OUTPUT_VARIABLE code COMMAND_ERROR_IS_FATAL ANY)
  set(first "")
  if(code MATCHES "\n[0-9a-f]+ <main>:\n *[0-9a-f]+:[ \t]*([a-z][a-z0-9]*)")
    set(first "${CMAKE_MATCH_1}")
  endif()
  if(CONTROL_FLOW STREQUAL "-fcf-protection")
    set(expected "endbr(64|32)")
  else()
    set(expected "paciasp")
  endif()
  if(first MATCHES "^${expected}$")
    list(APPEND found "main begins with ${first}")
  else()
    list(APPEND missing "${CONTROL_FLOW}: main in ${PROGRAM} begins with "
      "'${first}', not ${expected} (`${OBJDUMP} -d --no-show-raw-insn "
      "${PROGRAM}`)")
  endif()
endif()

if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the build lacks:\n  ${missing}")
endif()
list(JOIN found "; " found)
message(STATUS "${found}")
