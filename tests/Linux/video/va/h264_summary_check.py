#!/usr/bin/env python3
"""Checks the simulated GPU's record of an H.264 decode against the stream.

usage: h264_summary_check.py STREAM SUMMARY FRAMES [--prepass]

The stream is an Annex B H.264 file. Each slice NAL unit reaches the engine
behind a three-byte start code, every slice starting on a 128-byte boundary
of the picture's bitstream buffer; the engine's slice fetch carries the
slice's bytes (start code included) plus one. The record must hold one
decode job per picture (kind 3 for CAVLC, 4 for CABAC) whose fetches match
the picture's slices, and with --prepass a pre-pass job (kind 6) before each
picture of several slices, fetching slices 1 to n - 1 with 320 bytes each.
"""
import sys

from decode_summary import nal_units, read_summary


def first_mb_is_zero(unit):
    # first_mb_in_slice is the first ue(v) after the NAL header: 0 is the bit 1.
    return len(unit) > 1 and unit[1] & 0x80 != 0


def pictures(units):
    pics = []
    for u in units:
        if u[0] & 0x1F not in (1, 5):
            continue
        if first_mb_is_zero(u) or not pics:
            pics.append([])
        pics[-1].append(len(u))
    return pics


def expected_fetches(sizes):
    out, offset = [], 0
    for size in sizes:
        out.append((offset, 3 + size + 1))
        offset += (3 + size + 127) // 128 * 128
    return out


def main():
    stream, summary, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    prepass = "--prepass" in sys.argv[4:]
    with open(stream, "rb") as f:
        pics = pictures(nal_units(f.read(), strip_trailing_zeros=True))
    jobs = read_summary(summary)
    errors = []
    if len(pics) != frames:
        errors.append(f"the stream has {len(pics)} pictures, expected {frames}")
    video = [j for j in jobs if j[0] in (7, 8)]
    decodes = [j for j in video if j[1] in (3, 4)]
    if len(decodes) != len(pics):
        errors.append(f"{len(decodes)} decode jobs for {len(pics)} pictures")
    k = 0
    for n, sizes in enumerate(pics):
        want = expected_fetches(sizes)
        if prepass and len(sizes) > 1:
            if k >= len(video) or video[k][1] != 6:
                errors.append(f"picture {n}: no pre-pass job before its decode job")
            else:
                got = video[k][2]
                if got != [(o, 320) for o, _ in want[1:]]:
                    errors.append(f"picture {n}: pre-pass fetches {got}, expected slices 1.. of {want}")
                k += 1
        if k >= len(video):
            errors.append(f"picture {n}: no decode job")
            break
        if video[k][1] not in (3, 4):
            errors.append(f"picture {n}: job of kind {video[k][1]} where its decode job belongs")
        elif video[k][2] != want:
            errors.append(f"picture {n}: fetches {video[k][2]}, expected {want}")
        k += 1
    if not prepass and any(j[1] == 6 for j in video):
        errors.append("a pre-pass job for a stream of single-slice pictures")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
