# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Run by cpack after each generator, on the packages it made
# (CPACK_POST_BUILD_SCRIPTS). It remakes two, for what CPack cannot do:
#   - the .deb, by dpkg-deb from its own unpacked tree: CPack 3.25 has no
#     variable for Built-Using (as packaging/linked.cmake wrote it), and
#     gives the members of the .deb's own ar archive the modes of the umask;
#   - the .tar.gz and .zip, from the staged tree, members sorted by name:
#     CPack's archive generator (3.25 and 3.31 alike) takes each folder's
#     members in the order the file system lists them, which differs between
#     file systems (the .deb's generator and rpmbuild sort). `cmake -E tar`
#     writes the .zip as CPack would, in the order given (its files are in
#     no folder, so the list is the whole order);
# and to add beside them their SBOMs, A's source archive, SHA256SUMS and
# signatures (each below).
set(dir "${CPACK_PACKAGE_DIRECTORY}")
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(git_lines variable directory)  # git's output, a list of lines
  execute_process(COMMAND git -c core.quotePath=false -C "${directory}"
      ${ARGN}
    OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${lines}")
  set(${variable} "${lines}" PARENT_SCOPE)
endfunction()

# Without Python, or a package's without the list of what the link put
# into A, there is none, as configure said (packaging/cpack.cmake).
function(sbom package)
  cmake_path(GET package FILENAME name)
  set(of "")
  set(title "${CPACK_PACKAGE_NAME}")
  if(name MATCHES "\\.(deb|rpm)$")
    set(title "${CPACK_A_PACKAGE}")
  endif()
  if(NOT name STREQUAL CPACK_A_SOURCE_ARCHIVE)
    set(of "${CPACK_A_NOTICES}/linked.tsv")
  endif()
  if(CPACK_A_PYTHON AND (CPACK_A_NOTICES OR NOT of))
    run("${CPACK_A_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/sbom.py" "${package}"
      "${title}" "${CPACK_PACKAGE_VERSION}" "${epoch}" ${of})
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.(tar\\.gz|zip)$")
    set(staged "${CPACK_TEMPORARY_DIRECTORY}")
    file(GLOB members LIST_DIRECTORIES true RELATIVE "${staged}"
      "${staged}/*")
    list(SORT members)
    if(package MATCHES "\\.zip$")
      run("${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip -- ${members}
        WORKING_DIRECTORY "${staged}")
    else()
      # In the folder named as the package, which CPack stages them in.
      cmake_path(GET staged PARENT_PATH parent)
      cmake_path(GET staged FILENAME top)
      list(TRANSFORM members PREPEND "${top}/")
      execute_process(COMMAND tar --sort=name --format=ustar
          --owner=root:0 --group=root:0 -cf - -- ${members}
        COMMAND gzip -9n
        WORKING_DIRECTORY "${parent}" OUTPUT_FILE "${package}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
  if(package MATCHES "\\.deb$")
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/rebuilt")
    file(REMOVE_RECURSE "${tree}")
    run(dpkg-deb -R "${package}" "${tree}")
    set(sources "")
    if(CPACK_A_NOTICES)
      file(STRINGS "${CPACK_A_NOTICES}/Built-Using" sources)
      set(sources "\nBuilt-Using: ${sources}")
    endif()
    file(READ "${tree}/DEBIAN/control" control)
    string(STRIP "${control}" control)
    file(WRITE "${tree}/DEBIAN/control" "${control}${sources}\n")
    run(chmod -R u=rwX,go=rX "${tree}")
    run(find "${tree}" -exec touch -h -d "@${epoch}" {} +)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9
      --build "${tree}" "${package}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  # Where cpack moves it after this script, so that the steps below see it
  # with the others.
  cmake_path(GET package FILENAME name)
  file(COPY_FILE "${package}" "${dir}/${name}")
  sbom("${dir}/${name}")
endforeach()

# Without git (CMakeLists.txt), no source archive, and one line says why;
# none from an earlier packing is left to stand for it.
if(CPACK_A_NO_SOURCE AND CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  file(REMOVE "${dir}/${CPACK_A_SOURCE_NAME}"
    "${dir}/${CPACK_A_SOURCE_NAME}.spdx.json")
  message(STATUS "No source archive: ${CPACK_A_NO_SOURCE}")
endif()

# A's source archive. git archive writes the same bytes for one commit, but
# only for a commit: that of a tree bears the time it is made. So the
# commit's tree, or that of this unpacked source archive (its files but
# for what .gitignore leaves out), is given a commit of its own, with no
# parent, made at the time of the commit it holds, in a repository of its
# own: the same commit, and the same bytes, from either. None is made where
# the commit lacks the work tree's changes or a file that the install
# ships, and none from an earlier packing is left to stand for it.
if(CPACK_A_SOURCE_ARCHIVE AND CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  set(source "${dir}/${CPACK_A_SOURCE_ARCHIVE}")
  set(src "${CPACK_A_SOURCE_DIR}")
  set(git "${CPACK_TOPLEVEL_DIRECTORY}/source.git")
  # No one's git settings reach the bytes.
  set(ENV{GIT_CONFIG_GLOBAL} /dev/null)
  set(ENV{GIT_CONFIG_NOSYSTEM} 1)
  file(REMOVE "${source}" "${source}.spdx.json")
  file(REMOVE_RECURSE "${git}")
  run(git init -q --bare "${git}")
  set(lacks "")  # what the source archive would lack, if anything
  set(them them)  # what the message asks to commit: "it" for one file
  if(CPACK_A_SOURCE_OF_GIT)
    execute_process(COMMAND git -C "${src}" status --porcelain
        --untracked-files=no
      OUTPUT_VARIABLE changed COMMAND_ERROR_IS_FATAL ANY)
    if(changed)
      list(APPEND lacks "the work tree has changes that its commit lacks")
    endif()
    # A file that the install ships but git does not track: one of the
    # work tree's files that git neither tracks nor ignores, whose bytes
    # are those of a file the install staged and of no file of the commit;
    # this build's tree is not the work tree's, wherever it is.
    set(not_the_build "")
    if(CPACK_A_BUILD_IN_SOURCE)
      set(not_the_build ":(exclude)${CPACK_A_BUILD_IN_SOURCE}")
    endif()
    git_lines(untracked "${src}" ls-files --others --exclude-standard --
      ${not_the_build})
    if(untracked)
      git_lines(untracked_blobs "${src}" hash-object -- ${untracked})
      file(GLOB_RECURSE staged_files "${CPACK_TEMPORARY_DIRECTORY}/*")
      git_lines(staged_blobs "${src}" hash-object -- ${staged_files})
      git_lines(commit_files "${src}" ls-tree -r HEAD)
      list(TRANSFORM commit_files REPLACE "^[^ ]+ [^ ]+ ([^\t]+)\t.*$" "\\1")
      set(shipped "")
      foreach(file blob IN ZIP_LISTS untracked untracked_blobs)
        if(blob IN_LIST staged_blobs AND NOT blob IN_LIST commit_files)
          list(APPEND shipped "${file}")
        endif()
      endforeach()
      if(shipped)
        list(LENGTH shipped count)
        if(count EQUAL 1 AND NOT changed)
          set(them it)
        endif()
        list(JOIN shipped ", " shipped)
        list(APPEND lacks
          "the install ships ${shipped}, which git does not track")
      endif()
    endif()
    execute_process(COMMAND git -C "${src}" rev-parse "HEAD^{tree}"
      OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND git -C "${src}" log -1 --format=%ct HEAD
      OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND git -C "${src}" rev-parse --path-format=absolute
        --git-path objects
      OUTPUT_VARIABLE objects OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{GIT_ALTERNATE_OBJECT_DIRECTORIES} "${objects}")
  else()
    file(STRINGS "${src}/SOURCE_DATE_EPOCH" time REGEX "^[0-9]+$")
    execute_process(COMMAND git "--git-dir=${git}" "--work-tree=${src}" add
        -A -- . ":(exclude)SOURCE_DATE_EPOCH"
      WORKING_DIRECTORY "${src}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND git "--git-dir=${git}" write-tree
      OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(lacks)
    list(JOIN lacks ", and " lacks)
    message(STATUS "No ${CPACK_A_SOURCE_ARCHIVE}: ${lacks}; commit ${them}")
  else()
    foreach(who AUTHOR COMMITTER)
      set(ENV{GIT_${who}_NAME} "The A authors")
      set(ENV{GIT_${who}_EMAIL} "none")
      set(ENV{GIT_${who}_DATE} "@${time} +0000")
    endforeach()
    execute_process(COMMAND git "--git-dir=${git}" commit-tree "${tree}"
        -m "A ${CPACK_PACKAGE_VERSION}"
      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\\.tar\\.gz$" "/" top "${CPACK_A_SOURCE_ARCHIVE}")
    set(tags "SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT")
    run(git "--git-dir=${git}" -c tar.umask=022 archive "--prefix=${top}"
      "--add-virtual-file=${top}SOURCE_DATE_EPOCH:# ${tags}
# The time of the commit that this source archive holds, in seconds since
# the epoch: a build of it takes this in place of git's, as the time that
# its packages say they were made at.
${time}
" -o "${source}" "${commit}")
    message(STATUS "- source archive: ${source} generated.")
    sbom("${source}")
  endif()
  unset(ENV{GIT_ALTERNATE_OBJECT_DIRECTORIES})
endif()

# The signatures of an earlier packing, and the keys beside them, go first:
# the files they signed may have changed. So SHA256SUMS, below, never
# lists them, and they stand beside no set they do not match.
set(signatures SHA256SUMS.asc signing-keys.asc
  "${CPACK_A_SOURCE_NAME}.asc")
list(TRANSFORM signatures PREPEND "${dir}/" OUTPUT_VARIABLE stale)
file(REMOVE ${stale})

# Every package and SBOM of this version, named with it; another
# version's removed, as an earlier packing left them.
string(REPLACE "." "\\." version "${CPACK_PACKAGE_VERSION}")
set(other "[0-9]+\\.[0-9]+\\.[0-9]+[-_.]")
file(GLOB packed LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
set(sums "")
foreach(name IN LISTS packed)
  if(name MATCHES "[-_]${version}[-_.]")
    list(APPEND sums "${name}")
  elseif(name MATCHES "^(${CPACK_PACKAGE_NAME}|${CPACK_A_PACKAGE})[-_]${other}")
    file(REMOVE "${dir}/${name}")
  endif()
endforeach()
list(SORT sums)
execute_process(COMMAND sha256sum ${sums} WORKING_DIRECTORY "${dir}"
  OUTPUT_FILE "${dir}/SHA256SUMS" COMMAND_ERROR_IS_FATAL ANY)

# Signed where a key is named (packaging/cpack.cmake), once the last
# generator has packed in the build tree: a set that packing elsewhere
# makes, such as the tests', is not the release. gpg asks the maintainer's
# agent for the key, so that no passphrase passes through here.
list(GET CPACK_A_GENERATORS -1 last)
file(REAL_PATH "${dir}" packed_in)
if(CPACK_A_SIGNING_KEY AND CPACK_GENERATOR STREQUAL last
    AND packed_in STREQUAL CPACK_A_BUILD_DIR)
  set(made "")
  foreach(name IN ITEMS SHA256SUMS ${CPACK_A_SOURCE_ARCHIVE})
    if(EXISTS "${dir}/${name}")
      run(gpg --yes --armor --detach-sign --local-user "${CPACK_A_SIGNING_KEY}"
        --output "${dir}/${name}.asc" -- "${dir}/${name}")
      list(APPEND made "${name}.asc")
    endif()
  endforeach()
  file(COPY_FILE "${CPACK_A_SIGNING_KEYS}" "${dir}/signing-keys.asc")
  list(JOIN made ", " made)
  message(STATUS "- signed by ${CPACK_A_SIGNING_KEY}: ${made}, with "
    "signing-keys.asc beside them")
endif()
