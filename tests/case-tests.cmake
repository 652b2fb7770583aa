# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Read by ctest as it starts (the TEST_INCLUDE_FILES of tests/), through the
# file that configure generates for each configuration: a test per case of
# the driver's table and program that the cases run against, listed now, so
# that a row just added runs at once, with no configure or build in between.
#
# The generated file sets python, driver, target, launcher, environment,
# skipped and is_optimised, includes this file, then calls add_cases() once
# for each program that the cases run against.
execute_process(COMMAND "${python}" "${driver}" --list
  OUTPUT_VARIABLE cases RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${driver} --list exited with ${status}")
endif()
string(STRIP "${cases}" cases)
string(REPLACE "\n" ";" cases "${cases}")

# The driver sets the cases' environment itself, so that the command it
# gives for a rerun carries it too.
set(environment_options "")
foreach(assignment IN LISTS environment)
  list(APPEND environment_options --env "${assignment}")
endforeach()

# A test per case against `program`, named `prefix` and the case.
function(add_cases prefix program fixture)
  set(names "")
  foreach(case IN LISTS cases)
    add_test("${prefix}${case}" "${python}" "${driver}" --target ${target}
      ${environment_options} "${case}" -- ${launcher} "${program}")
    list(APPEND names "${prefix}${case}")
  endforeach()
  # Above the driver's own bound on a hang (blackbox.py's deadline: 20 s
  # natively, 120 s under a launcher), so that its report comes first.
  set(timeout 60)
  if(launcher)
    set(timeout 300)
  endif()
  set_tests_properties(${names} PROPERTIES TIMEOUT ${timeout}
    SKIP_RETURN_CODE ${skipped})
  # A long word keeps a core busy, long under an emulator (bench/RESULTS.md
  # has the times): one at a time, so that each has a core and stays well
  # within the driver's deadline.
  set(long "${names}")
  list(FILTER long INCLUDE REGEX "long_word$")
  if(long)
    set_tests_properties(${long} PROPERTIES RESOURCE_LOCK long_word)
  endif()
  if(fixture)
    set_tests_properties(${names} PROPERTIES FIXTURES_REQUIRED "${fixture}")
  endif()
endfunction()
