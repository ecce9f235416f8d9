// Viewports, depth ranges, scissor boxes, user clip planes and clip control.
#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_extensions.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"

namespace {

constexpr float kFixedToFloat = 1.52587890625e-05f;  // 2^-16
constexpr uint32_t kGlClipPlane0 = 0x3000;

bool desktop(const GLContext* context) { return context->api == kApiCore || context->api == kApiCompat; }

uint32_t viewportCount(const GLContext* context) {
    return std::min<uint32_t>(std::max<uint32_t>(context->limits.maxViewports, 1), kMaxViewports);
}

uint32_t clipPlaneCount(const GLContext* context) {
    return std::min<uint32_t>(context->limits.limit5, kDirtyClipPlanes);
}

float clampSize(float size, uint32_t maximum) {
    if (!(size > 0)) return 0;
    return std::min(size, float(maximum));
}

double clampUnit(double value) { return value > 0 ? std::min(value, 1.0) : 0.0; }

// Element i of an array command starting at first, summed in 64 bits so
// that an unchecked first near 2^32 does not wrap round to viewport 0;
// kMaxViewports (no viewport) when it lies past them.
uint32_t arrayElement(uint32_t first, int32_t i) {
    const uint64_t element = uint64_t(first) + uint64_t(i);
    return element < uint64_t(kMaxViewports) ? uint32_t(element) : uint32_t(kMaxViewports);
}

void storeBox(GLContext* context, uint32_t index, const int32_t* box) {
    int32_t* stored = context->state.scissor.boxes[index];
    if (std::equal(box, box + 4, stored)) return;
    std::copy(box, box + 4, stored);
    stateMarkGroup(context, DIRTY_SCISSORS);
}

// An indexed scissor command first gives every viewport box 0, which
// glScissor alone has set so far.
void spreadBoxZero(GLContext* context) {
    ScissorState& s = context->state.scissor;
    if (s.boxesSpread) return;
    s.boxesSpread = 1;
    for (uint32_t i = 1; i < viewportCount(context); ++i) storeBox(context, i, s.boxes[0]);
}

void storeClipPlane(GLContext* context, uint32_t plane, const float* equation) {
    if (plane >= clipPlaneCount(context)) return;
    float* stored = context->state.transform.clipPlanes[plane];
    // A plane goes into eye coordinates by the inverse of the modelview.
    if (MatrixStackEntry* modelview = matrixCurrentEntry(context, kMatrixModelview))
        vec4TransformByInverse(context, stored, equation, modelview, false);
    else
        for (int i = 0; i < 4; ++i) stored[i] = equation[i];
    stateMarkClipPlane(context, plane, CLIP_PLANE_EQUATION);
}

}  // namespace

namespace {

// Whether the origin is kept within GL_VIEWPORT_BOUNDS_RANGE: in desktop GL,
// and in GL ES with its viewport arrays.
bool boundedOrigin(const GLContext* context) {
    static const ExtensionRecord* const esArrays = extFindByName("GL_OES_viewport_array");
    return desktop(context) || (esArrays && context->extensions.enabled[esArrays->index]);
}

// A viewport rectangle as stored: the origin within the bounds (desktop GL,
// GL ES viewport arrays), the size within the limits.
void clampViewport(const GLContext* context, float x, float y, float width, float height, float* v) {
    const GLLimits& l = context->limits;
    if (boundedOrigin(context)) {
        x = std::clamp(x, l.viewportBoundsMin, l.viewportBoundsMax);
        y = std::clamp(y, l.viewportBoundsMin, l.viewportBoundsMax);
    }
    v[0] = x;
    v[1] = y;
    v[2] = clampSize(width, l.maxViewportWidth);
    v[3] = clampSize(height, l.maxViewportHeight);
}

}  // namespace

void setViewportIndexed(GLContext* context, uint32_t index, float x, float y, float width, float height) {
    if (index >= kMaxViewports) return;
    clampViewport(context, x, y, width, height, context->state.viewport.viewports[index]);
    ViewportState& vs = context->state.viewport;
    if (index >= vs.usedViewportCount) vs.usedViewportCount = index + 1;
    stateMarkViewport(context, index, VIEWPORT_RECT);
}

// Every viewport takes the one rectangle: it is clamped once and copied.
void implViewport(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    const uint32_t count = viewportCount(context);
    float v[4];
    clampViewport(context, float(x), float(y), float(width), float(height), v);
    ViewportState& vs = context->state.viewport;
    for (uint32_t i = 0; i < count; ++i) std::copy(v, v + 4, vs.viewports[i]);
    stateMarkViewports(context, count, VIEWPORT_RECT);
    if (count > vs.usedViewportCount) vs.usedViewportCount = count;
}

void implViewportDefault(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    implViewport(context, x, y, width, height);
}

void implViewportIndexedf(GLContext* context, uint32_t index, float x, float y, float width, float height) {
    setViewportIndexed(context, index, x, y, width, height);
}

void implViewportIndexedfv(GLContext* context, uint32_t index, const float* v) {
    setViewportIndexed(context, index, v[0], v[1], v[2], v[3]);
}

void implViewportArrayv(GLContext* context, uint32_t first, int32_t count, const float* v) {
    if (count <= 0 || !v) return;
    for (int32_t i = 0; i < count; ++i) {
        const float* box = v + 4 * i;
        if (box[2] < 0 || box[3] < 0) return glRecordErrorIn(context, kGLInvalidValue);
        setViewportIndexed(context, arrayElement(first, i), box[0], box[1], box[2], box[3]);
    }
}

void setDepthRangeIndexed(GLContext* context, uint32_t index, double nearValue, double farValue) {
    if (index >= kMaxViewports) return;
    double* range = context->state.viewport.depthRanges[index];
    range[0] = nearValue;
    range[1] = farValue;
    stateMarkViewport(context, index, VIEWPORT_DEPTH_RANGE);
}

void implDepthRange(GLContext* context, double nearValue, double farValue) {
    const uint32_t count = viewportCount(context);
    for (uint32_t i = 0; i < count; ++i) setDepthRangeIndexed(context, i, clampUnit(nearValue), clampUnit(farValue));
}

void implDepthRangef(GLContext* context, float nearValue, float farValue) {
    implDepthRange(context, nearValue, farValue);
}

void implDepthRangex(GLContext* context, int32_t nearValue, int32_t farValue) {
    flushPendingVertices(context);
    implDepthRange(context, float(nearValue) * kFixedToFloat, float(farValue) * kFixedToFloat);
}

void implDepthRangeIndexed(GLContext* context, uint32_t index, double nearValue, double farValue) {
    setDepthRangeIndexed(context, index, clampUnit(nearValue), clampUnit(farValue));
}

void implDepthRangeArrayv(GLContext* context, uint32_t first, int32_t count, const double* v) {
    if (!v || count <= 0) return;
    for (int32_t i = 0; i < count; ++i)
        setDepthRangeIndexed(context, arrayElement(first, i), clampUnit(v[2 * i]), clampUnit(v[2 * i + 1]));
}

void implScissor(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    ScissorState& s = context->state.scissor;
    s.boxesSpread = 0;
    const int32_t box[4] = {x, y, width, height};
    storeBox(context, 0, box);
}

void implScissorDefault(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    implScissor(context, x, y, width, height);
}

void implScissorArrayv(GLContext* context, uint32_t first, int32_t count, const int32_t* boxes) {
    const bool checks = glChecksArguments(context);
    if (count < 0 || (checks && uint64_t(first) + uint64_t(count) > viewportCount(context)))
        return glRecordErrorIn(context, kGLInvalidValue);
    spreadBoxZero(context);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t* box = boxes + 4 * i;
        if (checks && (box[2] < 0 || box[3] < 0)) return glRecordErrorIn(context, kGLInvalidValue);
        // Unchecked, a box past the viewports has no place to go.
        const uint32_t element = arrayElement(first, i);
        if (element >= uint32_t(kMaxViewports)) return;
        storeBox(context, element, box);
    }
}

void implScissorIndexed(GLContext* context, uint32_t index, int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t box[4] = {x, y, width, height};
    implScissorArrayv(context, index, 1, box);
}

void implScissorIndexedv(GLContext* context, uint32_t index, const int32_t* v) {
    implScissorArrayv(context, index, 1, v);
}

void implClipPlane(GLContext* context, uint32_t plane, const double* equation) {
    const float e[4] = {float(equation[0]), float(equation[1]), float(equation[2]), float(equation[3])};
    storeClipPlane(context, plane - kGlClipPlane0, e);
}

void implClipPlanef(GLContext* context, uint32_t plane, const float* equation) {
    if (plane - kGlClipPlane0 >= clipPlaneCount(context)) return;
    flushPendingVertices(context);
    storeClipPlane(context, plane - kGlClipPlane0, equation);
}

void implClipPlanex(GLContext* context, uint32_t plane, const int32_t* equation) {
    if (plane - kGlClipPlane0 >= clipPlaneCount(context)) return;
    flushPendingVertices(context);
    float e[4];
    for (int i = 0; i < 4; ++i) e[i] = float(equation[i]) * kFixedToFloat;
    storeClipPlane(context, plane - kGlClipPlane0, e);
}

void implClipControl(GLContext* context, uint32_t origin, uint32_t depthMode) {
    ClipControlState& c = context->state.clipControl;
    if (c.origin != origin) {
        c.origin = origin;
        stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits, uint8_t(RASTER_CLIP_ORIGIN));
    }
    if (c.depthMode != depthMode) {
        c.depthMode = depthMode;
        stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits, uint8_t(RASTER_CLIP_DEPTH_MODE));
    }
}
