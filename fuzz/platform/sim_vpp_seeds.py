#!/usr/bin/env python3
"""Writes the seed corpus of the sim_vpp fuzz target: register images of
the video processor's passes (a copy, bicubic and bilinear downscales, a
bicubic upscale, a quarter turn, a conversion into BGRA, a fill, a
two-frame deinterlace, a YUV adjustment, YUYV and P010 into NV12, NV12
into YUYV, BGRA into YUYV, blends by a planar alpha, by an RGBA copy's
own alpha and by the destination's alpha) of
small linear surfaces, laid out by Server/vpm/vpp/vpp_reg_fields.def,
followed by a few KiB of picture bytes.

    python3 fuzz/platform/sim_vpp_seeds.py
"""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "../.."))
FIELD = re.compile(r"VPP_REG_FIELD\(\s*\d+,\s*(\w+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)")


def fields():
    out = {}
    for line in open(os.path.join(ROOT, "Server/vpm/vpp/vpp_reg_fields.def")):
        m = FIELD.match(line)
        if m:
            out[m.group(1)] = tuple(int(g) for g in m.groups()[1:])
    return out


def program(values):
    f = fields()
    regs = [0] * 269
    for name, value in values.items():
        reg, lo, width, reg2, lo2, width2 = f[name]
        mask = (1 << width) - 1 if width < 32 else 0xFFFFFFFF
        regs[reg] |= (value & mask) << lo
        if width2:
            regs[reg2] |= ((value >> width) & ((1 << width2) - 1)) << lo2
        regs[reg] &= 0xFFFFFFFF
    return struct.pack("<269I", *regs)


def nv12(sw, sh, dw, dh, **extra):
    v = dict(gb_src_fmt=7, gb_src_width=sw, gb_src_height=sh, gb_src_pitch=(sw + 31) // 32, gb_scl_dst_fmt=7,
             gb_scl_dst_pitch=(dw + 31) // 32, gb_dst_sf_width=dw, gb_scl_dst_sf_height=dh, gb_cl_right=sw - 1,
             gb_cl_bottom=sh - 1, gb_scl_dst_width=dw, gb_scl_dst_height=dh, gb_slice_pixel_num_1st=dw)
    v.update(extra)
    return v


def main():
    corpus = os.path.join(ROOT, "fuzz/corpus/sim_vpp")
    os.makedirs(corpus, exist_ok=True)
    picture = bytes((x * 7 + (x // 64) * 13) & 0xFF for x in range(4096))
    seeds = {
        "copy": nv12(64, 32, 64, 32, gb_blt_mode=1),
        "bicubic_down": nv12(64, 32, 32, 16, gb_scl_mode=1, gb_en_hscl=3, gb_en_vscl=3, gb_sd_width_ratio=4096,
                             gb_sd_height_ratio=4096, gb_hs_error=1024, gb_vs_error=1024),
        "bilinear_down": nv12(64, 32, 40, 12, gb_en_hscl=3, gb_en_vscl=3, gb_sd_width_ratio=3276,
                              gb_sd_height_ratio=5461, gb_ds_width_ratio=1280, gb_ds_height_ratio=1536),
        "bicubic_up": nv12(32, 16, 48, 24, gb_scl_mode=1, gb_en_hscl=2, gb_en_vscl=2, gb_sd_width_ratio=21845,
                           gb_sd_height_ratio=21845, gb_hs_error=27306, gb_vs_error=27306),
        "quarter_turn": nv12(64, 32, 32, 64, gb_blt_mode=1, gb_rotation_mode=1),
        "to_bgra": dict(nv12(32, 16, 32, 16), gb_scl_dst_fmt=3, gb_scl_dst_pitch=4, gb_cscb_en=1, gb_cscb_round=1,
                        gb_cscb_m_00=1191, gb_cscb_m_02=1634, gb_cscb_m_10=1191, gb_cscb_m_11=7792,
                        gb_cscb_m_12=7360, gb_cscb_m_20=1191, gb_cscb_m_21=2066, gb_cscb_off_00=820315,
                        gb_cscb_off_01=138739, gb_cscb_off_02=765002, gb_mob_fixalpha=255),
        "fill": nv12(64, 32, 64, 32, gb_fixcolor_mode=1, gb_fixcolor_value=0xFF51F05A),
        "deinterlace": nv12(64, 32, 64, 32, gb_di_en=1, gb_top_field_first=1, gb_two_frame_out_en=1),
        "yuv_adjust": nv12(64, 32, 64, 32, gb_hslc_y_a0=0x133, gb_hslc_y_b0=160, gb_hslc_uv_a0=1774,
                           gb_hslc_uv_a1=1024, gb_hslc_u_b0=15000, gb_hslc_v_b0=600),
        "yuyv_to_nv12": dict(nv12(32, 16, 32, 16), gb_src_fmt=5, gb_src_pitch=2),
        "p010_to_nv12": dict(nv12(32, 16, 32, 16), gb_src_fmt=14, gb_src_pitch=2),
        "nv12_to_yuyv": dict(nv12(32, 16, 32, 16), gb_scl_dst_fmt=5, gb_scl_dst_pitch=2),
        "blend_planar": nv12(32, 16, 32, 16, gb_mob_blending_en=1, gb_mob_blending_mode=2,
                             gb_mob_blending_stream_mode=1, gb_mob_blending_rounding=1, gb_mob_bldalpha=128),
        "blend_rgba": dict(nv12(16, 16, 16, 16), gb_src_fmt=2, gb_scl_dst_fmt=2, gb_src_pitch=2, gb_scl_dst_pitch=2,
                           gb_src_en_alpha=1, gb_mob_blending_en=1, gb_mob_blending_mode=1,
                           gb_mob_blending_stream_mode=1, gb_mob_blending_method=1, gb_mob_dst_alphamode=2),
        "blend_destination_alpha": dict(nv12(16, 16, 16, 16), gb_src_fmt=3, gb_scl_dst_fmt=3, gb_src_pitch=2,
                                        gb_scl_dst_pitch=2, gb_src_en_alpha=1, gb_mob_blending_en=1,
                                        gb_mob_blending_mode=2, gb_mob_blending_method=1, gb_mob_blending_rounding=1,
                                        gb_mob_dst_alphamode=1),
        "bgra_to_yuyv": dict(nv12(16, 16, 16, 16), gb_src_fmt=3, gb_scl_dst_fmt=5, gb_src_pitch=2,
                             gb_scl_dst_pitch=1, gb_cscb_en=1, gb_cscb_round=1, gb_cscb_m_00=187, gb_cscb_m_01=628,
                             gb_cscb_m_02=63, gb_cscb_m_10=8089, gb_cscb_m_11=7846, gb_cscb_m_12=449,
                             gb_cscb_m_20=449, gb_cscb_m_21=7784, gb_cscb_m_22=8152, gb_cscb_off_00=16384,
                             gb_cscb_off_01=131072, gb_cscb_off_02=131072),
    }
    for name, values in seeds.items():
        with open(os.path.join(corpus, name), "wb") as out:
            out.write(program(values) + picture)


if __name__ == "__main__":
    main()
