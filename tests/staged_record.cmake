# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# An install staged under DESTDIR, as a packager's, records every path as
# CMake records the files: under the prefix, without DESTDIR, the folders
# that it creates included (DIRS, the build's install folders, and those
# above them). An install into a prefix that its record cannot name
# (cmake/install-record.cmake says which) is refused, and makes nothing.
#   cmake -DBUILD=DIR -DCONFIG=CONFIG -DWORK=DIR "-DDIRS=DIR;..."
#     -P staged_record.cmake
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
    list(APPEND wrong "outside ${prefix}: ${line}")
  endif()
endforeach()
foreach(dir IN LISTS DIRS)
  set(path "${prefix}/${dir}")
  while(NOT path STREQUAL "/")
    if(NOT "${path}/" IN_LIST lines)
      list(APPEND wrong "not recorded: ${path}/, which it created")
    endif()
    cmake_path(GET path PARENT_PATH path)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES wrong)
if(wrong)
  list(JOIN wrong "\n  " wrong)
  set(wrong "${WORK}/install_manifest.txt is wrong:\n  ${wrong}")
endif()

# ; [ ] \ line feed, carriage return: each in a prefix of its own.
set(refused "${WORK}/refused")
foreach(code IN ITEMS 59 91 93 92 10 13)
  string(ASCII ${code} mark)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --config "${CONFIG}"
      --component Unspecified --prefix "${refused}/pre${mark}fix"
    RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
  if(status EQUAL 0 OR NOT said MATCHES "cannot be recorded"
      OR EXISTS "${refused}")
    string(APPEND wrong "\nThe install into a prefix holding character "
      "${code} was not refused before it made anything: status ${status}, "
      "${refused} made: ")
    if(EXISTS "${refused}")
      string(APPEND wrong "yes")
    else()
      string(APPEND wrong "no")
    endif()
    string(APPEND wrong ", standard error:\n${said}")
    file(REMOVE_RECURSE "${refused}")
  endif()
endforeach()

if(wrong)
  # Unwrapped, so that the rerun line pastes whole.
  message(NOTICE "rerun: cmake -DBUILD=${BUILD} -DCONFIG=${CONFIG} "
    "-DWORK=${WORK} \"-DDIRS=${DIRS}\" -P ${CMAKE_CURRENT_LIST_FILE}\n${wrong}")
  message(FATAL_ERROR "what an install records, or refuses, is wrong")
endif()
message(STATUS "every path recorded under ${prefix}, folders included; "
  "every prefix that a record cannot name refused")
