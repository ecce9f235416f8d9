// Per-type unpack stages: the elements of a source row become 32-bit span
// values, floats on the normalised path and integers on the integer path.
// Packed types give their components in GL order. With four-row steps (a
// block-compressed destination) a stage reads min(4, height) rows of width
// pixels, srcRowStride apart, one after another.
#include <cmath>
#include <cstring>

#include "gl/context/ctx_process_init.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/packed_layouts.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

constexpr uint32_t kTypeDepth24Low = 0x2FFFF;
constexpr uint32_t kTypeDepth24High = 0x4FFFF;
constexpr uint32_t kNanPattern = 0x7F800001;

// The single-precision values nearest 1/127, 1/32767 and 1/65535.
const float k127 = floatFromBits(0x3C010204);
const float k32767 = floatFromBits(0x38000100);
const float k65535 = floatFromBits(0x37800080);
constexpr double kD32 = 1.0 / 4294967295.0;
constexpr double kD31 = 1.0 / 2147483647.0;
constexpr double kD24 = 1.0 / 16777215.0;

template <typename T>
T load(const uint8_t* at) {
    T value;
    memcpy(&value, at, sizeof value);
    return value;
}

// Runs fn(unit, out) over the source units of one call: `unitsPerPixel`
// units of `unitBytes` each per pixel, `outPerUnit` output words each.
template <typename Fn>
void eachUnit(const PixelImage* image, const void* input, void* output, int32_t unitBytes, int32_t unitsPerPixel,
              int32_t outPerUnit, Fn fn) {
    auto* out = static_cast<uint32_t*>(output);
    const auto* in = static_cast<const uint8_t*>(input);
    if (image->srcBlockRows == 4) {
        const int32_t rows = image->height < 4 ? image->height : 4;
        const int64_t units = int64_t(image->width) * unitsPerPixel;
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* row = in + int64_t(r) * image->srcRowStride;
            for (int64_t u = 0; u < units; ++u, out += outPerUnit) fn(row + u * unitBytes, out);
        }
        return;
    }
    const int64_t units = int64_t(image->pixelsPerCall) * unitsPerPixel;
    for (int64_t u = 0; u < units; ++u, out += outPerUnit) fn(in + u * unitBytes, out);
}

void put(uint32_t* out, float value) { *out = bitsOfFloat(value); }

// Elements of the plain types, one output word each.
template <typename T, typename Convert>
void unpackPlain(const PixelImage* image, const void* input, void* output, Convert convert) {
    eachUnit(image, input, output, sizeof(T), image->srcElements, 1,
             [&](const uint8_t* at, uint32_t* out) { *out = convert(load<T>(at)); });
}

void unpackUbyte(GLContext*, PixelImage* image, const void* input, void* output) {
    const float* table = conversionTables().ubyteToFloat;
    unpackPlain<uint8_t>(image, input, output, [table](uint8_t c) { return bitsOfFloat(table[c]); });
}

void unpackByte(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<int8_t>(image, input, output, [](int8_t c) {
        const float p = float(c) * k127;
        return bitsOfFloat(p > -1.0f ? p : -1.0f);
    });
}

void unpackUshort(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<uint16_t>(image, input, output, [](uint16_t c) { return bitsOfFloat(float(c) * k65535); });
}

void unpackShort(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<int16_t>(image, input, output, [](int16_t c) {
        const float p = float(c) * k32767;
        return bitsOfFloat(p > -1.0f ? p : -1.0f);
    });
}

void unpackUint(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<uint32_t>(image, input, output, [](uint32_t c) { return bitsOfFloat(float(double(float(c)) * kD32)); });
}

void unpackInt(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<int32_t>(image, input, output, [](int32_t c) {
        const double p = double(float(c)) * kD31;
        return bitsOfFloat(p > -1.0 ? float(p) : -1.0f);
    });
}

uint32_t halfToFloatBits(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 31, mantissa = h & 0x3FF;
    if (exponent == 31) return mantissa ? kNanPattern : sign | 0x7F800000;
    if (exponent == 0) return sign | bitsOfFloat(std::ldexp(float(mantissa), -24));
    return sign | (exponent + 112) << 23 | mantissa << 13;
}

void unpackHalf(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<uint16_t>(image, input, output, halfToFloatBits);
}

// An unsigned small float of `mantissaBits` mantissa bits and a five-bit
// exponent of bias 15.
uint32_t smallFloatBits(uint32_t value, int mantissaBits) {
    const uint32_t mantissa = value & ((1u << mantissaBits) - 1), exponent = value >> mantissaBits;
    if (exponent == 31) return mantissa ? kNanPattern : 0x7F800000;
    if (exponent == 0) return bitsOfFloat(std::ldexp(float(mantissa), -14 - mantissaBits));
    return bitsOfFloat(std::ldexp(1.0f + std::ldexp(float(mantissa), -mantissaBits), int(exponent) - 15));
}

void unpackR11G11B10F(GLContext*, PixelImage* image, const void* input, void* output) {
    eachUnit(image, input, output, 4, 1, 3, [](const uint8_t* at, uint32_t* out) {
        const uint32_t v = load<uint32_t>(at);
        out[0] = smallFloatBits(v & 0x7FF, 6);
        out[1] = smallFloatBits((v >> 11) & 0x7FF, 6);
        out[2] = smallFloatBits(v >> 22, 5);
    });
}

void unpackRGB9E5(GLContext*, PixelImage* image, const void* input, void* output) {
    eachUnit(image, input, output, 4, 1, 3, [](const uint8_t* at, uint32_t* out) {
        const uint32_t v = load<uint32_t>(at);
        const int32_t e = int32_t(v >> 27);
        const float scale = e >= 24 ? float(1u << (e - 24)) : float(1.0 / double(1u << (24 - e)));
        put(out, float(v & 511) * scale);
        put(out + 1, float((v >> 9) & 511) * scale);
        put(out + 2, float((v >> 18) & 511) * scale);
    });
}

uint32_t loadWord(const uint8_t* at, uint32_t bytes) {
    if (bytes == 1) return *at;
    if (bytes == 2) return load<uint16_t>(at);
    return load<uint32_t>(at);
}

// The packed types on the normalised path: each field over its maximum.
template <uint32_t Type>
void unpackPackedNormalized(GLContext*, PixelImage* image, const void* input, void* output) {
    const PackedLayout* layout = packedLayout(Type);
    // The 3_3_2 red and green fields of the two RGBA4-class destinations
    // carry a bias between the end points.
    const float bias =
        Type == GL_UNSIGNED_BYTE_3_3_2 && (image->dstFormat == 136 || image->dstFormat == 307) ? 0.85f : 0.0f;
    eachUnit(image, input, output, layout->wordBytes, 1, layout->components, [&](const uint8_t* at, uint32_t* out) {
        const uint32_t v = loadWord(at, layout->wordBytes);
        for (int c = 0; c < layout->components; ++c) {
            const PackedField f = layout->fields[c];
            const uint32_t max = (1u << f.bits) - 1;
            const uint32_t x = (v >> f.shift) & max;
            if (Type == GL_UNSIGNED_BYTE_3_3_2 && c < 2 && x != 0 && x != max)
                put(out + c, (float(x) + bias) / float(max));
            else
                put(out + c, float(x) / float(max));
        }
    });
}

void unpackDepth24Stencil8(GLContext*, PixelImage* image, const void* input, void* output) {
    const float* table = conversionTables().ubyteToFloat;
    eachUnit(image, input, output, 4, 1, 2, [table](const uint8_t* at, uint32_t* out) {
        const uint32_t v = load<uint32_t>(at);
        put(out, float(double(v >> 8) * kD24));
        put(out + 1, table[v & 255]);
    });
}

void unpackDepth32FStencil8(GLContext*, PixelImage* image, const void* input, void* output) {
    const float* table = conversionTables().ubyteToFloat;
    eachUnit(image, input, output, 8, 1, 2, [table](const uint8_t* at, uint32_t* out) {
        out[0] = load<uint32_t>(at);
        put(out + 1, table[at[4]]);
    });
}

void unpackDepth24Low(GLContext*, PixelImage* image, const void* input, void* output) {
    eachUnit(image, input, output, 4, 1, 1,
             [](const uint8_t* at, uint32_t* out) { put(out, float(double(load<uint32_t>(at) & 0xFFFFFF) * kD24)); });
}

void unpackDepth24High(GLContext*, PixelImage* image, const void* input, void* output) {
    eachUnit(image, input, output, 4, 1, 1,
             [](const uint8_t* at, uint32_t* out) { put(out, float(double(load<uint32_t>(at) >> 8) * kD24)); });
}

// The integer path: plain elements extended, packed fields unscaled.
template <typename T>
void unpackIntegerPlain(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<T>(image, input, output, [](T c) { return uint32_t(int32_t(c)); });
}

// Float and half-float stencil indices truncate toward
// zero; the writers keep the buffer's low bits.
uint32_t truncatedIndex(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return 0x7FFFFFFFu;
    if (f <= -2147483648.0f) return 0x80000000u;
    return uint32_t(int32_t(f));
}

void unpackIntegerFloat(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<float>(image, input, output, truncatedIndex);
}

void unpackIntegerHalf(GLContext*, PixelImage* image, const void* input, void* output) {
    unpackPlain<uint16_t>(image, input, output, [](uint16_t h) {
        const uint32_t bits = halfToFloatBits(h);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return truncatedIndex(f);
    });
}

template <uint32_t Type>
void unpackPackedInteger(GLContext*, PixelImage* image, const void* input, void* output) {
    const PackedLayout* layout = packedLayout(Type);
    eachUnit(image, input, output, layout->wordBytes, 1, layout->components, [&](const uint8_t* at, uint32_t* out) {
        const uint32_t v = loadWord(at, layout->wordBytes);
        for (int c = 0; c < layout->components; ++c)
            out[c] = (v >> layout->fields[c].shift) & ((1u << layout->fields[c].bits) - 1);
    });
}

struct UnpackRow {
    uint32_t type;
    PixelStage stage;
    int32_t elements;  // 0: the source's own element count
};

constexpr UnpackRow kNormalizedUnpacks[] = {
    {GL_UNSIGNED_BYTE, unpackUbyte, 0},
    {GL_BYTE, unpackByte, 0},
    {GL_UNSIGNED_SHORT, unpackUshort, 0},
    {GL_SHORT, unpackShort, 0},
    {GL_UNSIGNED_INT, unpackUint, 0},
    {GL_INT, unpackInt, 0},
    {GL_HALF_FLOAT, unpackHalf, 0},
    {GL_UNSIGNED_BYTE_3_3_2, unpackPackedNormalized<GL_UNSIGNED_BYTE_3_3_2>, 3},
    {GL_UNSIGNED_BYTE_2_3_3_REV, unpackPackedNormalized<GL_UNSIGNED_BYTE_2_3_3_REV>, 3},
    {GL_UNSIGNED_SHORT_5_6_5, unpackPackedNormalized<GL_UNSIGNED_SHORT_5_6_5>, 3},
    {GL_UNSIGNED_SHORT_5_6_5_REV, unpackPackedNormalized<GL_UNSIGNED_SHORT_5_6_5_REV>, 3},
    {GL_UNSIGNED_SHORT_4_4_4_4, unpackPackedNormalized<GL_UNSIGNED_SHORT_4_4_4_4>, 4},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, unpackPackedNormalized<GL_UNSIGNED_SHORT_4_4_4_4_REV>, 4},
    {GL_UNSIGNED_SHORT_5_5_5_1, unpackPackedNormalized<GL_UNSIGNED_SHORT_5_5_5_1>, 4},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, unpackPackedNormalized<GL_UNSIGNED_SHORT_1_5_5_5_REV>, 4},
    {GL_UNSIGNED_INT_8_8_8_8, unpackPackedNormalized<GL_UNSIGNED_INT_8_8_8_8>, 4},
    {GL_UNSIGNED_INT_8_8_8_8_REV, unpackPackedNormalized<GL_UNSIGNED_INT_8_8_8_8_REV>, 4},
    {GL_UNSIGNED_INT_10_10_10_2, unpackPackedNormalized<GL_UNSIGNED_INT_10_10_10_2>, 4},
    {GL_UNSIGNED_INT_2_10_10_10_REV, unpackPackedNormalized<GL_UNSIGNED_INT_2_10_10_10_REV>, 4},
    {GL_UNSIGNED_INT_10F_11F_11F_REV, unpackR11G11B10F, 3},
    {GL_UNSIGNED_INT_5_9_9_9_REV, unpackRGB9E5, 3},
    {GL_UNSIGNED_INT_24_8, unpackDepth24Stencil8, 2},
    {GL_FLOAT_32_UNSIGNED_INT_24_8_REV, unpackDepth32FStencil8, 2},
    {kTypeLuminance4Alpha4, unpackPackedNormalized<kTypeLuminance4Alpha4>, 2},
    {kTypeDepth24Low, unpackDepth24Low, 1},
    {kTypeDepth24High, unpackDepth24High, 1},
};

constexpr UnpackRow kIntegerUnpacks[] = {
    {GL_UNSIGNED_BYTE, unpackIntegerPlain<uint8_t>, 0},
    {GL_BYTE, unpackIntegerPlain<int8_t>, 0},
    {GL_UNSIGNED_SHORT, unpackIntegerPlain<uint16_t>, 0},
    {GL_SHORT, unpackIntegerPlain<int16_t>, 0},
    {GL_UNSIGNED_INT, unpackIntegerPlain<uint32_t>, 0},
    {GL_INT, unpackIntegerPlain<int32_t>, 0},
    {GL_FLOAT, unpackIntegerFloat, 0},
    {GL_HALF_FLOAT, unpackIntegerHalf, 0},
    {GL_UNSIGNED_BYTE_3_3_2, unpackPackedInteger<GL_UNSIGNED_BYTE_3_3_2>, 3},
    {GL_UNSIGNED_BYTE_2_3_3_REV, unpackPackedInteger<GL_UNSIGNED_BYTE_2_3_3_REV>, 3},
    {GL_UNSIGNED_SHORT_5_6_5, unpackPackedInteger<GL_UNSIGNED_SHORT_5_6_5>, 3},
    {GL_UNSIGNED_SHORT_5_6_5_REV, unpackPackedInteger<GL_UNSIGNED_SHORT_5_6_5_REV>, 3},
    {GL_UNSIGNED_SHORT_4_4_4_4, unpackPackedInteger<GL_UNSIGNED_SHORT_4_4_4_4>, 4},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, unpackPackedInteger<GL_UNSIGNED_SHORT_4_4_4_4_REV>, 4},
    {GL_UNSIGNED_SHORT_5_5_5_1, unpackPackedInteger<GL_UNSIGNED_SHORT_5_5_5_1>, 4},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, unpackPackedInteger<GL_UNSIGNED_SHORT_1_5_5_5_REV>, 4},
    {GL_UNSIGNED_INT_8_8_8_8, unpackPackedInteger<GL_UNSIGNED_INT_8_8_8_8>, 4},
    {GL_UNSIGNED_INT_8_8_8_8_REV, unpackPackedInteger<GL_UNSIGNED_INT_8_8_8_8_REV>, 4},
    {GL_UNSIGNED_INT_10_10_10_2, unpackPackedInteger<GL_UNSIGNED_INT_10_10_10_2>, 4},
    {GL_UNSIGNED_INT_2_10_10_10_REV, unpackPackedInteger<GL_UNSIGNED_INT_2_10_10_10_REV>, 4},
    {GL_BITMAP, unpackBitmap, 1},
};

template <size_t N>
PixelStage findUnpack(const UnpackRow (&rows)[N], uint32_t type, int32_t* elements) {
    for (const UnpackRow& row : rows)
        if (row.type == type) {
            if (row.elements && elements) *elements = row.elements;
            return row.stage;
        }
    return nullptr;
}

}  // namespace

PixelStage chooseUnpackNormalized(uint32_t type, int32_t* elements) {
    return findUnpack(kNormalizedUnpacks, type, elements);
}

PixelStage chooseUnpackInteger(uint32_t type, int32_t* elements) { return findUnpack(kIntegerUnpacks, type, elements); }
