/* SPDX-FileCopyrightText: The A authors */
/* SPDX-License-Identifier: MIT */
/* The floor for the benchmark: the least a statically linked process can do
 * to read one word, of any length, and write the answer. */
#include <stdio.h>

int main(void)
{
    (void)scanf("%*s");
    fputs("World\n", stdout);
    return fflush(stdout) == 0 ? 0 : 1;
}
