# The Windows program under Wine: a private prefix inside the build tree,
# made once before the cases, and one wineserver kept alive for the whole run
# so that no case meets a server that is starting up or shutting down.
find_program(WINESERVER wineserver REQUIRED)

set(wine_prefix "${CMAKE_CURRENT_BINARY_DIR}/wineprefix")
file(MAKE_DIRECTORY "${wine_prefix}")
set(wine_environment "WINEPREFIX=${wine_prefix}" "WINEDEBUG=-all")

# The server, and the helper processes that making the prefix starts, live on
# after their test: their output goes to files, not to CTest's pipes, whose
# end CTest would wait for.
add_test(NAME wine.start_server
  COMMAND sh -c "exec \"$0\" --persistent </dev/null >wineserver.log 2>&1"
    "${WINESERVER}")
add_test(NAME wine.make_prefix
  COMMAND sh -c "exec \"$@\" </dev/null >wineboot.log 2>&1"
    ${A_TEST_LAUNCHER} wineboot --init)
add_test(NAME wine.stop_server COMMAND "${WINESERVER}" --kill)

set_tests_properties(wine.start_server wine.make_prefix
  PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.make_prefix PROPERTIES DEPENDS wine.start_server)
set_tests_properties(wine.stop_server PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(${cases} PROPERTIES FIXTURES_REQUIRED wine)
set_tests_properties(wine.start_server wine.make_prefix wine.stop_server
  ${cases} PROPERTIES ENVIRONMENT "${wine_environment}")
