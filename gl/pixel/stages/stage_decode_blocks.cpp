// Block-compressed source stages. A conversion out of a block-compressed
// format runs in steps of one block row (four pixel rows, pixelsPerCall
// four times the width): the first stage decodes the row's blocks into a
// strip of four rows of `width` texels, the second turns the strip's bytes
// into floats. BC6H decodes straight to floats. A last, partial block
// gives only the columns inside the image.
#include <cstring>

#include "gl/context/ctx_process_init.h"
#include "gl/pixel/codec/bc6h_codec.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

constexpr FormatIndex kFormatDxt1Rgb = 225, kFormatDxt1Srgb = 226;

using BlockDecoder = void (*)(const uint8_t* block, uint8_t* texels);

// Decodes the row's blocks and places each block row into the strip.
template <typename Texel>
void placeBlocks(const PixelImage* image, const void* input, void* output, int32_t blockBytes, int32_t texelBytes,
                 Texel decode) {
    const int32_t width = image->width;
    if (width <= 0) return;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int32_t count = (width + 3) / 4;
    const int64_t pitch = int64_t(width) * texelBytes;
    alignas(16) uint8_t texels[16 * 16];
    for (int32_t i = 0; i < count; ++i) {
        // A block the decoder leaves unwritten (a reserved BC6H mode) reads
        // as zeros.
        memset(texels, 0, sizeof texels);
        decode(in + int64_t(i) * blockBytes, texels);
        const int32_t columns = width - 4 * i < 4 ? width - 4 * i : 4;
        for (int y = 0; y < 4; ++y)
            memcpy(out + y * pitch + int64_t(4 * i) * texelBytes, texels + 4 * y * texelBytes,
                   size_t(columns * texelBytes));
    }
}

void signedRed(const uint8_t* block, uint8_t* texels) {
    rgtcDecodeSignedRedBlock(block, reinterpret_cast<int8_t*>(texels));
}
void signedRedGreen(const uint8_t* block, uint8_t* texels) {
    rgtcDecodeSignedRedGreenBlock(block, reinterpret_cast<int8_t*>(texels));
}

void bc6hTexels(const uint8_t* block, uint8_t* texels, uint8_t isSigned) {
    Texel4f decoded[16];
    memset(decoded, 0, sizeof decoded);
    bc6hDecodeBlock(isSigned, block, decoded);
    for (int t = 0; t < 16; ++t) memcpy(texels + 12 * t, &decoded[t], 12);
}

template <BlockDecoder Decode, int32_t BlockBytes, int32_t TexelBytes>
void decodeRow(GLContext*, PixelImage* image, const void* input, void* output) {
    placeBlocks(image, input, output, BlockBytes, TexelBytes, Decode);
}

void normalizeUnsigned(const PixelImage* image, int32_t elements, const void* input, void* output) {
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<float*>(output);
    const float* table = conversionTables().ubyteToFloat;
    const int64_t n = spanElements(image->pixelsPerCall, elements);
    for (int64_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

bool singleChannel(FormatIndex format) {
    return format == 287 || format == 288 || format == 291 || format == 294 || format == 387;
}

}  // namespace

void decodeBlockRowDxt1Rgb(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<dxt1DecodeRgbBlock, 8, 3>(c, i, in, out);
}
void decodeBlockRowDxt1Rgba(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<dxt1DecodeRgbaBlock, 8, 4>(c, i, in, out);
}
void decodeBlockRowDxt3(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<dxt3DecodeBlock, 16, 4>(c, i, in, out);
}
void decodeBlockRowDxt5(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<dxt5DecodeBlock, 16, 4>(c, i, in, out);
}
void decodeBlockRowRed(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<rgtcDecodeRedBlock, 8, 1>(c, i, in, out);
}
void decodeBlockRowSignedRed(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<signedRed, 8, 1>(c, i, in, out);
}
void decodeBlockRowRedGreen(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<rgtcDecodeRedGreenBlock, 16, 2>(c, i, in, out);
}
void decodeBlockRowSignedRedGreen(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<signedRedGreen, 16, 2>(c, i, in, out);
}

void normalizeDecodedDxt(GLContext*, PixelImage* image, const void* input, void* output) {
    const bool rgb = image->srcFormat == kFormatDxt1Rgb || image->srcFormat == kFormatDxt1Srgb;
    normalizeUnsigned(image, rgb ? 3 : 4, input, output);
}

void normalizeDecodedUnsigned8(GLContext*, PixelImage* image, const void* input, void* output) {
    normalizeUnsigned(image, singleChannel(image->srcFormat) ? 1 : 2, input, output);
}

void normalizeDecodedSigned8(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const int8_t*>(input);
    auto* out = static_cast<float*>(output);
    const int64_t n = spanElements(image->pixelsPerCall, singleChannel(image->srcFormat) ? 1 : 2);
    for (int64_t i = 0; i < n; ++i) out[i] = in[i] == -128 ? -1.0f : float(in[i]) / 127.0f;
}

void decodeBlockRowBc7(GLContext* c, PixelImage* i, const void* in, void* out) {
    decodeRow<bc7DecodeBlock, 16, 4>(c, i, in, out);
}

void decodeBc6hBlockRowSigned(GLContext*, PixelImage* image, const void* input, void* output) {
    placeBlocks(image, input, output, 16, 12, [](const uint8_t* b, uint8_t* t) { bc6hTexels(b, t, 1); });
}

void decodeBc6hBlockRowUnsigned(GLContext*, PixelImage* image, const void* input, void* output) {
    placeBlocks(image, input, output, 16, 12, [](const uint8_t* b, uint8_t* t) { bc6hTexels(b, t, 0); });
}

void scatterBlockRows(GLContext*, PixelImage* image, const void* input, void* output) {
    if (image->width <= 0 || image->dstPixelSize <= 0) return;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const size_t rowBytes = size_t(image->width) * size_t(image->dstPixelSize);
    for (int r = 0; r < 4; ++r) memcpy(out + int64_t(r) * image->dstRowStride, in + r * rowBytes, rowBytes);
}

bool chooseCompressedSource(FormatIndex format, CompressedSourceStages* out) {
    struct Row {
        FormatIndex format;
        int32_t elements;
        PixelStage decode, normalize;
    };
    static const Row kRows[] = {
        {225, 3, decodeBlockRowDxt1Rgb, normalizeDecodedDxt},
        {226, 3, decodeBlockRowDxt1Rgb, normalizeDecodedDxt},
        {229, 4, decodeBlockRowDxt1Rgba, normalizeDecodedDxt},
        {232, 4, decodeBlockRowDxt1Rgba, normalizeDecodedDxt},
        {230, 4, decodeBlockRowDxt3, normalizeDecodedDxt},
        {233, 4, decodeBlockRowDxt3, normalizeDecodedDxt},
        {231, 4, decodeBlockRowDxt5, normalizeDecodedDxt},
        {234, 4, decodeBlockRowDxt5, normalizeDecodedDxt},
        {294, 1, decodeBlockRowRed, normalizeDecodedUnsigned8},
        {387, 1, decodeBlockRowRed, normalizeDecodedUnsigned8},
        {291, 1, decodeBlockRowSignedRed, normalizeDecodedSigned8},
        {292, 2, decodeBlockRowRedGreen, normalizeDecodedUnsigned8},
        {388, 2, decodeBlockRowRedGreen, normalizeDecodedUnsigned8},
        {293, 2, decodeBlockRowSignedRedGreen, normalizeDecodedSigned8},
        {287, 1, decodeBlockRowRed, normalizeDecodedUnsigned8},
        {288, 1, decodeBlockRowSignedRed, normalizeDecodedSigned8},
        {289, 2, decodeBlockRowRedGreen, normalizeDecodedUnsigned8},
        {290, 2, decodeBlockRowSignedRedGreen, normalizeDecodedSigned8},
        {295, 4, decodeBlockRowBc7, normalizeDecodedDxt},
        {296, 4, decodeBlockRowBc7, normalizeDecodedDxt},
        {297, 3, decodeBc6hBlockRowSigned, nullptr},
        {298, 3, decodeBc6hBlockRowUnsigned, nullptr},
    };
    for (const Row& r : kRows)
        if (r.format == format) {
            *out = CompressedSourceStages{r.elements, r.decode, r.normalize};
            return true;
        }
    return false;
}
