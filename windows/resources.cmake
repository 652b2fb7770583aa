# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# What A.exe carries beside its code: a version resource (Explorer's
# Properties > Details) and an application manifest, both made from
# project(), so that the version is still written in one place; the version
# resource's copyright is the licence's copyright line. The resource script
# is compiled as a library of its own, so that none of the C++ compiler's
# options reach the resource compiler.
enable_language(RC)

file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSES/MIT.txt" copyright
  REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\([cC]\\) [-0-9, ]+" "" copyright_holder
  "${copyright}")
# Windows versions have four numbers.
set(windows_version "")
foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND windows_version 0)
  else()
    list(APPEND windows_version ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN windows_version "," windows_version_commas)
list(JOIN windows_version "." windows_version)

set(manifest "${CMAKE_CURRENT_BINARY_DIR}/A.manifest")
configure_file("${CMAKE_CURRENT_LIST_DIR}/A.manifest.in" "${manifest}" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/A.rc.in" A.rc @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/A.rc" PROPERTIES
  OBJECT_DEPENDS "${manifest}")
add_library(A-resources OBJECT "${CMAKE_CURRENT_BINARY_DIR}/A.rc")
target_link_libraries(A PRIVATE A-resources)
