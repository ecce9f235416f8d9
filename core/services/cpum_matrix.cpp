// Portable matrix and vector routines. Each routine works into a local result
// before storing it, so that callers may pass the same record in and out.
#include <cmath>
#include <type_traits>

#include "core/services/cpum_maths.h"

namespace {

template <typename T>
struct Elem;
template <>
struct Elem<T4x4_tag> {
    using type = float;
};
template <>
struct Elem<T4x4_double_tag> {
    using type = double;
};

// Float-only operations stay in float; anything touching a double works in
// double and rounds once when it stores a float result.
template <typename R, typename A, typename B>
using Calc =
    std::conditional_t<std::is_same_v<R, T4x4_tag> && std::is_same_v<A, T4x4_tag> && std::is_same_v<B, T4x4_tag>, float,
                       double>;

template <typename C, typename A, typename B>
inline C dot(const A* a, int row, const B* b, int col) {
    C s = C(a->m[4 * row]) * C(b->m[col]);
    s = std::fma(C(a->m[4 * row + 1]), C(b->m[4 + col]), s);
    s = std::fma(C(a->m[4 * row + 2]), C(b->m[8 + col]), s);
    return std::fma(C(a->m[4 * row + 3]), C(b->m[12 + col]), s);
}

template <bool Transposed, typename R, typename A, typename B>
inline void product(R* out, const A* a, const B* b) {
    using C = Calc<R, A, B>;
    using E = typename Elem<R>::type;
    E r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[Transposed ? 4 * j + i : 4 * i + j] = E(dot<C>(a, i, b, j));
    for (int k = 0; k < 16; ++k) out->m[k] = r[k];
}

template <typename R, typename A>
inline void transpose(R* out, const A* in) {
    using E = typename Elem<R>::type;
    E r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[4 * i + j] = E(in->m[4 * j + i]);
    for (int k = 0; k < 16; ++k) out->m[k] = r[k];
}

// Adjugate from the 2 x 2 minors of rows 0-1 and 2-3; the determinant is the
// expansion along the first column, i.e. those cofactors times column 0.
template <typename C, typename R, typename A>
inline void inverse(R* out, const A* in) {
    using E = typename Elem<R>::type;
    auto a = [in](int r, int c) { return C(in->m[4 * r + c]); };
    const C s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    const C s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const C s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    const C s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const C s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    const C s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const C c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    const C c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    const C c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const C c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    const C c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const C c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);

    C adj[16];
    adj[0] = a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3;
    adj[1] = -a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3;
    adj[2] = a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3;
    adj[3] = -a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3;
    adj[4] = -a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1;
    adj[5] = a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1;
    adj[6] = -a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1;
    adj[7] = a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1;
    adj[8] = a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0;
    adj[9] = -a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0;
    adj[10] = a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0;
    adj[11] = -a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0;
    adj[12] = -a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0;
    adj[13] = a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0;
    adj[14] = -a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0;
    adj[15] = a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0;

    const C det = a(0, 0) * adj[0] + a(1, 0) * adj[1] + a(2, 0) * adj[2] + a(3, 0) * adj[3];
    if (det == C(0)) {
        for (int k = 0; k < 16; ++k) out->m[k] = (k % 5 == 0) ? E(1) : E(0);
        return;
    }
    const C rcp = C(1) / det;
    for (int k = 0; k < 16; ++k) out->m[k] = E(adj[k] * rcp);
}

}  // namespace

extern "C" {

void cpumMatrixCopyByCol_ff_clang(T4x4_tag* out, const T4x4_tag* in) { transpose(out, in); }
void cpumMatrixCopyByCol_fd_clang(T4x4_tag* out, const T4x4_double_tag* in) { transpose(out, in); }

void cpumMatrixProduct_fff_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_tag* b) { product<false>(out, a, b); }
void cpumMatrixProduct_ddd_clang(T4x4_double_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b) {
    product<false>(out, a, b);
}
void cpumMatrixProduct_fdd_clang(T4x4_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b) {
    product<false>(out, a, b);
}
void cpumMatrixProduct_dff_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_tag* b) {
    product<false>(out, a, b);
}
void cpumMatrixProduct_dfd_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_double_tag* b) {
    product<false>(out, a, b);
}
void cpumMatrixProduct_ffd_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_double_tag* b) {
    product<false>(out, a, b);
}

void cpumMatrixProduct2Trans_fff_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_tag* b) {
    product<true>(out, a, b);
}
void cpumMatrixProduct2Trans_ddd_clang(T4x4_double_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b) {
    product<true>(out, a, b);
}
void cpumMatrixProduct2Trans_fdd_clang(T4x4_tag* out, const T4x4_double_tag* a, const T4x4_double_tag* b) {
    product<true>(out, a, b);
}
void cpumMatrixProduct2Trans_dff_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_tag* b) {
    product<true>(out, a, b);
}
void cpumMatrixProduct2Trans_dfd_clang(T4x4_double_tag* out, const T4x4_tag* a, const T4x4_double_tag* b) {
    product<true>(out, a, b);
}
void cpumMatrixProduct2Trans_ffd_clang(T4x4_tag* out, const T4x4_tag* a, const T4x4_double_tag* b) {
    product<true>(out, a, b);
}

void cpumMatrixInverse_ff_clang(T4x4_tag* out, const T4x4_tag* in) { inverse<float>(out, in); }
void cpumMatrixInverse_dd_clang(T4x4_double_tag* out, const T4x4_double_tag* in) { inverse<double>(out, in); }
void cpumMatrixInverse_fd_clang(T4x4_tag* out, const T4x4_double_tag* in) { inverse<double>(out, in); }

void cpumMatrixV3By3x3_clang(V3_tag* out, const V3_tag* v, const T4x4_tag* m) {
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = std::fma(v->v[2], m->m[8 + j], std::fma(v->v[1], m->m[4 + j], v->v[0] * m->m[j]));
    for (int j = 0; j < 3; ++j) out->v[j] = r[j];
}

void cpumMatrixV3By4x3_clang(V3_tag* out, const V3_tag* v, const T4x4_tag* m) {
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = std::fma(v->v[2], m->m[8 + j], std::fma(v->v[1], m->m[4 + j], std::fma(v->v[0], m->m[j], m->m[12 + j])));
    for (int j = 0; j < 3; ++j) out->v[j] = r[j];
}

void cpumMatrixV4By4x4_clang(V4_tag* out, const V4_tag* v, const T4x4_tag* m) {
    float r[4];
    for (int j = 0; j < 4; ++j) {
        float s = v->v[0] * m->m[j];
        for (int k = 1; k < 4; ++k) s = std::fma(v->v[k], m->m[4 * k + j], s);
        r[j] = s;
    }
    for (int j = 0; j < 4; ++j) out->v[j] = r[j];
}

void cpumMatrixV4By4x4Trans_clang(V4_tag* out, const V4_tag* v, const T4x4_tag* m) {
    float r[4];
    for (int j = 0; j < 4; ++j) {
        float s = v->v[0] * m->m[4 * j];
        for (int k = 1; k < 4; ++k) s = std::fma(v->v[k], m->m[4 * j + k], s);
        r[j] = s;
    }
    for (int j = 0; j < 4; ++j) out->v[j] = r[j];
}

void cpumNormalizeV3_clang(V3_tag* out, const V3_tag* in) {
    const float x = in->v[0], y = in->v[1], z = in->v[2];
    const float len = std::sqrt(std::fma(z, z, std::fma(y, y, x * x)));
    if (len == 0.0f) {
        out->v[0] = x;
        out->v[1] = y;
        out->v[2] = z;
        return;
    }
    out->v[0] = x / len;
    out->v[1] = y / len;
    out->v[2] = z / len;
}

float cpumPow_clang(float base, float exponent) { return powf(base, exponent); }

float cpumExp_clang(float x) { return expf(x); }

}  // extern "C"
