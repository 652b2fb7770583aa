# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack once it has staged the install, before it packs it: makes the
# staged tree the tree of a Debian or RPM package, as their policies ask, so
# that `lintian --pedantic` and rpmlint have nothing to say: the documents
# under the package's name, the manual page compressed, the compiler's
# notes stripped from the program, every time and mode set; for the .deb
# also its changelog and lintian's overrides, whose reasons are given here.
if(NOT CPACK_GENERATOR MATCHES "^(DEB|RPM)$")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(package "${CPACK_A_PACKAGE}")
include("${CMAKE_CURRENT_LIST_DIR}/packing-time.cmake")

function(gzip file)  # best compression, no name or time
  execute_process(COMMAND gzip -9n "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The documentation goes under the package's name; the manual page is
# compressed.
set(doc "${root}/usr/share/doc/${package}")
file(RENAME "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}" "${doc}")
gzip("${root}/usr/share/man/man1/A.1")

# The compiler's and linker's names and versions are of no use to a user.
execute_process(COMMAND "${CPACK_OBJCOPY}" --remove-section=.comment
  "${root}/usr/bin/A" COMMAND_ERROR_IS_FATAL ANY)

if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian wants a changelog of this version (third-party.cmake wrote the
  # copyright file).
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE "${doc}/changelog" "\
${package} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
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

# Every file's time is the packing's: rpm only clamps times later than
# SOURCE_DATE_EPOCH, so a source file older than the commit (in a work tree
# whose files were not all touched since) would keep its own.
file(GLOB_RECURSE files "${root}/*")
execute_process(COMMAND touch -d "@${CPACK_SOURCE_DATE_EPOCH}" ${files}
  COMMAND_ERROR_IS_FATAL ANY)

# Modes as both have them, whatever the umask of the install was.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/usr/*")
foreach(entry IN ITEMS "${root}/usr" LISTS entries)
  if(IS_DIRECTORY "${entry}" OR entry MATCHES "/usr/bin/[^/]+$")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
      WORLD_READ)
  endif()
endforeach()
