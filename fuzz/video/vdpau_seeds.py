#!/usr/bin/env python3
"""Writes the seeds of the vdpau_bitstream fuzz target from small streams
made by Debian's ffmpeg: the first pictures of a libx264 stream as VDPAU
clients hand them (a start code buffer, then the NAL unit; four slices a
picture), the slices of an mpeg2video picture (frame and field pictures),
the first VOPs of an mpeg4 stream with video packets, and VC-1 data.

usage: vdpau_seeds.py CORPUS_FOLDER
"""
import os
import struct
import subprocess
import sys
import tempfile


def make(path, *codec):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=128x128:rate=25", "-frames:v", "3", *codec, path], check=True)
    with open(path, "rb") as f:
        return f.read()


def units(data):
    """The pieces of data between three-byte start codes, start code kept."""
    starts = []
    i = 0
    while True:
        i = data.find(b"\x00\x00\x01", i)
        if i < 0:
            break
        starts.append(i)
        i += 3
    return [data[s:e] for s, e in zip(starts, starts[1:] + [len(data)])]


def buffers(pieces):
    return b"".join(struct.pack("<H", len(p)) + p for p in pieces)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {}
    with tempfile.TemporaryDirectory() as work:
        h264 = make(os.path.join(work, "s.264"), "-c:v", "libx264", "-profile:v", "high", "-x264-params", "slices=4")
        pieces = []
        for u in units(h264)[:12]:
            pieces += [b"\x00\x00\x01", u[3:].rstrip(b"\x00")]
        seeds["h264_slices"] = b"\x00" + buffers(pieces)
        mpeg2 = make(os.path.join(work, "s.m2v"), "-c:v", "mpeg2video")
        seeds["mpeg2_frame"] = b"\x01" + buffers(units(mpeg2)[:40])
        field = make(os.path.join(work, "f.m2v"), "-c:v", "mpeg2video", "-flags", "+ilme+ildct",
                     "-top", "1", "-alternate_scan", "1")
        seeds["mpeg2_field"] = b"\x01" + buffers(units(field)[:40])
        mpeg4 = make(os.path.join(work, "s.m4v"), "-c:v", "mpeg4", "-ps", "200", "-f", "m4v")
        vops = [u for u in units(mpeg4) if len(u) > 3 and u[3] == 0xB6]
        # A P-VOP with a forward reference, f code 1, resolution 25, 8 x 8
        # macroblocks.
        seeds["mpeg4_p"] = b"\x02" + bytes([1, 1, 1, 25, 0, 2, 7, 7, 0, 0]) + (vops[1] if len(vops) > 1 else vops[0])
        seeds["mpeg4_i"] = b"\x02" + bytes([0, 1, 1, 25, 0, 0, 7, 7, 0, 0]) + vops[0]
    seeds["vc1"] = b"\x03" + buffers([b"\x3f\x11\x22\x33", b"\x44"])
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
