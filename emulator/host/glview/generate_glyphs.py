#!/usr/bin/env python3
"""Writes glyph_table.cpp: the printable ASCII glyphs (codes 32 to 126) of the X11 "fixed"
8x13 font (public domain, Debian package xfonts-base), one byte per row, top row first,
the leftmost pixel in the high bit.

Usage: generate_glyphs.py [/usr/share/fonts/X11/misc/8x13.pcf.gz] > glyph_table.cpp
"""
import gzip
import struct
import sys

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_COMPRESSED_METRICS = 0x100

def tables(data):
    if data[:4] != b"\x01fcp":
        raise SystemExit("not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    found = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        found[kind] = (fmt, offset)
    return found

def reader(data, offset):
    (fmt,) = struct.unpack_from("<I", data, offset)
    order = ">" if fmt & 4 else "<"
    return fmt, order, offset + 4

def metrics(data, offset):
    fmt, order, at = reader(data, offset)
    result = []
    if fmt & PCF_COMPRESSED_METRICS:
        (n,) = struct.unpack_from(order + "H", data, at)
        at += 2
        for i in range(n):
            lsb, rsb, width, ascent, descent = (b - 0x80 for b in data[at + 5 * i:at + 5 * i + 5])
            result.append((lsb, rsb, width, ascent, descent))
    else:
        (n,) = struct.unpack_from(order + "I", data, at)
        at += 4
        for i in range(n):
            result.append(struct.unpack_from(order + "hhhhh", data, at + 12 * i))
    return result

def bitmaps(data, offset):
    fmt, order, at = reader(data, offset)
    (n,) = struct.unpack_from(order + "I", data, at)
    at += 4
    offsets = struct.unpack_from(order + "%dI" % n, data, at)
    at += 4 * n
    sizes = struct.unpack_from(order + "4I", data, at)
    at += 16
    pad = 1 << (fmt & 3)
    return offsets, data[at:at + sizes[fmt & 3]], pad, bool(fmt & 8)

def encodings(data, offset):
    fmt, order, at = reader(data, offset)
    min2, max2, min1, max1, default = struct.unpack_from(order + "5H", data, at)
    at += 10
    n = (max2 - min2 + 1) * (max1 - min1 + 1)
    index = struct.unpack_from(order + "%dH" % n, data, at)
    def glyph(code):
        if min1 != 0 or max1 != 0:
            b1, b2 = code >> 8, code & 0xFF
            if not (min1 <= b1 <= max1 and min2 <= b2 <= max2):
                return None
            k = (b1 - min1) * (max2 - min2 + 1) + (b2 - min2)
        else:
            if not (min2 <= code <= max2):
                return None
            k = code - min2
        return None if index[k] == 0xFFFF else index[k]
    return glyph

def font_ascent(data, offset):
    fmt, order, at = reader(data, offset)
    ascent, descent = struct.unpack_from(order + "ii", data, at + 8)
    return ascent, descent

def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/X11/misc/8x13.pcf.gz"
    data = gzip.open(path).read()
    t = tables(data)
    accel = t.get(PCF_BDF_ACCELERATORS) or t[PCF_ACCELERATORS]
    ascent, descent = font_ascent(data, accel[1])
    if ascent + descent != 13:
        raise SystemExit("expected a font 13 pixels high")
    m = metrics(data, t[PCF_METRICS][1])
    offsets, bits, pad, msb_first = bitmaps(data, t[PCF_BITMAPS][1])
    glyph = encodings(data, t[PCF_BDF_ENCODINGS][1])
    out = ["// Made by generate_glyphs.py from the X11 \"fixed\" 8x13 font (public domain); do not",
           "// edit.", '#include "host/glview/gl_label.h"', "", "// clang-format off",
           "const uint8_t glyphTable[kGlyphCount][kGlyphHeight] = {"]
    for code in range(32, 127):
        rows = [0] * 13
        g = glyph(code)
        if g is not None:
            lsb, rsb, width, gasc, gdesc = m[g]
            stride = ((rsb - lsb + 7) // 8 + pad - 1) // pad * pad
            for r in range(gasc + gdesc):
                cell = ascent - gasc + r
                if not 0 <= cell < 13:
                    continue
                for c in range(rsb - lsb):
                    byte = bits[offsets[g] + r * stride + c // 8]
                    on = (byte >> (7 - c % 8)) & 1 if msb_first else (byte >> (c % 8)) & 1
                    x = lsb + c
                    if on and 0 <= x < 8:
                        rows[cell] |= 0x80 >> x
        text = chr(code).replace("\\", "backslash")
        out.append("    {" + ", ".join("0x%02X" % b for b in rows) + "}, // " + text)
    out += ["};", "// clang-format on"]
    print("\n".join(out))

if __name__ == "__main__":
    main()
