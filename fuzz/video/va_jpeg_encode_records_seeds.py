#!/usr/bin/env python3
"""Writes the seeds of va_jpeg_encode_records: the cases of the JPEG encoder's
tests (colour and one-component pictures, the application's tables, packed
headers, and the buffers the encoder refuses) as chunks of {kind, u16 length,
payload}."""
import os
import struct
import sys

K3_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
K3_VALUES = list(range(12))
K5_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
K5_VALUES = [0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
             0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0,
             0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28,
             0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
             0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
             0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
             0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
             0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
             0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
             0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
             0xF9, 0xFA]
RAW_DATA = 4


def chunk(kind, payload):
    return struct.pack('<BH', kind, len(payload)) + payload


def picture(w, h, components, selector2=1):
    ids = bytes(range(1, components + 1)).ljust(4, b'\0')
    sel = bytes([0] + [1] * (components - 1)).ljust(4, b'\0')
    if components == 3:
        sel = bytes([0, 1, selector2, 0])
    return chunk(0, struct.pack('<IHHII BBH', 0xFFFFFFFF, w, h, 0, 1 << 3, 8, 1, components) + ids + sel + b'\x5a')


def scan(entries):
    body = struct.pack('<HH', 0, len(entries))
    for e in entries:
        body += bytes(e)
    return chunk(1, body.ljust(16, b'\0'))


def huffman(load1, dc_bits=K3_BITS, dc_values=K3_VALUES, ac_bits=K5_BITS, ac_values=K5_VALUES):
    table = bytes(dc_bits) + bytes(dc_values).ljust(12, b'\0') + bytes(ac_bits) + bytes(ac_values).ljust(162, b'\0')
    table += b'\0\0'
    return chunk(2, bytes([0, load1]) + bytes(208) + table)


def quant(chroma):
    return chunk(3, struct.pack('<ii', 0, 1) + bytes(64) + bytes(chroma))


def packed(bits, kind=RAW_DATA):
    return chunk(4, struct.pack('<IIB', kind, bits, 0))


def data(b):
    return chunk(5, bytes(b))


APP0 = [0xFF, 0xE0, 0, 16] + list(b'JFIF') + [0, 1, 2, 1, 0, 72, 0, 72, 0, 0]
SEEDS = {
    'colour_standard': picture(176, 144, 3),
    'colour_tables': picture(99, 37, 3) + quant(range(1, 65)) + huffman(1),
    'one_component': picture(64, 24, 1),
    'scan_selectors': picture(64, 64, 3) + scan([(1, 0, 0), (2, 0, 0), (3, 0, 0)]),
    'packed_app0': picture(32, 16, 3) + packed(len(APP0) * 8) + data(APP0),
    'packed_soi': picture(32, 16, 3) + packed(32) + data([0xFF, 0xD8, 0xFF, 0xD9]),
    'refused_packed': picture(32, 16, 3) + data([0xFF, 0xD8]) + packed(40) + data([0xFF, 0xD8, 0, 0]) +
    packed(32) + data([0xFF, 0xC0, 0, 2]) + packed(32, 1),
    'refused_tables': picture(64, 64, 3, selector2=2) + picture(64, 64, 3) + huffman(1, dc_bits=[3], dc_values=[0, 1, 2]) +
    huffman(1, dc_bits=[0, 2], dc_values=[0, 12]) + quant([4] * 63 + [0]) + scan([(9, 0, 0)]),
}

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'corpus',
                                                          'va_jpeg_encode_records')
os.makedirs(out, exist_ok=True)
for name, seed in SEEDS.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(seed)
