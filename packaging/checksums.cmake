# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: sets the modes
# of a .deb's own members (see archive.py), removes the packages of the same
# kind that an earlier version left, and writes SHA256SUMS beside them, in
# the format that `sha256sum -c` checks: every package in the directory,
# sorted by name.
set(dir "${CPACK_PACKAGE_DIRECTORY}")
# The External generator's list has its .json description too: not shipped.
set(packages "${CPACK_PACKAGE_FILES}")
list(FILTER packages EXCLUDE REGEX "\\.json$")
foreach(package IN LISTS packages)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/archive.py" --deb-modes "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  # The same name with another version: this package, as an older build
  # made it, and its description.
  cmake_path(GET package FILENAME name)
  string(REPLACE "${CPACK_PACKAGE_VERSION}" "*" pattern "${name}")
  string(REGEX REPLACE "\\.(tar\\.gz|zip)$" ".json" description "${pattern}")
  file(GLOB older "${dir}/${pattern}" "${dir}/${description}")
  string(REPLACE "." "\\." version "${CPACK_PACKAGE_VERSION}")
  list(FILTER older EXCLUDE REGEX "/[^/]*${version}[^/]*$")
  if(older)
    file(REMOVE ${older})
  endif()
endforeach()

# Every package in the directory; those just made may not be there yet.
file(GLOB present "${dir}/*.deb" "${dir}/*.tar.gz" "${dir}/*.zip")
set(names "")
foreach(package IN LISTS present packages)  # the new packages win
  cmake_path(GET package FILENAME name)
  list(APPEND names "${name}")
  set("path_${name}" "${package}")
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(lines "")
foreach(name IN LISTS names)
  file(SHA256 "${path_${name}}" sum)
  string(APPEND lines "${sum}  ${name}\n")
endforeach()
file(WRITE "${dir}/SHA256SUMS" "${lines}")
