# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Sets source_date_epoch, the time that stands for "when it was built" in
# whatever the build makes, so that two builds of one commit give the same
# bytes: SOURCE_DATE_EPOCH if the environment has it; in an unpacked source
# archive, the commit's time that its file SOURCE_DATE_EPOCH holds
# (packaging/packed.cmake writes it); otherwise the time of the last
# commit, as git says. Sets source_date to that day, as YYYY-MM-DD.
set(source_date_file "${CMAKE_CURRENT_SOURCE_DIR}/SOURCE_DATE_EPOCH")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
elseif(EXISTS "${source_date_file}")
  file(STRINGS "${source_date_file}" source_date_epoch REGEX "^[0-9]+$"
    LIMIT_COUNT 1)
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR NOT source_date_epoch)
    message(STATUS "No SOURCE_DATE_EPOCH and no git history: packages "
      "carry the time they are made (build a git clone or a source archive, "
      "or set SOURCE_DATE_EPOCH)")
    set(source_date_epoch "")
  endif()
endif()

# string(TIMESTAMP) gives the time SOURCE_DATE_EPOCH names, if it is set.
# The environment is put back as it was: unset stays unset, as compilers
# refuse a SOURCE_DATE_EPOCH that is set but empty.
if(NOT source_date_epoch STREQUAL "" AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${source_date_epoch}")
  string(TIMESTAMP source_date "%Y-%m-%d" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP source_date "%Y-%m-%d" UTC)
endif()
