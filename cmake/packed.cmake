# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: sets the modes
# of a .deb's own members (see archive.py), then lists the packages in
# SHA256SUMS beside them, in the format that `sha256sum -c` checks, keeping
# the lines of the other generators' packages.
set(sums "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
set(lines "")
if(EXISTS "${sums}")
  file(STRINGS "${sums}" lines)
endif()
# The External generator's list has its .json description too: not shipped.
set(packages "${CPACK_PACKAGE_FILES}")
list(FILTER packages EXCLUDE REGEX "\\.json$")
foreach(package IN LISTS packages)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/archive.py" --deb-modes "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  cmake_path(GET package FILENAME name)
  list(FILTER lines EXCLUDE REGEX "  ${name}$")
  file(SHA256 "${package}" sum)
  list(APPEND lines "${sum}  ${name}")
endforeach()
# In the order of the names, whichever generator ran first.
list(SORT lines COMPARE STRING)
list(JOIN lines "\n" text)
file(WRITE "${sums}" "${text}\n")
