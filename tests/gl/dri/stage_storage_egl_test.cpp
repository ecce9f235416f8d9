// Atomic counters and storage buffers in the vertex and fragment stages,
// through libgbm and EGL with the GLSL front end, the shader back end and
// the simulated GPU running the draw: each counted invocation takes a
// distinct old value of the counter and stores it (plus one) into a storage
// buffer at its vertex or pixel. The counter's final value and the buffer's
// bytes read back show which invocations ran: every vertex once, every
// pixel the primitive covers (and the shader keeps) once, and none of the
// helper pixels a quad runs besides them. More storage or uniform blocks
// than the limits allow fail the link.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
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

// Each pixel counts itself and stores its number at its place; with
// `discards`, the pixels of odd columns are discarded before they count.
const char* const kCountingFragment =
    "#version 430 core\n"
    "layout(binding = 0) uniform atomic_uint counted;\n"
    "layout(std430, binding = 1) buffer Seen { uint seen[]; };\n"
    "uniform bool discards;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    uvec2 at = uvec2(gl_FragCoord.xy);\n"
    "    if (discards && (at.x & 1u) == 1u) discard;\n"
    "    seen[at.y * 64u + at.x] = atomicCounterIncrement(counted) + 1u;\n"
    "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

// The same per vertex, the counter handed to a function.
const char* const kCountingVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "layout(binding = 0) uniform atomic_uint counted;\n"
    "layout(std430, binding = 1) buffer Seen { uint seen[]; };\n"
    "uint next(atomic_uint c) { return atomicCounterIncrement(c) + 1u; }\n"
    "void main() {\n"
    "    seen[gl_VertexID] = next(counted);\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";

// Counts into element [i][j] of an array of arrays of counters, the
// indices given at run time.
const char* const kCountingElementFragment =
    "#version 430 core\n"
    "layout(binding = 0) uniform atomic_uint counts[2][3];\n"
    "uniform int i, j;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    atomicCounterIncrement(counts[i][j]);\n"
    "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

// The operations of GL_ARB_shader_atomic_counter_ops (but the OR, like the
// XOR) on a counter each, eight, as many as a stage has; what each returns
// (the value before it) goes into the storage buffer.
const char* const kCounterOpsFragment =
    "#version 430 core\n"
    "#extension GL_ARB_shader_atomic_counter_ops : require\n"
    "layout(binding = 0) uniform atomic_uint c[8];\n"
    "layout(std430, binding = 1) buffer Seen { uint seen[]; };\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "    seen[0] = atomicCounterAddARB(c[0], 3u);\n"
    "    seen[1] = atomicCounterSubtractARB(c[1], 2u);\n"
    "    seen[2] = atomicCounterMinARB(c[2], 5u);\n"
    "    seen[3] = atomicCounterMaxARB(c[3], 7u);\n"
    "    seen[4] = atomicCounterAndARB(c[4], 12u);\n"
    "    seen[5] = atomicCounterXorARB(c[5], 5u);\n"
    "    seen[6] = atomicCounterExchangeARB(c[6], 9u);\n"
    "    seen[7] = atomicCounterCompSwapARB(c[7], 6u, 11u);\n"
    "    colour = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n";

const char* const kPlainFragment =
    "#version 430 core\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glVertexAttrib4f);
    GL_PROC1(glGetBufferSubData);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glFramebufferParameteri);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glGenQueries);
    GL_PROC1(glBeginQuery);
    GL_PROC1(glEndQuery);
    GL_PROC1(glGetQueryObjectuiv);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glBindBufferRange);
    GL_PROC1(glGetProgramInfoLog);

    template <typename T>
    std::vector<T> read(GLenum target, GLuint b, size_t count) const {
        std::vector<T> out(count);
        glBindBuffer(target, b);
        glGetBufferSubData(target, 0, GLsizeiptr(count * sizeof(T)), out.data());
        return out;
    }
};

class StageStorageEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCore45, kWidth, kHeight, 1);
        if (HasFatalFailure()) return;
        reset();
    }
    // A counter of 0, a storage buffer of zeros, a black window.
    void reset() {
        const uint32_t zero = 0;
        counter = g->buffer(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, &zero);
        g->glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counter);
        const std::vector<uint32_t> zeros(kWidth * kHeight, 0);
        seen = g->buffer(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zeros.size() * 4), zeros.data());
        g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, seen);
        g->glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
    void draw(GLenum mode, const std::vector<float>& xy) {
        const GLuint vertices = g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * 4), xy.data());
        g->glBindBuffer(GL_ARRAY_BUFFER, vertices);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        g->glDrawArrays(mode, 0, GLsizei(xy.size() / 2));
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        g->glFinish();
    }
    // The pixels the draw left green, as places in the storage buffer.
    std::vector<bool> green() const {
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<bool> out(kWidth * kHeight);
        for (size_t i = 0; i < out.size(); ++i) out[i] = rgba[4 * i + 1] == 255;
        return out;
    }
    uint32_t counted() const { return g->read<uint32_t>(GL_ATOMIC_COUNTER_BUFFER, counter, 1)[0]; }
    std::vector<uint32_t> stored() const { return g->read<uint32_t>(GL_SHADER_STORAGE_BUFFER, seen, kWidth * kHeight); }

    GLuint counter = 0, seen = 0;
};

// The numbers stored where `marked` holds are 1..n, each once, where n is
// the count of marks; nothing is stored elsewhere.
void expectNumbered(const std::vector<uint32_t>& stored, const std::vector<bool>& marked, uint32_t n) {
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (marked[i])
            numbers.push_back(stored[i]);
        else
            EXPECT_EQ(stored[i], 0u) << "stored at " << i % kWidth << ", " << i / kWidth << " outside";
    }
    ASSERT_EQ(numbers.size(), n);
    std::sort(numbers.begin(), numbers.end());
    std::vector<uint32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 1u);
    EXPECT_EQ(numbers, expected);
}

TEST_F(StageStorageEgl, EachCoveredPixelCountsOnceAndStoresItsNumber) {
    // A triangle whose slanted edge cuts quads in two: their helper pixels
    // run the shader for its neighbours' sake and must neither count nor
    // store. With discards, the odd columns drop out before they count.
    const std::vector<float> triangle = {-1.0f, -1.0f, 0.9f, -1.0f, -1.0f, 0.8f};
    for (const bool discards : {false, true}) {
        SCOPED_TRACE(discards ? "odd columns discarded" : "all kept");
        reset();
        const GLuint program = g->program(kPassVertex, kCountingFragment);
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
        g->glUniform1i(g->glGetUniformLocation(program, "discards"), discards);
        draw(GL_TRIANGLES, triangle);
        const std::vector<bool> covered = green();
        const uint32_t pixels = uint32_t(std::count(covered.begin(), covered.end(), true));
        EXPECT_GT(pixels, 300u);
        EXPECT_LT(pixels, uint32_t(kWidth * kHeight) / (discards ? 4 : 2));
        EXPECT_EQ(counted(), pixels);
        expectNumbered(stored(), covered, pixels);
    }
}

// A framebuffer without attachments still runs its pixels, over the area
// of its default size, with one sample or several: each counts once and
// stores its number, none lies past the default size, and the occlusion
// count takes every sample of the default count.
TEST_F(StageStorageEgl, AFramebufferWithoutAttachmentsRunsItsPixels) {
    constexpr GLint kDefaultWidth = 20, kDefaultHeight = 12;
    const std::vector<float> quad = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};
    for (const GLint samples : {0, 4}) {
        SCOPED_TRACE(samples ? "four samples" : "one sample");
        reset();
        GLuint fbo = 0;
        g->glGenFramebuffers(1, &fbo);
        g->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        g->glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, kDefaultWidth);
        g->glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, kDefaultHeight);
        g->glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_SAMPLES, samples);
        ASSERT_EQ(g->glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        g->glViewport(0, 0, kWidth, kHeight);
        const GLuint program = g->program(kPassVertex, kCountingFragment);
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
        g->glUniform1i(g->glGetUniformLocation(program, "discards"), 0);
        GLuint query = 0;
        g->glGenQueries(1, &query);
        g->glBeginQuery(GL_SAMPLES_PASSED, query);
        draw(GL_TRIANGLES, quad);
        g->glEndQuery(GL_SAMPLES_PASSED);
        GLuint passed = 0;
        g->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
        EXPECT_EQ(passed, uint32_t(kDefaultWidth * kDefaultHeight * std::max(samples, 1)));
        std::vector<bool> inside(kWidth * kHeight, false);
        for (int y = 0; y < kDefaultHeight; ++y)
            for (int x = 0; x < kDefaultWidth; ++x) inside[size_t(y * kWidth + x)] = true;
        EXPECT_EQ(counted(), uint32_t(kDefaultWidth * kDefaultHeight));
        expectNumbered(stored(), inside, kDefaultWidth * kDefaultHeight);
        g->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g->glDeleteFramebuffers(1, &fbo);
    }
}

// The vertex stage's writes happen whether or not anything is rasterised:
// with rasterizer discard on, or with the viewport wholly outside the window.
TEST_F(StageStorageEgl, EachVertexCountsOnceAndStoresItsNumber) {
    enum Case { Drawn, Discarded, OutsideTarget };
    for (const Case c : {Drawn, Discarded, OutsideTarget}) {
        SCOPED_TRACE(c == Drawn ? "drawn" : c == Discarded ? "rasterizer discard" : "viewport outside the window");
        reset();
        const GLuint program = g->program(kCountingVertex, kPlainFragment);
        ASSERT_NE(program, 0u);
        g->glUseProgram(program);
        if (c == Discarded) g->glEnable(GL_RASTERIZER_DISCARD);
        if (c == OutsideTarget) g->glViewport(4 * kWidth, 4 * kHeight, kWidth, kHeight);
        const std::vector<float> points = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f, 0.25f, 0.25f, -0.25f, 0.25f};
        draw(GL_POINTS, points);
        g->glDisable(GL_RASTERIZER_DISCARD);
        g->glViewport(0, 0, kWidth, kHeight);
        EXPECT_EQ(counted(), 5u);
        std::vector<bool> vertices(kWidth * kHeight, false);
        std::fill(vertices.begin(), vertices.begin() + 5, true);
        expectNumbered(stored(), vertices, 5);
    }
}

}  // namespace

namespace {

TEST_F(StageStorageEgl, AnElementOfAnArrayOfArraysOfCountersIsItsOwnWord) {
    const GLuint program = g->program(kPassVertex, kCountingElementFragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const std::vector<uint32_t> zeros(6, 0);
    const GLuint counts = g->buffer(GL_ATOMIC_COUNTER_BUFFER, 24, zeros.data());
    g->glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counts);
    // Element [1][1], the fifth word: the inner arrays are three words each.
    g->glUniform1i(g->glGetUniformLocation(program, "i"), 1);
    g->glUniform1i(g->glGetUniformLocation(program, "j"), 1);
    draw(GL_TRIANGLES, {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f});
    const std::vector<bool> covered = green();
    const uint32_t pixels = uint32_t(std::count(covered.begin(), covered.end(), true));
    EXPECT_GT(pixels, 900u);
    EXPECT_EQ(g->read<uint32_t>(GL_ATOMIC_COUNTER_BUFFER, counts, 6), std::vector<uint32_t>({0, 0, 0, 0, pixels, 0}));
}

}  // namespace

namespace {

TEST_F(StageStorageEgl, CounterOperationsOfOnePixel) {
    const GLuint program = g->program(kPassVertex, kCounterOpsFragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const std::vector<uint32_t> sixes(8, 6);
    const GLuint counts = g->buffer(GL_ATOMIC_COUNTER_BUFFER, 32, sixes.data());
    g->glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counts);
    g->glViewport(0, 0, 1, 1);
    draw(GL_TRIANGLES, {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f});
    // 6 + 3, 6 - 2, min(6, 5), max(6, 7), 6 & 12, 6 ^ 5, 9 and 11 (6 was 6).
    EXPECT_EQ(g->read<uint32_t>(GL_ATOMIC_COUNTER_BUFFER, counts, 8), std::vector<uint32_t>({9, 4, 5, 7, 4, 3, 9, 11}));
    const std::vector<uint32_t> returned = stored();
    EXPECT_EQ(std::vector<uint32_t>(returned.begin(), returned.begin() + 9),
              std::vector<uint32_t>({6, 6, 6, 6, 6, 6, 6, 6, 0}));
}

}  // namespace

namespace {

// The length of a storage block's trailing unsized array counts the
// elements of the bound range past the array's offset: the whole buffer, or
// a range's size from its offset. The vertex and fragment stages store what
// they read at their own words of the range.
const char* const kLengthVertex =
    "#version 430 core\n"
    "layout(location = 0) in vec2 position;\n"
    "layout(std430, binding = 1) buffer Seen { uint byVertex; uint byPixel; uint rest[]; };\n"
    "void main() { byVertex = uint(rest.length()); gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kLengthFragment =
    "#version 430 core\n"
    "layout(std430, binding = 1) buffer Seen { uint byVertex; uint byPixel; uint rest[]; };\n"
    "out vec4 colour;\n"
    "void main() { byPixel = uint(rest.length()); colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";

TEST_F(StageStorageEgl, TheLengthOfAnUnsizedArrayCountsTheBoundRange) {
    GLint alignment = 0;
    g->glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    ASSERT_GT(alignment, 0);
    const GLuint program = g->program(kLengthVertex, kLengthFragment);
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    const struct {
        const char* what;
        GLintptr offset;  // in alignments; -1 binds the whole buffer
        GLsizeiptr size;  // bytes
        uint32_t length;
    } cases[] = {
        {"the whole buffer", -1, 0, uint32_t(kWidth * kHeight) - 2},
        {"a range at the start", 0, 400, 98},
        {"a range further on", 1, 100, 23},
    };
    const std::vector<float> triangle = {-1.0f, -1.0f, 0.9f, -1.0f, -1.0f, 0.8f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const GLintptr offset = c.offset < 0 ? 0 : c.offset * alignment;
        if (c.offset < 0)
            g->glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, seen);
        else
            g->glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 1, seen, offset, c.size);
        draw(GL_TRIANGLES, triangle);
        const std::vector<uint32_t> words = stored();
        EXPECT_EQ(words[size_t(offset / 4)], c.length) << "the vertex stage's";
        EXPECT_EQ(words[size_t(offset / 4) + 1], c.length) << "the fragment stage's";
    }
}

}  // namespace

namespace {

// Fragment outputs that share a location (GL_ARB_enhanced_layouts' component
// qualifier): each writes its own components of the colour.
TEST_F(StageStorageEgl, FragmentOutputsAtLaterComponentsWriteTheirOwn) {
    const GLuint program = g->program(kPassVertex,
                                      "#version 430 core\n"
                                      "#extension GL_ARB_enhanced_layouts : require\n"
                                      "layout(location = 0, component = 1) out vec3 gba;\n"
                                      "layout(location = 0) out float r;\n"
                                      "void main() { gba = vec3(0.0, 1.0, 1.0); r = 1.0; }\n");
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    draw(GL_TRIANGLES, {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1});
    uint8_t rgba[4] = {};
    g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{255, 0, 255, 255}));
}

// Vertex inputs that share a location: each reads its own components, in
// every location an array of them takes, at a constant or a run-time index.
TEST_F(StageStorageEgl, VertexInputsAtLaterComponentsReadTheirOwn) {
    const GLuint program = g->program(
        "#version 430 core\n"
        "#extension GL_ARB_enhanced_layouts : require\n"
        "layout(location = 0) in vec2 position;\n"
        "layout(location = 1, component = 1) in vec3 gba[2];\n"
        "layout(location = 1) in float red[2];\n"
        "layout(location = 3, component = 2) in vec2 zw;\n"
        "uniform int k;\n"
        "out vec4 c;\n"
        "void main() {\n"
        "    c = vec4(red[k], gba[k].x + gba[0].z * 0.5, zw.y, 1.0);\n"
        "    gl_Position = vec4(position, 0.0, 1.0);\n"
        "}\n",
        "#version 430 core\nin vec4 c;\nout vec4 o;\nvoid main() { o = c; }\n");
    ASSERT_NE(program, 0u);
    g->glUseProgram(program);
    g->glUniform1i(g->glGetUniformLocation(program, "k"), 1);
    g->glVertexAttrib4f(1, 0.25f, 0.5f, 0.75f, 1.0f);
    g->glVertexAttrib4f(2, 0.0f, 0.125f, 0.375f, 0.625f);
    g->glVertexAttrib4f(3, 0.0f, 0.0f, 0.1f, 0.875f);
    draw(GL_TRIANGLES, {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1});
    uint8_t rgba[4] = {};
    g->glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // red[1], gba[1].x + gba[0].z / 2 and zw.y: 0.0, 0.125 + 0.5 and 0.875.
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{0, 159, 223, 255}));
}

// A stage's text declaring and reading `blocks` storage blocks, or
// uniform blocks.
std::string blockStage(bool vertex, int blocks, bool uniform = false) {
    std::string text = "#version 430 core\n";
    text += vertex ? "layout(location = 0) in vec2 position;\n" : "out vec4 colour;\n";
    std::string sum = "0u";
    for (int b = 0; b < blocks; ++b) {
        const std::string n = std::to_string(b);
        text += uniform ? "layout(std140) uniform U" + n + " { uint v" + n + "; };\n"
                        : "layout(std430) buffer B" + n + " { uint v" + n + "; };\n";
        sum += " + v" + n;
    }
    text += vertex ? "void main() { gl_Position = vec4(position, float(" + sum + "), 1.0); }\n"
                   : "void main() { colour = vec4(float(" + sum + ")); }\n";
    return text;
}

// More storage blocks than a stage, or the stages together, may use fail
// the link with the count in the log, as do more uniform blocks than a
// stage may use; as many as allowed link.
TEST_F(StageStorageEgl, BlocksPastTheLimitsFailTheLink) {
    GLint vertexMost = 0, fragmentMost = 0, combinedMost = 0, uniformMost = 0;
    g->glGetIntegerv(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, &vertexMost);
    g->glGetIntegerv(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, &fragmentMost);
    g->glGetIntegerv(GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS, &combinedMost);
    g->glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, &uniformMost);
    ASSERT_GT(vertexMost, 0);
    ASSERT_GT(fragmentMost, 0);
    ASSERT_GT(uniformMost, 0);
    ASSERT_LE(combinedMost - vertexMost + 1, fragmentMost) << "no pair of stage counts passes only the combined limit";
    struct Case {
        int vertex, fragment;
        bool uniform, links;
        const char* what;
    } cases[] = {
        {vertexMost, 0, false, true, ""},
        {vertexMost + 1, 0, false, false, "shader storage blocks"},
        {0, fragmentMost + 1, false, false, "shader storage blocks"},
        {vertexMost, combinedMost - vertexMost, false, true, ""},
        {vertexMost, combinedMost - vertexMost + 1, false, false, "shader storage blocks"},
        {0, uniformMost, true, true, ""},
        {0, uniformMost + 1, true, false, "uniform blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertex) + " and " + std::to_string(c.fragment) +
                     (c.uniform ? " uniform blocks" : " storage blocks"));
        const std::string vs = blockStage(true, c.vertex, c.uniform), fs = blockStage(false, c.fragment, c.uniform);
        const GLuint vertex = g->shader(GL_VERTEX_SHADER, vs.c_str());
        const GLuint fragment = g->shader(GL_FRAGMENT_SHADER, fs.c_str());
        ASSERT_NE(vertex, 0u);
        ASSERT_NE(fragment, 0u);
        const GLuint p = g->glCreateProgram();
        g->glAttachShader(p, vertex);
        g->glAttachShader(p, fragment);
        g->glLinkProgram(p);
        GLint linked = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked != 0, c.links);
        char log[256] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (!c.links) {
            EXPECT_NE(std::string(log).find(c.what), std::string::npos) << log;
        }
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
