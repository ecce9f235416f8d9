// The BC6H block decoder: mode, header fields, endpoint reconstruction and
// the interpolation of each texel's index.
#include "core/services/texture_block_decode.h"

void bc6hDecodeBlock(uint8_t isSigned, const uint8_t* block, Texel4f out[16]) {
    uint64_t position = 0;
    uint32_t modeValue = bptcReadBits(block, &position, 2);
    if (modeValue >= 2) modeValue |= uint32_t(bptcReadBits(block, &position, 3)) << 2;
    const int32_t record = kBc6hModeMap[modeValue];
    if (record < 0) return;
    const Bc6hMode& mode = kBc6hModes[record];
    const Bc6hHeaderBit* layout = kBc6hHeaderLayout[record];

    Bc6hEndpoints endpoints = {};
    uint32_t partition = 0;
    const uint64_t headerEnd = mode.twoSubsets ? 81 : 64;
    for (; position <= headerEnd;) {
        const uint64_t at = position;
        if (!bptcReadBit(block, &position)) continue;
        const uint32_t field = layout[at].field, bit = layout[at].bit & 0xFF;
        if (bit >= 32) continue;
        if (field == kBc6hFieldPartition)
            partition |= 1u << bit;
        else if (field >= kBc6hFieldRed && field <= kBc6hFieldBlue + 3) {
            const uint32_t channel = (field - kBc6hFieldRed) / 4, endpoint = (field - kBc6hFieldRed) % 4;
            endpoints[endpoint][channel] = int32_t(uint32_t(endpoints[endpoint][channel]) | 1u << bit);
        }
    }

    const int lastEndpoint = mode.twoSubsets ? 3 : 1;
    if (isSigned) bc6hSignExtendEndpoint(endpoints[0], mode.widths[0]);
    if (isSigned || mode.transformed)
        for (int e = 1; e <= lastEndpoint; ++e) bc6hSignExtendEndpoint(endpoints[e], mode.widths[e]);
    if (mode.transformed) bc6hTransformEndpoints(endpoints, mode.widths[0], isSigned);

    const int32_t* weights = mode.twoSubsets ? kBptcWeights3 : kBptcWeights4;
    const uint32_t weightCount = mode.twoSubsets ? 8 : 16;
    for (uint64_t i = 0; i < 16; ++i) {
        uint64_t bits = mode.indexBits;
        if (bptcIsAnchorIndex(mode.twoSubsets, partition, i)) --bits;
        if (position + bits > 128) return;
        const uint32_t index = bptcReadBits(block, &position, bits);
        if (index >= weightCount) return;
        const uint32_t subset = bptcSubsetOf(mode.twoSubsets, partition, i);
        const int32_t* e0 = endpoints[2 * subset];
        const int32_t* e1 = endpoints[2 * subset + 1];
        int32_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            const uint8_t width = uint8_t(bc6hWidthOf(mode.widths[0], c));
            const int64_t u0 = bc6hUnquantize(e0[c], width, isSigned);
            const int64_t u1 = bc6hUnquantize(e1[c], width, isSigned);
            const int64_t w = weights[index];
            rgb[c] = bc6hFinishUnquantize(int32_t(((64 - w) * u0 + w * u1 + 32) >> 6), isSigned);
        }
        uint16_t half[3];
        bc6hStoreHalfRGB(rgb[0], rgb[1], rgb[2], half, isSigned);
        out[i] = Texel4f{halfToFloat(half[0]), halfToFloat(half[1]), halfToFloat(half[2]), 1.0f};
    }
}
