#!/usr/bin/env python3
"""Checks the simulated GPU's record of an HEVC decode against the stream.

usage: hevc_summary_check.py STREAM SUMMARY FRAMES

The stream is an Annex B HEVC file. The slice segments of a picture reach the
engine one after the other, each behind a three-byte start code and without
padding, the first at the start of the picture's bitstream buffer; the engine
fetches the whole buffer plus one byte from there. The record must hold one
decode job of kind 10 per picture with that one fetch.
"""
import sys

from decode_summary import nal_units, read_summary


def is_slice(unit):
    nal_type = (unit[0] >> 1) & 0x3F
    return nal_type <= 9 or 16 <= nal_type <= 21


def pictures(units):
    pics = []
    for u in units:
        if len(u) < 3 or not is_slice(u):
            continue
        first_segment = u[2] & 0x80 != 0  # first_slice_segment_in_pic_flag
        if first_segment or not pics:
            pics.append([])
        pics[-1].append(len(u))
    return pics


def main():
    stream, summary, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(stream, "rb") as f:
        # The zero byte that opens a four-byte start code stays with the unit
        # before it, as ffmpeg hands HEVC slice data over.
        pics = pictures(nal_units(f.read(), strip_trailing_zeros=False))
    jobs = [j for j in read_summary(summary) if j[0] in (7, 8)]
    errors = []
    if len(pics) != frames:
        errors.append(f"the stream has {len(pics)} pictures, expected {frames}")
    if len(jobs) != len(pics):
        errors.append(f"{len(jobs)} video jobs for {len(pics)} pictures")
    for n, (sizes, job) in enumerate(zip(pics, jobs)):
        want = [(0, sum(3 + s for s in sizes) + 1)]
        if job[1] != 10:
            errors.append(f"picture {n}: job of kind {job[1]}")
        elif job[2] != want:
            errors.append(f"picture {n}: fetches {job[2]}, expected {want} for slices {sizes}")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
