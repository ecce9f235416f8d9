// Normalised and packed pack stages: a float component span into unsigned
// or signed normalised elements (rounded in double precision, 1.0 to the
// field maximum, -1.0 to minus it) or into the packed types (each field
// multiplied in single precision and truncated, no rounding, no clamp).
#include <cmath>
#include <cstring>

#include "gl/context/ctx_process_init.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/packed_layouts.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

// trunc(T(n) x c + 0.5) with c clamped to [0, 1], NaN to 0. Up to 16 bits
// the product of the field maximum and a float is exact in double
// precision, so the multiply and the add round once, as the fused form
// does; wider fields take the fused form.
template <typename T, int Bits>
T packUnsigned(float v) {
    const double c = !(v >= 0.0f) ? 0.0 : v > 1.0f ? 1.0 : double(v);
    constexpr double kMax = double((uint64_t(1) << Bits) - 1);
    if constexpr (Bits <= 16)
        return T(kMax * c + 0.5);
    else
        return T(std::fma(kMax, c, 0.5));
}

// trunc(c x T(n) + h), c clamped to [-1, 1], h a half away from zero of the
// unclamped value; NaN gives 0.
template <typename T, int Bits>
T packSigned(float v) {
    if (std::isnan(v)) return 0;
    const double c = v < -1.0f ? -1.0 : v > 1.0f ? 1.0 : double(v);
    const double h = v > 0.0f ? 0.5 : -0.5;
    return T(std::fma(c, conversionTables().maxUnsigned[Bits], h));
}

template <typename T, T (*Pack)(float)>
void packElements(const PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<T*>(output);
    const int64_t n = spanElements(image->pixelsPerCall, image->dstElements);
    for (int64_t i = 0; i < n; ++i) {
        const T value = Pack(in[i]);
        memcpy(out + i, &value, sizeof value);
    }
}

// A field: the component times the field maximum in single precision,
// truncated (negatives and NaN to 0), masked to the field.
uint32_t packField(float c, PackedField f) {
    const uint32_t max = (1u << f.bits) - 1;
    const float scaled = c * float(max);
    if (!(scaled > 0.0f)) return 0;
    const uint32_t whole = scaled >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(scaled);
    return (whole & max) << f.shift;
}

void storeWord(uint8_t* at, uint32_t word, uint32_t bytes) {
    if (bytes == 1) {
        *at = uint8_t(word);
    } else if (bytes == 2) {
        const uint16_t half = uint16_t(word);
        memcpy(at, &half, 2);
    } else {
        memcpy(at, &word, 4);
    }
}

template <uint32_t Type>
void stagePacked(GLContext*, PixelImage* image, const void* input, void* output) {
    const PackedLayout* layout = packedLayout(Type);
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += layout->components, out += layout->wordBytes) {
        uint32_t word = 0;
        for (int c = 0; c < layout->components; ++c) {
            // The reversed 1_5_5_5 alpha bit is set by any alpha above 0;
            // the 5_5_5_1 one only by an alpha of 1.0 and above.
            if (Type == GL_UNSIGNED_SHORT_1_5_5_5_REV && c == 3)
                word |= in[3] > 0.0f ? 1u << 15 : 0;
            else
                word |= packField(in[c], layout->fields[c]);
        }
        storeWord(out, word, layout->wordBytes);
    }
}

struct PackedRow {
    uint32_t type;
    PixelStage stage;
};

constexpr PackedRow kPackedStages[] = {
    {GL_UNSIGNED_BYTE_3_3_2, stagePacked<GL_UNSIGNED_BYTE_3_3_2>},
    {GL_UNSIGNED_BYTE_2_3_3_REV, stagePacked<GL_UNSIGNED_BYTE_2_3_3_REV>},
    {GL_UNSIGNED_SHORT_5_6_5, stagePacked<GL_UNSIGNED_SHORT_5_6_5>},
    {GL_UNSIGNED_SHORT_5_6_5_REV, stagePacked<GL_UNSIGNED_SHORT_5_6_5_REV>},
    {GL_UNSIGNED_SHORT_4_4_4_4, stagePacked<GL_UNSIGNED_SHORT_4_4_4_4>},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, stagePacked<GL_UNSIGNED_SHORT_4_4_4_4_REV>},
    {GL_UNSIGNED_SHORT_5_5_5_1, stagePacked<GL_UNSIGNED_SHORT_5_5_5_1>},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, stagePacked<GL_UNSIGNED_SHORT_1_5_5_5_REV>},
    {GL_UNSIGNED_INT_8_8_8_8, stagePacked<GL_UNSIGNED_INT_8_8_8_8>},
    {GL_UNSIGNED_INT_8_8_8_8_REV, stagePacked<GL_UNSIGNED_INT_8_8_8_8_REV>},
    {GL_UNSIGNED_INT_10_10_10_2, stagePacked<GL_UNSIGNED_INT_10_10_10_2>},
    {GL_UNSIGNED_INT_2_10_10_10_REV, stagePacked<GL_UNSIGNED_INT_2_10_10_10_REV>},
    {kTypeLuminance4Alpha4, stagePacked<kTypeLuminance4Alpha4>},
};

}  // namespace

void stagePackUbyte(GLContext*, PixelImage* image, const void* input, void* output) {
    packElements<uint8_t, packUnsigned<uint8_t, 8>>(image, input, output);
}

void stagePackByte(GLContext*, PixelImage* image, const void* input, void* output) {
    packElements<int8_t, packSigned<int8_t, 7>>(image, input, output);
}

void stagePackUshort(GLContext*, PixelImage* image, const void* input, void* output) {
    packElements<uint16_t, packUnsigned<uint16_t, 16>>(image, input, output);
}

void stagePackShort(GLContext*, PixelImage* image, const void* input, void* output) {
    packElements<int16_t, packSigned<int16_t, 15>>(image, input, output);
}

void stagePackUint(GLContext*, PixelImage* image, const void* input, void* output) {
    packElements<uint32_t, packUnsigned<uint32_t, 32>>(image, input, output);
}

void stagePackInt(GLContext*, PixelImage* image, const void* input, void* output) {
    packElements<int32_t, packSigned<int32_t, 31>>(image, input, output);
}

void stagePackedL4A4(GLContext* context, PixelImage* image, const void* input, void* output) {
    stagePacked<kTypeLuminance4Alpha4>(context, image, input, output);
}

PixelStage choosePackedNormalized(uint32_t type) {
    for (const PackedRow& row : kPackedStages)
        if (row.type == type) return row.stage;
    return nullptr;
}
