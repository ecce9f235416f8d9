// The ETC2 and EAC block decoders: ETC1's individual and differential
// modes, ETC2's T, H and planar modes (the differential mode's overflows),
// the punch-through alpha form, and the EAC alpha and 11-bit channels.
#include <algorithm>
#include <cstring>

#include "core/services/texture_block_decode.h"

namespace {

uint64_t bigEndian64(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | b[i];
    return v;
}

uint32_t field(uint64_t word, uint32_t high, uint32_t count) {
    return uint32_t((word >> (high + 1 - count)) & ((uint64_t(1) << count) - 1));
}

uint8_t clampByte(int v) { return uint8_t(std::min(std::max(v, 0), 255)); }
uint8_t extend4(uint32_t v) { return uint8_t(v << 4 | v); }
uint8_t extend5(uint32_t v) { return uint8_t(v << 3 | v >> 2); }
uint8_t extend6(uint32_t v) { return uint8_t(v << 2 | v >> 4); }
uint8_t extend7(uint32_t v) { return uint8_t(v << 1 | v >> 6); }

constexpr int kIntensity[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
constexpr int kDistance[8] = {3, 6, 11, 16, 23, 32, 41, 64};

constexpr int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// The 2-bit index of texel (x, y): its high bit in bits 16-31, its low bit
// in bits 0-15, the texels column after column.
uint32_t texelIndex(uint64_t word, uint32_t x, uint32_t y) {
    const uint32_t i = x * 4 + y;
    return uint32_t((word >> (16 + i)) & 1) << 1 | uint32_t((word >> i) & 1);
}

void put(uint8_t* texels, uint32_t x, uint32_t y, const int rgb[3], uint8_t alpha) {
    uint8_t* t = texels + 4 * (y * 4 + x);
    for (int c = 0; c < 3; ++c) t[c] = clampByte(rgb[c]);
    t[3] = alpha;
}

// The T and H modes: four paint colours chosen by the texel index directly;
// index 2 of a punch-through block that is not opaque is transparent.
void paintBlock(uint64_t word, const int paint[4][3], bool transparentTwo, uint8_t* texels) {
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y) {
            const uint32_t index = texelIndex(word, x, y);
            if (transparentTwo && index == 2) {
                const int black[3] = {0, 0, 0};
                put(texels, x, y, black, 0);
            } else {
                put(texels, x, y, paint[index], 255);
            }
        }
}

void planarBlock(uint64_t w, uint8_t* texels) {
    const int o[3] = {extend6(field(w, 62, 6)), extend7(field(w, 56, 1) << 6 | field(w, 54, 6)),
                      extend6(field(w, 48, 1) << 5 | field(w, 44, 2) << 3 | field(w, 41, 3))};
    const int h[3] = {extend6(field(w, 38, 5) << 1 | field(w, 32, 1)), extend7(field(w, 31, 7)),
                      extend6(field(w, 24, 6))};
    const int v[3] = {extend6(field(w, 18, 6)), extend7(field(w, 12, 7)), extend6(field(w, 5, 6))};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            int rgb[3];
            for (int c = 0; c < 3; ++c) rgb[c] = (x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2;
            put(texels, uint32_t(x), uint32_t(y), rgb, 255);
        }
}

// EAC's 3-bit index of texel (x, y): 48 bits from bit 47 down, the texels
// column after column.
uint32_t eacIndex(uint64_t word, uint32_t x, uint32_t y) { return uint32_t((word >> (45 - 3 * (x * 4 + y))) & 7); }

}  // namespace

void etc2DecodeColourBlock(const uint8_t* block, bool punchthrough, uint8_t texels[64]) {
    const uint64_t w = bigEndian64(block);
    const bool differential = punchthrough || field(w, 33, 1);
    const bool opaque = !punchthrough || field(w, 33, 1);
    const bool flip = field(w, 32, 1);
    int base[2][3];
    if (!differential) {
        for (int c = 0; c < 3; ++c) {
            base[0][c] = extend4(field(w, 63 - 8 * uint32_t(c), 4));
            base[1][c] = extend4(field(w, 59 - 8 * uint32_t(c), 4));
        }
    } else {
        int five[3], delta[3];
        for (int c = 0; c < 3; ++c) {
            five[c] = int(field(w, 63 - 8 * uint32_t(c), 5));
            delta[c] = int(int32_t(field(w, 58 - 8 * uint32_t(c), 3) << 29) >> 29);
        }
        if (five[0] + delta[0] < 0 || five[0] + delta[0] > 31) {
            // T mode.
            const int c1[3] = {extend4(field(w, 60, 2) << 2 | field(w, 57, 2)), extend4(field(w, 55, 4)),
                               extend4(field(w, 51, 4))};
            const int c2[3] = {extend4(field(w, 47, 4)), extend4(field(w, 43, 4)), extend4(field(w, 39, 4))};
            const int d = kDistance[field(w, 35, 2) << 1 | field(w, 32, 1)];
            int paint[4][3];
            for (int c = 0; c < 3; ++c) {
                paint[0][c] = c1[c];
                paint[1][c] = c2[c] + d;
                paint[2][c] = c2[c];
                paint[3][c] = c2[c] - d;
            }
            paintBlock(w, paint, !opaque, texels);
            return;
        }
        if (five[1] + delta[1] < 0 || five[1] + delta[1] > 31) {
            // H mode.
            const uint32_t r1 = field(w, 62, 4), g1 = field(w, 58, 3) << 1 | field(w, 52, 1),
                           b1 = field(w, 51, 1) << 3 | field(w, 49, 3);
            const uint32_t r2 = field(w, 46, 4), g2 = field(w, 42, 4), b2 = field(w, 38, 4);
            const int c1[3] = {extend4(r1), extend4(g1), extend4(b1)};
            const int c2[3] = {extend4(r2), extend4(g2), extend4(b2)};
            const uint32_t order = (r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2) ? 1 : 0;
            const int d = kDistance[field(w, 34, 1) << 2 | field(w, 32, 1) << 1 | order];
            int paint[4][3];
            for (int c = 0; c < 3; ++c) {
                paint[0][c] = c1[c] + d;
                paint[1][c] = c1[c] - d;
                paint[2][c] = c2[c] + d;
                paint[3][c] = c2[c] - d;
            }
            paintBlock(w, paint, !opaque, texels);
            return;
        }
        if (five[2] + delta[2] < 0 || five[2] + delta[2] > 31) {
            planarBlock(w, texels);
            return;
        }
        for (int c = 0; c < 3; ++c) {
            base[0][c] = extend5(uint32_t(five[c]));
            base[1][c] = extend5(uint32_t(five[c] + delta[c]));
        }
    }
    const uint32_t table[2] = {field(w, 39, 3), field(w, 36, 3)};
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y) {
            const uint32_t sub = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
            const uint32_t index = texelIndex(w, x, y);
            if (!opaque && index == 2) {
                const int black[3] = {0, 0, 0};
                put(texels, x, y, black, 0);
                continue;
            }
            // Indices 0, 1, 2, 3: +a, +b, -a, -b; a block that is not
            // opaque reads index 0 as the base colour itself.
            const int* t = kIntensity[table[sub]];
            const int modifier = (!opaque && index == 0) ? 0 : (index & 2 ? -1 : 1) * t[index & 1];
            int rgb[3];
            for (int c = 0; c < 3; ++c) rgb[c] = base[sub][c] + modifier;
            put(texels, x, y, rgb, 255);
        }
}

void eacDecodeAlphaBlock(const uint8_t* block, uint8_t texels[64]) {
    const uint64_t w = bigEndian64(block);
    const int base = int(field(w, 63, 8)), multiplier = int(field(w, 55, 4));
    const int* modifiers = kEacModifiers[field(w, 51, 4)];
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y)
            texels[4 * (y * 4 + x) + 3] = clampByte(base + modifiers[eacIndex(w, x, y)] * multiplier);
}

void eacDecodeUnsigned11Block(const uint8_t* block, uint16_t values[16]) {
    const uint64_t w = bigEndian64(block);
    const int base = int(field(w, 63, 8)), multiplier = int(field(w, 55, 4));
    const int* modifiers = kEacModifiers[field(w, 51, 4)];
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y) {
            const int m = modifiers[eacIndex(w, x, y)];
            const int v = std::min(std::max(base * 8 + 4 + (multiplier ? m * multiplier * 8 : m), 0), 2047);
            values[y * 4 + x] = uint16_t(v << 5 | v >> 6);
        }
}

void eacDecodeSigned11Block(const uint8_t* block, int16_t values[16]) {
    const uint64_t w = bigEndian64(block);
    const int base = std::max(int(int8_t(field(w, 63, 8))), -127), multiplier = int(field(w, 55, 4));
    const int* modifiers = kEacModifiers[field(w, 51, 4)];
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y) {
            const int m = modifiers[eacIndex(w, x, y)];
            const int v = std::min(std::max(base * 8 + (multiplier ? m * multiplier * 8 : m), -1023), 1023);
            const int magnitude = v < 0 ? -v : v;
            const int wide = magnitude << 5 | magnitude >> 5;
            values[y * 4 + x] = int16_t(v < 0 ? -wide : wide);
        }
}
