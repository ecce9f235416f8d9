#!/usr/bin/env python3
"""Remakes the seed corpus of va_h264_encode_convert from real encodes:
ffmpeg's h264_vaapi encoder (the command line of the tests' ffmpeg check, in
constant-QP and constant-bit-rate modes) encodes through libva and the video
driver on the simulated platform, with va_buffer_capture.c preloaded to
record the buffers of every picture. Each picture becomes one seed in the
target's input form for a VA 1.x display; the first pictures also in the
VA 0.39 layout (the picture record's pictures 16 bytes shorter). Two
pictures are written by hand in the records of libva before VA 0.34.

    python3 fuzz/video/va_h264_encode_convert_seeds.py [build folder] [corpus folder]

The build folder (default build-san) must hold lib/tovi_drv_video.so.
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.dirname(os.path.abspath(__file__))

# name, ffmpeg encoder options
RUNS = [
    ("cqp", []),
    ("cbr", ["-b:v", "500k", "-maxrate", "500k"]),
]
FRAMES = 3
BEFORE_10_PICTURES = 2

SEQUENCE, PICTURE, SLICE = 22, 23, 24
# The display's own objects go into the records' id fields (head bit 2).
BIND = 4
PICTURE_1X = 36  # VAPictureH264: 20 bytes before VA 1.0
PICTURE_TAIL = 17 * PICTURE_1X  # coded_buf: after CurrPic and ReferenceFrames


def seed(head, buffers):
    out = bytes([head])
    for kind, body in buffers:
        out += struct.pack("<BH", kind, len(body)) + body
    return out


def picture_0x(body):
    """CurrPic and ReferenceFrames in their 20-byte form, then the rest."""
    return b"".join(body[i * PICTURE_1X:i * PICTURE_1X + 20] for i in range(17)) + body[PICTURE_TAIL:]


def read_capture(path):
    """The pictures of a capture: [(type, bytes)] each."""
    pictures, current = [], None
    with open(path, "rb") as f:
        blob = f.read()
    at = 0
    while at + 16 <= len(blob):
        tag, a, _, length = struct.unpack_from("<4I", blob, at)
        body = blob[at + 16:at + 16 + length]
        at += 16 + length
        if tag == 1:
            current = []
        elif tag == 2 and current is not None:
            current.append((a, body))
        elif tag == 3 and current is not None:
            pictures.append(current)
            current = None
    return pictures


def old_records(intra):
    """A picture in the records before VA 0.34: 11 x 9 macroblocks, 25
    frames a second, initial QP 28, with a VUI."""
    sequence = bytearray(48)
    sequence[1] = 31
    struct.pack_into("<IIIIIII", sequence, 8, 30, 1, 11, 9, 0, 25, 28)
    sequence[44] = 1
    picture = bytes(12)  # ids written by the harness
    slice_ = struct.pack("<III", 0, 99, 1 if intra else 0)
    return [(SEQUENCE, bytes(sequence)), (PICTURE, picture), (SLICE, slice_)]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-san"))
    corpus = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                             os.path.join(ROOT, "fuzz/corpus/va_h264_encode_convert"))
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
                            f'-frames:v {FRAMES} -vf format=nv12,hwupload -c:v h264_vaapi -level 3.1 '
                            + " ".join(options) + ' "$0"', os.path.join(work, name + ".h264")],
                           env=env, check=True, stdout=subprocess.DEVNULL)
            pictures = read_capture(capture)
            if not pictures:
                sys.exit(f"{name}: no pictures captured")
            sequence = [b for b in pictures[0] if b[0] == SEQUENCE]
            for i, buffers in enumerate(pictures):
                # A later picture carries the stream's sequence too, so that
                # it encodes on its own.
                if i > 0:
                    buffers = sequence + buffers
                with open(os.path.join(corpus, f"{name}_{i}"), "wb") as f:
                    f.write(seed(BIND, buffers))
                if i < BEFORE_10_PICTURES:
                    old = [(t, picture_0x(b) if t == PICTURE else b) for t, b in buffers]
                    with open(os.path.join(corpus, f"{name}_{i}_0x"), "wb") as f:
                        f.write(seed(BIND | 1, old))
            print(f"{name}: {len(pictures)} pictures")
    for name, intra in (("old_intra", True), ("old_predicted", False)):
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(seed(BIND | 2, old_records(intra)))


if __name__ == "__main__":
    main()
