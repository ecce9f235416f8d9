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

#include "core/chip/hw_format_table.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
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
    case GL_DEPTH_COMPONENT: add(forRead ? s->readDepth : s->buffers.depth, kLockDepth); break;
    case GL_STENCIL_INDEX: add(forRead ? s->readStencil : s->buffers.stencil, kLockStencil); break;
    case GL_DEPTH_STENCIL:
        add(forRead ? s->readDepth : s->buffers.depth, kLockDepth);
        add(forRead ? s->readStencil : s->buffers.stencil, kLockStencil);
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
    rb->floatDepth = 0;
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

void swrastInitFloatDepthRenderbuffer(SwrastRenderbuffer* rb) {
    VisualConfig v{};
    v.depthBits = 32;
    swrastInitDepthRenderbuffer(rb, &v);
    rb->floatDepth = 1;
    rb->readDepth = swrastReadDepthFloat;
    rb->storeDepth = rb->depthTest = swrastDepthTestAlwaysFloat;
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

// ---- Framebuffer objects ---------------------------------------------------------

// While a framebuffer object is bound, the software path reaches its
// attachments as it reaches a drawable's buffers: one record each for the
// colour image of the first draw buffer, the depth image, the stencil
// image and the colour image the read buffer names. The hardware layer's
// lock maps an attachment's image and says how it stores its pixels; a
// record is made again when what is attached changes.
namespace {

enum : int { kUserColor, kUserDepth, kUserStencil, kUserRead, kUserReadDepth, kUserReadStencil, kUserCount };

bool depthRecord(int i) { return i == kUserDepth || i == kUserReadDepth; }
bool stencilRecord(int i) { return i == kUserStencil || i == kUserReadStencil; }

struct ImageKey {
    const void* object;
    uint32_t type, level, face, layer, formatIndex;
    int32_t width, height;
    bool operator==(const ImageKey& o) const {
        return object == o.object && type == o.type && level == o.level && face == o.face && layer == o.layer &&
               formatIndex == o.formatIndex && width == o.width && height == o.height;
    }
};

ImageKey keyOf(const FramebufferAttachment* a) {
    if (!a || !a->type || !a->object) return ImageKey{};
    return ImageKey{a->object, a->type, a->level, a->face, a->layer, a->storageFormatIndex, a->width, a->height};
}

}  // namespace

struct SwrastUserTargets {
    DrawableBuffer desc[kUserCount];
    SwrastRenderbuffer rb[kUserCount];
    ImageKey key[kUserCount];
    bool usable[kUserCount];  // the image's stored format is one the records read and write
    VisualConfig visual;      // of the draw framebuffer's images
};

namespace {

const FramebufferObject* userFramebuffer(void* framebuffer) {
    const auto* fb = static_cast<const FramebufferObject*>(framebuffer);
    return fb && fb->head.name != 0 ? fb : nullptr;
}

// The visual of a stored colour format: its channel masks and bit counts,
// float formats flagged. False for formats the records cannot hold.
bool colourVisualOf(uint32_t surface, VisualConfig* v, bool* isFloat) {
    *isFloat = false;
    auto packed = [v](uint32_t r, uint32_t g, uint32_t b, uint32_t a, int32_t bits) {
        v->redMask = r, v->greenMask = g, v->blueMask = b, v->alphaMask = a;
        v->colorBits = bits;
        return true;
    };
    switch (surface) {
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8A8_UNORM_SRGB: return packed(0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 32);
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8A8_UNORM_SRGB: return packed(0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 32);
    case HSF_B8G8R8X8_UNORM:
    case HSF_B8G8R8X8_UNORM_SRGB: return packed(0xFF0000, 0xFF00, 0xFF, 0, 32);
    case HSF_B5G6R5_UNORM: return packed(0xF800, 0x07E0, 0x001F, 0, 16);
    case HSF_R10G10B10A2_UNORM: return packed(0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u, 32);
    case HSF_B10G10R10A2_UNORM: return packed(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u, 32);
    case HSF_R16G16B16A16_FLOAT: *isFloat = true; return packed(0xFFFF, 0xFFFF0000u, 0xFFFF, 0xFFFF0000u, 64);
    case HSF_R32G32B32A32_FLOAT:
        *isFloat = true;
        return packed(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 128);
    default: return false;
    }
}

int32_t depthBitsOf(uint32_t surface) {
    switch (surface) {
    case HSF_D16_UNORM: return 16;
    case HSF_D24_UNORM:
    case HSF_S8_UINT_D24_UNORM:
    case HSF_D24_UNORM_S8_UINT: return 24;
    default: return 0;
    }
}

bool floatDepthSurface(uint32_t surface) { return surface == HSF_D32_FLOAT || surface == HSF_S8_UINT_D32_FLOAT; }

void initUserColor(SwrastRenderbuffer* rb, const VisualConfig& v, bool isFloat) {
    swrastInitColorRenderbuffer(rb, &v);
    if (!isFloat) return;
    rb->floatMode = 1;
    rb->redMax = rb->greenMax = rb->blueMax = rb->alphaMax = 1;
    rb->redMaxF = rb->greenMaxF = rb->blueMaxF = rb->alphaMaxF = 1.0f;
    for (float& r : rb->reciprocal) r = 1.0f;
}

void freeStencilTables(SwrastRenderbuffer* rb) {
    free(rb->stencilTestTable);
    free(rb->stencilFailTable);
    free(rb->depthFailTable);
    free(rb->depthPassTable);
    rb->stencilTestTable = rb->stencilFailTable = rb->depthFailTable = rb->depthPassTable = nullptr;
}

// Makes record `i` again for attachment `a` (`index` its position): locks
// the image once to learn how it is stored. A record whose image is not
// there or not held in a format the records know stays unusable: mapping
// it fails and the operation draws nothing.
void remakeRecord(GLContext* context, SwrastUserTargets* u, int i, const FramebufferAttachment* a, uint32_t index) {
    SwrastRenderbuffer* rb = &u->rb[i];
    if (stencilRecord(i) || (i == kUserColor && rb->alphaTestTable)) {
        freeStencilTables(rb);
        free(rb->alphaTestTable);
    }
    *rb = SwrastRenderbuffer{};
    u->desc[i] = DrawableBuffer{};
    u->desc[i].attachment = a;
    u->desc[i].attachmentIndex = index;
    u->desc[i].formatIndex = kFormatNone;
    u->key[i] = keyOf(a);
    u->usable[i] = false;
    rb->desc = &u->desc[i];
    if (!a || !a->type || !a->object || !context->hooks.LockResource) return;
    const uint32_t lockKind = depthRecord(i) ? kLockDepth : stencilRecord(i) ? kLockStencil : kLockColor;
    void* address = nullptr;
    int32_t pitch = 0;
    if (!context->hooks.LockResource(context, &u->desc[i], lockKind, &address, &pitch)) return;
    if (context->hooks.UnlockResource) context->hooks.UnlockResource(context, &u->desc[i]);
    const uint32_t surface = u->desc[i].deviceFormat;
    VisualConfig v{};
    bool isFloat = false;
    if (depthRecord(i)) {
        if (floatDepthSurface(surface)) {
            swrastInitFloatDepthRenderbuffer(rb);
            u->usable[i] = true;
        } else {
            v.depthBits = depthBitsOf(surface);
            v.hasDepthBuffer = v.depthBits > 0;
            swrastInitDepthRenderbuffer(rb, &v);
            u->usable[i] = v.depthBits > 0;
        }
    } else if (stencilRecord(i)) {
        v.stencilBits = 8;
        v.hasStencilBuffer = 1;
        swrastInitStencilRenderbuffer(rb, &v);
        u->usable[i] = true;
    } else if (colourVisualOf(surface, &v, &isFloat)) {
        initUserColor(rb, v, isFloat);
        u->usable[i] = true;
    }
    rb->width = u->desc[i].width;
    rb->height = u->desc[i].height;
}

const FramebufferAttachment* colourAttachmentOf(const FramebufferObject* fb, uint32_t buffer) {
    if (buffer < GL_COLOR_ATTACHMENT0 || buffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments) return nullptr;
    return &fb->attachments[buffer - GL_COLOR_ATTACHMENT0];
}

SwrastUserTargets* userTargetsOf(SwrastContext* s) {
    if (!s->userTargets) s->userTargets = static_cast<SwrastUserTargets*>(calloc(1, sizeof(SwrastUserTargets)));
    return s->userTargets;
}

// Brings record `i` up to date with attachment `a`.
SwrastRenderbuffer* refresh(GLContext* context, SwrastUserTargets* u, int i, const FramebufferAttachment* a,
                            uint32_t index) {
    if (!(keyOf(a) == u->key[i]) || u->desc[i].attachment != a || !u->rb[i].desc) remakeRecord(context, u, i, a, index);
    return u->usable[i] ? &u->rb[i] : nullptr;
}

// The records of the bound draw framebuffer object, and the visual of its
// images.
void bindUserDraw(GLContext* context, SwrastContext* s, const FramebufferObject* fb) {
    SwrastUserTargets* u = userTargetsOf(s);
    if (!u) {
        s->buffers = SwrastFramebufferPrivate{};
        s->drawColor = nullptr;
        return;
    }
    const uint32_t first = fb->drawBuffers[0];
    const FramebufferAttachment* colour = colourAttachmentOf(fb, first);
    SwrastRenderbuffer* c = refresh(context, u, kUserColor, colour, colour ? uint32_t(colour - fb->attachments) : 0);
    SwrastRenderbuffer* d =
        refresh(context, u, kUserDepth, &fb->attachments[kFramebufferDepthAttachment], kFramebufferDepthAttachment);
    SwrastRenderbuffer* st = refresh(context, u, kUserStencil, &fb->attachments[kFramebufferStencilAttachment],
                                     kFramebufferStencilAttachment);
    s->buffers = SwrastFramebufferPrivate{};
    s->buffers.created = 1;
    s->buffers.frontLeft = s->buffers.backLeft = c;
    s->buffers.depth = d;
    s->buffers.stencil = st;
    s->drawColor = c;
    VisualConfig& v = u->visual;
    v = VisualConfig{};
    v.rgbaMode = 1;
    if (c) {
        v.redMask = c->channelMask[0], v.greenMask = c->channelMask[1];
        v.blueMask = c->channelMask[2], v.alphaMask = c->channelMask[3];
        v.redBits = int32_t(__builtin_popcount(v.redMask)), v.greenBits = int32_t(__builtin_popcount(v.greenMask));
        v.blueBits = int32_t(__builtin_popcount(v.blueMask)), v.alphaBits = int32_t(__builtin_popcount(v.alphaMask));
        v.colorBits = int32_t(c->bitsPerPixel);
    }
    if (d) {
        v.hasDepthBuffer = 1;
        v.depthBits = d->bitsPerPixel == 16 ? 16 : 24;
    }
    if (st) {
        v.hasStencilBuffer = 1;
        v.stencilBits = 8;
    }
    v.doubleBuffered = 0;
}

}  // namespace

bool swrastUserDrawFramebuffer(const GLContext* context) { return userFramebuffer(context->drawFramebuffer); }

const VisualConfig* swrastDrawVisual(const GLContext* context) {
    if (swrastUserDrawFramebuffer(context)) {
        const SwrastContext* s = swrastOf(context);
        return s && s->userTargets ? &s->userTargets->visual : nullptr;
    }
    return context->drawDrawable ? &context->drawDrawable->visual : nullptr;
}

bool swrastRowsFromTop(const GLContext* context) {
    return !swrastUserDrawFramebuffer(context) && context->drawDrawable &&
           (context->drawDrawable->flags & kDrawableYFlipped);
}

int32_t swrastDrawWidth(const GLContext* context) {
    if (const FramebufferObject* fb = userFramebuffer(context->drawFramebuffer)) return fb->width;
    return context->drawDrawable ? context->drawDrawable->width : 0;
}

int32_t swrastDrawHeight(const GLContext* context) {
    if (const FramebufferObject* fb = userFramebuffer(context->drawFramebuffer)) return fb->height;
    return context->drawDrawable ? context->drawDrawable->height : 0;
}

void swrastFreeUserTargets(SwrastContext* s) {
    SwrastUserTargets* u = s ? s->userTargets : nullptr;
    if (!u) return;
    free(u->rb[kUserColor].alphaTestTable);
    freeStencilTables(&u->rb[kUserStencil]);
    freeStencilTables(&u->rb[kUserReadStencil]);
    free(u);
    s->userTargets = nullptr;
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
    if (const FramebufferObject* fb = userFramebuffer(context->drawFramebuffer)) {
        bindUserDraw(context, s, fb);
    } else {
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
    // The draw framebuffer's records serve reads of the same framebuffer
    // (one record an image: an image is locked once per operation side).
    s->readDepth = s->buffers.depth;
    s->readStencil = s->buffers.stencil;
    if (const FramebufferObject* fb = userFramebuffer(context->readFramebuffer)) {
        SwrastUserTargets* u = userTargetsOf(s);
        const FramebufferAttachment* a = colourAttachmentOf(fb, fb->readBuffer);
        s->readColor = u ? refresh(context, u, kUserRead, a, a ? uint32_t(a - fb->attachments) : 0) : nullptr;
        if (u && fb != userFramebuffer(context->drawFramebuffer)) {
            s->readDepth = refresh(context, u, kUserReadDepth, &fb->attachments[kFramebufferDepthAttachment],
                                   kFramebufferDepthAttachment);
            s->readStencil = refresh(context, u, kUserReadStencil, &fb->attachments[kFramebufferStencilAttachment],
                                     kFramebufferStencilAttachment);
        }
        return;
    }
    auto* set = static_cast<DrawableBufferSet*>(context->readBuffers);
    if (set && context->readDrawable && !set->swrastPrivate) swrastCreateRenderbuffers(context->readDrawable, set);
    const SwrastFramebufferPrivate* p = privateOf(set);
    if (!p) return;
    if (userFramebuffer(context->drawFramebuffer) || context->readBuffers != context->drawBuffers) {
        s->readDepth = p->depth;
        s->readStencil = p->stencil;
    }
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
