# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: writes
# PACKAGE.spdx.json for each, its SPDX software bill of materials
# (third-party.py: of the program and what the link put into it, as the
# components file says, or of A's source archive), created at
# SOURCE_DATE_EPOCH like the package, where cpack is about to put the
# package.
if(NOT CPACK_A_LINK_COMPONENTS)
  return()
endif()
include("${CMAKE_CURRENT_LIST_DIR}/packing-time.cmake")
set(packages "${CPACK_PACKAGE_FILES}")
list(FILTER packages EXCLUDE REGEX "\\.json$")
set(name "${CPACK_PACKAGE_NAME}")
if(CPACK_A_PACKAGE AND CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  set(name "${CPACK_A_PACKAGE}")
endif()
foreach(package IN LISTS packages)
  set(of sbom "${CPACK_A_LINK_COMPONENTS}")
  cmake_path(GET package FILENAME file_name)
  if(file_name STREQUAL CPACK_A_SOURCE_ARCHIVE)
    set(of source-sbom)
  endif()
  execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/third-party.py" ${of}
      "${package}" "${name}" "${CPACK_PACKAGE_VERSION}"
      "${CPACK_SOURCE_DATE_EPOCH}" "${CPACK_PACKAGE_DIRECTORY}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
