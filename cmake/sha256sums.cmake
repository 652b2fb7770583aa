# SPDX-License-Identifier: MIT
# Run by cpack once the packages are made, before it copies them to
# CPACK_PACKAGE_DIRECTORY: writes SHA256SUMS there, in the format that
# `sha256sum -c` checks.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${package}" sum)
  cmake_path(GET package FILENAME name)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
