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

std::string fragmentOf(const char* body) {
    return std::string(
               "#version 450 core\n"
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

struct Case {
    const char* name;
    const char* body;  // sets r from x, y, z, u, v, s and t
    // The expected words of one pixel's arguments.
    std::function<void(const Arguments&, int, uint32_t[4])> host;
    float tolerance;  // 0: the words exactly; else relative, as floats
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
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string fragment = fragmentOf(c.body);
        const GLuint p = g->program(kPassVertex, fragment.c_str());
        ASSERT_NE(p, 0u) << fragment;
        const std::vector<uint32_t> cleared(kPixels * 4, 0xDEADBEEFu);
        const GLuint out = g->buffer(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(cleared.size() * 4), cleared.data());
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
        for (int px = 0; px < kPixels; ++px) {
            uint32_t want[4];
            c.host(args, px, want);
            for (int k = 0; k < 4; ++k)
                if (!close(got[px * 4 + k], want[k], c.tolerance) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << px << " component " << k << ": " << std::hex << got[px * 4 + k]
                                  << ", not " << want[k] << " (u " << args.u[px][k] << " v " << args.v[px][k]
                                  << std::dec << " x " << args.x[px][k] << " z " << args.z[px][k] << ")";
        }
        EXPECT_EQ(wrong, 0);
        g->glUseProgram(0);
        g->glDeleteProgram(p);
    }
}

}  // namespace
