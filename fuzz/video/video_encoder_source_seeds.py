#!/usr/bin/env python3
"""Writes the seeds of video_encoder_source: the pictures of the conversion
tests as {encoder byte (0 H.264, 1 H.263, 2 JPEG, 3 HEVC; bit 2 swizzle),
u16 copy length, picture parameters}."""
import os
import struct
import sys


def seed(encoder, parameters, length=0):
    return bytes([encoder]) + struct.pack('<H', length) + bytes(parameters)


def record(n, **at):
    r = [0] * n
    for k, v in at.items():
        r[int(k[1:])] = v
    return r


def jpeg(width_word, height_word, **at):
    r = record(44, **at)
    r[8:12] = list(struct.pack('<I', width_word))
    r[12:16] = list(struct.pack('<I', height_word))
    return r


SEEDS = {
    'h264_tiled': seed(0, record(92, b2=3, b3=2)),
    'h264_tiled_swizzle': seed(4, record(92, b2=3, b3=2)),
    'h264_copy': seed(0, record(92, b5=255), 5),
    'h264_header': seed(0, record(92, b2=1, b3=1, b7=0x80)),
    'h264_field_422': seed(0, record(92, b2=1, b3=3, b44=5, b54=0x40)),
    'h264_field_argb': seed(0, record(92, b2=1, b3=3, b44=1, b51=0x80)),
    'h263_422': seed(1, record(64, b2=1, b3=1, b10=8)),
    'jpeg_422': seed(2, jpeg(3, 3)),
    'jpeg_16x8_argb': seed(2, jpeg(3, 3, b22=1, b40=1)),
    'jpeg_wrapping_width': seed(2, jpeg(0xFFFFFFFF, 3)),
    'hevc_422': seed(3, record(124, b0=100, b2=50, b49=1)),
    'hevc_tiled': seed(3, record(124, b0=100, b2=50)),
    'short_parameters': seed(0, record(20)),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'corpus',
                                                          'video_encoder_source')
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
