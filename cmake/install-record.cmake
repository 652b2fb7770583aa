# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by every install of A, before it writes a file (CMakeLists.txt passes
# install_dirs, the folders that it installs into, under the prefix, and
# install_record_dir, the build tree). CMake's install_manifest.txt names
# the files an install writes, which cmake/uninstall.cmake removes; this
# adds the folders that the install creates, the prefix and those above it
# among them, so that the uninstall removes them too, and only them. As
# CMake names the files, a folder is named without DESTDIR.
#
# CMake writes the record only once the whole install has succeeded: one
# that fails would leave an earlier install's record, perhaps of another
# prefix, for the uninstall to act on. So the record is written here at
# once, as this install has made nothing yet, and again each time CMake
# adds to its list (a watch on it), each folder as soon as it is made: the
# record of a failed install is of what it made.
#
# It also makes those folders, mode 755: they are for every user, as the
# files are, whatever the umask of whoever installs. CMake would make them
# by the umask, 700 under 077, and CMake 3.25 does so even where
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS says 755. chmod's u=rwx,go=rx,
# not file(CHMOD), keeps the set-group-ID bit that a folder takes from its
# parent, as in Debian's /usr/local, so the new folders pass its group on.
# Packing sets its folders' modes itself (packaging/staged.cmake).
#
# CMake keeps the record as a list and writes it a path a line, and the
# uninstall reads it back so: a `;` splits a path, an unmatched `[` or `]`
# joins paths, a line feed splits the line and a carriage return is lost;
# CMake's own install fails on a `\`, after making folders. A prefix that
# holds any of them is refused here, before anything is made (the record
# then names nothing).

# The record's name, as CMake names it at the end of the install.
set(install_record "${install_record_dir}/install_manifest.txt")
if(CMAKE_INSTALL_COMPONENT)
  set(install_record
    "${install_record_dir}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
endif()
function(write_install_record variable access value)
  if(access MATCHES "MODIFIED")
    string(REPLACE ";" "\n" value "${value}")
    file(WRITE "${install_record}" "${value}")
  endif()
endfunction()
variable_watch(CMAKE_INSTALL_MANIFEST_FILES write_install_record)
set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}")
if(CMAKE_INSTALL_PREFIX MATCHES "[][;\\\r\n]")
  message(FATAL_ERROR "A prefix holding ; [ ] \\ or a line break cannot be recorded")
endif()

foreach(dir IN LISTS install_dirs)
  set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  set(missing "")  # the folders to make for this one, outermost first
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${path}" AND NOT path STREQUAL "/")
    list(PREPEND missing "${path}")
    cmake_path(GET path PARENT_PATH path)
  endwhile()
  foreach(path IN LISTS missing)
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${path}")
    if(CMAKE_HOST_UNIX)
      execute_process(COMMAND chmod u=rwx,go=rx -- "$ENV{DESTDIR}${path}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${path}/")
  endforeach()
endforeach()
