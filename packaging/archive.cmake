# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack (its External generator) on the staged install: packs it
# into a .tar.gz or .zip with archive.py, so that the package depends only on
# what it holds; where cpack.cmake names a source archive, writes that too,
# with source-archive.py.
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
if(CPACK_A_MAKE_SOURCE_ARCHIVE)
  # None is made from a work tree whose changes the commit lacks: then
  # none from an earlier packing may be left to stand for it either.
  set(source "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_A_SOURCE_ARCHIVE}")
  set(packed "${CPACK_PACKAGE_DIRECTORY}/${CPACK_A_SOURCE_ARCHIVE}")
  file(REMOVE "${source}" "${packed}" "${packed}.spdx.json")
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${CPACK_A_SOURCE_ARCHIVE}")
  execute_process(
    COMMAND "${CPACK_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/source-archive.py"
      "${source}" "${CPACK_A_SOURCE_DIR}" "${top}" "${CPACK_SOURCE_DATE_EPOCH}"
    COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS "${source}")
    list(APPEND CPACK_EXTERNAL_BUILT_PACKAGES "${source}")
  endif()
endif()
