# SPDX-License-Identifier: MIT
# The static-PIE's link. Almost all that A costs is starting a process, and
# what counts there is the pages that start-up touches. So A is linked by
# lld, which packs the relocations that a static-PIE applies to itself; and
# an optimised x86-64 build has lld lay code and data out in the order of
# start-up.order, a traced run of the program, so that start-up finds what
# it needs on few pages. Off x86-64, in a debug build, or with
# -DA_START_UP_ORDER=OFF, lld links in the default order; without lld, the
# system's linker does.
#
# The order is checked in, not made by the build, so that the build runs
# nothing whose output depends on the machine. Maintainers remake it with
# the target start-up-order; check-start-up-order fails when it is stale.
option(A_START_UP_ORDER "Link the optimised program in start-up order" ON)
include(CheckCXXSourceCompiles)

# A cross compiler looks for ld.lld under its own prefix only: show it one.
find_program(LLD ld.lld)
if(LLD)
  set(lld_dir "${CMAKE_BINARY_DIR}/lld")
  file(MAKE_DIRECTORY "${lld_dir}")
  file(CREATE_LINK "${LLD}" "${lld_dir}/ld.lld" SYMBOLIC)
  set(use_lld "-B${lld_dir}" -fuse-ld=lld)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${use_lld})
  check_cxx_source_compiles("int main() { return 0; }" A_HAVE_LLD)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

if(NOT A_HAVE_LLD)
  message(STATUS "Start-up order: not used (no lld, Debian package lld); "
    "A gets the system linker's plain link")
  # GNU ld for some targets takes -z pack-relative-relocs with a mere warning
  # and packs nothing: a warning fails this check.
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie -Wl,-z,pack-relative-relocs)
  check_cxx_source_compiles("int main() { return 0; }" A_LINKER_PACKS_RELR
    FAIL_REGEX "warning|ignored")
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(A_LINKER_PACKS_RELR)
    target_link_options(A-object INTERFACE -Wl,-z,pack-relative-relocs)
  endif()
  return()
endif()
# lld 14, in turn, takes -z pack-relative-relocs with a mere warning.
target_link_options(A-object INTERFACE ${use_lld} -Wl,--pack-dyn-relocs=relr)

set(why_not "")
if(NOT A_START_UP_ORDER)
  set(why_not "A_START_UP_ORDER is OFF")
elseif(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(why_not "not an optimised build")
elseif(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(why_not "the order is traced on x86-64 only")
endif()
if(why_not)
  message(STATUS "Start-up order: not used (${why_not}); A is linked by lld "
    "in the default order")
  return()
endif()
message(STATUS "Start-up order: A is linked by lld in the order its start-up runs")

target_link_options(A-object INTERFACE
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
