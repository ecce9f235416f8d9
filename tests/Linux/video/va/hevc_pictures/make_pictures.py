#!/usr/bin/env python3
"""Remakes the HEVC picture fixtures of va_hevc_records_test.cpp: small
streams made by ffmpeg/libx265 (the streams of ffmpeg_hevc_check.sh at
176 x 144) are decoded by ffmpeg through libva and the video driver on the
simulated platform with fuzz/video/va_buffer_capture.c preloaded; of each
stream the first picture that is not intra is kept: its picture parameter
buffer (VA 1.x, 604 bytes) and its first slice parameter element (264 bytes).

    python3 tests/Linux/video/va/hevc_pictures/make_pictures.py [build folder]
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "../../../../.."))

# name, frames, pixel format, x265 parameters
STREAMS = [
    ("main", 4, "yuv420p", "bframes=3:ref=3"),
    ("main10", 4, "yuv420p10le", "bframes=2"),
    ("slices4", 3, "yuv420p", "slices=4:bframes=0"),
    ("wpp_b", 4, "yuv420p", "wpp=1:bframes=3:b-pyramid=1:ref=4"),
    ("scaling_list", 3, "yuv420p", "scaling-list=default:bframes=1"),
]
PICTURE_PARAMETERS, SLICE_PARAMETERS = 0, 4
PICTURE_BYTES, SLICE_BYTES = 604, 264


def pictures(capture):
    """The buffers of each picture: lists of (type, elements, bytes)."""
    out, at = [], 0
    while at + 16 <= len(capture):
        tag, a, b, n = struct.unpack_from("<4I", capture, at)
        data = capture[at + 16:at + 16 + n]
        at += 16 + n
        if tag == 1:
            out.append([])
        elif tag == 2 and out:
            out[-1].append((a, b, data))
    return out


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-san"))
    with tempfile.TemporaryDirectory() as work:
        capture_so = os.path.join(work, "capture.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", os.path.join(ROOT, "fuzz/video/va_buffer_capture.c"), "-o",
                        capture_so, "-ldl"], check=True)
        for name, frames, pix, params in STREAMS:
            stream = os.path.join(work, name + ".265")
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=176x144:rate=25", "-frames:v", str(frames), "-c:v", "libx265",
                            "-pix_fmt", pix, "-x265-params", "log-level=error:" + params, stream], check=True)
            capture = os.path.join(work, name + ".capture")
            env = dict(os.environ, BUILD_DIR=build, CAPTURE_SO=capture_so, VA_CAPTURE=capture)
            subprocess.run(["bash", os.path.join(ROOT, "tools/run_va_simulated.sh"), "sh", "-c",
                            'LD_PRELOAD="$LD_PRELOAD:$CAPTURE_SO" exec ffmpeg -hide_banner -loglevel error -nostdin '
                            '-threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 '
                            '-hwaccel_output_format vaapi -i "$0" -f null -', stream],
                           env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(capture, "rb") as f:
                pics = pictures(f.read())
            for buffers in pics:
                pfmt = [d for t, _, d in buffers if t == PICTURE_PARAMETERS]
                slices = [d for t, _, d in buffers if t == SLICE_PARAMETERS]
                if not pfmt or not slices:
                    continue
                slice_type = (struct.unpack_from("<I", slices[0], 52)[0] >> 2) & 3
                if slice_type == 2:
                    continue
                with open(os.path.join(HERE, name + ".bin"), "wb") as f:
                    f.write(pfmt[0][:PICTURE_BYTES] + slices[0][:SLICE_BYTES])
                break


if __name__ == "__main__":
    main()
