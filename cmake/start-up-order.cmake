# SPDX-License-Identifier: MIT
# The static-PIE's link. Almost all that A costs is starting a process, and
# what counts there is the pages that start-up touches. So an optimised build
# links twice: A-unordered, whose start-up link-order.py traces (ptrace for
# the code, valgrind for the data); then A, with lld placing code and data in
# the order of that trace, so that start-up finds what it needs on few pages.
# The order comes from the program as it is built, so it cannot go stale.
#
# Without Python, lld, valgrind or ptrace, off x86-64, in a debug build, or with
# -DA_START_UP_ORDER=OFF, A gets the plain link.
option(A_START_UP_ORDER "Link the optimised program in start-up order" ON)
include(CheckLinkerFlag)
find_program(VALGRIND valgrind)
check_linker_flag(CXX -fuse-ld=lld A_HAVE_LLD)

set(why_not "")
if(NOT A_START_UP_ORDER)
  set(why_not "A_START_UP_ORDER is OFF")
elseif(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(why_not "not an optimised build")
elseif(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(why_not "the tracer knows only x86-64")
elseif(NOT python)
  set(why_not "no Python 3")
elseif(NOT A_HAVE_LLD)
  set(why_not "no lld (Debian package lld)")
elseif(NOT VALGRIND)
  set(why_not "no valgrind (Debian package valgrind)")
else()
  execute_process(COMMAND "${VALGRIND}" --tool=lackey true
    RESULT_VARIABLE valgrind_failed OUTPUT_QUIET ERROR_QUIET)
  execute_process(
    COMMAND "${python}" "${CMAKE_CURRENT_LIST_DIR}/link-order.py" --check
    RESULT_VARIABLE ptrace_failed OUTPUT_QUIET ERROR_QUIET)
  if(valgrind_failed)
    set(why_not "valgrind cannot run here")
  elseif(ptrace_failed)
    set(why_not "ptrace is not permitted here")
  endif()
endif()

if(why_not)
  message(STATUS "Start-up order: not used (${why_not}); A gets the plain link")
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs A_LINKER_HAS_RELR)
  if(A_LINKER_HAS_RELR)
    target_link_options(A-object INTERFACE -Wl,-z,pack-relative-relocs)
  endif()
  return()
endif()
message(STATUS "Start-up order: A is linked by lld in the order its start-up runs")

# lld 14 takes -z pack-relative-relocs with a mere warning and packs nothing.
target_link_options(A-object INTERFACE -fuse-ld=lld -Wl,--pack-dyn-relocs=relr
  "-Wl,-T,${CMAKE_CURRENT_LIST_DIR}/start-up-order.ld")

add_executable(A-unordered)
target_link_libraries(A-unordered PRIVATE A-object)

set(order "${CMAKE_CURRENT_BINARY_DIR}/start-up.order")
add_custom_command(OUTPUT "${order}"
  COMMAND "${python}" "${CMAKE_CURRENT_LIST_DIR}/link-order.py" "${VALGRIND}"
    "${CMAKE_NM}" "$<TARGET_FILE:A-unordered>" "${order}"
  DEPENDS A-unordered "${CMAKE_CURRENT_LIST_DIR}/link-order.py"
  COMMENT "Tracing the start-up of A-unordered"
  VERBATIM)
add_custom_target(A-start-up-order DEPENDS "${order}")
add_dependencies(A A-start-up-order)
target_link_options(A PRIVATE "-Wl,--symbol-ordering-file=${order}")
set_property(TARGET A APPEND PROPERTY LINK_DEPENDS "${order}")
