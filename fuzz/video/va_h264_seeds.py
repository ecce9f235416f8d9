#!/usr/bin/env python3
"""Remakes the seed corpus of va_h264_convert from real decodes: small H.264
streams made by ffmpeg/libx264 (the command lines of the tests' ffmpeg check,
at small sizes) are decoded by ffmpeg through libva and
the video driver on the simulated platform, with va_buffer_capture.c preloaded
to record the buffers of every picture. Each picture becomes one seed in the
target's input form; the first pictures of each stream also in the layout of
displays from before VA 1.0.

    python3 fuzz/video/va_h264_seeds.py [build folder] [corpus folder]

The build folder (default build-san) must hold lib/tovi_drv_video.so.
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.dirname(os.path.abspath(__file__))

# name, size, frames, x264 options
STREAMS = [
    ("cb_176", "176x144", 3, ["-profile:v", "baseline", "-bf", "0"]),
    ("main_cavlc_176", "176x144", 4, ["-profile:v", "main", "-bf", "2", "-coder", "cavlc"]),
    ("high_4slices_176", "176x144", 2, ["-profile:v", "high", "-x264-params", "slices=4"]),
    ("high_interlaced_176", "176x144", 3,
     ["-profile:v", "high", "-flags", "+ildct+ilme", "-x264-params", "interlaced=1"]),
    ("small_112", "112x64", 2, ["-profile:v", "baseline", "-bf", "0"]),
]
BEFORE_10_PICTURES = 2  # the first pictures of each stream also in the old layout

PICTURE_PARAMETERS, IQ_MATRIX, SLICE_PARAMETERS, SLICE_DATA = 0, 1, 4, 5
SURFACE_BASE = 0x4000000
# VA 1.x records and those before VA 1.0: VAPictureH264 36 and 20 bytes.
PICTURE_1X, PICTURE_0X = 36, 20
PFMT_REST = (612, 640)  # the fields after ReferenceFrames, up to the reserved words
SLICE_1X = 3128
SLICE_HEAD = 28  # up to RefPicList0
SLICE_WEIGHTS = (2332, 3110)  # after RefPicList1, up to the reserved words


def pictures_0x(data, count):
    return b"".join(data[i * PICTURE_1X:i * PICTURE_1X + PICTURE_0X] for i in range(count))


def pfmt_0x(pfmt):
    return pictures_0x(pfmt, 17) + pfmt[PFMT_REST[0]:PFMT_REST[1]]


def slices_0x(slct):
    out = b""
    for e in range(len(slct) // SLICE_1X):
        el = slct[e * SLICE_1X:(e + 1) * SLICE_1X]
        out += el[:SLICE_HEAD] + pictures_0x(el[SLICE_HEAD:], 64) + el[SLICE_WEIGHTS[0]:SLICE_WEIGHTS[1]] + b"\0\0"
    return out


SLICE_RECORD_ROOM = 1024  # slices the context's slice record holds, and its limit


def seed(before10, target, pfmt, iqm, slct, count, data, renders=1):
    flags = (1 if before10 else 0) | (2 if iqm else 0)
    head = struct.pack("<BBHHHHH", flags, target, count, len(pfmt), len(iqm), len(slct), renders)
    return head + pfmt + iqm + slct + data


def many_slices(target, buffers, renders):
    """The picture's first slice without data, sent once per slice."""
    pfmt = next(b for t, _, b in buffers if t == PICTURE_PARAMETERS)
    iqm = next((b for t, _, b in buffers if t == IQ_MATRIX), b"")
    first = next(b for t, _, b in buffers if t == SLICE_PARAMETERS)[:SLICE_1X]
    empty = struct.pack("<II", 0, 0) + first[8:]
    return seed(False, target, pfmt, iqm, empty, 1, b"", renders)


def read_capture(path):
    """The pictures of a capture: (target, [(type, elements, bytes)])."""
    pictures, current = [], None
    with open(path, "rb") as f:
        blob = f.read()
    at = 0
    while at + 16 <= len(blob):
        tag, a, b, length = struct.unpack_from("<4I", blob, at)
        body = blob[at + 16:at + 16 + length]
        at += 16 + length
        if tag == 1:
            current = (a, [])
        elif tag == 2 and current is not None:
            current[1].append((a, b, body))
        elif tag == 3 and current is not None:
            pictures.append(current)
            current = None
    return pictures


def picture_seed(target, buffers, before10):
    pfmt = next((b for t, _, b in buffers if t == PICTURE_PARAMETERS), b"")
    iqm = next((b for t, _, b in buffers if t == IQ_MATRIX), b"")
    # ffmpeg hands one slice parameter buffer and one data buffer per slice,
    # each slice at offset 0 of its data: one array over the joined data
    # converts alike.
    slct = b"".join(b for t, _, b in buffers if t == SLICE_PARAMETERS)
    count = sum(n for t, n, _ in buffers if t == SLICE_PARAMETERS)
    data = b"".join(b for t, _, b in buffers if t == SLICE_DATA)
    if before10:
        pfmt, slct = pfmt_0x(pfmt), slices_0x(slct)
    return seed(before10, target, pfmt, iqm, slct, count, data)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-san"))
    corpus = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "fuzz/corpus/va_h264_convert"))
    os.makedirs(corpus, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        capture_so = os.path.join(work, "capture.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", os.path.join(HERE, "va_buffer_capture.c"), "-o", capture_so,
                        "-ldl"], check=True)
        for name, size, frames, options in STREAMS:
            stream = os.path.join(work, name + ".264")
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            f"testsrc2=size={size}:rate=25", "-frames:v", str(frames), "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", *options, stream], check=True)
            capture = os.path.join(work, name + ".capture")
            env = dict(os.environ, BUILD_DIR=build, VA_CAPTURE=capture, CAPTURE_SO=capture_so)
            subprocess.run(["bash", os.path.join(ROOT, "tools/run_va_simulated.sh"), "sh", "-c",
                            'LD_PRELOAD="$LD_PRELOAD:$CAPTURE_SO" exec ffmpeg -hide_banner -loglevel error -nostdin '
                            '-threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 '
                            '-hwaccel_output_format vaapi -i "$0" -f null -', stream],
                           env=env, check=True, stdout=subprocess.DEVNULL)
            pictures = read_capture(capture)
            if not pictures:
                sys.exit(f"{name}: no pictures captured")
            for i, (target, buffers) in enumerate(pictures):
                index = (target - SURFACE_BASE) & 0xFF
                for before10 in (False, True):
                    if before10 and i >= BEFORE_10_PICTURES:
                        continue
                    suffix = "_0x" if before10 else ""
                    with open(os.path.join(corpus, f"{name}_{i}{suffix}"), "wb") as f:
                        f.write(picture_seed(index, buffers, before10))
            if name == "cb_176":
                # One empty slice, the slice record full of them, and one
                # slice more than it holds.
                target, buffers = pictures[0]
                for renders in (1, SLICE_RECORD_ROOM, SLICE_RECORD_ROOM + 1):
                    label = "empty_slice" if renders == 1 else f"{renders}_empty_slices"
                    with open(os.path.join(corpus, f"{name}_0_{label}"), "wb") as f:
                        f.write(many_slices((target - SURFACE_BASE) & 0xFF, buffers, renders))
            print(f"{name}: {len(pictures)} pictures")


if __name__ == "__main__":
    main()
