#!/usr/bin/env python3
"""Writes the seeds of the HEVC fuzz targets: the records and slice headers
of the tests (tests/Server/vpm/Video/vpm_hevc_engine_blocks_test.cpp and
tests/Linux/video/va/va_hevc_records_test.cpp), and for va_hevc_convert the
real pictures of tests/Linux/video/va/hevc_pictures/ (ffmpeg's VA buffers
of libx265 streams) with slice data of their slice's size.

usage: hevc_seeds.py CORPUS_FOLDER
"""
import os
import struct
import sys


def record(width_cbs, height_cbs, fmt, ctb_diff, tb_diff, st_sets, l0, l1, tools, flags, tiles=None):
    r = bytearray(232)
    struct.pack_into("<HHH", r, 0, width_cbs, height_cbs, fmt)
    r[9], r[11], r[15], r[17], r[18] = ctb_diff, tb_diff, st_sets, l0, l1
    struct.pack_into("<II", r, 20, tools, flags)
    if tiles:
        r[30], r[31] = tiles[0], tiles[1]
        for i, w in enumerate(tiles[2]):
            struct.pack_into("<H", r, 32 + 2 * i, w)
    r[120:136] = b"\xff" * 16
    r[200:224] = b"\xff" * 24
    return r


class Writer:
    def __init__(self):
        self.bits = []

    def u(self, n, v):
        self.bits += [(v >> i) & 1 for i in range(n - 1, -1, -1)]
        return self

    def ue(self, v):
        v += 1
        n = v.bit_length() - 1
        return self.u(n, 0).u(n + 1, v)

    def stream(self):
        bits = self.bits + [1]
        bits += [0] * (-len(bits) % 8)
        rbsp = bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
        out, zeros = bytearray(b"\x00\x00\x01"), 0
        for b in rbsp:
            if zeros >= 2 and b <= 3:
                out.append(3)
                zeros = 0
            out.append(b)
            zeros = zeros + 1 if b == 0 else 0
        return bytes(out)


def head(nal, slice_type):
    return Writer().u(1, 0).u(6, nal).u(6, 0).u(3, 1).u(1, 1).ue(0).ue(slice_type)


def main():
    root = sys.argv[1]
    folder = os.path.join(root, "video_hevc_slice_header")
    os.makedirs(folder, exist_ok=True)
    rec = record(22, 18, 1 | 4 << 9, 2, 0, 2, 1, 1, (1 << 18) | (1 << 2), 1 << 14)
    lists = bytes([0, 1] + [0xFF] * 13 + [1] + [0xFF] * 14)
    size = struct.pack("<HH", 176, 144)
    p_slice = head(1, 1).u(8, 5).u(1, 1).u(1, 1).u(1, 1).u(2, 3).u(1, 0).u(1, 1).u(1, 1).u(1, 0).stream()
    b_slice = (head(1, 0).u(8, 0).u(1, 0).u(24, 0).u(1, 0).u(2, 0).u(1, 1).ue(2).ue(0)
               .u(1, 1).u(1, 1).u(1, 0).u(1, 1).u(1, 1).u(1, 1).stream())
    with open(os.path.join(folder, "p_slice_list0_modified"), "wb") as f:
        f.write(rec + lists + size + bytes([0]) + p_slice)
    with open(os.path.join(folder, "b_slice_own_set_escaped"), "wb") as f:
        f.write(rec + lists + size + bytes([24]) + b_slice)
    folder = os.path.join(root, "video_hevc_picture")
    os.makedirs(folder, exist_ok=True)
    pic = record(240, 135, 1 | 4 << 9, 3, 3, 4, 0, 0, 0, 0)
    pic[120] = 0
    pic[200] = 0
    with open(os.path.join(folder, "p_1080_one_reference"), "wb") as f:
        f.write(pic + bytes([5] + [0xFF] * 15))
    tiles = record(240, 135, 1 | 4 << 9, 3, 3, 4, 0, 0, 0, (1 << 7) | (1 << 8), (2, 1, [9, 4]))
    with open(os.path.join(folder, "tiles_wavefronts_1080"), "wb") as f:
        f.write(tiles)

    folder = os.path.join(root, "va_hevc_convert")
    os.makedirs(folder, exist_ok=True)
    pictures = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "..", "tests", "Linux",
                            "video", "va", "hevc_pictures")
    for name in ("main", "main10", "wpp_b"):
        with open(os.path.join(pictures, name + ".bin"), "rb") as f:
            data = f.read()
        pfmt, slice_params = data[:604], bytearray(data[604:868])
        target = struct.unpack_from("<I", pfmt, 0)[0] - 0x4000000
        slice_data = bytes([1 << 1, 1]) + bytes(range(40))  # a trailing slice header and filler
        struct.pack_into("<II", slice_params, 0, len(slice_data), 0)
        header = struct.pack("<BBHHHHH", 0, target, 1, len(pfmt), 0, len(slice_params), 1)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(header + pfmt + slice_params + slice_data)
        # Two slices in one parameter buffer, their data in one buffer (each
        # slice's offset counts from the end of the one before).
        two = bytearray(slice_params) + bytearray(slice_params)
        header = struct.pack("<BBHHHHH", 0, target, 2, len(pfmt), 0, len(two), 1)
        with open(os.path.join(folder, name + "_two_slices"), "wb") as f:
            f.write(header + pfmt + two + slice_data + slice_data)


if __name__ == "__main__":
    main()
