# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Checks that the build has each part of the hardening that configure
# claimed (CLAIMS, |-separated), for a program of its LINKAGE: each read by
# the rows of cmake/hardening.cmake's table in A's object, the probe's or
# the program, with the toolchain's own binutils.
#   cmake -DCLAIMS=... -DLINKAGE=... -DOBJECT=... -DPROBE=... -DPROGRAM=...
#         -DOBJDUMP=... -DREADELF=... -P hardened.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/hardening.cmake")
string(REPLACE "|" ";" claims "${CLAIMS}")
list(REMOVE_ITEM claims "")
set(found "")
set(missing "")
foreach(claim IN LISTS claims)
  hardening_holds("${claim}" "${LINKAGE}" holds)
  if(NOT holds)
    string(APPEND missing "\n  ${claim}: claimed by configure, which a "
      "${LINKAGE} program cannot have")
  else()
    hardening_read("${claim}" found missing)
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the build lacks what configure claimed:${missing}")
endif()
message(STATUS "what configure claimed, and what shows it:${found}")
