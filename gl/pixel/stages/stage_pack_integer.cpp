// Integer pack stages: an integer component span into the write side's type
// with saturation. A span of signed values never yields more than the
// type's maximum nor, for unsigned types, a negative value; a span of
// unsigned values never yields a negative value.
#include <cstring>

#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/packed_layouts.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

template <typename T, int64_t Low, int64_t High>
int64_t saturate(int64_t v) {
    return v < Low ? Low : v > High ? High : v;
}

template <typename T, bool Signed, int64_t Low, int64_t High>
void packPlain(GLContext*, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const uint32_t*>(input);
    auto* out = static_cast<T*>(output);
    const int64_t n = spanElements(image->pixelsPerCall, image->dstElements);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t v = Signed ? int64_t(int32_t(in[i])) : int64_t(in[i]);
        const T value = T(saturate<T, Low, High>(v));
        memcpy(out + i, &value, sizeof value);
    }
}

template <uint32_t Type, bool Signed>
void packPacked(GLContext*, PixelImage* image, const void* input, void* output) {
    const PackedLayout* layout = packedLayout(Type);
    const auto* in = static_cast<const uint32_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (int32_t p = 0; p < image->pixelsPerCall; ++p, in += layout->components, out += layout->wordBytes) {
        uint32_t word = 0;
        for (int c = 0; c < layout->components; ++c) {
            const PackedField f = layout->fields[c];
            const int64_t max = (int64_t(1) << f.bits) - 1;
            const int64_t v = Signed ? int64_t(int32_t(in[c])) : int64_t(in[c]);
            const int64_t field = v < 0 ? 0 : v > max ? max : v;
            word |= uint32_t(field) << f.shift;
        }
        if (layout->wordBytes == 1) {
            *out = uint8_t(word);
        } else if (layout->wordBytes == 2) {
            const uint16_t half = uint16_t(word);
            memcpy(out, &half, 2);
        } else {
            memcpy(out, &word, 4);
        }
    }
}

struct IntegerRow {
    uint32_t type;
    PixelStage fromSigned, fromUnsigned;
};

#define PACKED_ROW(type) \
    { type, packPacked<type, true>, packPacked<type, false> }

const IntegerRow kIntegerStages[] = {
    {GL_UNSIGNED_BYTE, packPlain<uint8_t, true, 0, 255>, packPlain<uint8_t, false, 0, 255>},
    {GL_BYTE, packPlain<int8_t, true, -128, 127>, packPlain<int8_t, false, -128, 127>},
    {GL_UNSIGNED_SHORT, packPlain<uint16_t, true, 0, 65535>, packPlain<uint16_t, false, 0, 65535>},
    {GL_SHORT, packPlain<int16_t, true, -32768, 32767>, packPlain<int16_t, false, -32768, 32767>},
    {GL_UNSIGNED_INT, packPlain<uint32_t, true, 0, 4294967295>, packPlain<uint32_t, false, 0, 4294967295>},
    {GL_INT, packPlain<int32_t, true, -2147483648LL, 2147483647>, packPlain<int32_t, false, -2147483648LL, 2147483647>},
    PACKED_ROW(GL_UNSIGNED_BYTE_3_3_2),
    PACKED_ROW(GL_UNSIGNED_BYTE_2_3_3_REV),
    PACKED_ROW(GL_UNSIGNED_SHORT_5_6_5),
    PACKED_ROW(GL_UNSIGNED_SHORT_5_6_5_REV),
    PACKED_ROW(GL_UNSIGNED_SHORT_4_4_4_4),
    PACKED_ROW(GL_UNSIGNED_SHORT_4_4_4_4_REV),
    PACKED_ROW(GL_UNSIGNED_SHORT_5_5_5_1),
    PACKED_ROW(GL_UNSIGNED_SHORT_1_5_5_5_REV),
    PACKED_ROW(GL_UNSIGNED_INT_8_8_8_8),
    PACKED_ROW(GL_UNSIGNED_INT_8_8_8_8_REV),
    PACKED_ROW(GL_UNSIGNED_INT_10_10_10_2),
    PACKED_ROW(GL_UNSIGNED_INT_2_10_10_10_REV),
};

#undef PACKED_ROW

}  // namespace

void stagePackIntFromUnsignedUint(GLContext* context, PixelImage* image, const void* input, void* output) {
    packPlain<uint32_t, false, 0, 4294967295>(context, image, input, output);
}

PixelStage choosePackInteger(uint32_t type, bool signedSpan) {
    for (const IntegerRow& row : kIntegerStages)
        if (row.type == type) return signedSpan ? row.fromSigned : row.fromUnsigned;
    return nullptr;
}
