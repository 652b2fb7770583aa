# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made: writes
# PACKAGE.spdx.json for each, its SPDX software bill of materials
# (third-party.py), created at SOURCE_DATE_EPOCH like the package, where
# cpack is about to put the package.
if(NOT CPACK_A_LINK_MAP)
  return()
endif()
set(epoch "${CPACK_SOURCE_DATE_EPOCH}")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(epoch STREQUAL "")
  string(TIMESTAMP epoch "%s")
endif()
set(packages "${CPACK_PACKAGE_FILES}")
list(FILTER packages EXCLUDE REGEX "\\.json$")
set(name "${CPACK_PACKAGE_NAME}")
if(CPACK_A_PACKAGE AND CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  set(name "${CPACK_A_PACKAGE}")
endif()
foreach(package IN LISTS packages)
  execute_process(COMMAND "${CPACK_PYTHON}"
      "${CMAKE_CURRENT_LIST_DIR}/third-party.py" sbom "${CPACK_A_LINK_MAP}"
      "${package}" "${name}" "${CPACK_PACKAGE_VERSION}" "${epoch}"
      "${CPACK_PACKAGE_DIRECTORY}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
