/* SPDX-FileCopyrightText: The A authors */
/* SPDX-License-Identifier: MIT */
/* Put the start-up sections that the default layout scatters around .text
 * right in front of it, beside the functions that start-up runs first. */
SECTIONS
{
  .init : { KEEP (*(SORT_NONE(.init))) }
  .iplt : { *(.iplt) }
  .fini : { KEEP (*(SORT_NONE(.fini))) }
}
INSERT BEFORE .text;
