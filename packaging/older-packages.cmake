# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: removes from
# the folder that they go to the same packages of another version, as an
# earlier packing left them, with their SBOMs and the External generator's
# descriptions, so that the folder holds one version of each package.
set(dir "${CPACK_PACKAGE_DIRECTORY}")
string(REPLACE "." "\\." version "${CPACK_PACKAGE_VERSION}")
set(packages "${CPACK_PACKAGE_FILES}")
list(FILTER packages EXCLUDE REGEX "\\.json$")
foreach(package IN LISTS packages)
  cmake_path(GET package FILENAME name)
  string(REPLACE "${CPACK_PACKAGE_VERSION}" "*" pattern "${name}")
  string(REGEX REPLACE "\\.(tar\\.gz|zip)$" ".json" description "${pattern}")
  file(GLOB older "${dir}/${pattern}" "${dir}/${pattern}.spdx.json"
    "${dir}/${description}")
  list(FILTER older EXCLUDE REGEX "/[^/]*${version}[^/]*$")
  if(older)
    file(REMOVE ${older})
  endif()
endforeach()
