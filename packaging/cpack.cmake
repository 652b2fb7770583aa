# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# What cpack makes, each package the same wherever and whenever it is made.
# Right after the link, the build found what the link put into A and wrote
# its notices (packaging/linked.cmake, run by CMakeLists.txt). Then cpack
# runs CPack's own generators in turn: TGZ for Linux's .tar.gz (ZIP for
# Windows' .zip), then DEB and RPM. For each it
#   1. reads generator.cmake (CPACK_PROJECT_CONFIG_FILE): the packing's
#      time and time zone, the .rpm's License;
#   2. stages the install in a tree of its own (by component: below);
#   3. runs staged.cmake (CPACK_PRE_BUILD_SCRIPTS): every staged time and
#      mode set, and for the .deb and .rpm the tree their policies ask for;
#   4. packs the tree;
#   5. runs packed.cmake (CPACK_POST_BUILD_SCRIPTS): the .deb and the
#      .tar.gz or .zip rebuilt (packed.cmake says why); after the .tar.gz
#      or .zip, A's source archive by git archive; each package's SBOM;
#      SHA256SUMS by sha256sum; after the last generator, the signatures,
#      where a key is named (below).
# Each script says what the generator cannot do that it does.
# The .zip has no folder around it, as a Windows user unpacks and runs it.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
    CPACK_SYSTEM_NAME)
endif()
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/generator.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/staged.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/packed.cmake")
# Packing installs the component by name, so that its record goes to
# install_manifest_Unspecified.txt and a user's install_manifest.txt stays.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_A_SOURCE_DATE_EPOCH "${source_date_epoch}")
# The install's folders, which staged.cmake moves the .deb's and .rpm's
# files from.
set(CPACK_A_PROGRAM_DIR "${program_dir}")
set(CPACK_A_DOC_DIR "${doc_dir}")
set(CPACK_A_MAN_DIR "${man_dir}")
set(CPACK_A_PYTHON "${python}")
# Each package's SBOM is written by packaging/sbom.py from the list of what
# the link put into A; that of the source archive needs no list.
if(NOT python)
  message(STATUS "SBOMs: none (packing writes them with ${python_needed})")
elseif(NOT notices)
  message(STATUS "SBOMs: of the source archive only (no list of what the "
    "link put into A)")
else()
  message(STATUS "SBOMs: beside each package")
endif()
set(CPACK_A_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
# This build's tree, where it is inside the clone (as Debian's dh builds in
# obj-ARCH/, which .gitignore does not name), as git names it there: none
# of its files is the work tree's (packed.cmake).
set(CPACK_A_BUILD_IN_SOURCE "")
cmake_path(IS_PREFIX source_dir "${binary_dir}" build_in_source)
if(build_in_source)
  file(RELATIVE_PATH CPACK_A_BUILD_IN_SOURCE "${source_dir}" "${binary_dir}")
endif()

# What the link put into A (packaging/linked.cmake's files): the packing of
# a multi-configuration build reads those of the configuration it packs.
set(CPACK_A_NOTICES "")
if(notices)
  if(multi_config)
    set(packed_config "\${CPACK_BUILD_CONFIG}")  # as cpack -C names it
  else()
    set(packed_config "${CMAKE_BUILD_TYPE}")
  endif()
  string(REPLACE "$<CONFIG>" "${packed_config}" CPACK_A_NOTICES
    "${notices}")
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

  # packaging/staged.cmake moves the files where the folders differ.
  if(NOT "${program_dir}|${man_dir}" STREQUAL "bin|share/man" OR NOT doc_dir
      MATCHES "^share/doc/(${PROJECT_NAME}|${CPACK_A_PACKAGE})$")
    message(STATUS "Packages' folders: the .deb's and .rpm's are /usr/bin, "
      "/usr/share/man and /usr/share/doc/${CPACK_A_PACKAGE}, as their "
      "policies ask")
  endif()

  list(APPEND CPACK_GENERATOR DEB)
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

  find_program(RPMBUILD rpmbuild)
  if(RPMBUILD)
    message(STATUS "Packages: .tar.gz, .deb and .rpm")
    list(APPEND CPACK_GENERATOR RPM)
    set(CPACK_RPM_PACKAGE_NAME ${CPACK_A_PACKAGE})
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${target_rpm})
    # A's own; generator.cmake sets that of all the program holds.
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
  message(STATUS "Packages: .zip (a .deb and an .rpm are for Linux only)")
endif()
# The release notes: checked, and for Linux the packages' changelogs.
include("${CMAKE_CURRENT_LIST_DIR}/news.cmake")

# The signatures of a release: SHA256SUMS and the source archive, signed
# by GnuPG with the key that the maintainer names by its fingerprint, whose
# secret half stays in their own keyring (packed.cmake signs).
# packaging/signing-keys.asc is what a signed release ships for its users to
# check it with.
set(A_SIGNING_KEY "" CACHE STRING "Fingerprint of the OpenPGP key that \
signs SHA256SUMS and the source archive as they are packed (none: no \
signatures)")
set(CPACK_A_SIGNING_KEY "")
set(CPACK_A_SIGNING_KEYS "${CMAKE_CURRENT_LIST_DIR}/signing-keys.asc")
set(CPACK_A_BUILD_DIR "${binary_dir}")
set(signed "SHA256SUMS and ${source_archive}")
if(NOT CPACK_A_SOURCE_ARCHIVE)
  set(signed SHA256SUMS)
endif()
if(NOT A_SIGNING_KEY)
  message(STATUS "Signing: none (no key named; -DA_SIGNING_KEY=FINGERPRINT "
    "signs ${signed})")
else()
  string(TOUPPER "${A_SIGNING_KEY}" key)
  find_program(GPG gpg)
  string(LENGTH "${key}" digits)
  set(problem "")
  if(NOT key MATCHES "^[0-9A-F]+$" OR NOT digits MATCHES "^(40|64)$")
    set(problem "is not a fingerprint (40 or 64 hexadecimal digits)")
  elseif(NOT GPG)
    set(problem "cannot be used: no gpg here (Debian package gnupg)")
  else()
    # The key's fields (gpg's DETAILS): its validity second, and twelfth
    # what it can do, in capitals where the key can do it now.
    execute_process(COMMAND "${GPG}" --batch --with-colons --list-secret-keys
        -- "${key}"
      OUTPUT_VARIABLE listing ERROR_VARIABLE error RESULT_VARIABLE failed)
    string(STRIP "${error}" error)
    string(REGEX MATCH "(^|\n)sec:[^\n]*" fields "${listing}")
    string(STRIP "${fields}" fields)
    string(REPLACE ":" ";" fields "${fields}")
    set(validity "")
    set(can "")
    if(fields)
      list(GET fields 1 validity)
      list(GET fields 11 can)
    endif()
    if(failed OR NOT fields)
      set(problem "is not in GnuPG's secret keyring (${error})")
    elseif(validity STREQUAL "e")
      set(problem "has expired")
    elseif(validity STREQUAL "r")
      set(problem "is revoked")
    elseif(NOT can MATCHES "S")
      set(problem "cannot sign (gpg lists what it can do as \"${can}\", with no S)")
    endif()
  endif()
  if(problem)
    message(FATAL_ERROR "The signing key A_SIGNING_KEY=${key} ${problem}: "
      "name one that signs, or none (-DA_SIGNING_KEY=)")
  endif()
  set(CPACK_A_SIGNING_KEY "${key}")
  execute_process(COMMAND "${GPG}" --batch --with-colons --show-keys --
      "${CPACK_A_SIGNING_KEYS}"
    OUTPUT_VARIABLE shown ERROR_QUIET)
  string(FIND "${shown}" ":${key}:" held)
  if(held LESS 0)
    message(STATUS "Signing: ${signed}, by the key ${key}, which "
      "packaging/signing-keys.asc does not hold: its users cannot check the "
      "signatures until it does")
  else()
    message(STATUS "Signing: ${signed}, by the key ${key}, which "
      "packaging/signing-keys.asc holds")
  endif()
endif()

set(CPACK_A_GENERATORS ${CPACK_GENERATOR})  # what a packing runs, in order
include(CPack)
