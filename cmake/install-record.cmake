# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by every install of A, before it writes a file (CMakeLists.txt passes
# install_dirs, the folders that it installs into, under the prefix). An
# install records in install_manifest.txt the files it writes, and
# cmake/uninstall.cmake removes them again; this adds to that record the
# folders that the install is about to create, the prefix and those above
# it among them, so that the uninstall removes them too, and only them.
foreach(dir IN LISTS install_dirs)
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  while(NOT IS_DIRECTORY "${path}")
    list(FIND CMAKE_INSTALL_MANIFEST_FILES "${path}/" recorded)
    if(recorded EQUAL -1)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}/")
    endif()
    cmake_path(GET path PARENT_PATH parent)
    if(parent STREQUAL path)
      break()
    endif()
    set(path "${parent}")
  endwhile()
endforeach()
