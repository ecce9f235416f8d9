// Inverses of the stack matrices, written row by row so that read in column
// order they are the inverse transposed: the transform of planes and
// normals. The matrix's form picks the way: the full 4x4 cofactor inverse
// for a projective matrix, the 3x3 block and the translation for an affine
// one, in double precision. A determinant too small for single precision is
// redone with the matrix's tiny elements clamped.
#include <cmath>
#include <cstring>

#include "gl/fixedfunc/ff_matrix.h"

namespace {

// |det| below this makes the single-precision inverse unreliable.
constexpr double kTinyDeterminant = 3e-7;

// Element (row r, column c) of a column-order matrix.
template <typename T>
struct Cells {
    const T* m;
    T operator()(int r, int c) const { return m[4 * c + r]; }
};

// The inverse of a projective matrix by cofactors; 0 when det is zero
// (nothing written). reciprocal picks 1/det.
template <typename T, typename Reciprocal>
T invertGeneral(T* dst, const T* src, Reciprocal reciprocal) {
    const Cells<T> a{src};
    // 2x2 determinants of rows 0, 1 (s) and rows 2, 3 (c), by column pair.
    const T s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1), s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const T s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3), s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const T s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3), s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const T c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3), c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const T c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2), c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const T c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2), c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    const T b[16] = {
        a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3,  -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3,
        a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3,  -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3,
        -a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1, a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1,
        -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1, a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1,
        a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0,  -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0,
        a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0,  -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0,
        -a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0, a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0,
        -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0, a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0,
    };
    // b is row by row; the cofactors of the first row's elements are the
    // first column of b.
    const T det = ((a(0, 2) * b[8] + a(0, 3) * b[12]) + a(0, 1) * b[4]) + a(0, 0) * b[0];
    if (det == T(0)) return det;
    const T r = reciprocal(det);
    for (int i = 0; i < 16; ++i) dst[i] = b[i] * r;
    return det;
}

// The inverse of an affine matrix: the 3x3 block by cofactors and the
// translation moved back through it.
template <typename T, typename Reciprocal>
T invertAffine(T* dst, const T* m, Reciprocal reciprocal) {
    const T det =
        m[4] * (m[2] * m[9] - m[1] * m[10]) + m[8] * (m[1] * m[6] - m[2] * m[5]) + m[0] * (m[5] * m[10] - m[6] * m[9]);
    if (det == T(0)) return det;
    const T r = reciprocal(det);
    const T b[9] = {
        (m[5] * m[10] - m[9] * m[6]) * r, (m[8] * m[6] - m[4] * m[10]) * r, (m[4] * m[9] - m[8] * m[5]) * r,
        (m[9] * m[2] - m[1] * m[10]) * r, (m[0] * m[10] - m[8] * m[2]) * r, (m[8] * m[1] - m[0] * m[9]) * r,
        (m[1] * m[6] - m[5] * m[2]) * r,  (m[4] * m[2] - m[0] * m[6]) * r,  (m[0] * m[5] - m[4] * m[1]) * r,
    };
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c) dst[4 * row + c] = b[3 * row + c];
        dst[4 * row + 3] = -(b[3 * row] * m[12] + b[3 * row + 1] * m[13] + b[3 * row + 2] * m[14]);
    }
    dst[12] = dst[13] = dst[14] = T(0);
    dst[15] = T(1);
    return det;
}

template <typename T, typename Reciprocal>
T invertByType(T* dst, const T* src, uint32_t type, Reciprocal reciprocal) {
    return type == MATRIX_GENERAL ? invertGeneral(dst, src, reciprocal) : invertAffine(dst, src, reciprocal);
}

bool tiny(double det) { return det != 0.0 && det > -kTinyDeterminant && det < kTinyDeterminant; }

}  // namespace

void matrixInvert(float* dst, const float* src, uint32_t type) {
    // The cofactors in double: in single precision their cancellation left a
    // badly conditioned matrix's inverse wrong in the third digit (a random
    // projection whose inverse reaches 240), far outside what a program
    // comparing with its own inverse accepts.
    double m[16], inverse[16];
    for (int i = 0; i < 16; ++i) m[i] = src[i];
    const double det = invertByType(inverse, m, type, [](double d) { return 1.0 / d; });
    if (det == 0.0) return;  // singular: the previous inverse stays
    if (tiny(det)) return matrixInvertGeneral(dst, src, type);
    for (int i = 0; i < 16; ++i) dst[i] = float(inverse[i]);
}

void matrixInvertGeneral(float* dst, const float* src, uint32_t type) {
    float clamped[16];
    matrixCopyClampTiny(clamped, src);
    double m[16], inverse[16];
    for (int i = 0; i < 16; ++i) m[i] = clamped[i];
    // The true reciprocal: double precision holds it even for a determinant
    // far below single precision's reach.
    const double det = invertByType(inverse, m, type, [](double d) { return 1.0 / d; });
    if (det == 0.0) return;
    for (int i = 0; i < 16; ++i) dst[i] = float(inverse[i]);
}

void matrixInvert(float* inverseOut, const MatrixStackEntry* entry) {
    matrixInvert(inverseOut, entry->matrix, entry->type);
}

void vec4TransformByInverse(GLContext*, float* out, const float* v, MatrixStackEntry* entry, bool normalise) {
    if (entry->inverseDirty) {
        matrixInvert(entry->inverse, entry);
        entry->inverseDirty = 0;
    }
    if (!normalise) return vec4TransformByMatrix(out, v, entry->inverse);
    float transformed[4];
    vec4TransformByMatrix(transformed, v, entry->inverse);
    vec3Normalize(out, transformed);
}
