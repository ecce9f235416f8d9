// The span stages and their runners. Test stages walk the span in groups
// of 32 pixels and build one coverage word per group; a plain stage that
// finds every pixel alive leaves the mask unwritten, so the common case
// never touches it.
#include "gl/swrast/swrast_span.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

SwrastSpan& spanOf(GLContext* context) { return swrastOf(context)->span; }

inline bool alive(const SwrastSpan& span, int32_t i) { return (span.mask[i >> 5] >> (i & 31)) & 1u; }

// The tail of every test stage: how many pixels failed (plain) or are dead
// (masked) decides the answer.
uint8_t plainResult(SwrastSpan& span, int32_t failed) {
    if (failed == 0) return 0;
    if (failed == span.count) span.killed = 1;
    return 1;
}

uint8_t maskedResult(const SwrastSpan& span, int32_t dead) { return dead == span.count ? 1 : 0; }

// Runs a per-pixel test over the span. Plain: the mask is written only
// once a pixel fails (earlier words are then filled with ones). Masked:
// dead pixels are skipped and stay dead. test(i) answers pass for pixel i
// and is called for tested pixels only; skip(i) advances per-pixel state of
// a dead pixel.
template <typename Test, typename Skip>
uint8_t runTest(SwrastSpan& span, bool masked, Test test, Skip skip) {
    int32_t counted = 0;
    bool maskWritten = false;
    for (int32_t group = 0; group * 32 < span.count; ++group) {
        const int32_t first = group * 32, n = std::min<int32_t>(32, span.count - first);
        uint32_t word = 0;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t i = first + k;
            if (masked && !alive(span, i)) {
                skip(i);
                ++counted;
                continue;
            }
            if (test(i))
                word |= 1u << k;
            else
                ++counted;
        }
        if (masked) {
            span.mask[group] = word;
        } else if (counted && !maskWritten) {
            for (int32_t g = 0; g < group; ++g) span.mask[g] = 0xFFFFFFFFu;
            span.mask[group] = word;
            maskWritten = true;
        } else if (maskWritten) {
            span.mask[group] = word;
        }
    }
    return masked ? maskedResult(span, counted) : plainResult(span, counted);
}

SwrastRenderbuffer* stencilRb(GLContext* context) { return swrastOf(context)->buffers.stencil; }
SwrastRenderbuffer* depthRb(GLContext* context) { return swrastOf(context)->buffers.depth; }

uint8_t stencilTest(GLContext* context, bool masked) {
    SwrastSpan& span = spanOf(context);
    SwrastRenderbuffer* st = stencilRb(context);
    if (!st || !st->stencilTestTable || !st->stencilFailTable) return 0;
    const uint32_t step = st->bytesPerPixel ? st->bytesPerPixel : 1, top = st->stencilEntries - 1;
    const uint32_t valueMask = context->state.stencil.effective[0].valueMask;
    return runTest(
        span, masked,
        [&](int32_t i) {
            uint8_t* p = span.stencilAddress + int64_t(i) * step;
            const uint32_t v = *p & top;
            if (st->stencilTestTable[masked ? (v & valueMask) : v]) return true;
            *p = st->stencilFailTable[v];
            return false;
        },
        [](int32_t) {});
}

uint8_t stencilPass(GLContext* context, bool masked) {
    SwrastSpan& span = spanOf(context);
    SwrastRenderbuffer* st = stencilRb(context);
    if (!st || !st->depthPassTable) return 0;
    const uint32_t step = st->bytesPerPixel ? st->bytesPerPixel : 1, top = st->stencilEntries - 1;
    for (int32_t i = 0; i < span.count; ++i) {
        if (masked && !alive(span, i)) continue;
        uint8_t* p = span.stencilAddress + int64_t(i) * step;
        *p = st->depthPassTable[*p & top];
    }
    return 0;
}

// Depth per 32-pixel group: bias + (group z >> shift), then the per-pixel
// increment; the group z grows by dzdx32 so truncation does not pile up.
template <bool WithStencil>
uint8_t depthTest(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    SwrastRenderbuffer* d = depthRb(context);
    SwrastRenderbuffer* st = WithStencil ? stencilRb(context) : nullptr;
    if (!d || !s->spanDepthCompare) return 0;
    if (WithStencil && (!st || !st->depthPassTable || !st->depthFailTable)) return 0;
    const uint32_t step = d->bytesPerPixel, stencilStep = st && st->bytesPerPixel ? st->bytesPerPixel : 1;
    const uint32_t top = st ? st->stencilEntries - 1 : 0;
    const int32_t increment = span.dzdx >> int32_t(d->depthShift);
    uint32_t groupZ = span.z;
    uint32_t value = 0;
    auto advance = [&](int32_t i) {
        if ((i & 31) == 31) {
            groupZ += uint32_t(span.dzdx32);
            value = d->depthBias + (groupZ >> d->depthShift);
        } else {
            value += uint32_t(increment);
        }
    };
    value = d->depthBias + (groupZ >> d->depthShift);
    return runTest(
        span, masked,
        [&](int32_t i) {
            const bool pass = s->spanDepthCompare(context, value, span.depthAddress + int64_t(i) * step);
            if (WithStencil) {
                uint8_t* p = span.stencilAddress + int64_t(i) * stencilStep;
                *p = (pass ? st->depthPassTable : st->depthFailTable)[*p & top];
            }
            advance(i);
            return pass;
        },
        advance);
}

void shade(SwrastSpan& span, int set, bool smooth) {
    SwrastColorEntry* out = set ? span.secondaryColors : span.colors;
    float c[4];
    std::memcpy(c, span.color[set], sizeof c);
    const float* dx = span.colorStep[set].dx;
    for (int32_t i = 0; i < span.count; ++i) {
        std::memcpy(out[i].rgba, c, sizeof c);
        if (smooth)
            for (int k = 0; k < 4; ++k) c[k] += dx[k];
    }
}

uint8_t texture(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    const uint32_t units = context->state.texture.enabledTextureUnitMask & 0xFFu;
    SwrastColorEntry base = span.colors[0];
    float running[8][5];
    for (int u = 0; u < 8; ++u) std::memcpy(running[u], span.tex[u].start, sizeof running[u]);
    for (int32_t i = 0; i < span.count; ++i) {
        const bool live = !masked || alive(span, i);
        for (int u = 0; u < 8; ++u) {
            if (!(units & (1u << u))) continue;
            float* proj = span.tex[u].proj;
            int32_t qBits;
            std::memcpy(&qBits, &running[u][3], 4);
            // Compared as a signed pattern: a positive q of at least
            // 5.88e-39 (negative values have negative patterns).
            if (live && qBits > 0x3FFFFE) {
                const float r = 1.0f / running[u][3];
                proj[0] = running[u][0] * r, proj[1] = running[u][1] * r, proj[2] = running[u][2] * r;
                proj[3] = running[u][4] * r;
            } else {
                proj[0] = proj[1] = proj[2] = proj[3] = 0;
            }
            for (int k = 0; k < 5; ++k) running[u][k] += span.texStep[u].dx[k];
            swrastTexelCacheStore(context, uint32_t(u), proj);
        }
        for (int u = 0; u < 8; ++u)
            if ((units & (1u << u)) && s->sample[u][0])
                s->sample[u][0](context, span.colors[i].rgba, base.rgba, span.tex[u].proj, uint32_t(u),
                                span.tex[u].proj[3]);
    }
    return 0;
}

uint8_t alphaTest(GLContext* context, bool masked) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    const SwrastRenderbuffer* front = s->buffers.frontLeft;
    const uint8_t* table = front ? front->alphaTestTable : nullptr;
    if (!table) return 0;
    const int32_t top = int32_t(s->alphaTableSize) - 1;
    return runTest(
        span, masked,
        [&](int32_t i) {
            int32_t index = int32_t(span.colors[i].rgba[3] * s->alphaToIndexScale);
            index = index < 0 ? 0 : (index > top ? top : index);
            return table[index] != 0;
        },
        [](int32_t) {});
}

void runRange(GLContext* context, int32_t from, int32_t to, bool masked) {
    SwrastContext* s = swrastOf(context);
    for (int32_t i = from; i < to; ++i) {
        SwrastSpanStage stage = masked ? s->spanStagesMasked[i] : s->spanStages[i];
        if (stage) stage(context);
    }
}

// Stages [0, end): 0 when every stage ran plain with every pixel alive,
// 1 when the masked variants took over (the span still has pixels), 2 when
// the span is finished.
int runTests(GLContext* context, int32_t end) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    int32_t i = 0;
    for (; i < end; ++i)
        if (s->spanStages[i] && s->spanStages[i](context)) break;
    if (i == end) return 0;
    if (span.killed) return 2;
    for (++i; i < end; ++i)
        if (s->spanStagesMasked[i] && s->spanStagesMasked[i](context)) return 2;
    return 1;
}

void runOne(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    s->span.killed = 0;
    const int r = runTests(context, s->stageCount);
    (void)r;
}

void runOneFrontAndBack(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    span.killed = 0;
    const int r = runTests(context, s->firstBufferStage);
    if (r == 2) return;
    const bool masked = r == 1;
    std::memcpy(s->saveArea, span.colors, size_t(span.count) * sizeof(SwrastColorEntry));
    span.colorBuffer = s->buffers.frontLeft;
    runRange(context, s->firstBufferStage, s->stageCount, masked);
    std::memcpy(span.colors, s->saveArea, size_t(span.count) * sizeof(SwrastColorEntry));
    span.colorBuffer = s->buffers.backLeft;
    runRange(context, s->firstBufferStage, s->stageCount, masked);
}

// A span longer than the arrays runs in pieces of 2,048 pixels, each piece
// starting where the last one ended (x, depth, colours, texture
// coordinates and buffer addresses advanced by its length).
void runInPieces(GLContext* context, void (*one)(GLContext*)) {
    SwrastContext* s = swrastOf(context);
    SwrastSpan& span = s->span;
    if (span.count <= 0) return;
    if (span.count <= kSwrastSpanPixels) {
        one(context);
        return;
    }
    const SwrastSpan whole = span;
    const uint32_t depthStep = s->buffers.depth ? s->buffers.depth->bytesPerPixel : 0;
    const uint32_t stencilStep = s->buffers.stencil ? s->buffers.stencil->bytesPerPixel : 0;
    for (int32_t done = 0; done < whole.count; done += kSwrastSpanPixels) {
        span = whole;
        const float n = float(done);
        span.x = whole.x + done;
        span.count = std::min<int32_t>(kSwrastSpanPixels, whole.count - done);
        span.z = whole.z + uint32_t(int64_t(whole.dzdx) * done);
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k < 4; ++k) span.color[set][k] += whole.colorStep[set].dx[k] * n;
        for (int u = 0; u < 8; ++u)
            for (int k = 0; k < 5; ++k) span.tex[u].start[k] += whole.texStep[u].dx[k] * n;
        if (span.depthAddress) span.depthAddress += int64_t(depthStep) * done;
        if (span.stencilAddress) span.stencilAddress += int64_t(stencilStep) * done;
        one(context);
    }
    const SwrastRenderbuffer* colorBuffer = span.colorBuffer;
    span = whole;
    span.colorBuffer = const_cast<SwrastRenderbuffer*>(colorBuffer);
}

}  // namespace

uint8_t swrastSpanClipX(GLContext* context) {
    SwrastSpan& span = spanOf(context);
    const int32_t* c = context->modules.matrixStacks ? context->modules.matrixStacks->windowClipRect : nullptr;
    const int32_t xMin = c ? c[0] : 0, xMax = c ? c[2] : 0;
    const int64_t end = int64_t(span.x) + span.count;
    if (span.x >= xMin && end <= xMax) return 0;
    if (xMin >= end || span.x >= xMax) {
        span.killed = 1;
        return 1;
    }
    if (end > xMax) {
        span.count = xMax - span.x;
        if (span.x >= xMin) return 0;
    }
    if (span.count == 0) return 1;
    const int32_t dead = xMin - span.x;
    for (int32_t g = 0; g * 32 < span.count; ++g) {
        const int32_t first = g * 32;
        uint32_t word = 0xFFFFFFFFu;
        if (dead >= first + 32)
            word = 0;
        else if (dead > first)
            word = 0xFFFFFFFFu << (dead - first);
        span.mask[g] = word;
    }
    return 1;
}

namespace {

uint32_t stippleWord(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    const SwrastSpan& span = s->span;
    int32_t row = span.y;
    if (swrastRowsFromTop(context)) row = swrastDrawHeight(context) - span.y - 1;
    const uint32_t pattern = s->stipple[row & 31];
    const uint32_t r = uint32_t(span.x) & 31u;
    return r ? (pattern >> r) | (pattern << (32 - r)) : pattern;
}

}  // namespace

uint8_t swrastSpanPolygonStipple(GLContext* context) {
    SwrastSpan& span = spanOf(context);
    const uint32_t word = stippleWord(context);
    if (!word) {
        span.killed = 1;
        return 1;
    }
    for (int32_t g = 0; g * 32 < span.count; ++g) span.mask[g] = word;
    return 1;
}

uint8_t swrastSpanPolygonStippleMasked(GLContext* context) {
    SwrastSpan& span = spanOf(context);
    const uint32_t word = stippleWord(context);
    if (!word) {
        span.killed = 1;
        return 1;
    }
    for (int32_t g = 0; g * 32 < span.count; ++g) span.mask[g] &= word;
    return 0;
}

uint8_t swrastSpanStencilTest(GLContext* context) { return stencilTest(context, false); }
uint8_t swrastSpanStencilTestMasked(GLContext* context) { return stencilTest(context, true); }
uint8_t swrastSpanStencilPass(GLContext* context) { return stencilPass(context, false); }
uint8_t swrastSpanStencilPassMasked(GLContext* context) { return stencilPass(context, true); }
uint8_t swrastSpanDepthStencilTest(GLContext* context) { return depthTest<true>(context, false); }
uint8_t swrastSpanDepthStencilTestMasked(GLContext* context) { return depthTest<true>(context, true); }
uint8_t swrastSpanDepthTest(GLContext* context) { return depthTest<false>(context, false); }
uint8_t swrastSpanDepthTestMasked(GLContext* context) { return depthTest<false>(context, true); }

uint8_t swrastSpanShadeSmooth(GLContext* context) {
    SwrastSpan& span = spanOf(context);
    shade(span, 0, true);
    if (swrastOf(context)->features & SWRAST_SEPARATE_SPECULAR) shade(span, 1, true);
    return 0;
}

uint8_t swrastSpanShadeFlat(GLContext* context) {
    SwrastSpan& span = spanOf(context);
    shade(span, 0, false);
    if (swrastOf(context)->features & SWRAST_SEPARATE_SPECULAR) shade(span, 1, false);
    return 0;
}

uint8_t swrastSpanTexture(GLContext* context) { return texture(context, false); }
uint8_t swrastSpanTextureMasked(GLContext* context) { return texture(context, true); }

uint8_t swrastSpanAddSpecular(GLContext* context) {
    SwrastSpan& span = spanOf(context);
    const SwrastRenderbuffer* rb = span.colorBuffer;
    const float max[3] = {rb ? rb->redMaxF : 1.0f, rb ? rb->greenMaxF : 1.0f, rb ? rb->blueMaxF : 1.0f};
    for (int32_t i = 0; i < span.count; ++i)
        for (int k = 0; k < 3; ++k)
            span.colors[i].rgba[k] = std::min(span.colors[i].rgba[k] + span.secondaryColors[i].rgba[k], max[k]);
    return 0;
}

uint8_t swrastSpanAlphaTest(GLContext* context) { return alphaTest(context, false); }
uint8_t swrastSpanAlphaTestMasked(GLContext* context) { return alphaTest(context, true); }

void swrastSpanNoOp(GLContext*) {}

void swrastRunSpanStages(GLContext* context) { runInPieces(context, runOne); }

void swrastRunSpanStagesFrontAndBack(GLContext* context) { runInPieces(context, runOneFrontAndBack); }

void swrast_build_span_stages(GLContext* context) {
    SwrastContext* s = swrastOf(context);
    if (!s) return;
    const uint32_t f = s->features;
    int32_t n = 0;
    for (int32_t i = 0; i < kSwrastStageSlots; ++i) s->spanStages[i] = s->spanStagesMasked[i] = nullptr;
    auto add = [&](SwrastSpanStage plain, SwrastSpanStage masked) {
        s->spanStages[n] = plain;
        s->spanStagesMasked[n++] = masked;
    };
    s->spanRunner = swrastRunSpanStages;
    // The tests; false when nothing can pass (the runner is then a no-op).
    auto tests = [&]() {
        if (f & SWRAST_STENCIL_TEST) {
            add(swrastSpanStencilTest, swrastSpanStencilTestMasked);
            if (f & SWRAST_DEPTH_TEST)
                add(swrastSpanDepthStencilTest, swrastSpanDepthStencilTestMasked);
            else
                add(swrastSpanStencilPass, swrastSpanStencilPassMasked);
        } else if (f & SWRAST_DEPTH_TEST) {
            if (context->state.depth.func == GL_NEVER) {
                s->spanRunner = swrastSpanNoOp;
                return false;
            }
            add(swrastSpanDepthTest, swrastSpanDepthTestMasked);
        }
        return true;
    };
    if (f & SWRAST_NEED_CLIP) add(swrastSpanClipX, nullptr);
    if (f & SWRAST_POLYGON_STIPPLE) add(swrastSpanPolygonStipple, swrastSpanPolygonStippleMasked);
    if (!(f & SWRAST_ALPHA_TEST) && !tests()) return;
    const SwrastSpanStage shading = (f & SWRAST_SMOOTH) ? swrastSpanShadeSmooth : swrastSpanShadeFlat;
    add(shading, shading);
    if (f & SWRAST_TEXTURE) add(swrastSpanTexture, swrastSpanTextureMasked);
    if (f & SWRAST_SEPARATE_SPECULAR) add(swrastSpanAddSpecular, swrastSpanAddSpecular);
    if (f & SWRAST_ALPHA_TEST) {
        add(swrastSpanAlphaTest, swrastSpanAlphaTestMasked);
        if (!tests()) return;
    }
    const uint32_t first = context->state.colorBuffer.drawBuffers ? context->state.colorBuffer.drawBuffers[0] : 0;
    const VisualConfig* visual = swrastDrawVisual(context);
    const bool frontAndBack =
        visual && visual->doubleBuffered && first == GL_FRONT_AND_BACK && s->buffers.frontLeft && s->buffers.backLeft;
    s->firstBufferStage = n;
    const SwrastRenderbuffer* rb = s->drawColor;
    add(rb ? rb->writeSpan : nullptr, rb ? rb->writeSpanMasked : nullptr);
    s->stageCount = n;
    if (frontAndBack)
        s->spanRunner = swrastRunSpanStagesFrontAndBack;
    else
        s->firstBufferStage = s->stageCount;
}
