// The per-fragment tests of the software rasterizer reduced to table
// look-ups and direct calls: the depth tests as 32 functions per table
// (function, writes, buffer width), the stencil test and operations as
// 256-entry byte tables, and one straight-line pipeline per combination of
// enabled tests, so no fragment branches on GL state.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

enum Cmp { kNever, kLess, kEqual, kLequal, kGreater, kNotequal, kGequal, kAlways };

template <Cmp C>
inline bool passes(uint32_t value, uint32_t stored) {
    switch (C) {
    case kNever: return false;
    case kLess: return value < stored;
    case kEqual: return value == stored;
    case kLequal: return value <= stored;
    case kGreater: return value > stored;
    case kNotequal: return value != stored;
    case kGequal: return value >= stored;
    case kAlways: return true;
    }
    return false;
}

// Per-renderbuffer tests: the fragment depth converted to buffer units here.
template <Cmp C, bool Write>
bool depthTest16(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth) {
    const uint32_t value = swrastScaleDepth(rb, depth) & 0xFFFF;
    uint8_t* p = swrastPixelAddress(rb, x, y);
    uint16_t stored;
    std::memcpy(&stored, p, 2);
    if (!passes<C>(value, stored)) return false;
    // EQUAL stores nothing: the value is the stored one.
    if (Write && C != kEqual) {
        const uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    }
    return true;
}

template <Cmp C, bool Write>
bool depthTestDeep(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth) {
    const uint32_t value = depth ? (swrastScaleDepth(rb, depth) << rb->depthBitOffset) : 0;
    uint8_t* p = swrastPixelAddress(rb, x, y);
    uint32_t stored;
    std::memcpy(&stored, p, 4);
    if (!passes<C>(value, stored & rb->depthMask)) return false;
    if (Write && C != kEqual) {
        const uint32_t v = (stored & ~rb->depthMask) | value;
        std::memcpy(p, &v, 4);
    }
    return true;
}

// Float depth words compared in the 24-bit units of the fixed-point
// fragment depth: the stored float clamped to [0, 1] and rounded to those
// units, the passing value stored back as the float it stands for.
constexpr double kFloatDepthUnits = 16777215.0;

uint32_t floatDepthUnits(const void* stored) {
    float f;
    std::memcpy(&f, stored, 4);
    if (!(f > 0)) return 0;
    if (f >= 1) return 0xFFFFFF;
    return uint32_t(double(f) * kFloatDepthUnits + 0.5);
}

void storeFloatDepth(void* stored, uint32_t units) {
    const float f = float(double(units & 0xFFFFFF) / kFloatDepthUnits);
    std::memcpy(stored, &f, 4);
}

template <Cmp C, bool Write>
bool depthTestFloat(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth) {
    const uint32_t value = swrastScaleDepth(rb, depth) & 0xFFFFFF;
    uint8_t* p = swrastPixelAddress(rb, x, y);
    if (!passes<C>(value, floatDepthUnits(p))) return false;
    if (Write && C != kEqual) storeFloatDepth(p, value);
    return true;
}

template <Cmp C, bool Write>
bool compareFloat(GLContext*, uint32_t value, void* stored) {
    value &= 0xFFFFFF;
    if (!passes<C>(value, floatDepthUnits(stored))) return false;
    if (Write && C != kEqual) storeFloatDepth(stored, value);
    return true;
}

SwrastRenderbuffer* depthRecord(GLContext* context) { return swrastOf(context)->buffers.depth; }

template <Cmp C, bool Write>
bool compare16(GLContext*, uint32_t value, void* stored) {
    uint16_t s;
    std::memcpy(&s, stored, 2);
    if (!passes<C>(value, s)) return false;
    if (Write && C != kEqual) {
        const uint16_t v = uint16_t(value);
        std::memcpy(stored, &v, 2);
    }
    return true;
}

template <Cmp C, bool Write>
bool compareDeep(GLContext* context, uint32_t value, void* stored) {
    const SwrastRenderbuffer* rb = depthRecord(context);
    const uint32_t mask = rb ? rb->depthMask : 0xFFFFFF, offset = rb ? rb->depthBitOffset : 0;
    const uint32_t v = mask & (value << offset);
    uint32_t s;
    std::memcpy(&s, stored, 4);
    if (!passes<C>(v, s & mask)) return false;
    if (Write && C != kEqual) {
        const uint32_t w = (s & ~mask) | v;
        std::memcpy(stored, &w, 4);
    }
    return true;
}

// Stencil operations of the stencil record.
inline uint8_t* stencilByte(SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    return swrastPixelAddress(rb, x, y) + rb->stencilBitOffset / 8;
}

bool stencilTestOp(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    const uint32_t valueMask = context->state.stencil.effective[0].valueMask;
    const uint32_t index = (valueMask & *stencilByte(rb, x, y)) & (rb->stencilEntries - 1);
    return rb->stencilTestTable && rb->stencilTestTable[index] == 1;
}

void applyTable(const uint8_t* table, SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    uint8_t* p = stencilByte(rb, x, y);
    if (table) *p = table[*p & (rb->stencilEntries - 1)];
}

void applyStencilFail(SwrastRenderbuffer* rb, int32_t x, int32_t y) { applyTable(rb->stencilFailTable, rb, x, y); }
void applyDepthFail(SwrastRenderbuffer* rb, int32_t x, int32_t y) { applyTable(rb->depthFailTable, rb, x, y); }
void applyDepthPass(SwrastRenderbuffer* rb, int32_t x, int32_t y) { applyTable(rb->depthPassTable, rb, x, y); }

void writeStencilOp(GLContext* context, SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t value) {
    uint8_t* p = stencilByte(rb, x, y);
    const uint32_t mask = context->state.stencil.effective[0].writeMask;
    *p = uint8_t(*p ^ (mask & (*p ^ value)));
}

uint8_t readStencilOp(SwrastRenderbuffer* rb, int32_t x, int32_t y) { return *stencilByte(rb, x, y); }

// The clip rectangle of the fragment tests.
const int32_t* clipRect(GLContext* context) {
    static const int32_t kEmpty[4] = {0, 0, 0, 0};
    return context->modules.matrixStacks ? context->modules.matrixStacks->windowClipRect : kEmpty;
}

template <bool Alpha, bool Stencil, bool Depth>
void pipeline(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f) {
    const int32_t* c = clipRect(context);
    if (f->x < c[0] || f->y < c[1] || f->x >= c[2] || f->y >= c[3]) return;
    SwrastContext* s = swrastOf(context);
    if (Alpha) {
        const SwrastRenderbuffer* front = s->buffers.frontLeft;
        int32_t index = int32_t(f->color.rgba[3] * s->alphaToIndexScale);
        index = index < 0 ? 0 : (index > 255 ? 255 : index);
        if (!front || !front->alphaTestTable || !front->alphaTestTable[index]) return;
    }
    SwrastRenderbuffer* st = s->buffers.stencil;
    if (Stencil) {
        if (!st->stencilTest(context, st, f->x, f->y)) {
            st->applyStencilFail(st, f->x, f->y);
            return;
        }
    }
    if (Depth) {
        SwrastRenderbuffer* d = s->buffers.depth;
        if (!d->depthTest(d, f->x, f->y, f->z)) {
            if (Stencil) st->applyDepthFail(st, f->x, f->y);
            return;
        }
    }
    if (Stencil) st->applyDepthPass(st, f->x, f->y);
    s->fragmentFollow(context, rb, f);
}

}  // namespace

uint32_t swrastScaleDepth(const SwrastRenderbuffer* rb, uint32_t depth) {
    return rb->depthBias + (depth >> rb->depthShift);
}

bool swrastDepthTestAlways(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth) {
    return depthTest16<kAlways, true>(rb, x, y, depth);
}

bool swrastDepthTestAlwaysDeep(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth) {
    return depthTestDeep<kAlways, true>(rb, x, y, depth);
}

bool swrastDepthTestAlwaysFloat(SwrastRenderbuffer* rb, int32_t x, int32_t y, uint32_t depth) {
    return depthTestFloat<kAlways, true>(rb, x, y, depth);
}

uint32_t swrastReadDepthFloat(SwrastRenderbuffer* rb, int32_t x, int32_t y) {
    return floatDepthUnits(swrastPixelAddress(rb, x, y));
}

#define SWRAST_DEPTH_ROW(T, W)                                                                              \
    T<kNever, W>, T<kLess, W>, T<kEqual, W>, T<kLequal, W>, T<kGreater, W>, T<kNotequal, W>, T<kGequal, W>, \
        T<kAlways, W>

// Index: (function - GL_NEVER) + 8 without writes + 16 past 16 bits + 32
// for float words.
const SwrastDepthTest swrastDepthTestTable[48] = {
    SWRAST_DEPTH_ROW(depthTest16, true),    SWRAST_DEPTH_ROW(depthTest16, false),
    SWRAST_DEPTH_ROW(depthTestDeep, true),  SWRAST_DEPTH_ROW(depthTestDeep, false),
    SWRAST_DEPTH_ROW(depthTestFloat, true), SWRAST_DEPTH_ROW(depthTestFloat, false)};
const SwrastSpanDepthCompare swrastDepthCompareTable[48] = {
    SWRAST_DEPTH_ROW(compare16, true),    SWRAST_DEPTH_ROW(compare16, false),   SWRAST_DEPTH_ROW(compareDeep, true),
    SWRAST_DEPTH_ROW(compareDeep, false), SWRAST_DEPTH_ROW(compareFloat, true), SWRAST_DEPTH_ROW(compareFloat, false)};
#undef SWRAST_DEPTH_ROW

const SwrastFragmentStage swrastFragmentTestPipelines[8] = {pipeline<false, false, false>, pipeline<true, false, false>,
                                                            pipeline<false, true, false>,  pipeline<true, true, false>,
                                                            pipeline<false, false, true>,  pipeline<true, false, true>,
                                                            pipeline<false, true, true>,   pipeline<true, true, true>};

void swrastSetDepthTest(GLContext*, SwrastRenderbuffer* rb, uint32_t index) {
    if (index < 48) rb->depthTest = swrastDepthTestTable[index];
}

uint32_t swrastChooseDepthCompare(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastRenderbuffer* d = s ? s->buffers.depth : nullptr;
    const VisualConfig* visual = swrastDrawVisual(context);
    if (!d || !visual || visual->depthBits == 0 || !d->setDepthTest) return 0;
    const uint32_t func = context->state.depth.func;
    // A function outside the eight comparisons (the GL layer gives none)
    // would index past the tables: it keeps what was installed.
    if (func < GL_NEVER || func > GL_ALWAYS) return 0;
    d->depthFunc = func;
    const uint32_t words = d->floatDepth ? 32 : (d->bitsPerPixel > 16 ? 16 : 0);
    const uint32_t index = (func - GL_NEVER) + (context->state.depth.writeMask ? 0 : 8) + words;
    d->setDepthTest(context, d, index);
    s->spanDepthCompare = swrastDepthCompareTable[index];
    return index;
}

void swrastBuildStencilOpTable(uint8_t* table, uint32_t entries, uint32_t op, uint32_t reference, uint32_t writeMask) {
    const uint32_t top = entries - 1;
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t n;
        switch (op) {
        case GL_KEEP: n = i; break;
        case GL_ZERO: n = 0; break;
        case GL_REPLACE: n = reference & 0xFF; break;
        case GL_INCR: n = i == top ? i : i + 1; break;
        case GL_DECR: n = i == 0 ? 0 : i - 1; break;
        case GL_INVERT: n = ~i & 0xFF; break;
        case GL_INCR_WRAP: n = (i + 1) & 0xFF; break;
        case GL_DECR_WRAP: n = (i - 1) & 0xFF; break;
        default: n = i; break;
        }
        table[i] = uint8_t(i ^ (writeMask & (i ^ n)));
    }
}

void swrastChooseStencilOps(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastRenderbuffer* st = s ? s->buffers.stencil : nullptr;
    if (!st || !st->stencilEntries) return;
    const uint32_t entries = st->stencilEntries;
    for (uint8_t** table : {&st->stencilTestTable, &st->stencilFailTable, &st->depthFailTable, &st->depthPassTable}) {
        if (!*table) *table = static_cast<uint8_t*>(calloc(entries, 1));
        // Without a table the operations leave the stored values and every
        // fragment fails the test: nothing is drawn through stencil.
        if (!*table) return;
    }
    const StencilFaceState& f = context->state.stencil.effective[0];
    const uint8_t ref = uint8_t(uint32_t(f.ref) & f.valueMask);
    const uint32_t func = f.func;
    if (func >= GL_NEVER && func <= GL_ALWAYS)
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t v = uint8_t(f.valueMask & i);
            bool pass = false;
            switch (func) {
            case GL_NEVER: pass = false; break;
            case GL_LESS: pass = ref < v; break;
            case GL_EQUAL: pass = ref == v; break;
            case GL_LEQUAL: pass = ref <= v; break;
            case GL_GREATER: pass = ref > v; break;
            case GL_NOTEQUAL: pass = ref != v; break;
            case GL_GEQUAL: pass = ref >= v; break;
            default: pass = true; break;
            }
            st->stencilTestTable[i] = pass ? 1 : 0;
        }
    swrastBuildStencilOpTable(st->stencilFailTable, entries, f.failOp, uint32_t(f.ref), f.writeMask);
    swrastBuildStencilOpTable(st->depthFailTable, entries, f.depthFailOp, uint32_t(f.ref), f.writeMask);
    swrastBuildStencilOpTable(st->depthPassTable, entries, f.depthPassOp, uint32_t(f.ref), f.writeMask);
}

void swrastInitStencilRenderbuffer(SwrastRenderbuffer* rb, const VisualConfig* v) {
    rb->xOrigin = rb->yOrigin = 0;
    rb->bitsPerPixel = 8;
    rb->bytesPerPixel = 1;
    rb->stencilMax = 255;
    rb->stencilBitOffset = 0;
    // Stored values are bytes: tables never hold fewer than the 256 a
    // byte can index, whatever the visual's bit count says.
    const int32_t bits = v && v->stencilBits > 0 && v->stencilBits <= 8 ? v->stencilBits : 8;
    rb->stencilEntries = 1u << bits;
    rb->rebuildTables = swrastChooseStencilOps;
    rb->writeStencil = writeStencilOp;
    rb->readStencil = readStencilOp;
    rb->stencilTest = stencilTestOp;
    rb->applyStencilFail = applyStencilFail;
    rb->applyDepthFail = applyDepthFail;
    rb->applyDepthPass = applyDepthPass;
}

void swrastDiscardFragment(GLContext*, SwrastRenderbuffer*, const SwrastFragment*) {}

void swrastWriteFragmentFrontAndBack(GLContext* context, SwrastRenderbuffer*, const SwrastFragment* fragment) {
    SwrastContext* s = swrastOf(context);
    for (SwrastRenderbuffer* rb : {s->buffers.frontLeft, s->buffers.backLeft})
        if (rb && rb->writePixel) rb->writePixel(context, rb, fragment);
}

void swrastChooseFragmentTests(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    const uint32_t f = s->features;
    // A flag set without the buffer it tests (a drawable switched since
    // the flags were taken) must not reach a record that is not there.
    const bool stencil = (f & SWRAST_STENCIL_TEST) && s->buffers.stencil;
    const bool depth = (f & SWRAST_DEPTH_TEST) && s->buffers.depth && s->buffers.depth->depthTest;
    const uint32_t index = ((f & SWRAST_ALPHA_TEST) ? 1 : 0) | (stencil ? 2 : 0) | (depth ? 4 : 0);
    s->testsWord = (stencil ? 0x40 : 0) | (depth ? 0x20 : 0);
    const uint32_t first = context->state.colorBuffer.drawBuffers ? context->state.colorBuffer.drawBuffers[0] : 0;
    const VisualConfig* visual = swrastDrawVisual(context);
    const bool doubleBuffered = visual && visual->doubleBuffered;
    if (first == GL_NONE) {
        s->fragmentTests = swrastFragmentTestPipelines[index];
        s->fragmentFollow = swrastDiscardFragment;
    } else if ((first == GL_LEFT || first == GL_FRONT_AND_BACK) && doubleBuffered) {
        s->fragmentTests = swrastFragmentTestPipelines[index];
        s->fragmentFollow = swrastWriteFragmentFrontAndBack;
    } else if (first >= GL_FRONT_LEFT && first <= 0x040C) {
        SwrastWritePixel write = s->drawColor ? s->drawColor->writePixel : nullptr;
        if (!write) write = swrastDiscardFragment;
        s->fragmentFollow = write;
        s->fragmentTests = index ? swrastFragmentTestPipelines[index] : write;
    }
}

void swrastBuildAlphaTestTable(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastRenderbuffer* front = s ? s->buffers.frontLeft : nullptr;
    if (!front) return;
    const uint32_t n = s->alphaTableSize;
    if (!front->alphaTestTable) front->alphaTestTable = static_cast<uint8_t*>(calloc(n, 1));
    if (!front->alphaTestTable) return;
    int32_t e = int32_t(s->alphaReference * front->alphaMaxF * s->alphaToIndexScale);
    e = e < 0 ? 0 : (e > int32_t(n) - 1 ? int32_t(n) - 1 : e);
    uint8_t below = 0, at = 0, above = 0;
    switch (context->state.colorBuffer.alphaFunc) {
    case GL_LESS: below = 1; break;
    case GL_EQUAL: at = 1; break;
    case GL_LEQUAL: below = at = 1; break;
    case GL_GREATER: above = 1; break;
    case GL_NOTEQUAL: below = above = 1; break;
    case GL_GEQUAL: at = above = 1; break;
    case GL_ALWAYS: below = at = above = 1; break;
    default: break;
    }
    for (int32_t i = 0; i < int32_t(n); ++i) front->alphaTestTable[i] = i < e ? below : (i == e ? at : above);
}
