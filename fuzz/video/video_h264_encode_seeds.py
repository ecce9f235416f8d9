#!/usr/bin/env python3
"""Remakes the seeds of video_h264_encode: the picture record of the device
tests (11 x 9 macroblocks, intra, one slice), its slice entry, no references,
then an SLCT buffer of two 12-byte entries, a rate-control misc buffer
(2 Mbit/s, minimum QP 20) or a frame-rate misc buffer (25/1)."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '../corpus/video_h264_encode')
os.makedirs(out, exist_ok=True)
pic = bytearray(92)
pic[0] = pic[2] = 10
pic[1] = pic[3] = 8
pic[4] = 2
pic[43] = 2
pic[45] = 1
pic[46] = pic[47] = 30
pic[53] = 3
pic[54] = 2
pic[68] = 5
head = bytes(pic) + struct.pack('<III', 0, 98, 2) + bytes(16) + bytes(34)
seeds = {
    'intra_two_slices': bytes([2]) + struct.pack('<III', 0, 43, 2) + struct.pack('<III', 44, 98, 2),
    'rate_control': struct.pack('<I', 1) + struct.pack('<IIIII', 2000000, 0, 0, 0, 20) + bytes(24),
    'frame_rate': struct.pack('<II', 0, (1 << 16) | 25),
}
for name, rest in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(head + rest)
