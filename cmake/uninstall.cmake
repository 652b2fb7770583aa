# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Removes what an install recorded in MANIFEST: its files, then the
# directories it created (recorded with a trailing slash), deepest first and
# only when empty. Nothing that the record does not name is removed. A
# recorded file that is not there, or that cannot be removed, is named on
# standard error and makes the uninstall fail, once it has removed the rest.
# The record is of the last install, of what it made even where it failed
# (cmake/install-record.cmake).
#   cmake -DMANIFEST=build/release/install_manifest.txt -P cmake/uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install record: give -DMANIFEST=BUILD/install_manifest.txt")
endif()
file(STRINGS "${MANIFEST}" recorded)
if(NOT recorded)  # the record of an install that failed before making any
  message(STATUS "Nothing to remove: ${MANIFEST} names nothing, as the "
    "install it records made nothing")
  return()
endif()
set(files "${recorded}")
list(FILTER files EXCLUDE REGEX "/$")
set(dirs "${recorded}")
list(FILTER dirs INCLUDE REGEX "/$")
list(SORT dirs ORDER DESCENDING)  # a directory after everything inside it

set(missing "")
set(stuck "")
foreach(file IN LISTS files)
  if(IS_DIRECTORY "${file}" AND NOT IS_SYMLINK "${file}")
    list(APPEND stuck "${file} (a directory now)")
  elseif(EXISTS "${file}" OR IS_SYMLINK "${file}")
    # file(REMOVE) says nothing when it cannot remove a file: look again.
    file(REMOVE "${file}")
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      list(APPEND stuck "${file}")
    else()
      message(STATUS "removed ${file}")
    endif()
  else()
    list(APPEND missing "${file}")
  endif()
endforeach()
foreach(dir IN LISTS dirs)
  if(NOT IS_DIRECTORY "${dir}" OR IS_SYMLINK "${dir}")
    continue()
  endif()
  # Whatever is left inside, hidden entries too; the name is matched as it
  # stands, not as a pattern ([, ], * and ? in it are escaped).
  string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${dir}")
  file(GLOB left LIST_DIRECTORIES true "${pattern}*" "${pattern}.*")
  if(left)
    message(STATUS "kept ${dir}, which holds more than the install put there")
  else()
    file(REMOVE_RECURSE "${dir}")
    if(IS_DIRECTORY "${dir}")
      list(APPEND stuck "${dir}")
    else()
      message(STATUS "removed ${dir}")
    endif()
  endif()
endforeach()
set(problems "")
if(missing)
  list(JOIN missing "\n  " missing)
  string(APPEND problems "\nRecorded but not there (removed already?):\n  ${missing}")
endif()
if(stuck)
  list(JOIN stuck "\n  " stuck)
  string(APPEND problems "\nRecorded but could not be removed:\n  ${stuck}")
endif()
if(problems)
  message(FATAL_ERROR "Uninstall incomplete:${problems}")
endif()
