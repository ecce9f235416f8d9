// Aliased lines: the diamond-exit rule decides the first and last pixel
// along the major axis, the minor position steps in 1.31 fixed point, and
// the pixels run as one span through the line's own stage list (stipple,
// clip, stencil and depth along the stepping path, then the shared shading,
// texture, secondary-colour and alpha-test stages, then a write stage).
// Wide lines repeat the stages after the stipple once per pass, one pixel
// further along the minor axis each time.
#include <GL/gl.h>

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

SwrastSpan& spanOf(GLContext* context) { return swrastOf(context)->span; }
SwrastLineWalk& walkOf(GLContext* context) { return swrastOf(context)->lineWalk; }

inline bool alive(const SwrastSpan& span, int32_t i) { return (span.mask[i >> 5] >> (i & 31)) & 1u; }

double roundHalfAway(double v) { return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

// Calls pixel(i, x, y) along the stepping path of the walk for the span's
// pixels.
template <typename Pixel>
void walkPixels(const SwrastLineWalk& w, int32_t count, Pixel pixel) {
    int32_t x = w.startX, y = w.startY;
    int64_t error = w.error;
    for (int32_t i = 0; i < count; ++i) {
        pixel(i, x, y);
        error += w.errorStep;
        if (error < 0 || error >= int64_t(kTwo31)) {
            error &= int64_t(kTwo31) - 1;
            x += w.diagStepX;
            y += w.diagStepY;
        } else {
            x += w.stepX;
            y += w.stepY;
        }
    }
}

// Moves the walk `n` pixels along its path.
void advanceWalk(SwrastLineWalk& w, int32_t n) {
    int32_t x = w.startX, y = w.startY;
    int64_t error = w.error;
    for (int32_t i = 0; i < n; ++i) {
        error += w.errorStep;
        if (error < 0 || error >= int64_t(kTwo31)) {
            error &= int64_t(kTwo31) - 1;
            x += w.diagStepX;
            y += w.diagStepY;
        } else {
            x += w.stepX;
            y += w.stepY;
        }
    }
    w.startX = x, w.startY = y, w.error = int32_t(error);
}

// A per-pixel test along the path, with the span stages' conventions:
// plain: 0 when every pixel passed, else the mask is written (killed when
// none passed); masked: dead pixels are skipped, 1 when none is left.
template <typename Test>
uint8_t runLineTest(GLContext* context, bool masked, Test test) {
    SwrastSpan& span = spanOf(context);
    const SwrastLineWalk& w = walkOf(context);
    const int32_t words = (span.count + 31) / 32;
    uint32_t local[kSwrastMaskWords];
    for (int32_t g = 0; g < words; ++g) local[g] = masked ? span.mask[g] : 0xFFFFFFFFu;
    int32_t failed = 0, dead = 0;
    walkPixels(w, span.count, [&](int32_t i, int32_t x, int32_t y) {
        if (masked && !alive(span, i)) {
            ++dead;
            return;
        }
        if (!test(i, x, y)) {
            local[i >> 5] &= ~(1u << (i & 31));
            ++failed;
            ++dead;
        }
    });
    if (!masked && failed == 0) return 0;
    std::memcpy(span.mask, local, size_t(words) * 4);
    if (masked) return dead == span.count ? 1 : 0;
    if (failed == span.count) span.killed = 1;
    return 1;
}

const int32_t* clipRect(GLContext* context) {
    static const int32_t kNone[4] = {0, 0, 0, 0};
    return context->modules.matrixStacks ? context->modules.matrixStacks->windowClipRect : kNone;
}

bool insideClip(const int32_t* c, int32_t x, int32_t y) { return x >= c[0] && x < c[2] && y >= c[1] && y < c[3]; }

uint8_t clip(GLContext* context, bool masked) {
    SwrastSpan& span = spanOf(context);
    const SwrastLineWalk& w = walkOf(context);
    const int32_t* c = clipRect(context);
    if (!masked && span.count > 0) {
        // Both ends inside: every pixel between them is inside too.
        int32_t lastX = 0, lastY = 0;
        walkPixels(w, span.count, [&](int32_t, int32_t x, int32_t y) { lastX = x, lastY = y; });
        if (insideClip(c, w.startX, w.startY) && insideClip(c, lastX, lastY)) return 0;
    }
    return runLineTest(context, masked, [&](int32_t, int32_t x, int32_t y) { return insideClip(c, x, y); });
}

SwrastRenderbuffer* stencilOf(GLContext* context) { return swrastOf(context)->buffers.stencil; }
SwrastRenderbuffer* depthOf(GLContext* context) { return swrastOf(context)->buffers.depth; }

// Pixels outside a buffer are neither tested nor changed: they keep
// their mask bit.
uint8_t stencilTest(GLContext* context, bool masked) {
    SwrastRenderbuffer* st = stencilOf(context);
    if (!st || !st->data || !st->stencilTestTable || !st->stencilFailTable) return 0;
    const uint32_t top = st->stencilEntries - 1;
    const uint32_t valueMask = context->state.stencil.effective[0].valueMask;
    return runLineTest(context, masked, [&](int32_t, int32_t x, int32_t y) {
        if (!swrastPixelInBounds(st, x, y)) return true;
        uint8_t* p = swrastPixelAddress(st, x, y);
        const uint32_t v = *p & top;
        if (st->stencilTestTable[masked ? (v & valueMask) : v]) return true;
        *p = st->stencilFailTable[v];
        return false;
    });
}

uint8_t stencilPass(GLContext* context, bool masked) {
    SwrastRenderbuffer* st = stencilOf(context);
    if (!st || !st->data || !st->depthPassTable) return 0;
    const uint32_t top = st->stencilEntries - 1;
    SwrastSpan& span = spanOf(context);
    walkPixels(walkOf(context), span.count, [&](int32_t i, int32_t x, int32_t y) {
        if ((masked && !alive(span, i)) || !swrastPixelInBounds(st, x, y)) return;
        uint8_t* p = swrastPixelAddress(st, x, y);
        *p = st->depthPassTable[*p & top];
    });
    return 0;
}

template <bool WithStencil>
uint8_t depthTest(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastRenderbuffer* d = depthOf(context);
    SwrastRenderbuffer* st = WithStencil ? stencilOf(context) : nullptr;
    if (!d || !d->data || !s->spanDepthCompare) return 0;
    if (WithStencil && (!st || !st->data || !st->depthPassTable || !st->depthFailTable)) return 0;
    const uint32_t top = st ? st->stencilEntries - 1 : 0;
    const int32_t* c = clipRect(context);
    const int32_t increment = span.dzdx >> int32_t(d->depthShift);
    return runLineTest(context, masked, [&](int32_t i, int32_t x, int32_t y) {
        if (!insideClip(c, x, y) || !swrastPixelInBounds(d, x, y)) return false;
        // As the span stages: the depth of each group of 32 from the
        // group's start, then the per-pixel increment.
        const uint32_t groupZ = span.z + uint32_t(span.dzdx32) * uint32_t(i >> 5);
        const uint32_t value = d->depthBias + (groupZ >> d->depthShift) + uint32_t(increment) * uint32_t(i & 31);
        const bool pass = s->spanDepthCompare(context, value, swrastPixelAddress(d, x, y));
        if (WithStencil && swrastPixelInBounds(st, x, y)) {
            uint8_t* p = swrastPixelAddress(st, x, y);
            *p = (pass ? st->depthPassTable : st->depthFailTable)[*p & top];
        }
        return pass;
    });
}

uint8_t writePixels(GLContext* context, bool masked) {
    SwrastSpan& span = spanOf(context);
    SwrastRenderbuffer* rb = span.colorBuffer;
    if (!rb || !rb->data || !rb->writePixel) return 0;
    walkPixels(walkOf(context), span.count, [&](int32_t i, int32_t x, int32_t y) {
        if ((masked && !alive(span, i)) || !swrastPixelInBounds(rb, x, y)) return;
        SwrastFragment f{};
        f.x = x, f.y = y;
        f.color = span.colors[i];
        rb->writePixel(context, rb, &f);
    });
    return 0;
}

// 4 x 4 ordered dither in channel units, [y & 3][x & 3].
constexpr float kDither[16] = {-0.5f,    0.0625f, -0.375f,  0.1875f, 0.3125f, -0.1875f, 0.4375f, -0.0625f,
                               -0.3125f, 0.25f,   -0.4375f, 0.125f,  0.5f,    -0.125f,  0.375f,  -0.25f};

// Channel values rounded to the nearest integer and limited to the
// channel's maximum (a value past it would spill into the next field).
uint16_t pack16(const SwrastRenderbuffer* rb, const float* c, float dither) {
    const uint32_t max[3] = {rb->redMax, rb->greenMax, rb->blueMax};
    uint32_t pixel = 0;
    for (int k = 0; k < 3; ++k) {
        const float v = std::nearbyint(c[k] + dither);
        const uint32_t q = v <= 0 ? 0 : (v >= float(max[k]) ? max[k] : uint32_t(v));
        pixel |= (q << rb->shift[k]) & rb->channelMask[k];
    }
    return uint16_t(pixel);
}

enum class Write16 { Flat, PerPixel, Dither };

template <Write16 Kind>
uint8_t write16(GLContext* context, bool masked) {
    SwrastSpan& span = spanOf(context);
    SwrastRenderbuffer* rb = span.colorBuffer;
    if (!rb || !rb->data || rb->bytesPerPixel != 2) return 0;
    const uint16_t flat = pack16(rb, span.colors[0].rgba, 0.0f);
    walkPixels(walkOf(context), span.count, [&](int32_t i, int32_t x, int32_t y) {
        if ((masked && !alive(span, i)) || !swrastPixelInBounds(rb, x, y)) return;
        const uint16_t v = Kind == Write16::Flat ? flat
                           : Kind == Write16::PerPixel
                               ? pack16(rb, span.colors[i].rgba, 0.0f)
                               : pack16(rb, span.colors[i].rgba, kDither[(y & 3) * 4 + (x & 3)]);
        std::memcpy(swrastPixelAddress(rb, x, y), &v, 2);
    });
    return 0;
}

// The stages [from, to): plain until one clears bits (stop when killed),
// masked after (stop at the first that leaves nothing). 0: all ran plain,
// 1: masked, 2: nothing left.
int runStages(GLContext* context, int32_t from, int32_t to, bool startMasked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    int32_t i = from;
    if (!startMasked) {
        for (; i < to; ++i)
            if (s->lineStages[i] && s->lineStages[i](context)) break;
        if (i == to) return 0;
        if (span.killed) return 2;
        ++i;
    }
    for (; i < to; ++i)
        if (s->lineStagesMasked[i] && s->lineStagesMasked[i](context)) return 2;
    return 1;
}

void colourBufferPasses(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    const size_t colourBytes = size_t(span.count) * sizeof(SwrastColorEntry);
    uint32_t savedMask[kSwrastMaskWords];
    std::memcpy(s->saveArea, span.colors, colourBytes);
    if (masked) std::memcpy(savedMask, span.mask, sizeof savedMask);
    span.colorBuffer = s->buffers.frontLeft;
    span.killed = 0;
    runStages(context, s->firstLineBufferStage, s->lineStageCount, masked);
    std::memcpy(span.colors, s->saveArea, colourBytes);
    if (masked) std::memcpy(span.mask, savedMask, sizeof savedMask);
    span.colorBuffer = s->buffers.backLeft;
    span.killed = 0;
    runStages(context, s->firstLineBufferStage, s->lineStageCount, masked);
}

void widePasses(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastLineWalk& w = s->lineWalk;
    uint32_t savedMask[kSwrastMaskWords];
    if (masked) std::memcpy(savedMask, span.mask, sizeof savedMask);
    const int32_t x0 = w.startX, y0 = w.startY;
    for (int32_t pass = 0; pass < w.widthPasses; ++pass) {
        if (masked) std::memcpy(span.mask, savedMask, sizeof savedMask);
        span.killed = 0;
        const int r = runStages(context, s->firstWidthStage, s->firstLineBufferStage, masked);
        if (r != 2) {
            SwrastSpanRunner next = r == 1 ? s->wideNextMasked : s->wideNext;
            if (next) next(context);
        }
        if (w.yMajor)
            ++w.startX;
        else
            ++w.startY;
    }
    w.startX = x0, w.startY = y0;
}

void scaleColour(const SwrastContext* s, const float* in, float* out) {
    for (int c = 0; c < 4; ++c) out[c] = in[c] * s->channelMax[c];
}

const float* primaryOf(const SwrastVertex* v) { return v->colorInUse ? v->colorInUse : v->color; }
const float* secondaryOf(const SwrastVertex* v) { return v->secondaryInUse ? v->secondaryInUse : v->secondaryColor; }

void fogWrapper(GLContext* context, SwrastVertex* v0, SwrastVertex* v1, bool smooth) {
    SwrastContext* s = swrastOf(context);
    SwrastVertex* v[2] = {v0, v1};
    float* saved[2];
    float fogged[2][4];
    const SwrastVertex* provoking = s->currentVertex ? s->currentVertex : v1;
    for (int i = 0; i < 2; ++i) {
        saved[i] = v[i]->colorInUse;
        const float* in = smooth ? primaryOf(v[i]) : primaryOf(provoking);
        float units[4], out[4];
        scaleColour(s, in, units);
        swrastFogColor(context, out, units, v[i]->fogCoord);
        for (int c = 0; c < 4; ++c) fogged[i][c] = s->channelMax[c] > 0 ? out[c] / s->channelMax[c] : in[c];
        v[i]->colorInUse = fogged[i];
    }
    if (s->lineFunctionInner) s->lineFunctionInner(context, v0, v1);
    for (int i = 0; i < 2; ++i) v[i]->colorInUse = saved[i];
}

}  // namespace

void swrastSetupLine(GLContext* context, SwrastVertex* v0, SwrastVertex* v1) {
    SwrastContext* s = swrastOf(context);
    SwrastLineWalk& w = s->lineWalk;
    w.lineV0 = v0, w.lineV1 = v1;
    w.widthPasses = std::max<int32_t>(1, context->state.line.roundedWidth);
    w.pixelCount = 0;
    const double x0 = v0->position[0], y0 = v0->position[1], x1 = v1->position[0], y1 = v1->position[1];
    const double dx = x1 - x0, dy = y1 - y0;
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return;
    w.yMajor = std::fabs(dx) > std::fabs(dy) ? 0 : 1;
    const double startM = w.yMajor ? y0 : x0, startm = w.yMajor ? x0 : y0;
    const double endM = w.yMajor ? y1 : x1, endm = w.yMajor ? x1 : y1;
    // Positions beyond any window are not drawn: their pixel counts would
    // not fit the walk.
    if (std::fabs(startM) > 1.0e8 || std::fabs(endM) > 1.0e8 || std::fabs(startm) > 1.0e8 || std::fabs(endm) > 1.0e8)
        return;
    const double dM = endM - startM, dm = endm - startm;
    const int sgn = dM > 0 ? 1 : -1;
    auto pixelOf = [&](double M, double m) {
        const double f = M - roundHalfAway(M), g = std::fabs(m - roundHalfAway(m));
        if (sgn > 0) return int64_t(roundHalfAway(M)) - (f + g > 0.5 ? 0 : 1);
        return int64_t(roundHalfAway(M)) - (g - f > 0.5 ? 2 : 1);
    };
    const int64_t first = pixelOf(startM, startm), end = pixelOf(endM, endm);
    const int64_t count = sgn > 0 ? end - first : first - end;
    if (count <= 0) return;
    w.pixelCount = int32_t(count);
    // Signed along the direction of travel: the first pixel's sample
    // position lies behind the start point when the start is inside that
    // pixel's diamond, and the minor position, depth and texture values
    // are taken back there, not forward.
    w.startOffset = float(double(sgn) * (double(first + 1) - startM));
    w.majorLength = float(std::fabs(dM));
    const double slope = dm / std::fabs(dM);
    const int diag = dm > 0 ? 1 : dm < 0 ? -1 : 0;
    w.stepX = w.yMajor ? 0 : sgn;
    w.stepY = w.yMajor ? sgn : 0;
    w.diagStepX = w.yMajor ? diag : sgn;
    w.diagStepY = w.yMajor ? sgn : diag;
    const double minor = startm + double(w.startOffset) * slope - double(w.widthPasses) / 2.0;
    // The fraction is split by floor, so a minor position below zero
    // steps like any other.
    const double whole = std::floor(minor);
    const int32_t minorPixel = int32_t(whole);
    w.error = int32_t(std::clamp((minor - whole) * kTwo31, 0.0, kTwo31 - 1));
    w.errorStep = slope >= 1.0 ? 0x7FFFFFFF : slope <= -1.0 ? INT32_MIN : int32_t(slope * kTwo31);
    w.startX = w.yMajor ? minorPixel : int32_t(first);
    w.startY = w.yMajor ? int32_t(first) : minorPixel;
}

namespace {

// Depth, stipple counters, texture values and colours of a line's span
// from its end vertices and the walk's start offset and major length.
void setupLineSpan(GLContext* context, SwrastVertex* v0, SwrastVertex* v1) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastLineWalk& w = s->lineWalk;
    span.features = s->features;
    const float len = w.majorLength;
    if (s->features & SWRAST_DEPTH_INTERP) {
        const double z0 = double(v0->position[2]) * s->depthScale, z1 = double(v1->position[2]) * s->depthScale;
        const double dz = (z1 - z0) / len;
        span.dzdxF = float(dz);
        span.dzdx = int32_t(std::clamp(dz, -2147483648.0, 2147483647.0));
        span.dzdx32 = int32_t(uint32_t(span.dzdx) << 5);
        const double half = (z0 + w.startOffset * dz) / 2.0;
        span.z = half > 0 ? (half >= 2147483647.0 ? 0xFFFFFFFEu : uint32_t(half) * 2u) : 0;
    }
    if ((s->features & SWRAST_LINE_STIPPLE) && !s->stippleValid) {
        w.stippleIndex = w.stippleCount = 0;
        s->stippleValid = 1;
    }
    if (s->features & SWRAST_TEXTURE) {
        const uint32_t units = context->state.texture.enabledTextureUnitMask & 0xFFu;
        for (uint32_t u = 0; u < 8; ++u) {
            if (!(units & (1u << u))) continue;
            float a[5], b[5];
            for (int k = 0; k < 4; ++k) {
                a[k] = v0->texCoords[u][k] * v0->position[3];
                b[k] = v1->texCoords[u][k] * v1->position[3];
            }
            const SwrastLineLod lod = s->texUnits[u].lineLod;
            a[4] = lod ? lod(context, u, v0, v1, a) * a[3] : 0.0f;
            b[4] = lod ? lod(context, u, v0, v1, b) * b[3] : 0.0f;
            for (int k = 0; k < 5; ++k) {
                span.texStep[u].dx[k] = (b[k] - a[k]) / len;
                span.tex[u].start[k] = a[k] + w.startOffset * span.texStep[u].dx[k];
            }
        }
    }
    const bool smooth = (s->features & SWRAST_SMOOTH) != 0;
    for (int set = 0; set < 2; ++set) {
        if (set == 1 && !(s->features & SWRAST_SEPARATE_SPECULAR)) break;
        float c0[4], c1[4];
        scaleColour(s, set ? secondaryOf(v0) : primaryOf(v0), c0);
        scaleColour(s, set ? secondaryOf(v1) : primaryOf(v1), c1);
        for (int k = 0; k < 4; ++k) {
            span.colorStep[set].dx[k] = smooth ? (c1[k] - c0[k]) / len : 0.0f;
            span.color[set][k] = smooth ? c0[k] : c1[k];
        }
    }
}

}  // namespace

void swrastLine(GLContext* context, SwrastVertex* v0, SwrastVertex* v1) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastLineWalk& w = s->lineWalk;
    swrastSetupLine(context, v0, v1);
    if (w.pixelCount <= 0) return;
    setupLineSpan(context, v0, v1);
    // Lines longer than the span arrays run in pieces, each continuing
    // the stepping path, depth, colours and texture values of the last.
    const SwrastLineWalk saved = w;
    for (int32_t done = 0; done < w.pixelCount;) {
        const int32_t n = std::min(kSwrastSpanPixels, w.pixelCount - done);
        span.count = n;
        if (s->lineBody) s->lineBody(context);
        done += n;
        if (done >= w.pixelCount) break;
        advanceWalk(w, n);
        span.z += uint32_t(int64_t(span.dzdx) * n);
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k < 4; ++k) span.color[set][k] += span.colorStep[set].dx[k] * float(n);
        for (int u = 0; u < 8; ++u)
            for (int k = 0; k < 5; ++k) span.tex[u].start[k] += span.texStep[u].dx[k] * float(n);
    }
    const int32_t index = w.stippleIndex, count = w.stippleCount;
    w = saved;
    w.stippleIndex = index, w.stippleCount = count;
}

void swrastSetupLineSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1) {
    SwrastContext* s = swrastOf(context);
    SwrastLineWalk& w = s->lineWalk;
    w.lineV0 = v0, w.lineV1 = v1;
    w.pixelCount = 0;
    w.majorLength = 0;
    const double px = double(v0->position[0]) - 0.5, py = double(v0->position[1]) - 0.5;
    const double dx = double(v1->position[0]) - v0->position[0], dy = double(v1->position[1]) - v0->position[1];
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return;
    if (std::fabs(px) > 1.0e8 || std::fabs(py) > 1.0e8 || std::fabs(dx) > 1.0e8 || std::fabs(dy) > 1.0e8) return;
    const double length = std::sqrt(dx * dx + dy * dy);
    w.length = float(length);
    w.dirX = float(dx / length), w.dirY = float(dy / length);
    w.normalX = -w.dirY, w.normalY = w.dirX;
    w.yMajor = std::fabs(dx) > std::fabs(dy) ? 0 : 1;
    const double dM = w.yMajor ? dy : dx, dm = w.yMajor ? dx : dy;
    const double startM = w.yMajor ? py : px, startm = w.yMajor ? px : py;
    const int sgn = dM > 0 ? 1 : -1;
    w.majorLength = float(std::fabs(dM));
    w.pixelCount = int32_t(std::min(std::ceil(std::fabs(dM)) + 1, 1.0e8));
    const double width = std::max(double(context->state.line.width), 1.0);
    const double r = std::ceil(length * width / std::fabs(dM));
    w.widthPasses = int32_t(std::min(r + 1, 4096.0));
    const double whole = std::trunc(startM);
    const double offset = sgn > 0 ? whole + 0.5 - startM : startM - (whole + 0.5);
    w.startOffset = float(offset);
    const double slope = dm / std::fabs(dM);
    const double minor = startm + offset * slope - r / 2.0;
    const double minorWhole = std::floor(minor);
    w.error = int32_t(std::clamp((minor - minorWhole) * kTwo31, 0.0, kTwo31 - 1));
    w.errorStep = slope >= 1.0 ? 0x7FFFFFFF : slope <= -1.0 ? INT32_MIN : int32_t(slope * kTwo31);
    const int diag = dm > 0 ? 1 : dm < 0 ? -1 : 0;
    w.stepX = w.yMajor ? 0 : sgn;
    w.stepY = w.yMajor ? sgn : 0;
    w.diagStepX = w.yMajor ? diag : sgn;
    w.diagStepY = w.yMajor ? sgn : diag;
    w.startX = w.yMajor ? int32_t(minorWhole) : int32_t(whole);
    w.startY = w.yMajor ? int32_t(whole) : int32_t(minorWhole);
    w.alongStep = float(w.stepX * w.dirX + w.stepY * w.dirY);
    w.acrossStep = float(w.stepX * w.normalX + w.stepY * w.normalY);
    w.alongDiagStep = float(w.diagStepX * w.dirX + w.diagStepY * w.dirY);
    w.acrossDiagStep = float(w.diagStepX * w.normalX + w.diagStepY * w.normalY);
}

void swrastLineSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastLineWalk& w = s->lineWalk;
    swrastSetupLineSmooth(context, v0, v1);
    if (w.pixelCount <= 0 || w.majorLength <= 0) return;
    setupLineSpan(context, v0, v1);
    const int32_t factor = std::max<int32_t>(1, context->state.line.stippleRepeat);
    if (s->features & SWRAST_LINE_STIPPLE) {
        w.stippleStart = float(w.stippleIndex * factor + w.stippleCount) - 0.5f;
        w.stippleScale = 1.0f / float(factor);
    }
    // The first pixel centre relative to v0.
    auto centre = [&](int32_t x, int32_t y, float* along, float* across) {
        const float rx = float(x) + 1.0f - v0->position[0], ry = float(y) + 1.0f - v0->position[1];
        *along = rx * w.dirX + ry * w.dirY;
        *across = rx * w.normalX + ry * w.normalY;
    };
    const SwrastLineWalk saved = w;
    int32_t runX = w.startX, runY = w.startY;
    int64_t runError = w.error;
    for (int32_t pass = 0; pass < saved.widthPasses; ++pass) {
        int32_t x = runX, y = runY;
        int64_t error = runError;
        float along, across;
        centre(x, y, &along, &across);
        // Back along the path while the centre lies past -0.5, then forward
        // to the first pixel with along > -0.5 (a few steps at most).
        for (int guard = 0; along > -0.5f && guard < 4; ++guard) {
            int64_t e = error - w.errorStep;
            if (e < 0 || e >= int64_t(kTwo31)) {
                e &= int64_t(kTwo31) - 1;
                x -= w.diagStepX, y -= w.diagStepY;
            } else {
                x -= w.stepX, y -= w.stepY;
            }
            error = e;
            centre(x, y, &along, &across);
        }
        for (int guard = 0; along <= -0.5f && guard < 8; ++guard) {
            error += w.errorStep;
            if (error < 0 || error >= int64_t(kTwo31)) {
                error &= int64_t(kTwo31) - 1;
                x += w.diagStepX, y += w.diagStepY;
            } else {
                x += w.stepX, y += w.stepY;
            }
            centre(x, y, &along, &across);
        }
        w.startX = x, w.startY = y, w.error = int32_t(error);
        w.along = along, w.across = across;
        span.count = std::min(kSwrastSpanPixels, saved.pixelCount);
        if (s->lineBody) s->lineBody(context);
        if (saved.yMajor)
            ++runX;
        else
            ++runY;
    }
    const int32_t index = w.stippleIndex, count = w.stippleCount;
    w = saved;
    w.stippleIndex = index, w.stippleCount = count;
    if (s->features & SWRAST_LINE_STIPPLE) {
        const int64_t p = int64_t(w.stippleIndex) * factor + w.stippleCount + int64_t(std::ceil(w.length));
        w.stippleIndex = int32_t((p / factor) & 15);
        w.stippleCount = int32_t(p % factor);
    }
}

namespace {

uint8_t coverage(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    const SwrastLineWalk& w = s->lineWalk;
    const float h = std::max(context->state.line.width, 1.0f) / 2.0f - 0.5f, a = w.length;
    const bool stipple = (s->features & SWRAST_LINE_STIPPLE) != 0;
    const uint32_t pattern = context->state.line.stipplePattern;
    auto bit = [&](float j) { return float((pattern >> (int32_t(j * w.stippleScale) & 15)) & 1u); };
    float along = w.along, across = w.across;
    int64_t error = w.error;
    int32_t dead = 0, failed = 0;
    uint32_t local[kSwrastMaskWords];
    const int32_t words = (span.count + 31) / 32;
    for (int32_t g = 0; g < words; ++g) local[g] = masked ? span.mask[g] : 0xFFFFFFFFu;
    for (int32_t i = 0; i < span.count; ++i) {
        if (!masked || alive(span, i)) {
            const float t = across, o = along;
            float c = (t >= -h && t <= h) ? 1.0f : h - std::fabs(t) + 1.0f;
            if (c >= 0 && o < 0.5f) c *= o + 0.5f;
            if (c >= 0 && o > a - 0.5f) c *= a + 0.5f - o;
            if (c > 0 && stipple) {
                const float q = o > 0.5f ? o + w.stippleStart : w.stippleStart + 0.5f;
                const float k = std::floor(q), phi = q - k;
                c *= bit(k) * (1 - phi) + bit(k + 1) * phi;
            }
            if (c > 0) {
                span.colors[i].rgba[3] *= c;
            } else {
                local[i >> 5] &= ~(1u << (i & 31));
                ++failed;
                ++dead;
            }
        } else {
            ++dead;
        }
        error += w.errorStep;
        if (error < 0 || error >= int64_t(kTwo31)) {
            error &= int64_t(kTwo31) - 1;
            along += w.alongDiagStep, across += w.acrossDiagStep;
        } else {
            along += w.alongStep, across += w.acrossStep;
        }
    }
    if (!masked && failed == 0) return 0;
    std::memcpy(span.mask, local, size_t(words) * 4);
    if (masked) return dead == span.count ? 1 : 0;
    if (failed == span.count) span.killed = 1;
    return 1;
}

}  // namespace

uint8_t swrastLineCoverage(GLContext* context) { return coverage(context, false); }
uint8_t swrastLineCoverageMasked(GLContext* context) { return coverage(context, true); }

void swrastLineFogFlat(GLContext* context, SwrastVertex* v0, SwrastVertex* v1) { fogWrapper(context, v0, v1, false); }
void swrastLineFogSmooth(GLContext* context, SwrastVertex* v0, SwrastVertex* v1) { fogWrapper(context, v0, v1, true); }

void swrastLineBody(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    span.killed = 0;
    span.colorBuffer = s->drawColor;
    const int r = runStages(context, 0, s->firstWidthStage, false);
    if (r == 2) return;
    SwrastSpanRunner next = r == 1 ? s->lineNextMasked : s->lineNext;
    if (next) next(context);
}

void swrastLineBody3(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    span.killed = 0;
    span.colorBuffer = s->drawColor;
    runStages(context, 0, 3, false);
}

void swrastWideLinePasses(GLContext* context) { widePasses(context, false); }
void swrastWideLinePassesMasked(GLContext* context) { widePasses(context, true); }
void swrastLineFrontAndBack(GLContext* context) { colourBufferPasses(context, false); }
void swrastLineFrontAndBackMasked(GLContext* context) { colourBufferPasses(context, true); }

uint8_t swrastLineStipple(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastLineWalk& w = s->lineWalk;
    const uint32_t pattern = context->state.line.stipplePattern;
    const int32_t factor = std::max<int32_t>(1, context->state.line.stippleRepeat);
    return runLineTest(context, false, [&](int32_t, int32_t, int32_t) {
        const bool on = (pattern >> (w.stippleIndex & 15)) & 1u;
        if (++w.stippleCount >= factor) {
            w.stippleCount = 0;
            w.stippleIndex = (w.stippleIndex + 1) & 15;
        }
        return on;
    });
}

uint8_t swrastLineClip(GLContext* context) { return clip(context, false); }
uint8_t swrastLineClipMasked(GLContext* context) { return clip(context, true); }
uint8_t swrastLineStencilTest(GLContext* context) { return stencilTest(context, false); }
uint8_t swrastLineStencilTestMasked(GLContext* context) { return stencilTest(context, true); }
uint8_t swrastLineStencilPass(GLContext* context) { return stencilPass(context, false); }
uint8_t swrastLineStencilPassMasked(GLContext* context) { return stencilPass(context, true); }
uint8_t swrastLineDepthStencilTest(GLContext* context) { return depthTest<true>(context, false); }
uint8_t swrastLineDepthStencilTestMasked(GLContext* context) { return depthTest<true>(context, true); }
uint8_t swrastLineDepthTest(GLContext* context) { return depthTest<false>(context, false); }
uint8_t swrastLineDepthTestMasked(GLContext* context) { return depthTest<false>(context, true); }
uint8_t swrastLineWritePixels(GLContext* context) { return writePixels(context, false); }
uint8_t swrastLineWritePixelsMasked(GLContext* context) { return writePixels(context, true); }
uint8_t swrastLineWrite16Flat(GLContext* context) { return write16<Write16::Flat>(context, false); }
uint8_t swrastLineWrite16FlatMasked(GLContext* context) { return write16<Write16::Flat>(context, true); }
uint8_t swrastLineWrite16(GLContext* context) { return write16<Write16::PerPixel>(context, false); }
uint8_t swrastLineWrite16Masked(GLContext* context) { return write16<Write16::PerPixel>(context, true); }
uint8_t swrastLineWrite16Dither(GLContext* context) { return write16<Write16::Dither>(context, false); }
uint8_t swrastLineWrite16DitherMasked(GLContext* context) { return write16<Write16::Dither>(context, true); }

void swrastChooseRenderLine(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    const uint32_t f = s->features;
    int32_t n = 0;
    for (int32_t i = 0; i < kSwrastLineStageSlots; ++i) s->lineStages[i] = s->lineStagesMasked[i] = nullptr;
    auto add = [&](SwrastSpanStage plain, SwrastSpanStage masked) {
        if (n >= kSwrastLineStageSlots) return;
        s->lineStages[n] = plain;
        s->lineStagesMasked[n++] = masked;
    };
    const bool smooth = context->state.enables.lineSmooth != 0;
    s->lineFunction = smooth ? swrastLineSmooth : swrastLine;
    s->lineFunctionInner = nullptr;
    const bool stipple = !smooth && (f & SWRAST_LINE_STIPPLE) != 0;
    if (stipple) add(swrastLineStipple, nullptr);
    s->firstWidthStage = stipple ? 1 : 0;
    const bool wide = !smooth && context->state.line.roundedWidth > 1;
    if (f & SWRAST_NEED_CLIP) add(swrastLineClip, swrastLineClipMasked);
    // The stencil and depth tests: before the colours on aliased lines,
    // after the coverage on antialiased ones.
    auto depthStencil = [&]() {
        if (f & SWRAST_STENCIL_TEST) {
            add(swrastLineStencilTest, swrastLineStencilTestMasked);
            if (f & SWRAST_DEPTH_TEST)
                add(swrastLineDepthStencilTest, swrastLineDepthStencilTestMasked);
            else
                add(swrastLineStencilPass, swrastLineStencilPassMasked);
        } else if (f & SWRAST_DEPTH_TEST) {
            if (context->state.depth.func == GL_NEVER) {
                s->lineBody = swrastSpanNoOp;
                s->lineStageCount = 0;
                return false;
            }
            add(swrastLineDepthTest, swrastLineDepthTestMasked);
        }
        return true;
    };
    if (!smooth && !depthStencil()) return;
    const SwrastSpanStage shading = (f & SWRAST_SMOOTH) ? swrastSpanShadeSmooth : swrastSpanShadeFlat;
    add(shading, shading);
    if (f & SWRAST_TEXTURE) add(swrastSpanTexture, swrastSpanTextureMasked);
    if (smooth) add(swrastLineCoverage, swrastLineCoverageMasked);
    if (f & SWRAST_SEPARATE_SPECULAR) add(swrastSpanAddSpecular, swrastSpanAddSpecular);
    if (smooth && !depthStencil()) return;
    if (f & SWRAST_ALPHA_TEST) add(swrastSpanAlphaTest, swrastSpanAlphaTestMasked);
    s->firstLineBufferStage = n;
    const uint32_t first = context->state.colorBuffer.drawBuffers ? context->state.colorBuffer.drawBuffers[0] : 0;
    const VisualConfig* visual = swrastDrawVisual(context);
    const bool frontAndBack =
        visual && visual->doubleBuffered && first == GL_FRONT_AND_BACK && s->buffers.frontLeft && s->buffers.backLeft;
    const SwrastRenderbuffer* rb = s->drawColor;
    if ((f & (SWRAST_OWNERSHIP_TEST | SWRAST_BLEND | SWRAST_LOGIC_OP)) || !rb || rb->bytesPerPixel != 2 ||
        (f & SWRAST_PARTIAL_COLOR_MASK))
        add(swrastLineWritePixels, swrastLineWritePixelsMasked);
    else if (f & SWRAST_DITHER)
        add(swrastLineWrite16Dither, swrastLineWrite16DitherMasked);
    else if (f & (SWRAST_SMOOTH | SWRAST_TEXTURE | SWRAST_SEPARATE_SPECULAR))
        add(swrastLineWrite16, swrastLineWrite16Masked);
    else
        add(swrastLineWrite16Flat, swrastLineWrite16FlatMasked);
    s->lineStageCount = n;
    SwrastSpanRunner noop = swrastSpanNoOp;
    if (wide) {
        s->lineNext = swrastWideLinePasses;
        s->lineNextMasked = swrastWideLinePassesMasked;
        s->wideNext = frontAndBack ? swrastLineFrontAndBack : noop;
        s->wideNextMasked = frontAndBack ? swrastLineFrontAndBackMasked : noop;
        if (!frontAndBack) s->firstLineBufferStage = s->lineStageCount;
    } else {
        s->lineNext = frontAndBack ? swrastLineFrontAndBack : noop;
        s->lineNextMasked = frontAndBack ? swrastLineFrontAndBackMasked : noop;
        if (!frontAndBack) s->firstLineBufferStage = s->lineStageCount;
        s->firstWidthStage = s->firstLineBufferStage;
    }
    s->lineBody = !frontAndBack && !wide && s->lineStageCount == 3 ? swrastLineBody3 : swrastLineBody;
    if (f & SWRAST_FOG) {
        s->lineFunctionInner = s->lineFunction;
        s->lineFunction = (f & SWRAST_VERTEX_COLORS) ? swrastLineFogSmooth : swrastLineFogFlat;
    }
}
