# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# An install staged under DESTDIR, as a packager's, records every path as
# CMake records the files: under the prefix, without DESTDIR, the folders
# that it creates included. An install into a prefix that its record cannot
# name (cmake/install-record.cmake says which) is refused, and makes nothing.
# An install that fails half-way, after one into another prefix, leaves the
# record of what it made, never the earlier one's, and the uninstall on it
# removes what it made and nothing of the earlier install: a file where a
# folder must go stops it, whoever installs (mode bits do not stop root).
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
  set(wrong "${WORK}/install_manifest.txt names, outside ${prefix}:\n  ${wrong}")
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

# The earlier install, to WORK/earlier; then one to WORK/failed, whose
# share/doc is a file, which the install must make a folder of.
set(earlier "${WORK}/earlier")
set(failed "${WORK}/failed")
file(WRITE "${failed}/share/doc" "another program's file\n")
foreach(into IN ITEMS "${earlier}" "${failed}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --config "${CONFIG}"
      --component Unspecified --prefix "${into}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE said)
endforeach()
file(GLOB_RECURSE earlier_files "${earlier}/*")
file(STRINGS "${record}" lines)
set(stray "${lines}")
list(FILTER stray EXCLUDE REGEX "^${failed}/")
execute_process(COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${record}"
    -P "${CMAKE_CURRENT_LIST_DIR}/../cmake/uninstall.cmake"
  RESULT_VARIABLE uninstalled OUTPUT_VARIABLE removed ERROR_VARIABLE why)
file(GLOB_RECURSE failed_left LIST_DIRECTORIES true "${failed}/*")
file(GLOB_RECURSE earlier_left "${earlier}/*")
file(REMOVE "${record}")
if(status EQUAL 0 OR stray OR NOT "${failed}/bin/" IN_LIST lines
    OR NOT uninstalled EQUAL 0
    OR NOT failed_left STREQUAL "${failed}/share;${failed}/share/doc"
    OR NOT earlier_left STREQUAL earlier_files)
  list(JOIN lines "\n  " lines)
  string(APPEND wrong "\nThe install into ${failed}, after one into "
    "${earlier}, exited with ${status} (expected a failure):\n${said}"
    "It left the record:\n  ${lines}\nThe uninstall on it exited with "
    "${uninstalled} (expected 0):\n${removed}${why}It left in ${failed}: "
    "${failed_left} (expected share and share/doc, a file); ${earlier} "
    "holds ${earlier_left}, expected ${earlier_files}")
endif()

if(wrong)
  # Unwrapped, so that the rerun line pastes whole.
  message(NOTICE "rerun: cmake -DBUILD=${BUILD} -DCONFIG=${CONFIG} "
    "-DWORK=${WORK} -P ${CMAKE_CURRENT_LIST_FILE}\n${wrong}")
  message(FATAL_ERROR "what an install records, or refuses, is wrong")
endif()
message(STATUS "every path recorded under ${prefix}, folders included; "
  "every prefix that a record cannot name refused; a failed install "
  "recorded what it made, and only that was removed")
