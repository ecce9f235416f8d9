// The clipped primitive functions: the members of the primitive table run
// when some vertex of the batch lies outside a plane. Each walks the batch
// primitive by primitive: wholly outside one plane is dropped, wholly
// inside is drawn directly, the rest goes through the clipper and its
// output is drawn. Four groups: vertex numbers in sequence or from the
// index list, times filled polygons or polygon mode GL_LINE.
#include "gl/swrast/swrast_clipped.h"

#include <GL/gl.h>

#include "gl/context/gl_context.h"
#include "gl/context/captured_vertex_stream.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_primitive_walk.h"
#include "gl/swrast/vertex_clip_state.h"

namespace {

enum class Kind { Lines, LineStrip, LineLoop, Triangles, TriangleStrip, TriangleFan, Polygon, Quads, QuadStrip };

struct ClippedFrame {
    GLContext* context;
    SwrastContext* s;
    VertexClipState* clip;
    PrimitiveWalk walk;
    bool lineMode;

    ClippedFrame(GLContext* context, bool indexed, bool lineMode)
        : context(context), s(swrastOf(context)), clip(s->clip), walk(context, indexed), lineMode(lineMode) {}

    uint32_t code(uint32_t n) const { return s->clipCodes[n] & kClipPlanesMask; }

    void setup(uint32_t provoking, bool polygon) {
        VertexClipState* c = clip;
        const PrimitiveSource& p = s->source;
        c->outVertexCount = c->outIndexCount = 0;
        c->layoutFlags = p.layout;
        c->clipCodes = s->clipCodes;
        c->vertexData = p.vertices;
        c->clipPositions = s->rawPositions;
        c->vertexStride = p.stride / 4;
        c->flatShading = context->state.lighting.shadeModel == GL_FLAT;
        c->enabledPlaneMask = context->state.enables.clipPlaneMask & 0x3F;
        c->provokingVertex = provoking;
        // The captured records carry back colours whenever two-sided
        // lighting is on; lines step over them and write them through, so
        // the output keeps the records' layout.
        (void)polygon;
        c->backColorsPresent = context->state.enables.lighting && context->state.lighting.lightModelTwoSide;
    }

    const float* outVertex(uint32_t index) const { return clip->outVertexBase + uint64_t(index) * clip->vertexStride; }

    // Draws what the clipper wrote and resets the output.
    void drawOutput(bool lines) {
        SwrastVertex* saved = s->currentVertex;
        if (clip->outIndexCount && clip->outVertexCount) {
            const uint32_t* idx = clip->outIndexBase;
            const uint8_t* flags = clip->outEdgeFlagBase;
            SwrastVertex v[3];
            if (lines) {
                for (uint32_t i = 0; i + 1 < clip->outIndexCount; i += 2) {
                    swrastSetupPrimitive(context, &v[0], outVertex(idx[i]), 1);
                    swrastSetupPrimitive(context, &v[1], outVertex(idx[i + 1]), 1);
                    s->currentVertex = &v[1];
                    s->lineFunction(context, &v[0], &v[1]);
                }
            } else {
                for (uint32_t i = 0; i + 2 < clip->outIndexCount; i += 3) {
                    for (int k = 0; k < 3; ++k)
                        swrastSetupPrimitive(context, &v[k], outVertex(idx[i + k]), flags[i + k]);
                    s->currentVertex = &v[2];
                    s->triangleEntry(context, &v[0], &v[1], &v[2]);
                }
            }
        }
        s->currentVertex = saved;
        clip->outVertexCount = clip->outIndexCount = 0;
    }
};

template <bool Indexed>
void pointsClipped(GLContext* context) {
    ClippedFrame f(context, Indexed, false);
    SwrastVertex v;
    for (uint32_t k = 0; k < f.walk.count; ++k) {
        uint32_t n;
        if (!f.walk.vertexNumber(k, &n) || f.code(n)) continue;
        swrastSetupPrimitive(context, &v, f.walk.packed(n), 1);
        f.s->currentVertex = &v;
        f.s->pointFunction(context, &v);
    }
}

template <Kind K, bool Indexed>
void linesClipped(GLContext* context) {
    ClippedFrame f(context, Indexed, false);
    const uint32_t c = f.walk.count;
    const uint32_t count = K == Kind::Lines ? c / 2 : (K == Kind::LineStrip ? (c < 2 ? 0 : c - 1) : c);
    if (!count) return;
    f.setup(1, false);
    if (K != Kind::Lines) swrastStartLineSequence(f.s);
    SwrastVertex v[2];
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t p0 = K == Kind::Lines ? 2 * k : k;
        const uint32_t p1 = K == Kind::Lines ? 2 * k + 1 : (K == Kind::LineLoop && k + 1 == c ? 0 : k + 1);
        uint32_t n0, n1;
        if (!f.walk.vertexNumber(p0, &n0) || !f.walk.vertexNumber(p1, &n1)) continue;
        if (f.code(n0) & f.code(n1)) continue;
        if (K == Kind::Lines) swrastStartLineSequence(f.s);
        if (!(f.code(n0) | f.code(n1))) {
            swrastSetupPrimitive(context, &v[0], f.walk.packed(n0), 1);
            swrastSetupPrimitive(context, &v[1], f.walk.packed(n1), 1);
            f.s->currentVertex = &v[1];
            f.s->lineFunction(context, &v[0], &v[1]);
            continue;
        }
        clip_line(f.clip, n0, n1);
        f.drawOutput(true);
    }
}

// Positions in the batch of primitive k's vertices, and its count.
template <Kind K>
uint32_t polygonCount(uint32_t c) {
    switch (K) {
    case Kind::Triangles: return c / 3;
    case Kind::Quads: return c / 4;
    case Kind::QuadStrip: return c < 4 ? 0 : c / 2 - 1;
    default: return c < 3 ? 0 : c - 2;
    }
}

template <Kind K>
void polygonPositions(uint32_t k, uint32_t* p) {
    switch (K) {
    case Kind::Triangles: p[0] = 3 * k, p[1] = 3 * k + 1, p[2] = 3 * k + 2; break;
    case Kind::TriangleStrip:
        if (k & 1)
            p[0] = k + 1, p[1] = k, p[2] = k + 2;
        else
            p[0] = k, p[1] = k + 1, p[2] = k + 2;
        break;
    case Kind::TriangleFan:
    case Kind::Polygon: p[0] = 0, p[1] = k + 1, p[2] = k + 2; break;
    case Kind::Quads: p[0] = 4 * k, p[1] = 4 * k + 1, p[2] = 4 * k + 2, p[3] = 4 * k + 3; break;
    default: p[0] = 2 * k, p[1] = 2 * k + 1, p[2] = 2 * k + 3, p[3] = 2 * k + 2; break;
    }
}

template <Kind K>
constexpr uint32_t provokingOf() {
    return K == Kind::Polygon ? 0 : (K == Kind::Quads ? 3 : 2);
}

constexpr bool quadKind(Kind k) { return k == Kind::Quads || k == Kind::QuadStrip; }

template <Kind K, bool Indexed, bool LineMode>
void polygonsClipped(GLContext* context) {
    ClippedFrame f(context, Indexed, LineMode);
    const uint32_t count = polygonCount<K>(f.walk.count);
    if (!count) return;
    f.setup(provokingOf<K>(), true);
    constexpr bool everyPrimitive = K == Kind::Triangles || K == Kind::Quads;
    if (LineMode && !everyPrimitive) f.s->stippleValid = 0;
    constexpr uint32_t corners = quadKind(K) ? 4 : 3;
    SwrastVertex v[4];
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t pos[4] = {}, n[4] = {};
        polygonPositions<K>(k, pos);
        bool named = true;
        for (uint32_t i = 0; i < corners; ++i) named = named && f.walk.vertexNumber(pos[i], &n[i]);
        if (!named) continue;
        uint32_t andCode = kClipPlanesMask, orCode = 0;
        for (uint32_t i = 0; i < corners; ++i) andCode &= f.code(n[i]), orCode |= f.code(n[i]);
        if (andCode) continue;
        if (LineMode && everyPrimitive) f.s->stippleValid = 0;
        // Edge flags: filled members draw every edge; in polygon mode
        // GL_LINE a polygon's fan diagonals stay hidden.
        uint8_t e[4];
        for (uint32_t i = 0; i < corners; ++i) e[i] = LineMode ? f.walk.edgeFlag(n[i]) : 1;
        if (LineMode && K == Kind::Polygon) {
            const bool last = k + 1 == count;
            if (k != 0) e[0] = 0;
            if (!last) e[2] = 0;
        }
        if (!orCode) {
            for (uint32_t i = 0; i < corners; ++i) swrastSetupPrimitive(context, &v[i], f.walk.packed(n[i]), e[i]);
            if (quadKind(K)) {
                // Two triangles, each ending with the provoking vertex; the
                // diagonal between them is hidden.
                SwrastVertex *a = &v[0], *b = &v[1], *c = &v[2], *d = &v[3];
                SwrastVertex *t0[3], *t1[3];
                SwrastVertex* hidden0;
                SwrastVertex* hidden1;
                if (K == Kind::Quads) {
                    // (4k, 4k+1, 4k+3) and (4k+1, 4k+2, 4k+3)
                    t0[0] = a, t0[1] = b, t0[2] = d, hidden0 = b;
                    t1[0] = b, t1[1] = c, t1[2] = d, hidden1 = d;
                } else {
                    // pos = (2k, 2k+1, 2k+3, 2k+2): (2k, 2k+1, 2k+3) and (2k+2, 2k, 2k+3)
                    t0[0] = a, t0[1] = b, t0[2] = c, hidden0 = c;
                    t1[0] = d, t1[1] = a, t1[2] = c, hidden1 = a;
                }
                int32_t saved = hidden0->edgeFlag;
                hidden0->edgeFlag = 0;
                f.s->currentVertex = t0[2];
                f.s->triangleEntry(context, t0[0], t0[1], t0[2]);
                hidden0->edgeFlag = saved;
                saved = hidden1->edgeFlag;
                hidden1->edgeFlag = 0;
                f.s->currentVertex = t1[2];
                f.s->triangleEntry(context, t1[0], t1[1], t1[2]);
                hidden1->edgeFlag = saved;
            } else {
                f.s->currentVertex = &v[provokingOf<K>()];
                f.s->triangleEntry(context, &v[0], &v[1], &v[2]);
            }
            continue;
        }
        if (LineMode)
            for (uint32_t i = 0; i < corners; ++i) f.clip->edgeFlags[i] = e[i];
        if (LineMode)
            clip_polygon_edges(f.clip, n[0], n[1], n[2], n[3], quadKind(K));
        else
            clip_polygon(f.clip, n[0], n[1], n[2], n[3], quadKind(K));
        f.drawOutput(false);
    }
    f.s->currentVertex = nullptr;
}

}  // namespace

#define SWRAST_MEMBERS(suffix, indexed)                                                                              \
    void swrastRenderPointsClipped##suffix(GLContext* c) { pointsClipped<indexed>(c); }                              \
    void swrastRenderLinesClipped##suffix(GLContext* c) { linesClipped<Kind::Lines, indexed>(c); }                   \
    void swrastRenderLineLoopClipped##suffix(GLContext* c) { linesClipped<Kind::LineLoop, indexed>(c); }             \
    void swrastRenderLineStripClipped##suffix(GLContext* c) { linesClipped<Kind::LineStrip, indexed>(c); }           \
    void swrastRenderTrianglesClipped##suffix(GLContext* c) { polygonsClipped<Kind::Triangles, indexed, false>(c); } \
    void swrastRenderTriangleStripClipped##suffix(GLContext* c) {                                                    \
        polygonsClipped<Kind::TriangleStrip, indexed, false>(c);                                                     \
    }                                                                                                                \
    void swrastRenderTriangleFanClipped##suffix(GLContext* c) {                                                      \
        polygonsClipped<Kind::TriangleFan, indexed, false>(c);                                                       \
    }                                                                                                                \
    void swrastRenderQuadsClipped##suffix(GLContext* c) { polygonsClipped<Kind::Quads, indexed, false>(c); }         \
    void swrastRenderQuadStripClipped##suffix(GLContext* c) { polygonsClipped<Kind::QuadStrip, indexed, false>(c); } \
    void swrastRenderPolygonClipped##suffix(GLContext* c) { polygonsClipped<Kind::Polygon, indexed, false>(c); }     \
    void swrastRenderTrianglesClippedLineMode##suffix(GLContext* c) {                                                \
        polygonsClipped<Kind::Triangles, indexed, true>(c);                                                          \
    }                                                                                                                \
    void swrastRenderTriangleStripClippedLineMode##suffix(GLContext* c) {                                            \
        polygonsClipped<Kind::TriangleStrip, indexed, true>(c);                                                      \
    }                                                                                                                \
    void swrastRenderTriangleFanClippedLineMode##suffix(GLContext* c) {                                              \
        polygonsClipped<Kind::TriangleFan, indexed, true>(c);                                                        \
    }                                                                                                                \
    void swrastRenderQuadsClippedLineMode##suffix(GLContext* c) { polygonsClipped<Kind::Quads, indexed, true>(c); }  \
    void swrastRenderQuadStripClippedLineMode##suffix(GLContext* c) {                                                \
        polygonsClipped<Kind::QuadStrip, indexed, true>(c);                                                          \
    }                                                                                                                \
    void swrastRenderPolygonClippedLineMode##suffix(GLContext* c) { polygonsClipped<Kind::Polygon, indexed, true>(c); }

SWRAST_MEMBERS(, false)
SWRAST_MEMBERS(Alt, true)
