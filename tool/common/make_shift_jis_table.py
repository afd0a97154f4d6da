#!/usr/bin/env python3
# make_shift_jis_table.py -- writes shift_jis_table.inc, the table by which
# the tools write Japanese text as Shift_JIS (code page 932): for every
# character outside ASCII that code page can spell, its code point and its
# bytes, in the order of the code points.
#
# The table is made from Python's own 'cp932' codec, nothing else: for each
# code point of the Basic Multilingual Plane, the bytes that codec encodes
# it into. Run it from this directory to write the table again:
#
#     python3 make_shift_jis_table.py > shift_jis_table.inc

import sys

def main():
    out = sys.stdout
    out.write("// shift_jis_table.inc -- written by make_shift_jis_table.py from Python's cp932\n")
    out.write("// codec; do not edit. {code point, Shift_JIS bytes (one byte: 0x00XX)}, by code point.\n")
    entries = []
    for code in range(0x80, 0x10000):
        if 0xD800 <= code < 0xE000:
            continue
        try:
            encoded = chr(code).encode("cp932")
        except UnicodeEncodeError:
            continue
        value = encoded[0] if len(encoded) == 1 else (encoded[0] << 8) | encoded[1]
        entries.append("{0x%04X, 0x%04X}," % (code, value))
    for at in range(0, len(entries), 6):
        out.write(" ".join(entries[at:at + 6]) + "\n")

main()
