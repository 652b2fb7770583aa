# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack (its External generator) on the staged install: packs it
# into a .tar.gz or .zip with archive.py, so that the package depends only on
# what it holds.
if(NOT CPACK_PYTHON)
  message(FATAL_ERROR "Packing needs Python, which configure did not find")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/packing-time.cmake")

set(package "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}${CPACK_ARCHIVE_EXTENSION}")
set(top "")
if(CPACK_INCLUDE_TOPLEVEL_DIRECTORY)
  set(top "${CPACK_PACKAGE_FILE_NAME}")
endif()
execute_process(
  COMMAND "${CPACK_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/archive.py"
    "${package}" "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_SOURCE_DATE_EPOCH}"
    ${top}
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES "${package}")
