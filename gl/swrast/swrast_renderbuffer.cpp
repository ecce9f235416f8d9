// The software rasterizer's records of a drawable's buffers: made for the
// drawable's visual, mapped through the hardware layer's lock hooks around
// every software operation, and read and written pixel by pixel in colour
// units.
#include "gl/swrast/swrast_renderbuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gl/dri/drawable.h"
#include "gl/dri/gl_context.h"
#include "gl/swrast/swrast_context.h"

namespace {

constexpr uint32_t kLockColor = 0x1900;
constexpr uint32_t kLockStencil = 0x1901;
constexpr uint32_t kLockDepth = 0x1902;

uint32_t trailingZeros(uint32_t mask) {
    if (!mask) return 0;
    uint32_t n = 0;
    while (!(mask & 1u)) mask >>= 1, ++n;
    return n;
}

uint32_t bitsPerPixelOf(const VisualConfig* v) {
    const int32_t bits = v->colorBits > 0 ? v->colorBits : v->redBits + v->greenBits + v->blueBits + v->alphaBits;
    if (bits <= 16) return 16;
    if (bits <= 32) return 32;
    if (bits <= 64) return 64;
    if (bits <= 96) return 96;
    return 128;
}

void initHead(SwrastRenderbuffer* rb) {
    rb->xOrigin = rb->yOrigin = 0;
    rb->bytesPerPixel = 1;
}

SwrastFramebufferPrivate* privateOf(const DrawableBufferSet* set) {
    return set ? static_cast<SwrastFramebufferPrivate*>(set->swrastPrivate) : nullptr;
}

uint32_t firstDrawBuffer(const GLContext* context) {
    const uint32_t* list = context->state.colorBuffer.drawBuffers;
    return list ? list[0] : GL_NONE;
}

// Fills the record from its description and the locked address.
void fillMapped(SwrastRenderbuffer* rb, void* address, int32_t pitchBytes) {
    const DrawableBuffer* d = rb->desc;
    rb->width = d->width;
    rb->height = d->height;
    // The record's own layout decides the pixel size: a 24-bit colour
    // visual is stored in 32-bit pixels, whatever its description counts.
    const uint32_t own = rb->bitsPerPixel / 8;
    rb->bytesPerPixel = own ? own : (d->bytesPerPixel > 0 ? uint32_t(d->bytesPerPixel) : 1);
    rb->base = rb->data = static_cast<uint8_t*>(address);
    rb->pitchBytes = pitchBytes;
    rb->pitchPixels = rb->bytesPerPixel ? pitchBytes / int32_t(rb->bytesPerPixel) : 0;
}

bool lockOne(GLContext* context, SwrastRenderbuffer* rb, uint32_t lockKind) {
    if (!rb || !rb->desc || !context->hooks.LockResource) return false;
    void* address = nullptr;
    int32_t pitch = 0;
    if (!context->hooks.LockResource(context, rb->desc, lockKind, &address, &pitch) || !address) return false;
    fillMapped(rb, address, pitch);
    return true;
}

void unlockOne(GLContext* context, SwrastRenderbuffer* rb) {
    if (rb && rb->desc && context->hooks.UnlockResource) context->hooks.UnlockResource(context, rb->desc);
    if (rb) rb->base = rb->data = nullptr;
}

// The records one mapping request names, with their lock kinds.
struct MapPlan {
    SwrastRenderbuffer* rb[3];
    uint32_t kind[3];
    int count;
};

MapPlan planOf(GLContext* context, uint32_t kind, uint8_t forRead) {
    SwrastContext* s = swrastOf(context);
    MapPlan p{};
    if (!s) return p;
    auto add = [&p](SwrastRenderbuffer* rb, uint32_t lockKind) {
        p.rb[p.count] = rb;
        p.kind[p.count++] = lockKind;
    };
    switch (kind) {
    case GL_DEPTH_COMPONENT: add(s->buffers.depth, kLockDepth); break;
    case GL_STENCIL_INDEX: add(s->buffers.stencil, kLockStencil); break;
    case GL_DEPTH_STENCIL:
        add(s->buffers.depth, kLockDepth);
        add(s->buffers.stencil, kLockStencil);
        break;
    default: add(forRead ? s->readColor : s->drawColor, kLockColor); break;
    }
    const uint32_t first = firstDrawBuffer(context);
    // The two-buffer writer reaches the front buffer too.
    if (!forRead && (first == GL_LEFT || first == GL_FRONT_AND_BACK) && s->buffers.frontLeft &&
        s->buffers.frontLeft != p.rb[0])
        add(s->buffers.frontLeft, kLockColor);
    return p;
}

}  // namespace

bool swrastPixelInBounds(const SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    return rb && x >= rb->xOrigin && x < rb->width && y >= rb->yOrigin && y < rb->height;
}

void swrastInitColorRenderbuffer(SwrastRenderbuffer* rb, const VisualConfig* v) {
    initHead(rb);
    const uint32_t masks[4] = {v->redMask, v->greenMask, v->blueMask, v->alphaMask};
    rb->floatMode = 0;  // no visual of this driver holds floats
    float maxF[4];
    for (int c = 0; c < 4; ++c) {
        rb->channelMask[c] = masks[c];
        rb->shift[c] = trailingZeros(masks[c]);
        uint32_t max = masks[c] >> rb->shift[c];
        if (c == 3 && !masks[c]) max = 255;
        if (rb->floatMode) max = 1;
        maxF[c] = float(max);
        rb->reciprocal[c] = max ? 1.0f / float(max) : 0.0f;
        if (c == 0) rb->redMax = max;
        if (c == 1) rb->greenMax = max;
        if (c == 2) rb->blueMax = max;
        if (c == 3) rb->alphaMax = max;
    }
    rb->redMaxF = maxF[0], rb->greenMaxF = maxF[1], rb->blueMaxF = maxF[2], rb->alphaMaxF = maxF[3];
    rb->hasAlpha = masks[3] != 0;
    rb->writeMask = masks[0] | masks[1] | masks[2] | masks[3];
    rb->keepMask = 0;
    rb->bitsPerPixel = bitsPerPixelOf(v);
    rb->bytesPerPixel = rb->bitsPerPixel / 8;
    switch (rb->bitsPerPixel) {
    case 16:
        rb->readPixel = swrastReadPixelPacked16;
        rb->chooseWriter = swrastChooseWriter16;
        break;
    case 32:
        rb->readPixel = rb->hasAlpha ? swrastReadPixelPacked32Alpha : swrastReadPixelPacked32;
        rb->chooseWriter = swrastChooseWriterGeneral;
        break;
    case 64:
        rb->readPixel = rb->hasAlpha ? swrastReadPixelHalf4 : swrastReadPixelHalf3;
        rb->chooseWriter = swrastChooseWriterGeneral;
        break;
    case 96:
        rb->readPixel = swrastReadPixelFloat3;
        rb->chooseWriter = swrastChooseWriterGeneral;
        break;
    default:
        rb->readPixel = swrastReadPixelFloat4;
        rb->chooseWriter = swrastChooseWriterGeneral;
        break;
    }
    rb->readPixel2 = rb->readPixel;
    rb->readSpan = swrastReadSpan;
    rb->writeSpan = swrastWriteSpan;
    rb->writeSpanMasked = swrastWriteSpanMasked;
    rb->readDestSpan = rb->readDestSpan2 = swrastReadDestSpan;
}

void swrastInitDepthRenderbuffer(SwrastRenderbuffer* rb, const VisualConfig* v) {
    initHead(rb);
    rb->depthBias = 0;
    rb->depthBitOffset = 0;
    rb->depthFunc = GL_LESS;
    rb->setDepthTest = swrastSetDepthTest;
    if (v->depthBits == 16) {
        rb->bitsPerPixel = 16;
        rb->bytesPerPixel = 2;
        rb->depthShift = 15;
        rb->depthMask = 0xFFFF;
        rb->depthMax = 0x7FFFFFFF;
        rb->depthScale = 2147483648.0f;
        rb->readDepth = swrastReadDepth16;
        rb->storeDepth = swrastDepthTestAlways;
    } else if (v->depthBits == 24 || v->depthBits == 32) {
        rb->bitsPerPixel = 32;
        rb->bytesPerPixel = 4;
        rb->depthShift = 8;
        rb->depthMask = 0xFFFFFF;
        rb->depthMax = 0xFFFFFF00u;
        rb->depthScale = 4294967040.0f;
        rb->readDepth = swrastReadDepthDeep;
        rb->storeDepth = swrastDepthTestAlwaysDeep;
    }
    rb->depthTest = rb->storeDepth;
}

// ---- Readers -------------------------------------------------------------------

namespace {

void readPacked(const SwrastRenderbuffer* rb, uint32_t pixel, bool alpha, float* rgba) {
    rgba[0] = float((pixel & rb->channelMask[0]) >> rb->shift[0]);
    rgba[1] = float((pixel & rb->channelMask[1]) >> rb->shift[1]);
    rgba[2] = float((pixel & rb->channelMask[2]) >> rb->shift[2]);
    rgba[3] = alpha ? float((pixel & rb->channelMask[3]) >> rb->shift[3]) : rb->alphaMaxF;
}

}  // namespace

float swrastHalfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        // Every NaN reads as one pattern, sign dropped.
        if (mantissa)
            return [] {
                float f;
                const uint32_t nan = 0x7F800001u;
                std::memcpy(&f, &nan, 4);
                return f;
            }();
        bits = sign | 0x7F800000u;
    } else if (exponent == 0) {
        const float value = std::ldexp(float(mantissa), -24);
        return sign ? -value : value;
    } else {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Truncation toward zero; large finite values saturate at 65504.
uint16_t swrastFloatToHalf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    const uint16_t sign = uint16_t((b >> 16) & 0x8000);
    const uint32_t magnitude = b & 0x7FFFFFFF;
    if (magnitude > 0x7F800000u) return uint16_t(sign | 0x7C00 | ((b >> 13 | b >> 3 | b) & 0x3FF));
    if (magnitude == 0x7F800000u) return uint16_t(sign | 0x7C00);
    const float a = std::fabs(f);
    if (a > 65504.0f) return uint16_t(sign | 0x7BFF);
    if (a < 5.9604644775390625e-8f) return sign;                                 // below 2^-24
    if (a < 6.103515625e-5f) return uint16_t(sign | uint16_t(a * 16777216.0f));  // denormal, truncated
    const uint32_t exponent = (magnitude >> 23) - 112;
    return uint16_t(sign | (exponent << 10) | ((magnitude >> 13) & 0x3FF));
}

void swrastReadPixelPacked16(GLContext*, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba) {
    uint16_t p;
    std::memcpy(&p, swrastPixelAddress(rb, x, y), 2);
    readPacked(rb, p, false, rgba);
}

void swrastReadPixelPacked32(GLContext*, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba) {
    uint32_t p;
    std::memcpy(&p, swrastPixelAddress(rb, x, y), 4);
    readPacked(rb, p, false, rgba);
}

void swrastReadPixelPacked32Alpha(GLContext*, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba) {
    uint32_t p;
    std::memcpy(&p, swrastPixelAddress(rb, x, y), 4);
    readPacked(rb, p, true, rgba);
}

namespace {

void readHalf(SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba, bool alpha) {
    uint32_t w[2];
    std::memcpy(w, swrastPixelAddress(rb, x, y), 8);
    rgba[0] = swrastHalfToFloat(uint16_t(w[0] & 0xFFFF));
    rgba[1] = swrastHalfToFloat(uint16_t(w[0] >> 16));
    rgba[2] = swrastHalfToFloat(uint16_t(w[1] & 0xFFFF));
    rgba[3] = alpha ? swrastHalfToFloat(uint16_t(w[1] >> 16)) : rb->alphaMaxF;
}

}  // namespace

void swrastReadPixelHalf3(GLContext*, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba) {
    readHalf(rb, x, y, rgba, false);
}

void swrastReadPixelHalf4(GLContext*, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba) {
    readHalf(rb, x, y, rgba, true);
}

void swrastReadPixelFloat3(GLContext*, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba) {
    std::memcpy(rgba, swrastPixelAddress(rb, x, y), 12);
    rgba[3] = rb->alphaMaxF;
}

void swrastReadPixelFloat4(GLContext*, SwrastRenderbuffer* rb, int32_t x, int32_t y, float* rgba) {
    std::memcpy(rgba, swrastPixelAddress(rb, x, y), 16);
}

void swrastReadSpan(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, SwrastColorEntry* out,
                    int32_t count) {
    for (int32_t i = 0; i < count; ++i) rb->readPixel(context, rb, x + i, y, out[i].rgba);
}

uint8_t swrastWriteSpan(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastRenderbuffer* rb = span.colorBuffer;
    if (!rb || !rb->writePixel) return 0;
    SwrastFragment f{};
    f.y = span.y;
    for (int32_t i = 0; i < span.count; ++i) {
        f.x = span.x + i;
        f.color = span.colors[i];
        rb->writePixel(context, rb, &f);
    }
    return 0;
}

uint8_t swrastWriteSpanMasked(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastRenderbuffer* rb = span.colorBuffer;
    if (!rb || !rb->writePixel) return 0;
    SwrastFragment f{};
    f.y = span.y;
    for (int32_t i = 0; i < span.count; ++i) {
        if (!(span.mask[i >> 5] & (1u << (i & 31)))) continue;
        f.x = span.x + i;
        f.color = span.colors[i];
        rb->writePixel(context, rb, &f);
    }
    return 0;
}

uint8_t swrastReadDestSpan(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastRenderbuffer* rb = s->span.colorBuffer;
    if (rb && rb->readSpan && s->destColors)
        rb->readSpan(context, rb, s->span.x, s->span.y, s->destColors, s->span.count);
    return 0;
}

uint32_t swrastReadDepth16(SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, swrastPixelAddress(rb, x, y), 2);
    return v;
}

uint32_t swrastReadDepthDeep(SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, swrastPixelAddress(rb, x, y), 4);
    return (v >> rb->depthBitOffset) & rb->depthMask;
}

// ---- Records of a buffer set -------------------------------------------------------

void swrastCreateRenderbuffers(DrawableRecord* drawable, DrawableBufferSet* set) {
    if (!drawable || !set || set->swrastPrivate) return;
    auto* p = static_cast<SwrastFramebufferPrivate*>(calloc(1, sizeof(SwrastFramebufferPrivate)));
    if (!p) return;
    set->swrastPrivate = p;
    const VisualConfig& v = drawable->visual;
    auto make = [set](int slot) {
        auto* rb = static_cast<SwrastRenderbuffer*>(calloc(1, sizeof(SwrastRenderbuffer)));
        if (rb) rb->desc = &set->buffers[slot];
        return rb;
    };
    bool ok = (p->frontLeft = make(kBufFrontLeft)) && (p->windowFront = make(kBufDraw));
    if (ok && v.doubleBuffered) ok = (p->backLeft = make(kBufBackLeft)) != nullptr;
    if (ok && v.hasDepthBuffer) ok = (p->depth = make(kBufDepth)) != nullptr;
    if (ok && v.hasStencilBuffer) ok = (p->stencil = make(kBufStencil)) != nullptr;
    if (!ok) {
        // Nothing half-made stays behind.
        p->created = 1;
        swrastDestroyRenderbuffers(set);
        return;
    }
    swrastInitColorRenderbuffer(p->frontLeft, &v);
    swrastInitColorRenderbuffer(p->windowFront, &v);
    if (p->backLeft) swrastInitColorRenderbuffer(p->backLeft, &v);
    if (p->depth) swrastInitDepthRenderbuffer(p->depth, &v);
    if (p->stencil) swrastInitStencilRenderbuffer(p->stencil, &v);
    p->created = 1;
    set->swrastDestroy = swrastDestroyRenderbuffers;
}

void swrastDestroyRenderbuffers(DrawableBufferSet* set) {
    SwrastFramebufferPrivate* p = privateOf(set);
    if (!p) return;
    if (p->frontLeft) free(p->frontLeft->alphaTestTable);
    for (SwrastRenderbuffer* rb : {p->frontLeft, p->backLeft, p->backRight, p->windowFront, p->depth}) free(rb);
    if (SwrastRenderbuffer* st = p->stencil) {
        free(st->stencilTestTable);
        free(st->stencilFailTable);
        free(st->depthFailTable);
        free(st->depthPassTable);
        free(st);
    }
    free(p);
    set->swrastPrivate = nullptr;
    set->swrastDestroy = nullptr;
}

// ---- Binding -------------------------------------------------------------------

namespace {

// The draw set's records, made when the set has none yet.
SwrastFramebufferPrivate* drawRecords(GLContext* context) {
    auto* set = static_cast<DrawableBufferSet*>(context->drawBuffers);
    if (!set || !context->drawDrawable) return nullptr;
    if (!set->swrastPrivate) swrastCreateRenderbuffers(context->drawDrawable, set);
    return privateOf(set);
}

}  // namespace

void swrastBindColorBuffers(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    if (SwrastFramebufferPrivate* p = drawRecords(context)) s->buffers = *p;
    const uint32_t first = firstDrawBuffer(context);
    if (first != GL_NONE) {
        SwrastRenderbuffer* rb;
        if (first == GL_FRONT_LEFT || first == GL_FRONT_RIGHT || first == GL_FRONT)
            rb = s->buffers.frontLeft;
        else
            rb = s->buffers.backLeft ? s->buffers.backLeft : s->buffers.frontLeft;
        s->drawColor = rb;
    }
    const uint8_t floatMode = s->buffers.frontLeft ? s->buffers.frontLeft->floatMode : 0;
    if (floatMode != s->boundFloatMode) {
        const float* c = context->state.colorBuffer.blendColor;
        for (int i = 0; i < 4; ++i) s->blendColor[i] = floatMode ? c[i] : std::fmin(std::fmax(c[i], 0.0f), 1.0f);
        s->boundFloatMode = floatMode;
    }
}

void swrastBindReadBuffer(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    auto* set = static_cast<DrawableBufferSet*>(context->readBuffers);
    if (set && context->readDrawable && !set->swrastPrivate) swrastCreateRenderbuffers(context->readDrawable, set);
    const SwrastFramebufferPrivate* p = privateOf(set);
    if (!p) return;
    switch (context->state.pixelMode.readBuffer) {
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_FRONT: s->readColor = p->frontLeft; break;
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
    case GL_BACK:
    case GL_LEFT: s->readColor = p->backLeft ? p->backLeft : p->frontLeft; break;
    default: break;
    }
}

void swrastBindDrawBuffers(GLContext* context) {
    swrastBindColorBuffers(context);
    swrastBindReadBuffer(context);
}

void swrastUpdateDepthScale(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    const SwrastRenderbuffer* front = s->buffers.frontLeft;
    if (front && front->alphaMaxF > 0) s->alphaToIndexScale = float(s->alphaTableSize - 1) / front->alphaMaxF;
    s->depthScale = s->buffers.depth ? s->buffers.depth->depthScale : 0.0f;
    if (front) {
        // Red, green, blue, alpha: the order every reader of the maxima
        // indexes them in (a 5-6-5 buffer has different green and blue
        // maxima).
        s->channelMax[0] = front->redMaxF;
        s->channelMax[1] = front->greenMaxF;
        s->channelMax[2] = front->blueMaxF;
        s->channelMax[3] = front->alphaMaxF;
    }
}

void swrastUpdateFramebuffer(GLContext* context) {
    auto* set = static_cast<DrawableBufferSet*>(context->drawBuffers);
    const SwrastFramebufferPrivate* p = privateOf(set);
    if (!p || !p->created) return;
    for (SwrastRenderbuffer* rb : {p->frontLeft, p->windowFront, p->backLeft, p->backRight, p->depth}) {
        if (!rb || !rb->desc) continue;
        rb->width = rb->desc->width;
        rb->height = rb->desc->height;
    }
    swrastBindColorBuffers(context);
    swrastBindReadBuffer(context);
    swrastUpdateDepthScale(context);
    swrastFillByteTables(context);
}

void swrastFillByteTables(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    const SwrastRenderbuffer* front = s ? s->buffers.frontLeft : nullptr;
    if (!front) return;
    const float max[4] = {front->redMaxF, front->greenMaxF, front->blueMaxF, front->alphaMaxF};
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 4; ++c) s->byteToColour[c][i] = float(double(i) * double(max[c]) / 255.0);
        s->byteToColour[4][i] = float(uint32_t(i) & front->redMax);
    }
}

// ---- Mapping ------------------------------------------------------------------

bool swrastMapRenderbuffer(GLContext* context, uint32_t kind, uint8_t forRead) {
    const MapPlan p = planOf(context, kind, forRead);
    for (int i = 0; i < p.count; ++i) {
        if (lockOne(context, p.rb[i], p.kind[i])) continue;
        // A buffer that cannot be reached leaves nothing locked: the
        // operation then has no memory to write into.
        for (int j = 0; j < i; ++j) unlockOne(context, p.rb[j]);
        return false;
    }
    return p.count > 0;
}

void swrastUnmapRenderbuffer(GLContext* context, uint32_t kind, uint8_t forRead) {
    const MapPlan p = planOf(context, kind, forRead);
    for (int i = 0; i < p.count; ++i) unlockOne(context, p.rb[i]);
}
