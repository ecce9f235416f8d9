// formatIndexFromFormatType and the component tests over a format's row.
#include "gl/objects/format_index.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/gl_es_enums.h"

namespace {

// Sized internal formats: the index depends on the format alone, except
// that the two RGBX formats take another row with GL_UNSIGNED_INT_8_8_8_8.
struct SizedFormat {
    uint32_t internalFormat;
    uint16_t index;
    uint32_t altType;
    uint16_t altIndex;
};

// clang-format off
constexpr SizedFormat kSizedFormats[] = {
    {GL_R3_G3_B2, 325, 0, 0},
    {GL_ALPHA4, 44, 0, 0},
    {GL_ALPHA8, 44, 0, 0},
    {GL_ALPHA12, 47, 0, 0},
    {GL_ALPHA16, 47, 0, 0},
    {GL_LUMINANCE4, 54, 0, 0},
    {GL_LUMINANCE8, 54, 0, 0},
    {GL_LUMINANCE12, 57, 0, 0},
    {GL_LUMINANCE16, 57, 0, 0},
    {GL_LUMINANCE4_ALPHA4, 94, 0, 0},
    {GL_LUMINANCE6_ALPHA2, 95, 0, 0},
    {GL_LUMINANCE8_ALPHA8, 95, 0, 0},
    {GL_LUMINANCE12_ALPHA4, 98, 0, 0},
    {GL_LUMINANCE12_ALPHA12, 98, 0, 0},
    {GL_LUMINANCE16_ALPHA16, 98, 0, 0},
    {GL_INTENSITY4, 64, 0, 0},
    {GL_INTENSITY8, 64, 0, 0},
    {GL_INTENSITY12, 68, 0, 0},
    {GL_INTENSITY16, 68, 0, 0},
    {GL_RGB4, 130, 0, 0},
    {GL_RGB5, 131, 0, 0},
    {GL_RGB8, 0, 0, 0},
    {GL_RGB10, 299, 0, 0},
    {GL_RGB12, 332, 0, 0},
    {GL_RGB16, 6, 0, 0},
    {GL_RGBA2, 330, 0, 0},
    {GL_RGBA4, 136, 0, 0},
    {GL_RGB5_A1, 137, 0, 0},
    {GL_RGBA8, 146, 0, 0},
    {GL_RGB10_A2, 211, 0, 0},
    {GL_RGBA12, 331, 0, 0},
    {GL_RGBA16, 152, 0, 0},
    {GL_DEPTH_COMPONENT16, 78, 0, 0},
    {GL_DEPTH_COMPONENT24, 80, 0, 0},
    {GL_DEPTH_COMPONENT32, 300, 0, 0},
    {GL_COMPRESSED_RED, 380, 0, 0},
    {GL_COMPRESSED_RG, 381, 0, 0},
    {GL_R8, 22, 0, 0},
    {GL_R16, 28, 0, 0},
    {GL_RG8, 106, 0, 0},
    {GL_RG16, 111, 0, 0},
    {GL_R16F, 34, 0, 0},
    {GL_R32F, 41, 0, 0},
    {GL_RG16F, 117, 0, 0},
    {GL_RG32F, 124, 0, 0},
    {GL_R8I, 25, 0, 0},
    {GL_R8UI, 24, 0, 0},
    {GL_R16I, 31, 0, 0},
    {GL_R16UI, 30, 0, 0},
    {GL_R32I, 38, 0, 0},
    {GL_R32UI, 37, 0, 0},
    {GL_RG8I, 108, 0, 0},
    {GL_RG8UI, 107, 0, 0},
    {GL_RG16I, 114, 0, 0},
    {GL_RG16UI, 113, 0, 0},
    {GL_RG32I, 121, 0, 0},
    {GL_RG32UI, 120, 0, 0},
    {GL_RGB_S3TC, 225, 0, 0},
    {GL_RGB4_S3TC, 225, 0, 0},
    {GL_RGBA_S3TC, 230, 0, 0},
    {GL_RGBA4_S3TC, 230, 0, 0},
    {GL_RGBA_DXT5_S3TC, 231, 0, 0},
    {GL_RGBA4_DXT5_S3TC, 231, 0, 0},
    {0x83AA, 217, GL_UNSIGNED_INT_8_8_8_8, 220},
    {0x83AB, 218, GL_UNSIGNED_INT_8_8_8_8, 219},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 225, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 229, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 230, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 231, 0, 0},
    {GL_COMPRESSED_ALPHA, 386, 0, 0},
    {GL_COMPRESSED_LUMINANCE, 387, 0, 0},
    {GL_COMPRESSED_LUMINANCE_ALPHA, 388, 0, 0},
    {GL_COMPRESSED_INTENSITY, 389, 0, 0},
    {GL_COMPRESSED_RGB, 382, 0, 0},
    {GL_COMPRESSED_RGBA, 383, 0, 0},
    {GL_RGBA32F, 165, 0, 0},
    {GL_RGB32F, 19, 0, 0},
    {GL_ALPHA32F_ARB, 53, 0, 0},
    {GL_INTENSITY32F_ARB, 75, 0, 0},
    {GL_LUMINANCE32F_ARB, 63, 0, 0},
    {GL_LUMINANCE_ALPHA32F_ARB, 104, 0, 0},
    {GL_RGBA16F, 158, 0, 0},
    {GL_RGB16F, 12, 0, 0},
    {GL_ALPHA16F_ARB, 50, 0, 0},
    {GL_INTENSITY16F_ARB, 72, 0, 0},
    {GL_LUMINANCE16F_ARB, 60, 0, 0},
    {GL_LUMINANCE_ALPHA16F_ARB, 101, 0, 0},
    {GL_DEPTH24_STENCIL8, 92, 0, 0},
    {GL_R11F_G11F_B10F, 134, 0, 0},
    {GL_RGB9_E5, 135, 0, 0},
    {GL_SRGB8, 129, 0, 0},
    {GL_SRGB8_ALPHA8, 170, 0, 0},
    {GL_SLUMINANCE8_ALPHA8, 393, 0, 0},
    {GL_SLUMINANCE8, 392, 0, 0},
    {GL_COMPRESSED_SRGB, 384, 0, 0},
    {GL_COMPRESSED_SRGB_ALPHA, 385, 0, 0},
    {GL_COMPRESSED_SLUMINANCE, 390, 0, 0},
    {GL_COMPRESSED_SLUMINANCE_ALPHA, 391, 0, 0},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 226, 0, 0},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 232, 0, 0},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 233, 0, 0},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 234, 0, 0},
    {GL_COMPRESSED_LUMINANCE_LATC1_EXT, 294, 0, 0},
    {GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT, 291, 0, 0},
    {GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, 292, 0, 0},
    {GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT, 293, 0, 0},
    {GL_DEPTH_COMPONENT32F, 82, 0, 0},
    {GL_DEPTH32F_STENCIL8, 93, 0, 0},
    {GL_STENCIL_INDEX1, 83, 0, 0},
    {GL_STENCIL_INDEX4, 83, 0, 0},
    {GL_STENCIL_INDEX8, 83, 0, 0},
    {GL_STENCIL_INDEX16, 85, 0, 0},
    {GL_RGB565, 127, 0, 0},
    {GL_ETC1_RGB8_OES, 227, 0, 0},
    {GL_RGBA32UI, 161, 0, 0},
    {GL_RGB32UI, 17, 0, 0},
    {GL_RGBA16UI, 154, 0, 0},
    {GL_RGB16UI, 10, 0, 0},
    {GL_RGBA8UI, 148, 0, 0},
    {GL_RGB8UI, 4, 0, 0},
    {GL_RGBA32I, 162, 0, 0},
    {GL_RGB32I, 18, 0, 0},
    {GL_RGBA16I, 155, 0, 0},
    {GL_RGB16I, 11, 0, 0},
    {GL_RGBA8I, 149, 0, 0},
    {GL_RGB8I, 5, 0, 0},
    {GL_ALPHA32UI_EXT, 52, 0, 0},
    {GL_INTENSITY32UI_EXT, 73, 0, 0},
    {GL_LUMINANCE32UI_EXT, 62, 0, 0},
    {GL_LUMINANCE_ALPHA32UI_EXT, 103, 0, 0},
    {GL_ALPHA16UI_EXT, 49, 0, 0},
    {GL_INTENSITY16UI_EXT, 70, 0, 0},
    {GL_LUMINANCE16UI_EXT, 59, 0, 0},
    {GL_LUMINANCE_ALPHA16UI_EXT, 100, 0, 0},
    {GL_ALPHA8UI_EXT, 46, 0, 0},
    {GL_INTENSITY8UI_EXT, 66, 0, 0},
    {GL_LUMINANCE8UI_EXT, 55, 0, 0},
    {GL_LUMINANCE_ALPHA8UI_EXT, 97, 0, 0},
    {GL_ALPHA32I_EXT, 51, 0, 0},
    {GL_INTENSITY32I_EXT, 74, 0, 0},
    {GL_LUMINANCE32I_EXT, 61, 0, 0},
    {GL_LUMINANCE_ALPHA32I_EXT, 102, 0, 0},
    {GL_ALPHA16I_EXT, 48, 0, 0},
    {GL_INTENSITY16I_EXT, 71, 0, 0},
    {GL_LUMINANCE16I_EXT, 58, 0, 0},
    {GL_LUMINANCE_ALPHA16I_EXT, 99, 0, 0},
    {GL_ALPHA8I_EXT, 45, 0, 0},
    {GL_INTENSITY8I_EXT, 67, 0, 0},
    {GL_LUMINANCE8I_EXT, 56, 0, 0},
    {GL_LUMINANCE_ALPHA8I_EXT, 96, 0, 0},
    {GL_DEPTH_COMPONENT32F_NV, 82, 0, 0},
    {GL_COMPRESSED_RED_RGTC1, 287, 0, 0},
    {GL_COMPRESSED_SIGNED_RED_RGTC1, 288, 0, 0},
    {GL_COMPRESSED_RG_RGTC2, 289, 0, 0},
    {GL_COMPRESSED_SIGNED_RG_RGTC2, 290, 0, 0},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, 295, 0, 0},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 296, 0, 0},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 297, 0, 0},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 298, 0, 0},
    {GL_R8_SNORM, 23, 0, 0},
    {GL_RG8_SNORM, 105, 0, 0},
    {GL_RGB8_SNORM, 1, 0, 0},
    {GL_RGBA8_SNORM, 147, 0, 0},
    {GL_R16_SNORM, 29, 0, 0},
    {GL_RG16_SNORM, 112, 0, 0},
    {GL_RGB16_SNORM, 7, 0, 0},
    {GL_RGBA16_SNORM, 153, 0, 0},
    // GL_EXT_texture_snorm: the unsized signed-normalized formats and the
    // alpha, luminance and intensity ones, over the rows of their layouts.
    {GL_RED_SNORM, 23, 0, 0},
    {GL_RG_SNORM, 105, 0, 0},
    {GL_RGB_SNORM, 1, 0, 0},
    {GL_RGBA_SNORM, 147, 0, 0},
    {GL_ALPHA_SNORM, 412, 0, 0},
    {GL_LUMINANCE_SNORM, 394, 0, 0},
    {GL_LUMINANCE_ALPHA_SNORM, 397, 0, 0},
    {GL_INTENSITY_SNORM, 65, 0, 0},
    {GL_ALPHA8_SNORM, 412, 0, 0},
    {GL_LUMINANCE8_SNORM, 394, 0, 0},
    {GL_LUMINANCE8_ALPHA8_SNORM, 397, 0, 0},
    {GL_INTENSITY8_SNORM, 65, 0, 0},
    {GL_ALPHA16_SNORM, 413, 0, 0},
    {GL_LUMINANCE16_SNORM, 395, 0, 0},
    {GL_LUMINANCE16_ALPHA16_SNORM, 398, 0, 0},
    {GL_INTENSITY16_SNORM, 69, 0, 0},
    {GL_SR8_EXT, 22, 0, 0},
    {GL_RGB10_A2UI, 215, 0, 0},
    {GL_COMPRESSED_R11_EAC, 221, 0, 0},
    {GL_COMPRESSED_SIGNED_R11_EAC, 222, 0, 0},
    {GL_COMPRESSED_RG11_EAC, 223, 0, 0},
    {GL_COMPRESSED_SIGNED_RG11_EAC, 224, 0, 0},
    {GL_COMPRESSED_RGB8_ETC2, 227, 0, 0},
    {GL_COMPRESSED_SRGB8_ETC2, 228, 0, 0},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 237, 0, 0},
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 238, 0, 0},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 235, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 236, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 239, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_5x4_KHR, 240, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 241, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_6x5_KHR, 242, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 243, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_8x5_KHR, 244, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_8x6_KHR, 245, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 246, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_10x5_KHR, 247, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_10x6_KHR, 248, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_10x8_KHR, 249, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 250, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_12x10_KHR, 251, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 252, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_3x3x3_OES, 267, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_4x3x3_OES, 268, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_4x4x3_OES, 269, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_4x4x4_OES, 270, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_5x4x4_OES, 271, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_5x5x4_OES, 272, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_5x5x5_OES, 273, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_6x5x5_OES, 274, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_6x6x5_OES, 275, 0, 0},
    {GL_COMPRESSED_RGBA_ASTC_6x6x6_OES, 276, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 253, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4_KHR, 254, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 255, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5_KHR, 256, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 257, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x5_KHR, 258, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR, 259, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 260, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x5_KHR, 261, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x6_KHR, 262, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x8_KHR, 263, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 264, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x10_KHR, 265, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 266, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3_OES, 277, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x3x3_OES, 278, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4x3_OES, 279, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4x4_OES, 280, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4x4_OES, 281, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5x4_OES, 282, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5x5_OES, 283, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5x5_OES, 284, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6x5_OES, 285, 0, 0},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6x6_OES, 286, 0, 0},
    {0xFFF2, 333, 0, 0},
    {0xFFF3, 334, 0, 0},
    {0xFFF4, 335, 0, 0},
    {0xFFF5, 336, 0, 0},
    {0xFFF6, 337, 0, 0},
};
// clang-format on

// A packed type that maps an unsized format elsewhere. The 2_10_10_10 row
// of the RGB formats needs GL_EXT_texture_type_2_10_10_10_REV; without it
// the format's other-types index holds.
struct PackedType {
    uint32_t type;
    uint16_t index;
    bool needsExtension;
};

// Unsized formats: one index per element type (GL_BYTE, GL_UNSIGNED_BYTE,
// GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT,
// GL_HALF_FLOAT), the index of any other type, and the packed types.
struct UnsizedFormat {
    uint32_t format;
    uint16_t byType[8];
    uint16_t other;
    const PackedType* packed;
};

constexpr PackedType kPackedRgb[] = {
    {GL_UNSIGNED_BYTE_3_3_2, 325, false},        {GL_UNSIGNED_BYTE_2_3_3_REV, 326, false},
    {GL_UNSIGNED_SHORT_5_6_5, 127, false},       {GL_UNSIGNED_SHORT_5_6_5_REV, 132, false},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 211, true}, {GL_UNSIGNED_INT_10F_11F_11F_REV, 134, false},
    {GL_UNSIGNED_INT_5_9_9_9_REV, 135, false},   {0, 0, false},
};
constexpr PackedType kPackedRgba[] = {
    {GL_UNSIGNED_SHORT_4_4_4_4, 136, false},      {GL_UNSIGNED_SHORT_5_5_5_1, 137, false},
    {GL_UNSIGNED_INT_8_8_8_8, 204, false},        {GL_UNSIGNED_INT_10_10_10_2, 140, false},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 207, false},  {GL_UNSIGNED_SHORT_1_5_5_5_REV, 209, false},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 205, false},    {GL_UNSIGNED_INT_2_10_10_10_REV, 211, false},
    {GL_UNSIGNED_INT_10_10_10_2_OES, 140, false}, {0, 0, false},
};
constexpr PackedType kPackedAbgrExt[] = {
    {GL_UNSIGNED_SHORT_4_4_4_4, 207, false},      {GL_UNSIGNED_SHORT_5_5_5_1, 408, false},
    {GL_UNSIGNED_INT_8_8_8_8, 146, false},        {GL_UNSIGNED_INT_10_10_10_2, 410, false},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 136, false},  {GL_UNSIGNED_SHORT_1_5_5_5_REV, 409, false},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 204, false},    {GL_UNSIGNED_INT_2_10_10_10_REV, 411, false},
    {GL_UNSIGNED_INT_10_10_10_2_OES, 410, false}, {0, 0, false},
};
constexpr PackedType kPackedBgr[] = {
    {GL_UNSIGNED_SHORT_5_6_5, 132, false},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 211, true},
    {GL_UNSIGNED_INT_10F_11F_11F_REV, 134, false},
    {GL_UNSIGNED_INT_5_9_9_9_REV, 135, false},
    {0, 0, false},
};
constexpr PackedType kPackedBgra[] = {
    {GL_UNSIGNED_SHORT_4_4_4_4, 171, false},      {GL_UNSIGNED_SHORT_5_5_5_1, 173, false},
    {GL_UNSIGNED_INT_8_8_8_8, 193, false},        {GL_UNSIGNED_INT_10_10_10_2, 191, false},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 196, false},  {GL_UNSIGNED_SHORT_1_5_5_5_REV, 197, false},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 194, false},    {GL_UNSIGNED_INT_2_10_10_10_REV, 200, false},
    {GL_UNSIGNED_INT_10_10_10_2_OES, 191, false}, {0, 0, false},
};
// GL_NV_read_depth's depth read into the depth bits of GL_UNSIGNED_INT_24_8
// (desktop GL and GL ES uploads refuse the pair before they come here).
constexpr PackedType kPackedDepth[] = {
    {GL_UNSIGNED_INT_24_8, 92, false},
    {0, 0, false},
};
constexpr PackedType kPackedDepthStencil[] = {
    {GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 93, false},
    {0, 0, false},
};
constexpr PackedType kPackedRgbInteger[] = {
    {GL_UNSIGNED_BYTE_3_3_2, 327, false},
    {GL_UNSIGNED_BYTE_2_3_3_REV, 328, false},
    {GL_UNSIGNED_SHORT_5_6_5, 128, false},
    {GL_UNSIGNED_SHORT_5_6_5_REV, 133, false},
    {0, 0, false},
};
constexpr PackedType kPackedRgbaInteger[] = {
    {GL_UNSIGNED_SHORT_4_4_4_4, 138, false},
    {GL_UNSIGNED_SHORT_5_5_5_1, 139, false},
    {GL_UNSIGNED_INT_8_8_8_8, 169, false},
    {GL_UNSIGNED_INT_10_10_10_2, 142, false},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 208, false},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, 210, false},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 206, false},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 215, false},
    {GL_INT_2_10_10_10_REV, 216, false},
    {GL_UNSIGNED_INT_10_10_10_2_OES, 142, false},
    {0, 0, false},
};
constexpr PackedType kPackedBgraInteger[] = {
    {GL_UNSIGNED_SHORT_4_4_4_4, 172, false},
    {GL_UNSIGNED_SHORT_5_5_5_1, 174, false},
    {GL_UNSIGNED_INT_8_8_8_8, 190, false},
    {GL_UNSIGNED_INT_10_10_10_2, 192, false},
    {GL_UNSIGNED_SHORT_4_4_4_4_REV, 198, false},
    {GL_UNSIGNED_SHORT_1_5_5_5_REV, 199, false},
    {GL_UNSIGNED_INT_8_8_8_8_REV, 195, false},
    {GL_UNSIGNED_INT_2_10_10_10_REV, 202, false},
    {GL_INT_2_10_10_10_REV, 203, false},
    {GL_UNSIGNED_INT_10_10_10_2_OES, 192, false},
    {0, 0, false},
};

// clang-format off
constexpr UnsizedFormat kUnsizedFormats[] = {
    //                      BYTE UBYTE SHORT USHORT INT UINT FLOAT HALF  other
    {GL_STENCIL_INDEX, {84, 83, 86, 85, 88, 87, 90, 89}, 83, nullptr},
    {GL_DEPTH_COMPONENT, {77, 76, 79, 78, 301, 300, 82, 81}, 80, kPackedDepth},
    {GL_RED, {23, 22, 29, 28, 36, 35, 41, 34}, 22, nullptr},
    {GL_GREEN, {339, 338, 342, 341, 344, 343, 345, 340}, 338, nullptr},
    {GL_BLUE, {353, 352, 356, 355, 358, 357, 359, 354}, 352, nullptr},
    {GL_ALPHA, {412, 44, 413, 47, 414, 415, 53, 50}, 44, nullptr},
    {GL_RGB, {1, 0, 7, 6, 14, 13, 19, 12}, 0, kPackedRgb},
    {GL_RGBA, {147, 146, 153, 152, 160, 159, 165, 158}, 146, kPackedRgba},
    {GL_LUMINANCE, {394, 54, 395, 57, 396, 416, 63, 60}, 54, nullptr},
    {GL_LUMINANCE_ALPHA, {397, 95, 398, 98, 399, 400, 104, 101}, 95, nullptr},
    {GL_ABGR_EXT, {401, 204, 403, 402, 405, 404, 407, 406}, kFormatNone, kPackedAbgrExt},
    {GL_INTENSITY, {65, 64, 69, 68, 417, 418, 75, 72}, 64, nullptr},
    {GL_BGR, {367, 366, 371, 370, 376, 375, 379, 374}, 366, kPackedBgr},
    {GL_BGRA, {176, 175, 178, 177, 180, 179, 188, 187}, 175, kPackedBgra},
    {GL_RG, {105, 106, 112, 111, 119, 118, 124, 117}, 106, nullptr},
    {GL_RG_INTEGER, {108, 107, 114, 113, 121, 120, 107, 107}, 107, nullptr},
    {GL_DEPTH_STENCIL, {92, 92, 92, 92, 92, 92, 92, 92}, 92, kPackedDepthStencil},
    {GL_SRGB, {129, 129, 129, 129, 129, 129, 129, 129}, 129, nullptr},
    {GL_SRGB_ALPHA, {170, 170, 170, 170, 170, 170, 170, 170}, 170, nullptr},
    {GL_SLUMINANCE_ALPHA, {393, 393, 393, 393, 393, 393, 393, 393}, 393, nullptr},
    {GL_SLUMINANCE, {392, 392, 392, 392, 392, 392, 392, 392}, 392, nullptr},
    {GL_RED_INTEGER, {25, 24, 31, 30, 38, 37, 24, 24}, 24, nullptr},
    {GL_GREEN_INTEGER, {347, 346, 349, 348, 351, 350, 346, 346}, 346, nullptr},
    {GL_BLUE_INTEGER, {361, 360, 363, 362, 365, 364, 360, 360}, 360, nullptr},
    {GL_RGB_INTEGER, {5, 4, 11, 10, 18, 17, 4, 4}, 4, kPackedRgbInteger},
    {GL_RGBA_INTEGER, {149, 148, 155, 154, 162, 161, 148, 148}, 148, kPackedRgbaInteger},
    {GL_BGR_INTEGER, {369, 368, 373, 372, 378, 377, 368, 368}, 368, nullptr},
    {GL_BGRA_INTEGER, {182, 181, 184, 183, 186, 185, 181, 181}, 181, kPackedBgraInteger},
    // The alpha and luminance integer layouts of GL_EXT_texture_integer.
    {GL_ALPHA_INTEGER, {45, 46, 48, 49, 51, 52, 46, 46}, 46, nullptr},
    {GL_LUMINANCE_INTEGER_EXT, {56, 55, 58, 59, 61, 62, 55, 55}, 55, nullptr},
    {GL_LUMINANCE_ALPHA_INTEGER_EXT, {96, 97, 99, 100, 102, 103, 97, 97}, 97, nullptr},
};
// clang-format on

// Client layouts of the unsized formats that a texture of that unsized
// internal format does not store in: the level
// takes an unsigned normalized row of its base (GL lets the implementation
// choose the size, but the unsized formats are unsigned: signed data is
// clamped to [0, 1] on the way in).
struct ClientOnlyLayout {
    uint32_t format;
    uint32_t type;
    uint16_t storage;
};

constexpr ClientOnlyLayout kClientOnlyLayouts[] = {
    {GL_ALPHA, GL_BYTE, 44},
    {GL_ALPHA, GL_SHORT, 44},
    {GL_ALPHA, GL_INT, 44},
    {GL_ALPHA, GL_UNSIGNED_INT, 44},
    {GL_LUMINANCE, GL_UNSIGNED_INT, 54},
    {GL_INTENSITY, GL_BYTE, 64},
    {GL_INTENSITY, GL_INT, 64},
    {GL_INTENSITY, GL_UNSIGNED_INT, 64},
    {GL_LUMINANCE, GL_BYTE, 54},
    {GL_LUMINANCE, GL_SHORT, 57},
    {GL_LUMINANCE, GL_INT, 54},
    {GL_LUMINANCE_ALPHA, GL_BYTE, 95},
    {GL_LUMINANCE_ALPHA, GL_SHORT, 98},
    {GL_LUMINANCE_ALPHA, GL_INT, 95},
    {GL_LUMINANCE_ALPHA, GL_UNSIGNED_INT, 95},
    // Signed bytes and shorts into the unsized colour formats: unsigned rows
    // of the same width (a signed row would keep negative values, and a
    // colour buffer of it would drop a bit of every value drawn).
    {GL_RED, GL_BYTE, 22},
    {GL_RED, GL_SHORT, 28},
    {GL_RG, GL_BYTE, 106},
    {GL_RG, GL_SHORT, 111},
    {GL_RGB, GL_BYTE, 0},
    {GL_RGB, GL_SHORT, 6},
    {GL_RGBA, GL_BYTE, 146},
    {GL_RGBA, GL_SHORT, 152},
    // 32-bit normalized colour rows have no surface format: the unsized
    // colour formats store 16-bit unsigned rows of 32-bit client data.
    {GL_RED, GL_INT, 28},
    {GL_RED, GL_UNSIGNED_INT, 28},
    {GL_RG, GL_INT, 111},
    {GL_RG, GL_UNSIGNED_INT, 111},
    {GL_RGB, GL_INT, 6},
    {GL_RGB, GL_UNSIGNED_INT, 6},
    {GL_RGBA, GL_INT, 152},
    {GL_RGBA, GL_UNSIGNED_INT, 152},
};

// Float data into the unsized RGB and RGBA formats of a texture level:
// 8-bit unsigned rows, as the common drivers choose (the formats are
// normalized: a float row would keep values outside [0, 1], and clients
// that step a texel in 1/255ths read it back unquantized). The imaging
// tables keep the float rows.
constexpr ClientOnlyLayout kTextureFloatLayouts[] = {
    {GL_RGB, GL_FLOAT, 0},
    {GL_RGBA, GL_FLOAT, 146},
};

constexpr uint32_t kElementTypes[8] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                       GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_HALF_FLOAT};

// The legacy component counts name the luminance and colour formats.
uint32_t formatOfLegacyCount(uint32_t first) {
    switch (first) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return first;
    }
}

FormatIndex unsizedIndex(const GLContext* context, const UnsizedFormat& format, uint32_t type) {
    const uint32_t column = type == GL_HALF_FLOAT_OES ? GL_HALF_FLOAT : type;
    for (int i = 0; i < 8; ++i)
        if (kElementTypes[i] == column) return format.byType[i];
    for (const PackedType* p = format.packed; p && p->type; ++p) {
        if (p->type != type) continue;
        if (p->needsExtension && !extIsEnabled(context, "GL_EXT_texture_type_2_10_10_10_REV")) break;
        return p->index;
    }
    return format.other;
}

bool isUnsignedInt(const FormatChannel& c) { return c.type == GL_UNSIGNED_INT; }
bool isSignedInt(const FormatChannel& c) { return c.type == GL_INT; }
bool isUnorm(const FormatChannel& c) { return c.type == GL_UNSIGNED_NORMALIZED; }
bool isSnorm(const FormatChannel& c) { return c.type == GL_SIGNED_NORMALIZED; }
bool isFloat(const FormatChannel& c) {
    return c.type == GL_FLOAT || c.type == GL_HALF_FLOAT || c.type == GL_HALF_FLOAT_OES;
}

// The stencil channel counts only in a format without depth bits.
bool stencilCounts(const FormatDesc& d, bool (*test)(const FormatChannel&)) {
    return d.depth.bits == 0 && test(d.stencil);
}

// Red, green, blue, alpha, luminance and depth: the integer tests.
bool colorOrDepthHas(const FormatDesc& d, bool (*test)(const FormatChannel&)) {
    return test(d.red) || test(d.green) || test(d.blue) || test(d.alpha) || test(d.luminance) || test(d.depth) ||
           stencilCounts(d, test);
}

// Red, alpha, luminance, intensity and depth: the normalized tests (green
// and blue are not looked at).
bool normalizedHas(const FormatDesc& d, bool (*test)(const FormatChannel&)) {
    return test(d.red) || test(d.alpha) || test(d.luminance) || test(d.intensity) || test(d.depth) ||
           stencilCounts(d, test);
}

// The two tables' rows in the order of their first column, made once: the
// lookup below is asked several times a pixel call (three times a
// glReadPixels), and the sized table's some 260 rows were scanned whole
// before every unsized format was found. The sort is stable, so the first
// row of a key is the one the scan in table order found.
struct RowOfKey {
    uint32_t key;
    uint16_t row;
};

template <typename Row, size_t N>
std::array<RowOfKey, N> rowsByKey(const Row (&table)[N], uint32_t Row::*key) {
    std::array<RowOfKey, N> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = RowOfKey{table[i].*key, uint16_t(i)};
    std::stable_sort(rows.begin(), rows.end(), [](const RowOfKey& a, const RowOfKey& b) { return a.key < b.key; });
    return rows;
}

// The first row of the table whose first column is `key`; N when none.
template <size_t N>
size_t firstRowOf(const std::array<RowOfKey, N>& rows, uint32_t key) {
    const auto at =
        std::lower_bound(rows.begin(), rows.end(), key, [](const RowOfKey& r, uint32_t k) { return r.key < k; });
    return at != rows.end() && at->key == key ? at->row : N;
}

static_assert(std::size(kSizedFormats) < 65536 && std::size(kUnsizedFormats) < 65536, "rows fit 16 bits");

}  // namespace

FormatIndex formatIndexFromFormatType(uint32_t first, uint32_t type, uint8_t* sized) {
    return formatIndexFromFormatType(glCurrentContext(), first, type, sized);
}

FormatIndex formatIndexFromFormatType(const GLContext* context, uint32_t first, uint32_t type, uint8_t* sized) {
    static const auto sizedRows = rowsByKey(kSizedFormats, &SizedFormat::internalFormat);
    static const auto unsizedRows = rowsByKey(kUnsizedFormats, &UnsizedFormat::format);
    const size_t row = firstRowOf(sizedRows, first);
    if (row < std::size(kSizedFormats)) {
        const SizedFormat& f = kSizedFormats[row];
        *sized = 1;
        return f.altType && type == f.altType ? f.altIndex : f.index;
    }
    const size_t unsized = firstRowOf(unsizedRows, formatOfLegacyCount(first));
    if (unsized < std::size(kUnsizedFormats)) {
        *sized = 0;
        return unsizedIndex(context, kUnsizedFormats[unsized], type);
    }
    *sized = 1;
    return kFormatNone;
}

FormatIndex storageFormatIndexFromFormatType(const GLContext* context, uint32_t internalFormat, uint32_t type,
                                             uint8_t* sized) {
    const FormatIndex index = formatIndexFromFormatType(context, internalFormat, type, sized);
    if (*sized) return index;
    const uint32_t format = formatOfLegacyCount(internalFormat);
    for (const ClientOnlyLayout& l : kClientOnlyLayouts)
        if (l.format == format && l.type == type) return l.storage;
    return index;
}

FormatIndex storageFormatIndexFromFormatType(uint32_t internalFormat, uint32_t type, uint8_t* sized) {
    return storageFormatIndexFromFormatType(glCurrentContext(), internalFormat, type, sized);
}

FormatIndex textureLevelFormatIndexFromFormatType(uint32_t internalFormat, uint32_t type, uint8_t* sized) {
    return textureLevelFormatIndexFromFormatType(glCurrentContext(), internalFormat, type, sized);
}

FormatIndex textureLevelFormatIndexFromFormatType(const GLContext* context, uint32_t internalFormat, uint32_t type,
                                                  uint8_t* sized) {
    const FormatIndex index = storageFormatIndexFromFormatType(context, internalFormat, type, sized);
    // In GL ES the type of unsized data names the texture's format
    // (GL_OES_texture_float): float data makes a float texture.
    const bool es = context && (context->api == kApiGles1 || context->api == kApiGles2);
    if (*sized || es) return index;
    const uint32_t format = formatOfLegacyCount(internalFormat);
    for (const ClientOnlyLayout& l : kTextureFloatLayouts)
        if (l.format == format && l.type == type) return l.storage;
    return index;
}

int formatHasUnsignedIntComponent(FormatIndex index) { return colorOrDepthHas(formatDesc(index), isUnsignedInt); }

int formatHasSignedIntComponent(FormatIndex index) { return colorOrDepthHas(formatDesc(index), isSignedInt); }

int formatIsInteger(FormatIndex index) {
    return formatHasUnsignedIntComponent(index) || formatHasSignedIntComponent(index);
}

int formatHasUnormComponent(FormatIndex index) { return normalizedHas(formatDesc(index), isUnorm); }

int formatHasSnormComponent(FormatIndex index) { return normalizedHas(formatDesc(index), isSnorm); }

int formatHasFloatComponent(FormatIndex index) {
    const FormatDesc& d = formatDesc(index);
    return isFloat(d.red) || isFloat(d.alpha) || isFloat(d.luminance) || isFloat(d.depth);
}

int formatHasNormalizedComponent(FormatIndex index) {
    return formatHasUnormComponent(index) || formatHasSnormComponent(index);
}

uint32_t formatComponentCount(FormatIndex index) {
    if (index > kFormatEmpty) return 0;
    const FormatDesc& d = formatDesc(index);
    uint32_t count = 0;
    for (const FormatChannel* c : {&d.red, &d.green, &d.blue}) count += c->bits != 0;
    for (const FormatChannel* c : {&d.alpha, &d.depth, &d.stencil, &d.luminance, &d.intensity}) count += c->type != 0;
    return count;
}

void formatBaseAndTypeCode(FormatIndex index, uint32_t* base, uint32_t* type) {
    if (index > kFormatEmpty) return;
    const FormatDesc& d = formatDesc(index);
    if (d.block == blockWord(1, 1, 1, 1)) return;
    *base = d.baseFormat;
    *type = d.elementType;
}

uint32_t typeBytesPerComponent(uint32_t type) {
    switch (type) {
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_24_8:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return 4;
    default: return 1;
    }
}
