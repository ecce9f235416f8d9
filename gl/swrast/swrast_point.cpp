// Points: every pixel of a point becomes one fragment handed to the
// fragment-test pipeline. Depth and colours are scaled into the units of
// the buffers for the point only; the vertex keeps its own values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

// Depth in the buffer's fixed point with its lowest bit clear.
uint32_t fixedDepth(const SwrastContext* s, float z) {
    const double scaled = double(z) * double(s->depthScale) / 2.0;
    if (!(scaled > 0)) return 0;
    if (scaled >= 2147483647.0) return 0xFFFFFFFEu;
    return uint32_t(scaled) * 2u;
}

void scaled(const SwrastContext* s, const float* in, float* out) {
    for (int c = 0; c < 4; ++c) out[c] = in[c] * s->channelMax[c];
}

}  // namespace

SwrastFragment swrastPointFragment(GLContext* context, const SwrastVertex* v, bool texture, bool specularAndFog) {
    SwrastContext* s = swrastOf(context);
    SwrastFragment f{};
    f.z = fixedDepth(s, v->position[2]);
    scaled(s, v->colorInUse ? v->colorInUse : v->color, f.color.rgba);
    if (texture && (s->features & SWRAST_TEXTURE)) {
        const uint32_t units = context->state.texture.enabledTextureUnitMask & 0xFFu;
        float coords[8][4];
        for (uint32_t u = 0; u < 8; ++u) {
            const float* t = v->texCoords[u];
            const float q = t[3];
            // A q of 0 gives projected coordinates of 0, as spans do.
            const float r = q != 0 ? 1.0f / q : 0.0f;
            coords[u][0] = t[0] * r, coords[u][1] = t[1] * r, coords[u][2] = t[2] * r, coords[u][3] = q;
            if (units & (1u << u)) swrastTexelCacheStore(context, u, coords[u]);
        }
        for (uint32_t u = 0; u < 8; ++u) {
            if (!(units & (1u << u)) || !s->sample[u][1]) continue;
            float copy[4];
            std::memcpy(copy, f.color.rgba, sizeof copy);
            s->sample[u][1](context, f.color.rgba, copy, coords[u], u, 1.0f);
        }
    }
    if (specularAndFog) {
        if (s->features & SWRAST_SEPARATE_SPECULAR) {
            float spec[4];
            scaled(s, v->secondaryInUse ? v->secondaryInUse : v->secondaryColor, spec);
            for (int c = 0; c < 3; ++c) f.color.rgba[c] = std::min(f.color.rgba[c] + spec[c], s->channelMax[c]);
        }
        if ((s->features & SWRAST_FOG) && s->fogFragment) s->fogFragment(context, &f, v->fogCoord);
    }
    return f;
}

namespace {

// Wide and smooth points go through the clip-rectangle test even when the
// chosen pipeline is the bare colour write.
SwrastFragmentStage clippedTests(const SwrastContext* s) {
    return s->fragmentTests == s->fragmentFollow ? swrastFragmentTestPipelines[0] : s->fragmentTests;
}

void emit(GLContext* context, SwrastFragmentStage tests, const SwrastFragment* f) {
    if (tests) tests(context, swrastOf(context)->drawColor, f);
}

}  // namespace

void swrastPointPixel(GLContext* context, SwrastVertex* v) {
    SwrastContext* s = swrastOf(context);
    SwrastFragment f = swrastPointFragment(context, v, false, true);
    f.x = int32_t(v->position[0]);
    f.y = int32_t(v->position[1]);
    emit(context, s->fragmentTests, &f);
}

void swrastPointTextured(GLContext* context, SwrastVertex* v) {
    SwrastContext* s = swrastOf(context);
    SwrastFragment f = swrastPointFragment(context, v, true, true);
    f.x = int32_t(v->position[0]);
    f.y = int32_t(v->position[1]);
    emit(context, s->fragmentTests, &f);
}

void swrastPointWide(GLContext* context, SwrastVertex* v) {
    SwrastContext* s = swrastOf(context);
    SwrastFragment f = swrastPointFragment(context, v, true, true);
    const double size = double(v->pointSize) + 0.5;
    // Sizes beyond any window are limited: the loops cover at most the
    // window's range (what lies outside is discarded by the clip test).
    const int32_t n = size > 0 ? int32_t(std::min(size, 65536.0)) : 0;
    const int32_t h = n >> 1;
    const float x = v->position[0], y = v->position[1];
    const int32_t x0 = (n & 1) ? int32_t(x - 0.5f) - h : int32_t(x) - h;
    const int32_t y0 = (n & 1) ? int32_t(y - 0.5f) - h : int32_t(y) - h;
    const int32_t* clip = context->modules.matrixStacks ? context->modules.matrixStacks->windowClipRect : nullptr;
    const SwrastFragmentStage tests = clippedTests(s);
    for (int32_t j = 0; j < n; ++j) {
        const int32_t py = y0 + j;
        if (clip && (py < clip[1] || py >= clip[3])) continue;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t px = x0 + i;
            if (clip && (px < clip[0] || px >= clip[2])) continue;
            f.x = px, f.y = py;
            emit(context, tests, &f);
        }
    }
}

float swrastPointCoverage(float a, float b, float radiusSquared) {
    float c = 0;
    for (int j = 0; j < 4; ++j) {
        const float sy = b + 0.125f + 0.25f * float(j);
        for (int i = 0; i < 4; ++i) {
            const float sx = a + 0.125f + 0.25f * float(i);
            if (sx * sx + sy * sy <= radiusSquared) c += 0.0625f;
        }
    }
    return c;
}

void swrastPointSmooth(GLContext* context, SwrastVertex* v) {
    SwrastContext* s = swrastOf(context);
    SwrastFragment f = swrastPointFragment(context, v, true, false);
    const float alpha = f.color.rgba[3];
    const float r = std::min(v->pointSize, 65536.0f) / 2.0f, r2 = r * r;
    const float x = v->position[0], y = v->position[1];
    const SwrastFragmentStage tests = clippedTests(s);
    for (int32_t py = int32_t(y - r); py <= int32_t(y + r); ++py) {
        for (int32_t px = int32_t(x - r); px <= int32_t(x + r); ++px) {
            const float c = swrastPointCoverage(float(px) - x, float(py) - y, r2);
            if (c <= 0) continue;
            f.x = px, f.y = py;
            f.color.rgba[3] = alpha * c;
            emit(context, tests, &f);
        }
    }
}
