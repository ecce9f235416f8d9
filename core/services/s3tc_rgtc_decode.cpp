// The S3TC and RGTC block decoders: the colour palette of two 5:6:5
// endpoints, the DXT3 nibbles, and the eight levels of a channel block
// (DXT5's alpha, BC4, BC5).
#include "core/services/texture_block_decode.h"

namespace {

int expandChannel(int code, int bits) {
    const float top = float((1 << bits) - 1);
    return int(float(code) * 255.0f / top + 0.5f);
}

void expand565(uint16_t c, int rgb[3]) {
    rgb[0] = expandChannel(c >> 11, 5);
    rgb[1] = expandChannel((c >> 5) & 63, 6);
    rgb[2] = expandChannel(c & 31, 5);
}

void decodeColourBlock(const uint8_t* block, bool alwaysFour, uint8_t* texels, int texelBytes) {
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    int palette[4][4];
    s3tcColourPalette(c0, c1, alwaysFour || c0 > c1, palette);
    const uint32_t bits =
        uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    for (int k = 0; k < 16; ++k) {
        const int* colour = palette[(bits >> (2 * k)) & 3];
        for (int c = 0; c < texelBytes; ++c) texels[k * texelBytes + c] = uint8_t(colour[c]);
    }
}

// The levels of one channel block; signed blocks compare and divide as
// signed bytes (truncating toward zero).
void channelLevels(const uint8_t* block, bool isSigned, int levels[8]) {
    const int r0 = isSigned ? int8_t(block[0]) : block[0];
    const int r1 = isSigned ? int8_t(block[1]) : block[1];
    levels[0] = r0;
    levels[1] = r1;
    if (r0 > r1) {
        for (int i = 1; i <= 6; ++i) levels[1 + i] = ((7 - i) * r0 + i * r1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) levels[1 + i] = ((5 - i) * r0 + i * r1 + 2) / 5;
        levels[6] = isSigned ? -128 : 0;
        levels[7] = isSigned ? 127 : 255;
    }
}

uint64_t indexField(const uint8_t* block) {
    uint64_t field = 0;
    for (int b = 0; b < 6; ++b) field |= uint64_t(block[2 + b]) << (8 * b);
    return field;
}

template <typename T>
void decodeChannel(const uint8_t* block, bool isSigned, T* texels, int stride) {
    int levels[8];
    channelLevels(block, isSigned, levels);
    const uint64_t field = indexField(block);
    for (int k = 0; k < 16; ++k) texels[k * stride] = T(levels[(field >> (3 * k)) & 7]);
}

}  // namespace

// The four colours a decoder reads from color0 and color1; the fourth is
// transparent black in the three-colour form.
void s3tcColourPalette(uint16_t c0, uint16_t c1, bool fourColours, int palette[4][4]) {
    int a[3], b[3];
    expand565(c0, a);
    expand565(c1, b);
    for (int c = 0; c < 3; ++c) {
        palette[0][c] = a[c];
        palette[1][c] = b[c];
        if (fourColours) {
            palette[2][c] = (2 * a[c] + b[c] + 1) / 3;
            palette[3][c] = (a[c] + 2 * b[c] + 1) / 3;
        } else {
            palette[2][c] = (a[c] + b[c]) / 2;
            palette[3][c] = 0;
        }
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = fourColours ? 255 : 0;
}

void dxt1DecodeRgbBlock(const uint8_t* block, uint8_t* texels) { decodeColourBlock(block, false, texels, 3); }

void dxt1DecodeRgbaBlock(const uint8_t* block, uint8_t* texels) { decodeColourBlock(block, false, texels, 4); }

void dxt3DecodeBlock(const uint8_t* block, uint8_t* texels) {
    decodeColourBlock(block + 8, true, texels, 4);
    for (int k = 0; k < 16; ++k) {
        const int row = block[2 * (k / 4)] | block[2 * (k / 4) + 1] << 8;
        texels[4 * k + 3] = uint8_t(((row >> (4 * (k % 4))) & 15) * 17);
    }
}

void dxt5DecodeBlock(const uint8_t* block, uint8_t* texels) {
    decodeColourBlock(block + 8, true, texels, 4);
    uint8_t alpha[16];
    rgtcDecodeRedBlock(block, alpha);
    for (int k = 0; k < 16; ++k) texels[4 * k + 3] = alpha[k];
}

void rgtcDecodeRedBlock(const uint8_t* block, uint8_t* texels) { decodeChannel(block, false, texels, 1); }

void rgtcDecodeSignedRedBlock(const uint8_t* block, int8_t* texels) { decodeChannel(block, true, texels, 1); }

void rgtcDecodeRedGreenBlock(const uint8_t* block, uint8_t* texels) {
    decodeChannel(block, false, texels, 2);
    decodeChannel(block + 8, false, texels + 1, 2);
}

void rgtcDecodeSignedRedGreenBlock(const uint8_t* block, int8_t* texels) {
    decodeChannel(block, true, texels, 2);
    decodeChannel(block + 8, true, texels + 1, 2);
}
