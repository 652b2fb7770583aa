# SPDX-License-Identifier: MIT
# What cpack makes, each package the same wherever and whenever it is made.
# cpack stages the install, then packs it:
#   - as a .tar.gz, or a .zip for Windows, by archive.cmake;
#   - for Linux, also as a Debian package, by CPack's DEB generator, once
#     debian-layout.cmake has laid the staged tree out as Debian wants it.
# After each, deb-member-modes.cmake sets the modes inside a .deb, and
# checksums.cmake lists the packages in SHA256SUMS.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
# Packing installs the component by name, so that its record goes to
# install_manifest_Unspecified.txt and a user's install_manifest.txt stays.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb-member-modes.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/checksums.cmake")
set(CPACK_PYTHON "${python}")
set(CPACK_SOURCE_DATE_EPOCH "${source_date_epoch}")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(STATUS "Packages: .tar.gz and .deb")
  list(APPEND CPACK_GENERATOR DEB)
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/debian-layout.cmake")
  # A Debian package name has two characters at least, so "a" will not do.
  set(CPACK_DEBIAN_PACKAGE_NAME a-world)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Said, not taken from the machine that packs: it may be cross-building.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "The A authors <maintainers@users.noreply.c-seed-0fa310c7.example>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A waits for one word on standard input, discards it, writes the line
World to standard output and exits with status 0, whatever the word was.")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # A static program needs nothing installed beside it; lintian then has a
  # word to say about it, which debian-layout.cmake overrides. lintian takes
  # a static-PIE for a shared library, as both are ELF shared objects by
  # type, and misses the C library among its needs.
  if(linkage STREQUAL "static-pie")
    set(CPACK_A_LINTIAN_OVERRIDE shared-library-lacks-prerequisites)
  elseif(linkage STREQUAL "static")
    set(CPACK_A_LINTIAN_OVERRIDE statically-linked-binary)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_OBJCOPY "${CMAKE_OBJCOPY}")
else()
  message(STATUS "Packages: ${CPACK_ARCHIVE_EXTENSION} (a .deb is for Linux "
    "only)")
endif()
set(CPACK_A_GENERATORS ${CPACK_GENERATOR})  # what a packing runs, in order
include(CPack)
