// GLSL built-in functions run on the simulated GPU, through libgbm and EGL
// with the GLSL front end and the shader back end: one fragment program per
// function, each pixel reading its arguments from a storage buffer and
// writing the function's value back as bits, compared with the value the
// host computes. The arguments are read at run time, so nothing is folded
// before the draw.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 16, kHeight = 3, kPixels = kWidth * kHeight;

const char* const kPassVertex =
    "#version 450 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// The arguments of each pixel: x and y finite floats, z special floats
// (NaN, infinities, zeros and normal values), u and v words.
struct Arguments {
    float x[kPixels][4], y[kPixels][4], z[kPixels][4];
    uint32_t u[kPixels][4], v[kPixels][4];
};

std::string fragmentOf(const char* body, const char* globals) {
    return std::string("#version 450 core\n") + globals +
           std::string(
               "layout(std140, binding = 0) uniform In {\n"
               "    vec4 fx[48]; vec4 fy[48]; vec4 fz[48]; uvec4 ux[48]; uvec4 uy[48];\n"
               "};\n"
               "layout(std430, binding = 1) buffer Out { uvec4 result[48]; };\n"
               "out vec4 colour;\n"
               "void main() {\n"
               "    int i = int(gl_FragCoord.y) * 16 + int(gl_FragCoord.x);\n"
               "    vec4 x = fx[i], y = fy[i], z = fz[i];\n"
               "    uvec4 u = ux[i], v = uy[i];\n"
               "    ivec4 s = ivec4(u), t = ivec4(v);\n"
               "    uvec4 r = uvec4(0u);\n") +
           body +
           "\n    result[i] = r;\n"
           "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
           "}\n";
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
constexpr uint32_t kMix = 0x9E3779B9u;

// The half of a float, rounded to the nearest, ties to even.
uint32_t halfOf(float f) {
    const uint32_t b = bitsOf(f), sign = (b >> 16) & 0x8000u, m = b & 0x7FFFFFFFu;
    if (m > 0x7F800000u) return sign | 0x7E00u;
    if (m < 0x38800000u) return sign | uint32_t(std::nearbyint(std::fabs(f) * 16777216.0f));
    const uint32_t h = (m - 0x38000000u + 0xFFFu + ((m >> 13) & 1u)) >> 13;
    return sign | std::min(h, 0x7C00u);
}
float floatOfHalf(uint32_t h) {
    const float sign = (h & 0x8000u) ? -1.0f : 1.0f;
    const uint32_t e = (h >> 10) & 31u, m = h & 0x3FFu;
    if (e == 0) return sign * float(m) * 5.9604644775390625e-8f;
    if (e == 31) return m ? std::nanf("") : sign * INFINITY;
    return sign * std::ldexp(float(m | 0x400u), int(e) - 25);
}
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// What the atomic and texture cases read besides the arguments.
#define SCRATCH "layout(std430, binding = 2) buffer Scratch { uint scratch[48][4]; int iscratch[48][4]; };\n"
#define IMAGE "layout(r32ui, binding = 0) uniform uimage2D image;\n"
const char* const kScratch = SCRATCH;
const char* const kTexture = "layout(binding = 0) uniform sampler2D tex;\n";
const char* const kImage = IMAGE;
// The image beside a second storage block, whose view has the number of the
// uniform block's bank.
const char* const kScratchAndImage = SCRATCH IMAGE;
#undef SCRATCH
#undef IMAGE
// Ten counters of one buffer, c0 to c9, and the words they start the draw
// with.
#define COUNTERS                                                 \
    "layout(binding = 0, offset = 0) uniform atomic_uint c0;\n"  \
    "layout(binding = 0, offset = 4) uniform atomic_uint c1;\n"  \
    "layout(binding = 0, offset = 8) uniform atomic_uint c2;\n"  \
    "layout(binding = 0, offset = 12) uniform atomic_uint c3;\n" \
    "layout(binding = 0, offset = 16) uniform atomic_uint c4;\n" \
    "layout(binding = 0, offset = 20) uniform atomic_uint c5;\n" \
    "layout(binding = 0, offset = 24) uniform atomic_uint c6;\n" \
    "layout(binding = 0, offset = 28) uniform atomic_uint c7;\n" \
    "layout(binding = 0, offset = 32) uniform atomic_uint c8;\n" \
    "layout(binding = 0, offset = 36) uniform atomic_uint c9;\n"
const char* const kCounters = COUNTERS;
const char* const kCounterOps = "#extension GL_ARB_shader_atomic_counter_ops : require\n" COUNTERS;
#undef COUNTERS
constexpr int kCounterWords = 10;
constexpr uint32_t kCounterStart[kCounterWords] = {0u, 100u, 7u, 1000u, 5000u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0u, 0u};

struct Case {
    const char* name;
    const char* body;  // sets r from x, y, z, u, v, s and t
    // The expected words of one pixel's arguments.
    std::function<void(const Arguments&, int, uint32_t[4])> host;
    float tolerance;           // 0: the words exactly; else relative, as floats
    const char* globals = "";  // declarations ahead of the common ones
    // Components whose words over all pixels are compared as a set, not
    // pixel by pixel: what the pixels' order decides (a counter's values).
    uint32_t anyOrder = 0;
    // The counters' words after the draw, where the case checks them.
    std::function<void(const Arguments&, uint32_t[kCounterWords])> counters = nullptr;
};

// Each component c of the pixel's result from f(c).
template <typename F>
std::function<void(const Arguments&, int, uint32_t[4])> each(F f) {
    return [f](const Arguments& a, int p, uint32_t out[4]) {
        for (int c = 0; c < 4; ++c) out[c] = f(a, p, c);
    };
}

const Case kCases[] = {
    {"bitCount", "r = uvec4(bitCount(u));",
     each([](const Arguments& a, int p, int c) { return uint32_t(__builtin_popcount(a.u[p][c])); }), 0},
    {"findLSB", "r = uvec4(findLSB(u));", each([](const Arguments& a, int p, int c) {
         return a.u[p][c] ? uint32_t(__builtin_ctz(a.u[p][c])) : 0xFFFFFFFFu;
     }),
     0},
    {"findMSB of uint", "r = uvec4(findMSB(u));", each([](const Arguments& a, int p, int c) {
         return a.u[p][c] ? uint32_t(31 - __builtin_clz(a.u[p][c])) : 0xFFFFFFFFu;
     }),
     0},
    {"findMSB of int", "r = uvec4(findMSB(s));", each([](const Arguments& a, int p, int c) {
         const uint32_t w = int32_t(a.u[p][c]) < 0 ? ~a.u[p][c] : a.u[p][c];
         return w ? uint32_t(31 - __builtin_clz(w)) : 0xFFFFFFFFu;
     }),
     0},
    {"bitfieldExtract of uint",
     "for (int c = 0; c < 4; ++c) {\n"
     "        int o = int(v[c] % 17u), b = int((v[c] >> 8) % uint(33 - o));\n"
     "        r[c] = bitfieldExtract(u[c], o, b);\n"
     "    }",
     each([](const Arguments& a, int p, int c) {
         const uint32_t o = a.v[p][c] % 17u, b = (a.v[p][c] >> 8) % (33u - o);
         return b == 0 ? 0u : uint32_t((uint64_t(a.u[p][c]) >> o) & ((1ull << b) - 1));
     }),
     0},
    {"bitfieldExtract of int",
     "for (int c = 0; c < 4; ++c) {\n"
     "        int o = int(v[c] % 17u), b = int((v[c] >> 8) % uint(33 - o));\n"
     "        r[c] = uint(bitfieldExtract(s[c], o, b));\n"
     "    }",
     each([](const Arguments& a, int p, int c) {
         const uint32_t o = a.v[p][c] % 17u, b = (a.v[p][c] >> 8) % (33u - o);
         if (b == 0) return 0u;
         const uint64_t field = (uint64_t(a.u[p][c]) >> o) & ((1ull << b) - 1);
         return uint32_t(int64_t(field << (64 - b)) >> (64 - b));
     }),
     0},
    {"bitfieldInsert",
     "for (int c = 0; c < 4; ++c) {\n"
     "        int o = int(v[c] % 17u), b = int((v[c] >> 8) % uint(33 - o));\n"
     "        r[c] = bitfieldInsert(u[c], v[c] * 2654435761u, o, b);\n"
     "    }",
     each([](const Arguments& a, int p, int c) {
         const uint32_t o = a.v[p][c] % 17u, b = (a.v[p][c] >> 8) % (33u - o);
         const uint32_t mask = uint32_t(((1ull << b) - 1) << o);
         return (a.u[p][c] & ~mask) | (((a.v[p][c] * 2654435761u) << o) & mask);
     }),
     0},
    {"bitfieldReverse", "r = bitfieldReverse(u);", each([](const Arguments& a, int p, int c) {
         uint32_t w = a.u[p][c], out = 0;
         for (int k = 0; k < 32; ++k) out |= ((w >> k) & 1u) << (31 - k);
         return out;
     }),
     0},
    {"uaddCarry", "uvec4 carry; uvec4 sum = uaddCarry(u, v, carry); r = sum + carry * 0x9E3779B9u;",
     each([](const Arguments& a, int p, int c) {
         const uint64_t sum = uint64_t(a.u[p][c]) + a.v[p][c];
         return uint32_t(sum) + uint32_t(sum >> 32) * kMix;
     }),
     0},
    {"usubBorrow", "uvec4 borrow; uvec4 d = usubBorrow(u, v, borrow); r = d + borrow * 0x9E3779B9u;",
     each([](const Arguments& a, int p, int c) {
         return (a.u[p][c] - a.v[p][c]) + (a.u[p][c] < a.v[p][c] ? kMix : 0u);
     }),
     0},
    {"umulExtended", "uvec4 hi, lo; umulExtended(u, v, hi, lo); r = hi + lo * 0x9E3779B9u;",
     each([](const Arguments& a, int p, int c) {
         const uint64_t m = uint64_t(a.u[p][c]) * a.v[p][c];
         return uint32_t(m >> 32) + uint32_t(m) * kMix;
     }),
     0},
    {"imulExtended", "ivec4 hi, lo; imulExtended(s, t, hi, lo); r = uvec4(hi) + uvec4(lo) * 0x9E3779B9u;",
     each([](const Arguments& a, int p, int c) {
         const int64_t m = int64_t(int32_t(a.u[p][c])) * int32_t(a.v[p][c]);
         return uint32_t(uint64_t(m) >> 32) + uint32_t(uint64_t(m)) * kMix;
     }),
     0},
    {"isnan and isinf", "r = uvec4(isnan(z)) + 2u * uvec4(isinf(z));", each([](const Arguments& a, int p, int c) {
         return uint32_t(std::isnan(a.z[p][c])) + 2u * uint32_t(std::isinf(a.z[p][c]));
     }),
     0},
    {"frexp", "ivec4 e; vec4 m = frexp(x, e); r = floatBitsToUint(m) + uvec4(e) * 0x9E3779B9u;",
     each([](const Arguments& a, int p, int c) {
         int e = 0;
         const float m = std::frexp(a.x[p][c], &e);
         return bitsOf(m) + uint32_t(e) * kMix;
     }),
     0},
    {"ldexp", "r = floatBitsToUint(ldexp(x, s % 40));",
     each([](const Arguments& a, int p, int c) { return bitsOf(std::ldexp(a.x[p][c], int32_t(a.u[p][c]) % 40)); }), 0},
    // Below the normal range: zero with x's sign.
    {"ldexp to tiny values", "r = floatBitsToUint(ldexp(y, -(s & 31) - 100));",
     each([](const Arguments& a, int p, int c) {
         const float f = std::ldexp(a.y[p][c], -int32_t(a.u[p][c] & 31u) - 100);
         return std::fabs(f) < 1.17549435e-38f ? bitsOf(f) & 0x80000000u : bitsOf(f);
     }),
     0},
    {"outerProduct",
     "mat2x3 m = outerProduct(x.xyz, y.xy);\n"
     "    r = floatBitsToUint(vec4(m[0].xy, m[1].yz));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(a.x[p][0] * a.y[p][0]);
         out[1] = bitsOf(a.x[p][1] * a.y[p][0]);
         out[2] = bitsOf(a.x[p][1] * a.y[p][1]);
         out[3] = bitsOf(a.x[p][2] * a.y[p][1]);
     },
     0},
    {"packUnorm2x16 and packSnorm2x16", "r = uvec4(packUnorm2x16(x.xy), packSnorm2x16(x.zw), 0u, 0u);",
     [](const Arguments& a, int p, uint32_t out[4]) {
         auto un = [](float f) { return uint32_t(std::nearbyint(clampf(f, 0.0f, 1.0f) * 65535.0f)); };
         auto sn = [](float f) {
             return uint32_t(int32_t(std::nearbyint(clampf(f, -1.0f, 1.0f) * 32767.0f))) & 0xFFFFu;
         };
         out[0] = un(a.x[p][0]) | un(a.x[p][1]) << 16;
         out[1] = sn(a.x[p][2]) | sn(a.x[p][3]) << 16;
         out[2] = out[3] = 0;
     },
     0},
    {"packUnorm4x8 and packSnorm4x8", "r = uvec4(packUnorm4x8(x), packSnorm4x8(y), 0u, 0u);",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = out[1] = out[2] = out[3] = 0;
         for (int c = 0; c < 4; ++c) {
             out[0] |= uint32_t(std::nearbyint(clampf(a.x[p][c], 0.0f, 1.0f) * 255.0f)) << (8 * c);
             out[1] |= (uint32_t(int32_t(std::nearbyint(clampf(a.y[p][c], -1.0f, 1.0f) * 127.0f))) & 0xFFu) << (8 * c);
         }
     },
     0},
    {"unpackUnorm2x16 and unpackSnorm2x16", "r = floatBitsToUint(vec4(unpackUnorm2x16(u.x), unpackSnorm2x16(u.y)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const uint32_t w = a.u[p][0], q = a.u[p][1];
         out[0] = bitsOf(float(w & 0xFFFFu) / 65535.0f);
         out[1] = bitsOf(float(w >> 16) / 65535.0f);
         out[2] = bitsOf(std::max(float(int16_t(q & 0xFFFFu)) / 32767.0f, -1.0f));
         out[3] = bitsOf(std::max(float(int16_t(q >> 16)) / 32767.0f, -1.0f));
     },
     1e-6f},
    {"unpackUnorm4x8", "r = floatBitsToUint(unpackUnorm4x8(u.z));",
     each([](const Arguments& a, int p, int c) { return bitsOf(float((a.u[p][2] >> (8 * c)) & 0xFFu) / 255.0f); }),
     1e-6f},
    {"unpackSnorm4x8", "r = floatBitsToUint(unpackSnorm4x8(u.w));", each([](const Arguments& a, int p, int c) {
         return bitsOf(std::max(float(int8_t((a.u[p][3] >> (8 * c)) & 0xFFu)) / 127.0f, -1.0f));
     }),
     1e-6f},
    {"packHalf2x16 and unpackHalf2x16",
     "r = uvec4(packHalf2x16(z.xy), packHalf2x16(x.zw * 1e-5), floatBitsToUint(unpackHalf2x16(u.x)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = halfOf(a.z[p][0]) | halfOf(a.z[p][1]) << 16;
         out[1] = halfOf(a.x[p][2] * 1e-5f) | halfOf(a.x[p][3] * 1e-5f) << 16;
         const float lo = floatOfHalf(a.u[p][0] & 0xFFFFu), hi = floatOfHalf(a.u[p][0] >> 16);
         out[2] = bitsOf(lo);
         out[3] = bitsOf(hi);
     },
     0},
    {"sinh, cosh and tanh", "r = floatBitsToUint(vec4(sinh(x.x * 0.1), cosh(x.y * 0.1), tanh(x.zw * 0.1)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::sinh(a.x[p][0] * 0.1f));
         out[1] = bitsOf(std::cosh(a.x[p][1] * 0.1f));
         out[2] = bitsOf(std::tanh(a.x[p][2] * 0.1f));
         out[3] = bitsOf(std::tanh(a.x[p][3] * 0.1f));
     },
     2e-4f},
    {"asinh, acosh and atanh",
     "r = floatBitsToUint(vec4(asinh(x.x), acosh(1.0 + abs(x.y)), atanh(x.zw / (1.0 + abs(x.zw)))));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::asinh(a.x[p][0]));
         out[1] = bitsOf(std::acosh(1.0f + std::fabs(a.x[p][1])));
         out[2] = bitsOf(std::atanh(a.x[p][2] / (1.0f + std::fabs(a.x[p][2]))));
         out[3] = bitsOf(std::atanh(a.x[p][3] / (1.0f + std::fabs(a.x[p][3]))));
     },
     2e-4f},
    // The angle, trigonometry, exponential and common functions of floats;
    // the transcendental ones within a tolerance, the exact ones bit for
    // bit.
    {"radians and degrees", "r = floatBitsToUint(vec4(radians(x.xy), degrees(y.zw)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(a.x[p][0] * 0.017453292519943295f);
         out[1] = bitsOf(a.x[p][1] * 0.017453292519943295f);
         out[2] = bitsOf(a.y[p][2] * 57.29577951308232f);
         out[3] = bitsOf(a.y[p][3] * 57.29577951308232f);
     },
     1e-6f},
    {"sin, cos and tan", "r = floatBitsToUint(vec4(sin(x.x * 0.01), cos(x.y * 0.01), tan(y.z * 0.4), sin(y.w)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::sin(a.x[p][0] * 0.01f));
         out[1] = bitsOf(std::cos(a.x[p][1] * 0.01f));
         out[2] = bitsOf(std::tan(a.y[p][2] * 0.4f));
         out[3] = bitsOf(std::sin(a.y[p][3]));
     },
     1e-4f},
    {"asin, acos and atan",
     "r = floatBitsToUint(vec4(asin(x.x * 0.005), acos(x.y * 0.005), atan(x.z), atan(x.w, y.x - 1.5)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::asin(a.x[p][0] * 0.005f));
         out[1] = bitsOf(std::acos(a.x[p][1] * 0.005f));
         out[2] = bitsOf(std::atan(a.x[p][2]));
         out[3] = bitsOf(std::atan2(a.x[p][3], a.y[p][0] - 1.5f));
     },
     1e-4f},
    {"pow, exp, log and exp2", "r = floatBitsToUint(vec4(pow(y.x + 0.1, y.y), exp(y.z), log(y.w + 0.5), exp2(y.x)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::pow(a.y[p][0] + 0.1f, a.y[p][1]));
         out[1] = bitsOf(std::exp(a.y[p][2]));
         out[2] = bitsOf(std::log(a.y[p][3] + 0.5f));
         out[3] = bitsOf(std::exp2(a.y[p][0]));
     },
     1e-4f},
    {"log2, sqrt and inversesqrt",
     "r = floatBitsToUint(vec4(log2(y.x + 0.25), sqrt(abs(x.y)), inversesqrt(y.z + 0.5), sqrt(y.w)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::log2(a.y[p][0] + 0.25f));
         out[1] = bitsOf(std::sqrt(std::fabs(a.x[p][1])));
         out[2] = bitsOf(1.0f / std::sqrt(a.y[p][2] + 0.5f));
         out[3] = bitsOf(std::sqrt(a.y[p][3]));
     },
     1e-5f},
    {"abs and sign of floats and ints",
     "r = uvec4(floatBitsToUint(abs(x.x)), floatBitsToUint(sign(x.y)), uint(abs(s.z)), uint(sign(s.w)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const int32_t w = int32_t(a.u[p][3]);
         out[0] = bitsOf(std::fabs(a.x[p][0]));
         out[1] = bitsOf(a.x[p][1] > 0.0f ? 1.0f : a.x[p][1] < 0.0f ? -1.0f : 0.0f);
         out[2] = int32_t(a.u[p][2]) < 0 ? 0u - a.u[p][2] : a.u[p][2];
         out[3] = uint32_t(w > 0 ? 1 : w < 0 ? -1 : 0);
     },
     0},
    {"floor, ceil, trunc and roundEven",
     "r = floatBitsToUint(vec4(floor(x.x), ceil(x.y), trunc(x.z), roundEven(x.w)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::floor(a.x[p][0]));
         out[1] = bitsOf(std::ceil(a.x[p][1]));
         out[2] = bitsOf(std::trunc(a.x[p][2]));
         out[3] = bitsOf(std::nearbyint(a.x[p][3]));
     },
     0},
    {"fract, mod and modf",
     "vec2 whole; vec2 part = modf(x.zw, whole);\n"
     "    r = floatBitsToUint(vec4(fract(x.x), mod(x.y, 4.0), part.x + 1000.0 * whole.x, part.y));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(a.x[p][0] - std::floor(a.x[p][0]));
         out[1] = bitsOf(a.x[p][1] - 4.0f * std::floor(a.x[p][1] / 4.0f));
         float whole = 0.0f;
         const float part = std::modf(a.x[p][2], &whole);
         out[2] = bitsOf(part + 1000.0f * whole);
         out[3] = bitsOf(std::modf(a.x[p][3], &whole));
     },
     1e-6f},
    {"min, max and clamp of floats, ints and uints",
     "r = uvec4(floatBitsToUint(min(x.x, y.x)), uint(max(s.y, t.y)),\n"
     "        clamp(u.z, min(v.z, v.w), max(v.z, v.w)), floatBitsToUint(clamp(x.w, -1.5, y.w)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::min(a.x[p][0], a.y[p][0]));
         out[1] = uint32_t(std::max(int32_t(a.u[p][1]), int32_t(a.v[p][1])));
         const uint32_t lo = std::min(a.v[p][2], a.v[p][3]), hi = std::max(a.v[p][2], a.v[p][3]);
         out[2] = std::min(std::max(a.u[p][2], lo), hi);
         out[3] = bitsOf(std::min(std::max(a.x[p][3], -1.5f), a.y[p][3]));
     },
     0},
    {"mix of floats and of Booleans, step and smoothstep",
     "r = floatBitsToUint(vec4(mix(x.x, x.y, y.z / 3.0), mix(x.z, x.w, y.x < y.y),\n"
     "        step(y.x, y.w), smoothstep(0.5, 2.5, y.z)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const float t = a.y[p][2] / 3.0f;
         out[0] = bitsOf(a.x[p][0] * (1.0f - t) + a.x[p][1] * t);
         out[1] = bitsOf(a.y[p][0] < a.y[p][1] ? a.x[p][3] : a.x[p][2]);
         out[2] = bitsOf(a.y[p][3] < a.y[p][0] ? 0.0f : 1.0f);
         const float h = clampf((a.y[p][2] - 0.5f) / 2.0f, 0.0f, 1.0f);
         out[3] = bitsOf(h * h * (3.0f - 2.0f * h));
     },
     1e-5f},
    {"fma and the bit casts",
     "r = uvec4(floatBitsToUint(fma(x.x, y.x, x.y)), uint(floatBitsToInt(x.z)),\n"
     "        floatBitsToUint(intBitsToFloat(s.w & 0x3FFFFFFF)), floatBitsToUint(uintBitsToFloat(v.w & 0xBFFFFFFFu)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = bitsOf(std::fma(a.x[p][0], a.y[p][0], a.x[p][1]));
         out[1] = bitsOf(a.x[p][2]);
         out[2] = a.u[p][3] & 0x3FFFFFFFu;
         out[3] = a.v[p][3] & 0xBFFFFFFFu;
     },
     1e-6f},
    {"length, distance, dot and normalize",
     "r = floatBitsToUint(vec4(length(x.xyz), distance(x.xy, y.xy), dot(x, y), normalize(y.xyz + 0.5).y));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const float* x = a.x[p];
         const float* y = a.y[p];
         out[0] = bitsOf(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]));
         out[1] = bitsOf(std::hypot(x[0] - y[0], x[1] - y[1]));
         out[2] = bitsOf(x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + x[3] * y[3]);
         const float n[3] = {y[0] + 0.5f, y[1] + 0.5f, y[2] + 0.5f};
         out[3] = bitsOf(n[1] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
     },
     1e-5f},
    {"cross, faceforward, reflect and refract",
     "vec3 n = normalize(y.xyz + 0.5), w = normalize(x.xyz + vec3(0.5, -0.25, 1.0));\n"
     "    r = floatBitsToUint(vec4(cross(x.xyz, y.xyz).y, faceforward(n, w, y.zyx).x, reflect(w, n).z,\n"
     "        refract(w, n, 0.5).x));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const float* x = a.x[p];
         const float* y = a.y[p];
         auto unit = [](float v0, float v1, float v2, float o[3]) {
             const float l = std::sqrt(v0 * v0 + v1 * v1 + v2 * v2);
             o[0] = v0 / l, o[1] = v1 / l, o[2] = v2 / l;
         };
         float n[3], i[3];
         unit(y[0] + 0.5f, y[1] + 0.5f, y[2] + 0.5f, n);
         unit(x[0] + 0.5f, x[1] - 0.25f, x[2] + 1.0f, i);
         out[0] = bitsOf(x[2] * y[0] - x[0] * y[2]);
         const float nref = y[2] * i[0] + y[1] * i[1] + y[0] * i[2];
         out[1] = bitsOf(nref < 0.0f ? n[0] : -n[0]);
         const float d = n[0] * i[0] + n[1] * i[1] + n[2] * i[2];
         out[2] = bitsOf(i[2] - 2.0f * d * n[2]);
         const float k = 1.0f - 0.25f * (1.0f - d * d);
         out[3] = bitsOf(k < 0.0f ? 0.0f : 0.5f * i[0] - (0.5f * d + std::sqrt(k)) * n[0]);
     },
     1e-4f},
    {"matrixCompMult, transpose, determinant and inverse",
     "mat2 m = mat2(y.x + 1.0, y.y, y.z, y.w + 1.0), q = mat2(x);\n"
     "    r = floatBitsToUint(vec4(matrixCompMult(m, q)[1][0], transpose(q)[0][1], determinant(m), inverse(m)[0][1]));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const float* x = a.x[p];
         const float* y = a.y[p];
         const float m00 = y[0] + 1.0f, m01 = y[1], m10 = y[2], m11 = y[3] + 1.0f;  // m[column][row]
         const float det = m00 * m11 - m10 * m01;
         out[0] = bitsOf(m10 * x[2]);
         out[1] = bitsOf(x[2]);
         out[2] = bitsOf(det);
         out[3] = bitsOf(-m01 / det);
     },
     1e-4f},
    {"the vector relations, any, all and not",
     "r = uvec4(lessThan(x, y)) + 2u * uvec4(greaterThanEqual(s, t)) + 4u * uvec4(equal(u & 3u, v & 3u))\n"
     "        + 8u * uvec4(not(notEqual(lessThanEqual(x, y), greaterThan(y, x))))\n"
     "        + 16u * uvec4(any(lessThan(u, v)), all(lessThan(u, v)), any(bvec2(false)), all(bvec3(true)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         bool anyLess = false, allLess = true;
         for (int c = 0; c < 4; ++c) anyLess |= a.u[p][c] < a.v[p][c], allLess &= a.u[p][c] < a.v[p][c];
         const uint32_t tail[4] = {anyLess, allLess, 0u, 1u};
         for (int c = 0; c < 4; ++c) {
             const float x = a.x[p][c], y = a.y[p][c];
             out[c] = uint32_t(x < y) + 2u * uint32_t(int32_t(a.u[p][c]) >= int32_t(a.v[p][c])) +
                      4u * uint32_t((a.u[p][c] & 3u) == (a.v[p][c] & 3u)) + 8u * uint32_t((x <= y) == (y > x)) +
                      16u * tail[c];
         }
     },
     0},
    // Doubles: the operations GLSL gives exact results.
    {"abs, sign, floor, ceil, fract, min, max and clamp of doubles",
     "dvec4 d = dvec4(x) * 1.0000001lf - dvec4(y);\n"
     "    double e = abs(d.x) + 4.0lf * sign(d.y) + floor(d.z) * 16.0lf + ceil(d.w) / 64.0lf;\n"
     "    double f = fract(d.x) + min(d.y, d.z) + max(d.z, d.w) * 2.0lf + clamp(d.w, -3.0lf, 3.0lf);\n"
     "    r = uvec4(unpackDouble2x32(e), unpackDouble2x32(f));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         double d[4];
         for (int c = 0; c < 4; ++c) d[c] = double(a.x[p][c]) * 1.0000001 - double(a.y[p][c]);
         const double sign = d[1] > 0.0 ? 1.0 : d[1] < 0.0 ? -1.0 : 0.0;
         const double e = std::fabs(d[0]) + 4.0 * sign + std::floor(d[2]) * 16.0 + std::ceil(d[3]) / 64.0;
         const double f = (d[0] - std::floor(d[0])) + std::min(d[1], d[2]) + std::max(d[2], d[3]) * 2.0 +
                          std::min(std::max(d[3], -3.0), 3.0);
         uint64_t w[2];
         std::memcpy(&w[0], &e, 8);
         std::memcpy(&w[1], &f, 8);
         out[0] = uint32_t(w[0]), out[1] = uint32_t(w[0] >> 32), out[2] = uint32_t(w[1]), out[3] = uint32_t(w[1] >> 32);
     },
     0},
    // The differences of neighbouring pixels: the coordinates' slopes are
    // the same in every pixel.
    {"dFdx, dFdy, fwidth and the coarse and fine differences",
     "vec2 c = gl_FragCoord.xy;\n"
     "    r = floatBitsToUint(vec4(dFdx(c.x * 3.0), dFdy(c.y * 5.0 + c.x), fwidth(c.x - 2.0 * c.y),\n"
     "        dFdxFine(c.x * 0.5) + dFdyCoarse(c.y * 0.25)));",
     [](const Arguments&, int, uint32_t out[4]) {
         out[0] = bitsOf(3.0f);
         out[1] = bitsOf(5.0f);
         out[2] = bitsOf(3.0f);
         out[3] = bitsOf(0.75f);
     },
     0},
    {"dFdyFine, dFdxCoarse, fwidthFine and fwidthCoarse",
     "vec2 c = gl_FragCoord.xy;\n"
     "    r = floatBitsToUint(vec4(dFdyFine(c.y * 2.0), dFdxCoarse(c.x * 4.0 - c.y), fwidthFine(c.x + c.y),\n"
     "        fwidthCoarse(c.y * 3.0)));",
     [](const Arguments&, int, uint32_t out[4]) {
         out[0] = bitsOf(2.0f);
         out[1] = bitsOf(4.0f);
         out[2] = bitsOf(2.0f);
         out[3] = bitsOf(3.0f);
     },
     0},
    {"packDouble2x32 and unpackDouble2x32",
     "r = uvec4(unpackDouble2x32(packDouble2x32(u.xy)), unpackDouble2x32(packDouble2x32(v.zw)));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = a.u[p][0], out[1] = a.u[p][1], out[2] = a.v[p][2], out[3] = a.v[p][3];
     },
     0},  // Storage-buffer atomics on the pixel's own words: each returns the
    // word before it and leaves the operation's result.
    {"atomicAdd, atomicMin, atomicMax and atomicXor of uint",
     "for (int c = 0; c < 4; ++c) scratch[i][c] = u[c];\n"
     "    uvec4 old = uvec4(atomicAdd(scratch[i][0], v.x), atomicMin(scratch[i][1], v.y),\n"
     "        atomicMax(scratch[i][2], v.z), atomicXor(scratch[i][3], v.w));\n"
     "    r = old + 3u * uvec4(scratch[i][0], scratch[i][1], scratch[i][2], scratch[i][3]);",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const uint32_t* u = a.u[p];
         const uint32_t* v = a.v[p];
         const uint32_t now[4] = {u[0] + v[0], std::min(u[1], v[1]), std::max(u[2], v[2]), u[3] ^ v[3]};
         for (int c = 0; c < 4; ++c) out[c] = u[c] + 3u * now[c];
     },
     0, kScratch},
    {"atomicAnd, atomicOr, atomicExchange and atomicCompSwap of uint",
     "for (int c = 0; c < 4; ++c) scratch[i][c] = u[c];\n"
     "    uvec4 old = uvec4(atomicAnd(scratch[i][0], v.x), atomicOr(scratch[i][1], v.y),\n"
     "        atomicExchange(scratch[i][2], v.z), atomicCompSwap(scratch[i][3], (v.w & 1u) != 0u ? u.w : v.w, 7u));\n"
     "    r = old + 3u * uvec4(scratch[i][0], scratch[i][1], scratch[i][2], scratch[i][3]);",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const uint32_t* u = a.u[p];
         const uint32_t* v = a.v[p];
         const uint32_t compare = (v[3] & 1u) ? u[3] : v[3];
         const uint32_t now[4] = {u[0] & v[0], u[1] | v[1], v[2], u[3] == compare ? 7u : u[3]};
         for (int c = 0; c < 4; ++c) out[c] = u[c] + 3u * now[c];
     },
     0, kScratch},
    {"atomicAdd, atomicMin, atomicMax and atomicExchange of int",
     "for (int c = 0; c < 4; ++c) iscratch[i][c] = s[c];\n"
     "    ivec4 old = ivec4(atomicAdd(iscratch[i][0], t.x), atomicMin(iscratch[i][1], t.y),\n"
     "        atomicMax(iscratch[i][2], t.z), atomicExchange(iscratch[i][3], t.w));\n"
     "    r = uvec4(old + 3 * ivec4(iscratch[i][0], iscratch[i][1], iscratch[i][2], iscratch[i][3]));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         int32_t u[4], v[4];
         for (int c = 0; c < 4; ++c) u[c] = int32_t(a.u[p][c]), v[c] = int32_t(a.v[p][c]);
         const int32_t now[4] = {int32_t(uint32_t(u[0]) + uint32_t(v[0])), std::min(u[1], v[1]), std::max(u[2], v[2]),
                                 v[3]};
         for (int c = 0; c < 4; ++c) out[c] = uint32_t(u[c]) + 3u * uint32_t(now[c]);
     },
     0, kScratch},
    // Lookups in a 4 by 4 texture of two levels, nearest filtering: texel
    // (x, y) of level 0 holds (x, y, 4x + y, 1), of level 1 (10 + x, 20 + y,
    // 0, 2). The implicit level's lookups take one texel for each quad of
    // pixels, so that they read level 0.
    {"texture, textureLod, textureOffset, textureProj and texelFetch",
     "ivec2 quad = ivec2(gl_FragCoord.xy) / 2, k = quad % 4;\n"
     "    vec2 centre = (vec2(k) + 0.5) / 4.0;\n"
     "    r.x = floatBitsToUint(texture(tex, centre).z);\n"
     "    r.y = floatBitsToUint(textureLod(tex, (vec2(k % 2) + 0.5) / 2.0, 1.0).x);\n"
     "    r.z = floatBitsToUint(textureOffset(tex, vec2(1.5, 1.5) / 4.0, ivec2(1, 2)).z +\n"
     "        textureProj(tex, vec3(centre * 2.0, 2.0)).y);\n"
     "    r.w = floatBitsToUint(texelFetch(tex, k, 0).x + texelFetch(tex, k % 2, 1).y);",
     [](const Arguments&, int p, uint32_t out[4]) {
         const uint32_t kx = uint32_t(p % kWidth / 2 % 4), ky = uint32_t(p / kWidth / 2 % 4);
         out[0] = bitsOf(float(4 * kx + ky));
         out[1] = bitsOf(float(10 + kx % 2));
         out[2] = bitsOf(11.0f + float(ky));
         out[3] = bitsOf(float(kx) + float(20 + ky % 2));
     },
     0, kTexture},
    {"textureSize, textureQueryLevels, textureGather and textureGrad",
     "ivec2 k = ivec2(u.xy % 3u);\n"
     "    r.x = uint(textureSize(tex, 0).x * 100 + textureSize(tex, 1).y);\n"
     "    r.y = uint(textureQueryLevels(tex));\n"
     "    r.z = floatBitsToUint(dot(textureGather(tex, vec2(k + 1) / 4.0, 2), vec4(1.0, 10.0, 100.0, 1000.0)));\n"
     "    r.w = floatBitsToUint(textureGrad(tex, (vec2(k) + 0.5) / 4.0, vec2(0.0), vec2(0.0)).z);",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const int kx = int(a.u[p][0] % 3u), ky = int(a.u[p][1] % 3u);
         const auto z = [](int x, int y) { return float(4 * x + y); };
         out[0] = 402u;
         out[1] = 2u;
         out[2] = bitsOf(z(kx, ky + 1) + 10.0f * z(kx + 1, ky + 1) + 100.0f * z(kx + 1, ky) + 1000.0f * z(kx, ky));
         out[3] = bitsOf(z(kx, ky));
     },
     0, kTexture},
    // Image loads, stores, sizes and atomics on the pixel's own texel of a
    // 16 by 3 r32ui image.
    {"imageStore, imageLoad, imageSize, imageAtomicAdd and imageAtomicExchange",
     "ivec2 q = ivec2(gl_FragCoord.xy);\n"
     "    imageStore(image, q, uvec4(u.x));\n"
     "    uint added = imageAtomicAdd(image, q, v.x);\n"
     "    uint loaded = imageLoad(image, q).x;\n"
     "    uint swapped = imageAtomicExchange(image, q, u.y);\n"
     "    ivec2 size = imageSize(image);\n"
     "    r = uvec4(added, loaded, swapped + imageLoad(image, q).x, uint(size.x * 100 + size.y));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const uint32_t u0 = a.u[p][0], sum = u0 + a.v[p][0];
         out[0] = u0, out[1] = sum, out[2] = sum + a.u[p][1], out[3] = 1603u;
     },
     0, kImage},
    {"imageAtomicMin, imageAtomicMax, imageAtomicAnd, imageAtomicOr, imageAtomicXor and imageAtomicCompSwap",
     "ivec2 q = ivec2(gl_FragCoord.xy);\n"
     "    imageStore(image, q, uvec4(u.x));\n"
     "    uint m = imageAtomicMin(image, q, v.x);\n"
     "    m = m * 7u + imageAtomicMax(image, q, v.y);\n"
     "    uint b = imageAtomicAnd(image, q, v.z);\n"
     "    b = b * 7u + imageAtomicOr(image, q, u.z);\n"
     "    b = b * 7u + imageAtomicXor(image, q, u.w);\n"
     "    uint w = imageLoad(image, q).x;\n"
     "    uint c = imageAtomicCompSwap(image, q, (v.w & 1u) != 0u ? w : v.w, 5u);\n"
     "    r = uvec4(m, b, c, imageLoad(image, q).x);",
     [](const Arguments& a, int p, uint32_t out[4]) {
         const uint32_t* u = a.u[p];
         const uint32_t* v = a.v[p];
         uint32_t word = u[0];
         uint32_t m = word;
         word = std::min(word, v[0]);
         m = m * 7u + word;
         word = std::max(word, v[1]);
         uint32_t b = word;
         word &= v[2];
         b = b * 7u + word;
         word |= u[2];
         b = b * 7u + word;
         word ^= u[3];
         const uint32_t compare = (v[3] & 1u) ? word : v[3];
         out[0] = m, out[1] = b, out[2] = word;
         out[3] = word == compare ? 5u : word;
     },
     0, kImage},
    {"imageLoad and imageSize beside two storage blocks",
     "ivec2 q = ivec2(gl_FragCoord.xy);\n"
     "    scratch[i][0] = u.x;\n"
     "    imageStore(image, q, uvec4(v.x));\n"
     "    r = uvec4(imageLoad(image, q).x, scratch[i][0], uint(imageSize(image).x), uint(imageSize(image).y));",
     [](const Arguments& a, int p, uint32_t out[4]) {
         out[0] = a.v[p][0], out[1] = a.u[p][0], out[2] = 16u, out[3] = 3u;
     },
     0, kScratchAndImage},
    // Atomic counters shared by all pixels: what each pixel's increment or
    // decrement returns depends on the pixels' order, the set of them does
    // not; so do the counters' words after the draw.
    {"atomicCounterIncrement, atomicCounterDecrement and atomicCounter",
     "uint up = atomicCounterIncrement(c0);\n"
     "    uint down = atomicCounterDecrement(c1);\n"
     "    r = uvec4(up, down, atomicCounter(c2), atomicCounter(c9));",
     [](const Arguments&, int p, uint32_t out[4]) {
         out[0] = uint32_t(p), out[1] = 99u - uint32_t(p), out[2] = 7u, out[3] = 0u;
     },
     0, kCounters, 0x3,
     [](const Arguments&, uint32_t w[kCounterWords]) {
         std::copy(kCounterStart, kCounterStart + kCounterWords, w);
         w[0] = kPixels, w[1] = 100u - kPixels;
     }},
    {"atomicCounterAddARB, atomicCounterSubtractARB, atomicCounterMinARB, atomicCounterMaxARB, atomicCounterAndARB, "
     "atomicCounterOrARB, atomicCounterXorARB, atomicCounterExchangeARB and atomicCounterCompSwapARB",
     "r.x = atomicCounterAddARB(c3, 2u);\n"
     "    r.y = atomicCounterSubtractARB(c4, 3u);\n"
     "    atomicCounterMinARB(c5, u.x);\n"
     "    atomicCounterMaxARB(c6, u.y);\n"
     "    atomicCounterAndARB(c7, v.x | v.y);\n"
     "    atomicCounterOrARB(c8, v.z & v.w);\n"
     "    atomicCounterXorARB(c9, u.z);\n"
     "    r.z = atomicCounterExchangeARB(c2, 7u);\n"
     "    r.w = atomicCounterCompSwapARB(c2, 7u, 7u) + atomicCounterCompSwapARB(c2, 8u, 9u);",
     [](const Arguments&, int p, uint32_t out[4]) {
         out[0] = 1000u + 2u * uint32_t(p), out[1] = 5000u - 3u * uint32_t(p), out[2] = 7u, out[3] = 14u;
     },
     0, kCounterOps, 0x3,
     [](const Arguments& a, uint32_t w[kCounterWords]) {
         std::copy(kCounterStart, kCounterStart + kCounterWords, w);
         w[3] += 2u * kPixels, w[4] -= 3u * kPixels;
         for (int p = 0; p < kPixels; ++p) {
             w[5] = std::min(w[5], a.u[p][0]);
             w[6] = std::max(w[6], a.u[p][1]);
             w[7] &= a.v[p][0] | a.v[p][1];
             w[8] |= a.v[p][2] & a.v[p][3];
             w[9] ^= a.u[p][2];
         }
     }},
    // The noise functions: GL drivers answer zero.
    {"noise1, noise2, noise3 and noise4",
     "r = floatBitsToUint(vec4(noise1(x.x), noise2(x.xy).y, noise3(x.xyz).z, noise4(z).w));",
     [](const Arguments&, int, uint32_t out[4]) { out[0] = out[1] = out[2] = out[3] = 0u; }, 0},
};

// Arguments that reach the edges: zero, all ones, single bits, the sign
// bit, and pseudo-random words.
Arguments makeArguments() {
    Arguments a{};
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const uint32_t edges[] = {0u, 0xFFFFFFFFu, 1u, 0x80000000u, 0x7FFFFFFFu, 0x00010000u, 0xFFFF0000u, 0x8000u};
    const float specials[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1.0f, -2.5f, 65504.0f, 65520.0f, 6e-5f, 1e-7f};
    for (int p = 0; p < kPixels; ++p)
        for (int c = 0; c < 4; ++c) {
            const int k = p * 4 + c;
            a.u[p][c] = k < 8 ? edges[k] : next();
            a.v[p][c] = next();
            a.x[p][c] = k % 13 == 0 ? 0.0f : (float(int32_t(next() >> 8) % 20000) / 100.0f);
            a.y[p][c] = float(int32_t(next() >> 8) % 300) / 100.0f;
            a.z[p][c] =
                k < int(sizeof specials / sizeof specials[0]) ? specials[k] : float(int32_t(next() >> 4)) / 1024.0f;
        }
    return a;
}

bool close(uint32_t got, uint32_t want, float tolerance) {
    if (got == want) return true;
    // Any NaN is a NaN.
    const float g = floatOf(got), w = floatOf(want);
    if (std::isnan(g) || std::isnan(w)) return std::isnan(g) && std::isnan(w);
    if (tolerance == 0.0f) return false;
    return std::fabs(g - w) <= tolerance * std::max(1.0f, std::fabs(w));
}

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetBufferSubData);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glTexStorage2D);
    GL_PROC1(glTexSubImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glBindImageTexture);
    GL_PROC1(glBufferSubData);
};

class GlslBuiltinsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
    }
};

TEST_F(GlslBuiltinsEgl, EachFunctionGivesTheHostsValue) {
    const Arguments args = makeArguments();
    const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    g->buffer(GL_ARRAY_BUFFER, sizeof xy, xy);
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLuint in = g->buffer(GL_UNIFORM_BUFFER, sizeof args, &args);
    g->glBindBufferBase(GL_UNIFORM_BUFFER, 0, in);
    const std::vector<uint32_t> scratch(kPixels * 8, 0);
    const GLuint words = g->buffer(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(scratch.size() * 4), scratch.data());
    g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, words);
    // The texture of the lookups on unit 0.
    GLuint textures[1] = {};
    g->glGenTextures(1, textures);
    g->glActiveTexture(GL_TEXTURE0);
    g->glBindTexture(GL_TEXTURE_2D, textures[0]);
    g->glTexStorage2D(GL_TEXTURE_2D, 2, GL_RGBA32F, 4, 4);
    for (int level = 0; level < 2; ++level) {
        const int n = 4 >> level;
        std::vector<float> texels;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                texels.insert(texels.end(), level
                                                ? std::initializer_list<float>{10.0f + x, 20.0f + y, 0.0f, 2.0f}
                                                : std::initializer_list<float>{float(x), float(y), 4.0f * x + y, 1.0f});
        g->glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, n, n, GL_RGBA, GL_FLOAT, texels.data());
    }
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The image of the image cases on image unit 0, 16 by 3 words.
    GLuint images[1] = {};
    g->glGenTextures(1, images);
    g->glBindTexture(GL_TEXTURE_2D, images[0]);
    g->glTexStorage2D(GL_TEXTURE_2D, 1, GL_R32UI, kWidth, kHeight);
    g->glBindImageTexture(0, images[0], 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    g->glBindTexture(GL_TEXTURE_2D, textures[0]);
    // The counters of the counter cases, started afresh for each case.
    const GLuint counters = g->buffer(GL_ATOMIC_COUNTER_BUFFER, sizeof kCounterStart, kCounterStart);
    g->glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counters);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string fragment = fragmentOf(c.body, c.globals);
        const GLuint p = g->program(kPassVertex, fragment.c_str());
        ASSERT_NE(p, 0u) << fragment;
        g->glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counters);
        g->glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof kCounterStart, kCounterStart);
        const std::vector<uint32_t> cleared(kPixels * 4, 0xDEADBEEFu);
        const GLuint out = g->buffer(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(cleared.size() * 4), cleared.data());
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, out);
        g->glUseProgram(p);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint32_t> got(kPixels * 4);
        g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, out);
        g->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(got.size() * 4), got.data());
        int wrong = 0;
        // Components of any order: each pixel's word compared with the word
        // of the same rank among the host's.
        std::vector<uint32_t> ranked[4], hostRanked[4];
        for (int k = 0; k < 4; ++k) {
            if (!(c.anyOrder & (1u << k))) continue;
            for (int px = 0; px < kPixels; ++px) {
                uint32_t want[4];
                c.host(args, px, want);
                ranked[k].push_back(got[px * 4 + k]);
                hostRanked[k].push_back(want[k]);
            }
            std::sort(ranked[k].begin(), ranked[k].end());
            std::sort(hostRanked[k].begin(), hostRanked[k].end());
        }
        for (int px = 0; px < kPixels; ++px) {
            uint32_t want[4];
            c.host(args, px, want);
            for (int k = 0; k < 4; ++k) {
                if (c.anyOrder & (1u << k)) got[px * 4 + k] = ranked[k][px], want[k] = hostRanked[k][px];
                if (!close(got[px * 4 + k], want[k], c.tolerance) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << px << " component " << k << ": " << std::hex << got[px * 4 + k]
                                  << ", not " << want[k] << " (u " << args.u[px][k] << " v " << args.v[px][k]
                                  << std::dec << " x " << args.x[px][k] << " z " << args.z[px][k] << ")";
            }
        }
        EXPECT_EQ(wrong, 0);
        if (c.counters) {
            uint32_t want[kCounterWords], words[kCounterWords] = {};
            c.counters(args, want);
            g->glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counters);
            g->glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof words, words);
            for (int k = 0; k < kCounterWords; ++k)
                EXPECT_EQ(words[k], want[k]) << "counter c" << k << std::hex << ": " << words[k] << ", not " << want[k];
        }
        g->glUseProgram(0);
        g->glDeleteProgram(p);
    }
}

}  // namespace
