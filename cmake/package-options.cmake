# SPDX-License-Identifier: MIT
# Read by cpack when it runs: the archive generators take every time stamp
# from SOURCE_DATE_EPOCH when it is set.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
endif()
