# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack once it has staged the install, before it packs it. The
# install put THIRD-PARTY-NOTICES, the notices of everything that the link
# put into A, beside the licence; a .deb has both in Debian's
# machine-readable copyright file instead, and the RPM package's License
# field is the licence expression of all of it. third-party.py writes both
# from the components file that the build wrote after the link.
if(NOT CPACK_A_LINK_COMPONENTS OR NOT CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  return()
endif()
if(NOT EXISTS "${CPACK_A_LINK_COMPONENTS}")
  message(FATAL_ERROR "No components file ${CPACK_A_LINK_COMPONENTS}: build "
    "A, and with a multi-configuration generator pack with -C CONFIG")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE licence "${CPACK_TEMPORARY_DIRECTORY}/LICENSE")
  cmake_path(GET licence PARENT_PATH doc)
  execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/third-party.py" notices
      "${CPACK_A_LINK_COMPONENTS}" "${doc}" dep5 "${CPACK_PACKAGE_VERSION}"
      "${CPACK_A_SOURCE_ARCHIVE}"
    COMMAND_ERROR_IS_FATAL ANY)
  # Their texts are in the copyright file.
  file(REMOVE "${licence}" "${doc}/THIRD-PARTY-NOTICES")
else()
  execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/third-party.py" licence
      "${CPACK_A_LINK_COMPONENTS}"
    OUTPUT_VARIABLE CPACK_RPM_PACKAGE_LICENSE
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
