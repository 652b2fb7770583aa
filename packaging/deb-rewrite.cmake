# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: rewrites a
# .deb with deb-rewrite.py, which gives the members of its own ar archive
# mode 644, whatever the umask under which CPack wrote them, and adds the
# Built-Using field, which third-party.py reads from the components file
# that the build wrote after the link.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(fields "")
if(CPACK_A_LINK_COMPONENTS)
  execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/third-party.py" built-using
      "${CPACK_A_LINK_COMPONENTS}"
    OUTPUT_VARIABLE built_using OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  if(built_using)
    set(fields "Built-Using: ${built_using}")
  endif()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/deb-rewrite.py" "${package}" ${fields}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
