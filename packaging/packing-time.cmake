# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Included by the scripts that cpack runs: sets CPACK_SOURCE_DATE_EPOCH to
# the time that a package says it was made at, in seconds since the epoch:
# SOURCE_DATE_EPOCH from the environment, else configure's (the last
# commit's), else now.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CPACK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(CPACK_SOURCE_DATE_EPOCH STREQUAL "")
  string(TIMESTAMP CPACK_SOURCE_DATE_EPOCH "%s")
endif()
