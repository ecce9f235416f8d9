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

#include "gl/dri/drawable.h"
#include "gl/dri/gl_context.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/vertex_clip_state.h"

namespace {

// GL_RENDER points, lines and triangles are drawn by the chip; nothing of
// this driver hands them to the software path.
void pointNothing(GLContext*, SwrastVertex*) {}
void lineNothing(GLContext*, SwrastVertex*, SwrastVertex*) {}
void triangleNothing(GLContext*, SwrastVertex*, SwrastVertex*, SwrastVertex*) {}

bool drawableFlipped(const GLContext* context) {
    return context->drawDrawable && (context->drawDrawable->flags & kDrawableYFlipped);
}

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
    return f;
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
    else
        s->pointFunction = pointNothing;
}

void swrastChooseLineFunction(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (context->renderMode == GL_FEEDBACK)
        s->lineFunction = swrastFeedbackLine;
    else if (context->renderMode == GL_SELECT)
        s->lineFunction = swrastSelectLine;
    else
        s->lineFunction = lineNothing;
}

void swrastChooseTriangleFunction(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (s->features & SWRAST_CULL) {
        switch (context->state.polygon.cullFaceMode) {
        case GL_FRONT: s->culledFace = kFaceFront; break;
        case GL_BACK: s->culledFace = kFaceBack; break;
        case GL_FRONT_AND_BACK: s->triangleEntry = triangleNothing; return;
        default: break;
        }
    } else {
        s->culledFace = kFaceNone;
    }
    setupTriangleBytes(context, s);
    if (context->renderMode == GL_FEEDBACK)
        s->triangleEntry = swrastFeedbackTriangle;
    else if (context->renderMode == GL_SELECT)
        s->triangleEntry = swrastSelectTriangle;
    else
        s->triangleEntry = triangleNothing;
}

void swrast_validate_state(GLContext* context) {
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
    if (VertexClipState* clip = s->clip) {
        computeViewportTransform(context, clip);
        clip->viewportDirty = 1;
        clip->projectionDirty = 1;
        if (context->state.enables.clipPlaneMask) computeClipPlaneTransform(context, clip);
    }
    swrastChoosePointFunction(context);
    swrastChooseLineFunction(context);
    swrastChooseTriangleFunction(context);
}
