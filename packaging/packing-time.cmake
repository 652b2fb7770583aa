# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Included by the scripts that cpack runs: sets CPACK_SOURCE_DATE_EPOCH, and
# SOURCE_DATE_EPOCH in the environment, where CPack's generators read it, to
# the time that a package says it was made at, in seconds since the epoch:
# SOURCE_DATE_EPOCH from packing's environment, else configure's
# (cmake/source-date-epoch.cmake: the last commit's), else now.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CPACK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(CPACK_SOURCE_DATE_EPOCH STREQUAL "")
  string(TIMESTAMP CPACK_SOURCE_DATE_EPOCH "%s")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
