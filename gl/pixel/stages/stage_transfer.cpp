// The pixel-transfer converters that follow the unpack: colour scale and
// bias with GL_MAP_COLOR into RGBA (one member per source base format, so
// no format test runs per pixel), depth scale and bias, index shift and
// offset with GL_MAP_STENCIL, colour indices through the index maps; and
// the 256-entry tables the byte paths use
// instead of per-pixel transfer arithmetic. Every map lookup is clamped
// (colour maps) or masked (index maps), so no lookup leaves its map.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_maps.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/stages/pixel_stages.h"

namespace {

constexpr float kRoundingMagic = 12582912.0f;  // 1.5 x 2^23

// The nearest integer (ties to even) of a float whose magnitude stays below
// 2^22: the low 23 bits of v + 1.5 x 2^23, less 2^22.
int32_t nearestOf(float sum) {
    uint32_t bits;
    memcpy(&bits, &sum, 4);
    return int32_t(bits & 0x7FFFFFu) - 4194304;
}

enum : uint32_t { kMapIToI = 0, kMapSToS = 1, kMapIToR = 2, kMapRToR = 6 };

// An index map's entry at index & (size - 1), as the 32-bit word it holds;
// 0 for a map without entries.
uint32_t indexMapWord(const PixelMap* map, uint32_t index) {
    uint32_t word = 0;
    if (map && map->size > 0 && map->values)
        memcpy(&word, static_cast<const uint32_t*>(map->values) + (index & uint32_t(map->size - 1)), 4);
    return word;
}

struct ColorTransfer {
    float scale[4], bias[4];
    const PixelMap* maps[4];  // null without GL_MAP_COLOR
};

ColorTransfer colorTransferOf(GLContext* context) {
    const PixelModeState& p = context->state.pixelMode;
    ColorTransfer t{
        {p.redScale, p.greenScale, p.blueScale, p.alphaScale}, {p.redBias, p.greenBias, p.blueBias, p.alphaBias}, {}};
    for (uint32_t c = 0; c < 4; ++c) {
        const PixelMap* m = p.mapColor ? pixelMap(context, kMapRToR + c) : nullptr;
        t.maps[c] = m && m->size > 0 && m->values ? m : nullptr;
    }
    return t;
}

float mapColorValue(const PixelMap* map, float x) {
    const int32_t m = map->size - 1;
    int32_t i = nearestOf(std::fma(x, float(m), kRoundingMagic));
    i = i < 0 ? 0 : i > m ? m : i;
    return static_cast<const float*>(map->values)[i];
}

float transferOne(const ColorTransfer& t, int c, float x) {
    const float v = std::fma(t.scale[c], x, t.bias[c]);
    return t.maps[c] ? mapColorValue(t.maps[c], v) : v;
}

// Where each RGBA result comes from: an input float (0-3), or -1 for the
// default of a missing component.
struct Member {
    int32_t inputs;
    int32_t from[4];
};
constexpr Member kRgba{4, {0, 1, 2, 3}};
constexpr Member kAbgr{4, {3, 2, 1, 0}};
constexpr Member kBgra{4, {2, 1, 0, 3}};
constexpr Member kRgb{3, {0, 1, 2, -1}};
constexpr Member kBgr{3, {2, 1, 0, -1}};
constexpr Member kRg{2, {0, 1, -1, -1}};
constexpr Member kRed{1, {0, -1, -1, -1}};
constexpr Member kGreen{1, {-1, 0, -1, -1}};
constexpr Member kBlue{1, {-1, -1, 0, -1}};
constexpr Member kAlpha{1, {-1, -1, -1, 0}};
constexpr Member kLuminance{1, {0, 0, 0, -1}};
constexpr Member kLuminanceAlpha{2, {0, 0, 0, 1}};

template <const Member& M>
void transferToRgba(GLContext* context, PixelImage* image, const void* input, void* output) {
    const ColorTransfer t = colorTransferOf(context);
    const PixelPathDerived* d = pixelPathDerivedOf(context);
    const float defaults[4] = {d ? d->missingDefaults[0] : 0.0f, d ? d->missingDefaults[1] : 0.0f,
                               d ? d->missingDefaults[2] : 0.0f, d ? d->missingDefaults[3] : 1.0f};
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i) {
        const float* p = in + int64_t(i) * M.inputs;
        float r[4];
        for (int c = 0; c < 4; ++c) r[c] = M.from[c] < 0 ? defaults[c] : transferOne(t, c, p[M.from[c]]);
        memcpy(out + 4 * int64_t(i), r, sizeof r);
    }
}

float depthOne(const PixelModeState& p, float d) {
    const float v = std::fma(p.depthScale, d, p.depthBias);
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// A framebuffer object answers from its stencil attachment, the window from
// its visual.
int32_t stencilBitsOf(GLContext* context) {
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (fb && fb->head.name != 0) return getFramebufferChannelBits(context, GL_STENCIL_BITS);
    const DrawableRecord* drawable = context->drawDrawable;
    return drawable ? drawable->visual.stencilBits : 8;
}

// The index shift limited by the buffer's bit count B: a shift above B
// becomes s mod 32 when that is not above B, else B.
int32_t limitedShift(int32_t s, int32_t bits) {
    if (s > bits) {
        const int32_t wrapped = s % 32;
        s = wrapped <= bits ? wrapped : bits;
    }
    return s;
}

int64_t shiftedIndex(int64_t value, int32_t shift) {
    const uint32_t amount = uint32_t(shift >= 0 ? shift : -int64_t(shift)) & 63u;
    return shift >= 0 ? int64_t(uint64_t(value) << amount) : value >> amount;
}

int64_t indexOfFloat(float v) { return nearestOf(v + kRoundingMagic); }

// The colour-index bit count of the draw visual: its colour bits (the
// visual keeps no separate index count; a colour-index visual's colour
// bits are its index bits).
int32_t colorIndexBitsOf(const GLContext* context) {
    const DrawableRecord* drawable = context->drawDrawable;
    return drawable ? drawable->visual.colorBits : 32;
}

// An index destination: a colour-index bitmap or a GL_COLOR_INDEX format.
bool indexDestination(FormatIndex f) {
    return f == kFormatEmpty || (f < kFormatEmpty && formatDesc(f).baseFormat == GL_COLOR_INDEX);
}

// A stencil index after shift, offset and GL_MAP_STENCIL.
int64_t stencilOne(GLContext* context, int64_t value) {
    const PixelModeState& p = context->state.pixelMode;
    const int64_t t = shiftedIndex(value, limitedShift(p.indexShift, stencilBitsOf(context)));
    const PixelMap* map = p.mapStencil ? pixelMap(context, kMapSToS) : nullptr;
    if (!map || map->size <= 0 || !map->values) return t + p.indexOffset;
    const uint32_t i = (uint32_t(int32_t(t)) + uint32_t(p.indexOffset)) & uint32_t(map->size - 1);
    return static_cast<const int32_t*>(map->values)[i];
}

template <bool Depth, bool Stencil>
void transferPairs(GLContext* context, PixelImage* image, const void* input, void* output) {
    const PixelModeState& p = context->state.pixelMode;
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i) {
        const float depth = in[2 * i], stencil = in[2 * i + 1];
        out[2 * i] = Depth ? depthOne(p, depth) : depth;
        // A pair's stencil is its byte over 255: the index transfer works on
        // the index and hands back the result's low byte in that scale.
        out[2 * i + 1] =
            Stencil ? float(uint32_t(stencilOne(context, indexOfFloat(stencil * 255.0f))) & 0xFFu) / 255.0f : stencil;
    }
}

// Each index of the call (index(i) for pixel i) after shift and offset,
// through the I_TO_R .. I_TO_A maps into four floats.
template <typename Index>
void indicesToRgba(GLContext* context, const PixelImage* image, int32_t shift, float* out, Index index) {
    const PixelModeState& p = context->state.pixelMode;
    const PixelMap* maps[4];
    for (uint32_t c = 0; c < 4; ++c) maps[c] = pixelMap(context, kMapIToR + c);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i) {
        const uint32_t r = uint32_t(int32_t(shiftedIndex(index(i), shift))) + uint32_t(p.indexOffset);
        float rgba[4];
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t word = indexMapWord(maps[c], r);
            memcpy(&rgba[c], &word, 4);
        }
        memcpy(out + 4 * int64_t(i), rgba, sizeof rgba);
    }
}

bool tables(GLContext* context, float** t, uint8_t* valid) {
    for (int c = 0; c < 4; ++c) {
        if (!t[c]) t[c] = static_cast<float*>(calloc(256, sizeof(float)));
        if (!t[c]) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return false;
        }
    }
    *valid = 1;
    return true;
}

}  // namespace

PixelStage chooseTransferToRgba(uint32_t srcBase) {
    switch (srcBase) {
    case GL_RGBA: return transferToRgba<kRgba>;
    case GL_ABGR_EXT: return transferToRgba<kAbgr>;
    case GL_BGRA:
    case kBaseBgrx: return transferToRgba<kBgra>;
    case GL_RGB: return transferToRgba<kRgb>;
    case GL_BGR: return transferToRgba<kBgr>;
    case GL_RG: return transferToRgba<kRg>;
    case GL_RED: return transferToRgba<kRed>;
    case GL_GREEN: return transferToRgba<kGreen>;
    case GL_BLUE: return transferToRgba<kBlue>;
    case GL_ALPHA: return transferToRgba<kAlpha>;
    case GL_LUMINANCE: return transferToRgba<kLuminance>;
    case GL_LUMINANCE_ALPHA: return transferToRgba<kLuminanceAlpha>;
    default: return nullptr;
    }
}

void transferDepth(GLContext* context, PixelImage* image, const void* input, void* output) {
    const PixelModeState& p = context->state.pixelMode;
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i) out[i] = depthOne(p, in[i]);
}

// Stencil spans hold 32-bit integers on the integer path; the result is
// kept in 32 bits for the integer pack.
void transferStencil(GLContext* context, PixelImage* image, const void* input, void* output) {
    const auto* in = static_cast<const int32_t*>(input);
    auto* out = static_cast<int32_t*>(output);
    for (int32_t i = 0; i < image->pixelsPerCall; ++i) out[i] = int32_t(stencilOne(context, in[i]));
}

void transferDepthStencilBoth(GLContext* c, PixelImage* i, const void* in, void* out) {
    transferPairs<true, true>(c, i, in, out);
}
void transferDepthStencilDepth(GLContext* c, PixelImage* i, const void* in, void* out) {
    transferPairs<true, false>(c, i, in, out);
}
void transferDepthStencilIndex(GLContext* c, PixelImage* i, const void* in, void* out) {
    transferPairs<false, true>(c, i, in, out);
}

void transferColorIndex(GLContext* context, PixelImage* image, const void* input, void* output) {
    const PixelModeState& p = context->state.pixelMode;
    const int32_t shift = limitedShift(p.indexShift, colorIndexBitsOf(context));
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<float*>(output);
    if (indexDestination(image->dstFormat)) {
        const PixelMap* map = p.mapColor ? pixelMap(context, kMapIToI) : nullptr;
        for (int32_t i = 0; i < image->pixelsPerCall; ++i) {
            const uint32_t r = uint32_t(int32_t(shiftedIndex(indexOfFloat(in[i]), shift))) + uint32_t(p.indexOffset);
            out[i] = map ? float(int32_t(indexMapWord(map, r))) : float(int32_t(r));
        }
        return;
    }
    indicesToRgba(context, image, shift, out, [&](int32_t i) { return indexOfFloat(in[i]); });
}

void transferColorIndexIntegers(GLContext* context, PixelImage* image, const void* input, void* output) {
    const int32_t shift = limitedShift(context->state.pixelMode.indexShift, colorIndexBitsOf(context));
    auto* out = static_cast<float*>(output);
    if (image->signedSource) {
        const auto* in = static_cast<const int32_t*>(input);
        indicesToRgba(context, image, shift, out, [&](int32_t i) { return int64_t(in[i]); });
    } else {
        const auto* in = static_cast<const uint32_t*>(input);
        indicesToRgba(context, image, shift, out, [&](int32_t i) { return int64_t(in[i]); });
    }
}

void buildTransferByteLut(GLContext* context) {
    PixelPathDerived* d = pixelPathDerivedOf(context);
    if (!d || !tables(context, d->byteLut, &d->byteLutValid)) return;
    const ColorTransfer t = colorTransferOf(context);
    for (int i = 0; i < 256; ++i) {
        const float x = float(double(i) / 255.0);
        for (int c = 0; c < 4; ++c) {
            const float v = std::fma(t.scale[c], x, t.bias[c]);
            float entry;
            if (t.maps[c])
                entry = mapColorValue(t.maps[c], v) * 255.0f;
            else
                entry = v > 1.0f ? 255.0f : v < 0.0f ? 0.0f : v * 255.0f;
            d->byteLut[c][i] = entry;
        }
    }
}

void buildIndexByteLut(GLContext* context) {
    PixelPathDerived* d = pixelPathDerivedOf(context);
    if (!d || !tables(context, d->indexLut, &d->indexLutValid)) return;
    const PixelModeState& p = context->state.pixelMode;
    const int32_t s = p.indexShift;
    const float f = s >= 0 ? float(1u << (uint32_t(s) % 32u)) : 1.0f / float(1u << (uint32_t(-int64_t(s)) % 32u));
    for (int i = 0; i < 256; ++i) {
        const float v = std::fma(f, float(i), float(p.indexOffset));
        const int32_t k = nearestOf(v + kRoundingMagic);
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t word = indexMapWord(pixelMap(context, kMapIToR + c), uint32_t(k));
            memcpy(&d->indexLut[c][i], &word, 4);
        }
    }
}
