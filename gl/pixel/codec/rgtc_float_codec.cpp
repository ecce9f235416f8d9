// The float RGTC codec: blocks to and from Texel4f, with an endpoint search
// of its own (the two endpoints refined against each value's nearest
// level). The pixel path itself converts RGTC through the 8-bit codec.
#include <cmath>
#include <cstring>

#include "gl/pixel/codec/rgtc_codec.h"

namespace {

constexpr float kC8[8] = {7 / 7.0f, 6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f, 0};
constexpr float kD8[8] = {0, 1 / 7.0f, 2 / 7.0f, 3 / 7.0f, 4 / 7.0f, 5 / 7.0f, 6 / 7.0f, 7 / 7.0f};
constexpr float kC6[8] = {5 / 5.0f, 4 / 5.0f, 3 / 5.0f, 2 / 5.0f, 1 / 5.0f, 0, 0, 0};
constexpr float kD6[8] = {0, 1 / 5.0f, 2 / 5.0f, 3 / 5.0f, 4 / 5.0f, 5 / 5.0f, 0, 0};

float level(float r0, float r1, bool eight, uint32_t index, float minimum) {
    index &= 7;
    if (index == 0) return r0;
    if (index == 1) return r1;
    if (eight) return (float(8 - index) * r0 + float(index - 1) * r1) / 7.0f;
    if (index == 6) return minimum;
    if (index == 7) return 1.0f;
    return (float(6 - index) * r0 + float(index - 1) * r1) / 5.0f;
}

// NaN goes to the low bound.
float clampTo(float v, float lower, float upper) { return v >= lower ? (v <= upper ? v : upper) : lower; }

void encodeChannel(const float values[16], bool isSigned, uint8_t* block) {
    const float m = isSigned ? -1.0f : 0.0f;
    float lo = values[0], hi = values[0];
    for (int i = 1; i < 16; ++i) {
        lo = values[i] < lo ? values[i] : lo;
        hi = values[i] > hi ? values[i] : hi;
    }
    const int levels = (hi != 1.0f && lo != m) ? 8 : 6;
    float x, y;
    rgtcFloatFitEndpoints(isSigned, &x, &y, values, levels);
    uint8_t fromX, fromY;
    if (isSigned) {
        fromX = uint8_t(floatToSnorm8(x));
        fromY = uint8_t(floatToSnorm8(y));
    } else {
        fromX = uint8_t(std::trunc(clampTo(x, 0, 1) * 255.0f));
        fromY = uint8_t(std::trunc(clampTo(y, 0, 1) * 255.0f));
    }
    memset(block, 0, 8);
    block[0] = levels == 8 ? fromY : fromX;
    block[1] = levels == 8 ? fromX : fromY;
    for (int i = 0; i < 16; ++i) {
        uint32_t best = 0;
        float bestDiff = 100000.0f;
        for (uint32_t k = 0; k < 8; ++k) {
            const float l = isSigned ? rgtcFloatLevelSigned(block, k) : rgtcFloatLevel(block, k);
            const float d = std::fabs(l - values[i]);
            if (d < bestDiff) {
                bestDiff = d;
                best = k;
            }
        }
        rgtcSetIndex(block, i, best);
    }
}

void channelOf(const Texel4f texels[16], int channel, float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = channel == 0 ? texels[i].r : texels[i].g;
}

}  // namespace

uint32_t rgtcGetIndex(const uint8_t* block, int i) {
    uint64_t word = 0;
    memcpy(&word, block, 8);
    return uint32_t((word >> (16 + 3 * (i & 15))) & 7);
}

void rgtcSetIndex(uint8_t* block, int i, uint32_t index) {
    uint64_t word = 0;
    memcpy(&word, block, 8);
    const int shift = 16 + 3 * (i & 15);
    word = (word & ~(uint64_t(7) << shift)) | uint64_t(index & 7) << shift;
    memcpy(block, &word, 8);
}

float rgtcFloatLevel(const uint8_t* block, uint32_t index) {
    const float r0 = block[0] / 255.0f, r1 = block[1] / 255.0f;
    return level(r0, r1, r1 < r0, index, 0.0f);
}

float rgtcFloatLevelSigned(const uint8_t* block, uint32_t index) {
    const int8_t b0 = int8_t(block[0]), b1 = int8_t(block[1]);
    const float r0 = (b0 == -128 ? -127 : b0) / 127.0f, r1 = (b1 == -128 ? -127 : b1) / 127.0f;
    return level(r0, r1, b1 < b0, index, -1.0f);
}

void rgtcFloatDecodeRedBlock(Texel4f texels[16], const uint8_t* block) {
    for (int i = 0; i < 16; ++i) texels[i] = Texel4f{rgtcFloatLevel(block, rgtcGetIndex(block, i)), 0, 0, 1};
}

void rgtcFloatDecodeSignedRedBlock(Texel4f texels[16], const uint8_t* block) {
    for (int i = 0; i < 16; ++i) texels[i] = Texel4f{rgtcFloatLevelSigned(block, rgtcGetIndex(block, i)), 0, 0, 1};
}

void rgtcFloatDecodeRedGreenBlock(const uint8_t* block, Texel4f texels[16]) {
    for (int i = 0; i < 16; ++i)
        texels[i] = Texel4f{rgtcFloatLevel(block, rgtcGetIndex(block, i)),
                            rgtcFloatLevel(block + 8, rgtcGetIndex(block + 8, i)), 0, 1};
}

void rgtcFloatDecodeSignedRedGreenBlock(const uint8_t* block, Texel4f texels[16]) {
    for (int i = 0; i < 16; ++i)
        texels[i] = Texel4f{rgtcFloatLevelSigned(block, rgtcGetIndex(block, i)),
                            rgtcFloatLevelSigned(block + 8, rgtcGetIndex(block + 8, i)), 0, 1};
}

void rgtcFloatEncodeRedBlock(const Texel4f texels[16], uint8_t* block) {
    float values[16];
    channelOf(texels, 0, values);
    encodeChannel(values, false, block);
}

void rgtcFloatEncodeSignedRedBlock(const Texel4f texels[16], uint8_t* block) {
    float values[16];
    channelOf(texels, 0, values);
    encodeChannel(values, true, block);
}

void rgtcFloatEncodeRedGreenBlock(const Texel4f texels[16], uint8_t* block) {
    float values[16];
    channelOf(texels, 0, values);
    encodeChannel(values, false, block);
    channelOf(texels, 1, values);
    encodeChannel(values, false, block + 8);
}

void rgtcFloatEncodeSignedRedGreenBlock(const Texel4f texels[16], uint8_t* block) {
    float values[16];
    channelOf(texels, 0, values);
    encodeChannel(values, true, block);
    channelOf(texels, 1, values);
    encodeChannel(values, true, block + 8);
}

void rgtcFloatFitEndpoints(bool isSigned, float* low, float* high, const float values[16], int levels) {
    const float m = isSigned ? -1.0f : 0.0f;
    const int S = levels == 6 ? 6 : 8;
    const float* C = S == 8 ? kC8 : kC6;
    const float* D = S == 8 ? kD8 : kD6;
    float x = 1.0f, y = m;
    for (int i = 0; i < 16; ++i) {
        const float v = values[i];
        if (S == 8) {
            if (v < x) x = v;
            if (v > y) y = v;
        } else {
            if (v > m && v < x) x = v;
            if (v < 1.0f && v > y) y = v;
        }
    }
    if (S == 6 && x == y) y = 1.0f;
    for (int round = 0; round < 8 && y - x >= 1.0f / 256.0f; ++round) {
        float P[8];
        for (int k = 0; k < S; ++k) P[k] = x * C[k] + y * D[k];
        if (S == 6) {
            P[6] = m;
            P[7] = 1.0f;
        }
        float dX = 0, dY = 0, sC = 0, sD = 0;
        const float scale = float(S - 1) / (y - x);
        for (int i = 0; i < 16; ++i) {
            const float v = values[i];
            const float t = (v - x) * scale;
            int k;
            if (t <= 0) {
                if (S == 6 && v <= x * 0.5f) continue;
                k = 0;
            } else if (t >= float(S - 1)) {
                if (S == 6 && v >= (y + 1) * 0.5f) continue;
                k = S - 1;
            } else if (t == t) {
                k = int(t + 0.5f);
            } else {
                continue;  // NaN takes no part
            }
            dX += C[k] * (P[k] - v);
            dY += D[k] * (P[k] - v);
            sC += C[k] * C[k];
            sD += D[k] * D[k];
        }
        if (sC > 0) x -= dX / sC;
        if (sD > 0) y -= dY / sD;
        if (x > y) {
            const float keep = x;
            x = y;
            y = keep;
        }
        if (dX * dX < 1.0f / 64.0f && dY * dY < 1.0f / 64.0f) break;
    }
    *low = clampTo(x, m, 1.0f);
    *high = clampTo(y, m, 1.0f);
}

int8_t floatToSnorm8(float value) {
    if (value != value) return 0;
    if (value > 1.0f) return 127;
    if (value < -1.0f) return -127;
    return int8_t(std::round(value * 127.0f));
}
