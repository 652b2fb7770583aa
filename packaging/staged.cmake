# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack once it has staged the install, before it packs it
# (CPACK_PRE_BUILD_SCRIPTS). For the .deb and the .rpm, the staged tree
# becomes that of a Debian or RPM package, as their policies ask, whatever
# folders the install was given, so that `lintian --pedantic` and rpmlint
# have nothing to say; the .deb also gets its copyright file (written after
# the link, packaging/linked.cmake), its changelog (written at configure
# from NEWS.md, packaging/news.cmake) and lintian's overrides. CPack's
# generators have no setting for any of these. Then, for every package,
# every staged time and mode is set: CPack and rpm keep the times of the
# files (rpm only clamps those later than SOURCE_DATE_EPOCH), and the modes
# that the umask of the install gave.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(package "${CPACK_A_PACKAGE}")

function(gzip file)  # best compression, no name or time
  execute_process(COMMAND gzip -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  set(doc "${root}/usr/share/doc/${package}")
  set(staged "${CPACK_A_PROGRAM_DIR}/A" "${CPACK_A_MAN_DIR}/man1/A.1"
    "${CPACK_A_DOC_DIR}")
  set(wanted bin/A share/man/man1/A.1 share/doc/${package})
  set(moved OFF)
  foreach(from to IN ZIP_LISTS staged wanted)
    if(NOT from STREQUAL to)
      cmake_path(GET to PARENT_PATH parent)
      file(MAKE_DIRECTORY "${root}/usr/${parent}")
      file(RENAME "${root}/usr/${from}" "${root}/usr/${to}")
      set(moved ON)
    endif()
  endforeach()
  if(moved)  # the folders that only those were in
    execute_process(COMMAND find "${root}" -mindepth 1 -type d -empty -delete
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  gzip("${root}/usr/share/man/man1/A.1")
  # lintian (binary-has-unneeded-section) and rpmlint want no .comment in
  # a distribution's package; the .tar.gz keeps the program as built.
  execute_process(COMMAND "${CPACK_OBJCOPY}" --remove-section=.comment
    "${root}/usr/bin/A" COMMAND_ERROR_IS_FATAL ANY)
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  if(CPACK_A_NOTICES)
    file(REMOVE "${doc}/LICENSE" "${doc}/THIRD-PARTY-NOTICES")
    file(COPY_FILE "${CPACK_A_NOTICES}/copyright" "${doc}/copyright")
  else()
    file(RENAME "${doc}/LICENSE" "${doc}/copyright")
  endif()
  file(REMOVE "${doc}/NEWS.md")
  file(COPY_FILE "${CPACK_A_DEB_CHANGELOG}" "${doc}/changelog")
  gzip("${doc}/changelog")

  # lintian's overrides, for what is so by design. A static program needs
  # nothing installed beside it, which lintian has a word to say about; it
  # takes a static-PIE for a shared library, as both are ELF shared objects
  # by type, and misses the C library among its needs. The notices quote
  # the copyright files of other packages as they are, where they refer to
  # the GPL by /usr/share/common-licenses/GPL, a link to its latest
  # version, or give the Free Software Foundation's old address (which
  # lintian 2.122, in Debian 13, warns of).
  set(overrides "")
  if(CPACK_A_LINKAGE STREQUAL "static-pie")
    string(APPEND overrides
      "${package}: shared-library-lacks-prerequisites [usr/bin/A]\n")
  elseif(CPACK_A_LINKAGE STREQUAL "static")
    string(APPEND overrides
      "${package}: statically-linked-binary [usr/bin/A]\n")
  endif()
  file(READ "${doc}/copyright" copyright)
  if(copyright MATCHES "/usr/share/common-licenses/GPL[^-]")
    string(APPEND overrides "${package}: copyright-refers-to-symlink-license "
      "usr/share/common-licenses/GPL\n")
  endif()
  if(copyright MATCHES "(Franklin St|Temple Place|Mass Ave)")
    string(APPEND overrides
      "${package}: old-fsf-address-in-copyright-file\n")
  endif()
  if(overrides)
    file(WRITE "${root}/usr/share/lintian/overrides/${package}" "${overrides}")
  endif()
endif()

execute_process(COMMAND chmod -R u=rwX,go=rX "${root}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND find "${root}" -exec touch -h
  -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
  COMMAND_ERROR_IS_FATAL ANY)
