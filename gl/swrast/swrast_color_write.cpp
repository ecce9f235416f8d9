// The end of the software fragment path: fog, and the colour writers that
// turn a colour in colour units into a buffer's bits (blending, ordered
// dithering, the logic operation, the colour write mask). One writer per
// buffer layout; a chooser per colour record picks it from the pixel size
// and the colour-mask, logic-op, blending and dithering state.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

// Ordered dither, indexed by ((y & 3) << 2) | (x & 3).
constexpr int8_t kDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

float ditherOffset(int32_t x, int32_t y) { return float(2 * kDither[((y & 3) << 2) | (x & 3)] + 1) * 0.03125f; }

uint32_t firstDrawBuffer(const GLContext* context) {
    const uint32_t* list = context->state.colorBuffer.drawBuffers;
    return list ? list[0] : GL_NONE;
}

// The colour a packed or float writer stores: the blend stage's result
// when blending is on, else the fragment's.
void sourceColor(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f, float* c) {
    SwrastContext* s = swrastOf(context);
    std::memcpy(c, f->color.rgba, sizeof(float) * 4);
    if ((s->features & SWRAST_BLEND) && s->blendStage) s->blendStage(context, rb, f, c);
}

bool outside(GLContext* context, const SwrastRenderbuffer* rb, const SwrastFragment* f) {
    return (swrastOf(context)->features & SWRAST_OWNERSHIP_TEST) && !swrastPixelInBounds(rb, f->x, f->y);
}

// trunc(c + offset) as a signed integer, clamped to [0, max], shifted into
// place. Non-finite and huge values clamp before the conversion.
uint32_t packClamped(float c, float offset, uint32_t max, uint32_t shift) {
    const float v = c + offset;
    if (!(v >= 1.0f)) return 0;  // negatives and NaN
    if (v >= float(max)) return max << shift;
    return uint32_t(int32_t(v)) << shift;
}

uint32_t packPixel(const SwrastRenderbuffer* rb, const float* c, float offset, bool alpha) {
    uint32_t p = packClamped(c[0], offset, rb->redMax, rb->shift[0]) |
                 packClamped(c[1], offset, rb->greenMax, rb->shift[1]) |
                 packClamped(c[2], offset, rb->blueMax, rb->shift[2]);
    if (alpha) p |= packClamped(c[3], offset, rb->alphaMax, rb->shift[3]);
    return p;
}

template <typename Word>
void storePacked(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t source) {
    uint8_t* p = swrastPixelAddress(rb, x, y);
    Word d;
    std::memcpy(&d, p, sizeof d);
    uint32_t value = source;
    if (swrastOf(context)->features & SWRAST_LOGIC_OP)
        value = swrastLogicOp(context->state.colorBuffer.logicOpMode, source, d);
    const Word stored = Word((value & rb->writeMask) | (d & rb->keepMask));
    std::memcpy(p, &stored, sizeof stored);
}

void clampUnit(float* c) {
    for (int i = 0; i < 4; ++i) c[i] = std::fmin(std::fmax(c[i], 0.0f), 1.0f);
}

void writeHalf(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f, bool alpha) {
    if (outside(context, rb, f)) return;
    float c[4];
    sourceColor(context, rb, f, c);
    if (swrastOf(context)->clampFragmentColor) clampUnit(c);
    const uint32_t w[2] = {uint32_t(swrastFloatToHalf(c[0])) | (uint32_t(swrastFloatToHalf(c[1])) << 16),
                           uint32_t(swrastFloatToHalf(c[2])) | (alpha ? uint32_t(swrastFloatToHalf(c[3])) << 16 : 0)};
    std::memcpy(swrastPixelAddress(rb, f->x, f->y), w, 8);
}

void writeFloat(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f, int channels) {
    if (outside(context, rb, f)) return;
    float c[4];
    sourceColor(context, rb, f, c);
    if (swrastOf(context)->clampFragmentColor) clampUnit(c);
    std::memcpy(swrastPixelAddress(rb, f->x, f->y), c, sizeof(float) * size_t(channels));
}

void chooseMasks(GLContext* context, SwrastRenderbuffer* rb) {
    const uint32_t all = rb->channelMask[0] | rb->channelMask[1] | rb->channelMask[2] | rb->channelMask[3];
    if (firstDrawBuffer(context) == GL_NONE) {
        rb->writeMask = 0;
        rb->keepMask = all;
        return;
    }
    const uint8_t* m = context->state.colorBuffer.colorWriteMask[0];
    uint32_t write = 0;
    for (int c = 0; c < 4; ++c)
        if (m[c]) write |= rb->channelMask[c];
    rb->writeMask = write;
    rb->keepMask = all & ~write;
}

float fogFactor(const GLContext* context, float fogCoord) {
    const FogState& fog = context->state.fog;
    const double z = std::fabs(double(fogCoord));
    const double e = 2.7182817459106445;
    double f;
    switch (fog.mode) {
    case GL_EXP: f = std::pow(e, -(double(fog.density) * z)); break;
    case GL_EXP2: {
        const double dz = double(fog.density) * z;
        f = std::pow(e, -(dz * dz));
        break;
    }
    case GL_LINEAR: {
        const double range = double(fog.end) - double(fog.start);
        // A zero range has no place between start and end: the fragment is
        // at the end or beyond it.
        f = range != 0 ? (double(fog.end) - z) / range : 0.0;
        break;
    }
    default: f = 0; break;
    }
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    return float(f);
}

// A channel of the 16-bit span writers, truncated: negatives give 0, and a
// value past the maximum gives the maximum rather than spill into the
// neighbouring field.
uint32_t limited(float t, uint32_t max) {
    if (!(t >= 1.0f)) return 0;
    if (t >= float(max)) return max;
    return uint32_t(t);
}

// Span writers of 16-bit buffers.
template <bool Generic, bool Dither>
uint8_t writeSpan16(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastRenderbuffer* rb = span.colorBuffer;
    if (!rb) return 0;
    const bool dithering = (s->features & SWRAST_DITHER) != 0;
    for (int32_t i = 0; i < span.count; ++i) {
        if (masked && !(span.mask[i >> 5] & (1u << (i & 31)))) continue;
        const int32_t x = span.x + i, y = span.y;
        if ((s->features & SWRAST_OWNERSHIP_TEST) && !swrastPixelInBounds(rb, x, y)) continue;
        uint8_t* p = swrastPixelAddress(rb, x, y);
        const float* c = span.colors[i].rgba;
        if (!Generic) {
            const float bias = Dither ? ditherOffset(x, y) - 0.5f : 0.0f;
            const uint32_t v = (limited(std::nearbyint(c[0] + bias), rb->redMax) << rb->shift[0]) |
                               (limited(std::nearbyint(c[1] + bias), rb->greenMax) << rb->shift[1]) |
                               (limited(std::nearbyint(c[2] + bias), rb->blueMax) << rb->shift[2]);
            const uint16_t w = uint16_t(v);
            std::memcpy(p, &w, 2);
            continue;
        }
        SwrastFragment f{};
        f.x = x, f.y = y;
        f.color = span.colors[i];
        float col[4];
        sourceColor(context, rb, &f, col);
        const float offset = dithering ? ditherOffset(x, y) : 0.5f;
        const uint32_t v = (limited(col[0] + offset, rb->redMax) << rb->shift[0]) |
                           (limited(col[1] + offset, rb->greenMax) << rb->shift[1]) |
                           (limited(col[2] + offset, rb->blueMax) << rb->shift[2]);
        storePacked<uint16_t>(context, rb, x, y, v);
    }
    return 0;
}

uint8_t writeSpan16Masked(GLContext* context) { return writeSpan16<true, false>(context, true); }
uint8_t writeSpan16FastMasked(GLContext* context) { return writeSpan16<false, false>(context, true); }
uint8_t writeSpan16FastDitherMasked(GLContext* context) { return writeSpan16<false, true>(context, true); }

}  // namespace

uint32_t swrastLogicOp(uint32_t op, uint32_t s, uint32_t d) {
    switch (op) {
    case GL_CLEAR: return 0;
    case GL_AND: return s & d;
    case GL_AND_REVERSE: return s & ~d;
    case GL_COPY: return s;
    case GL_AND_INVERTED: return ~s & d;
    case GL_NOOP: return d;
    case GL_XOR: return s ^ d;
    case GL_OR: return s | d;
    case GL_NOR: return ~(s | d);
    case GL_EQUIV: return ~(s ^ d);
    case GL_INVERT: return ~d;
    case GL_OR_REVERSE: return s | ~d;
    case GL_COPY_INVERTED: return ~s;
    case GL_OR_INVERTED: return ~s | d;
    case GL_NAND: return ~(s & d);
    case GL_SET: return 0xFFFFFFFFu;
    default: return s;
    }
}

void swrastWritePixel16(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    if (outside(context, rb, f)) return;
    float c[4];
    sourceColor(context, rb, f, c);
    const float offset = (swrastOf(context)->features & SWRAST_DITHER) ? ditherOffset(f->x, f->y) : 0.5f;
    storePacked<uint16_t>(context, rb, f->x, f->y, packPixel(rb, c, offset, false));
}

void swrastWritePixel32(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    if (outside(context, rb, f)) return;
    float c[4];
    sourceColor(context, rb, f, c);
    storePacked<uint32_t>(context, rb, f->x, f->y, packPixel(rb, c, 0.5f, false));
}

void swrastWritePixel32Alpha(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    if (outside(context, rb, f)) return;
    float c[4];
    sourceColor(context, rb, f, c);
    storePacked<uint32_t>(context, rb, f->x, f->y, packPixel(rb, c, 0.5f, true));
}

void swrastWritePixelRgbHalf(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    writeHalf(context, rb, f, false);
}
void swrastWritePixelRgbaHalf(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    writeHalf(context, rb, f, true);
}
void swrastWritePixelRgbFloat(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    writeFloat(context, rb, f, 3);
}
void swrastWritePixelRgbaFloat(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    writeFloat(context, rb, f, 4);
}

uint8_t swrastWriteSpan16(GLContext* context) { return writeSpan16<true, false>(context, false); }
uint8_t swrastWriteSpan16Fast(GLContext* context) { return writeSpan16<false, false>(context, false); }
uint8_t swrastWriteSpan16FastDither(GLContext* context) { return writeSpan16<false, true>(context, false); }

void swrastChooseWriterGeneral(GLContext* context, SwrastRenderbuffer* rb) {
    chooseMasks(context, rb);
    switch (rb->bytesPerPixel) {
    case 4: rb->writePixel = rb->hasAlpha ? swrastWritePixel32Alpha : swrastWritePixel32; break;
    case 8: rb->writePixel = rb->hasAlpha ? swrastWritePixelRgbaHalf : swrastWritePixelRgbHalf; break;
    case 12: rb->writePixel = swrastWritePixelRgbFloat; break;
    case 16: rb->writePixel = swrastWritePixelRgbaFloat; break;
    default: break;
    }
    rb->writeSpan = swrastWriteSpan;
    rb->writeSpanMasked = swrastWriteSpanMasked;
}

void swrastChooseWriter16(GLContext* context, SwrastRenderbuffer* rb) {
    chooseMasks(context, rb);
    rb->writePixel = swrastWritePixel16;
    rb->writeSpan = swrastWriteSpan16;
    rb->writeSpanMasked = writeSpan16Masked;
    const uint32_t all = rb->channelMask[0] | rb->channelMask[1] | rb->channelMask[2] | rb->channelMask[3];
    const uint32_t f = swrastOf(context)->features;
    if (firstDrawBuffer(context) != GL_NONE && rb->writeMask == all && !(f & (SWRAST_LOGIC_OP | SWRAST_BLEND))) {
        const bool dither = (f & SWRAST_DITHER) != 0;
        rb->writeSpan = dither ? swrastWriteSpan16FastDither : swrastWriteSpan16Fast;
        rb->writeSpanMasked = dither ? writeSpan16FastDitherMasked : writeSpan16FastMasked;
    }
}

void swrastChooseColorWriters(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    for (SwrastRenderbuffer* rb :
         {s->buffers.frontLeft, s->buffers.windowFront, s->buffers.backLeft, s->buffers.backRight})
        if (rb && rb->chooseWriter) rb->chooseWriter(context, rb);
}

void swrastFogFragment(GLContext* context, SwrastFragment* fragment, float fogCoord) {
    SwrastContext* s = swrastOf(context);
    const float f = fogFactor(context, fogCoord);
    // The fragment is in colour units: so is the fog colour it takes.
    for (int c = 0; c < 3; ++c)
        fragment->color.rgba[c] = fragment->color.rgba[c] * f + (1 - f) * s->fogColor[c] * s->channelMax[c];
}

void swrastFogColor(GLContext* context, float* out, const float* in, float fogCoord) {
    SwrastContext* s = swrastOf(context);
    const float f = fogFactor(context, fogCoord);
    for (int c = 0; c < 3; ++c) out[c] = in[c] * f + (1 - f) * s->fogColor[c] * s->channelMax[c];
    out[3] = in[3];
}

void swrastInstallSpanCallback(GLContext* context) {
    if (SwrastContext* s = swrastOf(context)) s->fogFragment = swrastFogFragment;
}
