# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# Install into a new prefix, rebuild and pack as a maintainer would, then
# uninstall as the README says: nothing that the install made may be left.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DCONFIG=... -DWORK=... -P install.cmake
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${BUILD_DIR}"
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nexited with ${status}:\n${output}")
  endif()
endfunction()

set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${prefix}")

run("${CMAKE_COMMAND}" --install . --config "${CONFIG}" --prefix "${prefix}")
if(NOT EXISTS "${prefix}/bin/A" OR NOT EXISTS "${prefix}/share/man/man1/A.1")
  message(FATAL_ERROR "the install put no program or manual page in ${prefix}")
endif()
run("${CMAKE_COMMAND}" --build . --config "${CONFIG}")
run(cpack -C "${CONFIG}" -B "${WORK}/packages")
run("${CMAKE_COMMAND}" -DMANIFEST=install_manifest.txt
  -P "${SOURCE_DIR}/cmake/uninstall.cmake")

file(GLOB_RECURSE left LIST_DIRECTORIES true "${prefix}/*")
if(left)
  list(JOIN left "\n  " left)
  message(FATAL_ERROR "left after the uninstall:\n  ${left}")
endif()
file(REMOVE_RECURSE "${WORK}")
