# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: writes
# SHA256SUMS beside them, listing each package and its SBOM
# (PACKAGE.spdx.json), in the format that `sha256sum -c` checks, sorted
# by name. The first generator of a packing starts SHA256SUMS anew and each
# after it adds what it made, so that after a whole packing it lists
# exactly its packages, whatever their kinds. A packing by some generators
# alone (cpack -G) keeps the lines of the others whose files are there.
set(dir "${CPACK_PACKAGE_DIRECTORY}")
set(sums_file "${dir}/SHA256SUMS")
# The External generator's list has its .json description too: not shipped.
set(packages "${CPACK_PACKAGE_FILES}")
list(FILTER packages EXCLUDE REGEX "\\.json$")

# "name sum" pairs, kept from the generators before this one; the space
# sorts before any character of a name, so that they sort by name.
set(sums "")
list(GET CPACK_A_GENERATORS 0 first)
if(NOT CPACK_GENERATOR STREQUAL first AND EXISTS "${sums_file}")
  file(STRINGS "${sums_file}" lines)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9a-f]+)  (.+)$" _ "${line}")
    if(EXISTS "${dir}/${CMAKE_MATCH_2}")
      list(APPEND sums "${CMAKE_MATCH_2} ${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

foreach(package IN LISTS packages)
  cmake_path(GET package FILENAME name)
  foreach(file IN ITEMS "${package}" "${dir}/${name}.spdx.json")
    if(EXISTS "${file}")
      cmake_path(GET file FILENAME name)
      file(SHA256 "${file}" sum)
      string(REPLACE "." "\\." name_pattern "${name}")
      list(FILTER sums EXCLUDE REGEX "^${name_pattern} ")
      list(APPEND sums "${name} ${sum}")
    endif()
  endforeach()
endforeach()

list(SORT sums)
set(lines "")
foreach(entry IN LISTS sums)
  string(REGEX REPLACE "^(.+) (.+)$" "\\2  \\1\n" line "${entry}")
  string(APPEND lines "${line}")
endforeach()
file(WRITE "${sums_file}" "${lines}")
