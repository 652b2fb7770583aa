# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Removes what an install recorded in MANIFEST: its files, then the
# directories it created (recorded with a trailing slash), deepest first and
# only when empty.
#   cmake -DMANIFEST=build/release/install_manifest.txt -P cmake/uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install record: give -DMANIFEST=BUILD/install_manifest.txt")
endif()
file(STRINGS "${MANIFEST}" recorded)
set(files "${recorded}")
list(FILTER files EXCLUDE REGEX "/$")
set(dirs "${recorded}")
list(FILTER dirs INCLUDE REGEX "/$")
list(SORT dirs ORDER DESCENDING)  # a directory after everything inside it

set(missing "")
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    message(STATUS "removed ${file}")
  else()
    list(APPEND missing "${file}")
  endif()
endforeach()
foreach(dir IN LISTS dirs)
  file(GLOB left "${dir}*" "${dir}.*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    file(REMOVE_RECURSE "${dir}")
    message(STATUS "removed ${dir}")
  elseif(IS_DIRECTORY "${dir}")
    message(STATUS "kept ${dir}, which holds more than the install put there")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "Recorded but not there (removed already?):\n  ${missing}")
endif()
