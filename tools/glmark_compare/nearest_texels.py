#!/usr/bin/env python3
"""Checks the texel choice of glmark2's texture scene with nearest filtering
on the GL driver and on llvmpipe against GL's rule in exact arithmetic over
the face's ideal square.

  python3 tools/glmark_compare/nearest_texels.py [--build build] [--out DIR]

At 320x240 and time zero the scene shows the cube's front face as the square
(80, 40)-(240, 200) of the window, its 512x512 texture spread over 160
pixels: 3.2 texels a pixel, so every fifth pixel centre lies exactly on a
texel edge, where floor(coordinate x 512) takes the texel above the edge. The
window positions the vertex stage gives are off the square by about 3e-5
pixel, 1e-4 texel on the coordinate: the choice there is decided by how
closely a rasteriser interpolates (and by the bits below the texel its
texture unit keeps). The script runs the scene (through
compare.py) on a copy of glmark2's data whose texture holds each texel's own
column and row and whose fragment shader writes the texel as it is, then
counts for each driver the pixels of the face whose texel differs from the
one exact arithmetic over the square picks."""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from compare import DEFAULT_DATA, read_ppm  # noqa: E402

SIZE = 512
WIDTH, HEIGHT = 320, 240
FACE = (80, 40, 160)  # left, top (window rows from the top) and side in pixels


def write_png(path, w, h, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def index_texture(path):
    # Red and green: the low bytes of the column and the image row; blue
    # bit 6 and bit 7: their ninth bits.
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            row += [x & 255, y & 255, (x >> 8) * 64 + (y >> 8) * 128]
        rows.append(row)
    write_png(path, SIZE, SIZE, rows)


def decode(p, i):
    return p[i] + 256 * (p[i + 2] >> 6 & 1), p[i + 1] + 256 * (p[i + 2] >> 7 & 1)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.dirname(HERE)), "build"))
    ap.add_argument("--out", default="")
    args = ap.parse_args()
    out = args.out or tempfile.mkdtemp(prefix="glmark_nearest_")
    data = os.path.join(out, "data")
    if os.path.exists(data):
        shutil.rmtree(data)
    shutil.copytree(DEFAULT_DATA, data)
    index_texture(os.path.join(data, "textures", "crate-base.png"))
    with open(os.path.join(data, "shaders", "light-basic-tex.frag"), "w") as f:
        f.write("precision highp float;\nuniform sampler2D MaterialTexture0;\nvarying vec4 Color;\n"
                "varying vec2 TextureCoord;\n"
                "void main(void)\n{\n    gl_FragColor = texture2D(MaterialTexture0, TextureCoord);\n}\n")
    frames = os.path.join(out, "frames")
    subprocess.run([sys.executable, os.path.join(HERE, "compare.py"), "--build", args.build, "--size",
                    f"{WIDTH}x{HEIGHT}", "--scene", "texture-filter=nearest", "--data-path", data, "--out", frames,
                    "--jobs", "2"], stdout=subprocess.DEVNULL, check=False)
    left, top, side = FACE
    print(f"texel choices of the face's {side * side} pixels that differ from exact arithmetic; frames in {frames}")
    for name in ("ours", "llvmpipe"):
        path = os.path.join(frames, f"es2_00_{name}.ppm")
        if not os.path.exists(path):
            print(f"{name:9} no frame")
            continue
        w, h, p = read_ppm(path)
        columns = rows = 0
        for y in range(top, top + side):
            for x in range(left, left + side):
                # The texture's s runs down the face, t across it; the image
                # rows are stored bottom-up.
                s = Fraction(SIZE) * (Fraction(y) + Fraction(1, 2) - top) / side
                t = Fraction(SIZE) * (Fraction(x) + Fraction(1, 2) - left) / side
                column, row = decode(p, 3 * (y * w + x))
                columns += column != math.floor(s)
                rows += row != SIZE - 1 - math.floor(t)
        print(f"{name:9} {columns:6d} columns {rows:6d} rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
