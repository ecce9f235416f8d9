// The driver's numbering of pixel formats (FormatIndex) and the constant
// description of each: channel sizes and component types, block shape,
// bits per pixel, the GL base format and element type of the data, colour
// space, compression kind and capability flags. Every texel, renderbuffer,
// clear and conversion path names a format by its index and reads its row.
#pragma once

#include <cstdint>

#include "gl/context/format_numbering.h"

// Formats that renderability and attachment rules single out.
constexpr FormatIndex kFormatRgb16f = 12;
constexpr FormatIndex kFormatRgb32f = 19;
constexpr FormatIndex kFormatA8 = 44;
constexpr FormatIndex kFormatA16 = 47;
constexpr FormatIndex kFormatDepth16 = 78;
constexpr FormatIndex kFormatDepth24 = 80;          // the low 24 bits of a word
constexpr FormatIndex kFormatDepth24Stencil8 = 92;  // depth above the index
constexpr FormatIndex kFormatSrgb8 = 129;
constexpr FormatIndex kFormatR11fG11fB10f = 134;
constexpr FormatIndex kFormatRgb9E5 = 135;
constexpr FormatIndex kFormatRgba32f = 165;
constexpr FormatIndex kFormatRgb10A2 = 211;
constexpr FormatIndex kFormatRgb10A2Ui = 215;
constexpr FormatIndex kFormatRgb10 = 299;
constexpr FormatIndex kFormatDepth32 = 300;

// One channel: bit count and component type (GL_UNSIGNED_NORMALIZED,
// GL_SIGNED_NORMALIZED, GL_UNSIGNED_INT, GL_INT, GL_FLOAT, GL_FIXED or a
// scaled code below); 0, 0 when the format lacks it.
struct FormatChannel {
    uint32_t bits;
    uint32_t type;
};

// 29 words per row; the layout is the one the conversion routines index.
struct FormatDesc {
    uint32_t index;
    FormatChannel red, green, blue, alpha, depth, stencil, luminance, intensity;
    uint32_t reserved[2];
    uint32_t block;  // bytes per block, block width, height, depth: one byte each, lowest first
    uint32_t sharedExponentBits;
    uint32_t bitsPerPixel;  // per block for compressed formats
    uint32_t baseFormat;    // GL base format of the data, or a private base code
    uint32_t elementType;   // GL type of one element, or a private scaled or compressed code
    uint32_t elementBytes;
    uint32_t colorSpace;   // kColorSpace*
    uint32_t compression;  // kCompression*
    uint32_t elementsPerPixel;
    uint32_t caps;  // kFormatCap*
};
static_assert(sizeof(FormatDesc) == 29 * sizeof(uint32_t));

// Component types of their own: integer values read as floats without
// normalising.
constexpr uint32_t kComponentUnsignedScaled = 0x1EFF0;
constexpr uint32_t kComponentSignedScaled = 0x1EFF1;

// Private base formats: RGB with an unused byte in two channel orders
// (GL_QV_rgbx_bgrx), two more RGBA orders, and the external-image formats.
constexpr uint32_t kBaseRgbx = 0x83AA;
constexpr uint32_t kBaseBgrx = 0x83AB;
constexpr uint32_t kBaseRgbxReversed = 0x83AC;
constexpr uint32_t kBaseBgrxReversed = 0x83AD;
constexpr uint32_t kBaseExternal = 0xFFF1;

constexpr uint32_t scaledTypeCode(uint32_t n) { return n * 0x10000 + 0xFFFF; }
constexpr uint32_t compressedTypeCode(uint32_t n) { return n * 0x100000 + 0xFFFFF; }
constexpr uint32_t blockWord(uint32_t bytes, uint32_t width, uint32_t height, uint32_t depth) {
    return bytes | width << 8 | height << 16 | depth << 24;
}

enum : uint32_t {
    kColorSpaceNone = 0,
    kColorSpaceLinear = 1,
    kColorSpaceSrgb = 2,
};

enum : uint32_t {
    kCompressionNone = 0,
    kCompressionBc1 = 1,
    kCompressionBc2 = 2,
    kCompressionBc3 = 3,
    kCompressionRgtc1 = 5,
    kCompressionRgtc2 = 6,
    kCompressionLatc1 = 7,
    kCompressionLatc2 = 8,
    kCompressionBptc = 9,
    kCompressionEac = 10,
    kCompressionEtc = 11,
    kCompressionAstc = 12,
};

enum : uint32_t {
    kFormatCapFilter = 0x1,
    kFormatCapRender = 0x100,
    kFormatCapNoDirectUpload = 0x200,  // data is converted before it reaches the chip
};

// The rows in FormatIndex order.
extern const FormatDesc kFormatDescTable[kFormatIndexCount];

// The row of an index; the row of kFormatNone past the numbering.
const FormatDesc& formatDesc(FormatIndex index);
// Whether a format's element type holds floating-point values (float, half,
// the packed shared-exponent and 11/11/10 forms, float depth with stencil).
bool formatElementIsFloat(uint32_t elementType);
// Bytes per element of a format: bits per pixel / 8 / elements per pixel;
// 0 past kFormatNone or without elements.
int32_t pixelFormatElementSize(FormatIndex format);
