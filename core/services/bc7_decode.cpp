// The BC7 block decoder: the eight modes' fields (subsets, partition,
// rotation, index selection, endpoints with their P-bits, one or two index
// sets) and the interpolation of each texel.
#include "core/services/texture_block_decode.h"

#include <cstring>
#include <utility>

namespace {

struct Bc7Mode {
    uint8_t subsets, partitionBits, rotationBits, selectionBits;
    uint8_t colourBits, alphaBits;
    uint8_t endpointPBits, sharedPBits;  // one P-bit per endpoint, or per subset
    uint8_t indexBits, secondIndexBits;
};

constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Bits at *position, any count up to 8 at a time.
uint32_t readField(const uint8_t* block, uint64_t* position, uint32_t count) {
    uint32_t v = 0;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < 8 ? count - done : 8;
        v |= uint32_t(bptcReadBits(block, position, n)) << done;
        done += n;
    }
    return v;
}

// A quantised endpoint channel of `bits` bits to 8 bits: the high bits
// repeated into the low.
uint8_t expandEndpoint(uint32_t v, uint32_t bits) {
    if (bits >= 8) return uint8_t(v);
    v <<= 8 - bits;
    return uint8_t(v | v >> bits);
}

const int32_t* weightsOf(uint32_t bits) {
    return bits == 2 ? kBptcWeights2 : bits == 3 ? kBptcWeights3 : kBptcWeights4;
}

uint8_t interpolate(uint8_t e0, uint8_t e1, int32_t w) { return uint8_t(((64 - w) * e0 + w * e1 + 32) >> 6); }

}  // namespace

void bc7DecodeBlock(const uint8_t* block, uint8_t texels[64]) {
    std::memset(texels, 0, 64);
    uint32_t m = 0;
    while (m < 8 && !((block[0] >> m) & 1)) ++m;
    if (m == 8) return;
    const Bc7Mode& mode = kBc7Modes[m];
    uint64_t position = m + 1;
    const uint32_t partition = readField(block, &position, mode.partitionBits);
    const uint32_t rotation = readField(block, &position, mode.rotationBits);
    const uint32_t selection = readField(block, &position, mode.selectionBits);
    const uint32_t endpoints = 2u * mode.subsets;
    // Endpoint e of channel c (red, green, blue, alpha), before the P-bits.
    uint32_t raw[6][4] = {};
    for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t bits = c < 3 ? mode.colourBits : mode.alphaBits;
        for (uint32_t e = 0; e < endpoints; ++e) raw[e][c] = readField(block, &position, bits);
    }
    uint32_t pbit[6] = {};
    if (mode.endpointPBits)
        for (uint32_t e = 0; e < endpoints; ++e) pbit[e] = readField(block, &position, 1);
    if (mode.sharedPBits)
        for (uint32_t s = 0; s < mode.subsets; ++s) pbit[2 * s] = pbit[2 * s + 1] = readField(block, &position, 1);
    const bool withP = mode.endpointPBits || mode.sharedPBits;
    uint8_t endpoint[6][4];
    for (uint32_t e = 0; e < endpoints; ++e)
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t bits = c < 3 ? mode.colourBits : mode.alphaBits;
            if (bits == 0) {
                endpoint[e][c] = 255;
                continue;
            }
            endpoint[e][c] =
                withP ? expandEndpoint(raw[e][c] << 1 | pbit[e], bits + 1) : expandEndpoint(raw[e][c], bits);
        }
    // The index sets: each texel's primary index, then (modes 4 and 5) its
    // secondary one; an anchor texel's index has one bit less.
    const uint32_t subsetRow = mode.subsets - 1u;
    uint32_t primary[16], secondary[16] = {};
    for (uint32_t i = 0; i < 16; ++i) {
        const bool anchor = bptcIsAnchorIndex(subsetRow, partition, i);
        primary[i] = readField(block, &position, mode.indexBits - (anchor ? 1u : 0u));
    }
    if (mode.secondIndexBits)
        for (uint32_t i = 0; i < 16; ++i)
            secondary[i] = readField(block, &position, mode.secondIndexBits - (i == 0 ? 1u : 0u));
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t subset = bptcSubsetOf(subsetRow, partition, i);
        const uint8_t* e0 = endpoint[2 * subset];
        const uint8_t* e1 = endpoint[2 * subset + 1];
        uint8_t* out = texels + 4 * i;
        // The colour's index set and the alpha's: the index-selection bit
        // swaps them in mode 4.
        uint32_t colourIndex = primary[i], colourBits = mode.indexBits;
        uint32_t alphaIndex = primary[i], alphaBits = mode.indexBits;
        if (mode.secondIndexBits) {
            alphaIndex = secondary[i], alphaBits = mode.secondIndexBits;
            if (selection) {
                std::swap(colourIndex, alphaIndex);
                std::swap(colourBits, alphaBits);
            }
        }
        for (uint32_t c = 0; c < 3; ++c) out[c] = interpolate(e0[c], e1[c], weightsOf(colourBits)[colourIndex]);
        out[3] = interpolate(e0[3], e1[3], weightsOf(alphaBits)[alphaIndex]);
        if (rotation) std::swap(out[3], out[rotation - 1]);
    }
}
