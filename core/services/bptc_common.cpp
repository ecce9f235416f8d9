// Half-precision conversion, block bits, BC6H endpoint arithmetic and the
// BPTC tables.
#include "core/services/bptc_common.h"

#include <array>
#include <cstring>

namespace {

uint32_t bitsOf(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

float floatOf(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

// Rounds a value whose 13 low bits are dropped to nearest even.
uint32_t roundDrop13(uint32_t v) { return (v + 0xFFF + ((v >> 13) & 1)) >> 13; }

// The header of each mode as the standard writes it: runs of one field's
// bits, x[hi:lo], the stream meeting bit lo first (a run written [10:15]
// thus meets bit 15 first).
enum : uint8_t {
    M = kBc6hFieldMode,
    D = kBc6hFieldPartition,
    R0 = kBc6hFieldRed,
    R1,
    R2,
    R3,
    G0 = kBc6hFieldGreen,
    G1,
    G2,
    G3,
    B0 = kBc6hFieldBlue,
    B1,
    B2,
    B3,
};
struct Run {
    uint8_t field, hi, lo;
};
constexpr int kMaxRuns = 28;
using Runs = Run[kMaxRuns];

constexpr Runs kHeaderRuns[kBc6hModeCount] = {
    // 0x00: base 10, differences 5 5 5
    {{M, 1, 0},  {G2, 4, 4}, {B2, 4, 4}, {B3, 4, 4}, {R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0},
     {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0},
     {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}, {D, 4, 0}},
    // 0x01: base 7, differences 6 6 6
    {{M, 1, 0},  {G2, 5, 5}, {G3, 4, 4}, {G3, 5, 5}, {R0, 6, 0}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 6, 0},
     {B2, 5, 5}, {B3, 2, 2}, {G2, 4, 4}, {B0, 6, 0}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 5, 0}, {G2, 3, 0},
     {G1, 5, 0}, {G3, 3, 0}, {B1, 5, 0}, {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0}, {D, 4, 0}},
    // 0x02: base 11, differences 5 4 4
    {{M, 4, 0},  {R0, 9, 0},   {G0, 9, 0}, {B0, 9, 0}, {R1, 4, 0}, {R0, 10, 10}, {G2, 3, 0},
     {G1, 3, 0}, {G0, 10, 10}, {B3, 0, 0}, {G3, 3, 0}, {B1, 3, 0}, {B0, 10, 10}, {B3, 1, 1},
     {B2, 3, 0}, {R2, 4, 0},   {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}, {D, 4, 0}},
    // 0x06: base 11, differences 4 5 4
    {{M, 4, 0},  {R0, 9, 0},   {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0},   {R0, 10, 10}, {G3, 4, 4}, {G2, 3, 0},
     {G1, 4, 0}, {G0, 10, 10}, {G3, 3, 0}, {B1, 3, 0}, {B0, 10, 10}, {B3, 1, 1},   {B2, 3, 0}, {R2, 3, 0},
     {B3, 0, 0}, {B3, 2, 2},   {R3, 3, 0}, {G2, 4, 4}, {B3, 3, 3},   {D, 4, 0}},
    // 0x0A: base 11, differences 4 4 5
    {{M, 4, 0},  {R0, 9, 0},   {G0, 9, 0}, {B0, 9, 0}, {R1, 3, 0}, {R0, 10, 10}, {B2, 4, 4}, {G2, 3, 0},
     {G1, 3, 0}, {G0, 10, 10}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0}, {B0, 10, 10}, {B2, 3, 0}, {R2, 3, 0},
     {B3, 1, 1}, {B3, 2, 2},   {R3, 3, 0}, {B3, 4, 4}, {B3, 3, 3}, {D, 4, 0}},
    // 0x0E: base 9, differences 5 5 5
    {{M, 4, 0},  {R0, 8, 0}, {B2, 4, 4}, {G0, 8, 0}, {G2, 4, 4}, {B0, 8, 0}, {B3, 4, 4},
     {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0}, {B1, 4, 0},
     {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}, {D, 4, 0}},
    // 0x12: base 8, differences 6 5 5
    {{M, 4, 0},  {R0, 7, 0}, {G3, 4, 4}, {B2, 4, 4}, {G0, 7, 0}, {B3, 2, 2}, {G2, 4, 4},
     {B0, 7, 0}, {B3, 3, 3}, {B3, 4, 4}, {R1, 5, 0}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0},
     {G3, 3, 0}, {B1, 4, 0}, {B3, 1, 1}, {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0}, {D, 4, 0}},
    // 0x16: base 8, differences 5 6 5
    {{M, 4, 0},  {R0, 7, 0}, {B3, 0, 0}, {B2, 4, 4}, {G0, 7, 0}, {G2, 5, 5}, {G2, 4, 4}, {B0, 7, 0},
     {G3, 5, 5}, {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 5, 0}, {G3, 3, 0}, {B1, 4, 0},
     {B3, 1, 1}, {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}, {D, 4, 0}},
    // 0x1A: base 8, differences 5 5 6
    {{M, 4, 0},  {R0, 7, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 7, 0}, {B2, 5, 5}, {G2, 4, 4}, {B0, 7, 0},
     {B3, 5, 5}, {B3, 4, 4}, {R1, 4, 0}, {G3, 4, 4}, {G2, 3, 0}, {G1, 4, 0}, {B3, 0, 0}, {G3, 3, 0},
     {B1, 5, 0}, {B2, 3, 0}, {R2, 4, 0}, {B3, 2, 2}, {R3, 4, 0}, {B3, 3, 3}, {D, 4, 0}},
    // 0x1E: 6 bits each, no differences
    {{M, 4, 0},  {R0, 5, 0}, {G3, 4, 4}, {B3, 0, 0}, {B3, 1, 1}, {B2, 4, 4}, {G0, 5, 0}, {G2, 5, 5}, {B2, 5, 5},
     {B3, 2, 2}, {G2, 4, 4}, {B0, 5, 0}, {G3, 5, 5}, {B3, 3, 3}, {B3, 5, 5}, {B3, 4, 4}, {R1, 5, 0}, {G2, 3, 0},
     {G1, 5, 0}, {G3, 3, 0}, {B1, 5, 0}, {B2, 3, 0}, {R2, 5, 0}, {R3, 5, 0}, {D, 4, 0}},
    // 0x03: 10 bits each, no differences
    {{M, 4, 0}, {R0, 9, 0}, {G0, 9, 0}, {B0, 9, 0}, {R1, 9, 0}, {G1, 9, 0}, {B1, 9, 0}},
    // 0x07: base 11, differences 9
    {{M, 4, 0},
     {R0, 9, 0},
     {G0, 9, 0},
     {B0, 9, 0},
     {R1, 8, 0},
     {R0, 10, 10},
     {G1, 8, 0},
     {G0, 10, 10},
     {B1, 8, 0},
     {B0, 10, 10}},
    // 0x0B: base 12, differences 8; the top base bits run downwards
    {{M, 4, 0},
     {R0, 9, 0},
     {G0, 9, 0},
     {B0, 9, 0},
     {R1, 7, 0},
     {R0, 10, 11},
     {G1, 7, 0},
     {G0, 10, 11},
     {B1, 7, 0},
     {B0, 10, 11}},
    // 0x0F: base 16, differences 4; the top base bits run downwards
    {{M, 4, 0},
     {R0, 9, 0},
     {G0, 9, 0},
     {B0, 9, 0},
     {R1, 3, 0},
     {R0, 10, 15},
     {G1, 3, 0},
     {G0, 10, 15},
     {B1, 3, 0},
     {B0, 10, 15}},
};

struct HeaderTable {
    Bc6hHeaderBit bits[kBc6hModeCount][kBc6hHeaderBits];
};

constexpr HeaderTable expandHeaders() {
    HeaderTable t{};
    for (int m = 0; m < kBc6hModeCount; ++m) {
        int at = 0;
        for (const Run& run : kHeaderRuns[m]) {
            if (run.field == 0) break;
            const int step = run.hi >= run.lo ? 1 : -1;
            for (int b = run.lo;; b += step) {
                t.bits[m][at++] = Bc6hHeaderBit{run.field, uint32_t(b)};
                if (b == run.hi) break;
            }
        }
    }
    return t;
}

constexpr HeaderTable kHeaders = expandHeaders();

// Two-subset partitions as the standard gives them: bit i set when texel i
// belongs to subset 1.
constexpr uint16_t kTwoSubsetMasks[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// The anchor texel of subset 1 of each two-subset partition.
constexpr uint8_t kTwoSubsetAnchors[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,   //
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,   //
    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,  //
};

// Three-subset partitions as the standard gives them: two bits a texel,
// texel 0 lowest, the subset it belongs to.
constexpr uint32_t kThreeSubsetMasks[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

// The anchor texels of subsets 1 and 2 of each three-subset partition.
constexpr uint8_t kThreeSubsetAnchors[2][64] = {
    {
        3, 3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,   //
        3, 3,  8,  15, 3, 3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,  //
        8, 15, 3,  5,  6, 10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,  //
        3, 15, 5,  5,  5, 8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,   //
    },
    {
        15, 8, 8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  //
        15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  //
        15, 3, 15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,  //
        15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,  //
    },
};

// Rows for one subset (all zero), two and three subsets.
constexpr int kPartitionSubsetRows = 3;

struct PartitionTable {
    uint8_t subset[kPartitionSubsetRows][64][16];
    uint8_t anchor[kPartitionSubsetRows][64][3];
};

constexpr PartitionTable expandPartitions() {
    PartitionTable t{};
    for (int p = 0; p < 64; ++p) {
        for (int i = 0; i < 16; ++i) t.subset[1][p][i] = uint8_t((kTwoSubsetMasks[p] >> i) & 1);
        t.anchor[1][p][1] = kTwoSubsetAnchors[p];
        for (int i = 0; i < 16; ++i) t.subset[2][p][i] = uint8_t((kThreeSubsetMasks[p] >> (2 * i)) & 3);
        t.anchor[2][p][1] = kThreeSubsetAnchors[0][p];
        t.anchor[2][p][2] = kThreeSubsetAnchors[1][p];
    }
    return t;
}

constexpr PartitionTable kPartitions = expandPartitions();

}  // namespace

const Bc6hMode kBc6hModes[kBc6hModeCount] = {
    {0x00, 1, 1, 3, {bc6hWidths(10, 10, 10), bc6hWidths(5, 5, 5), bc6hWidths(5, 5, 5), bc6hWidths(5, 5, 5)}},
    {0x01, 1, 1, 3, {bc6hWidths(7, 7, 7), bc6hWidths(6, 6, 6), bc6hWidths(6, 6, 6), bc6hWidths(6, 6, 6)}},
    {0x02, 1, 1, 3, {bc6hWidths(11, 11, 11), bc6hWidths(5, 4, 4), bc6hWidths(5, 4, 4), bc6hWidths(5, 4, 4)}},
    {0x06, 1, 1, 3, {bc6hWidths(11, 11, 11), bc6hWidths(4, 5, 4), bc6hWidths(4, 5, 4), bc6hWidths(4, 5, 4)}},
    {0x0A, 1, 1, 3, {bc6hWidths(11, 11, 11), bc6hWidths(4, 4, 5), bc6hWidths(4, 4, 5), bc6hWidths(4, 4, 5)}},
    {0x0E, 1, 1, 3, {bc6hWidths(9, 9, 9), bc6hWidths(5, 5, 5), bc6hWidths(5, 5, 5), bc6hWidths(5, 5, 5)}},
    {0x12, 1, 1, 3, {bc6hWidths(8, 8, 8), bc6hWidths(6, 5, 5), bc6hWidths(6, 5, 5), bc6hWidths(6, 5, 5)}},
    {0x16, 1, 1, 3, {bc6hWidths(8, 8, 8), bc6hWidths(5, 6, 5), bc6hWidths(5, 6, 5), bc6hWidths(5, 6, 5)}},
    {0x1A, 1, 1, 3, {bc6hWidths(8, 8, 8), bc6hWidths(5, 5, 6), bc6hWidths(5, 5, 6), bc6hWidths(5, 5, 6)}},
    {0x1E, 1, 0, 3, {bc6hWidths(6, 6, 6), bc6hWidths(6, 6, 6), bc6hWidths(6, 6, 6), bc6hWidths(6, 6, 6)}},
    {0x03, 0, 0, 4, {bc6hWidths(10, 10, 10), bc6hWidths(10, 10, 10), 0, 0}},
    {0x07, 0, 1, 4, {bc6hWidths(11, 11, 11), bc6hWidths(9, 9, 9), 0, 0}},
    {0x0B, 0, 1, 4, {bc6hWidths(12, 12, 12), bc6hWidths(8, 8, 8), 0, 0}},
    {0x0F, 0, 1, 4, {bc6hWidths(16, 16, 16), bc6hWidths(4, 4, 4), 0, 0}},
};

const int32_t kBc6hModeMap[32] = {
    0,  1,  2, 10, -1, -1, 3, 11, -1, -1, 4, 12, -1, -1, 5, 13,  //
    -1, -1, 6, -1, -1, -1, 7, -1, -1, -1, 8, -1, -1, -1, 9, -1,  //
};

const Bc6hHeaderBit (&kBc6hHeaderLayout)[kBc6hModeCount][kBc6hHeaderBits] = kHeaders.bits;

const int32_t kBptcWeights2[4] = {0, 21, 43, 64};
const int32_t kBptcWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const int32_t kBptcWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

uint16_t floatToHalf(float value) {
    const uint32_t b = bitsOf(value);
    const uint32_t s = (b >> 16) & 0x8000;
    const uint32_t a = b & 0x7FFFFFFF;
    if (a > 0x477FE000) {
        if ((a & 0x7F800000) == 0x7F800000) return uint16_t(s | ((a & 0x7FFFFF) ? 0x7FFF : 0x7C00));
        return uint16_t(s | 0x7C00);
    }
    if (a > 0x387FFFFF) return uint16_t(s | (roundDrop13(a - 0x38000000) & 0x7FFF));
    const uint32_t shift = 113 - (a >> 23);
    if (shift >= 24) return uint16_t(s);
    return uint16_t(s | (roundDrop13(((a & 0x7FFFFF) | 0x800000) >> shift) & 0x7FFF));
}

void floatToHalf4(uint16_t out[4], Texel4f texel) {
    out[0] = floatToHalf(texel.r);
    out[1] = floatToHalf(texel.g);
    out[2] = floatToHalf(texel.b);
    out[3] = floatToHalf(texel.a);
}

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exponent = (h >> 10) & 31, mantissa = h & 0x3FF;
    if (exponent == 31) return floatOf(sign | 0x7F800000 | mantissa << 13);
    if (exponent != 0) return floatOf(sign | (exponent + 112) << 23 | mantissa << 13);
    if (mantissa == 0) return floatOf(sign);
    exponent = 113;
    while (!(mantissa & 0x400)) {
        mantissa <<= 1;
        --exponent;
    }
    return floatOf(sign | exponent << 23 | (mantissa & 0x3FF) << 13);
}

uint8_t bptcReadBits(const uint8_t* block, uint64_t* position, uint64_t count) {
    if (count == 0) return 0;
    const uint64_t at = *position;
    uint32_t window = block[at >> 3];
    if ((at & 7) + count > 8) window |= uint32_t(block[(at >> 3) + 1]) << 8;
    *position = at + count;
    return uint8_t((window >> (at & 7)) & ((1u << count) - 1));
}

uint8_t bptcReadBit(const uint8_t* block, uint64_t* position) { return bptcReadBits(block, position, 1); }

bool bptcIsAnchorIndex(uint64_t subsetCountMinusOne, uint64_t partition, uint64_t texel) {
    if (subsetCountMinusOne >= kPartitionSubsetRows || partition >= 64) return false;
    for (uint64_t s = 0; s <= subsetCountMinusOne; ++s)
        if (kPartitions.anchor[subsetCountMinusOne][partition][s] == texel) return true;
    return false;
}

uint8_t bptcSubsetOf(uint64_t subsetCountMinusOne, uint64_t partition, uint64_t texel) {
    if (subsetCountMinusOne >= kPartitionSubsetRows || partition >= 64 || texel >= 16) return 0;
    return kPartitions.subset[subsetCountMinusOne][partition][texel];
}

void bc6hSignExtendEndpoint(int32_t endpoint[3], uint32_t widths) {
    for (int c = 0; c < 3; ++c) {
        const uint32_t w = bc6hWidthOf(widths, c);
        if (w == 0 || w >= 32) continue;
        const uint32_t v = uint32_t(endpoint[c]);
        if ((v >> (w - 1)) & 1) endpoint[c] = int32_t(v | ~((1u << w) - 1));
    }
}

void bc6hTransformEndpoints(Bc6hEndpoints endpoints, uint32_t baseWidths, uint8_t isSigned) {
    for (int e = 1; e < 4; ++e) {
        for (int c = 0; c < 3; ++c) {
            const uint32_t w = bc6hWidthOf(baseWidths, c);
            const uint32_t mask = w >= 32 ? ~0u : (1u << w) - 1;
            endpoints[e][c] = int32_t((uint32_t(endpoints[0][c]) + uint32_t(endpoints[e][c])) & mask);
        }
        if (isSigned) bc6hSignExtendEndpoint(endpoints[e], baseWidths);
    }
}

uint16_t bc6hIntToHalfBits(int32_t value, uint8_t isSigned) {
    if (isSigned && value < 0) return uint16_t(0x8000 | (uint32_t(-int64_t(value)) & 0xFFFF));
    return uint16_t(uint32_t(value) & 0xFFFF);
}

void bc6hStoreHalfRGB(int32_t red, int32_t green, int32_t blue, uint16_t out[3], uint8_t isSigned) {
    out[0] = bc6hIntToHalfBits(red, isSigned);
    out[1] = bc6hIntToHalfBits(green, isSigned);
    out[2] = bc6hIntToHalfBits(blue, isSigned);
}

int32_t halfToBc6hInt(const uint16_t* half, uint8_t isSigned) {
    const uint16_t h = *half;
    if (isSigned) {
        int32_t magnitude = h & 0x7FFF;
        if (magnitude > 0x7BFF) magnitude = 0x7BFF;
        return (h & 0x8000) ? -magnitude : magnitude;
    }
    return (h & 0x8000) ? 0 : int32_t(h);
}

void bc6hLoadTexel(int32_t out[3], const Texel4f* texel, uint8_t isSigned) {
    uint16_t half[4];
    floatToHalf4(half, *texel);
    for (int c = 0; c < 3; ++c) out[c] = halfToBc6hInt(&half[c], isSigned);
}
