# SPDX-License-Identifier: MIT
# Checks that IMAGE is a 64-bit x86 Windows console program that a user can
# copy to any Windows machine: it may import only the system's own DLLs, so
# the C++ runtime must be linked in.
#   cmake -DOBJDUMP=... -DIMAGE=... -P pe_image.cmake
execute_process(COMMAND "${OBJDUMP}" -p "${IMAGE}"
  OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)

if(NOT headers MATCHES "file format pei-x86-64")
  message(FATAL_ERROR "${IMAGE} is not an x86-64 PE image")
endif()
if(NOT headers MATCHES "Magic[\t ]+020b")
  message(FATAL_ERROR "${IMAGE} is not PE32+")
endif()
if(NOT headers MATCHES "Subsystem[\t ]+00000003")
  message(FATAL_ERROR "${IMAGE} is not a console (CUI) program")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll_lower)
  if(NOT dll_lower MATCHES "^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "${IMAGE} needs ${dll}, which Windows does not ship")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
