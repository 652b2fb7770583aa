# SPDX-License-Identifier: MIT
# The static-PIE's link. Almost all that A costs is starting a process, and
# what counts there is the pages that start-up touches. So an optimised
# x86-64 build has lld lay code and data out in the order of start-up.order,
# a traced run of the program, so that start-up finds what it needs on few
# pages. Without lld, off x86-64, in a debug build, or with
# -DA_START_UP_ORDER=OFF, A gets the plain link.
#
# The order is checked in, not made by the build, so that the build runs
# nothing whose output depends on the machine. Maintainers remake it with
# the target start-up-order; check-start-up-order fails when it is stale.
option(A_START_UP_ORDER "Link the optimised program in start-up order" ON)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld A_HAVE_LLD)

set(why_not "")
if(NOT A_START_UP_ORDER)
  set(why_not "A_START_UP_ORDER is OFF")
elseif(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(why_not "not an optimised build")
elseif(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(why_not "the order is traced on x86-64 only")
elseif(NOT A_HAVE_LLD)
  set(why_not "no lld (Debian package lld)")
endif()

if(why_not)
  message(STATUS "Start-up order: not used (${why_not}); A gets the plain link")
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs A_LINKER_HAS_RELR)
  if(A_LINKER_HAS_RELR)
    target_link_options(A-object INTERFACE -Wl,-z,pack-relative-relocs)
  endif()
  return()
endif()

# lld 14 takes -z pack-relative-relocs with a mere warning and packs nothing.
target_link_options(A-object INTERFACE -fuse-ld=lld -Wl,--pack-dyn-relocs=relr
  "-Wl,-T,${CMAKE_CURRENT_LIST_DIR}/start-up-order.ld")
set(order "${CMAKE_CURRENT_LIST_DIR}/start-up.order")
target_link_options(A PRIVATE "-Wl,--symbol-ordering-file=${order}")
set_property(TARGET A APPEND PROPERTY LINK_DEPENDS "${order}")

# For the maintainer targets: the program in the default order, and its
# link map, which tells what lies in which input section.
add_executable(A-unordered EXCLUDE_FROM_ALL)
target_link_libraries(A-unordered PRIVATE A-object)
set(unordered_map "${CMAKE_CURRENT_BINARY_DIR}/A-unordered.map")
target_link_options(A-unordered PRIVATE
  "-Wl,-Map=${unordered_map},--no-demangle")

find_program(VALGRIND valgrind)
if(python)
  set(trace "${python}" "${CMAKE_CURRENT_LIST_DIR}/start-up-order.py"
    "${VALGRIND}" "${unordered_map}" "$<TARGET_FILE:A-unordered>" "${order}")
  add_custom_target(start-up-order COMMAND ${trace} DEPENDS A-unordered
    COMMENT "Tracing the start-up of A-unordered into cmake/start-up.order"
    VERBATIM)
  add_custom_target(check-start-up-order COMMAND ${trace} --check
    DEPENDS A-unordered
    COMMENT "Checking that cmake/start-up.order is up to date" VERBATIM)
endif()
