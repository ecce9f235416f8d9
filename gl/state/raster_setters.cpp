// Point, line and polygon state, the polygon stipple, shade model and the
// GL ES 1.x fixed-point forms. Each setter stores, then marks what changed;
// the ones that say so first draw what vertices are held back.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/pixel/pixel_unpack.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/state/state_setters.h"
#include "gl/context/room_hooks.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr float kFixedToFloat = 1.52587890625e-05f;  // 2^-16
constexpr uint32_t kGlFill = 0x1B02;
constexpr uint32_t kGlTriangleStrip = 5, kGlTriangleFan = 6, kGlQuadStrip = 8, kGlPolygon = 9;
constexpr uint32_t kGlPointSizeMin = 0x8126;
constexpr uint32_t kGlPointSizeMax = 0x8127;
constexpr uint32_t kGlPointFadeThresholdSize = 0x8128;
constexpr uint32_t kGlPointDistanceAttenuation = 0x8129;
constexpr uint32_t kGlPointSpriteCoordOrigin = 0x8CA0;
constexpr uint32_t kGlLowerLeft = 0x8CA1;
constexpr uint32_t kGlUpperLeft = 0x8CA2;
constexpr uint32_t kGlColorIndex = 0x1900;
constexpr uint32_t kGlBitmap = 0x1A00;
constexpr size_t kStippleBytes = 128;

float fixedToFloat(int32_t value) { return float(value) * kFixedToFloat; }

void markPoint(GLContext* context, uint16_t bits) { stateMark(context, DIRTY_POINT, &StateDirtySet::pointBits, bits); }
void markLine(GLContext* context, uint8_t bits) { stateMark(context, DIRTY_LINE, &StateDirtySet::lineBits, bits); }
void markPolygon(GLContext* context, uint16_t bits) {
    stateMark(context, DIRTY_POLYGON, &StateDirtySet::polygonBits, bits);
}

// Integer part of value + 0.5, the sum formed in double precision.
float roundHalfUp(float value) { return float(std::trunc(double(value) + 0.5)); }

float snap(float value, float minimum, float maximum, float granularity) {
    if (value <= minimum) return minimum;
    if (value >= maximum) return maximum;
    if (!(granularity > 0)) return value;
    const float q = (value - minimum) / granularity;
    const float n = float(std::trunc(double(q) + 0.5));
    return std::fma(granularity, n, minimum);
}

bool crossesOne(float before, float after) { return (after > 1.0f) != (before > 1.0f); }

void storePointSize(GLContext* context, float size, bool markCrossing) {
    PointState& p = context->state.point;
    const float before = p.size;
    p.size = size;
    p.roundedSize = roundHalfUp(size);
    uint16_t bits = POINT_SIZE;
    if (markCrossing && crossesOne(before, size)) bits |= POINT_SIZE_CROSSED_ONE;
    markPoint(context, bits);
}

void storeLineWidth(GLContext* context, float width) {
    LineState& l = context->state.line;
    l.width = width;
    // Any accepted width rounds (a huge or infinite one to the largest
    // count); not a number rounds to one.
    const double rounded = std::trunc(double(width) + 0.5);
    l.roundedWidth = !(width >= 1.0f) ? 1 : rounded >= double(INT32_MAX) ? INT32_MAX : int32_t(rounded);
    l.hwWidth = limitsSnapLineWidth(&context->limits, width);
}

void storePolygonOffset(GLContext* context, float factor, float units, float clamp) {
    PolygonState& p = context->state.polygon;
    p.offsetFactor = factor;
    p.offsetUnits = units;
    p.offsetClamp = clamp;
    markPolygon(context, POLYGON_OFFSET);
}

// One fixed-point point parameter; false for an unknown pname.
bool setPointParameterx(GLContext* context, uint32_t pname, const int32_t* params, bool vector) {
    PointState& p = context->state.point;
    const float v = fixedToFloat(params[0]);
    switch (pname) {
    case kGlPointSizeMin:
        if (v < 0) return glRecordErrorIn(context, kGLInvalidValue), true;
        p.sizeMin = v;  // as given, as the float form keeps it
        markPoint(context, POINT_SIZE_MIN);
        return true;
    case kGlPointSizeMax:
        if (v < 0) return glRecordErrorIn(context, kGLInvalidValue), true;
        p.sizeMax = v < context->limits.pointSizeMax ? v : context->limits.pointSizeMax;
        markPoint(context, POINT_SIZE_MAX);
        return true;
    case kGlPointFadeThresholdSize:
        if (v < 0) return glRecordErrorIn(context, kGLInvalidValue), true;
        p.fadeThresholdSize = v;
        markPoint(context, POINT_FADE_THRESHOLD);
        return true;
    case kGlPointSpriteCoordOrigin:
        // The enum itself, not scaled.
        if (uint32_t(params[0]) != kGlLowerLeft && uint32_t(params[0]) != kGlUpperLeft)
            return glRecordErrorIn(context, kGLInvalidValue), true;
        p.spriteCoordOrigin = uint32_t(params[0]);
        markPoint(context, POINT_SPRITE_ORIGIN);
        return true;
    case kGlPointDistanceAttenuation:
        if (!vector) return false;
        for (int i = 0; i < 3; ++i) p.distanceAttenuation[i] = fixedToFloat(params[i]);
        markPoint(context, POINT_DISTANCE_ATTENUATION);
        return true;
    default: return false;
    }
}

// The pattern of the bound pixel-unpack buffer at the offset: mapped for the
// read; null (the command ends silently) when the name has no buffer.
const uint8_t* mapUnpackBuffer(GLContext* context, const uint8_t* offset, BufferObject** mapped) {
    *mapped = nullptr;
    const uint32_t name = unpackBufferNameInForce(context);
    if (name == 0) return offset;
    void* object = nullptr;
    if (!context->names.buffers || !nameTableLookup(context, context->names.buffers, name, &object) || !object)
        return nullptr;
    auto* buffer = static_cast<BufferObject*>(object);
    buffer->mapOffset = 0;
    buffer->mapLength = buffer->size;
    auto* base = static_cast<uint8_t*>(context->hooks.MapBuffer(context, buffer));
    if (!base) return nullptr;
    *mapped = buffer;
    return base + reinterpret_cast<uintptr_t>(offset);
}

}  // namespace

float limitsSnapLineWidth(const GLLimits* limits, float width) {
    return snap(width, limits->lineWidthMin, limits->lineWidthMax, limits->lineWidthGranularity);
}

float limitsSnapPointSize(const GLLimits* limits, float size) {
    return snap(size, limits->pointSizeMin, limits->pointSizeMax, limits->pointSizeGranularity);
}

void implPointSize(GLContext* context, float size) {
    if (context->state.point.size == size) return;
    storePointSize(context, size, true);
}

void implPointSizex(GLContext* context, int32_t size) {
    if (size <= 0) return glRecordErrorIn(context, kGLInvalidValue);
    const float v = fixedToFloat(size);
    if (context->state.point.size == v) return;
    flushPendingVertices(context);
    storePointSize(context, v, false);
}

void implPointParameterx(GLContext* context, uint32_t pname, int32_t param) {
    flushPendingVertices(context);
    if (!setPointParameterx(context, pname, &param, false)) glRecordErrorIn(context, kGLInvalidEnum);
}

void implPointParameterxv(GLContext* context, uint32_t pname, const int32_t* params) {
    flushPendingVertices(context);
    if (!setPointParameterx(context, pname, params, true)) glRecordErrorIn(context, kGLInvalidEnum);
}

void implLineWidth(GLContext* context, float width) {
    if (context->state.line.width == width) return;
    storeLineWidth(context, width);
    markLine(context, LINE_WIDTH);
}

void implLineWidthx(GLContext* context, int32_t width) {
    if (width <= 0) return glRecordErrorIn(context, kGLInvalidValue);
    const float v = fixedToFloat(width);
    const float before = context->state.line.width;
    if (before == v) return;
    flushPendingVertices(context);
    storeLineWidth(context, v);
    markLine(context, uint8_t(LINE_WIDTH | (crossesOne(before, v) ? LINE_WIDTH_CROSSED_ONE : 0)));
}

void implLineStipple(GLContext* context, int32_t factor, uint16_t pattern) {
    LineState& l = context->state.line;
    const uint16_t repeat = uint16_t(factor <= 0 ? 1 : factor >= 256 ? 255 : factor);
    if (l.stippleRepeat == repeat && l.stipplePattern == pattern) return;
    l.stippleRepeat = repeat;
    l.stipplePattern = pattern;
    markLine(context, LINE_STIPPLE_PATTERN);
    setPendingWriteMaskBits(context, context->state.enables.lineStipple && pattern != 0xFFFF, kPendingLineStipple);
    updatePendingMaskFlags(context, kPendingMaskWord);
}

void implPolygonMode(GLContext* context) {
    PolygonState& p = context->state.polygon;
    p.bothFill = p.frontMode == kGlFill && p.backMode == kGlFill;
    if (VertexArrayContext* arrays = context->modules.vertexArrays; arrays && arrays->vcacheBatch.active) {
        // A batch recorded for the other fill state restarts.
        const VcacheBatchState& batch = arrays->vcacheBatch;
        const bool filled = batch.mode == kGlTriangleStrip || batch.mode == kGlTriangleFan ||
                            batch.mode == kGlQuadStrip || batch.mode == kGlPolygon;
        if (filled ? batch.fill != p.bothFill : batch.fill != 0) gRoomHooks.immResetBatch(context, 0);
    }
    markPolygon(context, POLYGON_MODES);
    armLazyDrawValidation(context);
}

void implCullFace(GLContext* context, uint32_t mode) {
    if (context->state.polygon.cullFaceMode == mode) return;
    context->state.polygon.cullFaceMode = mode;
    markPolygon(context, POLYGON_CULL_FACE_MODE);
}

void implFrontFace(GLContext* context, uint32_t mode) {
    if (context->state.polygon.frontFace == mode) return;
    context->state.polygon.frontFace = mode;
    markPolygon(context, POLYGON_FRONT_FACE);
}

void implPolygonOffset(GLContext* context, float factor, float units) {
    const PolygonState& p = context->state.polygon;
    if (p.offsetFactor == factor && p.offsetUnits == units) return;
    storePolygonOffset(context, factor, units, p.offsetClamp);
}

void implPolygonOffsetx(GLContext* context, int32_t factor, int32_t units) {
    const PolygonState& p = context->state.polygon;
    const float f = fixedToFloat(factor), u = fixedToFloat(units);
    if (p.offsetFactor == f && p.offsetUnits == u) return;
    flushPendingVertices(context);
    storePolygonOffset(context, f, u, p.offsetClamp);
}

void implPolygonOffsetClamp(GLContext* context, float factor, float units, float clamp) {
    const PolygonState& p = context->state.polygon;
    if (p.offsetFactor == factor && p.offsetUnits == units && p.offsetClamp == clamp) return;
    storePolygonOffset(context, factor, units, clamp);
}

void implPolygonStipple(GLContext* context, const uint8_t* pattern) {
    BufferObject* mapped = nullptr;
    const uint8_t* source = mapUnpackBuffer(context, pattern, &mapped);
    if (!source) return;
    uint8_t unpacked[kStippleBytes] = {};
    copyClientImage2DCompact(context, 32, 32, kGlColorIndex, kGlBitmap, source, unpacked);
    uint8_t* stored = context->state.polygonStipple.pattern;
    if (std::memcmp(stored, unpacked, kStippleBytes) != 0) {
        flushPendingVertices(context);
        std::memcpy(stored, unpacked, kStippleBytes);
        markPolygon(context, POLYGON_STIPPLE_PATTERN);
    }
    if (mapped) context->hooks.UnmapBuffer(context, mapped);
}

void implShadeModel(GLContext* context, uint32_t mode) {
    if (context->state.lighting.shadeModel == mode) return;
    context->state.lighting.shadeModel = mode;
    stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, uint32_t(LIGHTING_SHADE_MODEL));
}
