# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Read at configure (packaging/cpack.cmake): NEWS.md, the release notes.
# Configure stops where their newest section is not of this version, so
# that no version goes out without its notes. For Linux, they are written
# as the .deb's changelog and the .rpm's %changelog, every version in
# them: CPack writes no changelog for a .deb, and takes an .rpm's as it is
# (CPACK_RPM_CHANGELOG_FILE), so this writes both in their formats.
#
# A section of NEWS.md is a heading "## VERSION (YYYY-MM-DD)" and a list,
# each item "- ..." and its lines that go on indented by two spaces; what
# comes before the first heading is read by people only.
set(news "${PROJECT_SOURCE_DIR}/NEWS.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${news}")
file(READ "${news}" text)
# A list of its lines, a ";" in them kept as another character meanwhile.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(news_versions "")
set(news_dates "")
set(number 0)
set(heading "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "${heading}")
    set(version "${CMAKE_MATCH_1}")
    list(APPEND news_versions "${version}")
    list(APPEND news_dates "${CMAKE_MATCH_2}")
    set(items_${version} "")
  elseif(line MATCHES "^#")
    if(news_versions OR NOT line MATCHES "^# ")
      message(FATAL_ERROR "NEWS.md:${number}: a heading that is not "
        "\"## VERSION (YYYY-MM-DD)\": ${line}")
    endif()
  elseif(news_versions AND line MATCHES "^(- |  )(.+)$")
    list(APPEND items_${version} "${line}")
  elseif(news_versions AND NOT line STREQUAL "")
    message(FATAL_ERROR "NEWS.md:${number}: not an item of a list "
      "(\"- \", or two spaces where it goes on): ${line}")
  endif()
endforeach()

if(NOT news_versions)
  message(FATAL_ERROR "NEWS.md has no section \"## VERSION (YYYY-MM-DD)\"")
endif()
list(GET news_versions 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "NEWS.md's newest section is of ${newest}, not of "
    "this version, ${PROJECT_VERSION}: add \"## ${PROJECT_VERSION} "
    "(YYYY-MM-DD)\" at its top, with what changed")
endif()
set(later "")
foreach(version IN LISTS news_versions)
  if(later AND NOT version VERSION_LESS later)
    message(FATAL_ERROR "NEWS.md: ${version} comes after ${later}, but "
      "the newest comes first")
  endif()
  if(NOT items_${version})
    message(FATAL_ERROR "NEWS.md: the section of ${version} has no item")
  endif()
  set(later "${version}")
endforeach()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A date as each changelog writes it, in English.
  function(news_date variable date format)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C
        date -u -d "${date}" "+${format}"
      OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    set(${variable} "${out}" PARENT_SCOPE)
  endfunction()
  set(deb "")
  set(rpm "")
  foreach(version date IN ZIP_LISTS news_versions news_dates)
    news_date(deb_date "${date}" "%a, %d %b %Y %H:%M:%S +0000")
    news_date(rpm_date "${date}" "%a %b %d %Y")
    string(APPEND deb "${CPACK_A_PACKAGE} (${version}) unstable; "
      "urgency=medium\n\n")
    string(APPEND rpm "* ${rpm_date} ${maintainer} - ${version}-1\n")
    foreach(item IN LISTS items_${version})
      string(REGEX REPLACE "^- " "* " deb_item "${item}")
      string(APPEND deb "  ${deb_item}\n")
      string(APPEND rpm "${item}\n")
    endforeach()
    string(APPEND deb "\n -- ${maintainer}  ${deb_date}\n\n")
    string(APPEND rpm "\n")
  endforeach()
  string(STRIP "${deb}" deb)
  string(STRIP "${rpm}" rpm)
  string(REPLACE "${semicolon}" ";" deb "${deb}")
  string(REPLACE "${semicolon}" ";" rpm "${rpm}")
  # Read by packaging/staged.cmake, and by CPack's RPM generator.
  set(CPACK_A_DEB_CHANGELOG "${PROJECT_BINARY_DIR}/deb-changelog")
  set(CPACK_RPM_CHANGELOG_FILE "${PROJECT_BINARY_DIR}/rpm-changelog")
  file(WRITE "${CPACK_A_DEB_CHANGELOG}" "${deb}\n")
  file(WRITE "${CPACK_RPM_CHANGELOG_FILE}" "${rpm}\n")
endif()
