// The format description table. Rows follow the numbering: groups by
// channel layout, each running through the element sizes and component
// types. A few rows repeat another's content under their own index (the
// index, not the content, names a format); three blue rows carry a
// neighbour's number in their first word, which nothing looks rows up by.
#include "gl/objects/format_desc.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

constexpr uint32_t UN = GL_UNSIGNED_NORMALIZED;
constexpr uint32_t SN = GL_SIGNED_NORMALIZED;
constexpr uint32_t UI = GL_UNSIGNED_INT;
constexpr uint32_t SI = GL_INT;
constexpr uint32_t FL = GL_FLOAT;
constexpr uint32_t FX = GL_FIXED;
constexpr uint32_t US = kComponentUnsignedScaled;
constexpr uint32_t SS = kComponentSignedScaled;

}  // namespace

// Scaled type codes: 1, 2 the 10_10_10_2 layout and 3, 4 the 2_10_10_10
// layout (unsigned, signed); 7 to 12 bytes, shorts and ints (unsigned,
// signed). Compressed type codes follow the rows.
//
// columns: index, red, green, blue, alpha, depth, stencil, luminance,
// intensity (bits, type each), two zero words, block, shared exponent, bits
// per pixel, base format, element type, element bytes, colour space,
// compression, elements per pixel, caps
// clang-format off
const FormatDesc kFormatDescTable[kFormatIndexCount] = {
    {0, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB, GL_UNSIGNED_BYTE, 1, 1, 0, 3, 0x101},  // RGB UN8
    {1, {8, SN}, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB, GL_BYTE, 1, 1, 0, 3, 0x101},  // RGB SN8
    {2, {8, US}, {8, US}, {8, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB, scaledTypeCode(7), 1, 1, 0, 3, 0x1},  // RGB US8
    {3, {8, SS}, {8, SS}, {8, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB, scaledTypeCode(8), 1, 1, 0, 3, 0x1},  // RGB SS8
    {4, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 3, 0x100},  // RGB UI8
    {5, {8, SI}, {8, SI}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB_INTEGER, GL_BYTE, 1, 1, 0, 3, 0x100},  // RGB SI8
    {6, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB, GL_UNSIGNED_SHORT, 2, 1, 0, 3, 0x101},  // RGB UN16
    {7, {16, SN}, {16, SN}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB, GL_SHORT, 2, 1, 0, 3, 0x101},  // RGB SN16
    {8, {16, US}, {16, US}, {16, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB, scaledTypeCode(9), 2, 1, 0, 3, 0x1},  // RGB US16
    {9, {16, SS}, {16, SS}, {16, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB, scaledTypeCode(10), 2, 1, 0, 3, 0x1},  // RGB SS16
    {10, {16, UI}, {16, UI}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 3, 0x100},  // RGB UI16
    {11, {16, SI}, {16, SI}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB_INTEGER, GL_SHORT, 2, 1, 0, 3, 0x100},  // RGB SI16
    {12, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB, GL_HALF_FLOAT, 2, 1, 0, 3, 0x101},  // RGB FL16
    {13, {32, UN}, {32, UN}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB, GL_UNSIGNED_INT, 4, 1, 0, 3, 0x1},  // RGB UN32
    {14, {32, SN}, {32, SN}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB, GL_INT, 4, 1, 0, 3, 0x1},  // RGB SN32
    {15, {32, US}, {32, US}, {32, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB, scaledTypeCode(11), 4, 1, 0, 3, 0x1},  // RGB US32
    {16, {32, SS}, {32, SS}, {32, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB, scaledTypeCode(12), 4, 1, 0, 3, 0x1},  // RGB SS32
    {17, {32, UI}, {32, UI}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 3, 0x100},  // RGB UI32
    {18, {32, SI}, {32, SI}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB_INTEGER, GL_INT, 4, 1, 0, 3, 0x100},  // RGB SI32
    {19, {32, FL}, {32, FL}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB, GL_FLOAT, 4, 1, 0, 3, 0x101},  // RGB FL32
    {20, {32, FX}, {32, FX}, {32, FX}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_RGB, GL_FIXED, 4, 1, 0, 3, 0x1},  // RGB FX32
    {21, {64, FL}, {64, FL}, {64, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 192, GL_RGB, GL_DOUBLE, 8, 1, 0, 3, 0x1},  // RGB FL64
    {22, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // R UN8
    {23, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RED, GL_BYTE, 1, 1, 0, 1, 0x101},  // R SN8
    {24, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x100},  // R UI8
    {25, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RED_INTEGER, GL_BYTE, 1, 1, 0, 1, 0x100},  // R SI8
    {26, {8, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RED, scaledTypeCode(7), 1, 1, 0, 1, 0x1},  // R US8
    {27, {8, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RED, scaledTypeCode(8), 1, 1, 0, 1, 0x1},  // R SS8
    {28, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RED, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x101},  // R UN16
    {29, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RED, GL_SHORT, 2, 1, 0, 1, 0x101},  // R SN16
    {30, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x100},  // R UI16
    {31, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RED_INTEGER, GL_SHORT, 2, 1, 0, 1, 0x100},  // R SI16
    {32, {16, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RED, scaledTypeCode(9), 2, 1, 0, 1, 0x1},  // R US16
    {33, {16, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RED, scaledTypeCode(10), 2, 1, 0, 1, 0x1},  // R SS16
    {34, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RED, GL_HALF_FLOAT, 2, 1, 0, 1, 0x101},  // R FL16
    {35, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x1},  // R UN32
    {36, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED, GL_INT, 4, 1, 0, 1, 0x1},  // R SN32
    {37, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x100},  // R UI32
    {38, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED_INTEGER, GL_INT, 4, 1, 0, 1, 0x100},  // R SI32
    {39, {32, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED, scaledTypeCode(11), 4, 1, 0, 1, 0x1},  // R US32
    {40, {32, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED, scaledTypeCode(12), 4, 1, 0, 1, 0x1},  // R SS32
    {41, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED, GL_FLOAT, 4, 1, 0, 1, 0x101},  // R FL32
    {42, {32, FX}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RED, GL_FIXED, 4, 1, 0, 1, 0x1},  // R FX32
    {43, {64, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RED, GL_DOUBLE, 8, 1, 0, 1, 0x1},  // R FL64
    {44, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // A UN8
    {45, {0, 0}, {0, 0}, {0, 0}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_ALPHA_INTEGER_EXT, GL_BYTE, 1, 1, 0, 1, 0x100},  // A SI8
    {46, {0, 0}, {0, 0}, {0, 0}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_ALPHA_INTEGER_EXT, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x100},  // A UI8
    {47, {0, 0}, {0, 0}, {0, 0}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_ALPHA, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x101},  // A UN16
    {48, {0, 0}, {0, 0}, {0, 0}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_ALPHA_INTEGER_EXT, GL_SHORT, 2, 1, 0, 1, 0x100},  // A SI16
    {49, {0, 0}, {0, 0}, {0, 0}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_ALPHA_INTEGER_EXT, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x100},  // A UI16
    {50, {0, 0}, {0, 0}, {0, 0}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_ALPHA, GL_HALF_FLOAT, 2, 1, 0, 1, 0x101},  // A FL16
    {51, {0, 0}, {0, 0}, {0, 0}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ALPHA_INTEGER_EXT, GL_INT, 4, 1, 0, 1, 0x100},  // A SI32
    {52, {0, 0}, {0, 0}, {0, 0}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ALPHA_INTEGER_EXT, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x100},  // A UI32
    {53, {0, 0}, {0, 0}, {0, 0}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ALPHA, GL_FLOAT, 4, 1, 0, 1, 0x101},  // A FL32
    {54, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // L UN8
    {55, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x100},  // L UI8
    {56, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, SI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_LUMINANCE_INTEGER_EXT, GL_BYTE, 1, 1, 0, 1, 0x100},  // L SI8
    {57, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x101},  // L UN16
    {58, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, SI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_INTEGER_EXT, GL_SHORT, 2, 1, 0, 1, 0x100},  // L SI16
    {59, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, UI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x100},  // L UI16
    {60, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, FL}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE, GL_HALF_FLOAT, 2, 1, 0, 1, 0x101},  // L FL16
    {61, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, SI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE_INTEGER_EXT, GL_INT, 4, 1, 0, 1, 0x100},  // L SI32
    {62, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, UI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE_INTEGER_EXT, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x100},  // L UI32
    {63, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, FL}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE, GL_FLOAT, 4, 1, 0, 1, 0x101},  // L FL32
    {64, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_INTENSITY, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // I UN8
    {65, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_INTENSITY, GL_BYTE, 1, 1, 0, 1, 0x101},  // I SN8
    {66, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UI}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_INTENSITY, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x100},  // I UI8
    {67, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, SI}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_INTENSITY, GL_BYTE, 1, 1, 0, 1, 0x100},  // I SI8
    {68, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, UN}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_INTENSITY, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x101},  // I UN16
    {69, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, SN}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_INTENSITY, GL_SHORT, 2, 1, 0, 1, 0x101},  // I SN16
    {70, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, UI}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_INTENSITY, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x100},  // I UI16
    {71, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, SI}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_INTENSITY, GL_SHORT, 2, 1, 0, 1, 0x100},  // I SI16
    {72, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, FL}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_INTENSITY, GL_HALF_FLOAT, 2, 1, 0, 1, 0x101},  // I FL16
    {73, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, UI}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_INTENSITY, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x100},  // I UI32
    {74, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, SI}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_INTENSITY, GL_INT, 4, 1, 0, 1, 0x100},  // I SI32
    {75, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, FL}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_INTENSITY, GL_FLOAT, 4, 1, 0, 1, 0x101},  // I FL32
    {76, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // D UN8
    {77, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_DEPTH_COMPONENT, GL_BYTE, 1, 1, 0, 1, 0x101},  // D SN8
    {78, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x101},  // D UN16
    {79, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_DEPTH_COMPONENT, GL_SHORT, 2, 1, 0, 1, 0x101},  // D SN16
    {80, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {24, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x101},  // D UN24
    {81, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_DEPTH_COMPONENT, GL_HALF_FLOAT, 2, 1, 0, 1, 0x101},  // D FL16
    {82, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_DEPTH_COMPONENT, GL_FLOAT, 4, 1, 0, 1, 0x101},  // D FL32
    {83, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x100},  // S UI8
    {84, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_STENCIL_INDEX, GL_BYTE, 1, 1, 0, 1, 0x100},  // S SI8
    {85, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_STENCIL_INDEX, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x100},  // S UI16
    {86, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_STENCIL_INDEX, GL_SHORT, 2, 1, 0, 1, 0x100},  // S SI16
    {87, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_STENCIL_INDEX, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x100},  // S UI32
    {88, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_STENCIL_INDEX, GL_INT, 4, 1, 0, 1, 0x100},  // S SI32
    {89, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_STENCIL_INDEX, GL_HALF_FLOAT, 2, 1, 0, 1, 0x100},  // S FL16
    {90, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_STENCIL_INDEX, GL_FLOAT, 4, 1, 0, 1, 0x100},  // S FL32
    {91, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {24, UN}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 1, 0, 1, 0x101},  // S8 D24 (stencil low)
    {92, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {24, UN}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 1, 0, 1, 0x101},  // D24 S8
    {93, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, FL}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8, 1, 0, 1, 0x101},  // D32F S8
    {94, {0, 0}, {0, 0}, {0, 0}, {4, UN}, {0, 0}, {0, 0}, {4, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // L4 A4
    {95, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1, 1, 0, 2, 0x101},  // LA UN8
    {96, {0, 0}, {0, 0}, {0, 0}, {8, SI}, {0, 0}, {0, 0}, {8, SI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_BYTE, 1, 1, 0, 2, 0x100},  // LA SI8
    {97, {0, 0}, {0, 0}, {0, 0}, {8, UI}, {0, 0}, {0, 0}, {8, UI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_BYTE, 1, 1, 0, 2, 0x100},  // LA UI8
    {98, {0, 0}, {0, 0}, {0, 0}, {16, UN}, {0, 0}, {0, 0}, {16, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 2, 1, 0, 2, 0x101},  // LA UN16
    {99, {0, 0}, {0, 0}, {0, 0}, {16, SI}, {0, 0}, {0, 0}, {16, SI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_SHORT, 2, 1, 0, 2, 0x100},  // LA SI16
    {100, {0, 0}, {0, 0}, {0, 0}, {16, UI}, {0, 0}, {0, 0}, {16, UI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_SHORT, 2, 1, 0, 2, 0x100},  // LA UI16
    {101, {0, 0}, {0, 0}, {0, 0}, {16, FL}, {0, 0}, {0, 0}, {16, FL}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE_ALPHA, GL_HALF_FLOAT, 2, 1, 0, 2, 0x101},  // LA FL16
    {102, {0, 0}, {0, 0}, {0, 0}, {32, SI}, {0, 0}, {0, 0}, {32, SI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_INT, 4, 1, 0, 2, 0x100},  // LA SI32
    {103, {0, 0}, {0, 0}, {0, 0}, {32, UI}, {0, 0}, {0, 0}, {32, UI}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_LUMINANCE_ALPHA_INTEGER_EXT, GL_UNSIGNED_INT, 4, 1, 0, 2, 0x100},  // LA UI32
    {104, {0, 0}, {0, 0}, {0, 0}, {32, FL}, {0, 0}, {0, 0}, {32, FL}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_LUMINANCE_ALPHA, GL_FLOAT, 4, 1, 0, 2, 0x101},  // LA FL32
    {105, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RG, GL_BYTE, 1, 1, 0, 2, 0x101},  // RG SN8
    {106, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RG, GL_UNSIGNED_BYTE, 1, 1, 0, 2, 0x101},  // RG UN8
    {107, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 2, 0x100},  // RG UI8
    {108, {8, SI}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RG_INTEGER, GL_BYTE, 1, 1, 0, 2, 0x100},  // RG SI8
    {109, {8, US}, {8, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RG, scaledTypeCode(7), 1, 1, 0, 2, 0x1},  // RG US8
    {110, {8, SS}, {8, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RG, scaledTypeCode(8), 1, 1, 0, 2, 0x1},  // RG SS8
    {111, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RG, GL_UNSIGNED_SHORT, 2, 1, 0, 2, 0x101},  // RG UN16
    {112, {16, SN}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RG, GL_SHORT, 2, 1, 0, 2, 0x101},  // RG SN16
    {113, {16, UI}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 2, 0x100},  // RG UI16
    {114, {16, SI}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RG_INTEGER, GL_SHORT, 2, 1, 0, 2, 0x100},  // RG SI16
    {115, {16, US}, {16, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RG, scaledTypeCode(9), 2, 1, 0, 2, 0x1},  // RG US16
    {116, {16, SS}, {16, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RG, scaledTypeCode(10), 2, 1, 0, 2, 0x1},  // RG SS16
    {117, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RG, GL_HALF_FLOAT, 2, 1, 0, 2, 0x101},  // RG FL16
    {118, {32, UN}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG, GL_UNSIGNED_INT, 4, 1, 0, 2, 0x1},  // RG UN32
    {119, {32, SN}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG, GL_INT, 4, 1, 0, 2, 0x1},  // RG SN32
    {120, {32, UI}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 2, 0x100},  // RG UI32
    {121, {32, SI}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG_INTEGER, GL_INT, 4, 1, 0, 2, 0x100},  // RG SI32
    {122, {32, US}, {32, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG, scaledTypeCode(11), 4, 1, 0, 2, 0x1},  // RG US32
    {123, {32, SS}, {32, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG, scaledTypeCode(12), 4, 1, 0, 2, 0x1},  // RG SS32
    {124, {32, FL}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG, GL_FLOAT, 4, 1, 0, 2, 0x101},  // RG FL32
    {125, {32, FX}, {32, FX}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RG, GL_FIXED, 4, 1, 0, 2, 0x1},  // RG FX32
    {126, {64, FL}, {64, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RG, GL_DOUBLE, 8, 1, 0, 2, 0x1},  // RG FL64
    {127, {5, UN}, {6, UN}, {5, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 1, 0, 1, 0x101},  // RGB565
    {128, {5, UI}, {6, UI}, {5, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGB_INTEGER, GL_UNSIGNED_SHORT_5_6_5, 2, 1, 0, 1, 0x100},  // RGB565 UI
    {129, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB, GL_UNSIGNED_BYTE, 1, 2, 0, 3, 0x101},  // SRGB8
    {130, {4, UN}, {4, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 0, 1, 0x101},  // RGB4
    {131, {5, UN}, {5, UN}, {5, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGB, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x101},  // RGB5
    {132, {5, UN}, {6, UN}, {5, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV, 2, 1, 0, 1, 0x101},  // BGR565 (5_6_5_REV)
    {133, {5, UI}, {6, UI}, {5, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGB_INTEGER, GL_UNSIGNED_SHORT_5_6_5_REV, 2, 1, 0, 1, 0x100},  // BGR565 UI
    {134, {11, FL}, {11, FL}, {10, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4, 1, 0, 1, 0x101},  // R11F G11F B10F
    {135, {9, FL}, {9, FL}, {9, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 5, 32, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 4, 1, 0, 1, 0x101},  // RGB9 E5
    {136, {4, UN}, {4, UN}, {4, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 0, 1, 0x101},  // RGBA4
    {137, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x101},  // RGB5 A1
    {138, {4, UI}, {4, UI}, {4, UI}, {4, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 0, 1, 0x100},  // RGBA4 UI
    {139, {5, UI}, {5, UI}, {5, UI}, {1, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x100},  // RGB5 A1 UI
    {140, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 4, 1, 0, 1, 0x101},  // RGB10 A2 (10_10_10_2)
    {141, {10, SN}, {10, SN}, {10, SN}, {2, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 4, 1, 0, 1, 0x101},  // RGB10 A2 SN (10_10_10_2)
    {142, {10, UI}, {10, UI}, {10, UI}, {2, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_UNSIGNED_INT_10_10_10_2, 4, 1, 0, 1, 0x100},  // RGB10 A2 UI (10_10_10_2)
    {143, {10, SI}, {10, SI}, {10, SI}, {2, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_UNSIGNED_INT_10_10_10_2, 4, 1, 0, 1, 0x100},  // RGB10 A2 I (10_10_10_2)
    {144, {10, US}, {10, US}, {10, US}, {2, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, scaledTypeCode(1), 4, 1, 0, 1, 0x1},  // RGB10 A2 US (10_10_10_2)
    {145, {10, SS}, {10, SS}, {10, SS}, {2, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, scaledTypeCode(2), 4, 1, 0, 1, 0x1},  // RGB10 A2 SS (10_10_10_2)
    {146, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x101},  // RGBA UN8
    {147, {8, SN}, {8, SN}, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_BYTE, 1, 1, 0, 4, 0x101},  // RGBA SN8
    {148, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x100},  // RGBA UI8
    {149, {8, SI}, {8, SI}, {8, SI}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_BYTE, 1, 1, 0, 4, 0x100},  // RGBA SI8
    {150, {8, US}, {8, US}, {8, US}, {8, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, scaledTypeCode(7), 1, 1, 0, 4, 0x1},  // RGBA US8
    {151, {8, SS}, {8, SS}, {8, SS}, {8, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, scaledTypeCode(8), 1, 1, 0, 4, 0x1},  // RGBA SS8
    {152, {16, UN}, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // RGBA UN16
    {153, {16, SN}, {16, SN}, {16, SN}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA, GL_SHORT, 2, 1, 0, 4, 0x101},  // RGBA SN16
    {154, {16, UI}, {16, UI}, {16, UI}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x100},  // RGBA UI16
    {155, {16, SI}, {16, SI}, {16, SI}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA_INTEGER, GL_SHORT, 2, 1, 0, 4, 0x100},  // RGBA SI16
    {156, {16, US}, {16, US}, {16, US}, {16, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA, scaledTypeCode(9), 2, 1, 0, 4, 0x1},  // RGBA US16
    {157, {16, SS}, {16, SS}, {16, SS}, {16, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA, scaledTypeCode(10), 2, 1, 0, 4, 0x1},  // RGBA SS16
    {158, {16, FL}, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA, GL_HALF_FLOAT, 2, 1, 0, 4, 0x101},  // RGBA FL16
    {159, {32, UN}, {32, UN}, {32, UN}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA, GL_UNSIGNED_INT, 4, 1, 0, 4, 0x1},  // RGBA UN32
    {160, {32, SN}, {32, SN}, {32, SN}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA, GL_INT, 4, 1, 0, 4, 0x1},  // RGBA SN32
    {161, {32, UI}, {32, UI}, {32, UI}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 4, 0x100},  // RGBA UI32
    {162, {32, SI}, {32, SI}, {32, SI}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA_INTEGER, GL_INT, 4, 1, 0, 4, 0x100},  // RGBA SI32
    {163, {32, US}, {32, US}, {32, US}, {32, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA, scaledTypeCode(11), 4, 1, 0, 4, 0x1},  // RGBA US32
    {164, {32, SS}, {32, SS}, {32, SS}, {32, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA, scaledTypeCode(12), 4, 1, 0, 4, 0x1},  // RGBA SS32
    {165, {32, FL}, {32, FL}, {32, FL}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA, GL_FLOAT, 4, 1, 0, 4, 0x101},  // RGBA FL32
    {166, {32, FX}, {32, FX}, {32, FX}, {32, FX}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_RGBA, GL_FIXED, 4, 1, 0, 4, 0x1},  // RGBA FX32
    {167, {64, FL}, {64, FL}, {64, FL}, {64, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 256, GL_RGBA, GL_DOUBLE, 8, 1, 0, 4, 0x1},  // RGBA FL64
    {168, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x101},  // RGBA8 (8_8_8_8)
    {169, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x100},  // RGBA8 UI (8_8_8_8)
    {170, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_BYTE, 1, 2, 0, 4, 0x101},  // SRGB8 A8
    {171, {4, UN}, {4, UN}, {4, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 0, 1, 0x101},  // BGRA4
    {172, {4, UI}, {4, UI}, {4, UI}, {4, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 0, 1, 0x100},  // BGRA4 UI
    {173, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x101},  // BGR5 A1
    {174, {5, UI}, {5, UI}, {5, UI}, {1, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x100},  // BGR5 A1 UI
    {175, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x101},  // BGRA UN8
    {176, {8, SN}, {8, SN}, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_BYTE, 1, 1, 0, 4, 0x101},  // BGRA SN8
    {177, {16, UN}, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_BGRA, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // BGRA UN16
    {178, {16, SN}, {16, SN}, {16, SN}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_BGRA, GL_SHORT, 2, 1, 0, 4, 0x101},  // BGRA SN16
    {179, {32, UN}, {32, UN}, {32, UN}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_BGRA, GL_UNSIGNED_INT, 4, 1, 0, 4, 0x1},  // BGRA UN32
    {180, {32, SN}, {32, SN}, {32, SN}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_BGRA, GL_INT, 4, 1, 0, 4, 0x1},  // BGRA SN32
    {181, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x100},  // BGRA UI8
    {182, {8, SI}, {8, SI}, {8, SI}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA_INTEGER, GL_BYTE, 1, 1, 0, 4, 0x100},  // BGRA SI8
    {183, {16, UI}, {16, UI}, {16, UI}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_BGRA_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x100},  // BGRA UI16
    {184, {16, SI}, {16, SI}, {16, SI}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_BGRA_INTEGER, GL_SHORT, 2, 1, 0, 4, 0x100},  // BGRA SI16
    {185, {32, UI}, {32, UI}, {32, UI}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_BGRA_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 4, 0x100},  // BGRA UI32
    {186, {32, SI}, {32, SI}, {32, SI}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_BGRA_INTEGER, GL_INT, 4, 1, 0, 4, 0x100},  // BGRA SI32
    {187, {16, FL}, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_BGRA, GL_HALF_FLOAT, 2, 1, 0, 4, 0x101},  // BGRA FL16
    {188, {32, FL}, {32, FL}, {32, FL}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_BGRA, GL_FLOAT, 4, 1, 0, 4, 0x101},  // BGRA FL32
    {189, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x101},  // BGRA8 (8_8_8_8)
    {190, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA_INTEGER, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x100},  // BGRA8 UI (8_8_8_8)
    {191, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2, 4, 1, 0, 1, 0x101},  // BGR10 A2 (10_10_10_2)
    {192, {10, UI}, {10, UI}, {10, UI}, {2, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA_INTEGER, GL_UNSIGNED_INT_10_10_10_2, 4, 1, 0, 1, 0x100},  // BGR10 A2 UI (10_10_10_2)
    {193, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x101},  // BGRA8 (8_8_8_8)
    {194, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 1, 0, 1, 0x101},  // BGRA8 (8_8_8_8_REV)
    {195, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA_INTEGER, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 1, 0, 1, 0x100},  // BGRA8 UI (8_8_8_8_REV)
    {196, {4, UN}, {4, UN}, {4, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 1, 0, 1, 0x101},  // BGRA4 (4_4_4_4_REV)
    {197, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 1, 0, 1, 0x101},  // BGR5 A1 (1_5_5_5_REV)
    {198, {4, UI}, {4, UI}, {4, UI}, {4, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 1, 0, 1, 0x100},  // BGRA4 UI (4_4_4_4_REV)
    {199, {5, UI}, {5, UI}, {5, UI}, {1, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BGRA_INTEGER, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 1, 0, 1, 0x100},  // BGR5 A1 UI (1_5_5_5_REV)
    {200, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // BGR10 A2 (2_10_10_10_REV)
    {201, {10, SN}, {10, SN}, {10, SN}, {2, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA, GL_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // BGR10 A2 SN (2_10_10_10_REV)
    {202, {10, UI}, {10, UI}, {10, UI}, {2, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x100},  // BGR10 A2 UI (2_10_10_10_REV)
    {203, {10, SI}, {10, SI}, {10, SI}, {2, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BGRA_INTEGER, GL_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x100},  // BGR10 A2 I (2_10_10_10_REV)
    {204, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x101},  // RGBA8 (8_8_8_8)
    {205, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 1, 0, 1, 0x101},  // RGBA8 (8_8_8_8_REV)
    {206, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 1, 0, 1, 0x100},  // RGBA8 UI (8_8_8_8_REV)
    {207, {4, UN}, {4, UN}, {4, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 1, 0, 1, 0x101},  // RGBA4 (4_4_4_4_REV)
    {208, {4, UI}, {4, UI}, {4, UI}, {4, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 1, 0, 1, 0x100},  // RGBA4 UI (4_4_4_4_REV)
    {209, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 1, 0, 1, 0x101},  // RGB5 A1 (1_5_5_5_REV)
    {210, {5, UI}, {5, UI}, {5, UI}, {1, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 1, 0, 1, 0x100},  // RGB5 A1 UI (1_5_5_5_REV)
    {211, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // RGB10 A2 (2_10_10_10_REV)
    {212, {10, SN}, {10, SN}, {10, SN}, {2, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // RGB10 A2 SN (2_10_10_10_REV)
    {213, {10, US}, {10, US}, {10, US}, {2, US}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, scaledTypeCode(3), 4, 1, 0, 1, 0x1},  // RGB10 A2 US (2_10_10_10_REV)
    {214, {10, SS}, {10, SS}, {10, SS}, {2, SS}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, scaledTypeCode(4), 4, 1, 0, 1, 0x1},  // RGB10 A2 SS (2_10_10_10_REV)
    {215, {10, UI}, {10, UI}, {10, UI}, {2, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x100},  // RGB10 A2 UI (2_10_10_10_REV)
    {216, {10, SI}, {10, SI}, {10, SI}, {2, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA_INTEGER, GL_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x100},  // RGB10 A2 I (2_10_10_10_REV)
    {217, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbx, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x101},  // RGBX8
    {218, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseBgrx, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x101},  // BGRX8
    {219, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseBgrx, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x101},  // BGRX8 (8_8_8_8)
    {220, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbx, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x101},  // RGBX8 (8_8_8_8)
    {221, {11, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RED, compressedTypeCode(21), 1, 1, 10, 1, 0x1},  // EAC R11
    {222, {11, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RED, compressedTypeCode(22), 1, 1, 10, 1, 0x1},  // EAC R11 signed
    {223, {11, UN}, {11, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RG, compressedTypeCode(23), 1, 1, 10, 1, 0x1},  // EAC RG11
    {224, {11, SN}, {11, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RG, compressedTypeCode(24), 1, 1, 10, 1, 0x1},  // EAC RG11 signed
    {225, {5, UN}, {5, UN}, {5, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGB, compressedTypeCode(1), 1, 1, 1, 1, 0x1},  // DXT1 RGB
    {226, {5, UN}, {5, UN}, {5, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGB, compressedTypeCode(2), 1, 2, 1, 1, 0x1},  // DXT1 sRGB
    {227, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGB, compressedTypeCode(3), 1, 1, 11, 1, 0x1},  // ETC2 RGB8 (ETC1)
    {228, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGB, compressedTypeCode(4), 1, 2, 11, 1, 0x1},  // ETC2 sRGB8
    {229, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGBA, compressedTypeCode(5), 1, 1, 1, 1, 0x1},  // DXT1 RGBA
    {230, {5, UN}, {6, UN}, {5, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(6), 1, 1, 2, 1, 0x1},  // DXT3
    {231, {5, UN}, {6, UN}, {5, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(7), 1, 1, 3, 1, 0x1},  // DXT5
    {232, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGBA, compressedTypeCode(8), 1, 2, 1, 1, 0x1},  // DXT1 sRGB alpha
    {233, {5, UN}, {6, UN}, {5, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(9), 1, 2, 2, 1, 0x1},  // DXT3 sRGB
    {234, {5, UN}, {6, UN}, {5, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(10), 1, 2, 3, 1, 0x1},  // DXT5 sRGB
    {235, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(35), 1, 1, 11, 1, 0x1},  // ETC2 RGBA8 EAC
    {236, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(36), 1, 2, 11, 1, 0x1},  // ETC2 sRGB8 A8 EAC
    {237, {8, UN}, {8, UN}, {8, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGBA, compressedTypeCode(37), 1, 1, 11, 1, 0x1},  // ETC2 RGB8 A1
    {238, {8, UN}, {8, UN}, {8, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RGBA, compressedTypeCode(38), 1, 2, 11, 1, 0x1},  // ETC2 sRGB8 A1
    {239, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(39), 1, 1, 12, 1, 0x1},  // ASTC 4x4
    {240, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(40), 1, 1, 12, 1, 0x1},  // ASTC 5x4
    {241, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(41), 1, 1, 12, 1, 0x1},  // ASTC 5x5
    {242, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(42), 1, 1, 12, 1, 0x1},  // ASTC 6x5
    {243, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 6, 1), 0, 128, GL_RGBA, compressedTypeCode(43), 1, 1, 12, 1, 0x1},  // ASTC 6x6
    {244, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 8, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(44), 1, 1, 12, 1, 0x1},  // ASTC 8x5
    {245, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 8, 6, 1), 0, 128, GL_RGBA, compressedTypeCode(45), 1, 1, 12, 1, 0x1},  // ASTC 8x6
    {246, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 8, 8, 1), 0, 128, GL_RGBA, compressedTypeCode(46), 1, 1, 12, 1, 0x1},  // ASTC 8x8
    {247, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(47), 1, 1, 12, 1, 0x1},  // ASTC 10x5
    {248, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 6, 1), 0, 128, GL_RGBA, compressedTypeCode(48), 1, 1, 12, 1, 0x1},  // ASTC 10x6
    {249, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 8, 1), 0, 128, GL_RGBA, compressedTypeCode(49), 1, 1, 12, 1, 0x1},  // ASTC 10x8
    {250, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 10, 1), 0, 128, GL_RGBA, compressedTypeCode(50), 1, 1, 12, 1, 0x1},  // ASTC 10x10
    {251, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 12, 10, 1), 0, 128, GL_RGBA, compressedTypeCode(51), 1, 1, 12, 1, 0x1},  // ASTC 12x10
    {252, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 12, 12, 1), 0, 128, GL_RGBA, compressedTypeCode(52), 1, 1, 12, 1, 0x1},  // ASTC 12x12
    {253, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(53), 1, 2, 12, 1, 0x1},  // ASTC 4x4 sRGB
    {254, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(54), 1, 2, 12, 1, 0x1},  // ASTC 5x4 sRGB
    {255, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(55), 1, 2, 12, 1, 0x1},  // ASTC 5x5 sRGB
    {256, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(56), 1, 2, 12, 1, 0x1},  // ASTC 6x5 sRGB
    {257, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 6, 1), 0, 128, GL_RGBA, compressedTypeCode(57), 1, 2, 12, 1, 0x1},  // ASTC 6x6 sRGB
    {258, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 8, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(58), 1, 2, 12, 1, 0x1},  // ASTC 8x5 sRGB
    {259, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 8, 6, 1), 0, 128, GL_RGBA, compressedTypeCode(59), 1, 2, 12, 1, 0x1},  // ASTC 8x6 sRGB
    {260, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 8, 8, 1), 0, 128, GL_RGBA, compressedTypeCode(60), 1, 2, 12, 1, 0x1},  // ASTC 8x8 sRGB
    {261, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 5, 1), 0, 128, GL_RGBA, compressedTypeCode(61), 1, 2, 12, 1, 0x1},  // ASTC 10x5 sRGB
    {262, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 6, 1), 0, 128, GL_RGBA, compressedTypeCode(62), 1, 2, 12, 1, 0x1},  // ASTC 10x6 sRGB
    {263, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 8, 1), 0, 128, GL_RGBA, compressedTypeCode(63), 1, 2, 12, 1, 0x1},  // ASTC 10x8 sRGB
    {264, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 10, 10, 1), 0, 128, GL_RGBA, compressedTypeCode(64), 1, 2, 12, 1, 0x1},  // ASTC 10x10 sRGB
    {265, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 12, 10, 1), 0, 128, GL_RGBA, compressedTypeCode(65), 1, 2, 12, 1, 0x1},  // ASTC 12x10 sRGB
    {266, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 12, 12, 1), 0, 128, GL_RGBA, compressedTypeCode(66), 1, 2, 12, 1, 0x1},  // ASTC 12x12 sRGB
    {267, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 3, 3, 3), 0, 128, GL_RGBA, compressedTypeCode(67), 1, 1, 12, 1, 0x1},  // ASTC 3x3x3
    {268, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 3, 3), 0, 128, GL_RGBA, compressedTypeCode(68), 1, 1, 12, 1, 0x1},  // ASTC 4x3x3
    {269, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 3), 0, 128, GL_RGBA, compressedTypeCode(69), 1, 1, 12, 1, 0x1},  // ASTC 4x4x3
    {270, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 4), 0, 128, GL_RGBA, compressedTypeCode(70), 1, 1, 12, 1, 0x1},  // ASTC 4x4x4
    {271, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 4, 4), 0, 128, GL_RGBA, compressedTypeCode(71), 1, 1, 12, 1, 0x1},  // ASTC 5x4x4
    {272, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 5, 4), 0, 128, GL_RGBA, compressedTypeCode(72), 1, 1, 12, 1, 0x1},  // ASTC 5x5x4
    {273, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 5, 5), 0, 128, GL_RGBA, compressedTypeCode(73), 1, 1, 12, 1, 0x1},  // ASTC 5x5x5
    {274, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 5, 5), 0, 128, GL_RGBA, compressedTypeCode(74), 1, 1, 12, 1, 0x1},  // ASTC 6x5x5
    {275, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 6, 5), 0, 128, GL_RGBA, compressedTypeCode(75), 1, 1, 12, 1, 0x1},  // ASTC 6x6x5
    {276, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 6, 6), 0, 128, GL_RGBA, compressedTypeCode(76), 1, 1, 12, 1, 0x1},  // ASTC 6x6x6
    {277, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 3, 3, 3), 0, 128, GL_RGBA, compressedTypeCode(77), 1, 2, 12, 1, 0x1},  // ASTC 3x3x3 sRGB
    {278, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 3, 3), 0, 128, GL_RGBA, compressedTypeCode(78), 1, 2, 12, 1, 0x1},  // ASTC 4x3x3 sRGB
    {279, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 3), 0, 128, GL_RGBA, compressedTypeCode(79), 1, 2, 12, 1, 0x1},  // ASTC 4x4x3 sRGB
    {280, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 4), 0, 128, GL_RGBA, compressedTypeCode(80), 1, 2, 12, 1, 0x1},  // ASTC 4x4x4 sRGB
    {281, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 4, 4), 0, 128, GL_RGBA, compressedTypeCode(81), 1, 2, 12, 1, 0x1},  // ASTC 5x4x4 sRGB
    {282, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 5, 4), 0, 128, GL_RGBA, compressedTypeCode(82), 1, 2, 12, 1, 0x1},  // ASTC 5x5x4 sRGB
    {283, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 5, 5, 5), 0, 128, GL_RGBA, compressedTypeCode(83), 1, 2, 12, 1, 0x1},  // ASTC 5x5x5 sRGB
    {284, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 5, 5), 0, 128, GL_RGBA, compressedTypeCode(84), 1, 2, 12, 1, 0x1},  // ASTC 6x5x5 sRGB
    {285, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 6, 5), 0, 128, GL_RGBA, compressedTypeCode(85), 1, 2, 12, 1, 0x1},  // ASTC 6x6x5 sRGB
    {286, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 6, 6, 6), 0, 128, GL_RGBA, compressedTypeCode(86), 1, 2, 12, 1, 0x1},  // ASTC 6x6x6 sRGB
    {287, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RED, compressedTypeCode(87), 1, 1, 5, 1, 0x1},  // RGTC1 red
    {288, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_RED, compressedTypeCode(88), 1, 1, 5, 1, 0x1},  // RGTC1 red signed
    {289, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RG, compressedTypeCode(89), 1, 1, 6, 1, 0x1},  // RGTC2 red-green
    {290, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RG, compressedTypeCode(90), 1, 1, 6, 1, 0x1},  // RGTC2 red-green signed
    {291, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_LUMINANCE, compressedTypeCode(91), 1, 1, 7, 1, 0x1},  // LATC1 luminance signed
    {292, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_LUMINANCE_ALPHA, compressedTypeCode(92), 1, 1, 8, 1, 0x1},  // LATC2 luminance-alpha
    {293, {0, 0}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_LUMINANCE_ALPHA, compressedTypeCode(93), 1, 1, 8, 1, 0x1},  // LATC2 luminance-alpha signed
    {294, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_LUMINANCE, compressedTypeCode(94), 1, 1, 7, 1, 0x1},  // LATC1 luminance
    {295, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(95), 1, 1, 9, 1, 0x1},  // BPTC RGBA unorm
    {296, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGBA, compressedTypeCode(96), 1, 2, 9, 1, 0x1},  // BPTC sRGB alpha unorm
    {297, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGB, compressedTypeCode(97), 1, 1, 9, 1, 0x1},  // BPTC RGB signed float
    {298, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_RGB, compressedTypeCode(98), 1, 1, 9, 1, 0x1},  // BPTC RGB unsigned float
    {299, {10, UN}, {10, UN}, {10, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGB, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // RGB10
    {300, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x101},  // D32
    {301, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_DEPTH_COMPONENT, GL_INT, 4, 1, 0, 1, 0x101},  // D32 signed
    {302, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbxReversed, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x101},  // RGBX variant UN GL_UNSIGNED_BYTE
    {303, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseBgrxReversed, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x101},  // RGBX variant UN GL_UNSIGNED_BYTE
    {304, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbxReversed, GL_UNSIGNED_INT_8_8_8_8, 4, 1, 0, 1, 0x101},  // RGBX variant UN GL_UNSIGNED_INT_8_8_8_8
    {305, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseBgrxReversed, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // RGBX variant UN GL_UNSIGNED_INT_2_10_10_10_REV
    {306, {4, UN}, {4, UN}, {4, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, kBaseRgbx, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 0, 1, 0x101},  // RGBX variant UN GL_UNSIGNED_SHORT_4_4_4_4
    {307, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, kBaseRgbx, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x101},  // RGBX variant UN GL_UNSIGNED_SHORT_5_5_5_1
    {308, {4, UN}, {4, UN}, {4, UN}, {4, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, kBaseBgrx, GL_UNSIGNED_SHORT_4_4_4_4, 2, 1, 0, 1, 0x101},  // RGBX variant UN GL_UNSIGNED_SHORT_4_4_4_4
    {309, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, kBaseBgrx, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x101},  // RGBX variant UN GL_UNSIGNED_SHORT_5_5_5_1
    {310, {16, UN}, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, kBaseRgbxReversed, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // RGBX variant UN GL_UNSIGNED_SHORT
    {311, {16, UN}, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, kBaseBgrxReversed, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // RGBX variant UN GL_UNSIGNED_SHORT
    {312, {8, SN}, {8, SN}, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbx, GL_BYTE, 1, 1, 0, 4, 0x101},  // RGBX variant SN GL_BYTE
    {313, {8, UI}, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbx, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x100},  // RGBX variant UI GL_UNSIGNED_BYTE
    {314, {8, SI}, {8, SI}, {8, SI}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbx, GL_BYTE, 1, 1, 0, 4, 0x100},  // RGBX variant SI GL_BYTE
    {315, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbx, GL_UNSIGNED_BYTE, 1, 2, 0, 4, 0x101},  // RGBX variant UN GL_UNSIGNED_BYTE
    {316, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseRgbx, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // RGBX variant UN GL_UNSIGNED_INT_2_10_10_10_REV
    {317, {16, UN}, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, kBaseRgbx, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // RGBX variant UN GL_UNSIGNED_SHORT
    {318, {16, SN}, {16, SN}, {16, SN}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, kBaseRgbx, GL_SHORT, 2, 1, 0, 4, 0x101},  // RGBX variant SN GL_SHORT
    {319, {16, FL}, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, kBaseRgbx, GL_HALF_FLOAT, 2, 1, 0, 4, 0x101},  // RGBX variant FL GL_HALF_FLOAT
    {320, {16, UI}, {16, UI}, {16, UI}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, kBaseRgbx, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x100},  // RGBX variant UI GL_UNSIGNED_SHORT
    {321, {16, SI}, {16, SI}, {16, SI}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, kBaseRgbx, GL_SHORT, 2, 1, 0, 4, 0x100},  // RGBX variant SI GL_SHORT
    {322, {32, FL}, {32, FL}, {32, FL}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, kBaseRgbx, GL_FLOAT, 4, 1, 0, 4, 0x101},  // RGBX variant FL GL_FLOAT
    {323, {32, UI}, {32, UI}, {32, UI}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, kBaseRgbx, GL_UNSIGNED_INT, 4, 1, 0, 4, 0x100},  // RGBX variant UI GL_UNSIGNED_INT
    {324, {32, SI}, {32, SI}, {32, SI}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, kBaseRgbx, GL_INT, 4, 1, 0, 4, 0x100},  // RGBX variant SI GL_INT
    {325, {3, UN}, {3, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 1, 1, 0, 1, 0x101},  // R3 G3 B2
    {326, {3, UN}, {3, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RGB, GL_UNSIGNED_BYTE_2_3_3_REV, 1, 1, 0, 1, 0x101},  // R3 G3 B2 (2_3_3_REV)
    {327, {3, UI}, {3, UI}, {2, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RGB_INTEGER, GL_UNSIGNED_BYTE_3_3_2, 1, 1, 0, 1, 0x100},  // R3 G3 B2 UI
    {328, {3, UI}, {3, UI}, {2, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RGB_INTEGER, GL_UNSIGNED_BYTE_2_3_3_REV, 1, 1, 0, 1, 0x100},  // R3 G3 B2 UI (2_3_3_REV)
    {329, {12, UN}, {12, UN}, {12, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGB, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // RGB12 with an unused word
    {330, {2, UN}, {2, UN}, {2, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // RGBA2
    {331, {12, UN}, {12, UN}, {12, UN}, {12, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_RGBA, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // RGBA12
    {332, {12, UN}, {12, UN}, {12, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_RGB, GL_UNSIGNED_SHORT, 2, 1, 0, 3, 0x101},  // RGB12
    {333, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseExternal, 0xFFF2, 4, 1, 0, 1, 0x101},  // external image format 0
    {334, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseExternal, 0xFFF3, 4, 1, 0, 1, 0x101},  // external image format 1
    {335, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseExternal, 0xFFF4, 4, 1, 0, 1, 0x101},  // external image format 2
    {336, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseExternal, 0xFFF5, 4, 1, 0, 1, 0x101},  // external image format 3
    {337, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, kBaseExternal, 0xFFF6, 4, 1, 0, 1, 0x101},  // external image format 4
    {338, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_GREEN, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // G UN8
    {339, {0, 0}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_GREEN, GL_BYTE, 1, 1, 0, 1, 0x101},  // G SN8
    {340, {0, 0}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_GREEN, GL_HALF_FLOAT, 2, 1, 0, 1, 0x101},  // G FL16
    {341, {0, 0}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_GREEN, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x101},  // G UN16
    {342, {0, 0}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_GREEN, GL_SHORT, 2, 1, 0, 1, 0x101},  // G SN16
    {343, {0, 0}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_GREEN, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x1},  // G UN32
    {344, {0, 0}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_GREEN, GL_INT, 4, 1, 0, 1, 0x1},  // G SN32
    {345, {0, 0}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_GREEN, GL_FLOAT, 4, 1, 0, 1, 0x101},  // G FL32
    {346, {0, 0}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_GREEN_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x100},  // G UI8
    {347, {0, 0}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_GREEN_INTEGER, GL_BYTE, 1, 1, 0, 1, 0x100},  // G SI8
    {348, {0, 0}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_GREEN_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x100},  // G UI16
    {349, {0, 0}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_GREEN_INTEGER, GL_SHORT, 2, 1, 0, 1, 0x100},  // G SI16
    {350, {0, 0}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_GREEN_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x100},  // G UI32
    {351, {0, 0}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_GREEN_INTEGER, GL_INT, 4, 1, 0, 1, 0x100},  // G SI32
    {352, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_BLUE, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x101},  // B UN8
    {353, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_BLUE, GL_BYTE, 1, 1, 0, 1, 0x101},  // B SN8
    {355, {0, 0}, {0, 0}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BLUE, GL_HALF_FLOAT, 2, 1, 0, 1, 0x101},  // B FL16
    {356, {0, 0}, {0, 0}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BLUE, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x101},  // B UN16
    {354, {0, 0}, {0, 0}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BLUE, GL_SHORT, 2, 1, 0, 1, 0x101},  // B SN16
    {357, {0, 0}, {0, 0}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BLUE, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x1},  // B UN32
    {358, {0, 0}, {0, 0}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BLUE, GL_INT, 4, 1, 0, 1, 0x1},  // B SN32
    {359, {0, 0}, {0, 0}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BLUE, GL_FLOAT, 4, 1, 0, 1, 0x101},  // B FL32
    {360, {0, 0}, {0, 0}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_BLUE_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x100},  // B UI8
    {361, {0, 0}, {0, 0}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_BLUE_INTEGER, GL_BYTE, 1, 1, 0, 1, 0x100},  // B SI8
    {362, {0, 0}, {0, 0}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BLUE_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 1, 0x100},  // B UI16
    {363, {0, 0}, {0, 0}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_BLUE_INTEGER, GL_SHORT, 2, 1, 0, 1, 0x100},  // B SI16
    {364, {0, 0}, {0, 0}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BLUE_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x100},  // B UI32
    {365, {0, 0}, {0, 0}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_BLUE_INTEGER, GL_INT, 4, 1, 0, 1, 0x100},  // B SI32
    {366, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_BGR, GL_UNSIGNED_BYTE, 1, 1, 0, 3, 0x101},  // BGR UN8
    {367, {8, SN}, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_BGR, GL_BYTE, 1, 1, 0, 3, 0x101},  // BGR SN8
    {368, {8, UI}, {8, UI}, {8, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_BGR_INTEGER, GL_UNSIGNED_BYTE, 1, 1, 0, 3, 0x100},  // BGR UI8
    {369, {8, SI}, {8, SI}, {8, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_BGR_INTEGER, GL_BYTE, 1, 1, 0, 3, 0x100},  // BGR SI8
    {370, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_BGR, GL_UNSIGNED_SHORT, 2, 1, 0, 3, 0x101},  // BGR UN16
    {371, {16, SN}, {16, SN}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_BGR, GL_SHORT, 2, 1, 0, 3, 0x101},  // BGR SN16
    {372, {16, UI}, {16, UI}, {16, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_BGR_INTEGER, GL_UNSIGNED_SHORT, 2, 1, 0, 3, 0x100},  // BGR UI16
    {373, {16, SI}, {16, SI}, {16, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_BGR_INTEGER, GL_SHORT, 2, 1, 0, 3, 0x100},  // BGR SI16
    {374, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 48, GL_BGR, GL_HALF_FLOAT, 2, 1, 0, 3, 0x101},  // BGR FL16
    {375, {32, UN}, {32, UN}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_BGR, GL_UNSIGNED_INT, 4, 1, 0, 3, 0x1},  // BGR UN32
    {376, {32, SN}, {32, SN}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_BGR, GL_INT, 4, 1, 0, 3, 0x1},  // BGR SN32
    {377, {32, UI}, {32, UI}, {32, UI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_BGR_INTEGER, GL_UNSIGNED_INT, 4, 1, 0, 3, 0x100},  // BGR UI32
    {378, {32, SI}, {32, SI}, {32, SI}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_BGR_INTEGER, GL_INT, 4, 1, 0, 3, 0x100},  // BGR SI32
    {379, {32, FL}, {32, FL}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 96, GL_BGR, GL_FLOAT, 4, 1, 0, 3, 0x101},  // BGR FL32
    {380, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x1},  // generic compressed red
    {381, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_RG, GL_UNSIGNED_BYTE, 1, 1, 0, 2, 0x1},  // generic compressed RG
    {382, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB, GL_UNSIGNED_BYTE, 1, 1, 0, 3, 0x1},  // generic compressed RGB
    {383, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, 0, 4, 0x1},  // generic compressed RGBA
    {384, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 24, GL_RGB, GL_UNSIGNED_BYTE, 1, 2, 0, 3, 0x1},  // generic compressed sRGB
    {385, {8, UN}, {8, UN}, {8, UN}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_RGBA, GL_UNSIGNED_BYTE, 1, 2, 0, 4, 0x1},  // generic compressed sRGB alpha
    {386, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_ALPHA, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x1},  // generic compressed alpha
    {387, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(8, 4, 4, 1), 0, 64, GL_LUMINANCE, compressedTypeCode(94), 1, 1, 7, 1, 0x1},  // generic compressed luminance (LATC1)
    {388, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(16, 4, 4, 1), 0, 128, GL_LUMINANCE_ALPHA, compressedTypeCode(92), 1, 1, 8, 1, 0x1},  // generic compressed luminance-alpha (LATC2)
    {389, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_INTENSITY, GL_UNSIGNED_BYTE, 1, 1, 0, 1, 0x1},  // generic compressed intensity
    {390, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 2, 0, 1, 0x1},  // generic compressed sluminance
    {391, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1, 2, 0, 2, 0x1},  // generic compressed sluminance-alpha
    {392, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 2, 0, 1, 0x101},  // SL8
    {393, {0, 0}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, {8, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1, 2, 0, 2, 0x101},  // SL8 A8
    {394, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_LUMINANCE, GL_BYTE, 1, 1, 0, 1, 0x101},  // L SN8
    {395, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {16, SN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE, GL_SHORT, 2, 1, 0, 1, 0x101},  // L SN16
    {396, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, SN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE, GL_INT, 4, 1, 0, 1, 0x1},  // L SN32
    {397, {0, 0}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_LUMINANCE_ALPHA, GL_BYTE, 1, 1, 0, 2, 0x101},  // LA SN8
    {398, {0, 0}, {0, 0}, {0, 0}, {16, SN}, {0, 0}, {0, 0}, {16, SN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE_ALPHA, GL_SHORT, 2, 1, 0, 2, 0x101},  // LA SN16
    {399, {0, 0}, {0, 0}, {0, 0}, {32, SN}, {0, 0}, {0, 0}, {32, SN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_LUMINANCE_ALPHA, GL_INT, 4, 1, 0, 2, 0x1},  // LA SN32
    {400, {0, 0}, {0, 0}, {0, 0}, {32, UN}, {0, 0}, {0, 0}, {32, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_LUMINANCE_ALPHA, GL_UNSIGNED_INT, 4, 1, 0, 2, 0x1},  // LA UN32
    {401, {8, SN}, {8, SN}, {8, SN}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ABGR_EXT, GL_BYTE, 1, 1, 0, 4, 0x101},  // ABGR SN GL_BYTE
    {402, {16, UN}, {16, UN}, {16, UN}, {16, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_ABGR_EXT, GL_UNSIGNED_SHORT, 2, 1, 0, 4, 0x101},  // ABGR UN GL_UNSIGNED_SHORT
    {403, {16, SN}, {16, SN}, {16, SN}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_ABGR_EXT, GL_SHORT, 2, 1, 0, 4, 0x101},  // ABGR SN GL_SHORT
    {404, {32, UN}, {32, UN}, {32, UN}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_ABGR_EXT, GL_UNSIGNED_INT, 4, 1, 0, 4, 0x1},  // ABGR UN GL_UNSIGNED_INT
    {405, {32, SN}, {32, SN}, {32, SN}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_ABGR_EXT, GL_INT, 4, 1, 0, 4, 0x1},  // ABGR SN GL_INT
    {406, {16, FL}, {16, FL}, {16, FL}, {16, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 64, GL_ABGR_EXT, GL_HALF_FLOAT, 2, 1, 0, 4, 0x101},  // ABGR FL GL_HALF_FLOAT
    {407, {32, FL}, {32, FL}, {32, FL}, {32, FL}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 128, GL_ABGR_EXT, GL_FLOAT, 4, 1, 0, 4, 0x101},  // ABGR FL GL_FLOAT
    {408, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_ABGR_EXT, GL_UNSIGNED_SHORT_5_5_5_1, 2, 1, 0, 1, 0x101},  // ABGR UN GL_UNSIGNED_SHORT_5_5_5_1
    {409, {5, UN}, {5, UN}, {5, UN}, {1, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_ABGR_EXT, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 1, 0, 1, 0x101},  // ABGR UN GL_UNSIGNED_SHORT_1_5_5_5_REV
    {410, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ABGR_EXT, GL_UNSIGNED_INT_10_10_10_2, 4, 1, 0, 1, 0x101},  // ABGR UN GL_UNSIGNED_INT_10_10_10_2
    {411, {10, UN}, {10, UN}, {10, UN}, {2, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ABGR_EXT, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 1, 0, 1, 0x101},  // ABGR UN GL_UNSIGNED_INT_2_10_10_10_REV
    {412, {0, 0}, {0, 0}, {0, 0}, {8, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 8, GL_ALPHA, GL_BYTE, 1, 1, 0, 1, 0x1},  // A SN8
    {413, {0, 0}, {0, 0}, {0, 0}, {16, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 16, GL_ALPHA, GL_SHORT, 2, 1, 0, 1, 0x1},  // A SN16
    {414, {0, 0}, {0, 0}, {0, 0}, {32, SN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ALPHA, GL_INT, 4, 1, 0, 1, 0x1},  // A SN32
    {415, {0, 0}, {0, 0}, {0, 0}, {32, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_ALPHA, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x1},  // A UN32
    {416, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, UN}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_LUMINANCE, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x1},  // L UN32
    {417, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, SN}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_INTENSITY, GL_INT, 4, 1, 0, 1, 0x1},  // I SN32
    {418, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {32, UN}, {0, 0}, blockWord(1, 1, 1, 1), 0, 32, GL_INTENSITY, GL_UNSIGNED_INT, 4, 1, 0, 1, 0x1},  // I UN32
    {419, {0, UN}, {0, UN}, {0, UN}, {0, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 0, 0, 0, 0, 0, 0, 1, 0},  // empty
    {420, {0, UN}, {0, UN}, {0, UN}, {0, UN}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, blockWord(1, 1, 1, 1), 0, 0, 0, 0, 0, 0, 0, 0, 0},  // none
};
// clang-format on

const FormatDesc& formatDesc(FormatIndex index) {
    return kFormatDescTable[index < kFormatIndexCount ? index : kFormatNone];
}

bool formatElementIsFloat(uint32_t elementType) {
    switch (elementType) {
    case GL_FLOAT:
    case GL_HALF_FLOAT:
    case 0x8D61:  // GL_HALF_FLOAT_OES
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return true;
    default: return false;
    }
}

int32_t pixelFormatElementSize(FormatIndex format) {
    if (format > kFormatNone) return 0;
    const FormatDesc& desc = formatDesc(format);
    if (desc.elementsPerPixel == 0) return 0;
    return int32_t(desc.bitsPerPixel / 8 / desc.elementsPerPixel);
}
