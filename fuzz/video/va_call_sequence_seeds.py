#!/usr/bin/env python3
"""Writes the seed corpus of the va_call_sequence fuzz target: short call
sequences, each record an entry byte (the entry's place in the fuzzer's
list: the main table's entries, the video-processing ones, then the buffer
check) and the bytes its arguments are drawn from (a number byte below 0x60
picks an ID made so far by the byte after it)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from call_sequence_seeds import write_seeds  # noqa: E402
import re

HERE = os.path.dirname(os.path.abspath(__file__))


def entries():
    text = open(os.path.join(HERE, "va_call_sequence_fuzz.cpp")).read()
    main = re.search(r"#define VA_MAIN_ENTRIES\(X\)(.*?)\n#define", text, re.S).group(1)
    vpp = re.search(r"#define VA_VPP_ENTRIES\(X\)(.*?)\n", text).group(1)
    names = re.findall(r"X\((\w+)\)", main) + re.findall(r"X\((\w+)\)", vpp) + ["bufferRoundTrip"]
    return {n: i for i, n in enumerate(names)}


SEEDS = {
    "buffer_check": [("bufferRoundTrip", [0, 0, 3, 1]), ("bufferRoundTrip", [1, 1, 90, 2])],
    "decode_picture": [("vaBeginPicture", [0, 4, 0, 2]), ("vaCreateBuffer", [0, 4, 230, 0, 100, 101, 0, 8] + [1] * 8),
                       ("vaRenderPicture", [0, 4, 0, 9, 230, 1]), ("vaEndPicture", [0, 4]),
                       ("vaSyncSurface", [0, 2])],
    "images": [("vaQueryImageFormats", [0, 0]), ("vaCreateImage", [0, 0, 120, 121, 0]),
               ("vaDeriveImage", [0, 1, 0]), ("vaGetImage", [0, 1, 228, 228, 120, 121, 0, 5]),
               ("vaDestroyImage", [0, 5])],
    "queries": [("vaQueryConfigProfiles", [0, 0]), ("vaQueryConfigEntrypoints", [230, 236, 0, 0]),
                ("vaQuerySurfaceAttributes", [0, 0, 0, 0]), ("vaQueryVideoProcFilters", [0, 5, 0, 0])],
    "destroyed_ids": [("vaMapBuffer", [0, 6, 0]), ("vaDestroyBuffer", [0, 6]), ("vaDestroySurfaces", [0, 2, 229]),
                      ("vaDeriveImage", [0, 2, 0])],
}


def main():
    write_seeds("va_call_sequence", SEEDS, entries())


if __name__ == "__main__":
    main()
