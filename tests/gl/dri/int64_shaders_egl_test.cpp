// 64-bit integers in GLSL programs, through libgbm and EGL with the GLSL
// front end, the shader back end and the simulated GPU running the draw:
// programs link or fail by name, a fragment program's 64-bit products,
// shifts, quotients and remainders of each pixel's coordinates come back
// through a storage buffer as the host computes them, and 64-bit integer
// uniforms carry both words of every component.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

using dritest::EglSession;

constexpr int kWidth = 64, kHeight = 32;

const char* const kPassVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

// Each pixel's a and b as two words each, at its place and a window after.
const char* const kPixelFragment =
    "#version 430 core\n"
    "#extension GL_ARB_gpu_shader_int64 : require\n"
    "layout(std430, binding = 1) buffer Seen { uvec2 seen[]; };\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    int x = int(gl_FragCoord.x), y = int(gl_FragCoord.y);\n"
    "    int64_t a = (int64_t(x - 20) * 0x123456789l) >> (y % 7);\n"
    "    uint64_t b = (uint64_t(y + 1) << 40) / uint64_t(x + 3) + uint64_t(a) % 1000ul;\n"
    "    seen[y * 64 + x] = unpackUint2x32(uint64_t(a));\n"
    "    seen[2048 + y * 64 + x] = unpackUint2x32(b);\n"
    "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

// A flat 64-bit integer and vector from the vertex stage: green where the
// fragment stage reads what the (last, provoking) vertex wrote.
const char* const kVaryingVertex =
    "#version 430 core\n"
    "#extension GL_ARB_gpu_shader_int64 : require\n"
    "layout(location = 0) in vec2 position;\n"
    "flat out int64_t m;\n"
    "flat out u64vec3 v;\n"
    "void main() {\n"
    "    m = int64_t(gl_VertexID) * -0x100000001l;\n"
    "    v = u64vec3(0xFFFFFFFFul << gl_VertexID, uint64_t(m), 7ul);\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";
const char* const kVaryingFragment =
    "#version 430 core\n"
    "#extension GL_ARB_gpu_shader_int64 : require\n"
    "flat in int64_t m;\n"
    "flat in u64vec3 v;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    bool good = m == -0x200000002l && v == u64vec3(0x3FFFFFFFCul, 0xFFFFFFFDFFFFFFFEul, 7ul);\n"
    "    colour = good ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
    "}\n";

// Default-block 64-bit integer uniforms, one of them initialised in the
// text: the fragment stage copies each into the storage buffer, a value a
// two-word pair.
const char* const kUniformFragment =
    "#version 430 core\n"
    "#extension GL_ARB_gpu_shader_int64 : require\n"
    "layout(std430, binding = 1) buffer Seen { uvec2 seen[]; };\n"
    "uniform int64_t a;\n"
    "uniform u64vec3 v;\n"
    "uniform i64vec2 pairs[3];\n"
    "uniform uint64_t given = 0xFEDCBA9876543210ul;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    if (ivec2(gl_FragCoord.xy) == ivec2(0)) {\n"
    "        seen[0] = unpackUint2x32(uint64_t(a));\n"
    "        for (int k = 0; k < 3; ++k) seen[1 + k] = unpackUint2x32(v[k]);\n"
    "        for (int k = 0; k < 6; ++k) seen[4 + k] = unpackUint2x32(uint64_t(pairs[k / 2][k % 2]));\n"
    "        seen[10] = unpackUint2x32(given);\n"
    "    }\n"
    "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

// The display-list commands, which the core header leaves out.
using NewListProc = void (*)(GLuint list, GLenum mode);
using EndListProc = void (*)();
using CallListProc = void (*)(GLuint list);

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glUniform1i64ARB);
    GL_PROC1(glUniform1ui64ARB);
    GL_PROC1(glUniform3ui64vARB);
    GL_PROC1(glProgramUniform2i64ARB);
    GL_PROC1(glUniform2i64vARB);
    GL_PROC1(glUniform1i);
    GL_PROC1(glGetUniformi64vARB);
    GL_PROC1(glGetUniformui64vARB);
    GL_PROC1(glGetnUniformi64vARB);
    GL_PROC1(glGetUniformiv);
    GL_PROC1(glGetActiveUniform);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glProgramUniform2ui64vARB);
    GL_PROC(NewListProc, glNewList);
    GL_PROC(EndListProc, glEndList);
    GL_PROC(CallListProc, glCallList);
    GL_PROC1(glGetStringi);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGetBufferSubData);

    // The program, its link status and its log.
    GLuint link(const char* vertex, const char* fragment, GLint* status, std::string* log) const {
        const GLuint vs = shader(GL_VERTEX_SHADER, vertex), fs = shader(GL_FRAGMENT_SHADER, fragment);
        *status = 0;
        if (!vs || !fs) return 0;
        const GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glLinkProgram(p);
        glGetProgramiv(p, GL_LINK_STATUS, status);
        char text[1024] = {};
        glGetProgramInfoLog(p, sizeof text, nullptr, text);
        *log = text;
        return p;
    }
};

class Int64ShadersEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        g->glClear(GL_COLOR_BUFFER_BIT);
    }
    GLuint program(const char* vertex, const char* fragment) const {
        GLint status = 0;
        std::string log;
        const GLuint p = g->link(vertex, fragment, &status, &log);
        EXPECT_EQ(status, 1) << log;
        return status ? p : 0;
    }
    // A triangle over the whole window.
    void drawWindow() {
        const float xy[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        GLuint vertices = 0;
        g->glGenBuffers(1, &vertices);
        g->glBindBuffer(GL_ARRAY_BUFFER, vertices);
        g->glBufferData(GL_ARRAY_BUFFER, sizeof xy, xy, GL_STATIC_DRAW);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
    }
    size_t greenPixels() const {
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        size_t n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) n += rgba[i] == 0 && rgba[i + 1] == 255;
        return n;
    }
};

TEST_F(Int64ShadersEgl, TheExtensionIsNamed) {
    GLint count = 0;
    g->glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    bool named = false;
    for (GLint k = 0; k < count; ++k)
        named = named || std::strcmp(reinterpret_cast<const char*>(g->glGetStringi(GL_EXTENSIONS, GLuint(k))),
                                     "GL_ARB_gpu_shader_int64") == 0;
    EXPECT_TRUE(named);
}

// Programs of 64-bit integer varyings, uniforms, block members and vertex
// inputs link (vertex_int64_inputs_egl_test.cpp draws with the inputs); a
// case that names a message must fail the link with it.
TEST_F(Int64ShadersEgl, ProgramsLinkOrFailByName) {
    const struct {
        const char* vertex;
        const char* fragment;
        const char* named;  // null: links
    } kCases[] = {
        {kVaryingVertex, kVaryingFragment, nullptr},
        {kPassVertex, kPixelFragment, nullptr},
        {kPassVertex,
         "#version 400\n#extension GL_ARB_gpu_shader_int64 : require\nuniform int64_t u;\nout vec4 c;\n"
         "void main() { c = vec4(float(u)); }\n",
         nullptr},
        {kPassVertex,
         "#version 400\n#extension GL_ARB_gpu_shader_int64 : require\nuniform B { u64vec2 w; };\nout vec4 c;\n"
         "void main() { c = vec4(float(w.x)); }\n",
         nullptr},
        {"#version 400\n#extension GL_ARB_gpu_shader_int64 : require\nin int64_t n;\n"
         "void main() { gl_Position = vec4(float(n)); }\n",
         "#version 400\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.named ? c.named : "links");
        GLint status = 0;
        std::string log;
        g->link(c.vertex, c.fragment, &status, &log);
        EXPECT_EQ(status, c.named ? 0 : 1) << log;
        if (c.named) {
            EXPECT_NE(log.find(c.named), std::string::npos) << log;
        }
    }
}

TEST_F(Int64ShadersEgl, EachPixelComputesItsCoordinatesIn64Bits) {
    const GLuint p = program(kPassVertex, kPixelFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const std::vector<uint32_t> zeros(4 * kWidth * kHeight, 0);
    GLuint seen = 0;
    g->glGenBuffers(1, &seen);
    g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, seen);
    g->glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zeros.size() * 4), zeros.data(), GL_DYNAMIC_DRAW);
    g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, seen);
    drawWindow();
    std::vector<uint64_t> words(2 * kWidth * kHeight);
    g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, seen);
    g->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(words.size() * 8), words.data());
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int64_t a = (int64_t(x - 20) * 0x123456789ll) >> (y % 7);
            const uint64_t b = (uint64_t(y + 1) << 40) / uint64_t(x + 3) + uint64_t(a) % 1000u;
            const size_t at = size_t(y * kWidth + x);
            if ((words[at] != uint64_t(a) || words[kWidth * kHeight + at] != b) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << words[at] << " "
                              << words[kWidth * kHeight + at] << ", not " << uint64_t(a) << " " << b;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Int64ShadersEgl, FlatVaryingsCarryBothWords) {
    const GLuint p = program(kVaryingVertex, kVaryingFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    drawWindow();
    EXPECT_EQ(greenPixels(), size_t(kWidth * kHeight));
}

// 64-bit integer members of a uniform block (std140) and of a storage block
// (std430) are read with both words, the storage block's written back (a
// whole vector, one element, a swizzle), and the array and struct members
// lie at their layouts' offsets.
TEST_F(Int64ShadersEgl, BlockMembersCarryBothWords) {
    const GLuint p =
        program(kPassVertex,
                "#version 430 core\n"
                "#extension GL_ARB_gpu_shader_int64 : require\n"
                "struct S { float f; int64_t n; };\n"
                "layout(std140, binding = 2) uniform U { int x; u64vec3 v; int64_t list[2]; S s; };\n"
                "layout(std430, binding = 1) buffer Seen {\n"
                "    uint y; i64vec2 w; uint64_t z[3]; u64vec4 q; uvec2 seen[8];\n"
                "};\n"
                "out vec4 colour;\n"
                "void main() {\n"
                "    if (ivec2(gl_FragCoord.xy) == ivec2(0)) {\n"
                "        seen[0] = unpackUint2x32(v.x); seen[1] = unpackUint2x32(v.y); seen[2] = unpackUint2x32(v.z);\n"
                "        seen[3] = unpackUint2x32(uint64_t(list[1] - list[0]));\n"
                "        seen[4] = unpackUint2x32(uint64_t(s.n) + uint64_t(s.f));\n"
                "        seen[5] = unpackUint2x32(uint64_t(w.y) + z[2]);\n"
                "        w = i64vec2(w.y, int64_t(x) - 0x100000000l);\n"
                "        z[1] = z[0] * 3ul;\n"
                "        q.wy = v.xz;\n"
                "    }\n"
                "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
                "}\n");
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // std140: x at 0, v at 32 (24 bytes), list at 64 and 80, s at 96 (f) and
    // 104 (n).
    uint8_t uniform[112] = {};
    const int32_t x = 9;
    const uint64_t v[3] = {0x0123456789ABCDEFull, 0xFFFFFFFF00000001ull, 0x500000000ull};
    const int64_t list[2] = {-0x200000000ll, 0x300000005ll}, n = -0x7FFFFFFF0ll;
    const float f = 3.0f;
    std::memcpy(uniform, &x, 4);
    std::memcpy(uniform + 32, v, 24);
    std::memcpy(uniform + 64, &list[0], 8);
    std::memcpy(uniform + 80, &list[1], 8);
    std::memcpy(uniform + 96, &f, 4);
    std::memcpy(uniform + 104, &n, 8);
    GLuint buffers[2] = {};
    g->glGenBuffers(2, buffers);
    g->glBindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
    g->glBufferData(GL_UNIFORM_BUFFER, sizeof uniform, uniform, GL_STATIC_DRAW);
    g->glBindBufferBase(GL_UNIFORM_BUFFER, 2, buffers[0]);
    // std430: y at 0, w at 16, z at 32, q at 64, seen at 96.
    uint64_t storage[20] = {};
    storage[2] = 0xAAAAAAAA00000001ull;  // w.x
    storage[3] = 0x100000000000007ull;   // w.y
    storage[4] = 0x80000000FFFFFFFFull;  // z[0]
    storage[6] = 0x1111111122222222ull;  // z[2]
    storage[8] = storage[10] = 0x99ull;  // q.x, q.z
    g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
    g->glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof storage, storage, GL_DYNAMIC_DRAW);
    g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffers[1]);
    drawWindow();
    uint64_t back[20] = {};
    g->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof back, back);
    const struct {
        int at;
        uint64_t value;
        const char* what;
    } kExpected[] = {
        {2, 0x100000000000007ull, "w.x"},
        {3, uint64_t(int64_t(x) - 0x100000000ll), "w.y"},
        {4, 0x80000000FFFFFFFFull, "z[0] kept"},
        {5, 0x80000000FFFFFFFFull * 3u, "z[1]"},
        {8, 0x99ull, "q.x kept"},
        {9, v[2], "q.y"},
        {10, 0x99ull, "q.z kept"},
        {11, v[0], "q.w"},
        {12, v[0], "v.x"},
        {13, v[1], "v.y"},
        {14, v[2], "v.z"},
        {15, uint64_t(list[1] - list[0]), "list"},
        {16, uint64_t(n) + 3u, "s.n + s.f"},
        {17, 0x100000000000007ull + 0x1111111122222222ull, "w.y + z[2]"},
    };
    for (const auto& e : kExpected) EXPECT_EQ(back[e.at], e.value) << std::hex << e.what;
}

// gl_FrontFacing converts to 1 (the input holds 1.0 for a front face).
TEST_F(Int64ShadersEgl, FrontFacingConvertsToOne) {
    const GLuint p = program(kPassVertex,
                             "#version 430 core\n"
                             "#extension GL_ARB_gpu_shader_int64 : require\n"
                             "out vec4 colour;\n"
                             "void main() {\n"
                             "    bool good = int64_t(gl_FrontFacing) == 1l && int(gl_FrontFacing) == 1 &&\n"
                             "                uint(!gl_FrontFacing) == 0u;\n"
                             "    colour = good ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
                             "}\n");
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    drawWindow();
    EXPECT_EQ(greenPixels(), size_t(kWidth * kHeight));
}

// sign() of vectors gives each element its own sign (both words of the
// second element of a register too), from values known only at run time.
TEST_F(Int64ShadersEgl, SignOfEachElement) {
    const GLuint p =
        program(kPassVertex,
                "#version 430 core\n"
                "#extension GL_ARB_gpu_shader_int64 : require\n"
                "out vec4 colour;\n"
                "void main() {\n"
                "    int64_t x = int64_t(gl_FragCoord.x) + 1l, y = int64_t(gl_FragCoord.y);\n"
                "    i64vec4 v = i64vec4(x - 1000l, y - y, y + 5l, -x * 0x100000000l);\n"
                "    bool good = sign(v) == i64vec4(-1l, 0l, 1l, -1l) && sign(v.xyz) == i64vec3(-1l, 0l, 1l)\n"
                "                && sign(v.zw) == i64vec2(1l, -1l) && sign(v.w) == -1l;\n"
                "    colour = good ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
                "}\n");
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    drawWindow();
    EXPECT_EQ(greenPixels(), size_t(kWidth * kHeight));
}

// Vectors of 64-bit integers convert to doubles and floats element by
// element (each element's two words, the second and later elements too),
// from values known only at run time.
TEST_F(Int64ShadersEgl, VectorsConvertToDoublesAndFloats) {
    const GLuint p = program(kPassVertex,
                             "#version 430 core\n"
                             "#extension GL_ARB_gpu_shader_int64 : require\n"
                             "uniform u64vec3 given;\n"
                             "out vec4 colour;\n"
                             "void main() {\n"
                             "    int64_t x = int64_t(gl_FragCoord.x);\n"
                             "    double d = double(int(gl_FragCoord.x));\n"
                             "    dvec3 dg = given;\n"
                             "    u64vec4 u = u64vec4(uint64_t(x) + 0x100000000ul, uint64_t(x), 0xFFFFFFFFul,\n"
                             "                        uint64_t(x) << 33);\n"
                             "    i64vec4 s = i64vec4(-x - 1l, x, -0x100000000l, x * 3l);\n"
                             "    dvec4 du = u;\n"
                             "    dvec4 ds = s;\n"
                             "    dvec2 dz = dvec2(s.zw);\n"
                             "    vec4 f = vec4(s);\n"
                             "    bool good = du == dvec4(d + 4294967296.0, d, 4294967295.0, d * 8589934592.0) &&\n"
                             "                ds == dvec4(-d - 1.0, d, -4294967296.0, d * 3.0) &&\n"
                             "                dz == dvec2(-4294967296.0, d * 3.0) &&\n"
                             "                f == vec4(-float(d) - 1.0, float(d), -4294967296.0, float(d) * 3.0) &&\n"
                             "                dg == dvec3(5.0, 4294967296.0, 18446744073709551615.0);\n"
                             "    colour = good ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
                             "}\n");
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const uint64_t given[3] = {5, 0x100000000ull, ~0ull};
    g->glUniform3ui64vARB(g->glGetUniformLocation(p, "given"), 1, given);
    drawWindow();
    EXPECT_EQ(greenPixels(), size_t(kWidth * kHeight));
}

// The 64-bit integer uniform commands write both words of every component,
// the program reads them, the queries give them back (and the type names),
// and a write of the wrong family is refused.
TEST_F(Int64ShadersEgl, UniformsCarryBothWords) {
    const GLuint p = program(kPassVertex, kUniformFragment);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const GLint a = g->glGetUniformLocation(p, "a"), v = g->glGetUniformLocation(p, "v");
    const GLint pairs = g->glGetUniformLocation(p, "pairs"), pair1 = g->glGetUniformLocation(p, "pairs[1]");
    const GLint given = g->glGetUniformLocation(p, "given");
    ASSERT_TRUE(a >= 0 && v >= 0 && pairs >= 0 && pair1 >= 0 && given >= 0);
    const uint64_t vs[3] = {0x0123456789ABCDEFull, 0xFFFFFFFF00000001ull, 5};
    const int64_t ps[4] = {-2, 0x7FFFFFFF80000000ll, 0x100000000ll, -0x100000001ll};
    g->glUniform1i64ARB(a, -0x123456789ll);
    g->glUniform3ui64vARB(v, 1, vs);
    g->glUniform2i64vARB(pairs, 2, ps);
    g->glProgramUniform2i64ARB(p, pairs + 2, 0x40000000000ll, -7);
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    // The wrong family, the wrong signedness and a 32-bit write change nothing.
    g->glUniform1ui64ARB(a, 1);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));
    g->glUniform1i(a, 1);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));
    g->glUniform1i64ARB(v, 1);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));

    const std::vector<uint32_t> zeros(32, 0);
    GLuint seen = 0;
    g->glGenBuffers(1, &seen);
    g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, seen);
    g->glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zeros.size() * 4), zeros.data(), GL_DYNAMIC_DRAW);
    g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, seen);
    drawWindow();
    uint64_t words[11] = {};
    g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, seen);
    g->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof words, words);
    const uint64_t expected[11] = {uint64_t(-0x123456789ll),
                                   vs[0],
                                   vs[1],
                                   vs[2],
                                   uint64_t(ps[0]),
                                   uint64_t(ps[1]),
                                   uint64_t(ps[2]),
                                   uint64_t(ps[3]),
                                   0x40000000000ull,
                                   uint64_t(-7),
                                   0xFEDCBA9876543210ull};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(words[k], expected[k]) << "value " << k;

    int64_t back = 0;
    g->glGetUniformi64vARB(p, a, &back);
    EXPECT_EQ(back, -0x123456789ll);
    uint64_t three[3] = {};
    g->glGetUniformui64vARB(p, v, three);
    EXPECT_TRUE(three[0] == vs[0] && three[1] == vs[1] && three[2] == vs[2]);
    int64_t two[2] = {};
    g->glGetnUniformi64vARB(p, pair1, sizeof two, two);
    EXPECT_TRUE(two[0] == ps[2] && two[1] == ps[3]);
    g->glGetnUniformi64vARB(p, pair1, sizeof two - 1, two);
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));
    uint64_t initial = 0;
    g->glGetUniformui64vARB(p, given, &initial);
    EXPECT_EQ(initial, 0xFEDCBA9876543210ull);
    GLint low = 0;
    g->glGetUniformiv(p, a, &low);
    EXPECT_EQ(uint32_t(low), uint32_t(uint64_t(-0x123456789ll)));

    // Each uniform's type by name.
    GLint count = 0;
    g->glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
    int typed = 0;
    for (GLint k = 0; k < count; ++k) {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        g->glGetActiveUniform(p, GLuint(k), sizeof name, nullptr, &size, &type, name);
        const std::string n = name;
        if (n == "a") typed += type == GL_INT64_ARB;
        if (n == "v") typed += type == GL_UNSIGNED_INT64_VEC3_ARB;
        if (n == "pairs[0]") typed += type == GL_INT64_VEC2_ARB && size == 3;
        if (n == "given") typed += type == GL_UNSIGNED_INT64_ARB;
    }
    EXPECT_EQ(typed, 4);
}

// In a compatibility context a display list records the 64-bit integer
// writes (glUniform and glProgramUniform, scalar and vector) and makes them
// when it is called, not when it is compiled.
using Int64UniformListsEgl = dritest::EglSessionTest;

TEST_F(Int64UniformListsEgl, ListsRecordTheWritesAndMakeThemWhenCalled) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    const GLuint p = g.program(kPassVertex,
                               "#version 400\n#extension GL_ARB_gpu_shader_int64 : require\n"
                               "uniform int64_t a;\nuniform u64vec2 b;\nout vec4 c;\n"
                               "void main() { c = vec4(float(a), float(b.x), float(b.y), 1.0); }\n");
    ASSERT_NE(p, 0u);
    g.glUseProgram(p);
    const GLint a = g.glGetUniformLocation(p, "a"), b = g.glGetUniformLocation(p, "b");
    ASSERT_TRUE(a >= 0 && b >= 0);
    g.glUniform1i64ARB(a, 5);
    const GLuint64 pair[2] = {0xFFFFFFFF00000002ull, 3};
    constexpr GLenum kCompile = 0x1300;  // GL_COMPILE
    g.glNewList(1, kCompile);
    g.glUniform1i64ARB(a, -0x100000007ll);
    g.glProgramUniform2ui64vARB(p, b, 1, pair);
    g.glEndList();
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    int64_t seenA = 0;
    GLuint64 seenB[2] = {};
    g.glGetUniformi64vARB(p, a, &seenA);
    g.glGetUniformui64vARB(p, b, seenB);
    EXPECT_EQ(seenA, 5);
    EXPECT_TRUE(seenB[0] == 0 && seenB[1] == 0);
    g.glCallList(1);
    g.glGetUniformi64vARB(p, a, &seenA);
    g.glGetUniformui64vARB(p, b, seenB);
    EXPECT_EQ(seenA, -0x100000007ll);
    EXPECT_TRUE(seenB[0] == pair[0] && seenB[1] == pair[1]);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
