# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Checks that IMAGE is a 64-bit x86 Windows console program that a user can
# copy to any Windows machine, carrying its version and manifest: every row
# of the table below must hold, no section may be both writable and
# executable, and it may import only the system's own DLLs, so the C++
# runtime must be linked in. Its hardening is hardened.cmake's.
#   cmake -DOBJDUMP=... -DWINDRES=... -DIMAGE=... -DVERSION=...
#         -P pe_image.cmake
function(read_out variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output
    COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()
read_out(headers "${OBJDUMP}" -p "${IMAGE}")
read_out(sections "${OBJDUMP}" -h "${IMAGE}")
# An image without resources makes windres fail: none are found below.
execute_process(COMMAND "${WINDRES}" -i "${IMAGE}" -O rc
  OUTPUT_VARIABLE resources ERROR_QUIET)

string(REPLACE "." ", " file_version "${VERSION}.0")
string(REPLACE "." "\\." version "${VERSION}")
# What must hold | where objdump or windres shows it | a regular expression
# that finds it there.
set(rows
  "an x86-64 PE image|headers|file format pei-x86-64"
  "PE32+|headers|Magic[\t ]+020b"
  "a console (CUI) program|headers|Subsystem[\t ]+00000003"
  "version ${VERSION} in the version resource|resources|FILEVERSION ${file_version}\n.*\"FileVersion\", \"${version}\""
  "its description in the version resource|resources|\"FileDescription\", \"[^\"]+\""
  "a manifest that asks for asInvoker|resources|requestedExecutionLevel level=\"\"asInvoker\"\""
  "a manifest that lists Windows 7 to 11|resources|35138b9a-5d96-4fbd-8e2d-a2440225f93a.*8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a")

set(missing "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 what)
  list(GET row 1 where)
  list(GET row 2 pattern)
  if("${${where}}" MATCHES "${pattern}")
    message(STATUS "has ${what}")
  else()
    list(APPEND missing "${what}")
  endif()
endforeach()

# objdump shows a section that is not writable as READONLY, and one that is
# executable as CODE.
string(REGEX MATCHALL "\n +[0-9]+ [^ ]+[^\n]*\n[^\n]*" entries "${sections}")
foreach(entry IN LISTS entries)
  if(entry MATCHES "CODE" AND NOT entry MATCHES "READONLY")
    string(REGEX MATCH "[0-9]+ +([^ ]+)" _ "${entry}")
    list(APPEND missing "no writable code (${CMAKE_MATCH_1} is both)")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower MATCHES "^(kernel32|advapi32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    list(APPEND missing "only Windows' own DLLs (it needs ${dll})")
  endif()
  message(STATUS "imports ${dll}")
endforeach()

if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "${IMAGE} lacks:\n  ${missing}")
endif()
