# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: gives the
# members of a Debian package's own ar archive mode 644, whatever the umask
# under which CPack wrote them (see archive.py).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/archive.py" --deb-modes "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
