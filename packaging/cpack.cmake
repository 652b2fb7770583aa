# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# What cpack makes, each package the same wherever and whenever it is made.
# Before packing, the build has written the components that the link put
# into A (components.py) and THIRD-PARTY-NOTICES from them (third-party.py
# notices), as CMakeLists.txt says. Then cpack runs each generator of
# CPACK_GENERATOR in turn: External, then DEB and RPM for Linux. Each
# stages the install in a tree of its own (THIRD-PARTY-NOTICES among it,
# recorded in install_manifest_Unspecified.txt), and then runs these steps,
# in this order, each by the script named:
#
#   package           before it is packed    packed by      after it is packed
#   .tar.gz (Linux)   -                      archive.cmake  sbom, older, sums
#   .zip (Windows)    -                      archive.cmake  sbom, older, sums
#   A's source        -                      archive.cmake  sbom, older, sums
#   .deb              third-party.cmake,     CPack          deb-rewrite.cmake,
#                     deb-rpm-tree.cmake                    sbom, older, sums
#   .rpm              third-party.cmake,     CPack          sbom, older, sums
#                     deb-rpm-tree.cmake
#
#   third-party.cmake   the .deb's copyright file in place of LICENSE and
#                       THIRD-PARTY-NOTICES; the .rpm's License field
#   deb-rpm-tree.cmake  the staged tree as Debian's and RPM's policies ask
#   archive.cmake       the .tar.gz, or the .zip, with archive.py; A's
#                       source archive (A-VERSION.tar.gz), with
#                       source-archive.py
#   deb-rewrite.cmake   the .deb's member modes and its Built-Using field
#   sbom                sbom.cmake: PACKAGE.spdx.json beside each package
#   older               older-packages.cmake: another version's same
#                       packages removed
#   sums                checksums.cmake: SHA256SUMS, of every package and
#                       SBOM of this packing
#
# The scripts before and after packing run for every generator and return
# at once where the package is not theirs. Every time that packing writes
# into a package or beside it is packing-time.cmake's, but for the .deb's
# control archive, which deb-rewrite.py writes with the times CPack gave its
# members.
# On Windows the archive is a zip that a user unpacks and runs, with no
# folder around it; elsewhere a .tar.gz of the installed tree, in a folder
# named as the package (for Linux, by its Debian architecture: below).
if(WIN32)
  set(CPACK_ARCHIVE_EXTENSION .zip)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_ARCHIVE_EXTENSION .tar.gz)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
    CPACK_SYSTEM_NAME)
endif()
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/archive.cmake")
# Packing installs the component by name, so that its record goes to
# install_manifest_Unspecified.txt and a user's install_manifest.txt stays.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/third-party.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb-rewrite.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/sbom.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/older-packages.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/checksums.cmake")
set(CPACK_PYTHON "${python}")
set(CPACK_SOURCE_DATE_EPOCH "${source_date_epoch}")

# The .deb's notices and Built-Using, the .rpm's License and the SBOMs
# (third-party.py) are made from the components file, which the build wrote
# after the link (CMakeLists.txt), so that packing asks dpkg nothing. The
# packing of a multi-configuration build reads the file of the
# configuration it packs.
set(CPACK_A_LINK_COMPONENTS "")
if(link_components)
  if(multi_config)
    set(packed_config "\${CPACK_BUILD_CONFIG}")  # as cpack -C names it
  else()
    set(packed_config "${CMAKE_BUILD_TYPE}")
  endif()
  string(REPLACE "$<CONFIG>" "${packed_config}" CPACK_A_LINK_COMPONENTS
    "${link_components}")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A package name has two characters at least in Debian, so "a" will not
  # do; the RPM package has the same name, summary and description.
  set(CPACK_A_PACKAGE a-world)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(description "A waits for one word on standard input, discards it, writes the line
World to standard output and exits with status 0, whatever the word was.")
  set(maintainer
    "The A authors <maintainers@users.noreply.c-seed-0fa310c7.example>")
  set(CPACK_PACKAGE_VENDOR "The A authors")

  # The target's architecture in Debian's and RPM's names, from its row in
  # cmake/targets.txt: said rather than taken from the machine that packs,
  # as it may be cross-building, and found by the multiarch tuple, which
  # tells even armel from armhf. The .tar.gz is named as the .deb.
  include(cmake/targets.cmake)
  a_target(tuple "${CMAKE_LIBRARY_ARCHITECTURE}")
  if(NOT target_debian)
    message(FATAL_ERROR "No row for ${CMAKE_LIBRARY_ARCHITECTURE} in "
      "cmake/targets.txt, which names its packages")
  endif()
  set(CPACK_SYSTEM_NAME linux-${target_debian})

  # The .deb.
  list(APPEND CPACK_GENERATOR DEB)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS
    "${CMAKE_CURRENT_LIST_DIR}/deb-rpm-tree.cmake")
  set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_A_PACKAGE})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${target_debian})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # A static program needs nothing installed beside it; a dynamic one
  # needs what dpkg-shlibdeps finds.
  set(CPACK_A_LINKAGE "${linkage}")
  if(linkage STREQUAL "dynamic")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_OBJCOPY "${CMAKE_OBJCOPY}")

  # The .rpm, where rpmbuild is here to make one.
  find_program(RPMBUILD rpmbuild)
  if(RPMBUILD)
    message(STATUS "Packages: .tar.gz, .deb and .rpm")
    list(APPEND CPACK_GENERATOR RPM)
    set(CPACK_RPM_PACKAGE_NAME ${CPACK_A_PACKAGE})
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${target_rpm})
    # A's own; third-party.cmake adds those of what the link put into A.
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
    set(CPACK_RPM_PACKAGE_DESCRIPTION "${description}")
    set(CPACK_PACKAGE_RELOCATABLE OFF)
    # A static program needs nothing installed beside it, not even the
    # dynamic loader that rpm would find it asks for.
    if(NOT linkage STREQUAL "dynamic")
      set(CPACK_RPM_PACKAGE_AUTOREQ OFF)
    endif()
    # The package owns its own directories only.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/man /usr/share/man/man1)
    # The same bytes from every build of one commit: the build's time is
    # SOURCE_DATE_EPOCH, no file is newer, and the host has a fixed name.
    # No /usr/lib/.build-id links to the program: they are for debug
    # packages, which there are none of.
    set(CPACK_RPM_SPEC_MORE_DEFINE "\
%define packager ${maintainer}
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define _build_id_links none")
  else()
    message(STATUS "Packages: .tar.gz and .deb (no .rpm: no rpmbuild here, "
      "Debian package rpm)")
  endif()
else()
  message(STATUS "Packages: ${CPACK_ARCHIVE_EXTENSION} (a .deb and an .rpm "
    "are for Linux only)")
endif()
# A's source archive, A-VERSION.tar.gz, beside the packages of every
# build, made from this git clone's commit or from this unpacked source
# archive (source-archive.py): with the LGPL code linked into A, the source
# of A goes with its programs, and every package's notices say that it is
# beside them. It is the same file whichever build makes it.
set(CPACK_A_SOURCE_ARCHIVE "${source_archive}")
set(CPACK_A_MAKE_SOURCE_ARCHIVE OFF)
if(python)
  execute_process(COMMAND git rev-parse --show-toplevel
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE git_failed)
  if(NOT git_failed)
    file(REAL_PATH "${git_top}" git_top)
  endif()
  set(CPACK_A_MAKE_SOURCE_ARCHIVE ON)
  if(NOT git_failed AND git_top STREQUAL source_dir)
    message(STATUS "Source archive: ${source_archive}, of the git commit")
  elseif(EXISTS "${source_date_file}")
    message(STATUS "Source archive: ${source_archive}, of this unpacked "
      "source archive")
  else()
    set(CPACK_A_MAKE_SOURCE_ARCHIVE OFF)
    message(STATUS "Source archive: none (this is neither a git clone nor "
      "an unpacked source archive)")
  endif()
endif()
set(CPACK_A_SOURCE_DIR "${PROJECT_SOURCE_DIR}")

set(CPACK_A_GENERATORS ${CPACK_GENERATOR})  # what a packing runs, in order
include(CPack)
