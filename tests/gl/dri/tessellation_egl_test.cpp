// Tessellation through libgbm and EGL with the GLSL front end, the shader
// back end and the simulated GPU drawing: a quad patch whose control
// shader hands on its control points and a patch colour, a triangle patch
// in point mode (each point the tessellator makes, one pixel) and
// isolines (one row of pixels a line), a patch without a control shader,
// against the pixels GL's rules give.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 64, kHeight = 32;

const char* const kVertex =
    "#version 400\n"
    "in vec2 position;\n"
    "out vec2 toControl;\n"
    "void main() { toControl = position; }\n";
// Four control points through, the patch colour green, all levels one.
const char* const kQuadControl =
    "#version 400\n"
    "layout(vertices = 4) out;\n"
    "in vec2 toControl[];\n"
    "out vec2 toEvaluation[];\n"
    "patch out vec4 colour;\n"
    "void main() {\n"
    "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n"
    "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
    "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
    "}\n";
const char* const kQuadEvaluation =
    "#version 400\n"
    "layout(quads) in;\n"
    "in vec2 toEvaluation[];\n"
    "patch in vec4 colour;\n"
    "out vec4 toFragment;\n"
    "void main() {\n"
    "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
    "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "    toFragment = colour;\n"
    "}\n";
// One control point; every outer level `outer`, every inner level `inner`.
std::string levelControl(const char* outer, const char* inner) {
    return std::string(
               "#version 400\n"
               "layout(vertices = 1) out;\n"
               "void main() {\n"
               "    gl_TessLevelOuter = float[4](") +
           outer + ", " + outer + ", " + outer + ", " + outer +
           ");\n"
           "    gl_TessLevelInner = float[2](" +
           inner + ", " + inner +
           ");\n"
           "}\n";
}
// The domain point (u, v) on the pixel centres of a 48 by 24 rectangle
// from pixel (8, 4) on.
const char* const kPointEvaluation =
    "#version 400\n"
    "layout(triangles, point_mode) in;\n"
    "out vec4 toFragment;\n"
    "void main() {\n"
    "    vec2 pixel = vec2(8.5, 4.5) + vec2(48.0, 24.0) * gl_TessCoord.xy;\n"
    "    gl_Position = vec4(pixel / vec2(32.0, 16.0) - 1.0, 0.0, 1.0);\n"
    "    toFragment = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";
const char* const kLineEvaluation =
    "#version 400\n"
    "layout(isolines) in;\n"
    "out vec4 toFragment;\n"
    "void main() {\n"
    "    vec2 pixel = vec2(-4.0 + 72.0 * gl_TessCoord.x, 4.5 + 24.0 * gl_TessCoord.y);\n"
    "    gl_Position = vec4(pixel / vec2(32.0, 16.0) - 1.0, 0.0, 1.0);\n"
    "    toFragment = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";
const char* const kFragment =
    "#version 400\n"
    "in vec4 toFragment;\n"
    "out vec4 colour;\n"
    "void main() { colour = toFragment; }\n";

// Without a control shader: the vertex shader's outputs are the control
// points the evaluation shader reads.
const char* const kVertexToEvaluation =
    "#version 400\n"
    "in vec2 position;\n"
    "out vec2 toEvaluation;\n"
    "void main() { toEvaluation = position; }\n";
const char* const kGreenQuadEvaluation =
    "#version 400\n"
    "layout(quads) in;\n"
    "in vec2 toEvaluation[];\n"
    "out vec4 toFragment;\n"
    "void main() {\n"
    "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
    "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "    toFragment = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

// The list commands, which the core profile's header leaves out.
using NewListProc = void (*)(GLuint list, GLenum mode);
using EndListProc = void (*)();
using CallListProc = void (*)(GLuint list);
constexpr GLenum kCompile = 0x1300;  // GL_COMPILE

struct Gl : dritest::GlslDrawProcs {
    GL_PROC(NewListProc, glNewList);
    GL_PROC(EndListProc, glEndList);
    GL_PROC(CallListProc, glCallList);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterfv);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glPatchParameterfv);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glPatchParameteri);
    GL_PROC1(glGetBufferSubData);
    GL_PROC1(glDeleteBuffers);
    GL_PROC1(glUniform1i);
    GL_PROC1(glGetUniformLocation);
};

class TessellationEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    // Without a control shader (`control` empty) the vertex shader is
    // `vertex`.
    GLuint program(const std::string& control, const char* evaluation, const char* vertex = kVertex,
                   const char* fragment = kFragment, const char* geometry = "") const {
        const std::pair<GLenum, const char*> stages[] = {{GL_VERTEX_SHADER, vertex},
                                                         {GL_TESS_CONTROL_SHADER, control.c_str()},
                                                         {GL_TESS_EVALUATION_SHADER, evaluation},
                                                         {GL_GEOMETRY_SHADER, geometry},
                                                         {GL_FRAGMENT_SHADER, fragment}};
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] : stages) {
            if (!*text) continue;
            const GLuint s = g->shader(type, text);
            EXPECT_NE(s, 0u) << text;
            if (!s) return 0;
            g->glAttachShader(p, s);
        }
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        return ok ? p : 0;
    }
    // Draws the patches of `xy` (`perPatch` vertices each; all of them
    // when 0) and gives the green pixels (x, y).
    std::set<std::pair<int, int>> draw(const std::vector<float>& xy, GLint perPatch = 0) {
        g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * sizeof(float)), xy.data());
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glPatchParameteri(GL_PATCH_VERTICES, perPatch ? perPatch : GLint(xy.size() / 2));
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_PATCHES, 0, GLsizei(xy.size() / 2));
        return greenPixels();
    }
    std::set<std::pair<int, int>> greenPixels() {
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::set<std::pair<int, int>> green;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgba[size_t(y * kWidth + x) * 4];
                if (p[0] == 0 && p[1] == 255 && p[2] == 0) green.insert({x, y});
            }
        return green;
    }
};

TEST_F(TessellationEgl, AQuadPatchCoversItsRectangleInThePatchColour) {
    const GLuint p = program(kQuadControl, kQuadEvaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // The left half of the window: corners (0, 0), (1, 0), (0, 1), (1, 1)
    // of the patch as the evaluation shader mixes them.
    const std::set<std::pair<int, int>> green = draw({-1, -1, 0, -1, -1, 1, 0, 1});
    EXPECT_EQ(green.size(), size_t(kWidth * kHeight / 2));
    EXPECT_TRUE(green.count({0, 0}) && green.count({31, 31}));
    EXPECT_FALSE(green.count({32, 0}));
}

// Values the control shader computes for each control point from the
// patch's primitive id (integer arithmetic on it, then a conversion) reach
// the evaluation shader unchanged: the control stage's temporaries are not
// shared with the arrays that hold its levels.
const char* const kNumberedControl =
    "#version 400\n"
    "layout(vertices = 4) out;\n"
    "in vec2 toControl[];\n"
    "out vec2 toEvaluation[];\n"
    "out float number[];\n"
    "void main() {\n"
    "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n"
    "    number[gl_InvocationID] = float(gl_PrimitiveID * 4 + gl_InvocationID);\n"
    "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
    "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
    "}\n";
const char* const kNumberedEvaluation =
    "#version 400\n"
    "layout(quads) in;\n"
    "in vec2 toEvaluation[];\n"
    "in float number[];\n"
    "out vec4 toFragment;\n"
    "void main() {\n"
    "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
    "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "    bool right = true;\n"
    "    for (int i = 0; i < 4; ++i) right = right && number[i] == float(gl_PrimitiveID * 4 + i);\n"
    "    toFragment = right ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
    "}\n";

TEST_F(TessellationEgl, ControlPointValuesFromThePrimitiveIdReachTheEvaluation) {
    const GLuint p = program(kNumberedControl, kNumberedEvaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // Two patches: the left and the right half of the window.
    const std::set<std::pair<int, int>> green = draw({-1, -1, 0, -1, -1, 1, 0, 1, 0, -1, 1, -1, 0, 1, 1, 1}, 4);
    EXPECT_EQ(green.size(), size_t(kWidth * kHeight));
}

// An atomic counter the control shader increments counts once for each
// invocation (each output vertex of each patch), though the shader's main
// runs again for the patch constants; a control shader whose patch
// constants would use an atomic operation's value fails the link by name.
TEST_F(TessellationEgl, AControlShaderCountsEachInvocationOnce) {
    const std::string counting =
        "#version 400\n#extension GL_ARB_shader_atomic_counters : require\n"
        "layout(vertices = 4) out;\n"
        "layout(binding = 0) uniform atomic_uint calls;\n"
        "void main() {\n"
        "    atomicCounterIncrement(calls);\n"
        "    gl_TessLevelOuter = float[4](0.0, 0.0, 0.0, 0.0);\n"
        "    gl_TessLevelInner = float[2](0.0, 0.0);\n"
        "}\n";
    const GLuint p = program(counting, kPointEvaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const uint32_t zero = 0;
    GLuint counter = 0;
    g->glGenBuffers(1, &counter);
    g->glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counter);
    g->glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, &zero, GL_DYNAMIC_COPY);
    g->glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counter);
    // Three patches of one vertex, four invocations each.
    EXPECT_TRUE(draw({0, 0, 0, 0, 0, 0}, 1).empty());
    uint32_t calls = 0;
    g->glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counter);
    g->glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof calls, &calls);
    EXPECT_EQ(calls, 12u);

    const std::string levelFromCounter =
        "#version 400\n#extension GL_ARB_shader_atomic_counters : require\n"
        "layout(vertices = 4) out;\n"
        "layout(binding = 0) uniform atomic_uint calls;\n"
        "void main() {\n"
        "    float n = float(atomicCounterIncrement(calls));\n"
        "    gl_TessLevelOuter = float[4](n, n, n, n);\n"
        "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
        "}\n";
    const std::pair<GLenum, const char*> stages[] = {{GL_VERTEX_SHADER, kVertex},
                                                     {GL_TESS_CONTROL_SHADER, levelFromCounter.c_str()},
                                                     {GL_TESS_EVALUATION_SHADER, kPointEvaluation},
                                                     {GL_FRAGMENT_SHADER, kFragment}};
    const GLuint refused = g->glCreateProgram();
    for (const auto& [type, text] : stages) g->glAttachShader(refused, g->shader(type, text));
    g->glLinkProgram(refused);
    GLint ok = 1;
    g->glGetProgramiv(refused, GL_LINK_STATUS, &ok);
    char log[512] = {};
    g->glGetProgramInfoLog(refused, sizeof log, nullptr, log);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(std::string(log).find("the value of an atomic operation"), std::string::npos) << log;
    g->glDeleteBuffers(1, &counter);
}

// A patch output assigned an atomic counter's value straight away: the
// operations run once for each invocation that reaches them, in order, and
// the patch holds their values (one invocation's, or, where every
// invocation writes it, one of theirs).
TEST_F(TessellationEgl, PatchOutputsTakeTheValuesOfAtomicOperations) {
    struct Case {
        const char* name;
        const char* writes;
        uint32_t start, end;
        const char* expected;  // the evaluation's test of the patch's values
    };
    const Case cases[] = {
        {"the first invocation alone",
         "    if (gl_InvocationID == 0) {\n"
         "        counts.x = float(atomicCounterDecrement(c));\n"
         "        counts.y = float(atomicCounterIncrement(c));\n"
         "        counts.z = float(atomicCounterIncrement(c));\n"
         "        counts.w = float(atomicCounter(c));\n"
         "    }\n",
         5, 6, "counts == vec4(4.0, 4.0, 5.0, 6.0)"},
        {"every invocation", "    counts = vec4(float(atomicCounterIncrement(c)), 0.0, 0.0, 0.0);\n", 0, 3,
         "counts.x >= 0.0 && counts.x < 3.0 && counts.yzw == vec3(0.0)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string control = std::string(
                                        "#version 400\n#extension GL_ARB_shader_atomic_counters : require\n"
                                        "layout(vertices = 3) out;\n"
                                        "layout(binding = 0) uniform atomic_uint c;\n"
                                        "patch out vec4 counts;\n"
                                        "void main() {\n") +
                                    k.writes +
                                    "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
                                    "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
                                    "}\n";
        const std::string evaluation = std::string(
                                           "#version 400\n"
                                           "layout(triangles, point_mode) in;\n"
                                           "patch in vec4 counts;\n"
                                           "out vec4 toFragment;\n"
                                           "void main() {\n"
                                           "    vec2 pixel = vec2(8.5, 4.5) + vec2(48.0, 24.0) * gl_TessCoord.xy;\n"
                                           "    gl_Position = vec4(pixel / vec2(32.0, 16.0) - 1.0, 0.0, 1.0);\n"
                                           "    toFragment = ") +
                                       k.expected +
                                       " ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
                                       "}\n";
        const GLuint p = program(control, evaluation.c_str());
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        GLuint counter = 0;
        g->glGenBuffers(1, &counter);
        g->glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counter);
        g->glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof k.start, &k.start, GL_DYNAMIC_COPY);
        g->glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counter);
        // One patch: its three corners, green where the patch holds what
        // the operations gave.
        EXPECT_EQ(draw({0, 0}, 1).size(), 3u);
        uint32_t end = 0;
        g->glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counter);
        g->glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof end, &end);
        EXPECT_EQ(end, k.end);
        g->glDeleteBuffers(1, &counter);
    }
}

// A per-vertex output computed by a function whose loop adds to a
// storage buffer (the shape of a control shader spinning on image
// operations): the additions run once for each invocation, though main
// runs again for the patch, and the evaluation shader reads the outputs
// the control points wrote.
TEST_F(TessellationEgl, ThePatchPhaseLeavesOutWorkThatOnlyMakesPerVertexOutputs) {
    const char* const control =
        "#version 400\n#extension GL_ARB_shader_storage_buffer_object : require\n"
        "layout(vertices = 4) out;\n"
        "layout(std430, binding = 0) buffer Counts { uint n[]; };\n"
        "in vec2 toControl[];\n"
        "out vec2 toEvaluation[];\n"
        "patch out vec4 colour;\n"
        "vec2 counted(int slot, vec2 p) {\n"
        "    for (int i = 0; i < 3; ++i) n[slot] += 1u;\n"
        "    return p;\n"
        "}\n"
        "void main() {\n"
        "    toEvaluation[gl_InvocationID] = counted(gl_PrimitiveID * 4 + gl_InvocationID,\n"
        "                                            toControl[gl_InvocationID]);\n"
        "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
        "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
        "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
        "}\n";
    const GLuint p = program(control, kQuadEvaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const std::vector<uint32_t> zeros(8, 0);
    GLuint counts = 0;
    g->glGenBuffers(1, &counts);
    g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, counts);
    g->glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zeros.size() * 4), zeros.data(), GL_DYNAMIC_COPY);
    g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, counts);
    // Two patches: the left and the right half of the window.
    const std::set<std::pair<int, int>> green = draw({-1, -1, 0, -1, -1, 1, 0, 1, 0, -1, 1, -1, 0, 1, 1, 1}, 4);
    EXPECT_EQ(green.size(), size_t(kWidth * kHeight));
    std::vector<uint32_t> n(zeros.size(), 0);
    g->glBindBuffer(GL_SHADER_STORAGE_BUFFER, counts);
    g->glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(n.size() * 4), n.data());
    EXPECT_EQ(n, std::vector<uint32_t>(8, 3));
    g->glDeleteBuffers(1, &counts);
}

TEST_F(TessellationEgl, PointModeDrawsEachPointOfTheTrianglesOnce) {
    const GLuint p = program(levelControl("2.0", "2.0"), kPointEvaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // Inner and outer levels 2: the corners, the middles of the edges and
    // the centre. u = 1 is pixel 56, u = 1/2 pixel 32, 1/3 pixel 24; v = 1
    // row 28, 1/2 row 16, 1/3 row 12.
    const std::set<std::pair<int, int>> want = {{56, 4}, {8, 28}, {8, 4}, {32, 16}, {8, 16}, {32, 4}, {24, 12}};
    EXPECT_EQ(draw({0, 0}), want);
    // Outer levels of 0 discard the patch.
    const GLuint none = program(levelControl("0.0", "2.0"), kPointEvaluation);
    ASSERT_NE(none, 0u);
    g->glUseProgram(none);
    EXPECT_TRUE(draw({0, 0}).empty());
}

// A program without a control shader tessellates by the default levels
// (whichever of them is set first) and its evaluation shader reads the
// vertex shader's outputs as the control points, also where the patch has
// more vertices than GL_PATCH_VERTICES held when the program was linked.
TEST_F(TessellationEgl, WithoutAControlShaderTheDefaultLevelsAndTheVerticesMakeThePatch) {
    const GLuint points = program("", kPointEvaluation);
    ASSERT_NE(points, 0u);
    g->glUseProgram(points);
    struct Case {
        GLfloat outer, inner;
        std::set<std::pair<int, int>> want;
    };
    const Case cases[] = {
        // The points of the point-mode test above.
        {2, 2, {{56, 4}, {8, 28}, {8, 4}, {32, 16}, {8, 16}, {32, 4}, {24, 12}}},
        // Outer 1, inner 2: the corners and the centre (the inner triangle
        // shrunk to it).
        {1, 2, {{56, 4}, {8, 28}, {8, 4}, {24, 12}}},
        {0, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        const GLfloat inner[2] = {c.inner, c.inner}, outer[4] = {c.outer, c.outer, c.outer, c.outer};
        g->glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, inner);
        g->glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, outer);
        EXPECT_EQ(draw({0, 0}, 1), c.want);
    }
    const GLfloat ones[4] = {1, 1, 1, 1};
    g->glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, ones);
    g->glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, ones);
    g->glPatchParameteri(GL_PATCH_VERTICES, 3);
    // The control points as plain inputs, and as the members of a block
    // (an array of them, and an integer member read flat).
    const std::string blockVertex =
        "#version 400\nin vec2 position;\nout Points { vec2 xy[2]; flat int k; } points;\n"
        "void main() { points.xy[0] = vec2(9.0); points.xy[1] = position; points.k = 3; }\n";
    const std::string blockEvaluation =
        "#version 400\nlayout(quads) in;\nin Points { vec2 xy[2]; flat int k; } points[];\nout vec4 toFragment;\n"
        "void main() {\n"
        "    vec2 p = mix(mix(points[0].xy[1], points[1].xy[1], gl_TessCoord.x),\n"
        "                 mix(points[2].xy[1], points[3].xy[1], gl_TessCoord.x), gl_TessCoord.y);\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n"
        "    toFragment = vec4(0.0, points[3].k == 3 ? 1.0 : 0.5, 0.0, 1.0);\n"
        "}\n";
    for (const auto& [evaluation, vertex] :
         {std::pair<std::string, std::string>{kGreenQuadEvaluation, kVertexToEvaluation},
          std::pair<std::string, std::string>{blockEvaluation, blockVertex}}) {
        const GLuint quad = program("", evaluation.c_str(), vertex.c_str());
        ASSERT_NE(quad, 0u) << evaluation;
        g->glUseProgram(quad);
        const std::set<std::pair<int, int>> green = draw({-1, -1, 0, -1, -1, 1, 0, 1});
        EXPECT_EQ(green.size(), size_t(kWidth * kHeight / 2));
        EXPECT_TRUE(green.count({0, 0}) && green.count({31, 31}));
        EXPECT_FALSE(green.count({32, 0}));
    }
}

// A display list keeps the patch size, the default levels and a draw of
// patches: calling it draws by the list's values, not by those set after
// it was compiled.
TEST_F(TessellationEgl, AListHoldsThePatchParametersAndADrawOfPatches) {
    const GLuint points = program("", kPointEvaluation);
    ASSERT_NE(points, 0u);
    g->glUseProgram(points);
    const std::vector<float> xy = {0, 0, 0, 0};
    g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * sizeof(float)), xy.data());
    g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g->glEnableVertexAttribArray(0);
    const GLfloat two[4] = {2, 2, 2, 2}, one[4] = {1, 1, 1, 1};
    g->glNewList(1, kCompile);
    g->glPatchParameteri(GL_PATCH_VERTICES, 1);
    g->glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, two);
    g->glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, two);
    g->glDrawArrays(GL_PATCHES, 0, 1);
    g->glEndList();
    g->glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(greenPixels().empty());
    // Levels of 1 and patches of two vertices would draw the corners of
    // one patch alone.
    g->glPatchParameteri(GL_PATCH_VERTICES, 2);
    g->glPatchParameterfv(GL_PATCH_DEFAULT_INNER_LEVEL, one);
    g->glPatchParameterfv(GL_PATCH_DEFAULT_OUTER_LEVEL, one);
    g->glCallList(1);
    const std::set<std::pair<int, int>> want = {{56, 4}, {8, 28}, {8, 4}, {32, 16}, {8, 16}, {32, 4}, {24, 12}};
    EXPECT_EQ(greenPixels(), want);
    GLint vertices = 0;
    g->glGetIntegerv(GL_PATCH_VERTICES, &vertices);
    EXPECT_EQ(vertices, 1);
    // Two draws of one vertex each stay two draws: with patches of two
    // vertices neither makes a patch.
    g->glNewList(2, kCompile);
    g->glDrawArrays(GL_PATCHES, 0, 1);
    g->glDrawArrays(GL_PATCHES, 1, 1);
    g->glEndList();
    g->glPatchParameteri(GL_PATCH_VERTICES, 2);
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glCallList(2);
    EXPECT_TRUE(greenPixels().empty());
    g->glPatchParameteri(GL_PATCH_VERTICES, 1);
    g->glCallList(2);
    EXPECT_EQ(greenPixels(), want);
}

// The evaluation shader reads a green texture at each point's domain
// coordinates, nearest texel: with GL_CLAMP_TO_BORDER a coordinate of 1
// (the corners u = 1 and v = 1) reads the black border, with
// GL_CLAMP_TO_EDGE the last texel.
TEST_F(TessellationEgl, TheEvaluationStageReadsTheBorderAtACoordinateOfOne) {
    const char* const sampling =
        "#version 400\n"
        "layout(triangles, point_mode) in;\n"
        "uniform sampler2D tex;\n"
        "out vec4 toFragment;\n"
        "void main() {\n"
        "    vec2 pixel = vec2(8.5, 4.5) + vec2(48.0, 24.0) * gl_TessCoord.xy;\n"
        "    gl_Position = vec4(pixel / vec2(32.0, 16.0) - 1.0, 0.0, 1.0);\n"
        "    toFragment = texture(tex, gl_TessCoord.xy);\n"
        "}\n";
    const GLuint p = program(levelControl("2.0", "2.0"), sampling);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    g->glUniform1i(g->glGetUniformLocation(p, "tex"), 0);
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t green[4][4] = {{0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}};
    g->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLfloat black[4] = {0, 0, 0, 1};
    g->glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, black);
    const std::set<std::pair<int, int>> inside = {{8, 4}, {32, 16}, {8, 16}, {32, 4}, {24, 12}};
    std::set<std::pair<int, int>> all = inside;
    all.insert({{56, 4}, {8, 28}});
    const struct {
        GLint wrap;
        std::set<std::pair<int, int>> want;
    } cases[] = {{GL_CLAMP_TO_BORDER, inside}, {GL_CLAMP_TO_EDGE, all}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrap);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.wrap);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.wrap);
        EXPECT_EQ(draw({0, 0}), c.want);
    }
    g->glDeleteTextures(1, &texture);
}

TEST_F(TessellationEgl, IsolinesDrawOneRowALine) {
    const GLuint p = program(levelControl("4.0", "1.0"), kLineEvaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // Four lines at v = 0, 1/4, 1/2, 3/4 (never 1): rows 4, 10, 16, 22,
    // each across the window.
    std::set<int> rows;
    for (const auto& [x, y] : draw({0, 0})) rows.insert(y);
    EXPECT_EQ(rows, (std::set<int>{4, 10, 16, 22}));
}

// Patch outputs up to the limit of 120 components, written and read at
// run-time indices (a uniform, loop counters, the invocation id): each
// value the control shader leaves reaches the evaluation shader, which
// paints the window green only when all do. Scalars and pairs share
// registers; the levels still shape the patch. One component more fails
// the link by name.
struct PatchCase {
    const char* name;
    const char* declarations;  // of both stages, "@" for "patch out" and "patch in"
    const char* write;         // the control shader's
    const char* check;         // the evaluation shader's: sets `right`
};
const PatchCase kPatchCases[] = {
    {"scalars of two arrays", "@ float a[16]; @ float b[14];",
     "for (int i = 0; i < 16; ++i) a[i] = float(i + 1);\n"
     "for (int i = 0; i < 14; ++i) b[i] = float(i + 17);\n"
     "if (index >= 16) b[index - 16] = 0.0; else a[index] = 0.0;\n",
     "for (int i = 0; i < 16; ++i) right = right && a[i] == (i == index ? 0.0 : float(i + 1));\n"
     "for (int i = 0; i < 14; ++i) right = right && b[i] == (i + 16 == index ? 0.0 : float(i + 17));\n"
     "right = right && (index >= 16 ? b[index - 16] : a[index]) == 0.0;\n"},
    {"pairs", "@ vec2 c[30];", "for (int i = 0; i < 30; ++i) c[i] = vec2(i, -i);\n",
     "for (int i = 0; i < 30; ++i) right = right && c[i] == vec2(i, -i);\n"
     "right = right && c[index] == vec2(index, -index);\n"},
    {"vectors", "@ vec4 d[30];", "for (int i = 0; i < 30; ++i) d[i] = vec4(i, i + 100, -i, index);\n",
     "for (int i = 0; i < 30; ++i) right = right && d[i] == vec4(i, i + 100, -i, index);\n"},
    {"a component for each invocation", "@ ivec4 v;",
     "if (gl_InvocationID == 0) v = ivec4(-1);\n"
     "barrier();\n"
     "v[gl_InvocationID] = gl_InvocationID * 3 + index;\n",
     "right = v == ivec4(0, 3, 6, 9) + index;\n"},
};

// The declarations with the stage's storage in place of each "@".
std::string declared(const char* declarations, const char* storage) {
    std::string d = declarations;
    for (size_t at = 0; (at = d.find('@', at)) != std::string::npos;) d.replace(at, 1, storage);
    return d;
}
std::string patchControl(const PatchCase& c) {
    return std::string(
               "#version 400\n"
               "layout(vertices = 4) out;\n"
               "uniform int index;\n"
               "in vec2 toControl[];\n"
               "out vec2 toEvaluation[];\n") +
           declared(c.declarations, "patch out") + "\nvoid main() {\n" + c.write +
           "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n"
           "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
           "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
           "}\n";
}
std::string patchEvaluation(const PatchCase& c) {
    return std::string(
               "#version 400\n"
               "layout(quads) in;\n"
               "uniform int index;\n"
               "in vec2 toEvaluation[];\n") +
           declared(c.declarations, "patch in") +
           "\nout vec4 toFragment;\n"
           "void main() {\n"
           "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
           "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
           "    gl_Position = vec4(p, 0.0, 1.0);\n"
           "    bool right = true;\n" +
           c.check +
           "    toFragment = right ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
           "}\n";
}

TEST_F(TessellationEgl, PatchOutputsUpToTheLimitReachTheEvaluationAtRunTimeIndices) {
    for (const PatchCase& c : kPatchCases) {
        SCOPED_TRACE(c.name);
        const std::string evaluation = patchEvaluation(c);
        const GLuint p = program(patchControl(c), evaluation.c_str());
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        for (GLint index : {0, 7, 21, 29}) {
            SCOPED_TRACE(index);
            g->glUniform1i(g->glGetUniformLocation(p, "index"), index);
            EXPECT_EQ(draw({-1, -1, 1, -1, -1, 1, 1, 1}).size(), size_t(kWidth * kHeight));
        }
    }
    const PatchCase tooMany = {"", "@ vec4 d[30]; @ float e;", "d[0] = vec4(1.0); e = 1.0;\n",
                               "right = e == d[0].x;\n"};
    const std::string evaluation = patchEvaluation(tooMany);
    const std::pair<GLenum, std::string> stages[] = {{GL_VERTEX_SHADER, kVertex},
                                                     {GL_TESS_CONTROL_SHADER, patchControl(tooMany)},
                                                     {GL_TESS_EVALUATION_SHADER, evaluation},
                                                     {GL_FRAGMENT_SHADER, kFragment}};
    const GLuint refused = g->glCreateProgram();
    for (const auto& [type, text] : stages) g->glAttachShader(refused, g->shader(type, text.c_str()));
    g->glLinkProgram(refused);
    GLint ok = 1;
    g->glGetProgramiv(refused, GL_LINK_STATUS, &ok);
    char log[512] = {};
    g->glGetProgramInfoLog(refused, sizeof log, nullptr, log);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(std::string(log).find("patch outputs take 124 components"), std::string::npos) << log;
}

// An array inside each vertex's input, indexed at run time, is read at
// that element of the vertex the outer index names (not at the vertex the
// inner index would name): the control shader picks element `index` of
// control point 1's row into a patch output.
TEST_F(TessellationEgl, ArraysInsideAVertexsInputAreIndexedAtRunTime) {
    const char* vertex =
        "#version 400\n"
        "in vec2 position;\n"
        "out vec2 toControl;\n"
        "out float row[4];\n"
        "void main() {\n"
        "    toControl = position;\n"
        "    for (int k = 0; k < 4; ++k) row[k] = float(gl_VertexID * 10 + k);\n"
        "}\n";
    const char* control =
        "#version 400\n#extension GL_ARB_arrays_of_arrays : require\n"
        "layout(vertices = 4) out;\n"
        "uniform int index;\n"
        "in vec2 toControl[];\n"
        "in float row[][4];\n"
        "out vec2 toEvaluation[];\n"
        "patch out float picked;\n"
        "void main() {\n"
        "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n"
        "    picked = row[1][index];\n"
        "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
        "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
        "}\n";
    const char* evaluation =
        "#version 400\n"
        "layout(quads) in;\n"
        "uniform int index;\n"
        "in vec2 toEvaluation[];\n"
        "patch in float picked;\n"
        "out vec4 toFragment;\n"
        "void main() {\n"
        "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
        "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n"
        "    toFragment = picked == float(10 + index) ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    const std::pair<GLenum, const char*> stages[] = {{GL_VERTEX_SHADER, vertex},
                                                     {GL_TESS_CONTROL_SHADER, control},
                                                     {GL_TESS_EVALUATION_SHADER, evaluation},
                                                     {GL_FRAGMENT_SHADER, kFragment}};
    const GLuint p = g->glCreateProgram();
    for (const auto& [type, text] : stages) {
        const GLuint sh = g->shader(type, text);
        ASSERT_NE(sh, 0u) << text;
        g->glAttachShader(p, sh);
    }
    g->glBindAttribLocation(p, 0, "position");
    g->glLinkProgram(p);
    GLint ok = 0;
    g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    char log[512] = {};
    g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
    ASSERT_EQ(ok, 1) << log;
    g->glUseProgram(p);
    for (GLint index : {0, 2, 3}) {
        SCOPED_TRACE(index);
        g->glUniform1i(g->glGetUniformLocation(p, "index"), index);
        EXPECT_EQ(draw({-1, -1, 1, -1, -1, 1, 1, 1}).size(), size_t(kWidth * kHeight));
    }
}

// gl_PatchVerticesIn: the control stage reads the draw's patch size (the
// one program drawn with patches of 4, 6 and 3 vertices, only the patch
// size changing between the draws), the evaluation stage the control
// stage's output size. The patch covers the window green only when both
// read the size they should.
TEST_F(TessellationEgl, BothStagesReadTheirPatchSize) {
    const char* control =
        "#version 400\n"
        "layout(vertices = 4) out;\n"
        "uniform int expected;\n"
        "in vec2 toControl[];\n"
        "out vec2 toEvaluation[];\n"
        "patch out float sizeRight;\n"
        "void main() {\n"
        "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID < 3 ? gl_InvocationID : gl_PatchVerticesIn - "
        "1];\n"
        "    sizeRight = gl_PatchVerticesIn == expected ? 1.0 : 0.0;\n"
        "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
        "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
        "}\n";
    const char* evaluation =
        "#version 400\n"
        "layout(quads) in;\n"
        "in vec2 toEvaluation[];\n"
        "patch in float sizeRight;\n"
        "out vec4 toFragment;\n"
        "void main() {\n"
        "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
        "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n"
        "    bool right = sizeRight == 1.0 && gl_PatchVerticesIn == 4;\n"
        "    toFragment = right ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    const GLuint p = program(control, evaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // The first three vertices are corners (0, 0), (1, 0) and (0, 1) of
    // the window, the patch's last vertex its corner (1, 1); any between
    // lie outside. Each size's draw follows one of the size before with
    // the new uniform, so that the patch size alone changes between them.
    auto patch = [](GLint size) {
        std::vector<float> xy = {-1, -1, 1, -1, -1, 1};
        for (GLint k = 3; k + 1 < size; ++k) xy.insert(xy.end(), {5, 5});
        xy.insert(xy.end(), {1, 1});
        if (size == 3) xy = {-1, -1, 1, -1, 1, 1};
        return xy;
    };
    GLint before = 4;
    for (GLint size : {4, 6, 3, 4}) {
        SCOPED_TRACE(size);
        g->glUniform1i(g->glGetUniformLocation(p, "expected"), size);
        draw(patch(before), before);
        before = size;
        const std::set<std::pair<int, int>> green = draw(patch(size), size);
        if (size == 3) {
            // Corners (0, 0), (1, 0) and (1, 1) twice: the triangle below
            // the diagonal.
            EXPECT_TRUE(green.count({kWidth - 1, 0}) && green.count({kWidth - 1, kHeight - 2}));
            EXPECT_FALSE(green.count({0, kHeight - 1}));
        } else {
            EXPECT_EQ(green.size(), size_t(kWidth * kHeight));
        }
    }
}

// Per-vertex outputs of 31 pairs beside patch outputs of 30: the control
// shader's values take more registers than there are, so some live in
// private memory, pairs of them read back for one output write; each
// reaches the evaluation shader (all its indices, at run time).
TEST_F(TessellationEgl, PairsKeptInPrivateMemoryReachTheEvaluation) {
    const char* control =
        "#version 400\n"
        "layout(vertices = 4) out;\n"
        "in vec2 toControl[];\n"
        "out vec2 toEvaluation[];\n"
        "out Block { vec2 m1[16]; vec2 m2[15]; } blk[];\n"
        "patch out vec2 p1[16];\n"
        "patch out vec2 p2[14];\n"
        "void main() {\n"
        "    for (int i = 0; i < 16; i++) blk[gl_InvocationID].m1[i] = vec2(1.0, 1.5) + vec2(i);\n"
        "    for (int i = 0; i < 15; i++) blk[gl_InvocationID].m2[i] = vec2(1.0, 1.5) + vec2(16 + i);\n"
        "    for (int i = 0; i < 16; i++) p1[i] = vec2(1.0, 1.5) + vec2(31 + i);\n"
        "    for (int i = 0; i < 14; i++) p2[i] = vec2(1.0, 1.5) + vec2(47 + i);\n"
        "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n"
        "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
        "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
        "}\n";
    const char* evaluation =
        "#version 400\n"
        "layout(quads) in;\n"
        "uniform int index;\n"
        "in vec2 toEvaluation[];\n"
        "in Block { vec2 m1[16]; vec2 m2[15]; } blk[];\n"
        "patch in vec2 p1[16];\n"
        "patch in vec2 p2[14];\n"
        "out vec4 toFragment;\n"
        "void main() {\n"
        "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
        "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n"
        "    bool right = true;\n"
        "    for (int v = 0; v < 4; ++v)\n"
        "        right = right && (index >= 16 ? blk[v].m2[index - 16] : blk[v].m1[index]) ==\n"
        "                             vec2(1.0, 1.5) + vec2(index);\n"
        "    right = right && (index >= 16 ? p2[index - 16] : p1[index]) == vec2(1.0, 1.5) + vec2(31 + index);\n"
        "    toFragment = right ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    const GLuint p = program(control, evaluation);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    for (GLint index : {0, 5, 12, 16, 29}) {
        SCOPED_TRACE(index);
        g->glUniform1i(g->glGetUniformLocation(p, "index"), index);
        EXPECT_EQ(draw({-1, -1, 1, -1, -1, 1, 1, 1}).size(), size_t(kWidth * kHeight));
    }
}

// Control points that wait for each other: code after barrier() reads what
// the other control points wrote before it, both where it decides a
// control point (the control points' phase) and where it only computes the
// patch; a control point past the patch's input vertices reads its
// undefined inputs without stopping the draw; memoryBarrier() inside a
// loop of the shader's own leaves the loop whole; the patch phase leaves
// out the loops and ifs that only make per-vertex outputs and keeps those
// the patch needs. Each case's evaluation is green only when every control
// point and the patch are.
struct BarrierCase {
    const char* name;
    const char* vertices;
    const char* body;
};

TEST_F(TessellationEgl, ControlPointsSeeEachOthersOutputsAfterTheBarrier) {
    const BarrierCase cases[] = {
        {"a control point reads the next one's outputs", "4",
         "    value[gl_InvocationID] = float(gl_InvocationID * 3 + 1);\n"
         "    wide[gl_InvocationID].list[index] = vec2(gl_InvocationID, index);\n"
         "    colour = green;\n"
         "    barrier();\n"
         "    int other = (gl_InvocationID + 1) % gl_PatchVerticesIn;\n"
         "    bool right = value[other] == float(other * 3 + 1) &&\n"
         "                 wide[other].list[index] == vec2(other, index);\n"
         "    pointColour[gl_InvocationID] = right ? green : red;\n"},
        {"the patch reads every control point's outputs", "6",
         "    value[gl_InvocationID] = float(gl_InvocationID * 2);\n"
         "    pointColour[gl_InvocationID] = green;\n"
         "    colour = green;\n"
         "    barrier();\n"
         "    for (int i = 0; i < 6; ++i) {\n"
         "        int k = (i + gl_InvocationID) % 6;\n"
         "        if (value[k] != float(k * 2)) colour = red;\n"
         "    }\n"},
        {"memory barriers inside a loop", "4",
         "    int n = 0;\n"
         "    for (int i = 0; i < 5; ++i) {\n"
         "        memoryBarrier();\n"
         "        n += i;\n"
         "    }\n"
         "    pointColour[gl_InvocationID] = n == 10 ? green : red;\n"
         "    colour = green;\n"},
        // The patch phase runs none of the loops: they only make the
        // control points' outputs.
        {"loops that only make per-vertex outputs", "4",
         "    for (int i = 0; i < 8; ++i) wide[gl_InvocationID].list[i] = vec2(i, gl_InvocationID);\n"
         "    if (index < 8) wide[gl_InvocationID].list[index] = vec2(-1.0);\n"
         "    colour = green;\n"
         "    barrier();\n"
         "    bool right = true;\n"
         "    for (int i = 0; i < 8; ++i) {\n"
         "        int other = (gl_InvocationID + 1) % gl_PatchVerticesIn;\n"
         "        right = right && wide[other].list[i] == (i == index ? vec2(-1.0) : vec2(i, other));\n"
         "    }\n"
         "    pointColour[gl_InvocationID] = right ? green : red;\n"},
        // The loops the patch colour needs stay in the patch phase, the
        // if beside them that only makes a per-vertex output does not.
        {"loops that make the patch", "4",
         "    for (int i = 0; i < 8; ++i) wide[gl_InvocationID].list[i] = vec2(i, gl_InvocationID);\n"
         "    float n = 0.0;\n"
         "    for (int i = 0; i < 3; ++i) n += 1.0;\n"
         "    float other = 0.0;\n"
         "    if (index > 2) other = 1.0; else other = 2.0;\n"
         "    pointColour[gl_InvocationID] = other > 0.0 ? green : red;\n"
         "    barrier();\n"
         "    vec2 sum = vec2(0.0);\n"
         "    for (int k = 0; k < 4; ++k) sum += wide[k].list[index];\n"
         "    colour = sum == vec2(4 * index, 6) && n == 3.0 ? green : red;\n"},
        // The out parameter of a built-in is a write beside the output's:
        // the statement stays in the patch phase, which reads `whole`.
        {"a built-in's out parameter beside a per-vertex output", "4",
         "    float whole = 0.0;\n"
         "    pointColour[gl_InvocationID] = green * (modf(2.5, whole) * 2.0);\n"
         "    colour = whole == 2.0 ? green : red;\n"},
    };
    const char* evaluation =
        "#version 400\n"
        "layout(quads) in;\n"
        "in vec2 toEvaluation[];\n"
        "in vec4 pointColour[];\n"
        "patch in vec4 colour;\n"
        "out vec4 toFragment;\n"
        "void main() {\n"
        "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
        "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n"
        "    bool right = colour == vec4(0.0, 1.0, 0.0, 1.0);\n"
        "    for (int i = 0; i < 4; ++i) right = right && pointColour[i] == vec4(0.0, 1.0, 0.0, 1.0);\n"
        "    toFragment = right ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    for (const BarrierCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string control = std::string(
                                        "#version 420\n"
                                        "layout(vertices = ") +
                                    c.vertices +
                                    ") out;\n"
                                    "uniform int index;\n"
                                    "in vec2 toControl[];\n"
                                    "out vec2 toEvaluation[];\n"
                                    "out float value[];\n"
                                    "out Wide { float head; vec2 list[8]; } wide[];\n"
                                    "out vec4 pointColour[];\n"
                                    "patch out vec4 colour;\n"
                                    "const vec4 green = vec4(0.0, 1.0, 0.0, 1.0), red = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                    "void main() {\n"
                                    "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n"
                                    "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
                                    "    gl_TessLevelInner = float[2](1.0, 1.0);\n" +
                                    c.body + "}\n";
        const GLuint p = program(control, evaluation);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        for (GLint index : {0, 5}) {
            g->glUniform1i(g->glGetUniformLocation(p, "index"), index);
            EXPECT_EQ(draw({-1, -1, 1, -1, -1, 1, 1, 1}).size(), size_t(kWidth * kHeight)) << index;
        }
    }
}

// After tessellation the primitive id is the patch's, however many
// triangles the tessellator makes of it: in the fragment stage read
// directly, and in a geometry stage as gl_PrimitiveIDIn.
TEST_F(TessellationEgl, TessellatedTrianglesKeepTheirPatchsPrimitiveId) {
    const char* control =
        "#version 400\n"
        "layout(vertices = 4) out;\n"
        "in vec2 toControl[];\n"
        "out vec2 toEvaluation[];\n"
        "patch out vec4 colour;\n"
        "void main() {\n"
        "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n"
        "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
        "    gl_TessLevelOuter = float[4](3.0, 3.0, 3.0, 3.0);\n"
        "    gl_TessLevelInner = float[2](3.0, 3.0);\n"
        "}\n";
    const char* fragment =
        "#version 400\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(0.0, 1.0, float(gl_PrimitiveID) * 0.5, 1.0); }\n";
    const char* geometry =
        "#version 400\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "void main() {\n"
        "    for (int i = 0; i < 3; ++i) {\n"
        "        gl_Position = gl_in[i].gl_Position;\n"
        "        gl_PrimitiveID = gl_PrimitiveIDIn;\n"
        "        EmitVertex();\n"
        "    }\n"
        "}\n";
    for (const char* g2 : {"", geometry}) {
        SCOPED_TRACE(*g2 ? "through a geometry stage" : "straight to the fragment stage");
        const GLuint p = program(control, kQuadEvaluation, kVertex, fragment, g2);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        // Two patches: the left and the right half of the window.
        draw({-1, -1, 0, -1, -1, 1, 0, 1, 0, -1, 1, -1, 0, 1, 1, 1}, 4);
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* q = &rgba[size_t(y * kWidth + x) * 4];
                const int blue = x < kWidth / 2 ? 0 : 128;
                if (q[1] != 255 || std::abs(int(q[2]) - blue) > 1) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

// A geometry stage behind the tessellation stages that hands the fragment
// stage more varyings than take a register each: the rows of 32-bit values
// share registers, while the varyings of the tessellation stages keep theirs
// (the evaluation shader's output reaches the geometry stage beside them).
TEST_F(TessellationEgl, VaryingsPastTheRegistersAfterTheTessellationStagesShareRegisters) {
    const char* geometry =
        "#version 400\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "in vec4 toFragment[];\n"
        "flat out int numbers[60];\n"
        "out vec2 pair;\n"
        "out vec4 passed;\n"
        "void main() {\n"
        "    for (int i = 0; i < 3; ++i) {\n"
        "        gl_Position = gl_in[i].gl_Position;\n"
        "        for (int j = 0; j < 60; ++j) numbers[j] = j * 7 + 1;\n"
        "        pair = vec2(0.25, 0.75);\n"
        "        passed = toFragment[i];\n"
        "        EmitVertex();\n"
        "    }\n"
        "}\n";
    const char* fragment =
        "#version 400\n"
        "flat in int numbers[60];\n"
        "in vec2 pair;\n"
        "in vec4 passed;\n"
        "out vec4 colour;\n"
        "void main() {\n"
        "    bool right = pair == vec2(0.25, 0.75);\n"
        "    for (int j = 0; j < 60; ++j) right = right && numbers[j] == j * 7 + 1;\n"
        "    colour = right ? passed : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    const GLuint p = program(kQuadControl, kQuadEvaluation, kVertex, fragment, geometry);
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    const std::set<std::pair<int, int>> green = draw({-1, -1, 0, -1, -1, 1, 0, 1});
    EXPECT_EQ(green.size(), size_t(kWidth * kHeight / 2));
}

// A control shader that reads its own per-vertex output back (into a
// variable, before the output's last write; into a patch output): the patch
// phase sees the value the control point's code had written by then, and the
// evaluation stage the last one.
TEST_F(TessellationEgl, OutputsReadBackByTheControlShaderHoldWhatItWroteSoFar) {
    struct Case {
        const char* what;
        const char* code;  // sets shade[gl_InvocationID] and hue
    } const cases[] = {
        {"a variable read before the last write",
         "    float earlier;\n"
         "    shade[gl_InvocationID] = 0.25;\n"
         "    earlier = shade[gl_InvocationID];\n"
         "    shade[gl_InvocationID] = earlier * 4.0;\n"
         "    hue = vec4(0.0, earlier * 4.0, 0.0, 1.0);\n"},
        {"a patch output of the output",
         "    shade[gl_InvocationID] = 1.0;\n"
         "    hue = vec4(0.0, shade[gl_InvocationID], 0.0, 1.0);\n"},
    };
    const char* evaluation =
        "#version 400\n"
        "layout(quads) in;\n"
        "in vec2 toEvaluation[];\n"
        "in float shade[];\n"
        "patch in vec4 hue;\n"
        "out vec4 toFragment;\n"
        "void main() {\n"
        "    vec2 p = mix(mix(toEvaluation[0], toEvaluation[1], gl_TessCoord.x),\n"
        "                 mix(toEvaluation[2], toEvaluation[3], gl_TessCoord.x), gl_TessCoord.y);\n"
        "    gl_Position = vec4(p, 0.0, 1.0);\n"
        "    toFragment = shade[3] == 1.0 ? hue : vec4(1.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string control = std::string(
                                        "#version 400\n"
                                        "layout(vertices = 4) out;\n"
                                        "in vec2 toControl[];\n"
                                        "out vec2 toEvaluation[];\n"
                                        "out float shade[];\n"
                                        "patch out vec4 hue;\n"
                                        "void main() {\n"
                                        "    toEvaluation[gl_InvocationID] = toControl[gl_InvocationID];\n") +
                                    c.code +
                                    "    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 1.0);\n"
                                    "    gl_TessLevelInner = float[2](1.0, 1.0);\n"
                                    "}\n";
        const GLuint p = program(control, evaluation);
        ASSERT_NE(p, 0u);
        g->glUseProgram(p);
        EXPECT_EQ(draw({-1, -1, 0, -1, -1, 1, 0, 1}).size(), size_t(kWidth * kHeight / 2));
    }
}
