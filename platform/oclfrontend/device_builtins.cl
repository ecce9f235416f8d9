// The built-ins of OpenCL C 1.2 that Debian's libclc leaves out of its
// SPIR-V library (a SPIR-V consumer has them as instructions of its own) and
// that the translation does not write as EU instructions: written here from
// the operations the translation carries, each scalar form with its vector
// forms (so that no vector call is left for the translation to split into
// scalar calls the library no longer supplies). Compiled by make_builtins.sh
// into the front end's built-in library, beside libclc's forms they call.
#include "builtin_lanes.h"

// ---- float math ---------------------------------------------------------------
float OVL fdim(float x, float y) {
    if (isnan(x) || isnan(y)) return x + y;
    return x > y ? x - y : 0.0f;
}
VEC2(float, fdim, float, float)

float OVL maxmag(float x, float y) {
    const float ax = fabs(x), ay = fabs(y);
    return ax > ay ? x : ay > ax ? y : fmax(x, y);
}
VEC2(float, maxmag, float, float)
float OVL minmag(float x, float y) {
    const float ax = fabs(x), ay = fabs(y);
    return ax < ay ? x : ay < ax ? y : fmin(x, y);
}
VEC2(float, minmag, float, float)

// One float step from x toward y; from a zero the smallest denormal of y's
// sign (the EU keeps denormals).
float OVL nextafter(float x, float y) {
    if (isnan(x) || isnan(y)) return x + y;
    if (x == y) return y;
    const uint b = as_uint(x);
    if ((b & 0x7FFFFFFFu) == 0) return as_float(y > 0.0f ? 1u : 0x80000001u);
    // Away from zero when y lies beyond x on x's side, toward it otherwise.
    const bool up = (y > x) == ((b & 0x80000000u) == 0);
    return as_float(up ? b + 1 : b - 1);
}
VEC2(float, nextafter, float, float)

// x times 2^n, rounded once: the steps before the last one are exact (those
// toward zero stop 24 bits above the denormals, so that only a result that
// is zero anyway can lose bits in them), the last step rounds. libclc's form
// cuts a denormal result's bits off instead of rounding them.
float OVL ldexp(float x, int n) {
    if (n > 127) {
        x *= 0x1p127f;
        n -= 127;
        if (n > 127) {
            x *= 0x1p127f;
            n = min(n - 127, 127);
        }
    } else if (n < -126) {
        x *= 0x1p-102f;
        n += 102;
        if (n < -126) {
            x *= 0x1p-102f;
            n = max(n + 102, -126);
        }
    }
    return x * as_float((uint)(n + 127) << 23);
}
VEC2(float, ldexp, float, int) VEC2S(float, ldexp, float, int)

// fmod, remainder and remquo, exact for every pair: the magnitudes' integer
// significands (denormals normalised), x's reduced by y's one exponent step
// at a time, the quotient's low bits kept (for remainder's ties and remquo).
// libclc's forms take a denormal divisor's exponent field for its exponent.
static float reduced(float x, float y, bool nearest, int* quotient) {
    *quotient = 0;
    const uint sign = as_uint(x) & 0x80000000u;
    const uint ax = as_uint(x) & 0x7FFFFFFFu, ay = as_uint(y) & 0x7FFFFFFFu;
    if (ay == 0 || ax >= 0x7F800000u || ay > 0x7F800000u) return NAN;
    if (ax < ay && !nearest) return x;
    int ex = (int)(ax >> 23), ey = (int)(ay >> 23);
    uint mx = ax & 0x7FFFFFu, my = ay & 0x7FFFFFu;
    if (ex == 0) {
        const int shift = (int)clz(mx) - 8;
        mx <<= shift;
        ex = 1 - shift;
    } else {
        mx |= 0x800000u;
    }
    if (ey == 0) {
        const int shift = (int)clz(my) - 8;
        my <<= shift;
        ey = 1 - shift;
    } else {
        my |= 0x800000u;
    }
    // |x| below |y|: the quotient is 0, x itself the remainder (to round).
    uint odd = 0, q = 0;
    float r = as_float(ax);
    if (ex >= ey) {
        for (int e = ex - ey; e > 0; --e) {
            const uint bit = mx >= my ? 1u : 0u;
            if (bit) mx -= my;
            q = (q << 1) | bit;
            mx <<= 1;
        }
        odd = mx >= my ? 1u : 0u;
        if (odd) mx -= my;
        q = (q << 1) | odd;
        if (mx == 0) {
            r = 0.0f;
        } else {
            // Normalised at y's exponent; below the normal range the bits
            // shift out exactly (the remainder is below |y|, nothing is lost).
            const int shift = (int)clz(mx) - 8;
            mx <<= shift;
            const int e = ey - shift;
            r = e > 0 ? as_float(((uint)e << 23) | (mx & 0x7FFFFFu)) : as_float(mx >> (1 - e));
        }
    }
    if (nearest) {
        // Past half of |y|, or on it with an odd quotient: the other side.
        const float ar = r, fy = as_float(ay);
        const float twice = ar + ar;
        if (twice > fy || (twice == fy && odd)) {
            r = ar - fy;
            ++q;
        }
    }
    q &= 0x7Fu;
    *quotient = (as_uint(x) ^ as_uint(y)) >> 31 ? -(int)q : (int)q;
    return as_float(as_uint(r) ^ sign);
}
float OVL fmod(float x, float y) {
    int q;
    return reduced(x, y, false, &q);
}
VEC2(float, fmod, float, float)
float OVL remainder(float x, float y) {
    int q;
    return reduced(x, y, true, &q);
}
VEC2(float, remainder, float, float)
// remquo through every address space, lane by lane through private
// quotients.
#define REMQUO(AS)                                                                                  \
    float OVL remquo(float x, float y, AS int* quo) {                                               \
        int q;                                                                                      \
        const float r = reduced(x, y, true, &q);                                                    \
        *quo = q;                                                                                   \
        return r;                                                                                   \
    }                                                                                               \
    float2 OVL remquo(float2 x, float2 y, AS int2* quo) {                                           \
        int a, b;                                                                                   \
        const float2 r = (float2)(reduced(x.s0, y.s0, true, &a), reduced(x.s1, y.s1, true, &b));   \
        *quo = (int2)(a, b);                                                                        \
        return r;                                                                                   \
    }                                                                                               \
    float3 OVL remquo(float3 x, float3 y, AS int3* quo) {                                           \
        int a, b, c;                                                                                \
        const float3 r = (float3)(reduced(x.s0, y.s0, true, &a), reduced(x.s1, y.s1, true, &b),    \
                                  reduced(x.s2, y.s2, true, &c));                                   \
        *quo = (int3)(a, b, c);                                                                     \
        return r;                                                                                   \
    }                                                                                               \
    REMQUO_HALVES(AS, 4, 2) REMQUO_HALVES(AS, 8, 4) REMQUO_HALVES(AS, 16, 8)
#define REMQUO_HALVES(AS, N, H)                                                                     \
    float##N OVL remquo(float##N x, float##N y, AS int##N* quo) {                                   \
        int##H a, b;                                                                                \
        const float##N r = (float##N)(remquo(x.lo, y.lo, (__private int##H*)&a),                    \
                                      remquo(x.hi, y.hi, (__private int##H*)&b));                   \
        *quo = (int##N)(a, b);                                                                      \
        return r;                                                                                   \
    }
REMQUO(__private) REMQUO(__global) REMQUO(__local) REMQUO()

// tgamma at a zero is the infinity of the zero's sign, lgamma at either
// infinity +infinity: libclc's forms (renamed by make_builtins.sh) answer
// +infinity at -0 and -infinity at -infinity. erfc past 9.19 is below the
// normal range, where libclc's form answers 0.
float __oclc_clc_tgamma(float x);
float __oclc_clc_lgamma(float x);
float __oclc_clc_lgamma_r_private(float x, __private int* sign);
float __oclc_clc_lgamma_r_global(float x, __global int* sign);
float __oclc_clc_lgamma_r_local(float x, __local int* sign);
// Below 2^-127 in magnitude gamma is past the largest float, its sign x's.
float OVL tgamma(float x) { return fabs(x) < 0x1p-127f ? copysign(INFINITY, x) : __oclc_clc_tgamma(x); }
VEC1(float, tgamma, float)
float OVL lgamma(float x) { return isinf(x) ? INFINITY : __oclc_clc_lgamma(x); }
VEC1(float, lgamma, float)
float __oclc_clc_erfc(float x);
// exp(-x^2) / (x sqrt(pi)) times the asymptotic series, the exponential
// taken 128 ln 2 higher (x^2 and 128 ln 2 each split in two, so that the
// exponent is exact to far below a float's precision) and the product scaled
// back by 2^-128 last, its one rounding into the denormals.
float OVL erfc(float x) {
    if (!(x > 9.19f)) return __oclc_clc_erfc(x);
    if (x > 10.1f) return 0.0f;
    const float x2 = x * x, x2low = fma(x, x, -x2);
    const float e = exp((88.72283935546875f - x2) + (-2.4379575e-7f - x2low));
    const float u = 1.0f / x2;
    const float series = 1.0f + u * (-0.5f + u * (0.75f + u * (-1.875f + u * (6.5625f + u * -29.53125f))));
    return e * series * (0.56418961f / x) * 0x1p-128f;
}
VEC1(float, erfc, float)
#define LGAMMA_R(AS, NAME)                                   \
    float OVL lgamma_r(float x, AS int* sign) {              \
        const float r = NAME(x, sign);                       \
        return isinf(x) ? INFINITY : r;                      \
    }
LGAMMA_R(__private, __oclc_clc_lgamma_r_private)
LGAMMA_R(__global, __oclc_clc_lgamma_r_global) LGAMMA_R(__local, __oclc_clc_lgamma_r_local)

// A quiet NaN with the code in its low mantissa bits.
float OVL nan(uint code) { return as_float(0x7FC00000u | (code & 0x3FFFFFu)); }
VEC1(float, nan, uint)

// The half_ and native_ forms the EU has no instruction for: the full
// precision forms, which are within every precision those forms allow.
#define SAME1(F, G)                       \
    float OVL F(float x) { return G(x); } \
    VEC1(float, F, float)
SAME1(half_cos, cos) SAME1(half_sin, sin) SAME1(half_tan, tan) SAME1(half_exp, exp) SAME1(half_exp10, exp10)
SAME1(half_log, log) SAME1(half_log10, log10) SAME1(native_cos, cos) SAME1(native_sin, sin)
SAME1(native_tan, tan) SAME1(native_exp, exp) SAME1(native_exp10, exp10) SAME1(native_log, log)
SAME1(native_log10, log10)

// The forms that write through a generic pointer: through a private
// variable and libclc's private form.
#define GENERIC_OUT(R, F, A, P)                                          \
    R OVL F(A, __private P*);                                            \
    R OVL F(A x, P* out) {                                               \
        P t;                                                             \
        const R r = F(x, (__private P*)&t);                              \
        *out = t;                                                        \
        return r;                                                        \
    }
#define GENERIC_OUT_ALL(F, P)                                  \
    GENERIC_OUT(float, F, float, P)                            \
    GENERIC_OUT(float2, F, float2, P##2)                       \
    GENERIC_OUT(float3, F, float3, P##3)                       \
    GENERIC_OUT(float4, F, float4, P##4)                       \
    GENERIC_OUT(float8, F, float8, P##8)                       \
    GENERIC_OUT(float16, F, float16, P##16)
GENERIC_OUT_ALL(fract, float) GENERIC_OUT_ALL(modf, float) GENERIC_OUT_ALL(sincos, float)
GENERIC_OUT_ALL(frexp, int) GENERIC_OUT_ALL(lgamma_r, int)

// ---- relational -----------------------------------------------------------------
// Scalars answer 1 for true, vectors -1 in each lane.
#define REL1(F, E)                                                                  \
    int OVL F(float x) { return E; }                                                \
    int2 OVL F(float2 x) { return (int2)(-F(x.s0), -F(x.s1)); }                     \
    int3 OVL F(float3 x) { return (int3)(-F(x.s0), -F(x.s1), -F(x.s2)); }           \
    int4 OVL F(float4 x) { return (int4)(F(x.lo), F(x.hi)); }                       \
    int8 OVL F(float8 x) { return (int8)(F(x.lo), F(x.hi)); }                       \
    int16 OVL F(float16 x) { return (int16)(F(x.lo), F(x.hi)); }
REL1(isnormal, (as_uint(x) & 0x7F800000u) != 0 && (as_uint(x) & 0x7F800000u) != 0x7F800000u)
REL1(signbit, (int)(as_uint(x) >> 31))
#define REL2(F, E)                                                                          \
    int OVL F(float x, float y) { return E; }                                               \
    int2 OVL F(float2 x, float2 y) { return (int2)(-F(x.s0, y.s0), -F(x.s1, y.s1)); }       \
    int3 OVL F(float3 x, float3 y) {                                                        \
        return (int3)(-F(x.s0, y.s0), -F(x.s1, y.s1), -F(x.s2, y.s2));                      \
    }                                                                                       \
    int4 OVL F(float4 x, float4 y) { return (int4)(F(x.lo, y.lo), F(x.hi, y.hi)); }         \
    int8 OVL F(float8 x, float8 y) { return (int8)(F(x.lo, y.lo), F(x.hi, y.hi)); }         \
    int16 OVL F(float16 x, float16 y) { return (int16)(F(x.lo, y.lo), F(x.hi, y.hi)); }
REL2(isequal, x == y) REL2(isnotequal, x != y) REL2(isgreater, x > y) REL2(isgreaterequal, x >= y)
REL2(isless, x < y) REL2(islessequal, x <= y) REL2(islessgreater, x < y || x > y)
REL2(isordered, x == x && y == y) REL2(isunordered, x != x || y != y)

// select on scalars: b where c is nonzero (vectors test each lane's top bit
// in the translation).
#define SELECT(T, C) \
    T OVL select(T a, T b, C c) { return c ? b : a; }
#define SELECT_INT(T, U) SELECT(T, T) SELECT(T, U) SELECT(U, T) SELECT(U, U)
SELECT_INT(char, uchar) SELECT_INT(short, ushort) SELECT_INT(int, uint) SELECT_INT(long, ulong)
SELECT(float, int) SELECT(float, uint)

// ---- integers -------------------------------------------------------------------
// T the type, U its unsigned type, B its bits.
#define INT_FORMS(T, U, B)                                                                 \
    U OVL abs_diff(T x, T y) { return x > y ? (U)((U)x - (U)y) : (U)((U)y - (U)x); }       \
    VEC2(U, abs_diff, T, T)                                                                \
    T OVL hadd(T x, T y) { return (T)((x >> 1) + (y >> 1) + (x & y & 1)); }               \
    VEC2(T, hadd, T, T)                                                                    \
    T OVL rhadd(T x, T y) { return (T)((x >> 1) + (y >> 1) + ((x | y) & 1)); }            \
    VEC2(T, rhadd, T, T)                                                                   \
    T OVL mad_hi(T x, T y, T z) { return mul_hi(x, y) + z; }                               \
    VEC3(T, mad_hi, T)                                                                     \
    T OVL ctz(T x) {                                                                       \
        const U u = (U)x;                                                                  \
        return u == 0 ? (T)B : (T)popcount((U)((U)(u & (U)(0 - u)) - (U)1));              \
    }                                                                                      \
    VEC1(T, ctz, T)
INT_FORMS(char, uchar, 8) INT_FORMS(uchar, uchar, 8) INT_FORMS(short, ushort, 16) INT_FORMS(ushort, ushort, 16)
INT_FORMS(int, uint, 32) INT_FORMS(uint, uint, 32)
// abs_diff, hadd and rhadd of 64 bits are the translation's; mad_hi and ctz
// are not.
long OVL mad_hi(long x, long y, long z) { return mul_hi(x, y) + z; }
VEC3(long, mad_hi, long)
ulong OVL mad_hi(ulong x, ulong y, ulong z) { return mul_hi(x, y) + z; }
VEC3(ulong, mad_hi, ulong)
long OVL ctz(long x) { return x == 0 ? 64 : popcount((x & -x) - 1); }
VEC1(long, ctz, long)
ulong OVL ctz(ulong x) { return x == 0 ? 64 : popcount((x & (0 - x)) - 1); }
VEC1(ulong, ctz, ulong)

// a * b + c of 64 bits, saturated: the 128-bit product (mul_hi and the low
// word), c added with its sign, then clamped where the high word is not the
// low word's sign. libclc's form saturates a zero product whose factors'
// signs differ.
long OVL mad_sat(long x, long y, long z) {
    const long hi = mul_hi(x, y);
    const ulong lo = (ulong)x * (ulong)y, sum = lo + (ulong)z;
    const long top = hi + (z < 0 ? -1 : 0) + (sum < lo ? 1 : 0);
    if (top == ((long)sum >> 63)) return (long)sum;
    return top < 0 ? LONG_MIN : LONG_MAX;
}
ulong OVL mad_sat(ulong x, ulong y, ulong z) {
    const ulong hi = mul_hi(x, y), lo = x * y, sum = lo + z;
    return hi != 0 || sum < lo ? ULONG_MAX : sum;
}
VEC3(long, mad_sat, long) VEC3(ulong, mad_sat, ulong)

// Saturating sums and differences of 32 bits through 64, of 8 and 16 bits
// through 32.
int OVL add_sat(int x, int y) {
    const long s = (long)x + (long)y;
    return s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : (int)s;
}
int OVL sub_sat(int x, int y) {
    const long s = (long)x - (long)y;
    return s > INT_MAX ? INT_MAX : s < INT_MIN ? INT_MIN : (int)s;
}
uint OVL add_sat(uint x, uint y) {
    const uint s = x + y;
    return s < x ? UINT_MAX : s;
}
uint OVL sub_sat(uint x, uint y) { return x < y ? 0u : x - y; }
VEC2(int, add_sat, int, int) VEC2(int, sub_sat, int, int) VEC2(uint, add_sat, uint, uint) VEC2(uint, sub_sat, uint, uint)
#define NARROW_FORMS(T, LO, HI, BITS, WIDE)                                                       \
    T OVL add_sat(T x, T y) {                                                                      \
        const int s = (int)x + (int)y;                                                             \
        return (T)(s > HI ? HI : s < LO ? LO : s);                                                 \
    }                                                                                              \
    VEC2(T, add_sat, T, T)                                                                         \
    T OVL sub_sat(T x, T y) {                                                                      \
        const int s = (int)x - (int)y;                                                             \
        return (T)(s > HI ? HI : s < LO ? LO : s);                                                 \
    }                                                                                              \
    VEC2(T, sub_sat, T, T)                                                                         \
    T OVL max(T x, T y) { return x > y ? x : y; }                                                  \
    VEC2(T, max, T, T) VEC2S(T, max, T, T)                                                         \
    T OVL min(T x, T y) { return x < y ? x : y; }                                                  \
    VEC2(T, min, T, T) VEC2S(T, min, T, T)                                                         \
    T OVL clamp(T x, T lo, T hi) { return min(max(x, lo), hi); }                                   \
    VEC3(T, clamp, T) VEC3SS(T, clamp, T)                                                          \
    T OVL mul_hi(T x, T y) { return (T)(((WIDE)x * (WIDE)y) >> BITS); }                           \
    VEC2(T, mul_hi, T, T)                                                                          \
    T OVL bitselect(T a, T b, T c) { return (T)((a & ~c) | (b & c)); }                             \
    VEC3(T, bitselect, T)                                                                          \
    T OVL popcount(T x) { return (T)popcount((uint)x & ((1u << BITS) - 1u)); }                    \
    VEC1(T, popcount, T)
NARROW_FORMS(char, CHAR_MIN, CHAR_MAX, 8, int) NARROW_FORMS(uchar, 0, UCHAR_MAX, 8, uint)
NARROW_FORMS(short, SHRT_MIN, SHRT_MAX, 16, int) NARROW_FORMS(ushort, 0, USHRT_MAX, 16, uint)
uchar OVL abs(char x) { return (uchar)(x < 0 ? -x : x); }
uchar OVL abs(uchar x) { return x; }
ushort OVL abs(short x) { return (ushort)(x < 0 ? -x : x); }
ushort OVL abs(ushort x) { return x; }
VEC1(uchar, abs, char) VEC1(uchar, abs, uchar) VEC1(ushort, abs, short) VEC1(ushort, abs, ushort)
long OVL bitselect(long a, long b, long c) { return (a & ~c) | (b & c); }
ulong OVL bitselect(ulong a, ulong b, ulong c) { return (a & ~c) | (b & c); }
VEC3(long, bitselect, long) VEC3(ulong, bitselect, ulong)

short OVL upsample(char hi, uchar lo) { return (short)(((uint)(uchar)hi << 8) | lo); }
ushort OVL upsample(uchar hi, uchar lo) { return (ushort)(((uint)hi << 8) | lo); }
int OVL upsample(short hi, ushort lo) { return (int)(((uint)(ushort)hi << 16) | lo); }
uint OVL upsample(ushort hi, ushort lo) { return ((uint)hi << 16) | lo; }
VEC2(short, upsample, char, uchar) VEC2(ushort, upsample, uchar, uchar) VEC2(int, upsample, short, ushort)
VEC2(uint, upsample, ushort, ushort)

// ---- conversions of 64-bit integers to float in every rounding mode --------------
// The magnitude's top 24 bits, exact in a float, scaled by the power of two
// cut off; up: one more unit where the cut-off bits are not zero.
static float magnitudeToFloat(ulong u, bool up) {
    if (u < (1ul << 24)) return (float)(uint)u;
    const uint shift = 40 - (uint)clz(u);
    ulong m = u >> shift;
    if (up && (u & ((1ul << shift) - 1)) != 0) ++m;
    return (float)(uint)m * as_float((shift + 127u) << 23);
}
float OVL convert_float(long x) { return (float)x; }
float OVL convert_float_rte(long x) { return (float)x; }
float OVL convert_float(ulong x) { return (float)x; }
float OVL convert_float_rte(ulong x) { return (float)x; }
float OVL convert_float_rtz(ulong x) { return magnitudeToFloat(x, false); }
float OVL convert_float_rtn(ulong x) { return magnitudeToFloat(x, false); }
float OVL convert_float_rtp(ulong x) { return magnitudeToFloat(x, true); }
float OVL convert_float_rtz(long x) {
    const float f = magnitudeToFloat(x < 0 ? 0 - (ulong)x : (ulong)x, false);
    return x < 0 ? -f : f;
}
float OVL convert_float_rtn(long x) {
    const float f = magnitudeToFloat(x < 0 ? 0 - (ulong)x : (ulong)x, x < 0);
    return x < 0 ? -f : f;
}
float OVL convert_float_rtp(long x) {
    const float f = magnitudeToFloat(x < 0 ? 0 - (ulong)x : (ulong)x, x >= 0);
    return x < 0 ? -f : f;
}

// float to 64 bits, saturated: NaN is 0, the value rounded by the mode,
// then clamped.
long OVL convert_long_sat_rtz(float x) {
    return isnan(x) ? 0 : x >= 0x1p63f ? LONG_MAX : x < -0x1p63f ? LONG_MIN : convert_long_rtz(x);
}
long OVL convert_long_sat(float x) { return convert_long_sat_rtz(x); }
long OVL convert_long_sat_rte(float x) { return convert_long_sat_rtz(rint(x)); }
long OVL convert_long_sat_rtn(float x) { return convert_long_sat_rtz(floor(x)); }
long OVL convert_long_sat_rtp(float x) { return convert_long_sat_rtz(ceil(x)); }
ulong OVL convert_ulong_sat_rtz(float x) {
    x = trunc(x);
    return isnan(x) || x <= 0.0f ? 0 : x >= 0x1p64f ? ULONG_MAX : convert_ulong_rtz(x);
}
ulong OVL convert_ulong_sat(float x) { return convert_ulong_sat_rtz(x); }
ulong OVL convert_ulong_sat_rte(float x) { return convert_ulong_sat_rtz(rint(x)); }
ulong OVL convert_ulong_sat_rtn(float x) { return convert_ulong_sat_rtz(floor(x)); }
ulong OVL convert_ulong_sat_rtp(float x) { return convert_ulong_sat_rtz(ceil(x)); }

#define CONVERT_VECTORS(D, S, M)                                                                       \
    D##2 OVL convert_##D##2##M(S##2 x) { return (D##2)(convert_##D##M(x.s0), convert_##D##M(x.s1)); } \
    D##3 OVL convert_##D##3##M(S##3 x) {                                                               \
        return (D##3)(convert_##D##M(x.s0), convert_##D##M(x.s1), convert_##D##M(x.s2));               \
    }                                                                                                  \
    D##4 OVL convert_##D##4##M(S##4 x) { return (D##4)(convert_##D##2##M(x.lo), convert_##D##2##M(x.hi)); } \
    D##8 OVL convert_##D##8##M(S##8 x) { return (D##8)(convert_##D##4##M(x.lo), convert_##D##4##M(x.hi)); } \
    D##16 OVL convert_##D##16##M(S##16 x) {                                                            \
        return (D##16)(convert_##D##8##M(x.lo), convert_##D##8##M(x.hi));                              \
    }
#define CONVERT_MODES(D, S, SAT)                                                             \
    CONVERT_VECTORS(D, S, SAT) CONVERT_VECTORS(D, S, SAT##_rte) CONVERT_VECTORS(D, S, SAT##_rtz) \
    CONVERT_VECTORS(D, S, SAT##_rtn) CONVERT_VECTORS(D, S, SAT##_rtp)
CONVERT_MODES(float, long, ) CONVERT_MODES(float, ulong, ) CONVERT_MODES(long, float, _sat)
CONVERT_MODES(ulong, float, _sat)

// ---- profiling of device-side launches ----------------------------------------
// A launch's times exist once the driver has replayed it, after the kernel
// that enqueued it has ended: the capture is a launch of its own, waiting for
// the one it names, whose replay comes after that launch's (the driver
// replays the records of a block in their order). The translation gives each
// launch of a program that captures a profiling slot of its own; these two
// are the translation's: the slot of a launch's event (0xFFFFFFFF for an
// event that is no launch's), and a 64-bit GPU time stamp of the profiling
// buffer at a byte offset (start at 16 * slot, end 8 bytes on). The GPU clock
// ticks at 27 MHz. A launch whose kernel enqueues launches completes after
// its children, which run after the capture: the translation refuses the
// capture in a program whose blocks enqueue.
uint __oclc_launch_profiling_slot(clk_event_t event);
ulong __oclc_profiling_time(uint byte);

static void __oclc_copy_profiling_info(uint slot, __global ulong* value) {
    const ulong start = __oclc_profiling_time(16 * slot), end = __oclc_profiling_time(16 * slot + 8);
    const ulong ticks = end > start ? end - start : 0;
    const ulong ns = ticks / 27 * 1000 + ticks % 27 * 1000 / 27;
    // The launch's own execution, then with its children's: it has none.
    value[0] = ns;
    value[1] = ns;
}

void OVL capture_event_profiling_info(clk_event_t event, clk_profiling_info name, __global void* value) {
    const uint slot = __oclc_launch_profiling_slot(event);
    if (name != CLK_PROFILING_COMMAND_EXEC_TIME || slot == 0xFFFFFFFFu) return;
    __global ulong* out = (__global ulong*)value;
    enqueue_kernel(get_default_queue(), CLK_ENQUEUE_FLAGS_NO_WAIT, ndrange_1D(1), 1, &event, NULL,
                   ^{ __oclc_copy_profiling_info(slot, out); });
}
