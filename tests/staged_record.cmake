# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# An install staged under DESTDIR, as a packager's, records every path as
# CMake records the files: under the prefix, without DESTDIR, the folders
# that it creates included.
#   cmake -DBUILD=DIR -DCONFIG=CONFIG -DWORK=DIR -P staged_record.cmake
cmake_minimum_required(VERSION 3.25)
set(prefix /opt/a-staged)
set(record "${BUILD}/install_manifest_Unspecified.txt")
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${WORK}/stage"
    "${CMAKE_COMMAND}" --install "${BUILD}" --config "${CONFIG}"
    --component Unspecified --prefix "${prefix}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS "${record}" lines)
file(RENAME "${record}" "${WORK}/install_manifest.txt")
set(wrong "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^/opt/")
    list(APPEND wrong "${line}")
  endif()
endforeach()
if(NOT "${prefix}/bin/" IN_LIST lines AND NOT "${prefix}/" IN_LIST lines)
  list(APPEND wrong "(no folder that it created)")
endif()
if(wrong)
  list(JOIN wrong "\n  " wrong)
  # Unwrapped, so that the rerun line pastes whole.
  message(NOTICE "rerun: cmake -DBUILD=${BUILD} -DCONFIG=${CONFIG} "
    "-DWORK=${WORK} -P ${CMAKE_CURRENT_LIST_FILE}\n"
    "${WORK}/install_manifest.txt names, outside ${prefix}:\n  ${wrong}")
  message(FATAL_ERROR "the record of a staged install is wrong")
endif()
message(STATUS "every path recorded under ${prefix}, folders included")
