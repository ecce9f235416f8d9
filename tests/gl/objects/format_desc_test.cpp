// The format numbering and its descriptions, checked against the numbering
// as documented (not against the code's own tables): the rows given in
// full word for word, every row's channels, colour space, compression and
// capability flags by its group, every sized and unsized mapping, the
// component tests, and the GL ES combinations.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/gl_es_enums.h"

namespace {

constexpr uint32_t UN = GL_UNSIGNED_NORMALIZED;
constexpr uint32_t UI = GL_UNSIGNED_INT;
constexpr uint32_t FL = GL_FLOAT;
constexpr uint32_t US = 0x1EFF0;  // unsigned scaled

struct SizedCase {
    uint32_t internalFormat;
    FormatIndex index;
};
struct UnsizedCase {
    uint32_t format;
    FormatIndex byType[8];
    FormatIndex other;
};
struct PackedCase {
    uint32_t format, type;
    FormatIndex index;
    int withoutExtension;  // -1: the type needs no extension
};
constexpr uint32_t kCompressedRow = 0xFFFFFFFF;  // the type code of the row's format
struct EsCase {
    uint32_t internalFormat, format, type;
};

// Every sized internal format and its index (the type plays no part).
// clang-format off
const SizedCase kSized[] = {
    {GL_R3_G3_B2, 325}, {GL_ALPHA4, 44}, {GL_ALPHA8, 44}, {GL_ALPHA12, 47}, {GL_ALPHA16, 47}, {GL_LUMINANCE4, 54},
    {GL_LUMINANCE8, 54}, {GL_LUMINANCE12, 57}, {GL_LUMINANCE16, 57}, {GL_LUMINANCE4_ALPHA4, 94},
    {GL_LUMINANCE6_ALPHA2, 95}, {GL_LUMINANCE8_ALPHA8, 95}, {GL_LUMINANCE12_ALPHA4, 98}, {GL_LUMINANCE12_ALPHA12, 98},
    {GL_LUMINANCE16_ALPHA16, 98}, {GL_INTENSITY4, 64}, {GL_INTENSITY8, 64}, {GL_INTENSITY12, 68},
    {GL_INTENSITY16, 68}, {GL_RGB4, 130}, {GL_RGB5, 131}, {GL_RGB8, 0}, {GL_RGB10, 299}, {GL_RGB12, 332},
    {GL_RGB16, 6}, {GL_RGBA2, 330}, {GL_RGBA4, 136}, {GL_RGB5_A1, 137}, {GL_RGBA8, 146}, {GL_RGB10_A2, 211},
    {GL_RGBA12, 331}, {GL_RGBA16, 152}, {GL_DEPTH_COMPONENT16, 78}, {GL_DEPTH_COMPONENT24, 80},
    {GL_DEPTH_COMPONENT32, 300}, {GL_COMPRESSED_RED, 380}, {GL_COMPRESSED_RG, 381}, {GL_R8, 22}, {GL_R16, 28},
    {GL_RG8, 106}, {GL_RG16, 111}, {GL_R16F, 34}, {GL_R32F, 41}, {GL_RG16F, 117}, {GL_RG32F, 124}, {GL_R8I, 25},
    {GL_R8UI, 24}, {GL_R16I, 31}, {GL_R16UI, 30}, {GL_R32I, 38}, {GL_R32UI, 37}, {GL_RG8I, 108}, {GL_RG8UI, 107},
    {GL_RG16I, 114}, {GL_RG16UI, 113}, {GL_RG32I, 121}, {GL_RG32UI, 120}, {GL_RGB_S3TC, 225}, {GL_RGB4_S3TC, 225},
    {GL_RGBA_S3TC, 230}, {GL_RGBA4_S3TC, 230}, {GL_RGBA_DXT5_S3TC, 231}, {GL_RGBA4_DXT5_S3TC, 231}, {0x83AA, 217},
    {0x83AB, 218}, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 225}, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 229},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 230}, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 231}, {GL_COMPRESSED_ALPHA, 386},
    {GL_COMPRESSED_LUMINANCE, 387}, {GL_COMPRESSED_LUMINANCE_ALPHA, 388}, {GL_COMPRESSED_INTENSITY, 389},
    {GL_COMPRESSED_RGB, 382}, {GL_COMPRESSED_RGBA, 383}, {GL_RGBA32F, 165}, {GL_RGB32F, 19}, {GL_ALPHA32F_ARB, 53},
    {GL_INTENSITY32F_ARB, 75}, {GL_LUMINANCE32F_ARB, 63}, {GL_LUMINANCE_ALPHA32F_ARB, 104}, {GL_RGBA16F, 158},
    {GL_RGB16F, 12}, {GL_ALPHA16F_ARB, 50}, {GL_INTENSITY16F_ARB, 72}, {GL_LUMINANCE16F_ARB, 60},
    {GL_LUMINANCE_ALPHA16F_ARB, 101},
    {GL_DEPTH24_STENCIL8, 92}, {GL_R11F_G11F_B10F, 134}, {GL_RGB9_E5, 135}, {GL_SRGB8, 129}, {GL_SRGB8_ALPHA8, 170},
    {GL_SLUMINANCE8_ALPHA8, 393}, {GL_SLUMINANCE8, 392}, {GL_COMPRESSED_SRGB, 384}, {GL_COMPRESSED_SRGB_ALPHA, 385},
    {GL_COMPRESSED_SLUMINANCE, 390}, {GL_COMPRESSED_SLUMINANCE_ALPHA, 391}, {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 226},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 232}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 233},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 234}, {GL_COMPRESSED_LUMINANCE_LATC1_EXT, 294},
    {GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT, 291}, {GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, 292},
    {GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT, 293}, {GL_DEPTH_COMPONENT32F, 82}, {GL_DEPTH32F_STENCIL8, 93},
    {GL_STENCIL_INDEX1, 83}, {GL_STENCIL_INDEX4, 83}, {GL_STENCIL_INDEX8, 83}, {GL_STENCIL_INDEX16, 85},
    {GL_RGB565, 127}, {GL_ETC1_RGB8_OES, 227}, {GL_RGBA32UI, 161}, {GL_RGB32UI, 17}, {GL_RGBA16UI, 154},
    {GL_RGB16UI, 10}, {GL_RGBA8UI, 148}, {GL_RGB8UI, 4}, {GL_RGBA32I, 162}, {GL_RGB32I, 18}, {GL_RGBA16I, 155},
    {GL_RGB16I, 11}, {GL_RGBA8I, 149}, {GL_RGB8I, 5}, {GL_DEPTH_COMPONENT32F_NV, 82}, {GL_COMPRESSED_RED_RGTC1, 287},
    {GL_COMPRESSED_SIGNED_RED_RGTC1, 288}, {GL_COMPRESSED_RG_RGTC2, 289}, {GL_COMPRESSED_SIGNED_RG_RGTC2, 290},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, 295}, {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 296},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 297}, {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 298}, {GL_R8_SNORM, 23},
    {GL_RG8_SNORM, 105}, {GL_RGB8_SNORM, 1}, {GL_RGBA8_SNORM, 147}, {GL_R16_SNORM, 29}, {GL_RG16_SNORM, 112},
    {GL_RGB16_SNORM, 7}, {GL_RGBA16_SNORM, 153},
    // GL_EXT_texture_snorm's, over the rows of their layouts.
    {GL_RED_SNORM, 23}, {GL_RG_SNORM, 105}, {GL_RGB_SNORM, 1}, {GL_RGBA_SNORM, 147}, {GL_ALPHA_SNORM, 412},
    {GL_LUMINANCE_SNORM, 394}, {GL_LUMINANCE_ALPHA_SNORM, 397}, {GL_INTENSITY_SNORM, 65}, {GL_ALPHA8_SNORM, 412},
    {GL_LUMINANCE8_SNORM, 394}, {GL_LUMINANCE8_ALPHA8_SNORM, 397}, {GL_INTENSITY8_SNORM, 65}, {GL_ALPHA16_SNORM, 413},
    {GL_LUMINANCE16_SNORM, 395}, {GL_LUMINANCE16_ALPHA16_SNORM, 398}, {GL_INTENSITY16_SNORM, 69}, {GL_SR8_EXT, 22}, {GL_RGB10_A2UI, 215}, {GL_COMPRESSED_R11_EAC, 221},
    {GL_COMPRESSED_SIGNED_R11_EAC, 222}, {GL_COMPRESSED_RG11_EAC, 223}, {GL_COMPRESSED_SIGNED_RG11_EAC, 224},
    {GL_COMPRESSED_RGB8_ETC2, 227}, {GL_COMPRESSED_SRGB8_ETC2, 228},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 237}, {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 238},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 235}, {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 236},
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 239}, {GL_COMPRESSED_RGBA_ASTC_5x4_KHR, 240},
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 241}, {GL_COMPRESSED_RGBA_ASTC_6x5_KHR, 242},
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 243}, {GL_COMPRESSED_RGBA_ASTC_8x5_KHR, 244},
    {GL_COMPRESSED_RGBA_ASTC_8x6_KHR, 245}, {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 246},
    {GL_COMPRESSED_RGBA_ASTC_10x5_KHR, 247}, {GL_COMPRESSED_RGBA_ASTC_10x6_KHR, 248},
    {GL_COMPRESSED_RGBA_ASTC_10x8_KHR, 249}, {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 250},
    {GL_COMPRESSED_RGBA_ASTC_12x10_KHR, 251}, {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 252},
    {GL_COMPRESSED_RGBA_ASTC_3x3x3_OES, 267}, {GL_COMPRESSED_RGBA_ASTC_4x3x3_OES, 268},
    {GL_COMPRESSED_RGBA_ASTC_4x4x3_OES, 269}, {GL_COMPRESSED_RGBA_ASTC_4x4x4_OES, 270},
    {GL_COMPRESSED_RGBA_ASTC_5x4x4_OES, 271}, {GL_COMPRESSED_RGBA_ASTC_5x5x4_OES, 272},
    {GL_COMPRESSED_RGBA_ASTC_5x5x5_OES, 273}, {GL_COMPRESSED_RGBA_ASTC_6x5x5_OES, 274},
    {GL_COMPRESSED_RGBA_ASTC_6x6x5_OES, 275}, {GL_COMPRESSED_RGBA_ASTC_6x6x6_OES, 276},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 253}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4_KHR, 254},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 255}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5_KHR, 256},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 257}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x5_KHR, 258},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR, 259}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 260},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x5_KHR, 261}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x6_KHR, 262},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x8_KHR, 263}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 264},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x10_KHR, 265}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 266},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_3x3x3_OES, 277}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x3x3_OES, 278},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4x3_OES, 279}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4x4_OES, 280},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4x4_OES, 281}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5x4_OES, 282},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5x5_OES, 283}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5x5_OES, 284},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6x5_OES, 285}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6x6_OES, 286}, {0xFFF2, 333},
    {0xFFF3, 334}, {0xFFF4, 335}, {0xFFF5, 336}, {0xFFF6, 337},
};
// clang-format on

// clang-format off
const UnsizedCase kUnsized[] = {
    //                    BYTE UBYTE SHORT USHORT INT UINT FLOAT HALF  other
    {GL_STENCIL_INDEX, {84, 83, 86, 85, 88, 87, 90, 89}, 83},
    {GL_DEPTH_COMPONENT, {77, 76, 79, 78, 301, 300, 82, 81}, 80},
    {GL_RED, {23, 22, 29, 28, 36, 35, 41, 34}, 22},
    {GL_GREEN, {339, 338, 342, 341, 344, 343, 345, 340}, 338},
    {GL_BLUE, {353, 352, 356, 355, 358, 357, 359, 354}, 352},
    {GL_ALPHA, {412, 44, 413, 47, 414, 415, 53, 50}, 44},
    {GL_RGB, {1, 0, 7, 6, 14, 13, 19, 12}, 0},
    {GL_RGBA, {147, 146, 153, 152, 160, 159, 165, 158}, 146},
    {GL_LUMINANCE, {394, 54, 395, 57, 396, 416, 63, 60}, 54},
    {GL_LUMINANCE_ALPHA, {397, 95, 398, 98, 399, 400, 104, 101}, 95},
    {GL_ABGR_EXT, {401, 204, 403, 402, 405, 404, 407, 406}, 420},
    {GL_INTENSITY, {65, 64, 69, 68, 417, 418, 75, 72}, 64},
    {GL_BGR, {367, 366, 371, 370, 376, 375, 379, 374}, 366},
    {GL_BGRA, {176, 175, 178, 177, 180, 179, 188, 187}, 175},
    {GL_RG, {105, 106, 112, 111, 119, 118, 124, 117}, 106},
    {GL_RG_INTEGER, {108, 107, 114, 113, 121, 120, 107, 107}, 107},
    {GL_DEPTH_STENCIL, {92, 92, 92, 92, 92, 92, 92, 92}, 92},
    {GL_SRGB, {129, 129, 129, 129, 129, 129, 129, 129}, 129},
    {GL_SRGB_ALPHA, {170, 170, 170, 170, 170, 170, 170, 170}, 170},
    {GL_SLUMINANCE_ALPHA, {393, 393, 393, 393, 393, 393, 393, 393}, 393},
    {GL_SLUMINANCE, {392, 392, 392, 392, 392, 392, 392, 392}, 392},
    {GL_RED_INTEGER, {25, 24, 31, 30, 38, 37, 24, 24}, 24},
    {GL_GREEN_INTEGER, {347, 346, 349, 348, 351, 350, 346, 346}, 346},
    {GL_BLUE_INTEGER, {361, 360, 363, 362, 365, 364, 360, 360}, 360},
    {GL_RGB_INTEGER, {5, 4, 11, 10, 18, 17, 4, 4}, 4},
    {GL_RGBA_INTEGER, {149, 148, 155, 154, 162, 161, 148, 148}, 148},
    {GL_BGR_INTEGER, {369, 368, 373, 372, 378, 377, 368, 368}, 368},
    {GL_BGRA_INTEGER, {182, 181, 184, 183, 186, 185, 181, 181}, 181},
};

const PackedCase kPacked[] = {
    {GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 325, -1},
    {GL_RGB, GL_UNSIGNED_BYTE_2_3_3_REV, 326, -1},
    {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 127, -1},
    {GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV, 132, -1},
    {GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV, 211, 0},
    {GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 134, -1},
    {GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 135, -1},
    {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 136, -1},
    {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 137, -1},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 204, -1},
    {GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 140, -1},
    {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 207, -1},
    {GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 209, -1},
    {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 205, -1},
    {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 211, -1},
    {GL_RGBA, GL_UNSIGNED_INT_10_10_10_2_OES, 140, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_SHORT_4_4_4_4, 207, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_SHORT_5_5_5_1, 408, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8, 146, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_10_10_10_2, 410, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_SHORT_4_4_4_4_REV, 136, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_SHORT_1_5_5_5_REV, 409, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_8_8_8_8_REV, 204, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_2_10_10_10_REV, 411, -1},
    {GL_ABGR_EXT, GL_UNSIGNED_INT_10_10_10_2_OES, 410, -1},
    {GL_BGR, GL_UNSIGNED_SHORT_5_6_5, 132, -1},
    {GL_BGR, GL_UNSIGNED_INT_2_10_10_10_REV, 211, 366},
    {GL_BGR, GL_UNSIGNED_INT_10F_11F_11F_REV, 134, -1},
    {GL_BGR, GL_UNSIGNED_INT_5_9_9_9_REV, 135, -1},
    {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4, 171, -1},
    {GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, 173, -1},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 193, -1},
    {GL_BGRA, GL_UNSIGNED_INT_10_10_10_2, 191, -1},
    {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 196, -1},
    {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 197, -1},
    {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 194, -1},
    {GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 200, -1},
    {GL_BGRA, GL_UNSIGNED_INT_10_10_10_2_OES, 191, -1},
    {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 93, -1},
    {GL_RGB_INTEGER, GL_UNSIGNED_BYTE_3_3_2, 327, -1},
    {GL_RGB_INTEGER, GL_UNSIGNED_BYTE_2_3_3_REV, 328, -1},
    {GL_RGB_INTEGER, GL_UNSIGNED_SHORT_5_6_5, 128, -1},
    {GL_RGB_INTEGER, GL_UNSIGNED_SHORT_5_6_5_REV, 133, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4, 138, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_5_5_5_1, 139, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_INT_8_8_8_8, 169, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_INT_10_10_10_2, 142, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4_REV, 208, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_1_5_5_5_REV, 210, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_INT_8_8_8_8_REV, 206, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 215, -1},
    {GL_RGBA_INTEGER, GL_INT_2_10_10_10_REV, 216, -1},
    {GL_RGBA_INTEGER, GL_UNSIGNED_INT_10_10_10_2_OES, 142, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4, 172, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_5_5_5_1, 174, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_INT_8_8_8_8, 190, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_INT_10_10_10_2, 192, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4_REV, 198, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_1_5_5_5_REV, 199, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_INT_8_8_8_8_REV, 195, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 202, -1},
    {GL_BGRA_INTEGER, GL_INT_2_10_10_10_REV, 203, -1},
    {GL_BGRA_INTEGER, GL_UNSIGNED_INT_10_10_10_2_OES, 192, -1},
};
// clang-format on

// The combinations the GL ES texture image calls accept, as listed, in
// order; a compressed row carries the type code of its format.
// clang-format off
const EsCase kEsRows[] = {
    // GL ES itself
    {GL_RED, GL_RED, GL_HALF_FLOAT_OES},
    {GL_RED, GL_RED, GL_UNSIGNED_BYTE},
    {GL_RED, GL_RED, GL_FLOAT},
    {GL_RG, GL_RG, GL_HALF_FLOAT_OES},
    {GL_RG, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RG, GL_RG, GL_FLOAT},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_R8_SNORM, GL_RED, GL_BYTE},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RG8_SNORM, GL_RG, GL_BYTE},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGB8_SNORM, GL_RGB, GL_BYTE},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_R16F, GL_RED, GL_FLOAT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG, GL_FLOAT},
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    {GL_RGB16F, GL_RGB, GL_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGB32F, GL_RGB, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {GL_R11F_G11F_B10F, GL_RGB, GL_HALF_FLOAT},
    {GL_R11F_G11F_B10F, GL_RGB, GL_FLOAT},
    {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
    {GL_RGB9_E5, GL_RGB, GL_HALF_FLOAT},
    {GL_RGB9_E5, GL_RGB, GL_FLOAT},
    {GL_R8I, GL_RED_INTEGER, GL_BYTE},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
    {GL_R16I, GL_RED_INTEGER, GL_SHORT},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
    {GL_R32I, GL_RED_INTEGER, GL_INT},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
    {GL_RG8I, GL_RG_INTEGER, GL_BYTE},
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE},
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT},
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
    {GL_RG32I, GL_RG_INTEGER, GL_INT},
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT},
    {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE},
    {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE},
    {GL_RGB16I, GL_RGB_INTEGER, GL_SHORT},
    {GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT},
    {GL_RGB32I, GL_RGB_INTEGER, GL_INT},
    {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT},
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT},
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT},
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_ALPHA4, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_LUMINANCE4, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {0x83AE, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_COMPRESSED_SRGB, GL_RGB, kCompressedRow},
    {GL_COMPRESSED_SRGB_ALPHA, GL_RGBA, kCompressedRow},
    {GL_SLUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {GL_SLUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {GL_COMPRESSED_SLUMINANCE, GL_LUMINANCE, kCompressedRow},
    {GL_SLUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {GL_SLUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {GL_COMPRESSED_SLUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, kCompressedRow},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_RGB, kCompressedRow},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_RGBA, kCompressedRow},
    // GL_OES_texture_float
    {GL_RGBA, GL_RGBA, GL_FLOAT},
    {GL_RGB, GL_RGB, GL_FLOAT},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_FLOAT},
    {GL_LUMINANCE, GL_LUMINANCE, GL_FLOAT},
    {GL_ALPHA, GL_ALPHA, GL_FLOAT},
    // GL_OES_texture_half_float
    {GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES},
    {GL_RGB, GL_RGB, GL_HALF_FLOAT_OES},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_HALF_FLOAT_OES},
    {GL_LUMINANCE, GL_LUMINANCE, GL_HALF_FLOAT_OES},
    {GL_ALPHA, GL_ALPHA, GL_HALF_FLOAT_OES},
    // GL_EXT_texture_type_2_10_10_10_REV
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGB, GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV},
    // GL_EXT_color_buffer_float
    {GL_R16F, GL_RED, GL_FLOAT},
    {GL_RG16F, GL_RG, GL_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_R11F_G11F_B10F, GL_RGB, GL_FLOAT},
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    // GL_EXT_color_buffer_half_float
    {GL_R16F, GL_RED, GL_HALF_FLOAT_OES},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT_OES},
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT_OES},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT_OES},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R11F_G11F_B10F, GL_RGB, GL_HALF_FLOAT},
    {GL_R16F, GL_RED, GL_FLOAT},
    {GL_RG16F, GL_RG, GL_FLOAT},
    {GL_RGB16F, GL_RGB, GL_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_FLOAT},
    // GL_OES_required_internalformat
    {GL_RGB8, GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGB10, GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    // GL_EXT_texture_format_BGRA8888
    {GL_BGRA, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_BGRA8_EXT, GL_BGRA, GL_UNSIGNED_BYTE},
    // GL_OES_depth_texture
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    // GL_OES_packed_depth_stencil
    {GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    // GL_EXT_sRGB
    {GL_SRGB, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_SRGB_ALPHA, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_SRGB, GL_SRGB, GL_UNSIGNED_BYTE},
    {GL_SRGB_ALPHA, GL_SRGB_ALPHA, GL_UNSIGNED_BYTE},
    // GL_QV_rgbx_bgrx
    {0x83AA, 0x83AA, GL_UNSIGNED_BYTE},
    {0x83AC, 0x83AC, GL_UNSIGNED_BYTE},
    {0x83AB, 0x83AB, GL_UNSIGNED_BYTE},
    {0x83AD, 0x83AD, GL_UNSIGNED_BYTE},
    // GL_OES_EGL_image_external
    {0xFFF2, 0xFFF2, GL_UNSIGNED_BYTE},
    {0xFFF3, 0xFFF3, GL_UNSIGNED_BYTE},
    {0xFFF4, 0xFFF4, GL_UNSIGNED_BYTE},
    {0xFFF5, 0xFFF5, GL_UNSIGNED_BYTE},
    // GL_EXT_texture_sRGB_R8
    {GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE},
    // GL ES itself
    {GL_COMPRESSED_R11_EAC, GL_RED, kCompressedRow},
    {GL_COMPRESSED_SIGNED_R11_EAC, GL_RED, kCompressedRow},
    {GL_COMPRESSED_RG11_EAC, GL_RG, kCompressedRow},
    {GL_COMPRESSED_RGB8_ETC2, GL_RGB, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ETC2, GL_RGB, kCompressedRow},
    {GL_COMPRESSED_SIGNED_RG11_EAC, GL_RG, kCompressedRow},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_5x4_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_6x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_8x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_8x6_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_10x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_10x6_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_10x8_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_12x10_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x5_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x6_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x8_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x10_KHR, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_RGBA, kCompressedRow},
    // GL_EXT_texture_compression_s3tc
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, kCompressedRow},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, kCompressedRow},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, kCompressedRow},
    // GL_OES_compressed_ETC1_RGB8_texture
    {GL_ETC1_RGB8_OES, GL_RGB, kCompressedRow},
    // GL_S3_s3tc
    {GL_RGB_S3TC, GL_RGB, kCompressedRow},
    {GL_RGB4_S3TC, GL_RGB, kCompressedRow},
    {GL_RGBA_S3TC, GL_RGB, kCompressedRow},
    {GL_RGBA4_DXT5_S3TC, GL_RGB, kCompressedRow},
    {0x83A6, GL_RGB, kCompressedRow},
    {GL_RGBA4_S3TC, GL_RGB, kCompressedRow},
    {0x83A7, GL_RGB, kCompressedRow},
    {GL_RGBA_DXT5_S3TC, GL_RGB, kCompressedRow},
    {0x83A8, GL_RGB, kCompressedRow},
    // GL_OES_compressed_paletted_texture
    {GL_PALETTE4_RGB8_OES, 0, 0},
    {GL_PALETTE4_RGBA8_OES, 0, 0},
    {GL_PALETTE4_R5_G6_B5_OES, 0, 0},
    {GL_PALETTE4_RGBA4_OES, 0, 0},
    {GL_PALETTE4_RGB5_A1_OES, 0, 0},
    {GL_PALETTE8_RGB8_OES, 0, 0},
    {GL_PALETTE8_RGBA8_OES, 0, 0},
    {GL_PALETTE8_R5_G6_B5_OES, 0, 0},
    {GL_PALETTE8_RGBA4_OES, 0, 0},
    {GL_PALETTE8_RGB5_A1_OES, 0, 0},
};
// clang-format on

std::vector<uint32_t> words(FormatIndex index) {
    std::vector<uint32_t> w(29);
    memcpy(w.data(), &kFormatDescTable[index], sizeof(FormatDesc));
    return w;
}

TEST(FormatDescTable, TheRowsGivenInFullWordForWord) {
    const std::vector<uint32_t> z(2, 0);  // an absent channel: no bits, no type
    struct Case {
        FormatIndex index;
        std::vector<uint32_t> words;
    } cases[] = {
        // R8 G8 B8 unsigned normalized; block 1x1x1 of 1 byte; 24 bits; GL_RGB of
        // GL_UNSIGNED_BYTE, 1 byte each, linear, uncompressed, 3 per pixel,
        // filter and render
        {0, {0, 8, UN, 8, UN,   8, UN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01010101, 0, 24, GL_RGB, GL_UNSIGNED_BYTE,
             1, 1, 0,  3, 0x101}},
        // unsigned scaled: private type code n = 7, filter only
        {2,
         {2, 8, US, 8, US, 8, US, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01010101, 0, 24, GL_RGB, 7 * 0x10000 + 0xFFFF,
          1, 1, 0,  3, 0x1}},
        // unsigned integer: GL_RGB_INTEGER, render only
        {4, {4,
             8,
             UI,
             8,
             UI,
             8,
             UI,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0,
             0x01010101,
             0,
             24,
             GL_RGB_INTEGER,
             GL_UNSIGNED_BYTE,
             1,
             1,
             0,
             3,
             0x100}},
        // R9 G9 B9 float with a 5-bit shared exponent in 32 bits, one packed element
        {135, {135, 9, FL, 9, FL,   9, FL, 0,          0, 0,  0,      0,
               0,   0, 0,  0, 0,    0, 0,  0x01010101, 5, 32, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV,
               4,   1, 0,  1, 0x101}},
        {146,
         {146, 8, UN, 8, UN,   8, UN, 8, UN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01010101, 0, 32, GL_RGBA, GL_UNSIGNED_BYTE,
          1,   1, 0,  4, 0x101}},
        // 32-bit normalized channels cannot be rendered to
        {159, {159, 32, UN, 32, UN, 32, UN, 32,         UN, 0,   0,       0,
               0,   0,  0,  0,  0,  0,  0,  0x01010101, 0,  128, GL_RGBA, GL_UNSIGNED_INT,
               4,   1,  0,  4,  0x1}},
        {165, {165, 32, FL, 32, FL,         32, FL,  32,      FL,       0, 0, 0, 0, 0,    0,
               0,   0,  0,  0,  0x01010101, 0,  128, GL_RGBA, GL_FLOAT, 4, 1, 0, 4, 0x101}},
        // DXT1: 8-byte 4x4 blocks, 64 bits per block, compressed type code n = 1
        {225, {225, 5, UN, 5, UN, 5, UN, 0,          0, 0,  0,      0,
               0,   0, 0,  0, 0,  0, 0,  0x01040408, 0, 64, GL_RGB, 1 * 0x100000 + 0xFFFFF,
               1,   1, 1,  1, 0x1}},
        // ASTC 6x6x6 sRGB: 16-byte blocks of 6x6x6, code n = 86, sRGB, kind 12
        {286, {286, 8, UI, 8, UI, 8, UI, 8,          UI, 0,   0,       0,
               0,   0, 0,  0, 0,  0, 0,  0x06060610, 0,  128, GL_RGBA, 86 * 0x100000 + 0xFFFFF,
               1,   2, 12, 1, 0x1}},
        // none: channels of 0 bits, unsigned normalized; nothing else but the block
        // client alpha of signed shorts: 16-bit signed normalized, one element
        {413,
         {413, 0,        0,        0, 0, 0, 0, 16, GL_SIGNED_NORMALIZED, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01010101, 0,
          16,  GL_ALPHA, GL_SHORT, 2, 1, 0, 1, 0x1}},
        // client luminance of unsigned ints: 32-bit unsigned normalized
        {416, {416,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               32,
               UN,
               0,
               0,
               0,
               0,
               0x01010101,
               0,
               32,
               GL_LUMINANCE,
               GL_UNSIGNED_INT,
               4,
               1,
               0,
               1,
               0x1}},
        {420, {420, 0, UN, 0, UN, 0, UN, 0, UN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01010101, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // the empty format: as none, with one element per pixel
        {419, {419, 0, UN, 0, UN, 0, UN, 0, UN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01010101, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(words(c.index), c.words) << "row " << c.index;
    // Three blue rows carry a neighbour's number first.
    EXPECT_EQ(kFormatDescTable[354].index, 355u);
    EXPECT_EQ(kFormatDescTable[355].index, 356u);
    EXPECT_EQ(kFormatDescTable[356].index, 354u);
    for (FormatIndex i = 0; i < kFormatIndexCount; ++i)
        if (i < 354 || i > 356) {
            EXPECT_EQ(kFormatDescTable[i].index, i);
        }
}

// Channels a row has bits in, as letters: r g b a d s l i.
std::string channelSet(const FormatDesc& d) {
    std::string s;
    const FormatChannel* c[] = {&d.red, &d.green, &d.blue, &d.alpha, &d.depth, &d.stencil, &d.luminance, &d.intensity};
    for (int i = 0; i < 8; ++i)
        if (c[i]->bits) s += "rgbadsli"[i];
    return s;
}

TEST(FormatDescTable, EveryRowFollowsItsGroup) {
    struct Group {
        FormatIndex first, last;
        const char* channels;
        uint32_t compression;
    } groups[] = {
        {0, 21, "rgb", 0},      {22, 43, "r", 0},      {44, 53, "a", 0},      {54, 63, "l", 0},
        {64, 75, "i", 0},       {76, 82, "d", 0},      {83, 90, "s", 0},      {91, 93, "ds", 0},
        {94, 104, "al", 0},     {105, 126, "rg", 0},   {127, 135, "rgb", 0},  {136, 216, "rgba", 0},
        {217, 220, "rgb", 0},   {221, 222, "r", 10},   {223, 224, "rg", 10},  {225, 226, "rgb", 1},
        {227, 228, "rgb", 11},  {229, 229, "rgba", 1}, {230, 230, "rgba", 2}, {231, 231, "rgba", 3},
        {232, 232, "rgba", 1},  {233, 233, "rgba", 2}, {234, 234, "rgba", 3}, {235, 238, "rgba", 11},
        {239, 286, "rgba", 12}, {287, 288, "r", 5},    {289, 290, "rg", 6},   {291, 291, "l", 7},
        {292, 293, "al", 8},    {294, 294, "l", 7},    {295, 296, "rgba", 9}, {297, 298, "rgb", 9},
        {299, 299, "rgb", 0},   {300, 301, "d", 0},    {302, 324, "rgba", 0}, {325, 329, "rgb", 0},
        {330, 331, "rgba", 0},  {332, 332, "rgb", 0},  {333, 337, "rgba", 0}, {338, 351, "g", 0},
        {352, 365, "b", 0},     {366, 379, "rgb", 0},  {380, 380, "r", 0},    {381, 381, "rg", 0},
        {382, 382, "rgb", 0},   {383, 383, "rgba", 0}, {384, 384, "rgb", 0},  {385, 385, "rgba", 0},
        {386, 386, "a", 0},     {387, 387, "l", 7},    {388, 388, "al", 8},   {389, 389, "i", 0},
        {390, 390, "l", 0},     {391, 391, "al", 0},   {392, 392, "l", 0},    {393, 393, "al", 0},
        {394, 396, "l", 0},     {397, 400, "al", 0},   {401, 411, "rgba", 0}, {412, 415, "a", 0},
        {416, 416, "l", 0},     {417, 418, "i", 0},    {419, 420, "", 0},
    };
    // sRGB rows: SRGB8, SRGB8_ALPHA8, the sRGB DXT, ETC2, ASTC and BPTC
    // formats, the generic sRGB and sluminance formats, and the RGBX row
    // that stores SRGB8.
    std::vector<FormatIndex> srgb = {129, 170, 226, 228, 232, 233, 234, 236, 238,
                                     296, 315, 384, 385, 390, 391, 392, 393};
    for (FormatIndex i = 253; i <= 266; ++i) srgb.push_back(i);
    for (FormatIndex i = 277; i <= 286; ++i) srgb.push_back(i);

    FormatIndex next = 0;
    for (const Group& g : groups) {
        ASSERT_EQ(g.first, next);
        next = g.last + 1;
        for (FormatIndex i = g.first; i <= g.last; ++i) {
            const FormatDesc& d = kFormatDescTable[i];
            SCOPED_TRACE(::testing::Message() << "row " << i);
            EXPECT_EQ(channelSet(d), g.channels);
            EXPECT_EQ(d.compression, g.compression);
            const bool isSrgb = std::find(srgb.begin(), srgb.end(), i) != srgb.end();
            EXPECT_EQ(d.colorSpace, i >= kFormatEmpty ? 0u : isSrgb ? 2u : 1u);
            EXPECT_EQ(d.reserved[0], 0u);
            EXPECT_EQ(d.reserved[1], 0u);
            const bool blockCompressed = d.block != 0x01010101;
            EXPECT_EQ(blockCompressed, g.compression != 0);
            if (g.compression) {
                EXPECT_EQ(d.caps, 0x1u);  // compressed: filter only
                EXPECT_EQ(d.elementsPerPixel, 1u);
            } else if (i >= 380 && i <= 391) {
                EXPECT_EQ(d.caps, 0x1u);  // generic compressed: their uncompressed twin, filter only
            } else if (formatIsInteger(i)) {
                EXPECT_EQ(d.caps, 0x100u);  // integer: render only
            }
        }
    }
    EXPECT_EQ(next, kFormatIndexCount);
}

TEST(FormatIndex, SizedFormatsMapByThemselves) {
    for (const SizedCase& c : kSized) {
        for (uint32_t type : {0u, uint32_t(GL_UNSIGNED_BYTE), uint32_t(GL_FLOAT)}) {
            uint8_t sized = 9;
            EXPECT_EQ(formatIndexFromFormatType(c.internalFormat, type, &sized), c.index)
                << std::hex << c.internalFormat << " " << type;
            EXPECT_EQ(sized, 1);
        }
    }
    // The RGBX formats take another row with GL_UNSIGNED_INT_8_8_8_8.
    uint8_t sized = 0;
    EXPECT_EQ(formatIndexFromFormatType(0x83AA, GL_UNSIGNED_INT_8_8_8_8, &sized), 220u);
    EXPECT_EQ(formatIndexFromFormatType(0x83AB, GL_UNSIGNED_INT_8_8_8_8, &sized), 219u);
    EXPECT_EQ(formatIndexFromFormatType(0x83AB, GL_UNSIGNED_BYTE, &sized), 218u);
    // An unknown value: none, decided by first alone.
    sized = 0;
    EXPECT_EQ(formatIndexFromFormatType(0x1234, GL_UNSIGNED_BYTE, &sized), kFormatNone);
    EXPECT_EQ(sized, 1);
    // The alpha and luminance integer layouts name the integer formats of
    // their kind (an advertised GL_EXT_texture_integer refused its own
    // client data before).
    EXPECT_EQ(formatIndexFromFormatType(GL_ALPHA_INTEGER_EXT, GL_INT, &sized), 51u);
    EXPECT_EQ(formatIndexFromFormatType(GL_ALPHA_INTEGER_EXT, GL_UNSIGNED_BYTE, &sized), 46u);
    EXPECT_EQ(formatIndexFromFormatType(GL_LUMINANCE_INTEGER_EXT, GL_SHORT, &sized), 58u);
    EXPECT_EQ(formatIndexFromFormatType(GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_INT, &sized), 103u);
    EXPECT_EQ(sized, 0);
}

TEST(FormatIndex, UnsizedFormatsMapByType) {
    const uint32_t types[8] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                               GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_HALF_FLOAT};
    const uint32_t legacy[][2] = {{1, GL_LUMINANCE}, {2, GL_LUMINANCE_ALPHA}, {3, GL_RGB}, {4, GL_RGBA}};
    auto check = [&](uint32_t first, const UnsizedCase& c) {
        for (int t = 0; t < 8; ++t) {
            uint8_t sized = 9;
            EXPECT_EQ(formatIndexFromFormatType(first, types[t], &sized), c.byType[t])
                << std::hex << first << " " << types[t];
            EXPECT_EQ(sized, 0);
        }
        uint8_t sized = 9;
        EXPECT_EQ(formatIndexFromFormatType(first, GL_HALF_FLOAT_OES, &sized), c.byType[7]) << std::hex << first;
        EXPECT_EQ(formatIndexFromFormatType(first, GL_DOUBLE, &sized), c.other) << std::hex << first;
        EXPECT_EQ(sized, 0);
    };
    for (const UnsizedCase& c : kUnsized) {
        check(c.format, c);
        for (const auto& l : legacy)
            if (l[1] == c.format) check(l[0], c);
    }
}

// A context whose set has GL_EXT_texture_type_2_10_10_10_REV as the test
// asks.
struct PackedContext {
    std::unique_ptr<GLContext> context{new GLContext()};
    const GLContext* set(bool on) {
        extSetEnabled(&context->extensions, "GL_EXT_texture_type_2_10_10_10_REV", on);
        return context.get();
    }
};

TEST(FormatIndex, PackedTypesAndThe2101010Extension) {
    PackedContext flag;
    for (bool on : {true, false}) {
        const GLContext* gl = flag.set(on);
        for (const PackedCase& c : kPacked) {
            const FormatIndex expected = !on && c.withoutExtension >= 0 ? FormatIndex(c.withoutExtension) : c.index;
            uint8_t sized = 9;
            EXPECT_EQ(formatIndexFromFormatType(gl, c.format, c.type, &sized), expected)
                << std::hex << c.format << " " << c.type << " extension " << on;
            EXPECT_EQ(sized, 0);
            const uint32_t count = c.format == GL_RGB ? 3 : c.format == GL_RGBA ? 4 : 0;
            if (count) {
                EXPECT_EQ(formatIndexFromFormatType(gl, count, c.type, &sized), expected);
            }
        }
    }
}

TEST(FormatIndex, EdgeCases) {
    PackedContext flag;
    struct Case {
        uint32_t first, type;
        bool extension;
        FormatIndex index;
        uint8_t sized;
    } cases[] = {
        {GL_RGBA8, GL_FLOAT, false, 146, 1},
        {GL_RGBA, GL_UNSIGNED_BYTE, false, 146, 0},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false, 136, 0},
        {GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV, true, 211, 0},
        {GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV, false, 0, 0},
        {GL_BGR, GL_UNSIGNED_INT_2_10_10_10_REV, false, 366, 0},
        {GL_ABGR_EXT, GL_UNSIGNED_SHORT_5_6_5, false, 420, 0},  // outside its list
        {GL_RGB, GL_DOUBLE, false, 0, 0},                       // 8-bit RGB, not none
        {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, 300, 0},
        {GL_DEPTH_COMPONENT, GL_INT, false, 301, 0},
        {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT_24_8, false, 92, 0},  // a GL_NV_read_depth read
        {GL_ALPHA, GL_SHORT, false, 413, 0},                       // client data of signed shorts
        {GL_LUMINANCE, GL_UNSIGNED_INT, false, 416, 0},
    };
    for (const Case& c : cases) {
        const GLContext* gl = flag.set(c.extension);
        uint8_t sized = 9;
        EXPECT_EQ(formatIndexFromFormatType(gl, c.first, c.type, &sized), c.index)
            << std::hex << c.first << " " << c.type;
        EXPECT_EQ(sized, c.sized);
    }
}

// A level of an unsized alpha, luminance or intensity format keeps its
// 8-bit row whatever signed or 32-bit type defines it; the client data is
// read in the type's own layout, and every other pair stores as it reads.
// Float data of the unsized RGB and RGBA formats: a texture level stores
// 8-bit rows (a shader stepping a texel by 1/255ths read it unquantized),
// the imaging tables' storage keeps the float rows; in GL ES the float data
// makes a float texture (GL_OES_texture_float).
TEST(FormatIndex, TextureLevelsOfUnsizedFormatsStoreFloatDataIn8Bits) {
    PackedContext flag;
    GLContext* es = flag.context.get();
    for (int32_t api : {kApiGles1, kApiGles2}) {
        es->api = api;
        uint8_t sized = 9;
        EXPECT_EQ(textureLevelFormatIndexFromFormatType(es, GL_RGBA, GL_FLOAT, &sized), 165u) << api;
        EXPECT_EQ(textureLevelFormatIndexFromFormatType(es, GL_RGB, GL_FLOAT, &sized), 19u) << api;
    }
    es->api = kApiCompat;
    uint8_t sized = 9;
    EXPECT_EQ(textureLevelFormatIndexFromFormatType(es, GL_RGBA, GL_FLOAT, &sized), 146u);
    const struct {
        uint32_t first, type;
        FormatIndex level, storage;
    } cases[] = {
        {GL_RGBA, GL_FLOAT, 146, 165},    {4, GL_FLOAT, 146, 165},
        {GL_RGB, GL_FLOAT, 0, 19},        {GL_RGBA, GL_HALF_FLOAT, 158, 158},  // half floats keep their row
        {GL_RGBA32F, GL_FLOAT, 165, 165},                                      // sized: kept as float
        {GL_RGBA, GL_BYTE, 146, 146},                                          // the client-only layouts as before
    };
    for (const auto& c : cases) {
        uint8_t sized = 9;
        EXPECT_EQ(textureLevelFormatIndexFromFormatType(c.first, c.type, &sized), c.level)
            << std::hex << c.first << " " << c.type;
        EXPECT_EQ(storageFormatIndexFromFormatType(c.first, c.type, &sized), c.storage)
            << std::hex << c.first << " " << c.type;
    }
}

TEST(FormatIndex, UnsizedStorageKeepsItsRowForClientOnlyLayouts) {
    PackedContext flag;
    const GLContext* gl = flag.set(false);
    struct Case {
        uint32_t first, type;
        FormatIndex client, storage;
    } cases[] = {
        {GL_ALPHA, GL_BYTE, 412, 44},
        {GL_ALPHA, GL_SHORT, 413, 44},
        {GL_ALPHA, GL_INT, 414, 44},
        {GL_ALPHA, GL_UNSIGNED_INT, 415, 44},
        {GL_LUMINANCE, GL_UNSIGNED_INT, 416, 54},
        {1, GL_UNSIGNED_INT, 416, 54},  // the legacy count names luminance
        {GL_INTENSITY, GL_BYTE, 65, 64},
        {GL_INTENSITY, GL_INT, 417, 64},
        {GL_INTENSITY, GL_UNSIGNED_INT, 418, 64},
        {GL_ALPHA, GL_UNSIGNED_SHORT, 47, 47},
        {GL_LUMINANCE, GL_INT, 396, 54},  // signed data of an unsigned format
        {GL_LUMINANCE, GL_SHORT, 395, 57},
        {GL_LUMINANCE_ALPHA, GL_BYTE, 397, 95},
        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_INT, 400, 95},
        {GL_INTENSITY, GL_SHORT, 69, 69},
        // Signed bytes and shorts of the unsized colour formats: unsigned rows.
        {GL_RGBA, GL_BYTE, 147, 146},
        {4, GL_SHORT, 153, 152},
        {GL_RGB, GL_BYTE, 1, 0},
        {GL_RG, GL_SHORT, 112, 111},
        {GL_RED, GL_BYTE, 23, 22},
        {GL_ALPHA8, GL_INT, 44, 44},  // sized: the format alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.first << " " << c.type);
        uint8_t sized = 9;
        EXPECT_EQ(formatIndexFromFormatType(gl, c.first, c.type, &sized), c.client);
        EXPECT_EQ(storageFormatIndexFromFormatType(gl, c.first, c.type, &sized), c.storage);
        if (c.first == GL_ALPHA8) continue;
        // The client row holds one element of the type.
        const FormatDesc& d = formatDesc(c.client);
        EXPECT_EQ(d.elementBytes, typeBytesPerComponent(c.type));
        EXPECT_EQ(d.elementType, c.type);
    }
}

TEST(FormatIndex, ComponentTestsAndCounts) {
    struct Case {
        FormatIndex index;
        int unsignedInt, signedInt, integer, unorm, snorm, floating, normalized;
        uint32_t components;
    } cases[] = {
        {146, 0, 0, 0, 1, 0, 0, 1, 4},                                // RGBA8
        {147, 0, 0, 0, 0, 1, 0, 1, 4},                                // RGBA8 signed normalized
        {148, 1, 0, 1, 0, 0, 0, 0, 4},                                // RGBA8UI
        {149, 0, 1, 1, 0, 0, 0, 0, 4},                                // RGBA8I
        {165, 0, 0, 0, 0, 0, 1, 0, 4},                                // RGBA32F
        {34, 0, 0, 0, 0, 0, 1, 0, 1},                                 // R16F
        {338, 0, 0, 0, 0, 0, 0, 0, 1},                                // green only: never normalized
        {345, 0, 0, 0, 0, 0, 0, 0, 1},                                // green float: never float
        {346, 1, 0, 1, 0, 0, 0, 0, 1},                                // green integer
        {64, 0, 0, 0, 1, 0, 0, 1, 1},                                 // intensity: normalized tests look at it
        {66, 0, 0, 0, 0, 0, 0, 0, 1},                                 // the integer tests do not
        {83, 1, 0, 1, 0, 0, 0, 0, 1},                                 // stencil alone counts
        {92, 0, 0, 0, 1, 0, 0, 1, 2},                                 // depth-stencil: the stencil does not
        {93, 0, 0, 0, 0, 0, 1, 0, 2},  {82, 0, 0, 0, 0, 0, 1, 0, 1},  // 32-bit float depth
        {2, 0, 0, 0, 0, 0, 0, 0, 3},                                  // scaled: neither
        {414, 0, 0, 0, 0, 1, 0, 1, 1},                                // client alpha of ints
        {416, 0, 0, 0, 1, 0, 0, 1, 1},                                // client luminance of unsigned ints
        {419, 0, 0, 0, 1, 0, 0, 1, 1},                                // the empty format: alpha has a type
        {420, 0, 0, 0, 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.index);
        EXPECT_EQ(formatHasUnsignedIntComponent(c.index), c.unsignedInt);
        EXPECT_EQ(formatHasSignedIntComponent(c.index), c.signedInt);
        EXPECT_EQ(formatIsInteger(c.index), c.integer);
        EXPECT_EQ(formatHasUnormComponent(c.index), c.unorm);
        EXPECT_EQ(formatHasSnormComponent(c.index), c.snorm);
        EXPECT_EQ(formatHasFloatComponent(c.index), c.floating);
        EXPECT_EQ(formatHasNormalizedComponent(c.index), c.normalized);
        EXPECT_EQ(formatComponentCount(c.index), c.components);
    }

    // Base and type code only for block-compressed formats.
    uint32_t base = 1, type = 2;
    formatBaseAndTypeCode(146, &base, &type);
    EXPECT_EQ(base, 1u);
    formatBaseAndTypeCode(420, &base, &type);
    formatBaseAndTypeCode(419, &base, &type);
    EXPECT_EQ(type, 2u);
    formatBaseAndTypeCode(231, &base, &type);
    EXPECT_EQ(base, uint32_t(GL_RGBA));
    EXPECT_EQ(type, 7 * 0x100000u + 0xFFFFF);

    struct TypeCase {
        uint32_t type, bytes;
    } typeCases[] = {
        {GL_UNSIGNED_BYTE, 1},
        {GL_HALF_FLOAT_OES, 1},
        {GL_UNSIGNED_BYTE_3_3_2, 1},
        {GL_SHORT, 2},
        {GL_HALF_FLOAT, 2},
        {GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
        {GL_UNSIGNED_SHORT_5_6_5, 2},
        {GL_FLOAT, 4},
        {GL_UNSIGNED_INT_24_8, 4},
        {GL_UNSIGNED_INT_5_9_9_9_REV, 4},
        {GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 4},
        {GL_DOUBLE, 1},
    };
    for (const TypeCase& t : typeCases) EXPECT_EQ(typeBytesPerComponent(t.type), t.bytes) << std::hex << t.type;
}

TEST(EsFormatTable, TheListedCombinationsAndNearMisses) {
    ASSERT_EQ(sizeof(kEsRows) / sizeof(kEsRows[0]), size_t(kEsFormatRows));
    for (uint32_t r = 0; r < kEsFormatRows; ++r) {
        EsCase c = kEsRows[r];
        if (c.type == kCompressedRow) {
            uint8_t sized = 0;
            c.type = formatDesc(formatIndexFromFormatType(c.internalFormat, 0, &sized)).elementType;
        }
        SCOPED_TRACE(::testing::Message() << "row " << r << std::hex << " " << c.internalFormat);
        EXPECT_EQ(kEsFormatTable[r].internalFormat, c.internalFormat);
        EXPECT_EQ(kEsFormatTable[r].format, c.format);
        EXPECT_EQ(kEsFormatTable[r].type, c.type);
        EXPECT_EQ(esFormatTypeAllowed(c.internalFormat, c.format, c.type), 1);
    }
    const EsCase misses[] = {
        {GL_RGB565, GL_RGBA, GL_UNSIGNED_BYTE},  // the format differs
        {GL_RGB565, GL_RGB, GL_FLOAT},           // the type differs
        {GL_RGBA8, GL_RGBA, GL_FLOAT},
        {GL_R8, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
        {GL_RGBA8UI, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_FLOAT},
        {GL_BGRA, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_RGB, kCompressedRow},
        {0, 0, 0},
    };
    for (const EsCase& m : misses)
        EXPECT_EQ(esFormatTypeAllowed(m.internalFormat, m.format, m.type), 0) << std::hex << m.internalFormat;
    // Rows of an extension answer whether or not it is enabled.
    EXPECT_EQ(esFormatTypeAllowed(GL_RGBA, GL_RGBA, GL_FLOAT), 1);
    EXPECT_EQ(esFormatTypeAllowed(GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE), 1);
}

}  // namespace
