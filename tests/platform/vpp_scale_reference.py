#!/usr/bin/env python3
"""The video processor's scaling of NV12 frames, computed here from the
picture sizes as the VA driver programs the scaler (the bicubic or the
bilinear filter, ratio, initial phase and step of each direction) and as
the simulated engine filters (bicubic: a cubic convolution of a = -1/2 at
64 phases, weights summing to 2^19; bilinear downscale: the average of the
span each output sample covers; the horizontal pass kept in 1/64 of a
sample), to compare the engine's frames with byte for byte; then, with --against, how far another scaler's frames
lie from them (mean and largest difference of the samples).

    vpp_scale_reference.py SW SH DW DH IN.nv12 OUT.nv12
    vpp_scale_reference.py --against MEAN DW DH A.nv12 B.nv12

With --rgb it gives the conversion of NV12 frames into four-byte RGB
instead (bgra or rgba byte order): the BT.601 matrix of limited range in
the converter's fixed point (coefficients and offsets times 1024, cut
towards zero), half a step added, U and V of each pixel's 2x2 block,
alpha 255:

    vpp_scale_reference.py --rgb bgra|rgba W H IN.nv12 OUT

With --bob it gives the deinterlacer's bob of NV12 frames: the rows of the
field kept (0 top, 1 bottom), the other rows of each plane the average of
their neighbours in the field (rounded up at a half; the nearest one at
the plane's edges):

    vpp_scale_reference.py --bob FIELD W H IN.nv12 OUT.nv12

With --procamp the colour balance of NV12 frames (VA's brightness,
contrast, hue and saturation) as the driver turns it into the YUV
adjustment's fixed point and as the engine applies it to 10-bit samples:

    vpp_scale_reference.py --procamp BRIGHTNESS CONTRAST HUE SATURATION W H IN.nv12 OUT.nv12

With --from-rgb the conversion of RGBA frames into NV12 by the front
converter: the BT.601 matrix of limited range in its fixed point
(coefficients times 1024, cut towards zero; offsets 16 and 128), half a
step added, U and V of each 2x2 block the mean of its four pixels':

    vpp_scale_reference.py --from-rgb W H IN.rgba OUT.nv12

With --from-rgb-422 the conversion of RGBA or BGRA frames into YUYV: the
BT.709 matrix of limited range (0.183, 0.614, 0.062; -0.101, -0.339,
0.439; 0.439, -0.399, -0.040) in the same fixed point, U and V of each
pair of pixels the mean of the two:

    vpp_scale_reference.py --from-rgb-422 rgba|bgra W H IN OUT.yuyv

With --yuyv the conversion of NV12 frames into YUYV: each pixel's luma
and, of its pair, the U or the V of the 4:2:0 chroma row it lies in:

    vpp_scale_reference.py --yuyv W H IN.nv12 OUT.yuyv

With --blend the blend of NV12 pictures of OW x OH (already scaled) over
W x H NV12 frames at (X, Y) by a global alpha (VA_BLEND_GLOBAL_ALPHA, the
driver's planar alpha of round(alpha x 255)): each sample, luma and chroma
alike, (a S + (255 - a) D + 127) / 255 cut towards zero:

    vpp_scale_reference.py --blend ALPHA X Y W H OW OH MAIN.nv12 OVER.nv12 OUT.nv12
"""
import math
import struct
import sys


def bicubic(sw, sh, dw, dh):
    """Whether the driver keeps the bicubic filter it is asked for."""
    if sw < dw or sh < dh:
        return True
    return not (sw > 2 * dw or sh > 2 * dh or sw < 4 or sh < 4 or sw - dw < 3 or sh - dh < 3)


def axis(s, d, cubic, horizontal):
    """(mode, ratio, phase, step) of one direction."""
    if s == d:
        return 0, 0, 0, 0
    if s > d:
        r = (s * (1 << 18) // d) >> 7
        if not cubic:
            q = d * (1 << 14) // s
            step = q & 0x7FF if r > 0x4000 else (q & 0x3FFF) >> (1 if r > 0x2000 else 2 if r > 0x1000 else 3)
            return 3, r, 0, step
        phase = ((r >> 1) - 1024) & 0x3FFF
        return 3, r, 1 if horizontal and phase == 0 else phase, 0
    r = ((s * (1 << 18) // d) >> 3) & 0x7FFF
    return 2, r, (0x8000 - ((0x8000 - r) >> 1)) & 0x7FFF, 0


def taps(a, cubic, k):
    """(first source sample, weights, their scale's power of two)."""
    mode, r, phase, step = a
    if mode == 3 and not cubic:
        start, end = phase + k * r, phase + (k + 1) * r
        first = start >> 11
        w, i = [], first
        while i * 2048 < end:
            w.append((min(end, (i + 1) * 2048) - max(start, i * 2048)) * step)
            i += 1
        return first, w, 22 + (3 if r > 0x4000 else 2 if r > 0x2000 else 1 if r > 0x1000 else 0)
    p = (phase + k * r - 32768) >> 4 if mode == 2 else phase + k * r
    t = (p & 2047) >> 5
    t2, t3 = t * t, t * t * t
    return (p >> 11) - 1, [-t3 + 128 * t2 - 4096 * t, 3 * t3 - 320 * t2 + 524288, -3 * t3 + 256 * t2 + 4096 * t,
                           t3 - 64 * t2], 19


def scale(plane, sw, sh, dw, dh, h, v, cubic):
    rows = []
    across = [taps(h, cubic, x) for x in range(dw)] if h[0] else None
    for y in range(sh):
        line = plane[y * sw:(y + 1) * sw]
        if not h[0]:
            rows.append([s << 6 for s in line])
            continue
        out = []
        for first, w, shift in across:
            total = sum(w[k] * line[min(max(first + k, 0), sw - 1)] for k in range(len(w)))
            out.append((total + (1 << (shift - 7))) >> (shift - 6))
        rows.append(out)
    result = bytearray()
    for y in range(dh):
        if not v[0]:
            values = [(s + 32) >> 6 for s in rows[y]]
        else:
            first, w, shift = taps(v, cubic, y)
            src = [rows[min(max(first + k, 0), sh - 1)] for k in range(len(w))]
            values = [(sum(wk * c for wk, c in zip(w, column)) + (1 << (shift + 5))) >> (shift + 6)
                      for column in zip(*src)]
        result += bytes(min(max(x, 0), 255) for x in values)
    return result


def frames(data, w, h):
    n = w * h * 3 // 2
    return [data[k:k + n] for k in range(0, len(data) - n + 1, n)]


def to_rgb(order, w, h, data):
    def fixed(x):
        return int(x * 1024)  # cut towards zero
    # R, G, B rows over (Y, U, V) and their offsets.
    y, rv, gu, gv, bu = 1.164, 1.596, -0.391, -0.813, 2.018
    matrix = [(fixed(y), 0, fixed(rv)), (fixed(y), fixed(gu), fixed(gv)), (fixed(y), fixed(bu), 0)]
    offset = [fixed(-16 * y - 128 * rv), fixed(-16 * y - 128 * gu - 128 * gv), fixed(-16 * y - 128 * bu)]
    out = bytearray()
    for f in frames(data, w, h):
        for row in range(h):
            for col in range(w):
                c = w * h + (row // 2) * w + (col & ~1)
                sample = (f[row * w + col], f[c], f[c + 1])
                rgb = [min(max((sum(m * s for m, s in zip(matrix[k], sample)) + offset[k] + 512) >> 10, 0), 255)
                       for k in range(3)]
                out += bytes([rgb[2], rgb[1], rgb[0], 255] if order == "bgra" else [rgb[0], rgb[1], rgb[2], 255])
    return out


def bob(field, w, h, data):
    def plane(rows, width, height):
        out = bytearray(width * height)
        for y in range(height):
            if y % 2 == field:
                out[y * width:(y + 1) * width] = rows[y * width:(y + 1) * width]
                continue
            above = y - 1 if y >= 1 else y + 1
            below = y + 1 if y + 1 < height else y - 1
            for x in range(width):
                out[y * width + x] = (rows[above * width + x] + rows[below * width + x] + 1) >> 1
        return out
    out = bytearray()
    for f in frames(data, w, h):
        out += plane(f[:w * h], w, h) + plane(f[w * h:], w, h // 2)
    return bytes(out)


def fixed(a, b, x):
    """The driver's float into a fixed-point field of a integer and b
    fraction bits (two's complement in a + b + 1 bits when negative)."""
    x = struct.unpack("f", struct.pack("f", x))[0]
    w = a + b
    if x >= 0:
        return (1 << w) - 1 if x >= (1 << a) else int(x * (1 << b)) & ((1 << w) - 1)
    if -x >= (1 << a):
        return 1 << w
    return (1 << (w + 1)) - (int(-x * (1 << b)) & ((1 << w) - 1))


def signed(v, bits):
    return v - (1 << bits) if v & (1 << (bits - 1)) else v


def procamp(brightness, contrast, hue, saturation, w, h, data):
    f32 = lambda x: struct.unpack("f", struct.pack("f", x))[0]
    c = f32(contrast)
    k = min(c * f32(saturation), 15.0)
    t = f32(hue) * 0.017453292222222222
    ya0 = fixed(4, 8, c)
    yb0 = signed(fixed(11, 2, f32(brightness) + (1.0 - c) * 64.0), 14)
    a0 = signed(fixed(4, 10, k * math.cos(t)), 15)
    a1 = signed(fixed(4, 10, k * math.sin(t)), 15)
    ub0 = signed(fixed(11, 2, 512.0 - 512.0 * k * (math.cos(t) + math.sin(t))), 14)
    vb0 = signed(fixed(11, 2, 512.0 + 512.0 * k * (math.sin(t) - math.cos(t))), 14)
    clamp = lambda v: max(0, min(1023, v))
    eight = lambda v10: min((v10 + 2) >> 2, 255)
    luma = bytes(eight(clamp((y * 4 * ya0 * 4 + yb0 * 256 + 512) >> 10)) for y in range(256))
    out = bytearray()
    for f in frames(data, w, h):
        out += f[:w * h].translate(luma)
        uv = bytearray(f[w * h:])
        for i in range(0, len(uv), 2):
            u, v = uv[i] * 4, uv[i + 1] * 4
            uv[i] = eight(clamp((a0 * u + a1 * v + ub0 * 256 + 512) >> 10))
            uv[i + 1] = eight(clamp((a0 * v - a1 * u + vb0 * 256 + 512) >> 10))
        out += uv
    return bytes(out)


def blend(alpha, x0, y0, w, h, ow, oh, main_data, over_data):
    a = int(alpha * 255 + 0.5)
    out = bytearray()
    for d, s in zip(frames(main_data, w, h), frames(over_data, ow, oh)):
        d = bytearray(d)
        for y in range(oh):
            for x in range(ow):
                k = (y0 + y) * w + x0 + x
                d[k] = (a * s[y * ow + x] + (255 - a) * d[k] + 127) // 255
        for y in range(oh // 2):
            for x in range(ow):
                k = w * h + (y0 // 2 + y) * w + x0 + x
                d[k] = (a * s[ow * oh + y * ow + x] + (255 - a) * d[k] + 127) // 255
        out += d
    return bytes(out)


def from_rgb(w, h, data):
    def fixed(x):
        return int(x * 1024)  # cut towards zero
    rows = [(0.257, 0.504, 0.098), (-0.148, -0.291, 0.439), (0.439, -0.368, -0.071)]
    matrix = [tuple(fixed(c) for c in row) for row in rows]
    offset = [16 * 1024, 128 * 1024, 128 * 1024]
    out = bytearray()
    n = w * h * 4
    for k in range(0, len(data) - n + 1, n):
        f = data[k:k + n]

        def value(x, y, r):
            p = (y * w + x) * 4
            return sum(matrix[r][c] * f[p + c] for c in range(3)) + offset[r]
        out += bytes(min(max((value(x, y, 0) + 512) >> 10, 0), 255) for y in range(h) for x in range(w))
        for y in range(0, h, 2):
            for x in range(0, w, 2):
                for r in (1, 2):
                    total = value(x, y, r) + value(x + 1, y, r) + value(x, y + 1, r) + value(x + 1, y + 1, r)
                    out.append(min(max((total + 2048) >> 12, 0), 255))
    return bytes(out)


def from_rgb_422(order, w, h, data):
    def fixed(x):
        return int(x * 1024)  # cut towards zero
    rows = [(0.183, 0.614, 0.062), (-0.101, -0.339, 0.439), (0.439, -0.399, -0.040)]
    matrix = [tuple(fixed(c) for c in row) for row in rows]
    offset = [16 * 1024, 128 * 1024, 128 * 1024]
    red, blue = (0, 2) if order == "rgba" else (2, 0)
    out = bytearray()
    n = w * h * 4
    for k in range(0, len(data) - n + 1, n):
        f = data[k:k + n]

        def value(x, y, r):
            p = (y * w + x) * 4
            rgb = (f[p + red], f[p + 1], f[p + blue])
            return sum(matrix[r][c] * rgb[c] for c in range(3)) + offset[r]
        for y in range(h):
            for x in range(0, w, 2):
                u = min(max((value(x, y, 1) + value(x + 1, y, 1) + 1024) >> 11, 0), 255)
                v = min(max((value(x, y, 2) + value(x + 1, y, 2) + 1024) >> 11, 0), 255)
                y0 = min(max((value(x, y, 0) + 512) >> 10, 0), 255)
                y1 = min(max((value(x + 1, y, 0) + 512) >> 10, 0), 255)
                out += bytes((y0, u, y1, v))
    return bytes(out)


def to_yuyv(w, h, data):
    out = bytearray()
    for f in frames(data, w, h):
        for y in range(h):
            row = f[w * h + (y // 2) * w:w * h + (y // 2) * w + w]
            for x in range(w):
                out += bytes((f[y * w + x], row[x]))
    return bytes(out)


def main():
    if sys.argv[1] == "--from-rgb":
        w, h = int(sys.argv[2]), int(sys.argv[3])
        open(sys.argv[5], "wb").write(from_rgb(w, h, open(sys.argv[4], "rb").read()))
        return 0
    if sys.argv[1] == "--from-rgb-422":
        order, w, h = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
        open(sys.argv[6], "wb").write(from_rgb_422(order, w, h, open(sys.argv[5], "rb").read()))
        return 0
    if sys.argv[1] == "--yuyv":
        w, h = int(sys.argv[2]), int(sys.argv[3])
        open(sys.argv[5], "wb").write(to_yuyv(w, h, open(sys.argv[4], "rb").read()))
        return 0
    if sys.argv[1] == "--blend":
        alpha = float(sys.argv[2])
        x, y, w, h, ow, oh = map(int, sys.argv[3:9])
        data = [open(name, "rb").read() for name in sys.argv[9:11]]
        open(sys.argv[11], "wb").write(blend(alpha, x, y, w, h, ow, oh, data[0], data[1]))
        return 0
    if sys.argv[1] == "--bob":
        field, w, h = map(int, sys.argv[2:5])
        open(sys.argv[6], "wb").write(bob(field, w, h, open(sys.argv[5], "rb").read()))
        return 0
    if sys.argv[1] == "--procamp":
        b, c, hue, sat = map(float, sys.argv[2:6])
        w, h = int(sys.argv[6]), int(sys.argv[7])
        open(sys.argv[9], "wb").write(procamp(b, c, hue, sat, w, h, open(sys.argv[8], "rb").read()))
        return 0
    if sys.argv[1] == "--rgb":
        order, w, h = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
        open(sys.argv[6], "wb").write(to_rgb(order, w, h, open(sys.argv[5], "rb").read()))
        return 0
    if sys.argv[1] == "--against":
        limit, dw, dh = float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
        a, b = open(sys.argv[5], "rb").read(), open(sys.argv[6], "rb").read()
        if len(a) != len(b) or not a:
            print("the frames differ in number")
            return 1
        diffs = [abs(x - y) for x, y in zip(a, b)]
        mean = sum(diffs) / len(diffs)
        print("mean difference %.2f, largest %d" % (mean, max(diffs)))
        return 0 if mean <= limit else 1
    sw, sh, dw, dh = map(int, sys.argv[1:5])
    cubic = bicubic(sw, sh, dw, dh)
    h, v = axis(sw, dw, cubic, True), axis(sh, dh, cubic, False)
    out = bytearray()
    for f in frames(open(sys.argv[5], "rb").read(), sw, sh):
        luma = f[:sw * sh]
        chroma = f[sw * sh:]
        out += scale(luma, sw, sh, dw, dh, h, v, cubic)
        u = scale(chroma[0::2], sw // 2, sh // 2, dw // 2, dh // 2, h, v, cubic)
        w = scale(chroma[1::2], sw // 2, sh // 2, dw // 2, dh // 2, h, v, cubic)
        uv = bytearray(len(u) * 2)
        uv[0::2], uv[1::2] = u, w
        out += uv
    open(sys.argv[6], "wb").write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
