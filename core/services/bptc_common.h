// Helpers shared by the BPTC codecs (BC6H, BC7) and the float RGTC codec:
// half-precision conversion, the block bit reader, the anchor test, the
// BC6H endpoint arithmetic and the constant tables of the BPTC block
// format. Everything here is a pure function of its arguments and the
// constant tables: no allocation, no failure, no state.
#pragma once

#include <cstdint>

// One RGBA texel of four floats, passed by value between the codecs.
struct Texel4f {
    float r, g, b, a;
};
static_assert(sizeof(Texel4f) == 16);

// Half precision. floatToHalf rounds to nearest even; finite magnitudes
// above 65504 become infinity and every NaN becomes 0x7FFF (with its sign).
uint16_t floatToHalf(float value);
void floatToHalf4(uint16_t out[4], Texel4f texel);
// Infinities and NaNs keep their payload.
float halfToFloat(uint16_t bits);

// Block bits: bit 0 is the least significant bit of byte 0. Reads `count`
// (0 to 8) bits at *position and advances it; the caller keeps the read
// inside the block.
uint8_t bptcReadBits(const uint8_t* block, uint64_t* position, uint64_t count);
uint8_t bptcReadBit(const uint8_t* block, uint64_t* position);
// Whether `texel` is the anchor of a subset 0..subsetCountMinusOne of the
// partition; false for a subset count or partition the tables lack.
bool bptcIsAnchorIndex(uint64_t subsetCountMinusOne, uint64_t partition, uint64_t texel);
// The subset of a texel; 0 for a subset count or partition the tables lack.
uint8_t bptcSubsetOf(uint64_t subsetCountMinusOne, uint64_t partition, uint64_t texel);

// Channel widths: red in bits 0-7, green 8-15, blue 16-23.
constexpr uint32_t bc6hWidths(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t bc6hWidthOf(uint32_t widths, int channel) { return (widths >> (8 * channel)) & 0xFF; }

// A BC6H endpoint set: endpoints 0 and 1 of subset 0, 2 and 3 of subset 1,
// three channels each.
using Bc6hEndpoints = int32_t[4][3];

struct Bc6hMode {
    uint8_t value;        // the mode field as it appears in the block
    uint8_t twoSubsets;   // 1 for the ten two-subset modes
    uint8_t transformed;  // endpoints 1-3 are differences from endpoint 0
    uint8_t indexBits;    // 3 for two subsets, 4 for one
    uint32_t widths[4];   // channel widths of endpoints 0-3; endpoint 0's is the base width
};

// The fourteen modes: the two-subset ones by mode value, then the
// one-subset ones.
constexpr int kBc6hModeCount = 14;
extern const Bc6hMode kBc6hModes[kBc6hModeCount];
// Mode value (0-31) to record number, -1 for the reserved values.
extern const int32_t kBc6hModeMap[32];

// Header layout: what each of the 82 header bits of a mode carries.
enum : uint32_t {
    kBc6hFieldNone = 0,
    kBc6hFieldMode = 1,
    kBc6hFieldPartition = 2,
    kBc6hFieldRed = 3,    // 3-6: red of endpoints 0-3
    kBc6hFieldGreen = 7,  // 7-10
    kBc6hFieldBlue = 11,  // 11-14
};
struct Bc6hHeaderBit {
    uint32_t field;
    uint32_t bit;  // low byte used
};
constexpr int kBc6hHeaderBits = 82;
extern const Bc6hHeaderBit (&kBc6hHeaderLayout)[kBc6hModeCount][kBc6hHeaderBits];

extern const int32_t kBptcWeights2[4];
extern const int32_t kBptcWeights3[8];
extern const int32_t kBptcWeights4[16];

void bc6hSignExtendEndpoint(int32_t endpoint[3], uint32_t widths);
// Endpoints 1-3 become endpoint 0 plus their value, masked to the base
// widths (sign-extended again for the signed format).
void bc6hTransformEndpoints(Bc6hEndpoints endpoints, uint32_t baseWidths, uint8_t isSigned);
// Inline: the encoder's endpoint search runs these for every trial palette.
inline int32_t bc6hUnquantize(int32_t value, uint8_t width, uint8_t isSigned) {
    if (!isSigned) {
        if (width >= 15 || value == 0) return value;
        if (int64_t(value) == (int64_t(1) << width) - 1) return 0xFFFF;
        return int32_t(((int64_t(value) << 16) + 0x8000) >> width);
    }
    if (width >= 16 || value == 0) return value;
    const int w = width - 1;
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    int64_t q;
    if (w <= 0 || magnitude >= (int64_t(1) << w) - 1)
        q = 0x7FFF;
    else
        q = ((magnitude << 15) + 0x4000) >> w;
    return int32_t(value < 0 ? -q : q);
}

inline int32_t bc6hFinishUnquantize(int32_t value, uint8_t isSigned) {
    if (!isSigned) return int32_t((int64_t(value) * 31) >> 6);
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    const int64_t q = (magnitude * 31) >> 5;
    return int32_t(value < 0 ? -q : q);
}

uint16_t bc6hIntToHalfBits(int32_t value, uint8_t isSigned);
void bc6hStoreHalfRGB(int32_t red, int32_t green, int32_t blue, uint16_t out[3], uint8_t isSigned);
// The integer the BC6H encoder works with for a half.
int32_t halfToBc6hInt(const uint16_t* half, uint8_t isSigned);
void bc6hLoadTexel(int32_t out[3], const Texel4f* texel, uint8_t isSigned);
