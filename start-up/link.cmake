# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# The optimised static-PIE, linked in start-up order. Almost all that A
# costs is starting a process, and what counts there is the pages that
# start-up touches. lld lays code and data out in the order that an order
# file lists them, and start-up then finds what it needs on few pages.
#
# An order holds only for the toolchain it was traced with: another
# compiler, C library or C++ library brings other functions and sections.
# So start-up/orders/ holds one order per toolchain, named by its
# fingerprint, and a build uses the one for its own toolchain; where there
# is none, lld links in its default order, and configure says so.
#
# Orders are checked in, not made by the build, so that the build runs
# nothing whose output depends on the machine. The maintainer target
# start-up-order traces A-unordered (this program in lld's default order)
# into the order for this toolchain; check-start-up-order fails when that
# order is missing or stale.

# The toolchain's fingerprint: compiler, C library and C++ library.
file(WRITE "${CMAKE_BINARY_DIR}/CMakeFiles/toolchain-versions.cpp" [[
#include <cstddef>
A_VERSIONS glibc-__GLIBC__ __GLIBC_MINOR__ libstdc++-__GLIBCXX__
]])
execute_process(
  COMMAND "${CMAKE_CXX_COMPILER}" -E -P
    "${CMAKE_BINARY_DIR}/CMakeFiles/toolchain-versions.cpp"
  OUTPUT_VARIABLE versions ERROR_QUIET)
string(REGEX MATCH "A_VERSIONS ([^\n]*)" versions "${versions}")
string(REGEX REPLACE " +([0-9]+) +" ".\\1_" libraries "${CMAKE_MATCH_1}")
string(TOLOWER "${CMAKE_CXX_COMPILER_ID}" compiler)
string(REPLACE "gnu" "gcc" compiler "${compiler}")
set(fingerprint "${compiler}-${CMAKE_CXX_COMPILER_VERSION}_${libraries}")
set(order "${CMAKE_CURRENT_LIST_DIR}/orders/${fingerprint}.order")
cmake_path(RELATIVE_PATH order BASE_DIRECTORY "${PROJECT_SOURCE_DIR}"
  OUTPUT_VARIABLE order_shown)

# The Python that runs the tracer; empty where this build has nothing to trace.
set(tracer_python "")
if(NOT static_pie)
  set(why_not "only a static-PIE is laid out")
elseif(NOT linker_is_lld)
  set(why_not "it needs lld")
elseif(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(why_not "orders are traced on x86-64 only")
elseif(NOT optimised_configs_here)
  set(why_not "not an optimised build")
else()
  set(tracer_python "${python}")
  if(NOT EXISTS "${order}")
    set(why_not "none traced for this toolchain, ${fingerprint}")
  endif()
endif()

if(why_not)
  message(STATUS "Start-up order: not used (${why_not})")
else()
  message(STATUS "Start-up order: ${order_shown}, in optimised builds")
  # .init, .iplt and .fini, which the default layout scatters, go in front
  # of the code that start-up runs first.
  target_link_options(A PRIVATE
    "$<${is_optimised}:LINKER:-T,${CMAKE_CURRENT_LIST_DIR}/sections.ld>"
    "$<${is_optimised}:LINKER:--symbol-ordering-file=${order}>")
  set_property(TARGET A APPEND PROPERTY LINK_DEPENDS "${order}")
endif()

# For the maintainer targets: the program in lld's default order, and its
# link map, which tells what lies in which input section. Only a
# single-configuration optimised build has them.
if(NOT tracer_python OR multi_config)
  return()
endif()
add_executable(A-unordered EXCLUDE_FROM_ALL A)
target_link_libraries(A-unordered PRIVATE A-options)
set(unordered_map "${CMAKE_CURRENT_BINARY_DIR}/A-unordered.map")
target_link_options(A-unordered PRIVATE
  "LINKER:-Map=${unordered_map},--no-demangle")

find_program(VALGRIND valgrind)
set(trace "${tracer_python}" "${CMAKE_CURRENT_LIST_DIR}/trace.py"
  "${VALGRIND}" "${unordered_map}" "$<TARGET_FILE:A-unordered>" "${order}")
add_custom_target(start-up-order COMMAND ${trace} DEPENDS A-unordered
  COMMENT "Tracing the start-up of A-unordered into ${order_shown}"
  VERBATIM)
add_custom_target(check-start-up-order COMMAND ${trace} --check
  DEPENDS A-unordered
  COMMENT "Checking that ${order_shown} is current" VERBATIM)
