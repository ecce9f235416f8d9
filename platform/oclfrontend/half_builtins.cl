// The half built-ins of cl_khr_fp16, which Debian's libclc does not have:
// each computes in float and rounds its result to half once (the float
// result of every one of them is within the half precision the extension
// asks for; half's rounding is the EU's, to nearest even). Vector forms run
// lane by lane. Compiled by make_builtins.sh into the front end's built-in
// library, beside libclc's float forms they call.
#pragma OPENCL EXTENSION cl_khr_fp16 : enable

#include "builtin_lanes.h"

// ---- math through float -------------------------------------------------------
#define H1(F)                                                       \
    half OVL F(half x) { return (half)F((float)x); }                \
    VEC1(half, F, half)
#define H2(F)                                                                  \
    half OVL F(half x, half y) { return (half)F((float)x, (float)y); }         \
    VEC2(half, F, half, half)
#define H3(F)                                                                           \
    half OVL F(half x, half y, half z) { return (half)F((float)x, (float)y, (float)z); } \
    VEC3(half, F, half)

H1(acos) H1(acosh) H1(acospi) H1(asin) H1(asinh) H1(asinpi) H1(atan) H1(atanh) H1(atanpi)
H1(cbrt) H1(ceil) H1(cos) H1(cosh) H1(cospi) H1(erf) H1(erfc) H1(exp) H1(exp2) H1(exp10)
H1(expm1) H1(fabs) H1(floor) H1(lgamma) H1(log) H1(log2) H1(log10) H1(log1p) H1(logb)
H1(rint) H1(round) H1(rsqrt) H1(sin) H1(sinh) H1(sinpi) H1(sqrt) H1(tan) H1(tanh) H1(tanpi)
H1(tgamma) H1(trunc) H1(degrees) H1(radians) H1(sign)

H2(atan2) H2(atan2pi) H2(copysign) H2(fdim) H2(fmax) H2(fmin) H2(fmod) H2(hypot) H2(maxmag)
H2(minmag) H2(pow) H2(powr) H2(remainder) H2(max) H2(min) H2(step)
VEC2S(half, fmax, half, half) VEC2S(half, fmin, half, half) VEC2S(half, max, half, half)
VEC2S(half, min, half, half) VEC2F(half, step, half, half)

// fma: the float product of two halves is exact, and its float sum with a
// third is made round-to-odd (an inexact sum keeps an odd last bit, on the
// exact sum's side), so that rounding it to half rounds as the exact sum
// would (a float sum rounded to nearest can land on a half's tie).
half OVL fma(half a, half b, half c) {
    const float p = (float)a * (float)b, fc = (float)c;
    const float r = p + fc;
    if (!isfinite(r)) return (half)r;
    const float z = r - p;
    const float e = (p - (r - z)) + (fc - z);  // the sum's rounding error, exactly
    uint u = as_uint(r);
    if (e != 0.0f && (u & 1) == 0) u = (e > 0.0f) == (r > 0.0f) ? u + 1 : u - 1;
    return (half)as_float(u);
}
VEC3(half, fma, half)
// mad may round twice; clamp, mix and smoothstep through float.
H3(mad) H3(clamp) H3(mix) H3(smoothstep)
VEC3SS(half, clamp, half) VEC3VS(half, mix, half) VEC3SSV(half, smoothstep, half)

half OVL ldexp(half x, int n) { return (half)ldexp((float)x, n); }
VEC2(half, ldexp, half, int) VEC2S(half, ldexp, half, int)
half OVL pown(half x, int n) { return (half)pown((float)x, n); }
VEC2(half, pown, half, int)
half OVL rootn(half x, int n) { return (half)rootn((float)x, n); }
VEC2(half, rootn, half, int)
int OVL ilogb(half x) { return ilogb((float)x); }
VEC1(int, ilogb, half)
half OVL nan(ushort code) { return as_half((ushort)(0x7E00 | (code & 0x1FF))); }
VEC1(half, nan, ushort)

// nextafter steps by one half, not one float.
half OVL nextafter(half x, half y) {
    if (isnan(x) || isnan(y)) return (half)NAN;
    if ((float)x == (float)y) return y;
    const ushort b = as_ushort(x);
    if ((b & 0x7FFF) == 0) return as_half((ushort)((float)y > 0.0f ? 0x0001 : 0x8001));
    // Away from zero when y lies beyond x on x's side, toward it otherwise.
    const bool up = ((float)y > (float)x) == ((b & 0x8000) == 0);
    return as_half((ushort)(up ? b + 1 : b - 1));
}
VEC2(half, nextafter, half, half)

// The largest half below one: fract never answers 1.
#define FRACT_MAX 0x1.ffcp-1f
#define POINTER_FORMS(AS)                                                                             \
    half OVL fract(half x, AS half* ip) {                                                             \
        const float f = floor((float)x);                                                              \
        *ip = (half)f;                                                                                \
        if (isnan(x)) return x;                                                                       \
        if (isinf(x)) return (half)0.0f;                                                              \
        return (half)fmin((float)x - f, FRACT_MAX);                                                   \
    }                                                                                                 \
    half OVL modf(half x, AS half* ip) {                                                              \
        const float i = trunc((float)x);                                                              \
        *ip = (half)i;                                                                                \
        if (isinf(x)) return copysign((half)0.0f, x);                                                 \
        return (half)((float)x - i);                                                                  \
    }                                                                                                 \
    half OVL sincos(half x, AS half* c) {                                                             \
        *c = (half)cos((float)x);                                                                     \
        return (half)sin((float)x);                                                                   \
    }                                                                                                 \
    half OVL frexp(half x, AS int* e) {                                                               \
        int k;                                                                                        \
        const float m = frexp((float)x, (__generic int*)&k);                                                          \
        *e = k;                                                                                       \
        return (half)m;                                                                               \
    }                                                                                                 \
    half OVL lgamma_r(half x, AS int* s) {                                                            \
        int k;                                                                                        \
        const float r = lgamma_r((float)x, (__generic int*)&k);                                                       \
        *s = k;                                                                                       \
        return (half)r;                                                                               \
    }                                                                                                 \
    half OVL remquo(half x, half y, AS int* q) {                                                      \
        int k;                                                                                        \
        const float r = remquo((float)x, (float)y, (__generic int*)&k);                                               \
        *q = k;                                                                                       \
        return (half)r;                                                                               \
    }                                                                                                 \
    POINTER_VECTORS(AS, 2, s0, s1) POINTER_VECTORS(AS, 4, lo, hi) POINTER_VECTORS(AS, 8, lo, hi)     \
    POINTER_VECTORS(AS, 16, lo, hi) POINTER_VECTORS3(AS)
// The lanes' second results go through private places of their own.
#define POINTER_VECTORS(AS, N, A, B) POINTER_VECTOR(AS, N, A, B, half, fract) POINTER_VECTOR(AS, N, A, B, half, modf) \
    POINTER_VECTOR(AS, N, A, B, half, sincos) POINTER_VECTOR(AS, N, A, B, int, frexp)                  \
    POINTER_VECTOR(AS, N, A, B, int, lgamma_r) REMQUO_VECTOR(AS, N, A, B)
#define HALF_OF(N) HALF_OF_##N
#define HALF_OF_2
#define HALF_OF_4 2
#define HALF_OF_8 4
#define HALF_OF_16 8
#define CAT(a, b) CAT_(a, b)
#define CAT_(a, b) a##b
#define POINTER_VECTOR(AS, N, A, B, T, F)                                                             \
    half##N OVL F(half##N x, AS T##N* p) {                                                            \
        CAT(T, HALF_OF(N)) pa, pb;                                                                     \
        const CAT(half, HALF_OF(N)) ra = F(x.A, &pa), rb = F(x.B, &pb);                              \
        *p = (T##N)(pa, pb);                                                                          \
        return (half##N)(ra, rb);                                                                     \
    }
#define REMQUO_VECTOR(AS, N, A, B)                                                                    \
    half##N OVL remquo(half##N x, half##N y, AS int##N* p) {                                          \
        CAT(int, HALF_OF(N)) pa, pb;                                                                   \
        const CAT(half, HALF_OF(N)) ra = remquo(x.A, y.A, &pa), rb = remquo(x.B, y.B, &pb);          \
        *p = (int##N)(pa, pb);                                                                        \
        return (half##N)(ra, rb);                                                                     \
    }
#define POINTER_VECTOR3(AS, T, F)                                                                     \
    half3 OVL F(half3 x, AS T##3* p) {                                                                \
        T a, b, c;                                                                                    \
        const half ra = F(x.s0, &a), rb = F(x.s1, &b), rc = F(x.s2, &c);                              \
        *p = (T##3)(a, b, c);                                                                         \
        return (half3)(ra, rb, rc);                                                                   \
    }
#define POINTER_VECTORS3(AS) POINTER_VECTOR3(AS, half, fract) POINTER_VECTOR3(AS, half, modf)         \
    POINTER_VECTOR3(AS, half, sincos) POINTER_VECTOR3(AS, int, frexp) POINTER_VECTOR3(AS, int, lgamma_r) \
    half3 OVL remquo(half3 x, half3 y, AS int3* p) {                                                  \
        int a, b, c;                                                                                  \
        const half ra = remquo(x.s0, y.s0, &a), rb = remquo(x.s1, y.s1, &b), rc = remquo(x.s2, y.s2, &c); \
        *p = (int3)(a, b, c);                                                                         \
        return (half3)(ra, rb, rc);                                                                   \
    }

POINTER_FORMS(__global) POINTER_FORMS(__local) POINTER_FORMS(__private) POINTER_FORMS(__generic)

// ---- geometric ------------------------------------------------------------------
half OVL dot(half a, half b) { return (half)((float)a * (float)b); }
half OVL dot(half2 a, half2 b) { return (half)dot(convert_float2(a), convert_float2(b)); }
half OVL dot(half3 a, half3 b) { return (half)dot(convert_float3(a), convert_float3(b)); }
half OVL dot(half4 a, half4 b) { return (half)dot(convert_float4(a), convert_float4(b)); }
#define GEOMETRIC(N)                                                                                  \
    half OVL length(half##N a) { return (half)length(convert_float##N(a)); }                          \
    half OVL fast_length(half##N a) { return (half)length(convert_float##N(a)); }                     \
    half OVL distance(half##N a, half##N b) { return (half)distance(convert_float##N(a), convert_float##N(b)); } \
    half OVL fast_distance(half##N a, half##N b) {                                                    \
        return (half)distance(convert_float##N(a), convert_float##N(b));                              \
    }                                                                                                 \
    half##N OVL normalize(half##N a) { return convert_half##N(normalize(convert_float##N(a))); }      \
    half##N OVL fast_normalize(half##N a) { return convert_half##N(normalize(convert_float##N(a))); }
GEOMETRIC() GEOMETRIC(2) GEOMETRIC(3) GEOMETRIC(4)
half3 OVL cross(half3 a, half3 b) { return convert_half3(cross(convert_float3(a), convert_float3(b))); }
half4 OVL cross(half4 a, half4 b) { return convert_half4(cross(convert_float4(a), convert_float4(b))); }

// ---- relational: 1 for true of a scalar, -1 of a vector lane --------------------
// The scalar answers from the half's bits and the float compares (a half
// denormal is a normal float: isnormal looks at the half's exponent).
int OVL isfinite(half x) { return (as_ushort(x) & 0x7C00) != 0x7C00; }
int OVL isinf(half x) { return (as_ushort(x) & 0x7FFF) == 0x7C00; }
int OVL isnan(half x) { return (as_ushort(x) & 0x7FFF) > 0x7C00; }
int OVL isnormal(half x) {
    const ushort e = as_ushort(x) & 0x7C00;
    return e != 0 && e != 0x7C00;
}
int OVL signbit(half x) { return as_ushort(x) >> 15; }
int OVL isequal(half x, half y) { return (float)x == (float)y; }
int OVL isnotequal(half x, half y) { return (float)x != (float)y; }
int OVL isgreater(half x, half y) { return (float)x > (float)y; }
int OVL isgreaterequal(half x, half y) { return (float)x >= (float)y; }
int OVL isless(half x, half y) { return (float)x < (float)y; }
int OVL islessequal(half x, half y) { return (float)x <= (float)y; }
int OVL islessgreater(half x, half y) { return (float)x < (float)y || (float)x > (float)y; }
int OVL isordered(half x, half y) { return !isnan(x) && !isnan(y); }
int OVL isunordered(half x, half y) { return isnan(x) || isnan(y); }
#define REL1(F)                                                                                       \
    short2 OVL F(half2 x) { return (short2)(-F(x.s0), -F(x.s1)); }                                    \
    short3 OVL F(half3 x) { return (short3)(-F(x.s0), -F(x.s1), -F(x.s2)); }                          \
    short4 OVL F(half4 x) { return (short4)(F(x.lo), F(x.hi)); }                                      \
    short8 OVL F(half8 x) { return (short8)(F(x.lo), F(x.hi)); }                                      \
    short16 OVL F(half16 x) { return (short16)(F(x.lo), F(x.hi)); }
#define REL2(F)                                                                                       \
    short2 OVL F(half2 x, half2 y) { return (short2)(-F(x.s0, y.s0), -F(x.s1, y.s1)); }               \
    short3 OVL F(half3 x, half3 y) { return (short3)(-F(x.s0, y.s0), -F(x.s1, y.s1), -F(x.s2, y.s2)); } \
    short4 OVL F(half4 x, half4 y) { return (short4)(F(x.lo, y.lo), F(x.hi, y.hi)); }                 \
    short8 OVL F(half8 x, half8 y) { return (short8)(F(x.lo, y.lo), F(x.hi, y.hi)); }                 \
    short16 OVL F(half16 x, half16 y) { return (short16)(F(x.lo, y.lo), F(x.hi, y.hi)); }
REL1(isfinite) REL1(isinf) REL1(isnan) REL1(isnormal) REL1(signbit)
REL2(isequal) REL2(isnotequal) REL2(isgreater) REL2(isgreaterequal) REL2(isless) REL2(islessequal)
REL2(islessgreater) REL2(isordered) REL2(isunordered)

// select takes a vector lane where its mask's top bit is set, a scalar where it is not zero.
#define SELECT(M, TOP)                                                                                \
    half OVL select(half a, half b, M c) { return c ? b : a; }                                        \
    half2 OVL select(half2 a, half2 b, M##2 c) {                                                      \
        return (half2)((c.s0 & TOP) ? b.s0 : a.s0, (c.s1 & TOP) ? b.s1 : a.s1);                       \
    }                                                                                                 \
    half3 OVL select(half3 a, half3 b, M##3 c) {                                                      \
        return (half3)((c.s0 & TOP) ? b.s0 : a.s0, (c.s1 & TOP) ? b.s1 : a.s1, (c.s2 & TOP) ? b.s2 : a.s2); \
    }                                                                                                 \
    half4 OVL select(half4 a, half4 b, M##4 c) { return (half4)(select(a.lo, b.lo, c.lo), select(a.hi, b.hi, c.hi)); } \
    half8 OVL select(half8 a, half8 b, M##8 c) { return (half8)(select(a.lo, b.lo, c.lo), select(a.hi, b.hi, c.hi)); } \
    half16 OVL select(half16 a, half16 b, M##16 c) {                                                  \
        return (half16)(select(a.lo, b.lo, c.lo), select(a.hi, b.hi, c.hi));                          \
    }
SELECT(short, (short)0x8000) SELECT(ushort, (ushort)0x8000)
half OVL bitselect(half a, half b, half c) {
    return as_half((ushort)((as_ushort(a) & ~as_ushort(c)) | (as_ushort(b) & as_ushort(c))));
}
VEC3(half, bitselect, half)

// ---- conversions ----------------------------------------------------------------
// To half: to nearest even is the EU's rounding; the directed modes step
// the nearest half by one toward their side when it lies past the value
// (which the half's float compared with the value tells exactly).
half OVL convert_half(float x) { return (half)x; }
half OVL convert_half_rte(float x) { return (half)x; }
half OVL convert_half_rtz(float x) {
    const half r = (half)x;
    if (isnan(x) || fabs((float)r) <= fabs(x)) return r;
    return as_half((ushort)(as_ushort(r) - 1));
}
half OVL convert_half_rtp(float x) {
    const half r = (half)x;
    if (isnan(x) || (float)r >= x) return r;
    const ushort b = as_ushort(r);
    return as_half((ushort)((b & 0x8000) ? b - 1 : b + 1));
}
half OVL convert_half_rtn(float x) {
    const half r = (half)x;
    if (isnan(x) || (float)r <= x) return r;
    const ushort b = as_ushort(r);
    return as_half((ushort)((b & 0x8000) ? b + 1 : (b == 0 ? 0x8001 : b - 1)));
}
// Every integer that a float does not hold exactly lies past the largest
// half, where the float's own rounding cannot change the half's.
#define TO_HALF_FROM(T, M) half OVL convert_half##M(T x) { return convert_half##M((float)x); }
#define TO_HALF_MODES(T)                                                                              \
    TO_HALF_FROM(T, ) TO_HALF_FROM(T, _rte) TO_HALF_FROM(T, _rtz) TO_HALF_FROM(T, _rtp) TO_HALF_FROM(T, _rtn)
TO_HALF_MODES(char) TO_HALF_MODES(uchar) TO_HALF_MODES(short) TO_HALF_MODES(ushort) TO_HALF_MODES(int)
TO_HALF_MODES(uint) TO_HALF_MODES(long) TO_HALF_MODES(ulong)
#define HALF_IDENTITY(M) half OVL convert_half##M(half x) { return x; }
HALF_IDENTITY() HALF_IDENTITY(_rte) HALF_IDENTITY(_rtz) HALF_IDENTITY(_rtp) HALF_IDENTITY(_rtn)
// From half: the float holds every half exactly.
#define FROM_HALF(T, M) T OVL convert_##T##M(half x) { return convert_##T##M((float)x); }
#define FROM_HALF_MODES(T)                                                                            \
    FROM_HALF(T, ) FROM_HALF(T, _rte) FROM_HALF(T, _rtz) FROM_HALF(T, _rtp) FROM_HALF(T, _rtn)         \
    FROM_HALF(T, _sat) FROM_HALF(T, _sat_rte) FROM_HALF(T, _sat_rtz) FROM_HALF(T, _sat_rtp)           \
    FROM_HALF(T, _sat_rtn)
FROM_HALF_MODES(char) FROM_HALF_MODES(uchar) FROM_HALF_MODES(short) FROM_HALF_MODES(ushort)
FROM_HALF_MODES(int) FROM_HALF_MODES(uint) FROM_HALF_MODES(long) FROM_HALF_MODES(ulong)
#define FLOAT_FROM_HALF(M) float OVL convert_float##M(half x) { return (float)x; }
FLOAT_FROM_HALF() FLOAT_FROM_HALF(_rte) FLOAT_FROM_HALF(_rtz) FLOAT_FROM_HALF(_rtp) FLOAT_FROM_HALF(_rtn)

// The vector conversions lane by lane.
#define CONVERT_VECTORS(R, A, M)                                                                      \
    R##2 OVL convert_##R##2##M(A##2 x) { return (R##2)(convert_##R##M(x.s0), convert_##R##M(x.s1)); } \
    R##3 OVL convert_##R##3##M(A##3 x) {                                                              \
        return (R##3)(convert_##R##M(x.s0), convert_##R##M(x.s1), convert_##R##M(x.s2));             \
    }                                                                                                 \
    R##4 OVL convert_##R##4##M(A##4 x) { return (R##4)(convert_##R##2##M(x.lo), convert_##R##2##M(x.hi)); } \
    R##8 OVL convert_##R##8##M(A##8 x) { return (R##8)(convert_##R##4##M(x.lo), convert_##R##4##M(x.hi)); } \
    R##16 OVL convert_##R##16##M(A##16 x) { return (R##16)(convert_##R##8##M(x.lo), convert_##R##8##M(x.hi)); }
#define TO_HALF_VECTORS(A)                                                                            \
    CONVERT_VECTORS(half, A, ) CONVERT_VECTORS(half, A, _rte) CONVERT_VECTORS(half, A, _rtz)          \
    CONVERT_VECTORS(half, A, _rtp) CONVERT_VECTORS(half, A, _rtn)
TO_HALF_VECTORS(char) TO_HALF_VECTORS(uchar) TO_HALF_VECTORS(short) TO_HALF_VECTORS(ushort)
TO_HALF_VECTORS(int) TO_HALF_VECTORS(uint) TO_HALF_VECTORS(long) TO_HALF_VECTORS(ulong)
TO_HALF_VECTORS(float) TO_HALF_VECTORS(half)
#define FROM_HALF_VECTORS(R)                                                                          \
    CONVERT_VECTORS(R, half, ) CONVERT_VECTORS(R, half, _rte) CONVERT_VECTORS(R, half, _rtz)          \
    CONVERT_VECTORS(R, half, _rtp) CONVERT_VECTORS(R, half, _rtn) CONVERT_VECTORS(R, half, _sat)      \
    CONVERT_VECTORS(R, half, _sat_rte) CONVERT_VECTORS(R, half, _sat_rtz)                             \
    CONVERT_VECTORS(R, half, _sat_rtp) CONVERT_VECTORS(R, half, _sat_rtn)
FROM_HALF_VECTORS(char) FROM_HALF_VECTORS(uchar) FROM_HALF_VECTORS(short) FROM_HALF_VECTORS(ushort)
FROM_HALF_VECTORS(int) FROM_HALF_VECTORS(uint) FROM_HALF_VECTORS(long) FROM_HALF_VECTORS(ulong)
CONVERT_VECTORS(float, half, ) CONVERT_VECTORS(float, half, _rte) CONVERT_VECTORS(float, half, _rtz)
CONVERT_VECTORS(float, half, _rtp) CONVERT_VECTORS(float, half, _rtn)

// ---- vload_half and vstore_half through generic pointers --------------------------
// libclc has them for the named address spaces only; OpenCL C 2.0 programs
// call these. vloada/vstorea of three lanes take a four-lane place.
#define VLOAD_HALF(N, STEP)                                                                           \
    float##N OVL vload_half##N(size_t i, const __generic half* p) {                                   \
        return convert_float##N(vload##N(0, p + i * STEP));                                           \
    }                                                                                                 \
    float##N OVL vloada_half##N(size_t i, const __generic half* p) {                                  \
        return convert_float##N(vload##N(0, p + i * (STEP == 3 ? 4 : STEP)));                         \
    }
float OVL vload_half(size_t i, const __generic half* p) { return (float)p[i]; }
float OVL vloada_half(size_t i, const __generic half* p) { return (float)p[i]; }
VLOAD_HALF(2, 2) VLOAD_HALF(3, 3) VLOAD_HALF(4, 4) VLOAD_HALF(8, 8) VLOAD_HALF(16, 16)
#define VSTORE_HALF_MODE(N, STEP, M)                                                                  \
    void OVL vstore_half##N##M(float##N v, size_t i, __generic half* p) {                             \
        vstore##N(convert_half##N##M(v), 0, p + i * STEP);                                            \
    }                                                                                                 \
    void OVL vstorea_half##N##M(float##N v, size_t i, __generic half* p) {                            \
        vstore##N(convert_half##N##M(v), 0, p + i * (STEP == 3 ? 4 : STEP));                          \
    }
#define VSTORE_HALF(N, STEP)                                                                          \
    VSTORE_HALF_MODE(N, STEP, ) VSTORE_HALF_MODE(N, STEP, _rte) VSTORE_HALF_MODE(N, STEP, _rtz)       \
    VSTORE_HALF_MODE(N, STEP, _rtp) VSTORE_HALF_MODE(N, STEP, _rtn)
#define VSTORE_HALF1(M)                                                                               \
    void OVL vstore_half##M(float v, size_t i, __generic half* p) { p[i] = convert_half##M(v); }      \
    void OVL vstorea_half##M(float v, size_t i, __generic half* p) { p[i] = convert_half##M(v); }
VSTORE_HALF1() VSTORE_HALF1(_rte) VSTORE_HALF1(_rtz) VSTORE_HALF1(_rtp) VSTORE_HALF1(_rtn)
VSTORE_HALF(2, 2) VSTORE_HALF(3, 3) VSTORE_HALF(4, 4) VSTORE_HALF(8, 8) VSTORE_HALF(16, 16)
