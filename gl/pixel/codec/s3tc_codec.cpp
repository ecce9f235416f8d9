// The S3TC codec: colour blocks around the colour endpoint search (endpoint
// order, three- or four-colour form, index remapping), the DXT3 nibbles,
// the DXT5 alpha through the RGTC block writer; the decoders live in the
// core services (core/services/texture_block_decode.h).
#include <cmath>

#include "gl/pixel/codec/endpoint_fit.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"

namespace {

constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kColorWeights[3] = {0.309f, 0.609f, 0.082f};

int clampEdge(int v) { return v < 0 ? 0 : v > 4 ? 4 : v; }

uint16_t pack565(const int32_t code[3]) { return uint16_t(code[0] << 11 | code[1] << 5 | code[2]); }

void putWord16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

// A colour block from texels of `texelBytes` bytes. With `alphaBit`, texels
// of alpha below 128 take the transparent index. With `fourColoursOnly`
// (the colour half of DXT3 and DXT5, which decoders always read with four
// colours) a three-colour result is re-indexed against the four colours
// the block will be read as.
void encodeColourBlock(int width, int height, const uint8_t* source, int texelBytes, bool alphaBit,
                       bool fourColoursOnly, uint8_t* block) {
    width = clampEdge(width);
    height = clampEdge(height);
    ColorFitJob job{};
    int32_t positions[16];
    bool transparent = false;
    const uint8_t* texel = source;
    for (int k = 0; k < 16; ++k) {
        if (k % 4 >= width || k / 4 >= height) {
            positions[k] = -1;
            continue;
        }
        for (int c = 0; c < 3; ++c) job.colours[job.count][c] = float(texel[c]) * kInv255;
        positions[k] = job.count;
        if (alphaBit && texel[3] < 128) {
            positions[k] = -1;
            transparent = true;
        }
        ++job.count;
        texel += texelBytes;
    }
    for (int c = 0; c < 3; ++c) job.weights[c] = kColorWeights[c];
    job.allowedColours = transparent ? 3 : 4;
    job.usedColours = job.allowedColours;
    if (job.count > 0) colorFitBlock(&job);
    const uint16_t A = pack565(job.endpoint0), B = pack565(job.endpoint1);
    uint16_t color0, color1;
    if (A == B) {
        for (int i = 0; i < job.count; ++i) job.indices[i] = A == 0xFFFF ? 1 : 0;
        color0 = A == 0xFFFF ? 0 : A;
        color1 = A == 0xFFFF ? 0xFFFF : uint16_t(A + 1);
    } else {
        const bool four = job.usedColours == 4;
        color0 = four ? (A > B ? A : B) : (A < B ? A : B);
        color1 = color0 == A ? B : A;
        if (color0 == B)
            for (int i = 0; i < job.count; ++i)
                job.indices[i] = four ? job.indices[i] ^ 1 : (job.indices[i] < 2 ? job.indices[i] ^ 1 : job.indices[i]);
        if (fourColoursOnly && !four) {
            int palette[4][4];
            s3tcColourPalette(color0, color1, true, palette);
            for (int i = 0; i < job.count; ++i) {
                float best = 0;
                for (int s = 0; s < 4; ++s) {
                    float d = 0;
                    for (int c = 0; c < 3; ++c) {
                        const float diff = (float(palette[s][c]) * kInv255 - job.colours[i][c]) * kColorWeights[c];
                        d += diff * diff;
                    }
                    if (s == 0 || d < best) {
                        best = d;
                        job.indices[i] = s;
                    }
                }
            }
        }
    }
    putWord16(block, color0);
    putWord16(block + 2, color1);
    uint32_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= uint32_t(positions[k] < 0 ? 3 : job.indices[positions[k]] & 3) << (2 * k);
    for (int b = 0; b < 4; ++b) block[4 + b] = uint8_t(bits >> (8 * b));
}

}  // namespace

void dxt1EncodeRgbBlock(int width, int height, const uint8_t* source, uint8_t* block) {
    encodeColourBlock(width, height, source, 4, false, false, block);
}

void dxt1EncodeRgbBlock3(int width, int height, const uint8_t* source, uint8_t* block) {
    encodeColourBlock(width, height, source, 3, false, false, block);
}

void dxt1EncodeRgbaBlock(int width, int height, const uint8_t* source, uint8_t* block) {
    encodeColourBlock(width, height, source, 4, true, false, block);
}

void dxt3EncodeBlock(int width, int height, const uint8_t* source, uint8_t* block) {
    const int w = clampEdge(width), h = clampEdge(height);
    for (int y = 0; y < 4; ++y) {
        uint16_t row = 0;
        for (int x = 0; x < 4 && y < h; ++x) {
            if (x >= w) continue;
            const float a = float(source[(y * w + x) * 4 + 3]) * kInv255;
            row = uint16_t(row | int(std::floor(std::fmaf(a, 15.0f, 0.5f))) << (4 * x));
        }
        putWord16(block + 2 * y, row);
    }
    encodeColourBlock(width, height, source, 4, false, true, block + 8);
}

void dxt5EncodeBlock(int width, int height, const uint8_t* source, uint8_t* block) {
    const int w = clampEdge(width), h = clampEdge(height);
    ChannelFitJob job{};
    int32_t positions[16];
    for (int k = 0; k < 16; ++k) {
        if (k % 4 >= w || k / 4 >= h) {
            positions[k] = -1;
            continue;
        }
        positions[k] = job.count;
        job.values[job.count] = float(source[job.count * 4 + 3]) / 255.0f;
        ++job.count;
    }
    if (job.count > 0) channelFitUnsigned(&job);
    rgtcWriteChannelBlock(&job, positions, false, block);
    encodeColourBlock(width, height, source, 4, false, true, block + 8);
}
