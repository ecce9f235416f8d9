// glRasterPos and glWindowPos of the compatibility profile.
#include "gl/swrast/raster_pos.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "gl/dlist/dlist_flush.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_context.h"
#include "gl/state/draw_submit.h"
#include "gl/context/pending_values.h"
#include "gl/swrast/swrast_context.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kDrawsStopped = kCtxStatusIncompleteDefaultFramebuffer | kCtxStatusDrawsSuppressed;

bool userDrawFramebuffer(const GLContext* context) {
    const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    return draw && draw->head.name != 0;
}

// Window rows of a flipped window drawable count from its top; the query
// of the raster position flips them back.
bool rowsFromTop(const GLContext* context) {
    const DrawableRecord* d = context->drawDrawable;
    return !userDrawFramebuffer(context) && d && (d->flags & kDrawableYFlipped);
}

// Outside glBegin/glEnd with nothing pending, or false after the error.
bool leaveVertexBatches(GLContext* context) {
    switch (context->beginEnd) {
    case kBeginEndInside: glRecordErrorIn(context, kGLInvalidOperation); return false;
    case kBeginEndListVerticesPending: dlist_flush_vertices(context); break;
    case kBeginEndVcachePending: vcacheFlushVertices(context); break;
    default: break;
    }
    return true;
}

CurrentAttribSlot currentAttrib(const GLContext* context, int slot) {
    const CurrentAttribSlot* a = context->state.current.attribs;
    return a ? a[slot] : CurrentAttribSlot{0, 0, 0, 1};
}

// The vertex shader of the current program, or of the bound pipeline's
// vertex stage when no program is current.
bool glslVertexStage(GLContext* context) {
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, kStageVertex);
    return program && programIsGlsl(program) && programHasStage(program, kStageVertex);
}

bool fastPathApplies(GLContext* context) {
    const GLStateBlock& s = context->state;
    const float* attenuation = s.point.distanceAttenuation;
    return !glslVertexStage(context) && !s.enables.vertexProgram && !s.enables.vertexShaderExt && !s.enables.lighting &&
           !s.enables.clipPlaneMask && !s.enables.fog && attenuation[0] == 1.0f && attenuation[1] == 0.0f &&
           attenuation[2] == 0.0f && !s.texture.enabledTextureUnitMask && context->renderMode == GL_RENDER;
}

// What the fixed-function vertex stage gives a raster position when it has
// no output for them: unit u's coordinates are the current ones through the
// unit's texture matrix (the stage outputs those of enabled units only), and
// the distance is the eye-space distance, or the current fog coordinate
// when the fog takes it from there (the stage outputs it with fog on only).
void fixedFunctionRasterValues(GLContext* context, const float* position, bool allUnits, bool distance) {
    CurrentState& c = context->state.current;
    for (int u = 0; u < kTexCoordUnits; ++u) {
        if (!allUnits && context->state.enables.unitEnables[u].enabledTarget != 0) continue;
        const CurrentAttribSlot t = currentAttrib(context, kCurrentAttribTexCoord0 + u);
        const float in[4] = {t.x, t.y, t.z, t.w};
        float out[4] = {in[0], in[1], in[2], in[3]};
        if (const MatrixStackEntry* m = matrixCurrentEntry(context, kMatrixTexture0 + u))
            vec4TransformByMatrix(out, in, m->matrix);
        c.rasterTexCoords[u] = {out[0], out[1], out[2], out[3]};
    }
    if (!distance) return;
    if (context->state.fog.coordSource == GL_FOG_COORDINATE) {
        c.rasterDistance = currentAttrib(context, kCurrentAttribFogCoord).x;
        return;
    }
    float eye[4] = {position[0], position[1], position[2], position[3]};
    if (const MatrixStackEntry* m = matrixCurrentEntry(context, kMatrixModelview))
        vec4TransformByMatrix(eye, position, m->matrix);
    c.rasterDistance = float(std::sqrt(double(eye[0]) * eye[0] + double(eye[1]) * eye[1] + double(eye[2]) * eye[2]));
}

float rasterPointSize(const GLContext* context) {
    const PointState& p = context->state.point;
    const DrawableRecord* d = context->drawDrawable;
    const bool multisampled =
        context->state.enables.multisample && d && d->visual.sampleBuffers && d->visual.samples > 1;
    float size = multisampled ? p.size : p.roundedSize;
    if (size < p.sizeMin) size = p.sizeMin;
    if (size > p.sizeMax) size = p.sizeMax;
    return size;
}

// The position runs through the vertex pipeline of the chip as a one-point
// draw: the begin hook draws and captures it and makes the software table
// the pixel-path table, whose render entry turns the capture into the
// raster position; the end hook puts the hook table back. Without a capture
// the raster position keeps its values.
void fullPath(GLContext* context, const float* position) {
    if (context->drawPathsStale) {
        immValidateDrawPaths(context);
        context->drawPathsStale = 0;
    }
    int32_t count = 0;
    const bool ready = drawSetupRasterPosition(context, position, &count);
    if (ready && !(context->status & kDrawsStopped)) {
        context->capture = CapturedVertexStream{};
        if (context->hooks.RasterPosBegin) context->hooks.RasterPosBegin(context);
        const auto* table = static_cast<const DriverHookTable*>(context->pixelPathTable);
        if (table && table->RenderPrimitives) table->RenderPrimitives(context, position);
        if (context->hooks.RasterPosEnd) context->hooks.RasterPosEnd(context);
        context->capture = CapturedVertexStream{};
        const GLStateBlock& s = context->state;
        if (context->state.current.rasterPosValid && !glslVertexStage(context) && !s.enables.vertexProgram &&
            !s.enables.vertexShaderExt)
            fixedFunctionRasterValues(context, position, false, !s.enables.fog);
    }
    // The count and the position lived for this call only.
    context->draw.counts = nullptr;
    context->draw.bindings[0].base = 0;
}

}  // namespace

void rasterPosIn(GLContext* context, float x, float y, float z, float w) {
    if (!context || !leaveVertexBatches(context)) return;
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    const float position[4] = {x, y, z, w};
    if (fastPathApplies(context))
        rasterPosFastPath(context, position);
    else
        fullPath(context, position);
}

void windowPosIn(GLContext* context, float x, float y, float z, bool hasZ) {
    if (!context || !leaveVertexBatches(context)) return;
    CurrentState& c = context->state.current;
    const double n = context->state.viewport.depthRanges[0][0], f = context->state.viewport.depthRanges[0][1];
    c.rasterPos[0] = x;
    c.rasterPos[1] = rowsFromTop(context) ? float(context->drawDrawable->height) - y : y;
    double depth = n;
    if (hasZ) depth = z <= 0 ? n : (z >= 1 ? f : n * (1.0 - double(z)) + f * double(z));
    c.rasterPos[2] = float(depth);
    // The clip z that gives this depth with the stored clip w; a depth
    // range of no extent leaves it as it was.
    const double extent = (f - n) * (1.0 / double(c.rasterPos[3])) / 2;
    if (extent != 0.0) c.rasterClipPos[2] = float((depth - (f + n) / 2) / extent);
    c.rasterDistance =
        context->state.fog.coordSource == GL_FOG_COORDINATE ? currentAttrib(context, kCurrentAttribFogCoord).x : 0.0f;
    if (context->pendingStateFlags & kPendingColor) commitPendingCurrentState(context);
    if (c.rasterColorSelected) *c.rasterColorSelected = currentAttrib(context, kCurrentAttribColor);
    if (c.rasterSecondaryColorSelected)
        *c.rasterSecondaryColorSelected = currentAttrib(context, kCurrentAttribSecondaryColor);
    for (int u = 0; u < kTexCoordUnits; ++u) c.rasterTexCoords[u] = currentAttrib(context, kCurrentAttribTexCoord0 + u);
    c.rasterPosValid = 1;
    if (context->renderMode == GL_SELECT) {
        SwrastVertex v;
        swrastRasterPosVertex(context, &v);
        swrastSelectHitVertex(context, &v);
    }
}

namespace {

void rasterPos(float x, float y, float z, float w) { rasterPosIn(glCurrentContext(), x, y, z, w); }

void windowPos(float x, float y, float z, bool hasZ) { windowPosIn(glCurrentContext(), x, y, z, hasZ); }

}  // namespace

float rasterDepthClamped(const GLContext* context, float depth) {
    if (!context->state.enables.depthClamp) return depth;
    const double n = context->state.viewport.depthRanges[0][0], f = context->state.viewport.depthRanges[0][1];
    const float low = float(std::min(n, f)), high = float(std::max(n, f));
    return depth < low ? low : depth > high ? high : depth;
}

void rasterPosFastTransform(GLContext* context, const float* clip, float* window) {
    const float* v = context->state.viewport.viewports[0];
    const double n = context->state.viewport.depthRanges[0][0], f = context->state.viewport.depthRanges[0][1];
    const float iw = 1.0f / clip[3];
    window[0] = iw * (0.5f * v[2] * clip[0]) + (0.5f * v[2] + v[0]);
    window[1] = iw * (0.5f * v[3] * clip[1]) + (0.5f * v[3] + v[1]);
    if (rowsFromTop(context)) window[1] = float(context->drawDrawable->height) - window[1];
    window[2] = iw * (0.5f * float(f - n) * clip[2]) + 0.5f * float(f + n);
    window[3] = iw;
}

void rasterPosFastPath(GLContext* context, const float* position) {
    CurrentState& c = context->state.current;
    const MatrixStackEntry* modelview = matrixCurrentEntry(context, kMatrixModelview);
    const MatrixStackEntry* projection = matrixCurrentEntry(context, kMatrixProjection);
    float clip[4] = {position[0], position[1], position[2], position[3]};
    if (modelview && projection) {
        float mvp[16];
        matrixMultiply(mvp, modelview->matrix, projection->matrix);
        vec4TransformByMatrix(clip, position, mvp);
    }
    const float w = clip[3];
    // Under GL_DEPTH_CLAMP the near and far planes do not clip.
    const bool depthClamp = context->state.enables.depthClamp;
    if (clip[0] > w || clip[0] < -w || clip[1] > w || clip[1] < -w || (!depthClamp && (clip[2] > w || clip[2] < -w)) ||
        (depthClamp && !(w > 0.0f))) {
        c.rasterPosValid = 0;
        return;
    }
    float window[4];
    rasterPosFastTransform(context, clip, window);
    c.rasterPos[0] = window[0];
    c.rasterPos[1] = window[1];
    c.rasterPos[2] = rasterDepthClamped(context, window[2]);
    c.rasterPos[3] = 1.0f / window[3];
    for (int i = 0; i < 4; ++i) c.rasterClipPos[i] = clip[i];
    const CurrentAttribSlot color = currentAttrib(context, kCurrentAttribColor);
    const CurrentAttribSlot secondary = currentAttrib(context, kCurrentAttribSecondaryColor);
    c.rasterColor[0] = c.rasterColor[1] = color;
    c.rasterSecondaryColor[0] = c.rasterSecondaryColor[1] = secondary;
    c.rasterPointSize = rasterPointSize(context);
    fixedFunctionRasterValues(context, position, true, true);
    c.rasterPosValid = 1;
}

void implRasterPos2d(double x, double y) { rasterPos(float(x), float(y), 0, 1); }
void implRasterPos2f(float x, float y) { rasterPos(x, y, 0, 1); }
void implRasterPos2i(int32_t x, int32_t y) { rasterPos(float(x), float(y), 0, 1); }
void implRasterPos2s(int16_t x, int16_t y) { rasterPos(x, y, 0, 1); }
void implRasterPos3d(double x, double y, double z) { rasterPos(float(x), float(y), float(z), 1); }
void implRasterPos3f(float x, float y, float z) { rasterPos(x, y, z, 1); }
void implRasterPos3i(int32_t x, int32_t y, int32_t z) { rasterPos(float(x), float(y), float(z), 1); }
void implRasterPos3s(int16_t x, int16_t y, int16_t z) { rasterPos(x, y, z, 1); }
void implRasterPos4d(double x, double y, double z, double w) { rasterPos(float(x), float(y), float(z), float(w)); }
void implRasterPos4f(float x, float y, float z, float w) { rasterPos(x, y, z, w); }
void implRasterPos4i(int32_t x, int32_t y, int32_t z, int32_t w) { rasterPos(float(x), float(y), float(z), float(w)); }
void implRasterPos4s(int16_t x, int16_t y, int16_t z, int16_t w) { rasterPos(x, y, z, w); }
void implRasterPos2dv(const double* v) { implRasterPos2d(v[0], v[1]); }
void implRasterPos2fv(const float* v) { implRasterPos2f(v[0], v[1]); }
void implRasterPos2iv(const int32_t* v) { implRasterPos2i(v[0], v[1]); }
void implRasterPos2sv(const int16_t* v) { implRasterPos2s(v[0], v[1]); }
void implRasterPos3dv(const double* v) { implRasterPos3d(v[0], v[1], v[2]); }
void implRasterPos3fv(const float* v) { implRasterPos3f(v[0], v[1], v[2]); }
void implRasterPos3iv(const int32_t* v) { implRasterPos3i(v[0], v[1], v[2]); }
void implRasterPos3sv(const int16_t* v) { implRasterPos3s(v[0], v[1], v[2]); }
void implRasterPos4dv(const double* v) { implRasterPos4d(v[0], v[1], v[2], v[3]); }
void implRasterPos4fv(const float* v) { implRasterPos4f(v[0], v[1], v[2], v[3]); }
void implRasterPos4iv(const int32_t* v) { implRasterPos4i(v[0], v[1], v[2], v[3]); }
void implRasterPos4sv(const int16_t* v) { implRasterPos4s(v[0], v[1], v[2], v[3]); }

void implWindowPos2d(double x, double y) { windowPos(float(x), float(y), 0, false); }
void implWindowPos2f(float x, float y) { windowPos(x, y, 0, false); }
void implWindowPos2i(int32_t x, int32_t y) { windowPos(float(x), float(y), 0, false); }
void implWindowPos2s(int16_t x, int16_t y) { windowPos(x, y, 0, false); }
void implWindowPos3d(double x, double y, double z) { windowPos(float(x), float(y), float(z), true); }
void implWindowPos3f(float x, float y, float z) { windowPos(x, y, z, true); }
void implWindowPos3i(int32_t x, int32_t y, int32_t z) { windowPos(float(x), float(y), float(z), true); }
void implWindowPos3s(int16_t x, int16_t y, int16_t z) { windowPos(x, y, z, true); }
void implWindowPos2dv(const double* v) { implWindowPos2d(v[0], v[1]); }
void implWindowPos2fv(const float* v) { implWindowPos2f(v[0], v[1]); }
void implWindowPos2iv(const int32_t* v) { implWindowPos2i(v[0], v[1]); }
void implWindowPos2sv(const int16_t* v) { implWindowPos2s(v[0], v[1]); }
void implWindowPos3dv(const double* v) { implWindowPos3d(v[0], v[1], v[2]); }
void implWindowPos3fv(const float* v) { implWindowPos3f(v[0], v[1], v[2]); }
void implWindowPos3iv(const int32_t* v) { implWindowPos3i(v[0], v[1], v[2]); }
void implWindowPos3sv(const int16_t* v) { implWindowPos3s(v[0], v[1], v[2]); }
