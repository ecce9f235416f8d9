#!/usr/bin/env python3
"""Remakes the seed corpus of va_hevc_encode_convert from real encodes:
ffmpeg's hevc_vaapi encoder (the command line of the tests' ffmpeg check, in
its default mode and at a constant bit rate) encodes through libva and the
video driver on the simulated platform, with va_buffer_capture.c preloaded
to record the buffers of every picture. Each picture becomes one seed in the
target's input form for a VA 1.x display; the first pictures also in the
VA 0.39 layout (each VAPictureHEVC of the picture and slice records 16
bytes shorter).

    python3 fuzz/video/va_hevc_encode_convert_seeds.py [build folder] [corpus folder]

The build folder (default build-san) must hold lib/tovi_drv_video.so.
"""
import os
import subprocess
import sys
import tempfile

from va_h264_encode_convert_seeds import ROOT, HERE, read_capture, seed

RUNS = [
    ("default", []),
    ("cbr", ["-b:v", "500k", "-maxrate", "500k"]),
]
FRAMES = 3
BEFORE_10_PICTURES = 2
SEQUENCE, PICTURE, SLICE = 22, 23, 24
BIND = 4
PICTURE_1X = 28  # VAPictureHEVC: 12 bytes before VA 1.0
SLICE_HEAD = 12  # the slice record's fields before its 30 pictures


def picture_0x(body):
    """The 16 pictures in their 12-byte form, then the rest."""
    return b"".join(body[i * PICTURE_1X:i * PICTURE_1X + 12] for i in range(16)) + body[16 * PICTURE_1X:]


def slice_0x(body):
    head, pictures, tail = body[:SLICE_HEAD], body[SLICE_HEAD:SLICE_HEAD + 30 * PICTURE_1X], body[
        SLICE_HEAD + 30 * PICTURE_1X:]
    return head + b"".join(pictures[i * PICTURE_1X:i * PICTURE_1X + 12] for i in range(30)) + tail


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-san"))
    corpus = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                             os.path.join(ROOT, "fuzz/corpus/va_hevc_encode_convert"))
    os.makedirs(corpus, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        capture_so = os.path.join(work, "capture.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", os.path.join(HERE, "va_buffer_capture.c"), "-o", capture_so,
                        "-ldl"], check=True)
        for name, options in RUNS:
            capture = os.path.join(work, name + ".capture")
            env = dict(os.environ, BUILD_DIR=build, VA_CAPTURE=capture, CAPTURE_SO=capture_so)
            subprocess.run(["bash", os.path.join(ROOT, "tools/run_va_simulated.sh"), "sh", "-c",
                            'LD_PRELOAD="$LD_PRELOAD:$CAPTURE_SO" exec ffmpeg -hide_banner -loglevel error -nostdin '
                            '-y -vaapi_device /dev/dri/renderD128 -f lavfi -i testsrc=size=176x144:rate=25 '
                            f'-frames:v {FRAMES} -vf format=nv12,hwupload -c:v hevc_vaapi '
                            + " ".join(options) + ' "$0"', os.path.join(work, name + ".hevc")],
                           env=env, check=True, stdout=subprocess.DEVNULL)
            pictures = read_capture(capture)
            if not pictures:
                sys.exit(f"{name}: no pictures captured")
            sequence = [b for b in pictures[0] if b[0] == SEQUENCE]
            for i, buffers in enumerate(pictures):
                if i > 0:
                    buffers = sequence + buffers
                with open(os.path.join(corpus, f"{name}_{i}"), "wb") as f:
                    f.write(seed(BIND, buffers))
                if i < BEFORE_10_PICTURES:
                    old = [(t, picture_0x(b) if t == PICTURE else slice_0x(b) if t == SLICE else b)
                           for t, b in buffers]
                    with open(os.path.join(corpus, f"{name}_{i}_0x"), "wb") as f:
                        f.write(seed(BIND | 1, old))
            print(f"{name}: {len(pictures)} pictures")


if __name__ == "__main__":
    main()
