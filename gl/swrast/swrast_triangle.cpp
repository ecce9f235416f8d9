// Triangles: the entry decides the face, culls, selects the colours of the
// face and hands the triangle to the polygon mode's function; the fill
// walks the two edges of each half in 1.31 fixed point and emits one span
// per row. Pixel (px, py) is sampled at (px + 1, py + 1): it is drawn when
// that point lies right of the left edge (or on it) and left of the right
// edge, rows from trunc(lowest y) to trunc(highest y) - 1. Two triangles
// that share an edge therefore never both draw a pixel of it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

constexpr double kTwo31 = 2147483648.0;

// One edge of the walk: x at the current row in 1.31 fixed point, and the
// steps per row.
struct Edge {
    int32_t smallStep, bigStep;
    int64_t errorStep;
    int32_t x;
    int64_t error;  // 0 .. 2^31 - 1
};

// x at the first row, rounded to 10^-5 so that two triangles computing one
// shared edge from its two ends agree, and the slope (x change per row).
// Negative positions split by floor, so the fraction stays in [0, 1).
Edge setupEdge(double x, double slope) {
    Edge e{};
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(slope)) slope = 0;
    x = std::clamp(x, -1.0e9, 1.0e9);
    slope = std::clamp(slope, -1.0e9, 1.0e9);
    const double rounded = std::floor(x * 100000.0 + 0.5) / 100000.0;
    const double whole = std::floor(rounded);
    e.x = int32_t(whole);
    e.error = std::clamp<int64_t>(int64_t((rounded - whole) * kTwo31), 0, int64_t(kTwo31) - 1);
    e.smallStep = int32_t(std::trunc(slope));
    e.bigStep = slope >= 0 ? e.smallStep + 1 : e.smallStep - 1;
    e.errorStep = slope >= 0 ? int64_t((slope - e.smallStep) * kTwo31) : -int64_t((e.smallStep - slope) * kTwo31);
    return e;
}

// One row down the edge; true when the big step was taken.
bool step(Edge& e) {
    e.error += e.errorStep;
    if (e.error < 0 || e.error >= int64_t(kTwo31)) {
        e.x += e.bigStep;
        e.error &= int64_t(kTwo31) - 1;
        return true;
    }
    e.x += e.smallStep;
    return false;
}

// The triangle's vertices as the fill uses them: window position, depth in
// the buffer's scale, colours in colour units, texture values.
struct FillVertex {
    float x, y, z;
    float color[2][4];
    float tex[8][5];
};

// dF/dx and dF/dy of an attribute from its values at a, b and c.
struct Plane {
    double xa, xb, xc, ya, yb, yc, inverseArea;
    void gradients(double fa, double fb, double fc, float* dx, float* dy) const {
        *dx = float(((yb - yc) * (fa - fc) - (ya - yc) * (fb - fc)) * inverseArea);
        *dy = float(((xa - xc) * (fb - fc) - (xb - xc) * (fa - fc)) * inverseArea);
    }
};

// Walk state of one fill: the attribute values at the left edge of the
// current row and their steps per row.
struct Walk {
    GLContext* context;
    SwrastContext* s;
    SwrastSpan* span;
    Edge left, right;
    bool smooth, specular, depth;
    uint32_t units;
    float color[2][4], colorSmall[2][4], colorBig[2][4];
    float tex[8][5], texSmall[8][5], texBig[8][5];
    double z;  // unrounded depth at the left edge
    double zSmall, zBig;
};

// Start values at (leftX + 1, row + 1) from vertex v, and the per-row steps
// of the left edge.
void setupAttributes(Walk& w, const FillVertex& v, int32_t row) {
    SwrastSpan& span = *w.span;
    const float u = float(w.left.x) + 1.0f - v.x, t = float(row) + 1.0f - v.y;
    const bool bigLarger = w.left.bigStep > w.left.smallStep;
    for (int set = 0; set < 2; ++set) {
        const SwrastColorSteps& cs = span.colorStep[set];
        for (int k = 0; k < 4; ++k) {
            if (!w.smooth) {
                w.colorSmall[set][k] = w.colorBig[set][k] = 0;
                continue;
            }
            w.color[set][k] = v.color[set][k] + u * cs.dx[k] + t * cs.dy[k];
            w.colorSmall[set][k] = float(w.left.smallStep) * cs.dx[k] + cs.dy[k];
            w.colorBig[set][k] = bigLarger ? w.colorSmall[set][k] + cs.dx[k] : w.colorSmall[set][k] - cs.dx[k];
        }
    }
    for (int unit = 0; unit < 8; ++unit) {
        if (!(w.units & (1u << unit))) continue;
        const SwrastTexSteps& ts = span.texStep[unit];
        for (int k = 0; k < 5; ++k) {
            w.tex[unit][k] = v.tex[unit][k] + u * ts.dx[k] + t * ts.dy[k];
            w.texSmall[unit][k] = float(w.left.smallStep) * ts.dx[k] + ts.dy[k];
            w.texBig[unit][k] = bigLarger ? w.texSmall[unit][k] + ts.dx[k] : w.texSmall[unit][k] - ts.dx[k];
        }
    }
    if (w.depth) {
        w.z = double(v.z) + u * double(span.dzdxF) + t * double(span.dzdyF);
        w.zSmall = double(w.left.smallStep) * span.dzdxF + span.dzdyF;
        w.zBig = bigLarger ? w.zSmall + span.dzdxF : w.zSmall - span.dzdxF;
    }
}

uint32_t spanDepth(double z) {
    const double half = z / 2.0;
    if (!(half > 0)) return 0;
    if (half >= 2147483647.0) return 0xFFFFFFFEu;
    return uint32_t(half) * 2u;
}

// Rows [first, end) of one half.
void emitSpans(Walk& w, int32_t first, int32_t end) {
    SwrastContext* s = w.s;
    SwrastSpan& span = *w.span;
    const int32_t* clip = w.context->modules.matrixStacks ? w.context->modules.matrixStacks->windowClipRect : nullptr;
    const int32_t yMin = clip ? clip[1] : 0, yMax = clip ? clip[3] : 0;
    SwrastRenderbuffer* depthRb = s->buffers.depth;
    SwrastRenderbuffer* stencilRb = s->buffers.stencil;
    for (int32_t r = first; r < end; ++r) {
        const int64_t count = int64_t(w.right.x) - w.left.x;
        if (r >= yMin && r < yMax && count > 0) {
            span.x = w.left.x;
            span.y = r;
            span.count = int32_t(std::min<int64_t>(count, INT32_MAX));
            span.colorBuffer = s->drawColor;
            for (int set = 0; set < 2; ++set)
                if (w.smooth) std::memcpy(span.color[set], w.color[set], sizeof w.color[set]);
            for (int unit = 0; unit < 8; ++unit)
                if (w.units & (1u << unit)) std::memcpy(span.tex[unit].start, w.tex[unit], sizeof w.tex[unit]);
            if (w.depth) span.z = spanDepth(w.z);
            span.depthAddress = depthRb && depthRb->data ? swrastPixelAddress(depthRb, span.x, r) : nullptr;
            span.stencilAddress = stencilRb && stencilRb->data ? swrastPixelAddress(stencilRb, span.x, r) : nullptr;
            if (s->spanRunner) s->spanRunner(w.context);
        }
        const bool big = step(w.left);
        step(w.right);
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k < 4; ++k) w.color[set][k] += big ? w.colorBig[set][k] : w.colorSmall[set][k];
        for (int unit = 0; unit < 8; ++unit)
            if (w.units & (1u << unit))
                for (int k = 0; k < 5; ++k) w.tex[unit][k] += big ? w.texBig[unit][k] : w.texSmall[unit][k];
        if (w.depth) w.z += big ? w.zBig : w.zSmall;
    }
}

double edgeX(const FillVertex& p, const FillVertex& q, double y) {
    const double dy = double(q.y) - p.y;
    return dy != 0 ? p.x + (y - p.y) * (double(q.x) - p.x) / dy : p.x;
}

double slopeOf(const FillVertex& p, const FillVertex& q) {
    const double dy = double(q.y) - p.y;
    return dy != 0 ? (double(q.x) - p.x) / dy : 0.0;
}

// The vertex's values in the fill's units.
void loadVertex(GLContext* context, const SwrastVertex* v, const float* primary, const float* secondary,
                FillVertex* out) {
    const SwrastContext* s = swrastOf(context);
    out->x = v->position[0];
    out->y = v->position[1];
    out->z = float(double(v->position[2]) * s->depthScale);
    for (int k = 0; k < 4; ++k) {
        out->color[0][k] = primary[k] * s->channelMax[k];
        out->color[1][k] = secondary[k] * s->channelMax[k];
    }
    const float w = v->position[3];
    for (int unit = 0; unit < 8; ++unit) {
        for (int k = 0; k < 4; ++k) out->tex[unit][k] = v->texCoords[unit][k] * w;
        out->tex[unit][4] = 0;
    }
}

bool negative(float v) { return std::signbit(v); }

const float* primaryOf(const SwrastVertex* v) { return v->colorInUse ? v->colorInUse : v->color; }
const float* secondaryOf(const SwrastVertex* v) { return v->secondaryInUse ? v->secondaryInUse : v->secondaryColor; }

// Fogs the colours of the vertices in 0..1 (the fills scale them later).
void fogColour(GLContext* context, const float* in, float fogCoord, float* out) {
    const SwrastContext* s = swrastOf(context);
    float units[4], fogged[4];
    for (int c = 0; c < 4; ++c) units[c] = in[c] * s->channelMax[c];
    swrastFogColor(context, fogged, units, fogCoord);
    for (int c = 0; c < 4; ++c) out[c] = s->channelMax[c] > 0 ? fogged[c] / s->channelMax[c] : in[c];
}

void fogWrapper(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2, bool smooth) {
    SwrastContext* s = swrastOf(context);
    SwrastVertex* v[3] = {v0, v1, v2};
    float* saved[3];
    float fogged[3][4];
    const SwrastVertex* provoking = s->currentVertex ? s->currentVertex : v2;
    for (int i = 0; i < 3; ++i) {
        saved[i] = v[i]->colorInUse;
        fogColour(context, smooth ? primaryOf(v[i]) : primaryOf(provoking), v[i]->fogCoord, fogged[i]);
        v[i]->colorInUse = fogged[i];
    }
    if (s->triangleFillInner) s->triangleFillInner(context, v0, v1, v2);
    for (int i = 0; i < 3; ++i) v[i]->colorInUse = saved[i];
}

}  // namespace

void swrastTriangleNoOp(GLContext*, SwrastVertex*, SwrastVertex*, SwrastVertex*) {}

void swrastTriangle(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2) {
    SwrastContext* s = swrastOf(context);
    const float x0 = v0->position[0], y0 = v0->position[1], x1 = v1->position[0], y1 = v1->position[1];
    const float x2 = v2->position[0], y2 = v2->position[1];
    const float area = (x0 - x2) * (y1 - y2) - (x1 - x2) * (y0 - y2);
    const uint8_t face = negative(area) ? s->faceOfNegativeArea : s->faceOfNonNegativeArea;
    if (face == s->culledFace) return;
    SwrastVertex* provoking = s->currentVertex ? s->currentVertex : v2;
    SwrastVertex* all[4] = {v0, v1, v2, provoking};
    const bool back = face == kFaceBack;
    const bool specular = (s->features & SWRAST_SEPARATE_SPECULAR) != 0;
    if (s->features & SWRAST_VERTEX_COLORS) {
        for (SwrastVertex* v : all) {
            v->colorInUse = back ? v->backColor : v->color;
            if (specular) v->secondaryInUse = back ? v->backSecondaryColor : v->secondaryColor;
        }
    } else {
        float* primary = back ? provoking->backColor : provoking->color;
        float* secondary = back ? provoking->backSecondaryColor : provoking->secondaryColor;
        for (SwrastVertex* v : all) {
            v->colorInUse = primary;
            if (specular) v->secondaryInUse = secondary;
        }
    }
    switch (s->polygonMode[face == kFaceBack ? 1 : 0]) {
    case kFaceLine: {
        SwrastVertex* v[3] = {v0, v1, v2};
        for (int i = 0; i < 3; ++i)
            if (v[i]->edgeFlag && s->lineFunction) s->lineFunction(context, v[i], v[(i + 1) % 3]);
        break;
    }
    case kFacePoint:
        for (SwrastVertex* v : {v0, v1, v2})
            if (v->edgeFlag && s->pointFunction) s->pointFunction(context, v);
        break;
    case kFaceFill:
        if (area != 0 && s->triangleFill) s->triangleFill(context, v0, v1, v2);
        break;
    default: break;
    }
    for (SwrastVertex* v : all) v->colorInUse = v->color;
}

void swrastTriangleFogFlat(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2) {
    fogWrapper(context, v0, v1, v2, false);
}

void swrastTriangleFogSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2) {
    fogWrapper(context, v0, v1, v2, true);
}

void swrastTriangleFill(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    const SwrastVertex* provoking = s->currentVertex ? s->currentVertex : v2;
    FillVertex f[3];
    const SwrastVertex* in[3] = {v0, v1, v2};
    for (int i = 0; i < 3; ++i) loadVertex(context, in[i], primaryOf(in[i]), secondaryOf(in[i]), &f[i]);
    // Order by y: a lowest, c highest.
    std::sort(f, f + 3, [](const FillVertex& p, const FillVertex& q) { return p.y < q.y; });
    const FillVertex &a = f[0], &b = f[1], &c = f[2];
    const double area = (double(a.x) - c.x) * (double(b.y) - c.y) - (double(b.x) - c.x) * (double(a.y) - c.y);
    if (area == 0 || !std::isfinite(area)) return;
    const bool bRight = area > 0;
    const Plane plane{a.x, b.x, c.x, a.y, b.y, c.y, 1.0 / area};

    Walk w{};
    w.context = context;
    w.s = s;
    w.span = &span;
    w.smooth = (s->features & SWRAST_SMOOTH) != 0;
    w.specular = (s->features & SWRAST_SEPARATE_SPECULAR) != 0;
    w.depth = (s->features & SWRAST_DEPTH_INTERP) != 0;
    w.units = (s->features & SWRAST_TEXTURE) ? context->state.texture.enabledTextureUnitMask & 0xFFu : 0;
    span.features = s->features;
    std::memset(span.colorStep, 0, sizeof span.colorStep);
    if (w.smooth) {
        for (int set = 0; set < (w.specular ? 2 : 1); ++set)
            for (int k = 0; k < 4; ++k)
                plane.gradients(a.color[set][k], b.color[set][k], c.color[set][k], &span.colorStep[set].dx[k],
                                &span.colorStep[set].dy[k]);
    } else {
        FillVertex p;
        loadVertex(context, provoking, primaryOf(provoking), secondaryOf(provoking), &p);
        std::memcpy(span.color, p.color, sizeof span.color);
    }
    for (int unit = 0; unit < 8; ++unit) {
        if (!(w.units & (1u << unit))) continue;
        SwrastTexSteps& ts = span.texStep[unit];
        for (int k = 0; k < 4; ++k)
            plane.gradients(a.tex[unit][k], b.tex[unit][k], c.tex[unit][k], &ts.dx[k], &ts.dy[k]);
        const SwrastGradientLod lod = s->texUnits[unit].gradientLod;
        for (FillVertex* v : {&f[0], &f[1], &f[2]})
            v->tex[unit][4] = lod ? lod(context, uint32_t(unit), v->tex[unit], &ts) * v->tex[unit][3] : 0.0f;
        plane.gradients(a.tex[unit][4], b.tex[unit][4], c.tex[unit][4], &ts.dx[4], &ts.dy[4]);
    }
    if (w.depth) {
        plane.gradients(a.z, b.z, c.z, &span.dzdxF, &span.dzdyF);
        span.dzdx = int32_t(std::clamp(double(span.dzdxF), -2147483648.0, 2147483647.0));
        span.dzdx32 = int32_t(uint32_t(span.dzdx) << 5);
    }
    // Rows, limited to the range a window can have.
    auto row = [](float y) { return int32_t(std::clamp(double(y), -1.0e9, 1.0e9)); };
    const int32_t F = row(a.y), H = row(b.y), I = row(c.y);
    const double upperY = F + 1.0, lowerY = H + 1.0;
    if (bRight) {
        w.left = setupEdge(edgeX(a, c, upperY), slopeOf(a, c));
        setupAttributes(w, a, F);
        if (F != H) {
            w.right = setupEdge(edgeX(a, b, upperY), slopeOf(a, b));
            emitSpans(w, F, H);
        }
        if (H != I) {
            w.right = setupEdge(edgeX(b, c, lowerY), slopeOf(b, c));
            emitSpans(w, H, I);
        }
    } else {
        if (F != H) {
            w.right = setupEdge(edgeX(a, c, upperY), slopeOf(a, c));
            w.left = setupEdge(edgeX(a, b, upperY), slopeOf(a, b));
            setupAttributes(w, a, F);
            emitSpans(w, F, H);
        } else {
            w.right = setupEdge(edgeX(a, c, lowerY), slopeOf(a, c));
        }
        if (H != I) {
            w.left = setupEdge(edgeX(b, c, lowerY), slopeOf(b, c));
            setupAttributes(w, b, H);
            emitSpans(w, H, I);
        }
    }
}

namespace {

// ---- Antialiased fill ---------------------------------------------------------------

// One edge as E(x, y) = a x + b y + c with the endpoints in a fixed order
// (larger y first, for equal y larger x first), so a sample exactly on an
// edge two triangles share belongs to one of them; inside when (E > 0)
// equals the sign E has at the third vertex.
struct AAEdge {
    double a, b, c;
    bool insidePositive;
    bool inside(double x, double y) const { return (a * x + b * y + c > 0) == insidePositive; }
};

AAEdge aaEdge(const FillVertex& p0, const FillVertex& q0, const FillVertex& third) {
    const bool firstP = p0.y > q0.y || (p0.y == q0.y && p0.x > q0.x);
    const FillVertex& p = firstP ? p0 : q0;
    const FillVertex& q = firstP ? q0 : p0;
    AAEdge e;
    e.a = -(double(p.y) - q.y);
    e.b = double(p.x) - q.x;
    e.c = (double(p.y) - q.y) * q.x - (double(p.x) - q.x) * q.y;
    e.insidePositive = e.a * third.x + e.b * third.y + e.c > 0;
    return e;
}

// An attribute plane through the three vertices, evaluated at (x, y) as
// F(v0) + dF/dx (x - x0 + 0.5) + dF/dy (y - y0 + 0.5).
struct AAPlane {
    double f0, dx, dy, x0, y0;
    double at(double x, double y) const { return f0 + dx * (x - x0 + 0.5) + dy * (y - y0 + 0.5); }
};

constexpr float kAAOffsets[4] = {-0.375f, -0.125f, 0.125f, 0.375f};

}  // namespace

void swrastTriangleSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, SwrastVertex* v2) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    const SwrastVertex* provoking = s->currentVertex ? s->currentVertex : v2;
    FillVertex f[3];
    const SwrastVertex* in[3] = {v0, v1, v2};
    for (int i = 0; i < 3; ++i) loadVertex(context, in[i], primaryOf(in[i]), secondaryOf(in[i]), &f[i]);
    // Positions snapped to the sub-pixel grid.
    const uint32_t bits = std::min<uint32_t>(context->limits.limit139, 16);
    const double grid = double(1u << bits);
    for (FillVertex& v : f) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
        v.x = float(std::trunc(std::clamp(double(v.x), -1.0e6, 1.0e6) * grid) / grid);
        v.y = float(std::trunc(std::clamp(double(v.y), -1.0e6, 1.0e6) * grid) / grid);
    }
    std::sort(f, f + 3, [](const FillVertex& p, const FillVertex& q) { return p.y < q.y; });
    const FillVertex &a = f[0], &b = f[1], &c = f[2];
    const double area = (double(a.x) - c.x) * (double(b.y) - c.y) - (double(b.x) - c.x) * (double(a.y) - c.y);
    if (area == 0) return;
    const Plane plane{a.x, b.x, c.x, a.y, b.y, c.y, 1.0 / area};
    const AAEdge edges[3] = {aaEdge(a, b, c), aaEdge(b, c, a), aaEdge(c, a, b)};
    auto makePlane = [&](double fa, double fb, double fc) {
        float dx, dy;
        plane.gradients(fa, fb, fc, &dx, &dy);
        return AAPlane{fa, dx, dy, a.x, a.y};
    };
    const bool smooth = (s->features & SWRAST_SMOOTH) != 0;
    const bool depth = (s->features & SWRAST_DEPTH_INTERP) != 0;
    const uint32_t units = (s->features & SWRAST_TEXTURE) ? context->state.texture.enabledTextureUnitMask & 0xFFu : 0;
    FillVertex flat;
    loadVertex(context, provoking, primaryOf(provoking), secondaryOf(provoking), &flat);
    AAPlane colour[4], tex[8][5], zPlane{};
    for (int k = 0; k < 4; ++k)
        colour[k] =
            smooth ? makePlane(a.color[0][k], b.color[0][k], c.color[0][k]) : AAPlane{flat.color[0][k], 0, 0, 0, 0};
    for (int unit = 0; unit < 8; ++unit) {
        if (!(units & (1u << unit))) continue;
        SwrastTexSteps& ts = span.texStep[unit];
        for (int k = 0; k < 4; ++k)
            plane.gradients(a.tex[unit][k], b.tex[unit][k], c.tex[unit][k], &ts.dx[k], &ts.dy[k]);
        const SwrastGradientLod lod = s->texUnits[unit].gradientLod;
        for (FillVertex* v : {&f[0], &f[1], &f[2]})
            v->tex[unit][4] = lod ? lod(context, uint32_t(unit), v->tex[unit], &ts) * v->tex[unit][3] : 0.0f;
        for (int k = 0; k < 5; ++k) tex[unit][k] = makePlane(a.tex[unit][k], b.tex[unit][k], c.tex[unit][k]);
    }
    if (depth) zPlane = makePlane(a.z, b.z, c.z);
    const SwrastRenderbuffer* depthRb = s->buffers.depth;
    const bool shallowDepth = depthRb && depthRb->bitsPerPixel <= 16;
    auto fixedZ = [&](double z) -> uint32_t {
        if (shallowDepth) return z > 0 ? (z >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(z)) : 0;
        return spanDepth(z);
    };
    const int32_t* clip = context->modules.matrixStacks ? context->modules.matrixStacks->windowClipRect : nullptr;
    const bool flipped = swrastRowsFromTop(context);
    const int32_t drawHeight = swrastDrawHeight(context);
    auto stippled = [&](int32_t px, int32_t py) {
        if (!(s->features & SWRAST_POLYGON_STIPPLE)) return true;
        const int32_t row = flipped ? drawHeight - py - 1 : py;
        return ((s->stipple[row & 31] >> (px & 31)) & 1u) != 0;
    };
    auto inClip = [&](int32_t px, int32_t py) {
        return !clip || (px >= clip[0] && px < clip[2] && py >= clip[1] && py < clip[3]);
    };
    // Coverage of pixel (px, py) on the 4 x 4 grid, and the centre of the
    // bounding box of its inside samples.
    auto coverage = [&](int32_t px, int32_t py, double* cx, double* cy) {
        int count = 0;
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (float oy : kAAOffsets)
            for (float ox : kAAOffsets) {
                const double x = px + 0.5 + ox, y = py + 0.5 + oy;
                if (!edges[0].inside(x, y) || !edges[1].inside(x, y) || !edges[2].inside(x, y)) continue;
                ++count;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        *cx = count ? (x0 + x1) / 2 : px + 0.5;
        *cy = count ? (y0 + y1) / 2 : py + 0.5;
        return count;
    };
    SwrastFragmentStage tests = s->fragmentTests;
    const int32_t firstRow = int32_t(std::floor(a.y)), lastRow = int32_t(std::floor(c.y));
    const int32_t firstCol = int32_t(std::floor(std::min({a.x, b.x, c.x}))) - 1;
    const int32_t lastCol = int32_t(std::floor(std::max({a.x, b.x, c.x}))) + 1;
    int64_t handedOut = 0;
    for (int32_t py = firstRow; py <= lastRow; ++py) {
        // Fully covered pixels form the row's interior spans; partly
        // covered ones become single fragments with alpha x coverage.
        int32_t runStart = 0, runLength = 0;
        auto flushRun = [&]() {
            if (runLength <= 0) return;
            if (py >= (clip ? clip[1] : 0) && py < (clip ? clip[3] : 0)) {
                // Start values at (first pixel + 1, row + 1) as the plain
                // fill's spans take them.
                const double sx = runStart + 0.5, sy = py + 0.5;
                span.x = runStart;
                span.y = py;
                span.count = runLength;
                span.features = s->features;
                span.colorBuffer = s->drawColor;
                for (int k = 0; k < 4; ++k) {
                    span.color[0][k] = float(colour[k].at(sx, sy));
                    span.colorStep[0].dx[k] = float(colour[k].dx);
                }
                for (int unit = 0; unit < 8; ++unit)
                    if (units & (1u << unit))
                        for (int k = 0; k < 5; ++k) {
                            span.tex[unit].start[k] = float(tex[unit][k].at(sx, sy));
                            span.texStep[unit].dx[k] = float(tex[unit][k].dx);
                        }
                if (depth) {
                    span.z = spanDepth(zPlane.at(sx, sy));
                    span.dzdxF = float(zPlane.dx);
                    span.dzdx = int32_t(std::clamp(zPlane.dx, -2147483648.0, 2147483647.0));
                    span.dzdx32 = int32_t(uint32_t(span.dzdx) << 5);
                }
                SwrastRenderbuffer* d = s->buffers.depth;
                SwrastRenderbuffer* st = s->buffers.stencil;
                span.depthAddress = d && d->data ? swrastPixelAddress(d, runStart, py) : nullptr;
                span.stencilAddress = st && st->data ? swrastPixelAddress(st, runStart, py) : nullptr;
                if (s->spanRunner) s->spanRunner(context);
                handedOut += runLength;
            }
            runLength = 0;
        };
        for (int32_t px = firstCol; px <= lastCol; ++px) {
            double cx, cy;
            const int count = coverage(px, py, &cx, &cy);
            if (count == 16) {
                if (runLength == 0) runStart = px;
                ++runLength;
                continue;
            }
            flushRun();
            if (count == 0 || !inClip(px, py) || !stippled(px, py)) continue;
            SwrastFragment frag{};
            frag.x = px, frag.y = py;
            for (int k = 0; k < 4; ++k) frag.color.rgba[k] = float(colour[k].at(cx, cy));
            frag.color.rgba[3] *= float(count) / 16.0f;
            for (int unit = 0; unit < 8; ++unit) {
                if (!(units & (1u << unit)) || !s->sample[unit][1]) continue;
                const double q = tex[unit][3].at(cx, cy);
                const float r = q != 0 ? float(1.0 / q) : 0.0f;
                const float proj[4] = {float(tex[unit][0].at(cx, cy)) * r, float(tex[unit][1].at(cx, cy)) * r,
                                       float(tex[unit][2].at(cx, cy)) * r, float(tex[unit][4].at(cx, cy)) * r};
                swrastTexelCacheStore(context, uint32_t(unit), proj);
                float base[4];
                std::memcpy(base, frag.color.rgba, sizeof base);
                s->sample[unit][1](context, frag.color.rgba, base, proj, uint32_t(unit), proj[3]);
            }
            frag.z = depth ? fixedZ(zPlane.at(cx, cy)) : 0;
            if (tests) tests(context, s->drawColor, &frag);
            ++handedOut;
        }
        flushRun();
    }
    // A sliver that covers no sample still leaves a mark: one antialiased
    // point at its centroid.
    if (handedOut == 0 && std::trunc(std::fabs(area)) > 1) {
        SwrastVertex centre = *v0;
        centre.position[0] = (v0->position[0] + v1->position[0] + v2->position[0]) / 3.0f;
        centre.position[1] = (v0->position[1] + v1->position[1] + v2->position[1]) / 3.0f;
        centre.position[2] = (v0->position[2] + v1->position[2] + v2->position[2]) / 3.0f;
        swrastPointSmooth(context, &centre);
    }
}
