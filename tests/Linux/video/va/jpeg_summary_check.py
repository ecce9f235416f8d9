#!/usr/bin/env python3
"""Checks the simulated GPU's record of a JPEG decode against the file.

usage: jpeg_summary_check.py FILE SUMMARY PICTURES

The file is one JPEG image or a motion-JPEG stream (images one after the
other). Each image reaches the engine as its scan: the bytes after the scan
header up to the end of the image. The engine fetches the scan plus 69 bytes
(five zero bytes the device appends and the engine's own read-ahead). The
record must hold one decode job of kind 9 per image with that one fetch.
"""
import sys

from decode_summary import read_summary

SOI, SOS = b"\xff\xd8\xff", b"\xff\xda"


def scans(data):
    """The scan size of each image of the file."""
    starts = []
    i = data.find(SOI)
    while i >= 0:
        starts.append(i)
        i = data.find(SOI, i + 3)
    sizes = []
    for k, s in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else len(data)
        sos = data.find(SOS, s, end)
        if sos < 0:
            continue
        header = (data[sos + 2] << 8) | data[sos + 3]
        sizes.append(end - (sos + 2 + header))
    return sizes


def main():
    path, summary, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, "rb") as f:
        sizes = scans(f.read())
    jobs = [j for j in read_summary(summary) if j[0] in (7, 8)]
    errors = []
    if len(sizes) != count:
        errors.append(f"the file has {len(sizes)} images, expected {count}")
    if len(jobs) != len(sizes):
        errors.append(f"{len(jobs)} video jobs for {len(sizes)} images")
    for n, (size, job) in enumerate(zip(sizes, jobs)):
        want = [(0, size + 69)]
        if job[1] != 9:
            errors.append(f"image {n}: job of kind {job[1]}")
        elif job[2] != want:
            errors.append(f"image {n}: fetches {job[2]}, expected {want} for a scan of {size} bytes")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
