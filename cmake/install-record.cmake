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
# It also makes those folders, mode 755: they are for every user, as the
# files are, whatever the umask of whoever installs. CMake would make them
# by the umask, 700 under 077, and CMake 3.25 does so even where the
# variable CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS says 755. chmod's
# u=rwx,go=rx, not CMake's file(CHMOD), as it keeps the set-group-ID bit
# that a folder takes from the one it is made in, as in Debian's
# /usr/local, whose group the new folders then keep passing on. Packing
# sets the modes of its folders itself (packaging/staged.cmake).
#
# CMake keeps the record as a list and writes it a path a line, and the
# uninstall reads it back so: a `;` splits a path, an unmatched `[` or `]`
# joins paths, a line feed splits the line and a carriage return is lost;
# CMake's own install fails on a `\`, after making folders. A prefix that
# holds any of them is refused here, before a file or folder is made.
if(CMAKE_INSTALL_PREFIX MATCHES "[][;\\\r\n]")
  message(FATAL_ERROR "A prefix holding ; [ ] \\ or a line break cannot be recorded")
endif()
set(created "")  # the folders to make, DESTDIR included
foreach(dir IN LISTS install_dirs)
  set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}" AND NOT path STREQUAL "/")
    list(FIND CMAKE_INSTALL_MANIFEST_FILES "${path}/" recorded)
    if(recorded EQUAL -1)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}/")
      list(APPEND created "$ENV{DESTDIR}${path}")
    endif()
    cmake_path(GET path PARENT_PATH path)
  endwhile()
endforeach()
if(created AND CMAKE_HOST_UNIX)
  file(MAKE_DIRECTORY ${created})
  execute_process(COMMAND chmod u=rwx,go=rx -- ${created}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
