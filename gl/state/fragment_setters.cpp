// Per-fragment tests, write masks, blending, colour clamps and sample
// coverage. Each setter stores, then marks what changed; the ones that say
// so first draw the vertices held back, so that they see the state in force
// when they were specified. The GL ES 1.x fixed-point forms convert x 2^-16.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr float kFixedToFloat = 1.52587890625e-05f;  // 2^-16

float fixedToFloat(int32_t value) { return float(value) * kFixedToFloat; }

// NaN gives the lower bound, as the GL's clamp of an unordered value does.
float clampRange(float value, float low, float high) { return value > low ? std::min(value, high) : low; }

void markFragment(GLContext* context, uint32_t bits) {
    stateMark(context, DIRTY_FRAGMENT_TESTS, &StateDirtySet::fragmentTestBits, bits);
}
void markBlend(GLContext* context, uint8_t bits) { stateMark(context, DIRTY_BLEND, &StateDirtySet::blendBits, bits); }
void markMultisample(GLContext* context, uint16_t bits) {
    stateMark(context, DIRTY_MULTISAMPLE, &StateDirtySet::multisampleBits, bits);
}

// The draw buffers the per-buffer arrays hold.
uint32_t blendBuffers(const GLContext* context) { return context->limits.maxDrawBuffers; }

// The stencil setters write both faces of the separate state and the face
// of the two-sided state glActiveStencilFaceEXT selected.
template <typename Write>
void writeStencil(GLContext* context, Write write, uint32_t frontBit, uint32_t backBit) {
    StencilState& s = context->state.stencil;
    write(s.separate[0]);
    write(s.separate[1]);
    if (s.activeFace == GL_FRONT)
        write(s.twoSide[0]);
    else if (s.activeFace == GL_BACK)
        write(s.twoSide[1]);
    markFragment(context, frontBit | backBit);
}

void writeBlendFunc(GLContext* context, uint32_t buffer, uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,
                    uint32_t dstAlpha) {
    ColorBufferState& cb = context->state.colorBuffer;
    cb.blendSrcRGB[buffer] = srcRGB;
    cb.blendDstRGB[buffer] = dstRGB;
    cb.blendSrcAlpha[buffer] = srcAlpha;
    cb.blendDstAlpha[buffer] = dstAlpha;
}

// glBlendFunc's form: a buffer whose four factors already match changes
// nothing; the others flush, store and mark.
void blendFuncIfChanged(GLContext* context, uint32_t buffer, uint32_t src, uint32_t dst) {
    const ColorBufferState& cb = context->state.colorBuffer;
    if (cb.blendSrcRGB[buffer] == src && cb.blendSrcAlpha[buffer] == src && cb.blendDstRGB[buffer] == dst &&
        cb.blendDstAlpha[buffer] == dst)
        return;
    flushPendingVertices(context);
    writeBlendFunc(context, buffer, src, dst, src, dst);
    markBlend(context, BLEND_FUNCTIONS);
}

void writeBlendEquation(GLContext* context, uint32_t buffer, uint32_t rgb, uint32_t alpha) {
    context->state.colorBuffer.blendEquationRGB[buffer] = rgb;
    context->state.colorBuffer.blendEquationAlpha[buffer] = alpha;
}

// The four colour bits of one draw buffer in the pending colour-mask word.
uint32_t colorMaskBits(uint32_t buffer, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool on) {
    const uint8_t channels[4] = {r, g, b, a};
    uint32_t bits = 0;
    for (uint32_t ch = 0; ch < 4; ++ch)
        if ((channels[ch] != 0) == on) bits |= 1u << (4 * buffer + ch);
    return bits;
}

void setColorMaskOf(GLContext* context, uint32_t buffer, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    setPendingColorMaskBits(context, 1, colorMaskBits(buffer, r, g, b, a, true));
    setPendingColorMaskBits(context, 0, colorMaskBits(buffer, r, g, b, a, false));
}

}  // namespace

void implAlphaFunc(GLContext* context, uint32_t func, float ref) {
    ColorBufferState& cb = context->state.colorBuffer;
    cb.alphaFunc = func;
    // Kept as given: a float framebuffer compares with it unclamped, the
    // draw and the query clamp it where fragment colours are clamped.
    cb.alphaRef = ref;
    markFragment(context, FRAGMENT_ALPHA_FUNC);
}

void implAlphaFuncx(GLContext* context, uint32_t func, int32_t ref) {
    if (func < GL_NEVER || func > GL_ALWAYS) {
        glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    const float value = clampRange(fixedToFloat(ref), 0.0f, 1.0f);
    ColorBufferState& cb = context->state.colorBuffer;
    if (cb.alphaFunc == func && cb.alphaRef == value) return;
    flushPendingVertices(context);
    cb.alphaFunc = func;
    cb.alphaRef = value;
    markFragment(context, FRAGMENT_ALPHA_FUNC);
}

void implDepthFunc(GLContext* context, uint32_t func) {
    if (context->state.depth.func == func) return;
    context->state.depth.func = func;
    markFragment(context, FRAGMENT_DEPTH_FUNC);
}

void implDepthMask(GLContext* context, uint8_t flag) {
    const uint8_t value = flag ? 1 : 0;
    setPendingWriteMaskBits(context, value, kPendingDepthWrite);
    updatePendingMaskFlags(context, kPendingMaskWord);
    if (context->state.depth.writeMask == value) return;
    context->state.depth.writeMask = value;
    markFragment(context, FRAGMENT_DEPTH_WRITE_MASK);
}

void implDepthBounds(GLContext* context, double zmin, double zmax) {
    context->state.depth.boundsMin = float(zmin);
    context->state.depth.boundsMax = float(zmax);
    markFragment(context, FRAGMENT_DEPTH_BOUNDS);
}

void implStencilFunc(GLContext* context, uint32_t func, int32_t ref, uint32_t mask) {
    const int32_t value = std::max(ref, 0);
    writeStencil(
        context,
        [&](StencilFaceState& f) {
            f.func = func;
            f.ref = value;
            f.valueMask = mask;
        },
        FRAGMENT_STENCIL_FRONT_FUNC, FRAGMENT_STENCIL_BACK_FUNC);
}

void implStencilOp(GLContext* context, uint32_t fail, uint32_t zfail, uint32_t zpass) {
    writeStencil(
        context,
        [&](StencilFaceState& f) {
            f.failOp = fail;
            f.depthFailOp = zfail;
            f.depthPassOp = zpass;
        },
        FRAGMENT_STENCIL_FRONT_OPS, FRAGMENT_STENCIL_BACK_OPS);
}

void implStencilMask(GLContext* context, uint32_t mask) {
    writeStencil(
        context, [&](StencilFaceState& f) { f.writeMask = mask; }, FRAGMENT_STENCIL_FRONT_WRITE_MASK,
        FRAGMENT_STENCIL_BACK_WRITE_MASK);
}

void implActiveStencilFace(GLContext* context, uint32_t face) { context->state.stencil.activeFace = face; }

void implIndexMask(GLContext* context, uint32_t mask) {
    context->state.colorBuffer.indexWriteMask = mask;
    markFragment(context, FRAGMENT_COLOR_WRITE_MASKS);
}

void implLogicOp(GLContext* context, uint32_t opcode) {
    context->state.colorBuffer.logicOpMode = opcode;
    markFragment(context, FRAGMENT_LOGIC_OP);
}

void implColorMask(GLContext* context, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The pending word holds eight buffers of four bits.
    const uint32_t buffers = std::min(blendBuffers(context), 8u);
    for (uint32_t buffer = 0; buffer < buffers; ++buffer) setColorMaskOf(context, buffer, r, g, b, a);
    updatePendingMaskFlags(context, kPendingColorMaskWord);
}

void implColorMaski(GLContext* context, uint32_t buffer, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (buffer >= std::min(blendBuffers(context), 8u)) return;
    if (context->beginEnd == kBeginEndListVerticesPending) flushPendingVertices(context);
    setColorMaskOf(context, buffer, r, g, b, a);
    updatePendingMaskFlags(context, kPendingColorMaskWord);
}

void implBlendColor(GLContext* context, float r, float g, float b, float a) {
    float* colour = context->state.colorBuffer.blendColor;
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
    colour[3] = a;
    markBlend(context, BLEND_COLOR);
}

void implBlendFunc(GLContext* context, uint32_t src, uint32_t dst) {
    const uint32_t buffers = blendBuffers(context);
    for (uint32_t buffer = 0; buffer < buffers; ++buffer) blendFuncIfChanged(context, buffer, src, dst);
}

void implBlendFuncSeparate(GLContext* context, uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha) {
    const uint32_t buffers = blendBuffers(context);
    for (uint32_t buffer = 0; buffer < buffers; ++buffer)
        writeBlendFunc(context, buffer, srcRGB, dstRGB, srcAlpha, dstAlpha);
    markBlend(context, BLEND_FUNCTIONS);
}

void implBlendFunci(GLContext* context, uint32_t buffer, uint32_t src, uint32_t dst) {
    if (buffer >= blendBuffers(context)) return;
    blendFuncIfChanged(context, buffer, src, dst);
}

void implBlendFuncSeparatei(GLContext* context, uint32_t buffer, uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha,
                            uint32_t dstAlpha) {
    if (buffer >= blendBuffers(context)) return;
    writeBlendFunc(context, buffer, srcRGB, dstRGB, srcAlpha, dstAlpha);
    markBlend(context, BLEND_FUNCTIONS);
}

void implBlendEquation(GLContext* context, uint32_t mode) { implBlendEquationSeparate(context, mode, mode); }

void implBlendEquationSeparate(GLContext* context, uint32_t modeRGB, uint32_t modeAlpha) {
    const uint32_t buffers = blendBuffers(context);
    for (uint32_t buffer = 0; buffer < buffers; ++buffer) writeBlendEquation(context, buffer, modeRGB, modeAlpha);
    markBlend(context, BLEND_EQUATIONS);
}

void implBlendEquationi(GLContext* context, uint32_t buffer, uint32_t mode) {
    implBlendEquationSeparatei(context, buffer, mode, mode);
}

void implBlendEquationSeparatei(GLContext* context, uint32_t buffer, uint32_t modeRGB, uint32_t modeAlpha) {
    if (buffer >= blendBuffers(context)) return;
    writeBlendEquation(context, buffer, modeRGB, modeAlpha);
    markBlend(context, BLEND_EQUATIONS);
}

void implClampColor(GLContext* context, uint32_t target, uint32_t clamp) {
    GLStateBlock& s = context->state;
    uint32_t* field = nullptr;
    uint32_t* copy = nullptr;
    uint8_t bit = 0;
    switch (target) {
    case GL_CLAMP_VERTEX_COLOR:
        field = &s.lighting.clampVertexColor;
        copy = &s.enables.vertexColorClamp;
        bit = FRAMEBUFFER_VERTEX_CLAMP;
        break;
    case GL_CLAMP_FRAGMENT_COLOR:
        field = &s.colorBuffer.clampFragmentColor;
        copy = &s.enables.fragmentColorClamp;
        bit = FRAMEBUFFER_FRAGMENT_CLAMP;
        break;
    case GL_CLAMP_READ_COLOR:
        field = &s.colorBuffer.clampReadColor;
        copy = &s.enables.readColorClamp;
        break;
    default: return;
    }
    if (*field == clamp) return;
    flushPendingVertices(context);
    *field = clamp;
    *copy = clamp;
    if (bit)
        stateMark(context, DIRTY_FRAMEBUFFER, &StateDirtySet::framebufferBits, bit);
    else
        stateMarkGroup(context, DIRTY_FRAMEBUFFER);
}

void implSampleCoverage(GLContext* context, float value, uint8_t invert) {
    MultisampleState& m = context->state.multisample;
    m.coverageValue = clampRange(value, 0.0f, 1.0f);
    m.coverageInvert = invert ? 1 : 0;
    markMultisample(context, MULTISAMPLE_COVERAGE_VALUE);
}

void implSampleCoveragex(GLContext* context, int32_t value, uint8_t invert) {
    flushPendingVertices(context);
    MultisampleState& m = context->state.multisample;
    m.coverageValue = value < 0 ? 0.0f : value <= 0x10000 ? fixedToFloat(value) : 1.0f;
    m.coverageInvert = invert ? 1 : 0;
    markMultisample(context, MULTISAMPLE_COVERAGE_VALUE);
}

void implMinSampleShading(GLContext* context, float value) {
    const float clamped = clampRange(value, 0.0f, 1.0f);
    if (context->state.multisample.minSampleShading == clamped) return;
    context->state.multisample.minSampleShading = clamped;
    markMultisample(context, MULTISAMPLE_MIN_SAMPLE_SHADING);
}

void implSampleMaski(GLContext* context, uint32_t maskNumber, uint32_t mask) {
    // The state holds one word: the implementation has one sample-mask word.
    if (maskNumber != 0) return;
    context->state.sampleMaskWord = mask;
    markMultisample(context, MULTISAMPLE_SAMPLE_MASK_WORD);
}

void implMemoryBarrier(GLContext* context, uint32_t barriers) {
    if (context->hooks.MemoryBarrier) context->hooks.MemoryBarrier(context, barriers);
}

void implMemoryBarrierByRegion(GLContext* context, uint32_t barriers) {
    if (context->hooks.MemoryBarrierByRegion) context->hooks.MemoryBarrierByRegion(context, barriers);
}
