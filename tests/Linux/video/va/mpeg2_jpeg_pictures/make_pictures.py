#!/usr/bin/env python3
"""Remakes the MPEG-2 and JPEG picture fixtures of va_mpeg2_records_test.cpp
and va_jpeg_records_test.cpp: small streams and images made by ffmpeg (the
MPEG-2 streams of ffmpeg_mpeg2_check.sh) and cjpeg are decoded by ffmpeg
through libva and the video driver on the simulated platform with
fuzz/video/va_buffer_capture.c preloaded. Of each MPEG-2 stream the first
picture that is not intra is kept, of each JPEG image its one picture: every
buffer of the picture in the order ffmpeg rendered them, each written as
three 32-bit words (VA buffer type, elements, bytes) and the bytes.

    python3 tests/Linux/video/va/mpeg2_jpeg_pictures/make_pictures.py [build folder]
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "../../../../.."))

PICTURE_PARAMETERS = 0

# name, input file, how to make it (command after the output file name is
# put in place of {out}), whether the first predicted picture is wanted
STREAMS = [
    ("mpeg2_b", "m2v", ["ffmpeg", "-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25", "-frames:v", "12",
                        "-c:v", "mpeg2video", "-bf", "2", "-g", "12", "{out}"], True),
    ("mpeg2_interlaced", "m2v", ["ffmpeg", "-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25", "-frames:v", "8",
                                 "-c:v", "mpeg2video", "-bf", "1", "-flags", "+ilme+ildct", "-top", "1", "{out}"],
     True),
    ("mpeg2_slices", "m2v", ["ffmpeg", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "6",
                             "-c:v", "mpeg2video", "-bf", "0", "-slices", "8", "{out}"], True),
    ("jpeg_420", "jpg", ["ffmpeg", "-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25", "-frames:v", "1",
                         "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "{out}"], False),
    ("jpeg_restart", "jpg", ["cjpeg", "-sample", "2x2", "-restart", "3", "-outfile", "{out}", "{ppm}"], False),
]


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
        ppm = os.path.join(work, "source.ppm")
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=176x144:rate=25", "-frames:v", "1", ppm], check=True)
        for name, ext, command, predicted in STREAMS:
            stream = os.path.join(work, name + "." + ext)
            command = [stream if c == "{out}" else ppm if c == "{ppm}" else c for c in command]
            if command[0] == "ffmpeg":
                command[1:1] = ["-hide_banner", "-loglevel", "error", "-y"]
            subprocess.run(command, check=True)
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
                if not pfmt:
                    continue
                # VAPictureParameterBufferMPEG2: picture_coding_type at byte 12.
                if predicted and struct.unpack_from("<i", pfmt[0], 12)[0] == 1:
                    continue
                with open(os.path.join(HERE, name + ".bin"), "wb") as f:
                    for t, n, d in buffers:
                        f.write(struct.pack("<3I", t, n, len(d)) + d)
                break


if __name__ == "__main__":
    main()
