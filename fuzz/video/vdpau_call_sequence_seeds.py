#!/usr/bin/env python3
"""Writes the seed corpus of the vdpau_call_sequence fuzz target: short call
sequences, each record a function byte (the function's place in the
fuzzer's list: the device table's functions, the vendor surface function,
then the surface check) and the bytes its arguments are drawn from (a
number byte below 100 picks a handle made so far by the byte after it; the
seed's handles are, in order, the device, two video surfaces, an output
surface, a bitmap surface, a decoder, a mixer, a presentation-queue target,
a queue and a destroyed video surface)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from call_sequence_seeds import write_seeds  # noqa: E402
import re

HERE = os.path.dirname(os.path.abspath(__file__))


def entries():
    text = open(os.path.join(HERE, "vdpau_call_sequence_fuzz.cpp")).read()
    table = re.search(r"#define VDPAU_ENTRIES\(X\)(.*?)\n// clang-format on", text, re.S).group(1)
    names = re.findall(r"X\((\w+),", table) + ["SurfaceExt", "surfaceRoundTrip"]
    return {n: i for i, n in enumerate(names)}


SEEDS = {
    "surface_check": [("surfaceRoundTrip", [20, 20, 0]), ("surfaceRoundTrip", [1, 3, 1])],
    "put_get_bits": [("VideoSurfacePutBitsYCbCr", [0, 1, 200, 0, 3, 0, 3, 0, 3, 0, 0]),
                     ("VideoSurfaceGetBitsYCbCr", [0, 1, 200, 0, 3, 0, 3, 0, 3, 0, 0]),
                     ("OutputSurfacePutBitsNative", [0, 3, 0, 0xF8, 0, 0, 0, 0, 0xF0]),
                     ("OutputSurfaceGetBitsNative", [0, 3, 0xF0, 0, 0xF8, 0, 0, 0, 0])],
    "decode": [("DecoderRender", [0, 5, 0, 1, 200, 0, 0, 0, 0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1])],
    "mixer_render": [("VideoMixerRender", [0, 6, 0, 3] + [150] * 11 + [0] * 40),
                     ("PresentationQueueDisplay", [0, 8, 0, 3, 150, 150, 0]),
                     ("PresentationQueueQuerySurfaceStatus", [0, 8, 0, 3, 0, 0])],
    "queries": [("GetApiVersion", [0]), ("GetInformationString", [0]), ("GetErrorString", [3]),
                ("DecoderQueryCapabilities", [0, 0, 130, 0, 0, 0, 0, 0]),
                ("VideoMixerQueryFeatureSupport", [0, 0, 200, 0]), ("GetProcAddress", [0, 0, 160, 0])],
    "destroyed": [("VideoSurfaceGetParameters", [0, 9, 0, 0, 0]), ("VideoSurfaceDestroy", [0, 9]),
                  ("OutputSurfaceRenderOutputSurface", [0, 3, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
                  ("DeviceDestroy", [0, 0])],
}


def main():
    write_seeds("vdpau_call_sequence", SEEDS, entries())


if __name__ == "__main__":
    main()
