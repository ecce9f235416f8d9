// glClear and glClearBuffer on the chip.
#include "gl/hw/hw_clear.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/gl/clear_view.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_accum.h"
#include "gl/hw/hw_buffer.h"
#include "gl/context/hw_drawable_buffers.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_query.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_view_forgetting.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

// ---- Packing ---------------------------------------------------------------

enum class Pack : uint8_t {
    Float32,    // f32 bits
    Half,       // IEEE binary16, mantissa truncated
    Unorm,      // scaled to the field, halves down
    Snorm,      // scaled to the field, halves toward zero
    Int,        // raw word (32-bit fields)
    IntClamp,   // unsigned word, at most the field's maximum
    SintClamp,  // signed word, saturated to the field's range
    Srgb,       // sRGB-encoded colour, linear alpha (8-bit fields)
    Uf11,       // unsigned 11-11-10 floats
};

constexpr int8_t kNone = -1;

// One packing: the field of R, G, B and A (bit position, or kNone) and their
// widths, and the constant bits of the fields a format keeps for itself.
struct PackRow {
    Hw_Surf_Format format;
    Pack kind;
    int8_t shift[4];
    uint8_t width[4];
    uint64_t fill[2];
};

constexpr PackRow kPackRows[] = {
    {HSF_R32G32B32A32_FLOAT, Pack::Float32, {0, 32, 64, 96}, {32, 32, 32, 32}, {0, 0}},
    {HSF_R32G32B32X32_FLOAT, Pack::Float32, {0, 32, 64, kNone}, {32, 32, 32, 0}, {0, 0x3F800000ull << 32}},
    {HSF_R32G32B32_FLOAT, Pack::Float32, {0, 32, 64, kNone}, {32, 32, 32, 0}, {0, 0}},
    {HSF_R32G32_FLOAT, Pack::Float32, {0, 32, kNone, kNone}, {32, 32, 0, 0}, {0, 0}},
    {HSF_R32_FLOAT, Pack::Float32, {0, kNone, kNone, kNone}, {32, 0, 0, 0}, {0, 0}},
    {HSF_R32G32B32A32_UINT, Pack::Int, {0, 32, 64, 96}, {32, 32, 32, 32}, {0, 0}},
    {HSF_R32G32B32A32_SINT, Pack::Int, {0, 32, 64, 96}, {32, 32, 32, 32}, {0, 0}},
    {HSF_R32G32B32X32_UINT, Pack::Int, {0, 32, 64, kNone}, {32, 32, 32, 0}, {0, 1ull << 32}},
    {HSF_R32G32B32X32_SINT, Pack::Int, {0, 32, 64, kNone}, {32, 32, 32, 0}, {0, 1ull << 32}},
    {HSF_R32G32_UINT, Pack::Int, {0, 32, kNone, kNone}, {32, 32, 0, 0}, {0, 0}},
    {HSF_R32G32_SINT, Pack::Int, {0, 32, kNone, kNone}, {32, 32, 0, 0}, {0, 0}},
    {HSF_R32_UINT, Pack::Int, {0, kNone, kNone, kNone}, {32, 0, 0, 0}, {0, 0}},
    {HSF_R32_SINT, Pack::Int, {0, kNone, kNone, kNone}, {32, 0, 0, 0}, {0, 0}},
    {HSF_R16G16B16A16_FLOAT, Pack::Half, {0, 16, 32, 48}, {16, 16, 16, 16}, {0, 0}},
    {HSF_R16G16B16X16_FLOAT, Pack::Half, {0, 16, 32, kNone}, {16, 16, 16, 0}, {0x3C00ull << 48, 0}},
    {HSF_R16G16_FLOAT, Pack::Half, {0, 16, kNone, kNone}, {16, 16, 0, 0}, {0, 0}},
    {HSF_R16_FLOAT, Pack::Half, {0, kNone, kNone, kNone}, {16, 0, 0, 0}, {0, 0}},
    {HSF_R16G16B16A16_UNORM, Pack::Unorm, {0, 16, 32, 48}, {16, 16, 16, 16}, {0, 0}},
    {HSF_R16G16B16A16_SNORM, Pack::Snorm, {0, 16, 32, 48}, {16, 16, 16, 16}, {0, 0}},
    {HSF_R16G16B16X16_UNORM, Pack::Unorm, {0, 16, 32, kNone}, {16, 16, 16, 0}, {0xFFFFull << 48, 0}},
    {HSF_R16G16B16X16_SNORM, Pack::Snorm, {0, 16, 32, kNone}, {16, 16, 16, 0}, {0x7FFFull << 48, 0}},
    {HSF_R16G16_UNORM, Pack::Unorm, {0, 16, kNone, kNone}, {16, 16, 0, 0}, {0, 0}},
    {HSF_R16G16_SNORM, Pack::Snorm, {0, 16, kNone, kNone}, {16, 16, 0, 0}, {0, 0}},
    {HSF_R16_UNORM, Pack::Unorm, {0, kNone, kNone, kNone}, {16, 0, 0, 0}, {0, 0}},
    {HSF_R16_SNORM, Pack::Snorm, {0, kNone, kNone, kNone}, {16, 0, 0, 0}, {0, 0}},
    {HSF_R16G16B16A16_UINT, Pack::IntClamp, {0, 16, 32, 48}, {16, 16, 16, 16}, {0, 0}},
    {HSF_R16G16B16A16_SINT, Pack::SintClamp, {0, 16, 32, 48}, {16, 16, 16, 16}, {0, 0}},
    {HSF_R16G16B16X16_UINT, Pack::IntClamp, {0, 16, 32, kNone}, {16, 16, 16, 0}, {1ull << 48, 0}},
    {HSF_R16G16B16X16_SINT, Pack::SintClamp, {0, 16, 32, kNone}, {16, 16, 16, 0}, {1ull << 48, 0}},
    {HSF_R16G16_UINT, Pack::IntClamp, {0, 16, kNone, kNone}, {16, 16, 0, 0}, {0, 0}},
    {HSF_R16G16_SINT, Pack::SintClamp, {0, 16, kNone, kNone}, {16, 16, 0, 0}, {0, 0}},
    {HSF_R16_UINT, Pack::IntClamp, {0, kNone, kNone, kNone}, {16, 0, 0, 0}, {0, 0}},
    {HSF_R16_SINT, Pack::SintClamp, {0, kNone, kNone, kNone}, {16, 0, 0, 0}, {0, 0}},
    {HSF_R10G10B10A2_UNORM, Pack::Unorm, {0, 10, 20, 30}, {10, 10, 10, 2}, {0, 0}},
    {HSF_B10G10R10A2_UNORM, Pack::Unorm, {20, 10, 0, 30}, {10, 10, 10, 2}, {0, 0}},
    {HSF_R10G10B10X2_UNORM, Pack::Unorm, {0, 10, 20, kNone}, {10, 10, 10, 0}, {0xC0000000ull, 0}},
    {HSF_R10G10B10A2_UINT, Pack::IntClamp, {0, 10, 20, 30}, {10, 10, 10, 2}, {0, 0}},
    {HSF_R11G11B10_FLOAT, Pack::Uf11, {0, 11, 22, kNone}, {11, 11, 10, 0}, {0, 0}},
    {HSF_R8G8B8A8_UNORM, Pack::Unorm, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_NV12, Pack::Unorm, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_P010, Pack::Unorm, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_R9G9B9E5_SHAREDEXP, Pack::Unorm, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_YUYV, Pack::Unorm, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_R8G8B8A8_UNORM_SRGB, Pack::Srgb, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_R8G8B8X8_UNORM, Pack::Unorm, {0, 8, 16, kNone}, {8, 8, 8, 0}, {0xFF000000ull, 0}},
    // The sRGB buffers without alpha (GL_SRGB8) encode their colour as draws
    // into them do.
    {HSF_R8G8B8X8_UNORM_SRGB, Pack::Srgb, {0, 8, 16, kNone}, {8, 8, 8, 0}, {0xFF000000ull, 0}},
    {HSF_B8G8R8A8_UNORM, Pack::Unorm, {16, 8, 0, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_B8G8R8X8_UNORM, Pack::Unorm, {16, 8, 0, kNone}, {8, 8, 8, 0}, {0xFF000000ull, 0}},
    {HSF_B8G8R8A8_UNORM_SRGB, Pack::Srgb, {16, 8, 0, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_B8G8R8X8_UNORM_SRGB, Pack::Srgb, {16, 8, 0, kNone}, {8, 8, 8, 0}, {0xFF000000ull, 0}},
    {HSF_R8G8B8A8_SNORM, Pack::Snorm, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_R8G8B8X8_SNORM, Pack::Snorm, {0, 8, 16, kNone}, {8, 8, 8, 0}, {0x7F000000ull, 0}},
    {HSF_R8G8B8A8_UINT, Pack::IntClamp, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_R8G8B8A8_SINT, Pack::SintClamp, {0, 8, 16, 24}, {8, 8, 8, 8}, {0, 0}},
    {HSF_R8G8B8X8_UINT, Pack::IntClamp, {0, 8, 16, kNone}, {8, 8, 8, 0}, {0x01000000ull, 0}},
    {HSF_R8G8B8X8_SINT, Pack::SintClamp, {0, 8, 16, kNone}, {8, 8, 8, 0}, {0x01000000ull, 0}},
    {HSF_R8G8_UNORM, Pack::Unorm, {0, 8, kNone, kNone}, {8, 8, 0, 0}, {0, 0}},
    {HSF_R8G8_SNORM, Pack::Snorm, {0, 8, kNone, kNone}, {8, 8, 0, 0}, {0, 0}},
    {HSF_R8G8_UINT, Pack::IntClamp, {0, 8, kNone, kNone}, {8, 8, 0, 0}, {0, 0}},
    {HSF_R8G8_SINT, Pack::SintClamp, {0, 8, kNone, kNone}, {8, 8, 0, 0}, {0, 0}},
    {HSF_R8_UNORM, Pack::Unorm, {0, kNone, kNone, kNone}, {8, 0, 0, 0}, {0, 0}},
    {HSF_R8_SNORM, Pack::Snorm, {0, kNone, kNone, kNone}, {8, 0, 0, 0}, {0, 0}},
    {HSF_R8_UINT, Pack::IntClamp, {0, kNone, kNone, kNone}, {8, 0, 0, 0}, {0, 0}},
    {HSF_R8_SINT, Pack::SintClamp, {0, kNone, kNone, kNone}, {8, 0, 0, 0}, {0, 0}},
    {HSF_B5G6R5_UNORM, Pack::Unorm, {11, 5, 0, kNone}, {5, 6, 5, 0}, {0, 0}},
    {HSF_B5G5R5A1_UNORM, Pack::Unorm, {10, 5, 0, 15}, {5, 5, 5, 1}, {0, 0}},
    {HSF_R5G5B5A1_UNORM, Pack::Unorm, {0, 5, 10, 15}, {5, 5, 5, 1}, {0, 0}},
    {HSF_R5G5B5X1_UNORM, Pack::Unorm, {0, 5, 10, kNone}, {5, 5, 5, 0}, {0x8000ull, 0}},
    {HSF_A1B5G5R5_UNORM, Pack::Unorm, {11, 6, 1, 0}, {5, 5, 5, 1}, {0, 0}},
    {HSF_B4G4R4A4_UNORM, Pack::Unorm, {8, 4, 0, 12}, {4, 4, 4, 4}, {0, 0}},
    {HSF_R4G4B4A4_UNORM, Pack::Unorm, {0, 4, 8, 12}, {4, 4, 4, 4}, {0, 0}},
    {HSF_R4G4B4X4_UNORM, Pack::Unorm, {0, 4, 8, kNone}, {4, 4, 4, 0}, {0xF000ull, 0}},
    {HSF_A4B4G4R4_UNORM, Pack::Unorm, {12, 8, 4, 0}, {4, 4, 4, 4}, {0, 0}},
};

// The formats the GL keeps its alpha, luminance, intensity and 3-3-2
// colour buffers in, packed by their channel layout from bit 0 up: the GL
// takes luminance and intensity from red, alpha from alpha.
constexpr PackRow kLegacyPackRows[] = {
    {HSF_A8_UNORM, Pack::Unorm, {kNone, kNone, kNone, 0}, {0, 0, 0, 8}, {0, 0}},
    {HSF_A16_UNORM, Pack::Unorm, {kNone, kNone, kNone, 0}, {0, 0, 0, 16}, {0, 0}},
    {HSF_L8_UNORM, Pack::Unorm, {0, kNone, kNone, kNone}, {8, 0, 0, 0}, {0, 0}},
    {HSF_L16_UNORM, Pack::Unorm, {0, kNone, kNone, kNone}, {16, 0, 0, 0}, {0, 0}},
    {HSF_I8_UNORM, Pack::Unorm, {0, kNone, kNone, kNone}, {8, 0, 0, 0}, {0, 0}},
    {HSF_I16_UNORM, Pack::Unorm, {0, kNone, kNone, kNone}, {16, 0, 0, 0}, {0, 0}},
    {HSF_L4A4_UNORM, Pack::Unorm, {0, kNone, kNone, 4}, {4, 0, 0, 4}, {0, 0}},
    {HSF_L8A8_UNORM, Pack::Unorm, {0, kNone, kNone, 8}, {8, 0, 0, 8}, {0, 0}},
    {HSF_L8_A8_UNORM, Pack::Unorm, {0, kNone, kNone, 8}, {8, 0, 0, 8}, {0, 0}},
    {HSF_L16A16_UNORM, Pack::Unorm, {0, kNone, kNone, 16}, {16, 0, 0, 16}, {0, 0}},
    {HSF_B4G4R4X4_UNORM, Pack::Unorm, {8, 4, 0, kNone}, {4, 4, 4, 0}, {0xF000ull, 0}},
};

// Packings exist only for the formats of this range.
constexpr uint32_t kFirstPackedFormat = HSF_R32G32B32A32_FLOAT;
constexpr uint32_t kLastPackedFormat = HSF_R32G32B32X32_SINT;

const PackRow* packRowOf(Hw_Surf_Format format) {
    if (format < kFirstPackedFormat || format > kLastPackedFormat) return nullptr;
    for (const PackRow& row : kPackRows)
        if (row.format == format) return &row;
    for (const PackRow& row : kLegacyPackRows)
        if (row.format == format) return &row;
    return nullptr;
}

float asFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

uint32_t fieldMask(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// x in [0, 1] scaled to `width` bits; an exact half rounds down.
uint32_t unorm(float x, uint32_t width) {
    // The product is exact in double precision: in single precision
    // 0.1 x 255 would come out as the half 25.5 and round down.
    const double clamped = x > 0 ? std::min(x, 1.0f) : 0.0f;
    const double scaled = clamped * double(fieldMask(width));
    const double whole = std::floor(scaled);
    return uint32_t(scaled - whole > 0.5 ? whole + 1 : whole);
}

// x in [-1, 1] scaled to `width` bits, two's complement; an exact half
// rounds toward zero.
uint32_t snorm(float x, uint32_t width) {
    const double clamped = x > -1.0f ? (x < 1.0f ? x : 1.0f) : -1.0f;
    const double scaled = clamped * double(fieldMask(width - 1));
    double whole = std::trunc(scaled);
    if (std::fabs(scaled - whole) > 0.5) whole += scaled > 0 ? 1.0 : -1.0;
    return uint32_t(int32_t(whole)) & fieldMask(width);
}

uint32_t half(float x) {
    const uint32_t bits = bitsOf(x);
    const uint32_t sign = (bits >> 16) & 0x8000;
    if (std::isnan(x)) return sign | 0x7C00 | ((bits | bits >> 13 | bits >> 3) & 0x3FF);
    if (std::isinf(x)) return sign | 0x7C00;
    const float magnitude = std::fabs(x);
    if (magnitude > 65504.0f) return sign | 0x7BFF;
    if (magnitude < 0x1p-14f) return sign | uint32_t(std::ldexp(magnitude, 24));
    const uint32_t exponent = ((bits >> 23) & 0xFF) - 127 + 15;
    return sign | exponent << 10 | ((bits >> 13) & 0x3FF);
}

// The unsigned small floats of R11G11B10: a half without its sign and its
// low mantissa bits.
uint32_t smallFloat(float x, uint32_t drop) {
    const uint32_t nan = 0x7C00 >> drop | 1, inf = 0x7C00 >> drop, top = 0x7BFF >> drop;
    if (std::isnan(x)) return nan;
    if (std::signbit(x)) return 0;
    if (std::isinf(x)) return inf;
    if (x > 65504.0f) return top;
    return half(x) >> drop;
}

float srgb(float x) {
    if (!(x > 0)) return 0;
    if (x < 0.0031308f) return 12.92f * x;
    if (x < 1) return std::fma(1.055f, std::pow(x, 0.41666001081466675f), -0.055f);
    return 1;
}

void setField(uint64_t value[2], int shift, uint64_t field) { value[shift / 64] |= field << (shift % 64); }

}  // namespace

HwPackedClear hwPackClearColor(Hw_Surf_Format format, const HwClearColorInput& in) {
    HwPackedClear out{};
    for (int c = 0; c < 4; ++c)
        if (in.writeMask[c]) out.channelMask |= 1u << c;
    const PackRow* row = packRowOf(format);
    if (!row) return out;
    float colour[4];
    for (int c = 0; c < 4; ++c) colour[c] = asFloat(in.words[c]);
    const bool opaque = colour[3] >= 1.0f && (in.clamp || colour[3] == 1.0f);
    if (in.clamp)
        for (float& f : colour) f = f > 0 ? std::min(f, 1.0f) : 0.0f;
    if (in.opaqueIsWhite && opaque) colour[0] = colour[1] = colour[2] = 1.0f;
    out.value[0] = row->fill[0];
    out.value[1] = row->fill[1];
    for (int c = 0; c < 4; ++c) {
        if (row->shift[c] == kNone) continue;
        const uint32_t width = row->width[c];
        uint32_t field = 0;
        switch (row->kind) {
        case Pack::Float32: field = bitsOf(colour[c]); break;
        case Pack::Half: field = half(colour[c]); break;
        case Pack::Unorm: field = unorm(colour[c], width); break;
        case Pack::Snorm: field = snorm(colour[c], width); break;
        case Pack::Int: field = in.words[c] & fieldMask(width); break;
        case Pack::IntClamp: field = std::min(in.words[c], fieldMask(width)); break;
        case Pack::SintClamp: {
            // An integer clear of a narrow field keeps the nearest value it
            // holds: INT32_MAX is the field's largest, not its low bits.
            const int64_t top = int64_t(fieldMask(width - 1));
            field = uint32_t(std::clamp<int64_t>(int32_t(in.words[c]), -top - 1, top)) & fieldMask(width);
            break;
        }
        case Pack::Srgb: field = unorm(c < 3 ? srgb(colour[c]) : colour[c], width); break;
        case Pack::Uf11: field = smallFloat(colour[c], width == 11 ? 4 : 5); break;
        }
        setField(out.value, row->shift[c], field);
    }
    return out;
}

HwClearRect hwClearRect(uint32_t width, uint32_t height, const int32_t* box, bool yInverted) {
    const int64_t w = width, h = height;
    if (!box) return {CIL2_RECT{0, 0, int32_t(w), int32_t(h)}, true};
    const int64_t x = box[0], y = box[1], bw = box[2], bh = box[3];
    const int64_t left = std::min(std::max<int64_t>(x, 0), w);
    const int64_t right = std::min(std::max<int64_t>(x + bw, 0), w);
    int64_t top, bottom;
    if (yInverted) {
        top = std::max<int64_t>(std::min(h - y - bh, h), 0);
        bottom = std::max(std::min(h, h - y), top);
    } else {
        top = std::min(std::max<int64_t>(y, 0), h);
        bottom = std::max(std::min(h, y + bh), top);
    }
    const bool whole = right - left == w && bottom - top == h;
    return {CIL2_RECT{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, whole};
}

namespace {

constexpr uint32_t kColorBit = GL_COLOR_BUFFER_BIT;
constexpr uint32_t kDepthBit = GL_DEPTH_BUFFER_BIT;
constexpr uint32_t kStencilBit = GL_STENCIL_BUFFER_BIT;
constexpr uint32_t kAccumBit = 0x200;  // GL_ACCUM_BUFFER_BIT
// Clears of this board show white under an opaque clear colour.
constexpr uint32_t kBoardOpaqueWhite = 19;

// What one clear asks for.
struct ClearRequest {
    uint32_t mask;
    // glClear reaches every draw buffer; glClearBuffer only the one it names,
    // which without argument checks may be any value, so "all" is a flag of
    // its own rather than a draw-buffer number.
    bool allDrawBuffers;
    uint32_t drawBuffer;
    uint32_t colour[4];
    int32_t stencil;
    float depth;
};

struct ClearTarget {
    GLContext* context;
    HwContext* hw;
    HwFramebuffer* fb;
    bool window;
    const FramebufferObject* object;  // the user framebuffer; null for the window
};

// The attachment behind colour slot i of a user framebuffer, or null.
const FramebufferAttachment* colourAttachment(const ClearTarget& t, uint32_t slot) {
    if (!t.object) return nullptr;
    const uint32_t buffer = t.fb->drawBufferIndex[slot];
    const uint32_t point = buffer < kFramebufferColorAttachments ? t.object->drawBuffers[buffer] : 0;
    if (point < GL_COLOR_ATTACHMENT0 || point >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) return nullptr;
    return &t.object->attachments[point - GL_COLOR_ATTACHMENT0];
}

// The channel that holds the alpha of an alpha-only or luminance-alpha image
// the chip keeps in a format without an alpha channel: red for alpha, green
// for luminance-alpha (luminance in red); 3 for every other image.
uint32_t alphaChannelOf(const FramebufferAttachment* a, Hw_Surf_Format format) {
    if (!a || !a->type) return 3;
    return hwTargetAlphaChannel(a->formatIndex, format);
}

const FramebufferAttachment* attachmentAt(const ClearTarget& t, uint32_t index) {
    return t.object ? &t.object->attachments[index] : nullptr;
}

// The slices a clear of an attachment's view covers: a texture attached
// without layers the one slice its view is aimed at, a layered one every
// layer of its level (the faces of a cube map, the layers of an array, the
// slices of a volume). Other targets: 0, every slice of the view.
uint32_t attachedSlices(const FramebufferAttachment* a) {
    const auto* texture = a && a->type == GL_TEXTURE ? static_cast<const TextureObject*>(a->object) : nullptr;
    if (!texture) return 0;
    if (!a->layered) return 1;
    const TextureImage* image = textureViewImage(texture, 0, a->level);
    if (!image) return 1;
    // A view holds its own layers of its owner's.
    if (texture->isView && texture->targetIndex != kTexture3D)
        return uint32_t(std::max(texture->params.viewNumLayers, 1));
    if (textureIndexIsLayered(texture->targetIndex)) return uint32_t(std::max(image->layerCount, 1));
    if (texture->targetIndex == kTextureCubeMap) return 6;
    return uint32_t(std::max(image->depth, 1));
}

const int32_t* scissorBox(const GLContext* context) {
    return (context->state.enables.scissorMask & 1) ? context->state.scissor.boxes[0] : nullptr;
}

HwClearRect rectOf(const ClearTarget& t, const RM_VIEW_V7Q* view) {
    const RM_RESOURCE_V7Q* r = view->pResource;
    const uint32_t level = r && r->MipLevels ? view->FirstSubresource % r->MipLevels : 0;
    const uint32_t width = r ? std::max(r->Width >> level, 1u) : 0;
    const uint32_t height = r ? std::max(r->Height >> level, 1u) : 0;
    return hwClearRect(width, height, scissorBox(t.context), t.window && t.fb->yInverted);
}

// GL_CLAMP_FRAGMENT_COLOR as the draw framebuffer resolves it: the state
// validation before the clear worked it out from the GL side's attachment
// flags.
bool clampsColour(const GLContext* context) { return context->state.enables.effectiveFragmentClamp != 0; }

bool boardForcesWhite(const HwContext* hw) {
    const GLDevice* device = hw->part.device;
    return device && device->hw && device->hw->adapter.deviceId == kBoardOpaqueWhite;
}

// What the clears of one kind of buffer came to: whether one was refused
// (the chip had no room for it, or its surface could not be reached), and
// whether one was written.
struct Cleared {
    bool failed = false;
    bool written = false;
    void add(CORE_STATUS status) { (coreFailed(status) ? failed : written) = true; }
};

Cleared clearColorTargets(const ClearTarget& t, const ClearRequest& req) {
    Cleared cleared;
    GLContext* context = t.context;
    const uint32_t slots = std::min(context->limits.maxDrawBuffers, kHwColorTargets);
    for (uint32_t i = 0; i < slots; ++i) {
        RM_VIEW_V7Q* view = t.fb->targets[i];
        if (!view) continue;
        const uint32_t buffer = t.fb->drawBufferIndex[i];
        if (!req.allDrawBuffers && buffer != req.drawBuffer) continue;
        const uint8_t* writeMask = context->state.colorBuffer.colorWriteMask[std::min(buffer, 7u)];
        if (!(writeMask[0] | writeMask[1] | writeMask[2] | writeMask[3])) continue;
        HwClearColorInput input{};
        memcpy(input.words, req.colour, sizeof input.words);
        memcpy(input.writeMask, writeMask, sizeof input.writeMask);
        // A colour buffer kept in the depth format of its size (the float
        // alpha, luminance and intensity formats) packs as the colour
        // format the chip renders it in.
        Hw_Surf_Format packFormat = view->Format;
        if (packFormat < HSF_FORMAT_COUNT && !g_HwFormatTable[packFormat].bRtSupport)
            packFormat = Hw_Surf_Format(g_HwFormatTable[packFormat].MappedDstFormat);
        // With GL_FRAMEBUFFER_SRGB off an sRGB buffer takes the clear colour
        // as it is, as draws into it do.
        if (!context->state.enables.framebufferSrgb) packFormat = Hw_Surf_Format(hwFormatWithoutSrgb(packFormat));
        const uint32_t alpha = alphaChannelOf(colourAttachment(t, i), view->Format);
        if (alpha == 0) {
            // An alpha-only buffer kept in a red format: its alpha is red.
            input.words[0] = input.words[3];
            input.writeMask[0] = input.writeMask[3];
            input.writeMask[1] = input.writeMask[2] = input.writeMask[3] = 0;
        } else if (alpha == 1) {
            // A luminance-alpha buffer kept in a red-green format.
            input.words[1] = input.words[3];
            input.writeMask[1] = input.writeMask[3];
            input.writeMask[2] = input.writeMask[3] = 0;
        }
        // A floating-point colour buffer is cleared to the clear colour as
        // given, whatever GL_CLAMP_FRAGMENT_COLOR says (fragment clamping
        // applies to fragments, not to clears); an unsigned fixed-point one
        // keeps the rule of its range. A signed-normalized one takes the
        // colour within its own range, -1 to 1, which its packing keeps.
        const bool fixedPoint =
            packFormat < HSF_FORMAT_COUNT && (g_HwFormatTable[packFormat].bUnorm || g_HwFormatTable[packFormat].bSrgb);
        input.clamp = fixedPoint && clampsColour(context);
        input.opaqueIsWhite = boardForcesWhite(t.hw);
        const HwPackedClear packed = hwPackClearColor(packFormat, input);
        const HwClearRect rect = rectOf(t, view);
        if (rect.rect.left >= rect.rect.right || rect.rect.top >= rect.rect.bottom) continue;
        RM_CLEAR_ARG_V7Q arg{};
        arg.pView = view;
        arg.Rect = rect.rect;
        arg.Flags = RM_CLEAR_PREPARE_COMPRESSED | (rect.whole ? uint32_t(RM_CLEAR_WHOLE_SUBRESOURCE) : 0u);
        arg.SliceCount = attachedSlices(colourAttachment(t, i));
        arg.ColorWriteMask = packed.channelMask;
        memcpy(arg.Value, packed.value, sizeof arg.Value);
        // A refused target keeps its old pixels; the others of the same
        // clear are still cleared.
        const CORE_STATUS status = rmClearRenderTargetView_v7q(&t.hw->part.server, &arg, nullptr);
        cleared.add(status);
        if (!coreFailed(status)) t.hw->writtenTargets |= 1u << i;
    }
    return cleared;
}

Cleared clearDepthTarget(const ClearTarget& t, const ClearRequest& req) {
    Cleared cleared;
    RM_VIEW_V7Q* view = t.fb->depthView;
    if (!view || !t.context->state.depth.writeMask) return cleared;
    const HwClearRect rect = rectOf(t, view);
    if (rect.rect.left >= rect.rect.right || rect.rect.top >= rect.rect.bottom) return cleared;
    RM_CLEAR_ARG_V7Q arg{};
    arg.pView = view;
    arg.Rect = rect.rect;
    arg.Flags = RM_CLEAR_DEPTH | (rect.whole ? uint32_t(RM_CLEAR_WHOLE_SUBRESOURCE) : 0u);
    arg.SliceCount = attachedSlices(attachmentAt(t, kFramebufferDepthAttachment));
    arg.Depth = req.depth;
    cleared.add(rmClearDepthStencilView_v7q(&t.hw->part.server, &arg, nullptr));
    if (cleared.written) t.hw->depthWritten = 1;
    return cleared;
}

Cleared clearStencilTarget(const ClearTarget& t, const ClearRequest& req) {
    Cleared cleared;
    RM_VIEW_V7Q* view = t.fb->packedDepthStencil ? t.fb->depthView : t.fb->stencilView;
    const uint32_t writeMask = t.context->state.stencil.effective[0].writeMask;
    if (!view || !writeMask) return cleared;
    const HwClearRect rect = rectOf(t, view);
    if (rect.rect.left >= rect.rect.right || rect.rect.top >= rect.rect.bottom) return cleared;
    RM_CLEAR_ARG_V7Q arg{};
    arg.pView = view;
    arg.Rect = rect.rect;
    arg.Flags = RM_CLEAR_STENCIL | (rect.whole ? uint32_t(RM_CLEAR_WHOLE_SUBRESOURCE) : 0u);
    arg.SliceCount = attachedSlices(attachmentAt(t, kFramebufferStencilAttachment));
    arg.StencilWriteMask = uint8_t(writeMask);
    arg.Stencil = uint8_t(req.stencil);
    cleared.add(rmClearDepthStencilView_v7q(&t.hw->part.server, &arg, nullptr));
    if (cleared.written) t.hw->stencilWritten = 1;
    return cleared;
}

void clearFramebuffer(GLContext* context, void* object, const ClearRequest& req) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !hw->initialised || !hw->part.serverUp) return;
    if (hwConditionalRenderDiscards(context)) return;
    hwfboDropForgottenViews(hw);
    auto* framebuffer = static_cast<FramebufferObject*>(object);
    const bool window = !hwfboIsUser(framebuffer);
    // The window's buffers may have been replaced since the last build.
    if (window) hwfboUpdateDrawState(context, framebuffer);
    HwFramebuffer* fb = window ? &hw->windowFramebuffer : framebuffer->hw;
    if (!fb) return;
    const ClearTarget t{context, hw, fb, window, window ? nullptr : framebuffer};
    const Cleared colour = (req.mask & kColorBit) ? clearColorTargets(t, req) : Cleared{};
    const Cleared depth = (req.mask & kDepthBit) ? clearDepthTarget(t, req) : Cleared{};
    const Cleared stencil = (req.mask & kStencilBit) ? clearStencilTarget(t, req) : Cleared{};
    bool failed = colour.failed || depth.failed || stencil.failed;
    if (!window) {
        if (!failed || colour.written || depth.written || stencil.written) hwfboMarkAttachmentUsage(hw, framebuffer);
    } else {
        // A cleared window colour buffer is new content for the next
        // present, and, with front-buffer rendering, for the screen at the
        // next flush.
        if ((req.mask & kColorBit) && (colour.written || !colour.failed) && context->drawDrawable) {
            DrawableRecord* draw = context->drawDrawable;
            if (draw->mode == kDrawableWindow) draw->drawBufferDirty = 1;
            if (context->status & kCtxStatusFrontBufferRendering) draw->frontBufferDirty = 1;
        }
        if (req.mask & kAccumBit) {
            hwfboEnsureDrawableAuxBuffer(context);
            failed |= !hwClearAccumBuffer(context);
        }
    }
    // One error for the whole command, however many of its buffers the
    // chip refused.
    if (failed) glRecordErrorIn(context, kGLOutOfMemory);
}

ClearRequest fromState(const GLContext* context, uint32_t mask) {
    ClearRequest req{};
    req.mask = mask;
    req.allDrawBuffers = true;
    memcpy(req.colour, context->state.colorBuffer.clearColor, sizeof req.colour);
    req.stencil = context->state.stencil.clearValue;
    req.depth = context->state.depth.clearValue;
    return req;
}

}  // namespace

void hwClear(GLContext* context, uint32_t mask) {
    clearFramebuffer(context, context->drawFramebuffer, fromState(context, mask));
}

void hwClearBuffer(GLContext* context, void* framebuffer, uint32_t buffer, int32_t drawBuffer, const void* value) {
    if (!value) return;
    ClearRequest req = fromState(context, 0);
    switch (buffer) {
    case GL_COLOR:
        req.mask = kColorBit;
        req.allDrawBuffers = false;
        req.drawBuffer = uint32_t(drawBuffer);
        memcpy(req.colour, value, sizeof req.colour);
        break;
    case GL_DEPTH:
        req.mask = kDepthBit;
        memcpy(&req.depth, value, sizeof req.depth);
        break;
    case GL_STENCIL:
        req.mask = kStencilBit;
        memcpy(&req.stencil, value, sizeof req.stencil);
        break;
    default: return;
    }
    clearFramebuffer(context, framebuffer, req);
}

void hwClearBufferfi(GLContext* context, void* framebuffer, uint32_t buffer, int32_t, int32_t stencil, float depth) {
    if (buffer != GL_DEPTH_STENCIL) return;
    ClearRequest req = fromState(context, kDepthBit | kStencilBit);
    req.depth = depth;
    req.stencil = stencil;
    clearFramebuffer(context, framebuffer, req);
}

namespace {

// FormatIndex 0-20 are the three-component formats: 8-bit unorm, snorm,
// unsigned and signed scaled, uint, sint; the same at 16 bits with float
// last; the same at 32 bits with float and fixed last.
constexpr Hw_Surf_Format kThreeComponentFormats[] = {
    HSF_R8G8B8_UNORM,     HSF_R8G8B8_SNORM,     HSF_R8G8B8_USCALE,   HSF_R8G8B8_SSCALE,    HSF_R8G8B8_UINT,
    HSF_R8G8B8_SINT,      HSF_R16G16B16_UNORM,  HSF_R16G16B16_SNORM, HSF_R16G16B16_USCALE, HSF_R16G16B16_SSCALE,
    HSF_R16G16B16_UINT,   HSF_R16G16B16_SINT,   HSF_R16G16B16_FLOAT, HSF_R32G32B32_UNORM,  HSF_R32G32B32_SNORM,
    HSF_R32G32B32_USCALE, HSF_R32G32B32_SSCALE, HSF_R32G32B32_UINT,  HSF_R32G32B32_SINT,   HSF_R32G32B32_FLOAT,
    HSF_R32G32B32_FIX,
};
constexpr uint32_t kBufferClearFormats = 221;

// Fills count (at most kHwBufferClearMaxElements) elements from the byte
// offset.
bool fillElements(HwContext* hw, HwResourceBlock* block, Hw_Surf_Format format, uint64_t offset, uint32_t count,
                  const uint8_t value[16], uint32_t elementSize) {
    RM_VIEW_V7Q* view = hwCreateRenderTargetView(&hw->part, block, format, 0, 0, 0, 1);
    if (!view) return false;
    view->FirstElementOffset = uint32_t(offset);
    // The width field of the target's size word.
    constexpr uint32_t kSizeWord = 11;
    view->Descriptor[kSizeWord] = (view->Descriptor[kSizeWord] & ~0x7FFFu) | (count & 0x7FFF);
    RM_CLEAR_ARG_V7Q arg{};
    arg.pView = view;
    arg.Rect = CIL2_RECT{0, 0, int32_t(count), 1};
    arg.Flags = RM_CLEAR_PREPARE_COMPRESSED | RM_CLEAR_WHOLE_SUBRESOURCE;
    arg.ColorWriteMask = 0xF;
    memcpy(arg.Value, value, std::min<uint32_t>(elementSize, sizeof arg.Value));
    const CORE_STATUS status = rmClearRenderTargetView_v7q(&hw->part.server, &arg, nullptr);
    hwFreeView(view);
    return !coreFailed(status);
}

// The chip renders to no 96-bit format, so a clear view of one writes
// nothing: elements of three 32-bit components are written as uploaded runs
// of the element, in the command stream's order as the clears are.
bool fillByUpload(HwContext* hw, HwBuffer* record, uint64_t offset, uint64_t count, const uint8_t* element,
                  uint32_t elementSize) {
    constexpr uint64_t kRunBytes = 64 * 1024;
    const uint64_t perRun = std::max<uint64_t>(1, kRunBytes / elementSize);
    std::vector<uint8_t> run(size_t(std::min(count, perRun) * elementSize));
    for (size_t k = 0; k < run.size(); k += elementSize) memcpy(run.data() + k, element, elementSize);
    while (count) {
        const uint64_t n = std::min(count, perRun);
        if (!hwBufferUploadByBlit(hw, record, uint32_t(offset), uint32_t(n * elementSize), run.data())) return false;
        offset += n * elementSize;
        count -= n;
    }
    return true;
}

}  // namespace

Hw_Surf_Format hwBufferClearFormat(uint32_t formatIndex) {
    if (formatIndex >= kBufferClearFormats) return HSF_UNKNOWN;
    if (formatIndex < std::size(kThreeComponentFormats)) return kThreeComponentFormats[formatIndex];
    return hwDrawableSurfaceFormat(formatIndex);
}

int hwClearBufferData(GLContext* context, BufferObject* buffer, int64_t offset, int64_t size, uint32_t elementSize,
                      uint32_t formatIndex, const void* value) {
    HwContext* hw = hwctxOf(context);
    auto* record = buffer ? static_cast<HwBuffer*>(buffer->hardware) : nullptr;
    if (!hw || !hw->part.serverUp || !record || !record->resource || elementSize == 0 || elementSize > 16 ||
        offset < 0 || size < 0 || uint64_t(offset) + uint64_t(size) > record->size)
        return 0;
    uint8_t element[16] = {};
    if (value) memcpy(element, value, elementSize);
    const Hw_Surf_Format format = hwBufferClearFormat(formatIndex);
    // The view's width field holds 15 bits: a longer range is filled in
    // pieces rather than losing the elements past the field.
    uint64_t left = uint64_t(size) / elementSize;
    uint64_t at = uint64_t(offset);
    bool filled = true;
    if (rmIs96BppFormat_v7q(format)) {
        filled = fillByUpload(hw, record, at, left, element, elementSize);
        left = 0;
    }
    while (left && filled) {
        const uint32_t count = uint32_t(std::min<uint64_t>(left, kHwBufferClearMaxElements));
        filled = fillElements(hw, record->resource, format, at, count, element, elementSize);
        at += uint64_t(count) * elementSize;
        left -= count;
    }
    // The pieces before a refused one were written: whatever reads the
    // buffer reads it again either way.
    hwBufferContentsChanged(record);
    return filled ? 1 : 0;
}
