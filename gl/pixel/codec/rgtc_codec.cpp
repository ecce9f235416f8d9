// The 8-bit RGTC codec: the encoder around the single-channel endpoint
// search (endpoint order, six- or eight-level form, index remapping); the
// decoders live in the core services (core/services/texture_block_decode.h).
#include "gl/pixel/codec/rgtc_codec.h"

namespace {

int clampEdge(int v) { return v < 0 ? 0 : v > 4 ? 4 : v; }

float signedValue(int8_t s) {
    if (s <= -127) return -1.0f;
    if (s == 127) return 1.0f;
    return float(s) / 127.0f;
}

// One channel of `stride`-byte texels into a block.
template <typename T>
void encodeChannel(int width, int height, const T* source, int stride, bool isSigned, uint8_t* block) {
    width = clampEdge(width);
    height = clampEdge(height);
    ChannelFitJob job{};
    int32_t positions[16];
    for (int k = 0; k < 16; ++k) {
        const int x = k % 4, y = k / 4;
        if (x >= width || y >= height) {
            positions[k] = -1;
            continue;
        }
        const T v = source[job.count * stride];
        positions[k] = job.count;
        job.values[job.count++] = isSigned ? signedValue(int8_t(v)) : float(uint8_t(v)) / 255.0f;
    }
    if (job.count > 0) {
        if (isSigned)
            channelFitSigned(&job);
        else
            channelFitUnsigned(&job);
    }
    rgtcWriteChannelBlock(&job, positions, isSigned, block);
}

void remapSwapped(int levels, int32_t* index) {
    const int i = *index;
    if (i == 0 || i == 1)
        *index = i ^ 1;
    else if (levels == 8)
        *index = 9 - i;
    else if (i <= 5)
        *index = 7 - i;
}

}  // namespace

void rgtcWriteChannelBlock(const ChannelFitJob* job, const int32_t positions[16], bool isSigned, uint8_t* block) {
    int32_t indices[16];
    const int n = job->count < 0 ? 0 : job->count > 16 ? 16 : job->count;
    for (int i = 0; i < n; ++i) indices[i] = job->indices[i] & 7;
    int32_t e0 = job->endpoint0, e1 = job->endpoint1;
    const int levels = job->levels;
    if (n == 0) {
        block[0] = 0;
        block[1] = 1;
    } else if (e0 != e1) {
        if ((levels == 6 && e0 > e1) || (levels == 8 && e0 < e1)) {
            const int32_t keep = e0;
            e0 = e1;
            e1 = keep;
            for (int i = 0; i < n; ++i) remapSwapped(levels, &indices[i]);
        }
        block[0] = uint8_t(e0);
        block[1] = uint8_t(e1);
    } else {
        for (int i = 0; i < n; ++i)
            if (indices[i] != 6 && indices[i] != 7) indices[i] = 0;
        const int32_t top = isSigned ? 127 : 255;
        if (e0 == top) {
            block[0] = uint8_t(top - 1);
            block[1] = uint8_t(top);
            for (int i = 0; i < n; ++i) remapSwapped(6, &indices[i]);
        } else {
            block[0] = uint8_t(e0);
            block[1] = uint8_t(e0 + 1);
        }
    }
    uint64_t field = 0;
    for (int k = 0; k < 16; ++k)
        if (positions[k] >= 0 && positions[k] < n) field |= uint64_t(indices[positions[k]]) << (3 * k);
    for (int b = 0; b < 6; ++b) block[2 + b] = uint8_t(field >> (8 * b));
}

void rgtcEncodeRedBlock(int width, int height, const uint8_t* source, uint8_t* block) {
    encodeChannel(width, height, source, 1, false, block);
}

void rgtcEncodeSignedRedBlock(int width, int height, const int8_t* source, uint8_t* block) {
    encodeChannel(width, height, source, 1, true, block);
}

void rgtcEncodeRedGreenBlock(int width, int height, const uint8_t* source, uint8_t* block) {
    encodeChannel(width, height, source, 2, false, block);
    encodeChannel(width, height, source + 1, 2, false, block + 8);
}

void rgtcEncodeSignedRedGreenBlock(int width, int height, const int8_t* source, uint8_t* block) {
    encodeChannel(width, height, source, 2, true, block);
    encodeChannel(width, height, source + 1, 2, true, block + 8);
}
