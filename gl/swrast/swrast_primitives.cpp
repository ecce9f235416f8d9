// Primitive dispatch: the captured draw is described in the PrimitiveSource,
// one of 60 primitive functions is chosen by clipping, indexing, polygon
// mode and primitive type, and the unclipped ones (the first 20) walk the
// vertices and hand points, lines and triangles to the functions the
// choosers installed.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <utility>

#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/gl_context.h"

#include "gl/context/captured_vertex_stream.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_clipped.h"
#include "gl/swrast/raster_pos.h"
#include "gl/swrast/swrast_primitive_walk.h"
#include "gl/swrast/swrast_validate.h"
#include "gl/swrast/vertex_clip_state.h"

namespace {

bool lineMode(const GLContext* context) {
    return context->state.polygon.frontMode == GL_LINE || context->state.polygon.backMode == GL_LINE;
}

}  // namespace

void swrastStartLineSequence(SwrastContext* s) { s->stippleValid = (s->features & SWRAST_LINE_STIPPLE) ? 0 : 1; }

// The Parts' choice takes the edge-keeping members for GL_LINE alone; with
// GL_POINT the filled members would write a clipped polygon's fan vertices
// once per triangle and the vertices made along a clip plane as points.
bool swrastOutlineMode(const GLContext* context) {
    const PolygonState& p = context->state.polygon;
    return p.frontMode == GL_LINE || p.backMode == GL_LINE || p.frontMode == GL_POINT || p.backMode == GL_POINT;
}

namespace {

bool twoSidedLighting(const GLContext* context) {
    return context->state.enables.lighting && context->state.lighting.lightModelTwoSide;
}

// The bytes a packed vertex must hold for the layout the capture names.
uint32_t requiredStride(const CapturedVertexStream& c, bool twoSide) {
    uint32_t bytes = 16;
    if (c.hasPointSize) bytes += 4;
    if (c.hasColor) bytes += twoSide ? 32 : 16;
    if (c.hasSecondaryColor) bytes += twoSide ? 32 : 16;
    if (c.hasFogCoord) bytes += 4;
    for (int u = 0; u < kCaptureTexUnits && c.hasTexUnit[u]; ++u) bytes += 4 * c.texComponents[u];
    return bytes;
}

void addAttribute(PrimitiveSource& p, uint32_t offset, uint32_t components) {
    AttributeDescriptor& d = p.attributes[p.attributeCount++];
    d.offset = offset;
    d.components = components;
    d.type = GL_FLOAT;
}

// ---- The unclipped members ------------------------------------------------------

template <bool Indexed>
void renderPoints(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    SwrastVertex v;
    w.s->currentVertex = &v;
    for (uint32_t k = 0; k < w.count; ++k)
        if (w.fetch(&v, k)) w.s->pointFunction(context, &v);
}

template <bool Indexed>
void renderLines(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    SwrastVertex a, b;
    w.s->currentVertex = &b;
    for (uint32_t k = 0; k + 1 < w.count; k += 2) {
        swrastStartLineSequence(w.s);
        if (w.fetch(&a, k) && w.fetch(&b, k + 1)) w.s->lineFunction(context, &a, &b);
    }
}

template <bool Indexed, bool Loop>
void renderLineStrip(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    if (w.count == 0 || (!Loop && w.count < 2)) return;
    SwrastVertex v[2], first;
    swrastStartLineSequence(w.s);
    bool have = w.fetch(&v[0], 0);
    if (Loop) first = v[0];
    for (uint32_t k = 1; k < w.count; ++k) {
        SwrastVertex* prev = &v[(k - 1) & 1];
        SwrastVertex* cur = &v[k & 1];
        const bool next = w.fetch(cur, k);
        prev->colorInUse = prev->color;
        w.s->currentVertex = cur;
        if (have && next) w.s->lineFunction(context, prev, cur);
        have = next;
    }
    if (Loop && w.count >= 1 && w.fetch(&first, 0)) {
        SwrastVertex last;
        if (w.fetch(&last, w.count - 1)) {
            w.s->currentVertex = &first;
            w.s->lineFunction(context, &last, &first);
        }
    }
    w.s->currentVertex = nullptr;
}

// One triangle with some edge flags hidden for the call.
void triangle(GLContext* context, SwrastContext* s, SwrastVertex* a, SwrastVertex* b, SwrastVertex* c,
              SwrastVertex* provoking, bool hideA, bool hideB, bool hideC) {
    const int32_t fa = a->edgeFlag, fb = b->edgeFlag, fc = c->edgeFlag;
    if (hideA) a->edgeFlag = 0;
    if (hideB) b->edgeFlag = 0;
    if (hideC) c->edgeFlag = 0;
    s->currentVertex = provoking;
    s->triangleEntry(context, a, b, c);
    a->edgeFlag = fa;
    b->edgeFlag = fb;
    c->edgeFlag = fc;
}

template <bool Indexed>
void renderTriangles(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    const bool outline = lineMode(context);
    SwrastVertex v[3];
    for (uint32_t k = 0; k + 2 < w.count; k += 3) {
        if (outline) w.s->stippleValid = 0;
        if (w.fetch(&v[0], k) && w.fetch(&v[1], k + 1) && w.fetch(&v[2], k + 2))
            triangle(context, w.s, &v[0], &v[1], &v[2], &v[2], false, false, false);
    }
}

template <bool Indexed>
void renderTriangleStrip(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    if (w.count < 3) return;
    if (lineMode(context)) w.s->stippleValid = 0;
    SwrastVertex v[3];
    SwrastVertex *a = &v[0], *b = &v[1], *c = &v[2];
    bool haveA = w.fetch(a, 0), haveB = w.fetch(b, 1);
    for (uint32_t k = 2; k < w.count; ++k) {
        bool haveC = w.fetch(c, k);
        const bool even = (k & 1) == 0;
        const bool last = k + 1 == w.count;
        if (haveA && haveB && haveC) triangle(context, w.s, a, b, c, c, false, even && !last, !even && !last);
        // The new vertex takes the place of a after an even step, of b
        // after an odd one, which keeps the winding of every triangle.
        if (even) {
            std::swap(a, c);
            std::swap(haveA, haveC);
        } else {
            std::swap(b, c);
            std::swap(haveB, haveC);
        }
    }
    w.s->currentVertex = nullptr;
}

template <bool Indexed, bool Polygon>
void renderFan(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    if (w.count < 3) return;
    if (lineMode(context)) w.s->stippleValid = 0;
    SwrastVertex first, v[2];
    const bool haveFirst = w.fetch(&first, 0);
    bool havePrev = w.fetch(&v[1], 1);
    for (uint32_t k = 2; k < w.count; ++k) {
        SwrastVertex* prev = &v[(k - 1) & 1];
        SwrastVertex* cur = &v[k & 1];
        const bool haveCur = w.fetch(cur, k);
        const bool last = k + 1 == w.count;
        if (haveFirst && havePrev && haveCur) {
            if (Polygon)
                triangle(context, w.s, &first, prev, cur, &first, k != 2, false, !last);
            else
                triangle(context, w.s, &first, prev, cur, cur, false, false, !last);
        }
        havePrev = haveCur;
    }
    w.s->currentVertex = nullptr;
}

template <bool Indexed>
void renderQuads(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    const bool outline = lineMode(context);
    SwrastVertex v[4];
    for (uint32_t k = 0; k + 3 < w.count; k += 4) {
        if (outline) w.s->stippleValid = 0;
        if (!(w.fetch(&v[0], k) && w.fetch(&v[1], k + 1) && w.fetch(&v[2], k + 2) && w.fetch(&v[3], k + 3))) continue;
        triangle(context, w.s, &v[0], &v[1], &v[3], &v[3], false, true, false);
        triangle(context, w.s, &v[1], &v[2], &v[3], &v[3], false, false, true);
    }
}

template <bool Indexed>
void renderQuadStrip(GLContext* context) {
    PrimitiveWalk w(context, Indexed);
    if (w.count < 4) return;
    if (lineMode(context)) w.s->stippleValid = 0;
    SwrastVertex v[4];
    const uint32_t quads = w.count / 2 - 1;
    for (uint32_t q = 0; q < quads; ++q) {
        const uint32_t k = 2 * q;
        if (!(w.fetch(&v[0], k) && w.fetch(&v[1], k + 1) && w.fetch(&v[2], k + 2) && w.fetch(&v[3], k + 3))) continue;
        const bool last = q + 1 == quads;
        triangle(context, w.s, &v[0], &v[1], &v[3], &v[3], false, false, true);
        triangle(context, w.s, &v[2], &v[0], &v[3], &v[3], false, true, !last);
    }
    w.s->currentVertex = nullptr;
}

}  // namespace

void swrastNoopPrimitive(GLContext*) {}

const SwrastPrimitiveFunction swrastPrimitiveTable[60] = {
    // Group 0: no vertex outside, non-indexed.
    renderPoints<false>,
    renderLines<false>,
    renderLineStrip<false, true>,
    renderLineStrip<false, false>,
    renderTriangles<false>,
    renderTriangleStrip<false>,
    renderFan<false, false>,
    renderQuads<false>,
    renderQuadStrip<false>,
    renderFan<false, true>,
    // Group 1: no vertex outside, indexed.
    renderPoints<true>,
    renderLines<true>,
    renderLineStrip<true, true>,
    renderLineStrip<true, false>,
    renderTriangles<true>,
    renderTriangleStrip<true>,
    renderFan<true, false>,
    renderQuads<true>,
    renderQuadStrip<true>,
    renderFan<true, true>,
    // Group 2: some vertex outside, non-indexed.
    swrastRenderPointsClipped,
    swrastRenderLinesClipped,
    swrastRenderLineLoopClipped,
    swrastRenderLineStripClipped,
    swrastRenderTrianglesClipped,
    swrastRenderTriangleStripClipped,
    swrastRenderTriangleFanClipped,
    swrastRenderQuadsClipped,
    swrastRenderQuadStripClipped,
    swrastRenderPolygonClipped,
    // Group 3: some vertex outside, indexed.
    swrastRenderPointsClippedAlt,
    swrastRenderLinesClippedAlt,
    swrastRenderLineLoopClippedAlt,
    swrastRenderLineStripClippedAlt,
    swrastRenderTrianglesClippedAlt,
    swrastRenderTriangleStripClippedAlt,
    swrastRenderTriangleFanClippedAlt,
    swrastRenderQuadsClippedAlt,
    swrastRenderQuadStripClippedAlt,
    swrastRenderPolygonClippedAlt,
    // Group 4: some vertex outside, non-indexed, a face in GL_LINE or GL_POINT.
    swrastRenderPointsClipped,
    swrastRenderLinesClipped,
    swrastRenderLineLoopClipped,
    swrastRenderLineStripClipped,
    swrastRenderTrianglesClippedLineMode,
    swrastRenderTriangleStripClippedLineMode,
    swrastRenderTriangleFanClippedLineMode,
    swrastRenderQuadsClippedLineMode,
    swrastRenderQuadStripClippedLineMode,
    swrastRenderPolygonClippedLineMode,
    // Group 5: the same, indexed.
    swrastRenderPointsClippedAlt,
    swrastRenderLinesClippedAlt,
    swrastRenderLineLoopClippedAlt,
    swrastRenderLineStripClippedAlt,
    swrastRenderTrianglesClippedLineModeAlt,
    swrastRenderTriangleStripClippedLineModeAlt,
    swrastRenderTriangleFanClippedLineModeAlt,
    swrastRenderQuadsClippedLineModeAlt,
    swrastRenderQuadStripClippedLineModeAlt,
    swrastRenderPolygonClippedLineModeAlt,
};

intptr_t swrastChooseRenderFunction(GLContext* context, uint32_t primitive) {
    SwrastContext* s = swrastOf(context);
    if (!s) return 0;
    s->primitiveFunction = swrastNoopPrimitive;
    // Selection and feedback write their records whatever framebuffer is
    // bound: they draw no pixels.
    if (context->swDirty.groups) swrast_validate_state(context);
    if (!swrastSetupPrimitives(context)) return 0;
    swrastSelectPrimitiveFunction(context, primitive);
    return 0;
}

namespace {

// The indices of the draw from the bound element buffer, at the draw's
// offset, into the source's own copy; false when the buffer does not hold
// them all (the draw then names no vertex) or no memory is left.
bool readBufferIndices(GLContext* context, PrimitiveSource& p) {
    const DrawDescription& d = context->draw;
    const VertexArrayState* va = currentVertexArray(context);
    BufferObject* buffer = va ? va->elementBuffer : nullptr;
    if (!buffer || !context->hooks.GetBufferSubData) return false;
    const uint64_t offset = d.indexOffsets ? d.indexOffsets[0] : uint64_t(reinterpret_cast<uintptr_t>(d.indices));
    const uint64_t bytes = uint64_t(p.indexCount) * p.indexSize;
    if (buffer->size < 0 || offset > uint64_t(buffer->size) || bytes > uint64_t(buffer->size) - offset) return false;
    if (bytes > p.bufferIndexRoom) {
        auto* grown = static_cast<uint8_t*>(realloc(p.bufferIndices, size_t(bytes)));
        if (!grown) return false;
        p.bufferIndices = grown;
        p.bufferIndexRoom = bytes;
    }
    context->hooks.GetBufferSubData(context, buffer, int64_t(offset), int64_t(bytes), p.bufferIndices);
    p.indices = p.bufferIndices;
    return true;
}

}  // namespace

// A capture whose packed vertices are smaller than its layout says, or
// whose counts and pointers do not agree, is not read at all.
bool swrastSetupPrimitives(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    const CapturedVertexStream& c = context->capture;
    if (!s || !c.valid) return false;
    s->clipAnd = c.clipAnd;
    s->clipOr = c.clipOr;
    s->clipCodes = c.clipCodes;
    if (c.clipAnd) return true;
    const bool twoSide = twoSidedLighting(context);
    // The clipper writes a clipped polygon's vertices at this stride into
    // its output buffer, which holds a full list of them.
    constexpr uint32_t kLargestStride = kClipOutVertexBytes / kClipListEntries;
    if (!c.vertices || !c.clipCodes || c.stride % 4 || c.stride > kLargestStride ||
        c.stride < requiredStride(c, twoSide) || c.stride < clipLayoutBytes(c.layout, twoSide)) {
        s->clipAnd = kClipPlanesMask;
        return true;
    }
    PrimitiveSource& p = s->source;
    p.layout = c.layout;
    const DrawDescription& d = context->draw;
    p.edgeFlags = d.edgeFlags;
    p.baseVertex = 0;
    if (d.indexCountPtr) {
        p.sequential = 0;
        p.baseVertex = d.baseVertexPtr ? d.baseVertexPtr[0] : 0;
        p.indexCount = *d.indexCountPtr > 0 ? uint32_t(*d.indexCountPtr) : 0;
        p.indices = static_cast<const uint8_t*>(d.indices);
        switch (d.indexType) {
        case GL_UNSIGNED_BYTE: p.indexSize = 1; break;
        case GL_UNSIGNED_SHORT: p.indexSize = 2; break;
        case GL_UNSIGNED_INT: p.indexSize = 4; break;
        default: break;
        }
        if (!p.indexSize) p.indexCount = 0;
        // Indices in the element buffer object are read from it, through
        // the buffer's own read.
        if (d.indexBuffer && p.indexCount && !readBufferIndices(context, p)) p.indexCount = 0;
    } else {
        p.sequential = 1;
        p.indexCount = 0;
    }
    p.vertexCount = c.vertexCount;
    p.one = 1;
    p.vertices = c.vertices;
    p.stride = c.stride;
    p.attributeCount = 0;
    addAttribute(p, 0, 4);
    uint32_t flags = kUnpackPosition;
    if (c.hasPointSize) addAttribute(p, c.pointSizeOffset, 1), flags |= kUnpackPointSize;
    if (c.hasColor) addAttribute(p, c.colorOffset, 4), flags |= kUnpackColor;
    if (c.hasSecondaryColor) addAttribute(p, c.secondaryColorOffset, 4), flags |= kUnpackSecondaryColor;
    if (twoSide) {
        if (c.hasColor) addAttribute(p, c.backColorOffset, 4);
        if (c.hasSecondaryColor) addAttribute(p, c.backSecondaryColorOffset, 4);
    }
    if (c.hasFogCoord) addAttribute(p, c.fogCoordOffset, 1), flags |= kUnpackFogCoord;
    uint32_t units = 0;
    for (; units < kCaptureTexUnits && c.hasTexUnit[units]; ++units) {
        const uint32_t n = c.texComponents[units] < 1 ? 1 : (c.texComponents[units] > 4 ? 4 : c.texComponents[units]);
        addAttribute(p, c.texOffset[units], n);
        flags |= (kUnpackTexUnit0 << units) | ((n - 1) << (kUnpackTexCountShift + 2 * units));
    }
    p.texUnits = units;
    p.unpackFlags = flags;
    s->rawPositions = (c.status & kCaptureRawCopy) ? c.rawPositions : nullptr;
    return true;
}

void swrastSelectPrimitiveFunction(GLContext* context, uint32_t primitive) {
    SwrastContext* s = swrastOf(context);
    // Only GL_POINTS to GL_POLYGON have primitive functions.
    if (s->clipAnd || primitive > GL_POLYGON) {
        s->primitiveFunction = swrastNoopPrimitive;
        return;
    }
    s->features |= SWRAST_OWNERSHIP_TEST;
    const uint32_t indexed = s->source.sequential ? 0 : 1;
    uint32_t index = primitive + 10 * indexed;
    if (s->clipOr) index += 20 + 20 * (swrastOutlineMode(context) ? 1 : 0);
    s->primitiveFunction = swrastPrimitiveTable[index];
}

void swrastSetupPrimitive(GLContext* context, SwrastVertex* v, const float* packed, uint8_t edgeFlag) {
    const PrimitiveSource& p = swrastOf(context)->source;
    const uint32_t flags = p.unpackFlags;
    const float* f = packed;
    v->edgeFlag = int32_t(int8_t(edgeFlag));
    for (int i = 0; i < 4; ++i) v->position[i] = *f++;
    v->clipW = 1.0f / v->position[3];
    if (flags & kUnpackPointSize) v->pointSize = *f++;
    // A vertex stage that writes no colour left the current colour to the
    // fragments as a constant (the fixed-function stage does so without
    // lighting): the vertex takes it, clamped as a written colour is, or
    // the initial current colours without current values.
    v->colorInUse = v->color;
    v->secondaryInUse = v->secondaryColor;
    const CurrentAttribSlot* current = context->state.current.attribs;
    const auto currentOf = [current](int slot, int i, float initial) {
        if (!current) return initial;
        const CurrentAttribSlot& a = current[slot];
        const float value = i == 0 ? a.x : i == 1 ? a.y : i == 2 ? a.z : a.w;
        return std::clamp(value, 0.0f, 1.0f);
    };
    for (int i = 0; i < 4; ++i) {
        const float color = (flags & kUnpackColor) ? f[i] : currentOf(kCurrentAttribColor, i, 1.0f);
        v->color[i] = v->backColor[i] = color;
    }
    if (flags & kUnpackColor) f += 4;
    for (int i = 0; i < 4; ++i) {
        const float secondary =
            (flags & kUnpackSecondaryColor) ? f[i] : currentOf(kCurrentAttribSecondaryColor, i, i == 3 ? 1.0f : 0.0f);
        v->secondaryColor[i] = v->backSecondaryColor[i] = secondary;
    }
    if (flags & kUnpackSecondaryColor) f += 4;
    if (twoSidedLighting(context)) {
        if (flags & kUnpackColor)
            for (float& c : v->backColor) c = *f++;
        if (flags & kUnpackSecondaryColor)
            for (float& c : v->backSecondaryColor) c = *f++;
    }
    if (flags & kUnpackFogCoord) {
        if (context->state.enables.fog) v->fogCoord = *f;
        ++f;
    }
    for (uint32_t u = 0; u < 8; ++u) {
        float* t = v->texCoords[u];
        if (u >= p.texUnits) {
            t[0] = t[1] = t[2] = 0.0f;
            t[3] = 1.0f;
            continue;
        }
        const uint32_t n = ((flags >> (kUnpackTexCountShift + 2 * u)) & 3) + 1;
        for (uint32_t i = 0; i < 4; ++i) t[i] = i < n ? f[i] : (i == 3 ? 1.0f : 0.0f);
        f += n;
    }
}

void swrastRenderPrimitives(GLContext* context, const float*) {
    if (!swrastOf(context)) return;
    if (context->swDirty.groups) swrast_validate_state(context);
    if (swrastSetupPrimitives(context)) swrastFinishRasterPos(context);
}

void swrastFinishRasterPos(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    CurrentState& c = context->state.current;
    if (s->clipAnd || context->capture.vertexCount == 0) {
        c.rasterPosValid = 0;
        return;
    }
    SwrastVertex v;
    v.fogCoord = c.rasterDistance;
    v.pointSize = c.rasterPointSize;
    swrastSetupPrimitive(context, &v, s->source.vertices, 0);
    c.rasterPos[0] = v.position[0];
    c.rasterPos[1] = v.position[1];
    c.rasterPos[2] = rasterDepthClamped(context, v.position[2]);
    c.rasterPos[3] = v.clipW;
    c.rasterColor[0] = {v.color[0], v.color[1], v.color[2], v.color[3]};
    c.rasterColor[1] = {v.backColor[0], v.backColor[1], v.backColor[2], v.backColor[3]};
    c.rasterSecondaryColor[0] = {v.secondaryColor[0], v.secondaryColor[1], v.secondaryColor[2], v.secondaryColor[3]};
    c.rasterSecondaryColor[1] = {v.backSecondaryColor[0], v.backSecondaryColor[1], v.backSecondaryColor[2],
                                 v.backSecondaryColor[3]};
    for (int u = 0; u < 8; ++u)
        c.rasterTexCoords[u] = {v.texCoords[u][0], v.texCoords[u][1], v.texCoords[u][2], v.texCoords[u][3]};
    c.rasterDistance = v.fogCoord;
    // A vertex shader or program gives the raster distance its fog output,
    // fog on or off; the unpacking takes that output only while fog is on.
    const CapturedVertexStream& capture = context->capture;
    if (capture.hasFogCoord)
        std::memcpy(&c.rasterDistance, reinterpret_cast<const uint8_t*>(s->source.vertices) + capture.fogCoordOffset,
                    sizeof(float));
    c.rasterPointSize = v.pointSize;
    if (s->rawPositions)
        for (int i = 0; i < 4; ++i) c.rasterClipPos[i] = s->rawPositions[i];
    c.rasterPosValid = 1;
    if (context->renderMode == GL_SELECT) swrastSelectHitVertex(context, &v);
}
