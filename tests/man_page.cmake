# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Fails if man has anything to say about PAGE while it renders it, as
# `MANWIDTH=80 man --warnings -l PAGE` does.
#   cmake -DMAN=... -DPAGE=... -P man_page.cmake
set(ENV{MANWIDTH} 80)
execute_process(COMMAND "${MAN}" --warnings -l "${PAGE}"
  OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man exited with ${status}:\n${warnings}")
endif()
