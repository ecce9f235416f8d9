// Blending of the software colour stores: five slots in the SwrastContext
// (the stage the stores call, the combiner, the source and destination
// factor functions and the equation), chosen from the blend state so that
// the destination is read only when a factor or the equation needs it and
// the common pairs under GL_FUNC_ADD take one call.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

const SwrastRenderbuffer* front(GLContext* context) { return swrastOf(context)->buffers.frontLeft; }

// Channel maxima and their reciprocals of the front colour record.
struct Maxima {
    float max[4];
    float rcp[4];
};

Maxima maximaOf(GLContext* context) {
    Maxima m{{1, 1, 1, 1}, {1, 1, 1, 1}};
    if (const SwrastRenderbuffer* rb = front(context)) {
        m.max[0] = rb->redMaxF, m.max[1] = rb->greenMaxF, m.max[2] = rb->blueMaxF, m.max[3] = rb->alphaMaxF;
        for (int c = 0; c < 4; ++c) m.rcp[c] = rb->reciprocal[c];
    }
    return m;
}

uint32_t equationOf(const GLContext* context) {
    const uint32_t* e = context->state.colorBuffer.blendEquationRGB;
    return e ? e[0] : GL_FUNC_ADD;
}

float constantAlpha(const GLContext* context) { return context->state.colorBuffer.blendColor[3]; }

// ---- Stages -------------------------------------------------------------------

void blendReadDst(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* f, float* result) {
    float dst[4] = {0, 0, 0, 0};
    if (rb && rb->readPixel) rb->readPixel(context, rb, f->x, f->y, dst);
    swrastOf(context)->blendCombine(context, f->color.rgba, dst, result);
}

void blendNoDstRead(GLContext* context, SwrastRenderbuffer*, const SwrastFragment* f, float* result) {
    swrastOf(context)->blendCombine(context, f->color.rgba, nullptr, result);
}

// ---- Combiners -----------------------------------------------------------------

void blendDisabled(GLContext*, const float*, const float*, float*) {}

const float kZero[4] = {0, 0, 0, 0};

void blendGeneric(GLContext* context, const float* s, const float* d, float* r) {
    SwrastContext* sw = swrastOf(context);
    if (!d) d = kZero;
    sw->blendSrcFactor(context, s, d, r);
    sw->blendDstFactor(context, s, d, r);
    const Maxima m = maximaOf(context);
    for (int c = 0; c < 4; ++c) r[c] = std::min(r[c], m.max[c]);
}

void blendGenericAlphaCase(GLContext* context, const float* s, const float* d, float* r) {
    SwrastContext* sw = swrastOf(context);
    if (!d) d = kZero;
    sw->blendSrcFactor(context, s, d, r);
    sw->blendDstFactor(context, s, d, r);
}

void blendSrcAlphaZero(GLContext* context, const float* s, const float*, float* r) {
    const float a = s[3] * maximaOf(context).rcp[3];
    for (int c = 0; c < 4; ++c) r[c] = s[c] * a;
}

void blendSrcAlphaOne(GLContext* context, const float* s, const float* d, float* r) {
    const Maxima m = maximaOf(context);
    const float a = s[3] * m.rcp[3];
    for (int c = 0; c < 4; ++c) r[c] = std::min(m.max[c], s[c] * a + (d ? d[c] : 0));
}

void blendSrcAlphaOneMinusSrcAlpha(GLContext* context, const float* s, const float* d, float* r) {
    const float a = s[3] * maximaOf(context).rcp[3];
    for (int c = 0; c < 4; ++c) r[c] = s[c] * a + (d ? d[c] : 0) * (1 - a);
}

void blendOneMinusSrcAlphaPair(GLContext* context, const float* s, const float* d, float* r) {
    const Maxima m = maximaOf(context);
    const float a = 1 - s[3] * m.rcp[3];
    for (int c = 0; c < 4; ++c) r[c] = std::min(m.max[c], s[c] * a + (d ? d[c] : 0) * a);
}

// ---- Source factors: result = source x factor -------------------------------------

template <typename F>
void scaleBy(const float* s, float* r, F factor) {
    for (int c = 0; c < 4; ++c) r[c] = s[c] * factor(c);
}

void srcZero(GLContext*, const float* s, const float*, float* r) {
    scaleBy(s, r, [](int) { return 0.0f; });
}
void srcOne(GLContext*, const float* s, const float*, float* r) {
    scaleBy(s, r, [](int) { return 1.0f; });
}
void srcDstColor(GLContext* ctx, const float* s, const float* d, float* r) {
    const Maxima m = maximaOf(ctx);
    scaleBy(s, r, [&](int c) { return d[c] * m.rcp[c]; });
}
void srcOneMinusDstColor(GLContext* ctx, const float* s, const float* d, float* r) {
    const Maxima m = maximaOf(ctx);
    scaleBy(s, r, [&](int c) { return 1 - d[c] * m.rcp[c]; });
}
void srcSrcAlpha(GLContext* ctx, const float* s, const float*, float* r) {
    const float a = s[3] * maximaOf(ctx).rcp[3];
    scaleBy(s, r, [a](int) { return a; });
}
void srcOneMinusSrcAlpha(GLContext* ctx, const float* s, const float*, float* r) {
    const float a = 1 - s[3] * maximaOf(ctx).rcp[3];
    scaleBy(s, r, [a](int) { return a; });
}
void srcDstAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = d[3] * maximaOf(ctx).rcp[3];
    scaleBy(s, r, [a](int) { return a; });
}
void srcOneMinusDstAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = 1 - d[3] * maximaOf(ctx).rcp[3];
    scaleBy(s, r, [a](int) { return a; });
}
void srcAlphaSaturate(GLContext* ctx, const float* s, const float* d, float* r) {
    const Maxima m = maximaOf(ctx);
    const float f = std::min(s[3] * m.rcp[3], 1 - d[3] * m.rcp[3]);
    for (int c = 0; c < 3; ++c) r[c] = s[c] * f;
    r[3] = s[3];
}
void srcConstantColor(GLContext* ctx, const float* s, const float*, float* r) {
    const float* k = swrastOf(ctx)->blendColor;
    scaleBy(s, r, [k](int c) { return k[c]; });
}
void srcOneMinusConstantColor(GLContext* ctx, const float* s, const float*, float* r) {
    const float* k = swrastOf(ctx)->blendColor;
    scaleBy(s, r, [k](int c) { return 1 - k[c]; });
}
void srcConstantAlpha(GLContext* ctx, const float* s, const float*, float* r) {
    const float a = constantAlpha(ctx);
    scaleBy(s, r, [a](int) { return a; });
}
void srcOneMinusConstantAlpha(GLContext* ctx, const float* s, const float*, float* r) {
    const float a = 1 - constantAlpha(ctx);
    scaleBy(s, r, [a](int) { return a; });
}

// ---- Destination factors: scale, then the equation ----------------------------------

template <typename F>
void applyDst(GLContext* ctx, const float* s, const float* d, float* r, F factor) {
    SwrastContext* sw = swrastOf(ctx);
    if (swrastBlendEquationIsMinMax(ctx)) {
        sw->blendEquation(ctx, s, d, r);
        return;
    }
    float t[4];
    for (int c = 0; c < 4; ++c) t[c] = d[c] * factor(c);
    sw->blendEquation(ctx, s, t, r);
}

void dstZero(GLContext* ctx, const float* s, const float* d, float* r) {
    applyDst(ctx, s, d, r, [](int) { return 0.0f; });
}
void dstOne(GLContext* ctx, const float* s, const float* d, float* r) { swrastOf(ctx)->blendEquation(ctx, s, d, r); }
void dstSrcColor(GLContext* ctx, const float* s, const float* d, float* r) {
    const Maxima m = maximaOf(ctx);
    applyDst(ctx, s, d, r, [&](int c) { return s[c] * m.rcp[c]; });
}
void dstOneMinusSrcColor(GLContext* ctx, const float* s, const float* d, float* r) {
    const Maxima m = maximaOf(ctx);
    applyDst(ctx, s, d, r, [&](int c) { return 1 - s[c] * m.rcp[c]; });
}
void dstSrcAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = s[3] * maximaOf(ctx).rcp[3];
    applyDst(ctx, s, d, r, [a](int) { return a; });
}
void dstOneMinusSrcAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = 1 - s[3] * maximaOf(ctx).rcp[3];
    applyDst(ctx, s, d, r, [a](int) { return a; });
}
void dstDstAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = d[3] * maximaOf(ctx).rcp[3];
    applyDst(ctx, s, d, r, [a](int) { return a; });
}
void dstOneMinusDstAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = 1 - d[3] * maximaOf(ctx).rcp[3];
    applyDst(ctx, s, d, r, [a](int) { return a; });
}
void dstConstantColor(GLContext* ctx, const float* s, const float* d, float* r) {
    const float* k = swrastOf(ctx)->blendColor;
    applyDst(ctx, s, d, r, [k](int c) { return k[c]; });
}
void dstOneMinusConstantColor(GLContext* ctx, const float* s, const float* d, float* r) {
    const float* k = swrastOf(ctx)->blendColor;
    applyDst(ctx, s, d, r, [k](int c) { return 1 - k[c]; });
}
void dstConstantAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = constantAlpha(ctx);
    applyDst(ctx, s, d, r, [a](int) { return a; });
}
void dstOneMinusConstantAlpha(GLContext* ctx, const float* s, const float* d, float* r) {
    const float a = 1 - constantAlpha(ctx);
    applyDst(ctx, s, d, r, [a](int) { return a; });
}

// ---- Equations: r holds source x source factor ----------------------------------------

void eqAdd(GLContext*, const float*, const float* d, float* r) {
    for (int c = 0; c < 4; ++c) r[c] = r[c] + d[c];
}
void eqSubtract(GLContext*, const float*, const float* d, float* r) {
    for (int c = 0; c < 4; ++c) r[c] = r[c] - d[c];
}
void eqReverseSubtract(GLContext*, const float*, const float* d, float* r) {
    for (int c = 0; c < 4; ++c) r[c] = d[c] - r[c];
}
void eqMin(GLContext*, const float* s, const float* d, float* r) {
    for (int c = 0; c < 4; ++c) r[c] = std::min(s[c], d[c]);
}
void eqMax(GLContext*, const float* s, const float* d, float* r) {
    for (int c = 0; c < 4; ++c) r[c] = std::max(s[c], d[c]);
}

// ---- Separate blending on normalised colours ------------------------------------------

float separateFactor(GLContext* ctx, uint32_t factor, const float* s, const float* d, int c, bool alpha) {
    const float* k = swrastOf(ctx)->blendColor;
    const int i = alpha ? 3 : c;
    switch (factor) {
    case GL_ZERO: return 0;
    case GL_ONE: return 1;
    case GL_SRC_COLOR: return s[i];
    case GL_ONE_MINUS_SRC_COLOR: return 1 - s[i];
    case GL_SRC_ALPHA: return s[3];
    case GL_ONE_MINUS_SRC_ALPHA: return 1 - s[3];
    case GL_DST_ALPHA: return d[3];
    case GL_ONE_MINUS_DST_ALPHA: return 1 - d[3];
    case GL_DST_COLOR: return d[i];
    case GL_ONE_MINUS_DST_COLOR: return 1 - d[i];
    case GL_SRC_ALPHA_SATURATE: return alpha ? 1.0f : std::min(s[3], 1 - d[3]);
    case GL_CONSTANT_COLOR: return k[i];
    case GL_ONE_MINUS_CONSTANT_COLOR: return 1 - k[i];
    case GL_CONSTANT_ALPHA: return k[3];
    case GL_ONE_MINUS_CONSTANT_ALPHA: return 1 - k[3];
    default: return 0;
    }
}

void normalise(GLContext* ctx, const float* in, float* out) {
    const Maxima m = maximaOf(ctx);
    for (int c = 0; c < 4; ++c) out[c] = in ? in[c] * m.rcp[c] : 0.0f;
}

void separateFactors(GLContext* ctx, const float* colour, const float* s, const float* d, float* r, bool source) {
    const ColorBufferState& b = ctx->state.colorBuffer;
    const uint32_t rgb = source ? b.blendSrcRGB[0] : b.blendDstRGB[0];
    const uint32_t a = source ? b.blendSrcAlpha[0] : b.blendDstAlpha[0];
    for (int c = 0; c < 3; ++c) r[c] = colour[c] * separateFactor(ctx, rgb, s, d, c, false);
    r[3] = colour[3] * separateFactor(ctx, a, s, d, 3, true);
}

// Both take normalised colours.
void separateSrcFactors(GLContext* ctx, const float* s, const float* d, float* r) {
    separateFactors(ctx, s, s, d, r, true);
}
void separateDstFactors(GLContext* ctx, const float* s, const float* d, float* r) {
    separateFactors(ctx, d, s, d, r, false);
}

void blendSeparate(GLContext* ctx, const float* source, const float* destination, float* r) {
    SwrastContext* sw = swrastOf(ctx);
    float s[4], d[4], S[4], T[4];
    normalise(ctx, source, s);
    normalise(ctx, destination, d);
    sw->blendSrcFactor(ctx, s, d, S);
    sw->blendDstFactor(ctx, s, d, T);
    for (int c = 0; c < 4; ++c) r[c] = S[c];
    // GL_MIN and GL_MAX ignore the factors here as everywhere.
    if (swrastBlendEquationIsMinMax(ctx))
        sw->blendEquation(ctx, s, d, r);
    else
        sw->blendEquation(ctx, S, T, r);
    const Maxima m = maximaOf(ctx);
    for (int c = 0; c < 4; ++c) r[c] = std::min(std::min(std::max(r[c], 0.0f), 1.0f) * m.max[c], m.max[c]);
}

SwrastBlendCombine equationFunction(uint32_t e) {
    switch (e) {
    case GL_FUNC_ADD: return eqAdd;
    case GL_FUNC_SUBTRACT: return eqSubtract;
    case GL_FUNC_REVERSE_SUBTRACT: return eqReverseSubtract;
    case GL_MIN: return eqMin;
    case GL_MAX: return eqMax;
    default: return nullptr;
    }
}

SwrastBlendCombine srcFunction(uint32_t f) {
    switch (f) {
    case GL_ZERO: return srcZero;
    case GL_ONE: return srcOne;
    case GL_DST_COLOR: return srcDstColor;
    case GL_ONE_MINUS_DST_COLOR: return srcOneMinusDstColor;
    case GL_SRC_ALPHA: return srcSrcAlpha;
    case GL_ONE_MINUS_SRC_ALPHA: return srcOneMinusSrcAlpha;
    case GL_DST_ALPHA: return srcDstAlpha;
    case GL_ONE_MINUS_DST_ALPHA: return srcOneMinusDstAlpha;
    case GL_SRC_ALPHA_SATURATE: return srcAlphaSaturate;
    case GL_CONSTANT_COLOR: return srcConstantColor;
    case GL_ONE_MINUS_CONSTANT_COLOR: return srcOneMinusConstantColor;
    case GL_CONSTANT_ALPHA: return srcConstantAlpha;
    case GL_ONE_MINUS_CONSTANT_ALPHA: return srcOneMinusConstantAlpha;
    default: return nullptr;
    }
}

SwrastBlendCombine dstFunction(uint32_t f) {
    switch (f) {
    case GL_ZERO: return dstZero;
    case GL_ONE: return dstOne;
    case GL_SRC_COLOR: return dstSrcColor;
    case GL_ONE_MINUS_SRC_COLOR: return dstOneMinusSrcColor;
    case GL_SRC_ALPHA: return dstSrcAlpha;
    case GL_ONE_MINUS_SRC_ALPHA: return dstOneMinusSrcAlpha;
    case GL_DST_ALPHA: return dstDstAlpha;
    case GL_ONE_MINUS_DST_ALPHA: return dstOneMinusDstAlpha;
    case GL_CONSTANT_COLOR: return dstConstantColor;
    case GL_ONE_MINUS_CONSTANT_COLOR: return dstOneMinusConstantColor;
    case GL_CONSTANT_ALPHA: return dstConstantAlpha;
    case GL_ONE_MINUS_CONSTANT_ALPHA: return dstOneMinusConstantAlpha;
    default: return nullptr;
    }
}

void setEquation(GLContext* context) {
    if (SwrastBlendCombine e = equationFunction(equationOf(context))) swrastOf(context)->blendEquation = e;
}

}  // namespace

bool swrastBlendEquationIsMinMax(const GLContext* context) {
    const uint32_t e = equationOf(context);
    return e == GL_MIN || e == GL_MAX;
}

void swrastChooseSeparateBlend(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    s->blendStage = blendReadDst;
    s->blendCombine = blendSeparate;
    s->blendSrcFactor = separateSrcFactors;
    s->blendDstFactor = separateDstFactors;
    setEquation(context);
}

void swrast_choose_blend(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    const ColorBufferState& b = context->state.colorBuffer;
    if (!s || !b.blendSrcRGB || !b.blendDstRGB || !b.blendSrcAlpha || !b.blendDstAlpha) return;
    const uint32_t src = b.blendSrcRGB[0], dst = b.blendDstRGB[0];
    if (src != b.blendSrcAlpha[0] || dst != b.blendDstAlpha[0]) {
        swrastChooseSeparateBlend(context);
        return;
    }
    const uint32_t eq = equationOf(context);
    const bool readsDst =
        swrastBlendEquationIsMinMax(context) || dst != GL_ZERO || (src >= GL_DST_ALPHA && src <= GL_SRC_ALPHA_SATURATE);
    s->blendStage = readsDst ? blendReadDst : blendNoDstRead;
    const uint8_t enabled = context->state.enables.blendEnables ? context->state.enables.blendEnables[0] : 0;
    if (!enabled) {
        s->blendCombine = blendDisabled;
        setEquation(context);
        return;
    }
    if (eq == GL_FUNC_ADD) {
        SwrastBlendCombine fast = nullptr;
        if (src == GL_SRC_ALPHA && dst == GL_ZERO) fast = blendSrcAlphaZero;
        if (src == GL_SRC_ALPHA && dst == GL_ONE) fast = blendSrcAlphaOne;
        if (src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA) fast = blendSrcAlphaOneMinusSrcAlpha;
        if (src == GL_ONE_MINUS_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA) fast = blendOneMinusSrcAlphaPair;
        if (fast) {
            s->blendCombine = fast;
            return;
        }
    }
    const bool alphaCase = (src == GL_DST_ALPHA && dst == GL_ONE_MINUS_DST_ALPHA) ||
                           (src == GL_ONE_MINUS_DST_ALPHA && dst == GL_DST_ALPHA) || dst == GL_ONE_MINUS_SRC_COLOR ||
                           dst == GL_ZERO || src == GL_ZERO;
    s->blendCombine = alphaCase ? blendGenericAlphaCase : blendGeneric;
    // Factors without a function of their own here (source colour as a
    // source factor, destination colour and saturate as destination
    // factors) go through the separate factors, which compute every one.
    SwrastBlendCombine sf = srcFunction(src), df = dstFunction(dst);
    if (!sf || !df) {
        swrastChooseSeparateBlend(context);
        return;
    }
    s->blendSrcFactor = sf;
    s->blendDstFactor = df;
    setEquation(context);
}
