# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# The Windows program under Wine: a private prefix inside the build tree and
# one Wine session, started once before the cases and stopped after them
# (see wine-session).
find_program(WINESERVER wineserver REQUIRED)
# The toolchain file says why it turns address randomisation off where it can.
if(NOT "--addr-no-randomize" IN_LIST A_TEST_LAUNCHER)
  message(STATUS "Wine runs with address randomisation on: now and then \
a start fails with \"failed to map the shared user data\"")
endif()

set(wine_prefix "${CMAKE_CURRENT_BINARY_DIR}/wineprefix")
file(MAKE_DIRECTORY "${wine_prefix}")
set(session "${CMAKE_CURRENT_SOURCE_DIR}/wine-session")

add_test(NAME wine.start
  COMMAND "${session}" start "${WINESERVER}" ${A_TEST_LAUNCHER})
add_test(NAME wine.stop COMMAND "${session}" stop "${WINESERVER}")

# Its first start sets the Wine prefix up, which takes a while.
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# Wine 10's Wayland driver asks libwayland for a display, which looks in
# XDG_RUNTIME_DIR and, where that is not set, says so on standard error
# (`error: XDG_RUNTIME_DIR is invalid or not set in the environment.`: twice
# in a new prefix, and again from each new wineserver, after `wineserver
# -k` or once the last one has exited): on a terminal case's screen. Wine
# gets a directory of its own, private as the variable requires.
set(runtime_dir "${CMAKE_CURRENT_BINARY_DIR}/xdg-runtime")
file(MAKE_DIRECTORY "${runtime_dir}")
file(CHMOD "${runtime_dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Wine's error messages stay on: a sound run of the program has none, and
# should a case fail, they and the server's log (which the failure report
# shows) tell whether Wine or the program failed. Wine's menu builder stays
# off: it would write desktop menus and file types into the home folder
# (~/.config/menus, ~/.local/share), which the tests leave as they found it.
list(APPEND case_environment "WINEPREFIX=${wine_prefix}"
  "WINEDEBUG=-all,err+all" "WINEDLLOVERRIDES=winemenubuilder.exe=d"
  "XDG_RUNTIME_DIR=${runtime_dir}"
  "A_WINE_SERVER_LOG=${CMAKE_CURRENT_BINARY_DIR}/wineserver.log")
set_tests_properties(wine.start wine.stop PROPERTIES
  ENVIRONMENT "${case_environment}")
