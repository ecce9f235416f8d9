#!/usr/bin/env python3
"""Remakes the seed corpora of va_mpeg2_convert, va_mpeg4_convert, va_jpeg_convert and
va_vc1_convert, and of video_jpeg_huffman. MPEG-2, MPEG-4 part 2 and JPEG seeds come from
real decodes, as va_h264_seeds.py makes those of H.264: small streams made
by ffmpeg (the encoders and options of the tests' ffmpeg checks) are
decoded by ffmpeg through libva and the video driver on the simulated
platform, with va_buffer_capture.c preloaded to record each picture's
buffers. Debian has no VC-1 encoder: its seeds are built here as the
convertor's tests build their buffers. The Huffman seeds are the table
records of the captured JPEG pictures.

    python3 fuzz/video/va_decode_seeds.py [build folder] [fuzz corpus folder]

The build folder (default build-san) must hold lib/tovi_drv_video.so.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from va_h264_seeds import read_capture  # noqa: E402

PICTURE_PARAMETERS, IQ_MATRIX, SLICE_PARAMETERS, SLICE_DATA, HUFFMAN_TABLE = 0, 1, 4, 5, 12
SURFACE_BASE = 0x4000000

# name, codec, file, frames, encoder options
STREAMS = [
    ("mpeg2_progressive_b", "mpeg2", "m2v", 4, ["-c:v", "mpeg2video", "-bf", "2", "-g", "12"]),
    ("mpeg2_interlaced", "mpeg2", "m2v", 3, ["-c:v", "mpeg2video", "-bf", "1", "-flags", "+ilme+ildct", "-top", "1"]),
    ("mpeg2_slices", "mpeg2", "m2v", 2, ["-c:v", "mpeg2video", "-bf", "0", "-slices", "4"]),
    ("mpeg4_packets", "mpeg4", "m4v", 3, ["-c:v", "mpeg4", "-bf", "1", "-ps", "300", "-f", "m4v"]),
    ("jpeg_420", "jpeg", "mjpeg", 2, ["-c:v", "mjpeg", "-pix_fmt", "yuvj420p"]),
]
SEEDS_PER_STREAM = 3
# The table records of the device's Huffman area: an unused byte, the 16
# code counts, the symbols.
HUFFMAN_RECORD = 274


def seed(codec, before10, target, pfmt, iqm, huffman, slct, count, data):
    flags = (1 if before10 else 0) | (2 if iqm else 0)
    head = struct.pack("<BBHHHHH", flags, target, count, len(pfmt), len(iqm), len(slct), 1)
    if codec == "jpeg":
        return head + struct.pack("<H", len(huffman)) + pfmt + iqm + huffman + slct + data
    return head + pfmt + iqm + slct + data


def picture_seed(codec, target, buffers, before10=False):
    """One picture's buffers as one render of each: the slice parameters of
    all slices as one array whose data offsets point into the joined data
    (ffmpeg sends each slice with its own data buffer, at offset 0)."""
    first = lambda kind: next((b for t, _, b in buffers if t == kind), b"")  # noqa: E731
    slices, data, count = b"", b"", 0
    pending = []
    for kind, elements, body in buffers:
        if kind == SLICE_PARAMETERS:
            pending.append((elements, body))
        elif kind == SLICE_DATA:
            for elements, body_params in pending:
                step = len(body_params) // elements
                for e in range(elements):
                    element = bytearray(body_params[e * step:(e + 1) * step])
                    struct.pack_into("<I", element, 4, struct.unpack_from("<I", element, 4)[0] + len(data))
                    slices += element
                count += elements
            pending = []
            data += body
    return seed(codec, before10, target, first(PICTURE_PARAMETERS), first(IQ_MATRIX), first(HUFFMAN_TABLE), slices,
                count, data)


def huffman_seeds(huffman):
    """The JPEG device's table records from a VA Huffman buffer: DC 0, DC 1,
    AC 0, AC 1 as the convertor lays them, behind the two table counts."""
    # VAHuffmanTableBufferJPEGBaseline: load flags, then per table 16 DC
    # counts, 12 DC symbols, 16 AC counts, 162 AC symbols, 2 padding bytes.
    loads, tables = huffman[0:2], []
    for t in range(2):
        at = 2 + t * 208
        dc_counts, dc_values = huffman[at:at + 16], huffman[at + 16:at + 28]
        ac_counts, ac_values = huffman[at + 28:at + 44], huffman[at + 44:at + 206]
        if loads[t]:
            tables.append((dc_counts, dc_values, ac_counts, ac_values))
    record = lambda counts, values: (b"\0" + counts + values).ljust(HUFFMAN_RECORD, b"\0")  # noqa: E731
    dc = b"".join(record(t[0], t[1]) for t in tables)
    ac = b"".join(record(t[2], t[3]) for t in tables)
    return {"one_dc": bytes([1, 0]) + dc[:HUFFMAN_RECORD],
            "all": bytes([len(tables), len(tables)]) + dc + ac,
            "all_short": bytes([len(tables), len(tables)]) + (dc + ac)[:-1]}


def vc1_seeds():
    """VC-1 advanced-profile pictures built by hand: an I frame with and
    without its frame start code, a P frame over the I frame's surface, an
    interlaced field picture, and a picture with no slice parameters."""
    def picture(kind, forward=0xFFFFFFFF, interlace=0, frame_coding=0):
        p = bytearray(104)
        struct.pack_into("<III", p, 0, forward, 0xFFFFFFFF, 0xFFFFFFFF)
        struct.pack_into("<I", p, 12, 0x3000 | interlace << 1)  # profile 3 (advanced), interlace
        struct.pack_into("<HH", p, 16, 176, 144)  # coded size
        struct.pack_into("<I", p, 44, kind | frame_coding << 4)  # picture type, frame coding mode
        struct.pack_into("<I", p, 64, 5)  # picture quantiser
        return bytes(p)

    def slices(data_bytes):
        s = bytearray(36)
        struct.pack_into("<III", s, 0, data_bytes, 0, 0)  # size, offset, whole slice
        return bytes(s)

    frame = b"\x00\x00\x01\x0d" + bytes(range(7, 200, 3))
    out = {}
    out["vc1_i_frame"] = seed("vc1", False, 0, picture(0), b"", b"", slices(len(frame)), 1, frame)
    out["vc1_i_no_start_code"] = seed("vc1", False, 0, picture(0), b"", b"", slices(len(frame) - 4), 1, frame[4:])
    out["vc1_p_frame"] = seed("vc1", False, 1, picture(1, SURFACE_BASE), b"", b"", slices(len(frame)), 1, frame)
    out["vc1_field"] = seed("vc1", False, 2, picture(0, interlace=1, frame_coding=2), b"", b"",
                            slices(len(frame)), 1, frame)
    out["vc1_no_slices"] = seed("vc1", False, 3, picture(0), b"", b"", b"", 0, frame)
    out["vc1_i_frame_0x"] = seed("vc1", True, 0, picture(0)[:76], b"", b"", slices(len(frame))[:32], 1, frame)
    return out


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-san"))
    corpus = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "fuzz/corpus"))
    for name, data in vc1_seeds().items():
        write(os.path.join(corpus, "va_vc1_convert"), name, data)
    with tempfile.TemporaryDirectory() as work:
        capture_so = os.path.join(work, "capture.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O1", os.path.join(HERE, "va_buffer_capture.c"), "-o", capture_so,
                        "-ldl"], check=True)
        for name, codec, ext, frames, options in STREAMS:
            stream = os.path.join(work, f"{name}.{ext}")
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=176x144:rate=25", "-frames:v", str(frames), *options, stream], check=True)
            capture = os.path.join(work, name + ".capture")
            env = dict(os.environ, BUILD_DIR=build, VA_CAPTURE=capture, CAPTURE_SO=capture_so)
            subprocess.run(["bash", os.path.join(ROOT, "tools/run_va_simulated.sh"), "sh", "-c",
                            'LD_PRELOAD="$LD_PRELOAD:$CAPTURE_SO" exec ffmpeg -hide_banner -loglevel error -nostdin '
                            '-threads 1 -hwaccel vaapi -hwaccel_device /dev/dri/renderD128 '
                            '-hwaccel_output_format vaapi -i "$0" -f null -', stream],
                           env=env, check=True, stdout=subprocess.DEVNULL)
            pictures = read_capture(capture)
            if not pictures:
                sys.exit(f"{name}: no pictures captured")
            folder = os.path.join(corpus, f"va_{codec}_convert")
            for i, (target, buffers) in enumerate(pictures[:SEEDS_PER_STREAM]):
                index = (target - SURFACE_BASE) & 0xFF
                write(folder, f"{name}_{i}", picture_seed(codec, index, buffers))
                if i == 0:
                    write(folder, f"{name}_{i}_0x", picture_seed(codec, index, buffers, before10=True))
            if codec == "jpeg":
                huffman = next(b for t, _, b in pictures[0][1] if t == HUFFMAN_TABLE)
                for label, data in huffman_seeds(huffman).items():
                    write(os.path.join(corpus, "video_jpeg_huffman"), f"{name}_{label}", data)
            print(f"{name}: {len(pictures)} pictures")


if __name__ == "__main__":
    main()
