# SPDX-FileCopyrightText: The A authors
# SPDX-License-Identifier: MIT
# The hardening that configure says A has, and what shows each part in what
# was built, by the toolchain's own binutils: tests/hardened.cmake reads
# every row of what configure claimed (cmake/checks.cmake, which claims
# nothing that the linkage cannot have and reads the probe itself for stack
# clash protection). Not devscripts' hardening-check, which misreads a
# static-PIE: lacking a program interpreter and an imported
# __stack_chk_fail, it reads as `Position Independent Executable: no` and
# `Stack protected: no`; A's frames, too small for a probe, as `Stack clash
# protection: unknown`. For the dynamic program too it says `Control flow
# integrity: no`, as it reads the x86 property (IBT, SHSTK), which the
# linker drops where an object lacks it, as Debian 12's and 13's glibc
# start files and libc.a do (-z cet-report=warning lists them); Debian
# 13's also says `Branch Protection: no, not found!` on amd64, reading only
# the AArch64 property (BTI, PAC), which arm64's program has with Debian
# 13's glibc, not 12's. blhc reports `LDFLAGS missing (-fPIE -pie)` beside
# -static-pie, and lintian `shared-library-lacks-prerequisites`.
#
# A row: the claim, as configure says it (a regular expression) | the
# linkages it holds for (* any) | where it is made: A's own object (main's
# code: a static program holds the C library's __stack_chk_fail whether A
# calls it or not), the probe (an object of A's options, for what A's code
# cannot show: its frames are small and it calls nothing that fortification
# changes), or the program | the command | a regular expression that its
# output must match (after !, must not), \n and \t as in C. Symbols are
# read by objdump -t, which lists the object's own table, undefined ones
# as *UND* (ELF) or in section 0 (PE): nm reads an -flto object's
# intermediate code instead, which has no __stack_chk_fail.
#
# Stack clash: a probe of each page of a large frame, as x86 (GCC's `or`,
# Clang's `mov`), arm64, arm, ppc64 and s390x do it. Fortification: level 2
# adds checks that differ by C library and compiler (glibc leaves printf
# unchecked for Clang), so the copy into a fixed array stands for it.
# Immediate binding, position independence and packed relocations mean
# nothing at a fixed address.
set(hardening_table [[
-fstack-protector-strong | * | object | objdump -t | (\*UND\*|\(sec +0\))[^\n]*[ \t]_*stack_chk_fail(_local)?\n
_FORTIFY_SOURCE=[1-9] | * | probe | objdump -t | (\*UND\*|\(sec +0\))[^\n]*[ \t]__strcpy_chk\n
_FORTIFY_SOURCE=3 | * | probe | objdump -t | !(\*UND\*|\(sec +0\))[^\n]*[ \t]strcpy\n
-fstack-clash-protection | * | probe | objdump -d --no-show-raw-insn | <probe_large_frame>:\n([^\n]+\n)*[^\n]*((or|mov)[lq][ \t]+\$0(x0)?, ?\(%[er]sp\)|str\txzr, \[sp|str(\.w)?\tr0, \[ip\]|stdu +r0,-4096\(r1\)|cg\t%r0,)
___chkstk_ms | * | probe | objdump -t | (\*UND\*|\(sec +0\))[^\n]*[ \t]___chkstk_ms\n
-fcf-protection | * | object | objdump -d --no-show-raw-insn | <main>:\n *[0-9a-f]+:[ \t]*endbr(64|32)
-mbranch-protection=standard | * | object | objdump -d --no-show-raw-insn | <main>:\n *[0-9a-f]+:[ \t]*paciasp
-z relro | * | program | readelf -lW | \n +GNU_RELRO +0x
-z now | dynamic static-pie | program | readelf -dW | \(FLAGS\)[^\n]* BIND_NOW
-z noexecstack | * | program | readelf -lW | \n +GNU_STACK +(0x[0-9a-f]+ +)+RW +0x
-z separate-code | * | program | readelf -lW | \n +LOAD +0x0+ +(0x[0-9a-f]+ +)+R +0x
PIE | dynamic static-pie | program | readelf -hW | Type: +DYN \(
static | static static-pie | program | readelf -lW | !\n +INTERP +0x
-z pack-relative-relocs | dynamic static-pie | program | readelf -dW | \(RELR\)
--dynamicbase | * | program | objdump -p | \n[\t ]+DYNAMIC_BASE\n.*\nEntry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Relocation Directory
--high-entropy-va | * | program | objdump -p | \n[\t ]+HIGH_ENTROPY_VA\n
--nxcompat | * | program | objdump -p | \n[\t ]+NX_COMPAT\n
--tsaware | * | program | objdump -p | \n[\t ]+TERMINAL_SERVICE_AWARE\n
--Xlink=-cetcompat | * | program | objdump -p | Type[^\n]*\n +20[ \t]
]])
# The probe, compiled and never linked: a frame of many pages; a copy into a
# fixed array, which every level of fortification checks, and one into
# memory whose size is known only as it runs, which only level 3 checks.
set(hardening_probe [[
#include <cstdlib>
#include <cstring>
void keep(char *);
extern "C" void probe_large_frame()
{
    char frame[1 << 20];
    keep(frame);
}
extern "C" void probe_copies(std::size_t size, const char *text)
{
    char fixed[16];
    std::strcpy(fixed, text);
    keep(fixed);
    auto *copy = static_cast<char *>(std::malloc(size));
    std::strcpy(copy, text);
    keep(copy);
}
]])

# The rows of `claim`: for each, N in hardening_rows, hardening_row_N holds
# its linkages, where and command, and hardening_pattern_N its pattern,
# with \n and \t made characters.
# Its lines become a list with their brackets set aside, which would
# otherwise join elements.
macro(hardening_rows_of claim)
  string(ASCII 1 hardening_open)
  string(ASCII 2 hardening_close)
  string(REPLACE "[" "${hardening_open}" hardening_lines "${hardening_table}")
  string(REPLACE "]" "${hardening_close}" hardening_lines "${hardening_lines}")
  string(REGEX MATCHALL "[^\n]+" hardening_lines "${hardening_lines}")
  set(hardening_rows "")
  set(hardening_n 0)
  foreach(hardening_line IN LISTS hardening_lines)
    string(REPLACE "${hardening_open}" "[" hardening_line "${hardening_line}")
    string(REPLACE "${hardening_close}" "]" hardening_line
      "${hardening_line}")
    string(REGEX MATCH "^([^|]*[^ ]) \\| ([^|]*) \\| ([^|]*) \\| ([^|]*) \\| (.*)$"
      _ "${hardening_line}")
    set(hardening_fields "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}"
      "${CMAKE_MATCH_4}")
    set(hardening_pattern "${CMAKE_MATCH_5}")
    if("${claim}" MATCHES "^(${CMAKE_MATCH_1})$")
      math(EXPR hardening_n "${hardening_n} + 1")
      list(APPEND hardening_rows ${hardening_n})
      set(hardening_row_${hardening_n} "${hardening_fields}")
      string(REPLACE "\\n" "\n" hardening_pattern "${hardening_pattern}")
      string(REPLACE "\\t" "\t" hardening_pattern_${hardening_n}
        "${hardening_pattern}")
    endif()
  endforeach()
endmacro()

# Sets `variable` true unless a row of `claim` says that it holds only for
# other linkages than `linkage`.
function(hardening_holds claim linkage variable)
  hardening_rows_of("${claim}")
  set(holds ON)
  foreach(i IN LISTS hardening_rows)
    list(GET hardening_row_${i} 0 linkages)
    separate_arguments(linkages)
    if(NOT "*" IN_LIST linkages AND NOT linkage IN_LIST linkages)
      set(holds OFF)
    endif()
  endforeach()
  set(${variable} ${holds} PARENT_SCOPE)
endfunction()

# Reads each row of `claim` in the file that its where names, by the
# variables OBJECT, PROBE and PROGRAM, with the tool that its command names,
# by OBJDUMP and READELF: adds a line to the text `found` for what each
# shows, and to `missing` for each that does not, with its command.
function(hardening_read claim found_var missing_var)
  set(found "${${found_var}}")
  set(missing "${${missing_var}}")
  hardening_rows_of("${claim}")
  if(NOT hardening_rows)
    string(APPEND missing "\n  ${claim}: no row of the table reads it")
  endif()
  foreach(i IN LISTS hardening_rows)
    list(GET hardening_row_${i} 1 where)
    list(GET hardening_row_${i} 2 command)
    string(TOUPPER "${where}" where)
    separate_arguments(command)
    list(POP_FRONT command tool)
    string(TOUPPER "${tool}" tool)
    set(command "${${tool}}" ${command} "${${where}}")
    execute_process(COMMAND ${command} OUTPUT_VARIABLE output
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    list(JOIN command " " shown)
    set(line "\n  ${claim}: `${shown}`")
    set(pattern "${hardening_pattern_${i}}")
    set(negated OFF)
    if(pattern MATCHES "^!(.*)")
      set(negated ON)
      set(pattern "${CMAKE_MATCH_1}")
    endif()
    string(REPLACE "\n" "\\n" shown_pattern "${pattern}")
    string(REPLACE "\t" "\\t" shown_pattern "${shown_pattern}")
    if(NOT status EQUAL 0)
      string(APPEND missing "${line} failed: ${errors}")
    elseif(output MATCHES "${pattern}")
      # The last line of what it matched.
      string(REGEX MATCH "[^\n]*\n?$" shows "${CMAKE_MATCH_0}")
      string(STRIP "${shows}" shows)
      string(REGEX REPLACE "[\t ]+" " " shows "${shows}")
      if(negated)
        string(APPEND missing "${line} shows ${shows}")
      else()
        string(APPEND found "${line} shows ${shows}")
      endif()
    elseif(negated)
      string(APPEND found "${line} shows nothing of ${shown_pattern}")
    else()
      string(APPEND missing "${line} shows nothing of ${shown_pattern}")
    endif()
  endforeach()
  set(${found_var} "${found}" PARENT_SCOPE)
  set(${missing_var} "${missing}" PARENT_SCOPE)
endfunction()
