// Float-format, depth and stencil pack stages: halves and the packed float
// formats from their bit patterns (truncating, saturating at the largest
// finite value), depth as 24-bit fractions and the stencil byte of the
// depth-stencil formats.
#include <cmath>
#include <cstring>

#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

uint16_t floatToHalf(uint32_t b) {
    const uint32_t s = (b & 0x80000000u) >> 16;
    const uint32_t a = b & 0x7FFFFFFFu;
    const uint32_t e = a >> 23;
    if (e == 255) {
        if ((b & 0x7FFFFF) == 0) return uint16_t(s | 0x7C00);
        return uint16_t(s | 0x7C00 | (((b >> 3) | (b >> 13) | b) & 0x3FF));
    }
    if (a > 0x477FE000u) return uint16_t(s | 0x7BFF);
    if (a > 0x387FFFFFu) return uint16_t(s | ((a - 0x38000000u) >> 13));
    const uint32_t k = 113 - e;
    if (k > 23) return uint16_t(s);
    return uint16_t(s | ((((b & 0x7FFFFF) | 0x800000) >> k) >> 13));
}

// An unsigned small float: `drop` is 17 for the 11-bit fields, 18 for the
// 10-bit one; `nan`, `inf` and `max` its patterns.
uint32_t floatToSmall(uint32_t b, uint32_t drop, uint32_t nan, uint32_t inf, uint32_t max) {
    const uint32_t a = b & 0x7FFFFFFFu;
    const uint32_t e = a >> 23;
    if (a > 0x7F800000u) return nan;
    if (b & 0x80000000u) return 0;
    if (a == 0x7F800000u) return inf;
    if (a > 0x477FE000u) return max;
    if (a > 0x387FFFFFu) return (a - 0x38000000u) >> drop;
    const uint32_t k = 113 - e;
    if (k > 23) return 0;
    return (((b & 0x7FFFFF) | 0x800000) >> k) >> drop;
}

// floor(c / d + 0.5): the quotient in single precision, the rest in double.
uint32_t sharedMantissa(float c, float d) { return uint32_t(std::floor(double(c / d) + 0.5)); }

uint32_t depth24(float d) {
    const float scaled = d * 16777215.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 16777215.0f ? 0xFFFFFF : uint32_t(scaled);
}

uint32_t stencilByte(float s) {
    const double c = !(s >= 0.0f) ? 0.0 : s > 1.0f ? 1.0 : double(s);
    return uint32_t(std::fma(255.0, c, 0.5)) & 0xFF;
}

template <typename Fn>
void eachWord(const PixelImage* image, const void* input, void* output, int32_t inPerPixel, Fn fn) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += inPerPixel, out += 4) {
        const uint32_t word = fn(in);
        memcpy(out, &word, 4);
    }
}

}  // namespace

uint32_t packRGB9E5(const float* rgb) {
    float c[3];
    for (int i = 0; i < 3; ++i) {
        const float v = rgb[i];
        c[i] = !(v >= 1.1920929e-7f) ? 0.0f : v >= 65408.0f ? 65408.0f : v;
    }
    const float m = c[1] < c[0] ? (c[0] > c[2] ? c[0] : c[2]) : (c[1] > c[2] ? c[1] : c[2]);
    const int32_t f = int32_t(bitsOfFloat(m) >> 23 & 0xFF);
    float d;
    int32_t q, k;
    if (f - 127 < -16) {
        d = std::ldexp(1.0f, -24);
        q = 0;
        k = -16;
    } else {
        q = f - 111;
        k = f - 127;
        d = f >= 135 ? std::ldexp(1.0f, f - 135) : float(1.0 / std::ldexp(1.0, 135 - f));
    }
    if (sharedMantissa(m, d) == 512) {
        d = 2.0f * d;
        q = k + 17;
    }
    uint32_t word = uint32_t(q & 31) << 27;
    for (int i = 0; i < 3; ++i) word |= (sharedMantissa(c[i], d) & 511) << (9 * i);
    return word;
}

void stagePackHalf(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint32_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int64_t n = spanElements(image->pixelsPerCall, image->dstElements);
    for (int64_t i = 0; i < n; ++i) {
        const uint16_t h = floatToHalf(in[i]);
        memcpy(out + 2 * i, &h, 2);
    }
}

void stagePackR11G11B10F(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 3, [](const float* c) {
        return floatToSmall(bitsOfFloat(c[0]), 17, 0x7C1, 0x7C0, 0x7BF) |
               floatToSmall(bitsOfFloat(c[1]), 17, 0x7C1, 0x7C0, 0x7BF) << 11 |
               floatToSmall(bitsOfFloat(c[2]), 18, 0x3E1, 0x3E0, 0x3DF) << 22;
    });
}

void stagePackRGB9E5(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 3, packRGB9E5);
}

void stagePackDepth24Low(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 1, [](const float* d) { return depth24(d[0]); });
}

void stagePackDepth24LowFromPairs(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 2, [](const float* d) { return depth24(d[0]); });
}

void stagePackDepth24High(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 1, [](const float* d) { return depth24(d[0]) << 8; });
}

void stagePackDepth24HighFromPairs(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 2, [](const float* d) { return depth24(d[0]) << 8; });
}

void stagePackDepth24Stencil8(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 2, [](const float* d) { return depth24(d[0]) << 8 | stencilByte(d[1]); });
}

void stagePackDepth24NoStencil(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 1, [](const float* d) { return depth24(d[0]) << 8; });
}

void stageStencilOfPairs(GLContext*, PixelImage* image, const void* input, void* output) {
    eachWord(image, input, output, 2, [](const float* d) { return stencilByte(d[1]); });
}

void stagePackDepth32FStencil8(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += 2, out += 8) {
        memcpy(out, in, 4);
        out[4] = uint8_t(stencilByte(in[1]));
    }
}
