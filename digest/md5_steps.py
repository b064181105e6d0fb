#!/usr/bin/env python3
"""Prints the 64 unrolled steps of the MD5 compression in digest/Md5.cpp.

Everything printed follows from RFC 1321 section 3.4: the additive constant of
step i (1..64) is floor(2^32 * abs(sin(i))), i in radians; the shift amounts
are 7 12 17 22 / 5 9 14 20 / 4 11 16 23 / 6 10 15 21 per round; the message
word of step j (0..15) within a round is j, (1 + 5j), (5 + 3j) and 7j, each
mod 16; the chaining variables rotate a b c d -> d a b c from step to step.

Run it and compare with the steps in Md5.cpp:  python3 digest/md5_steps.py
"""
import math

SHIFTS = [(7, 12, 17, 22), (5, 9, 14, 20), (4, 11, 16, 23), (6, 10, 15, 21)]
WORD = [lambda j: j, lambda j: (1 + 5 * j) % 16,
        lambda j: (5 + 3 * j) % 16, lambda j: (7 * j) % 16]
NAMES = ["StepF", "StepG", "StepH", "StepI"]
ORDER = ["abcd", "dabc", "cdab", "bcda"]

for rnd in range(4):
    if rnd:
        print()
    for j in range(16):
        i = 16 * rnd + j + 1
        t = int(math.floor(abs(math.sin(i)) * 2 ** 32))
        v = ", ".join(ORDER[j % 4])
        print(f"  {NAMES[rnd]}<{SHIFTS[rnd][j % 4]:2d}>({v}, X[{WORD[rnd](j):2d}], 0x{t:08X});")
