# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# a_target(COLUMN VALUE): reads the row of cmake/targets.txt whose COLUMN
# (debian, triple, tuple) is VALUE into target_debian, target_triple,
# target_tuple, target_rpm and target_emulator (a list: the emulator, then
# its options); target_debian is empty where no row matches.
function(a_target column value)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/targets.txt" rows
    REGEX "^[^#]")
  set(names debian triple tuple rpm emulator)
  foreach(name IN LISTS names)
    set(target_${name} "" PARENT_SCOPE)
  endforeach()
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(TRANSFORM row STRIP)
    list(FIND names ${column} index)
    list(GET row ${index} found)
    if(found STREQUAL value)
      foreach(name IN LISTS names)
        list(POP_FRONT row field)
        separate_arguments(field UNIX_COMMAND "${field}")
        set(target_${name} "${field}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
endfunction()
