#!/usr/bin/env python3
"""Checks the VPP jobs of a decode into system memory against a golden table.

usage: vpp_download_check.py FIELDS SUMMARY STREAM FRAMES

FIELDS is the register field description (Server/vpm/vpp/vpp_reg_fields.def),
SUMMARY the simulated GPU's record of the run. Every picture ffmpeg takes back
from the driver is one plain NV12 copy on the VPP (engine 9) from the decode
surface into the image; ffmpeg's first vaDeriveImage, which it only tries,
makes one more. Each job's register program must hold the stream's golden
fields (every field not named is 0, apart from the two surface addresses),
and its patches must be the source read (kind 89) at register 0 and the
destination write (kind 90) at register 5.
"""
import re
import sys

# Fields of every plain copy, whatever the size.
COMMON = {
    "gb_src_fmt": 7,  # NV12
    "gb_scl_dst_fmt": 7,  # NV12
    "gb_blt_mode": 1,  # plain copy: no scaler, colour or blend stage
    "gb_x_upsample_mode": 1,
    "gb_y_upsample_mode": 1,
    "gb_ds4_lsb2force": 1,
    "gb_mob_fixalpha": 255,  # opaque
    # Line-buffer arbitration of a plain copy (no banks).
    "gb_lbasclyuvw": 1, "gb_lbasclaw": 3, "gb_lbasruvw": 7, "gb_lbasryw": 15, "gb_lbasraw": 31,
    "gb_lbadirefr": 1, "gb_lbascrr": 3, "gb_lbasclyuvr": 231, "gb_lbasclar": 239, "gb_lbasruvr": 7,
    "gb_lbasryr": 39, "gb_lbasrar": 103,
    # Memory arbiter.
    "gb_mifarb_ydiff": 1, "gb_mifarb_ld": 3, "gb_mifarb_cptr": 7, "gb_mifarb_mtdr": 15, "gb_mifarb_mob": 31,
    "gb_mifarb_mtdw": 63, "gb_mifarb_hdrr": 127, "gb_mifarb_hdrw": 255,
}

# Per stream: the decode surface (width, height, pitch in 32-byte units), the
# image width the picture is copied to, the slice width and the line buffer.
#   stream            src w  src h  pitch  dst w  slice  lbuf   in size
GOLDEN = {
    "cb_176":          (192,   144,    8,   176,   176,   192,   1524),
    "main_cavlc_640":  (640,   368,   24,   640,   640,   640,   1520),
    "high_4slices":    (320,   240,   16,   320,   320,   320,   1520),
    "high_interlaced": (320,   256,   16,   320,   320,   320,   1520),
    "high_1080":       (1920, 1088,   64,  1920,  1808,  1920,   1440),  # two slices of 1,808 columns
    "small_112":       (128,    64,    8,   112,   112,   128,   1528),
}


def fields(path):
    rows = []
    pattern = re.compile(r"VPP_REG_FIELD\(\s*(\d+),\s*(\w+),((?:\s*\d+,){6}\s*\d+)\)")
    with open(path) as f:
        for line in f:
            m = pattern.match(line)
            if m:
                rows.append((m.group(2), *[int(x) for x in m.group(3).split(",")]))
    return rows


def decode(rows, regs):
    out = {}
    for name, reg, lo, width, reg2, lo2, width2, _entries in rows:
        v = (regs[reg] >> lo) & ((1 << width) - 1)
        if width2:
            v |= ((regs[reg2] >> lo2) & ((1 << width2) - 1)) << width
        if v:
            out[name] = v
    return out


def expected(stream):
    sw, sh, pitch, dw, slice_width, lbuf, in_size = GOLDEN[stream]
    e = dict(COMMON)
    e.update({
        "gb_src_width": sw, "gb_src_height": sh, "gb_src_pitch": pitch,
        "gb_scl_dst_width": dw, "gb_dst_sf_width": dw, "gb_dst_end": dw,
        "gb_scl_dst_height": sh, "gb_scl_dst_sf_height": sh, "gb_scl_dst_pitch": pitch,
        "gb_cl_right": dw - 1, "gb_cl_bottom": sh - 1,  # the whole picture
        "gb_slice_width": slice_width, "gb_slice_pixel_num": slice_width,
        "gb_slice_width_1st": slice_width, "gb_slice_pixel_num_1st": slice_width,
        "gb_lbuf_size": lbuf, "gb_vpp_in_size": in_size,
    })
    return e


def main():
    rows = fields(sys.argv[1])
    stream, frames = sys.argv[3], int(sys.argv[4])
    want = expected(stream)
    jobs = []
    with open(sys.argv[2]) as f:
        for line in f:
            items = dict(item.split("=", 1) for item in line.split())
            if items["engine"] == "9":
                jobs.append(items)
    ok = True
    if len(jobs) != frames + 1:
        print(f"{stream}: {len(jobs)} VPP jobs, expected {frames + 1}")
        ok = False
    for n, job in enumerate(jobs):
        if "regs" not in job:
            print(f"{stream}: job {n} has no register program")
            ok = False
            continue
        got = decode(rows, [int(x, 16) for x in job["regs"].split(",")])
        for name in ("gb_src_sf_base", "gb_scl_dst_sf_base"):
            if not got.pop(name, 0):
                print(f"{stream}: job {n}: {name} is 0")
                ok = False
        for name in sorted(set(got) | set(want)):
            if got.get(name, 0) != want.get(name, 0):
                print(f"{stream}: job {n}: {name} = {got.get(name, 0)}, expected {want.get(name, 0)}")
                ok = False
        if job["patches"] != "0:89:0,5:90:0":
            print(f"{stream}: job {n}: patches {job['patches']}")
            ok = False
        if job["flush"] != "0":
            print(f"{stream}: job {n}: a compression flush after a copy into an uncompressed image")
            ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
