# Counts the pixels of a PNG picture (8-bit RGB or RGBA, not interlaced) within a rectangle that
# are not white once laid over white: python3 png_ink.py FILE X Y WIDTH HEIGHT prints the count.
# With a colour RRGGBB after the rectangle it counts the pixels of exactly that colour instead.
# Several rectangles, each with or without a colour, separated by "--", print one count a line and
# read the picture once: png_ink.py FILE 0 0 10 10 -- 0 0 10 10 ff0000.
from array import array
import struct
import sys
import zlib


def rows(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unsupported PNG form"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    step = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * step
    previous = bytearray(stride)
    out = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        # Rows without a filter (the usual case for our pictures) are taken as they are.
        for i in range(stride if kind else 0):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        out.append(line)
        previous = line
    return out, step


def count(lines, step, x, y, w, h, colour):
    ink = 0
    # Opaque pixels of one colour, four bytes each, are counted as words.
    words = colour is not None and step == 4 and array("I").itemsize == 4
    if words:
        wanted = int.from_bytes(bytes(colour) + b"\xff", sys.byteorder)
    for row in lines[y:y + h]:
        if words:
            packed = array("I")
            packed.frombytes(bytes(row[x * 4:(x + w) * 4]))
            ink += packed.count(wanted)
            continue
        for px in range(x, x + w):
            r, g, b = row[px * step:px * step + 3]
            a = row[px * step + 3] if step == 4 else 255
            if colour is not None:
                ink += (r, g, b) == colour and a == 255
                continue
            # Over white: a straight colour c with alpha a shows as c*a + 255*(1-a).
            if any(c * a + 255 * (255 - a) < 255 * 255 for c in (r, g, b)):
                ink += 1
    return ink


def main():
    path, queries, query = sys.argv[1], [], []
    for word in sys.argv[2:] + ["--"]:
        if word != "--":
            query.append(word)
        elif query:
            queries.append(query)
            query = []
    lines, step = rows(path)
    for query in queries:
        x, y, w, h = map(int, query[:4])
        colour = tuple(bytes.fromhex(query[4])) if len(query) > 4 else None
        print(count(lines, step, x, y, w, h, colour))


main()
