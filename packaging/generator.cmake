# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Read by cpack as it starts each generator (CPACK_PROJECT_CONFIG_FILE),
# with CPACK_GENERATOR set to it: what a package's bytes must not depend
# on, and what the .rpm's fields take from the link.
#
# The time that every package says it was made at, and that CPack's
# generators, dpkg-deb and rpmbuild read from SOURCE_DATE_EPOCH: that of
# packing's environment, else configure's (cmake/source-date-epoch.cmake:
# the last commit's), else now.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CPACK_A_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
elseif(CPACK_A_SOURCE_DATE_EPOCH STREQUAL "")
  string(TIMESTAMP CPACK_A_SOURCE_DATE_EPOCH "%s")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_A_SOURCE_DATE_EPOCH}")
# A zip's times are DOS times, local to the time zone that packs.
set(ENV{TZ} UTC)

if(CPACK_A_NOTICES)
  if(NOT EXISTS "${CPACK_A_NOTICES}/linked.tsv")
    message(FATAL_ERROR "No ${CPACK_A_NOTICES}/linked.tsv: build A first, "
      "and with a multi-configuration generator pack with -C CONFIG")
  endif()
  # The first line is the program's: its licence is that of all it holds.
  file(STRINGS "${CPACK_A_NOTICES}/linked.tsv" program LIMIT_COUNT 1)
  string(REGEX MATCH "^([^\t]*\t)+([^\t]*)\t[^\t]*$" _ "${program}")
  if(CPACK_GENERATOR STREQUAL "RPM")
    set(CPACK_RPM_PACKAGE_LICENSE "${CMAKE_MATCH_2}")
  endif()
endif()
