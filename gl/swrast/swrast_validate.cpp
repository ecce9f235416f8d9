// The software rasterizer's view of the state. The feature flags and the
// set-up bytes the selection and feedback paths read are recomputed from
// the GL state on every validation (a handful of comparisons), so no dirty
// detail can leave them stale. The per-element marks of swDirty (texture
// units, lights, viewports, clip planes) and the blend marks are taken;
// every other mark stays for the hardware side's groups.
#include "gl/swrast/swrast_validate.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/context/pending_values.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"
#include "gl/swrast/swrast_span.h"
#include "gl/swrast/vertex_clip_state.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

bool drawableFlipped(const GLContext* context) { return swrastRowsFromTop(context); }

uint32_t featureFlags(const GLContext* context, uint32_t f) {
    const GLStateBlock& s = context->state;
    auto set = [&f](uint32_t bit, bool on) { f = on ? (f | bit) : (f & ~bit); };
    if (s.lighting.shadeModel == GL_SMOOTH)
        f |= SWRAST_SMOOTH | SWRAST_VERTEX_COLORS;
    else
        f &= ~SWRAST_SMOOTH;
    set(SWRAST_TWO_SIDE, s.lighting.lightModelTwoSide != 0);
    set(SWRAST_SEPARATE_SPECULAR, s.lighting.lightModelColorControl == GL_SEPARATE_SPECULAR_COLOR);
    set(SWRAST_CULL, s.enables.cullFace != 0);
    set(SWRAST_FOG, s.enables.fog != 0);
    set(SWRAST_LINE_STIPPLE, s.enables.lineStippleActive != 0);
    set(SWRAST_POLYGON_STIPPLE, s.enables.polygonStipple != 0);
    set(SWRAST_ALPHA_TEST, s.enables.alphaTest != 0);
    set(SWRAST_DITHER, s.enables.dither != 0);
    set(SWRAST_LOGIC_OP, s.enables.colorLogicOp != 0);
    set(SWRAST_BLEND, s.enables.blendEnables && s.enables.blendEnables[0]);
    const bool texturing = s.texture.enabledTextureUnitMask != 0;
    set(SWRAST_TEXTURE | SWRAST_TEXTURE_UNITS, texturing);
    const VisualConfig* visual = swrastDrawVisual(context);
    const bool depthBits = visual && visual->hasDepthBuffer && visual->depthBits > 0;
    const bool stencilBits = visual && visual->hasStencilBuffer && visual->stencilBits > 0;
    set(SWRAST_DEPTH_TEST | SWRAST_DEPTH_INTERP, s.enables.depthTest && depthBits);
    set(SWRAST_STENCIL_TEST, s.enables.stencilTest && stencilBits);
    const uint8_t* m = s.colorBuffer.colorWriteMask[0];
    const bool noAlpha = !visual || visual->alphaBits == 0;
    set(SWRAST_PARTIAL_COLOR_MASK, !(m[0] && m[1] && m[2] && (m[3] || noAlpha)));
    return f;
}

// The viewport, truncated to integers, inside the drawable.
bool viewportInsideWindow(const GLContext* context) {
    const float* v = context->state.viewport.viewports[0];
    const int64_t x = int64_t(v[0]), y = int64_t(v[1]), w = int64_t(v[2]), h = int64_t(v[3]);
    const int64_t xMax = swrastDrawWidth(context), yMax = swrastDrawHeight(context);
    return x >= 0 && y >= 0 && x + w <= xMax && y + h <= yMax;
}

float clamped(float v, bool clamp) { return clamp ? (v < 0 ? 0.0f : (v > 1 ? 1.0f : v)) : v; }

// Colours and patterns the software path keeps copies of.
void copyState(GLContext* context, SwrastContext* s) {
    const GLStateBlock& st = context->state;
    const uint32_t clampMode = st.colorBuffer.clampFragmentColor;
    // GL_FIXED_ONLY clamps unless the colour buffer drawn into holds floats.
    s->floatBuffer = s->drawColor && s->drawColor->floatMode ? 1 : 0;
    const bool clamp = clampMode == GL_FIXED_ONLY ? !s->floatBuffer : clampMode != GL_FALSE;
    s->clampFragmentColor = clamp ? 1 : 0;
    for (int u = 0; u < 8; ++u)
        for (int c = 0; c < 4; ++c) s->envColor[u][c] = clamped(st.texture.units[u].env.color[c], clamp);
    for (int c = 0; c < 4; ++c) {
        s->fogColor[c] = clamped(st.fog.color[c], clamp);
        s->blendColor[c] = clamped(st.colorBuffer.blendColor[c], clamp);
    }
    s->alphaReference = clamped(st.colorBuffer.alphaRef, clamp);
    // Pattern bit c of a row covers window columns congruent to c modulo
    // 32; the stored rows hold the leftmost pixel in a byte's top bit.
    const uint8_t* p = st.polygonStipple.pattern;
    for (int row = 0; row < 32; ++row) {
        uint32_t word = 0;
        for (int c = 0; c < 32; ++c)
            if (p[row * 4 + c / 8] & (0x80u >> (c % 8))) word |= 1u << c;
        s->stipple[row] = word;
    }
}

uint8_t polygonModeByte(uint32_t mode) {
    switch (mode) {
    case GL_POINT: return kFacePoint;
    case GL_LINE: return kFaceLine;
    default: return kFaceFill;
    }
}

// The software path's window rows run down from the top of a flipped
// drawable, which turns the orientation of every triangle round.
void setupTriangleBytes(GLContext* context, SwrastContext* s) {
    const PolygonState& p = context->state.polygon;
    const bool flipped = drawableFlipped(context);
    if (p.frontFace == GL_CCW || p.frontFace == GL_CW) {
        // A non-negative signed area is counter-clockwise with rows up.
        const bool nonNegativeIsFront = (p.frontFace == GL_CCW) != flipped;
        s->faceOfNonNegativeArea = nonNegativeIsFront ? kFaceFront : kFaceBack;
        s->faceOfNegativeArea = nonNegativeIsFront ? kFaceBack : kFaceFront;
    }
    s->polygonMode[0] = polygonModeByte(p.frontMode);
    s->polygonMode[1] = polygonModeByte(p.backMode);
}

}  // namespace

void swrastChoosePointFunction(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (context->renderMode == GL_FEEDBACK)
        s->pointFunction = swrastFeedbackPoint;
    else if (context->renderMode == GL_SELECT)
        s->pointFunction = swrastSelectHitVertex;
    else if (context->state.enables.pointSmooth)
        s->pointFunction = swrastPointSmooth;
    else if (context->state.point.size != 1.0f)
        s->pointFunction = swrastPointWide;
    else if (s->features & SWRAST_TEXTURE)
        s->pointFunction = swrastPointTextured;
    else
        s->pointFunction = swrastPointPixel;
}

void swrastChooseLineFunction(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (context->renderMode == GL_FEEDBACK)
        s->lineFunction = swrastFeedbackLine;
    else if (context->renderMode == GL_SELECT)
        s->lineFunction = swrastSelectLine;
    else
        swrastChooseRenderLine(context);
}

void swrastChooseTriangleFunction(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (s->features & SWRAST_CULL) {
        switch (context->state.polygon.cullFaceMode) {
        case GL_FRONT: s->culledFace = kFaceFront; break;
        case GL_BACK: s->culledFace = kFaceBack; break;
        case GL_FRONT_AND_BACK:
            s->triangleEntry = swrastTriangleNoOp;
            s->triangleFill = s->triangleFillInner = nullptr;
            return;
        default: break;
        }
    } else {
        s->culledFace = kFaceNone;
    }
    setupTriangleBytes(context, s);
    s->triangleFill = s->triangleFillInner = nullptr;
    if (context->renderMode == GL_FEEDBACK) {
        s->triangleEntry = swrastFeedbackTriangle;
    } else if (context->renderMode == GL_SELECT) {
        s->triangleEntry = swrastSelectTriangle;
    } else {
        s->triangleEntry = swrastTriangle;
        s->triangleFill = context->state.enables.polygonSmooth ? swrastTriangleSmooth : swrastTriangleFill;
        if (s->features & SWRAST_FOG) {
            s->triangleFillInner = s->triangleFill;
            s->triangleFill = (s->features & SWRAST_VERTEX_COLORS) ? swrastTriangleFogSmooth : swrastTriangleFogFlat;
        }
    }
}

void swrastChooseFragmentState(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    stencilSelectEffectiveBackState(&context->state);
    swrastBindDrawBuffers(context);
    // The buffers just bound decide which tests can run (a framebuffer
    // object bound since the last validation has its own).
    s->features = featureFlags(context, s->features);
    swrastUpdateDepthScale(context);
    swrastFillByteTables(context);
    swrastChooseColorWriters(context);
    if (s->buffers.stencil && s->buffers.stencil->rebuildTables) s->buffers.stencil->rebuildTables(context);
    swrastBuildAlphaTestTable(context);
    swrastChooseDepthCompare(context);
    swrast_choose_blend(context);
    swrastChooseFragmentTests(context);
    swrastInstallSpanCallback(context);
    swrast_choose_texture_functions(context);
    swrast_build_span_stages(context);
}

void swrast_validate_state(GLContext* context) {
    // The depth-test enable, the depth write mask and the colour masks wait
    // in the pending words until something draws: the software path draws.
    commitPendingCurrentState(context);
    StateDirtySet& sw = context->swDirty;
    const uint32_t units = context->limits.maxCombinedTextureImageUnits;
    if (sw.textureUnitBits) std::memset(sw.textureUnitBits, 0, units * sizeof(uint64_t));
    if (sw.lightBits) std::memset(sw.lightBits, 0, kDirtyLightSlots * sizeof(uint16_t));
    const uint32_t viewports = context->limits.maxViewports;
    if (sw.viewportBits) std::memset(sw.viewportBits, 0, viewports ? viewports : 1);
    if (sw.clipPlaneBits) std::memset(sw.clipPlaneBits, 0, kDirtyClipPlanes);
    sw.blendBits = 0;

    SwrastContext* s = swrastOf(context);
    if (!s) return;
    s->features = featureFlags(context, s->features);
    computeScissorClipRect(context);
    s->features = viewportInsideWindow(context) ? (s->features & ~SWRAST_NEED_CLIP) : (s->features | SWRAST_NEED_CLIP);
    if (VertexClipState* clip = s->clip) {
        computeViewportTransform(context, clip);
        clip->viewportDirty = 1;
        clip->projectionDirty = 1;
        if (context->state.enables.clipPlaneMask) computeClipPlaneTransform(context, clip);
    }
    copyState(context, s);
    swrastChooseFragmentState(context);
    swrastChoosePointFunction(context);
    swrastChooseLineFunction(context);
    swrastChooseTriangleFunction(context);
}
