# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack once it has staged the install, before it packs it: writes
# beside the licence the notices of everything that the link put into A
# (third-party.py): THIRD-PARTY-NOTICES, or for a .deb the licence and the
# notices together in Debian's machine-readable copyright file. The RPM
# package's License field is the licence expression of all of it.
if(NOT CPACK_A_LINK_MAP)
  return()
endif()
if(NOT EXISTS "${CPACK_A_LINK_MAP}")
  message(FATAL_ERROR "No link map ${CPACK_A_LINK_MAP}: build A, and with "
    "a multi-configuration generator pack with -C CONFIG")
endif()
file(GLOB_RECURSE licence "${CPACK_TEMPORARY_DIRECTORY}/LICENSE")
cmake_path(GET licence PARENT_PATH doc)
set(format text)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(format dep5)
endif()
execute_process(COMMAND "${CPACK_PYTHON}"
    "${CMAKE_CURRENT_LIST_DIR}/third-party.py" notices "${CPACK_A_LINK_MAP}"
    "${doc}" ${format} "${CPACK_PACKAGE_VERSION}"
  OUTPUT_VARIABLE licence_expression OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
if(CPACK_GENERATOR STREQUAL "DEB")
  file(REMOVE "${licence}")  # its text is in the copyright file
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_RPM_PACKAGE_LICENSE "${licence_expression}")
endif()
