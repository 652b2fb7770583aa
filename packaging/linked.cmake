# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# What the link put into A, found from its map right after each link
# (CMakeLists.txt runs this), and the notices that go with it. The map names
# every archive and object that lent the link code, by an absolute path;
# dpkg says which Debian package owns each, and dpkg-query that package's
# version and source package. Nothing else knows this list, so it is found
# here once, and every package of one link says the same (the .deb's
# Built-Using, the .rpm's License and the SBOMs are read from it at packing).
#   cmake -DMAP=A-Release.map -DLICENCES=packaging/licences.txt
#     -DMIT=LICENSES/MIT.txt -DVERSION=VERSION -DSOURCE=A-VERSION.tar.gz
#     [-DSOURCE_UNPACKED=ON] -DLINK_TEMP=A-link-temp -DOUT=notices-Release
#     -P packaging/linked.cmake
# writes into OUT:
#   linked.tsv           the program, then each package, a tab-separated
#                        line each: name, version, architecture, source
#                        package, source version, licence (for the program:
#                        that of all it holds), maintainer
#   THIRD-PARTY-NOTICES  the packages, their copyright files and the licence
#                        texts that their terms ask to go with the program
#   copyright            the .deb's, in Debian's machine-readable format:
#                        the same, but for the texts, which Debian has in
#                        /usr/share/common-licenses
# They say that SOURCE is published beside the package, or with
# SOURCE_UNPACKED, where packing cannot make it, that it is the source
# archive that the build was unpacked from.
# The objects in LINK_TEMP, the link's own temporary folder, are the link's
# own: a link-time optimisation's code, compiled from the objects and
# archive members that the map names apart (CMakeLists.txt). Any other file
# that no package owns, or a package that LICENCES has no row for, stops it
# with one line that names it, and it writes nothing.
cmake_minimum_required(VERSION 3.25)
set(common /usr/share/common-licenses)

# The archives (ARCHIVE(MEMBER)) and objects the map names, as GNU ld and
# lld both write them: each path starts a line or follows a blank. The
# program's own objects are named relative to the build tree. The map has
# a line for every symbol, so the paths are taken from it whole, and each
# is looked at once.
file(READ "${MAP}" map)
string(REGEX MATCHALL "(^|[ \t\n])/[^ \t\n():;]+\\.[ao]" paths "${map}")
list(TRANSFORM paths STRIP)
list(REMOVE_DUPLICATES paths)
set(files "")
foreach(path IN LISTS paths)
  cmake_path(GET path PARENT_PATH folder)
  if(folder STREQUAL LINK_TEMP)
    continue()
  endif()
  file(REAL_PATH "${path}" path)
  list(APPEND files "${path}")
endforeach()
list(REMOVE_DUPLICATES files)
if(NOT files)
  message(FATAL_ERROR "${MAP} names no archive or object of another package")
endif()

execute_process(COMMAND dpkg -S ${files} OUTPUT_VARIABLE owned ERROR_QUIET)
string(REPLACE "\n" ";" owned "${owned}")
set(packages "")
foreach(path IN LISTS files)
  set(owner "")
  foreach(line IN LISTS owned)
    if(line MATCHES "^([^ ,]+): (.+)$" AND CMAKE_MATCH_2 STREQUAL path)
      set(owner "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT owner)
    message(FATAL_ERROR "No Debian package owns ${path}, which the link "
      "put into A (${MAP}): its licence is unknown")
  endif()
  list(APPEND packages "${owner}")
endforeach()
list(REMOVE_DUPLICATES packages)
list(SORT packages)
execute_process(COMMAND dpkg-query -W -f "\${binary:Package}\t\${Version}\t\
\${Architecture}\t\${source:Package}\t\${source:Version}\t\${Maintainer}\n"
    ${packages}
  OUTPUT_VARIABLE rows COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" rows "${rows}")
string(REPLACE "\n" ";" rows "${rows}")

# Each package's licence, by its row in LICENCES (named without :ARCH and
# without the -ARCH-cross of a cross compiler's copy).
file(STRINGS "${LICENCES}" licence_rows REGEX "^[^#].* \\| ")
set(tsv "")
set(all MIT)
set(texts "")
set(blocks "")
set(copyrights "")
set(copyrights_seen "")
foreach(row IN LISTS rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(GET fields 0 package)
  list(GET fields 1 version)
  list(GET fields 2 arch)
  list(GET fields 3 source)
  list(GET fields 4 source_version)
  string(REGEX REPLACE "(:.*|-[a-z0-9]+-cross)$" "" name "${package}")
  set(licence "")
  foreach(licence_row IN LISTS licence_rows)
    string(REGEX MATCH "^(.+) \\| (.+) \\| (.*)$" _ "${licence_row}")
    set(row_licence "${CMAKE_MATCH_2}")
    string(REPLACE " " ";" row_texts "${CMAKE_MATCH_3}")
    if(name MATCHES "^(${CMAKE_MATCH_1})$" AND NOT licence)
      set(licence "${row_licence}")
      list(APPEND texts ${row_texts})
    endif()
  endforeach()
  if(NOT licence)
    message(FATAL_ERROR "${name}, whose code the link put into A, has no "
      "row in ${LICENCES}: its licence is unknown")
  endif()
  string(REPLACE " AND " ";" terms "${licence}")
  list(APPEND all ${terms})
  string(REGEX REPLACE "^[^\t]+" "${name}" row "${row}")
  string(REGEX REPLACE "\t([^\t]*)$" "\t${licence}\t\\1" row "${row}")
  string(APPEND tsv "${row}\n")
  string(APPEND blocks "${name} ${version} (${arch})
  Debian source package: ${source} ${source_version}
  Licence: ${licence}
  Its source: `apt-get source ${source}=${source_version}`

")
  # Once each: the GCC packages share theirs.
  file(READ "/usr/share/doc/${name}/copyright" text)
  string(SHA256 seen "${text}")
  if(seen IN_LIST copyrights_seen)
    continue()
  endif()
  list(APPEND copyrights_seen "${seen}")
  string(APPEND copyrights "===== ${name}: its copyright and licence notices, \
from /usr/share/doc/${name}/copyright\n\n${text}\n")
endforeach()
list(REMOVE_DUPLICATES all)
list(JOIN all " AND " all)
list(REMOVE_DUPLICATES texts)
list(SORT texts)

set(where "${SOURCE}, published beside this package")
if(SOURCE_UNPACKED)
  set(where "${SOURCE}, the source archive\nthat this package was built from")
endif()
set(summary "The program A ${VERSION} is under the MIT licence. Its source is
${where}. Its link put into it code
from the Debian packages below, each under its own licence; with its source
you can build A against another copy of them. All together:
${all}

${blocks}")
set(text_sections "")
foreach(name IN LISTS texts)
  file(READ "${common}/${name}" text)
  string(APPEND text_sections "===== ${name}, from ${common}/${name}\n\n${text}\n")
endforeach()
file(WRITE "${OUT}/THIRD-PARTY-NOTICES"
  "${summary}${copyrights}${text_sections}")

# A field's continuation lines: each indented by one space, an empty one
# as " .".
function(dep5_body out text)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}\n")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text "\n${text}")
  # Twice, as two empty lines in a row share the line end between them.
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  string(REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()
list(JOIN texts ", ${common}/" text_names)
dep5_body(comment "${summary}The licence texts that their terms ask for \
are in ${common}/${text_names}.\n\n${copyrights}")
file(READ "${MIT}" mit)
dep5_body(mit "${mit}")
file(WRITE "${OUT}/copyright" "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: A

Files: *
Copyright: The A authors
License: MIT

Files: usr/bin/A
Copyright: The A authors, and the holders named in the notices below
License: ${all}
Comment:${comment}
License: MIT${mit}")
file(WRITE "${OUT}/linked.tsv" "A\t${VERSION}\t\t\t\t${all}\tThe A authors\n${tsv}")
