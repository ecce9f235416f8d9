#!/usr/bin/env python3
"""Checks the simulated GPU's record of an MPEG-2 decode against the stream.

usage: mpeg2_summary_check.py STREAM SUMMARY PICTURES

The stream is an MPEG-2 elementary stream. Every coded picture (a frame, or
one field of a field pair) reaches the engine as its slices, each with its
own start code, one after the other and padded with zeros to a multiple of
128 bytes; the engine fetches the whole buffer plus one byte. The record
must hold one decode job of kind 0 per picture with that one fetch.
"""
import sys

from decode_summary import read_summary

PICTURE_START = 0x00
SLICE_FIRST, SLICE_LAST = 0x01, 0xAF


def pictures(data):
    """The summed slice sizes (start codes included) of each picture."""
    starts = []
    i = data.find(b"\x00\x00\x01")
    while i >= 0 and i + 3 < len(data):
        starts.append(i)
        i = data.find(b"\x00\x00\x01", i + 3)
    pics = []
    for k, s in enumerate(starts):
        code = data[s + 3]
        end = starts[k + 1] if k + 1 < len(starts) else len(data)
        if code == PICTURE_START:
            pics.append(0)
        elif SLICE_FIRST <= code <= SLICE_LAST and pics:
            pics[-1] += end - s
    return pics


def main():
    stream, summary, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(stream, "rb") as f:
        pics = pictures(f.read())
    jobs = [j for j in read_summary(summary) if j[0] in (7, 8)]
    errors = []
    if len(pics) != count:
        errors.append(f"the stream has {len(pics)} pictures, expected {count}")
    if len(jobs) != len(pics):
        errors.append(f"{len(jobs)} video jobs for {len(pics)} pictures")
    for n, (size, job) in enumerate(zip(pics, jobs)):
        want = [(0, (size + 127) // 128 * 128 + 1)]
        if job[1] != 0:
            errors.append(f"picture {n}: job of kind {job[1]}")
        elif job[2] != want:
            errors.append(f"picture {n}: fetches {job[2]}, expected {want} for {size} bytes of slices")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
