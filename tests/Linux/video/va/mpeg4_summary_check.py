#!/usr/bin/env python3
"""Checks the simulated GPU's record of an MPEG-4 part 2 decode against the stream.

usage: mpeg4_summary_check.py STREAM SUMMARY PICTURES [--packets] [--in-vop]

The stream is an MPEG-4 part 2 elementary stream. ffmpeg hands each picture
over as its parser cuts the stream: the data ends at the first start code
after the picture's VOP start code and begins after the previous picture's
(headers that ffmpeg keeps for itself may be left out). The data reaches
the engine as it is, and each video packet of the VOP (the first one after
the VOP header, then one at every resync marker) is one fetch: the fetches
follow one another without gaps, the first starts after the VOP start code
and the last ends with the picture's data. The record must hold one decode
job of kind 1 per VOP. With --packets at least one picture must have
several packets (a stream made with resync markers). With --in-vop the
picture's data starts inside the VOP header, after its start code (VA hands
over the data from the byte of the first macroblock, with the macroblock's
bit offset), and the first packet starts with it.
"""
import sys

from decode_summary import read_summary

VOP_START = 0xB6


def pictures(data):
    """(where the previous picture's data ends, the VOP start code, where
    this picture's data ends) in the stream."""
    starts = []
    i = data.find(b"\x00\x00\x01")
    while 0 <= i < len(data) - 3:
        starts.append(i)
        i = data.find(b"\x00\x00\x01", i + 3)
    pics = []
    begin = 0
    for k, s in enumerate(starts):
        if data[s + 3] != VOP_START:
            continue
        end = starts[k + 1] if k + 1 < len(starts) else len(data)
        pics.append((begin, s, end))
        begin = end
    return pics


def main():
    stream, summary, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    want_packets = "--packets" in sys.argv[4:]
    in_vop = "--in-vop" in sys.argv[4:]
    with open(stream, "rb") as f:
        pics = pictures(f.read())
    jobs = [j for j in read_summary(summary) if j[0] in (7, 8)]
    errors = []
    if len(pics) != count:
        errors.append(f"the stream has {len(pics)} VOPs, expected {count}")
    if len(jobs) != len(pics):
        errors.append(f"{len(jobs)} video jobs for {len(pics)} VOPs")
    most = 0
    for n, ((previous, vop, end), job) in enumerate(zip(pics, jobs)):
        kind, fetches = job[1], job[2]
        if kind != 1:
            errors.append(f"picture {n}: job of kind {kind}")
            continue
        if not fetches:
            errors.append(f"picture {n}: no fetch")
            continue
        most = max(most, len(fetches))
        for (off, size), (next_off, _) in zip(fetches, fetches[1:]):
            if size == 0 or off + size != next_off:
                errors.append(f"picture {n}: packet {off}:{size} does not end where {next_off} starts")
        # The last packet ends with the data: that places the data in the stream.
        begin = end - (fetches[-1][0] + fetches[-1][1])
        if in_vop:
            if fetches[0][0] != 0:
                errors.append(f"picture {n}: the first packet starts at {fetches[0][0]}, not with the data")
            elif not vop + 4 <= begin < end:
                errors.append(f"picture {n}: data from {begin} to {end} is not inside the VOP at {vop}")
        elif not previous <= begin <= vop:
            errors.append(f"picture {n}: data from {begin} to {end}, but its VOP starts at {vop} after {previous}")
        elif begin + fetches[0][0] <= vop + 4:
            errors.append(f"picture {n}: the first packet at {begin + fetches[0][0]} is in the VOP start code at {vop}")
    if want_packets and most < 2:
        errors.append("no picture has more than one video packet")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
