#!/usr/bin/env python3
"""Prints one MD5 per frame of a raw video file, of its planes as planar
4:2:0 (NV12's interleaved chroma split into its U and V planes), so that a
hardware road's NV12 frames compare with a software decoder's planar ones.
A one-component picture is its luma plane: "gray" frames, or "nv12y", the
luma of NV12 frames.

With --within N and a second file of the same format, checks instead that
every sample of the two files is at most N apart (and prints how many
differ).

usage: frame_md5.py [--within N] nv12|nv12y|yuv420p|gray width height file [other]
"""
import hashlib
import sys

FORMATS = ("nv12", "nv12y", "yuv420p", "gray")


def frames(fmt, width, height, path):
    luma = width * height
    chroma = (width // 2) * (height // 2)
    size = luma if fmt == "gray" else luma + 2 * chroma
    data = open(path, "rb").read()
    if len(data) == 0 or len(data) % size:
        sys.exit(f"{path}: {len(data)} bytes are no whole number of {fmt} frames of {width}x{height}")
    for at in range(0, len(data), size):
        f = data[at:at + size]
        y = f[:luma]
        if fmt == "nv12":
            uv = f[luma:]
            yield y + uv[0::2] + uv[1::2]
        elif fmt == "yuv420p":
            yield f
        else:
            yield y


def main():
    args = sys.argv[1:]
    within = None
    if args and args[0] == "--within":
        within = int(args[1])
        args = args[2:]
    fmt, width, height = args[0], int(args[1]), int(args[2])
    if fmt not in FORMATS:
        sys.exit(f"unknown format {fmt}")
    if within is None:
        for f in frames(fmt, width, height, args[3]):
            print(hashlib.md5(f).hexdigest())
        return
    a = list(frames(fmt, width, height, args[3]))
    b = list(frames(fmt, width, height, args[4]))
    if len(a) != len(b):
        sys.exit(f"{len(a)} frames against {len(b)}")
    worst = differing = 0
    for fa, fb in zip(a, b):
        for x, y in zip(fa, fb):
            if x != y:
                differing += 1
                worst = max(worst, abs(x - y))
    print(f"{differing} samples differ, by at most {worst}", file=sys.stderr)
    if worst > within:
        sys.exit(1)


if __name__ == "__main__":
    main()
