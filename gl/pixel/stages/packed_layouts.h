// The GL packed pixel types as data: word size and the bit fields in GL
// component order (the first component is the field in the highest bits for
// the plain types and in the lowest bits for the _REV types). The unpack,
// normalised-pack and integer-pack stages all read these rows.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

struct PackedField {
    uint8_t shift, bits;
};

struct PackedLayout {
    uint32_t type;
    uint8_t wordBytes;
    uint8_t components;
    PackedField fields[4];
};

// Luminance and alpha, four bits each in one byte (FormatIndex 94).
constexpr uint32_t kTypeLuminance4Alpha4 = 0x1FFFF;

inline constexpr PackedLayout kPackedLayouts[] = {
    {GL_UNSIGNED_BYTE_3_3_2, 1, 3, {{5, 3}, {2, 3}, {0, 2}, {0, 0}}},
    {GL_UNSIGNED_BYTE_2_3_3_REV, 1, 3, {{0, 3}, {3, 3}, {6, 2}, {0, 0}}},
    {GL_UNSIGNED_SHORT_5_6_5, 2, 3, {{11, 5}, {5, 6}, {0, 5}, {0, 0}}},
    {GL_UNSIGNED_SHORT_5_6_5_REV, 2, 3, {{0, 5}, {5, 6}, {11, 5}, {0, 0}}},
    {GL_UNSIGNED_SHORT_4_4_4_4, 2, 4, {{12, 4}, {8, 4}, {4, 4}, {0, 4}}},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 4, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}},
    {GL_UNSIGNED_SHORT_5_5_5_1, 2, 4, {{11, 5}, {6, 5}, {1, 5}, {0, 1}}},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 4, {{0, 5}, {5, 5}, {10, 5}, {15, 1}}},
    {GL_UNSIGNED_INT_8_8_8_8, 4, 4, {{24, 8}, {16, 8}, {8, 8}, {0, 8}}},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 4, 4, {{0, 8}, {8, 8}, {16, 8}, {24, 8}}},
    {GL_UNSIGNED_INT_10_10_10_2, 4, 4, {{22, 10}, {12, 10}, {2, 10}, {0, 2}}},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, {{0, 10}, {10, 10}, {20, 10}, {30, 2}}},
    {kTypeLuminance4Alpha4, 1, 2, {{0, 4}, {4, 4}, {0, 0}, {0, 0}}},
};

inline const PackedLayout* packedLayout(uint32_t type) {
    for (const PackedLayout& layout : kPackedLayouts)
        if (layout.type == type) return &layout;
    return nullptr;
}
