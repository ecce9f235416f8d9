// The numeric kernel of the fixed-function code: normalisation, products,
// transposes and vector transforms in single precision with fused
// multiply-adds, in the order the results are pinned to. They run per state
// change, not per vertex.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/fixedfunc/ff_matrix.h"

namespace {

// 1/sqrt(s), s > 0: the integer estimate refined by two Newton steps folded
// into one expression.
float approxRsqrt(float s) {
    uint32_t bits;
    memcpy(&bits, &s, 4);
    bits = 0x5F375A00u - (bits >> 1);
    float r0;
    memcpy(&r0, &bits, 4);
    const float a = (s * r0) * r0;
    const float t = 3.0f - a;
    return std::fmaf(-t, a * t, 12.0f) * ((r0 * 0.0625f) * t);
}

float lengthSquared(const float* v) { return std::fmaf(v[2], v[2], std::fmaf(v[0], v[0], v[1] * v[1])); }

}  // namespace

void vec3Normalize(float* out, const float* in) {
    const float s = lengthSquared(in);
    if (!(s > 0.0f)) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    if (s == 1.0f) {
        if (out != in) memcpy(out, in, 3 * sizeof(float));
        return;
    }
    const float r = approxRsqrt(s);
    for (int i = 0; i < 3; ++i) out[i] = in[i] * r;
}

void vec3NormalizeTo(const float* vector, float* direction, float* halfVector) {
    if (!(lengthSquared(vector) > 0.0f)) {
        direction[0] = direction[1] = direction[2] = 0.0f;
        halfVector[0] = halfVector[1] = 0.0f;
        halfVector[2] = 1.0f;
        return;
    }
    vec3Normalize(direction, vector);
    // |n + (0, 0, 1)|^2 = 2 (n.z + 1) for a unit n.
    const float f = direction[2] + 1.0f;
    const float e = 2.0f * f;
    const float h[3] = {direction[0], direction[1], f};
    if (e == 1.0f) {
        memcpy(halfVector, h, sizeof h);
    } else if (!(e > 0.0f)) {
        halfVector[0] = halfVector[1] = halfVector[2] = 0.0f;
    } else {
        const float r = approxRsqrt(e);
        for (int i = 0; i < 3; ++i) halfVector[i] = h[i] * r;
    }
}

void matrixSetIdentity(float* m) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void matrixMultiply(float* dst, const float* a, const float* b) {
    float bb[16];
    memcpy(bb, b, sizeof bb);
    for (int i = 0; i < 4; ++i) {
        const float* col = a + 4 * i;
        for (int j = 0; j < 4; ++j) {
            float sum = std::fmaf(bb[4 + j], col[1], bb[j] * col[0]);
            sum = std::fmaf(bb[8 + j], col[2], sum);
            dst[4 * i + j] = std::fmaf(bb[12 + j], col[3], sum);
        }
    }
}

uint32_t matrixCombineType(uint32_t operand, uint32_t current) {
    switch (operand) {
    case MATRIX_IDENTITY: return current;
    case MATRIX_WINDOW_ORTHO:
        return current == MATRIX_IDENTITY ? uint32_t(MATRIX_WINDOW_ORTHO)
                                          : std::min<uint32_t>(current, MATRIX_SCALE_TRANSLATE);
    default: return std::min(current, operand);
    }
}

void matrixTranspose(float* dst, const float* src) {
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[4 * r + c] = src[4 * c + r];
    memcpy(dst, t, sizeof t);
}

void vec4TransformByMatrix(float* out, const float* v, const float* m) {
    const float x = v[0], y = v[1], z = v[2], w = v[3];
    float r[4];
    for (int i = 0; i < 4; ++i) {
        const float xyz = std::fmaf(z, m[8 + i], std::fmaf(x, m[i], y * m[4 + i]));
        r[i] = w == 1.0f ? m[12 + i] + xyz : std::fmaf(w, m[12 + i], xyz);
    }
    memcpy(out, r, sizeof r);
}

void matrixCopyClampTiny(float* dst, const float* src) {
    constexpr double kTiny = 3e-7;
    for (int i = 0; i < 16; ++i) {
        const double v = src[i];
        if (v > -kTiny && v < 0.0)
            dst[i] = -float(kTiny);
        else if (v > 0.0 && v < kTiny)
            dst[i] = float(kTiny);
        else
            dst[i] = src[i];
    }
}
