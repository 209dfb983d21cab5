"""PNG files for the GIMP plug-in's test without any module beyond the standard
library: a picture to paint, and the pixels of what GIMP and the renderer wrote."""
import struct
import sys
import zlib


def write(path, width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def read(path):
    """(width, height, channels, pixels) of an 8-bit RGB or RGBA PNG that is not interlaced."""
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, (depth, colour, interlace)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride = zlib.decompress(idat), width * channels
    out, above = bytearray(), bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b, c = above[i], above[i - channels] if i >= channels else 0
            if kind == 1: row[i] = (row[i] + a) & 255
            elif kind == 2: row[i] = (row[i] + b) & 255
            elif kind == 3: row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += row
        above = row
    return width, height, channels, bytes(out)


def rgb(picture):
    width, height, channels, pixels = picture
    if channels == 3:
        return pixels
    return b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], 83, 61, lambda x, y: ((x * 3) % 256, (y * 4) % 256,
                                                 230 if (x - 30) ** 2 + (y - 30) ** 2 < 300 else 60))
    elif sys.argv[1] == "same":
        a, b = read(sys.argv[2]), read(sys.argv[3])
        if a[:2] != b[:2] or rgb(a) != rgb(b):
            differ = sum(1 for i in range(min(len(rgb(a)), len(rgb(b)))) if rgb(a)[i] != rgb(b)[i])
            print(f"{sys.argv[2]} ({a[0]}x{a[1]}) and {sys.argv[3]} ({b[0]}x{b[1]}) differ in {differ} bytes")
            sys.exit(1)
