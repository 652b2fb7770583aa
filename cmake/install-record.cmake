# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by every install of A, before it writes a file (CMakeLists.txt passes
# install_dirs, the folders that it installs into, under the prefix). An
# install records in install_manifest.txt the files it writes, and
# cmake/uninstall.cmake removes them again; this adds to that record the
# folders that the install is about to create, the prefix and those above
# it among them, so that the uninstall removes them too, and only them.
# As CMake records the files, a folder is named without DESTDIR, under
# which a staged install (as packing's) puts everything.
#
# CMake keeps the record as a list and writes it a path a line, and the
# uninstall reads it back so: a `;` splits a path, an unmatched `[` or `]`
# joins paths, a line feed splits the line and a carriage return is lost;
# CMake's own install fails on a `\`, after making folders. A prefix that
# holds any of them is refused here, before a file or folder is made.
if(CMAKE_INSTALL_PREFIX MATCHES "[][;\\\r\n]")
  message(FATAL_ERROR "A prefix holding ; [ ] \\ or a line break cannot be recorded")
endif()
foreach(dir IN LISTS install_dirs)
  set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}" AND NOT path STREQUAL "/")
    list(FIND CMAKE_INSTALL_MANIFEST_FILES "${path}/" recorded)
    if(recorded EQUAL -1)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}/")
    endif()
    cmake_path(GET path PARENT_PATH path)
  endwhile()
endforeach()
