// The geometry stage's roads through libgbm and EGL with the GLSL front end,
// the shader back end and the simulated GPU: what it emits captured by
// transform feedback, the vertices of each adjacency primitive it reads
// (strips too, and through a primitive restart), the primitives-generated
// count of what it emits, each vertex stream's capture and counts, and
// adjacency primitives drawn without it.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 32, kHeight = 32;

// Each vertex hands on its number.
const char* const kVertex =
    "#version 150\n"
    "in vec2 position;\n"
    "out float number;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); number = float(gl_VertexID); }\n";
const char* const kFragment =
    "#version 150\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";
// One point for each input primitive: its id and the numbers of its six
// vertices in the order the stage reads them.
const char* const kAdjacencyGeometry =
    "#version 150\n"
    "layout(triangles_adjacency) in;\n"
    "layout(points, max_vertices = 1) out;\n"
    "in float number[];\n"
    "out vec4 first;\n"
    "out vec3 rest;\n"
    "void main() {\n"
    "    first = vec4(gl_PrimitiveIDIn, number[0], number[1], number[2]);\n"
    "    rest = vec3(number[3], number[4], number[5]);\n"
    "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    EmitVertex();\n"
    "}\n";
// Three points for each input point.
const char* const kTripleGeometry =
    "#version 150\n"
    "layout(points) in;\n"
    "layout(points, max_vertices = 3) out;\n"
    "in float number[];\n"
    "out vec4 first;\n"
    "void main() {\n"
    "    for (int k = 0; k < 3; ++k) {\n"
    "        first = vec4(number[0], k, 0.0, 0.0);\n"
    "        gl_Position = gl_in[0].gl_Position;\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";
// A point on stream 0 at the centre of pixel (8, 8), one on stream 1 at
// pixel (24, 24).
const char* const kStreamsGeometry =
    "#version 150\n#extension GL_ARB_gpu_shader5 : require\n"
    "layout(points) in;\n"
    "layout(points, max_vertices = 2) out;\n"
    "layout(stream = 1) out vec4 other;\n"
    "void main() {\n"
    "    gl_Position = vec4(-15.0 / 32.0, -15.0 / 32.0, 0.0, 1.0);\n"
    "    EmitStreamVertex(0);\n"
    "    gl_Position = vec4(17.0 / 32.0, 17.0 / 32.0, 0.0, 1.0);\n"
    "    other = vec4(1.0);\n"
    "    EmitStreamVertex(1);\n"
    "}\n";
// Each input point v: one point on stream 0, two on stream 1, three on
// stream 2, whose output is the member of a block without an instance name.
const char* const kThreeStreamsGeometry =
    "#version 150\n#extension GL_ARB_gpu_shader5 : require\n"
    "layout(points) in;\n"
    "layout(points, max_vertices = 6) out;\n"
    "in float number[];\n"
    "layout(stream = 0) out float zero;\n"
    "layout(stream = 1) out vec2 one;\n"
    "layout(stream = 2) out Two { vec3 two; };\n"
    "void main() {\n"
    "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    zero = 10.0 + number[0];\n"
    "    EmitStreamVertex(0);\n"
    "    for (int k = 0; k < 2; ++k) { one = vec2(20.0 + number[0], k); EmitStreamVertex(1); }\n"
    "    for (int k = 0; k < 3; ++k) { two = vec3(30.0 + number[0], k, 7.0); EmitStreamVertex(2); }\n"
    "}\n";
const char* const kPlainVertex =
    "#version 150\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetBufferSubData);
    GL_PROC1(glBeginTransformFeedback);
    GL_PROC1(glEndTransformFeedback);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glPrimitiveRestartIndex);
    GL_PROC1(glDrawElements);
    GL_PROC1(glGenQueries);
    GL_PROC1(glBeginQuery);
    GL_PROC1(glEndQuery);
    GL_PROC1(glGetQueryObjectuiv);
    GL_PROC1(glBeginQueryIndexed);
    GL_PROC1(glEndQueryIndexed);
    GL_PROC1(glBeginConditionalRender);
    GL_PROC1(glEndConditionalRender);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glProgramParameteri);
    GL_PROC1(glDrawArraysInstanced);
    GL_PROC1(glDrawElementsInstanced);
};

class GeometryCaptureEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        openWindow(dritest::kEglCompat, kWidth, kHeight, 1);
    }
    // The vertex, geometry and fragment shaders linked, capturing the
    // varyings named, interleaved.
    GLuint program(const char* vertex, const char* geometry, const std::vector<const char*>& captured) const {
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                         {GL_GEOMETRY_SHADER, geometry},
                                         {GL_FRAGMENT_SHADER, kFragment}}) {
            if (!text) continue;
            const GLuint s = g->shader(type, text);
            EXPECT_NE(s, 0u) << text;
            if (!s) return 0;
            g->glAttachShader(p, s);
        }
        g->glBindAttribLocation(p, 0, "position");
        if (!captured.empty())
            g->glTransformFeedbackVaryings(p, GLsizei(captured.size()), captured.data(), GL_INTERLEAVED_ATTRIBS);
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        EXPECT_EQ(ok, 1);
        return ok ? p : 0;
    }
    void positions(const std::vector<float>& xy) const {
        g->buffer(GL_ARRAY_BUFFER, GLsizeiptr(xy.size() * sizeof(float)), xy.data());
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
    }
    // The floats the draw captures into a buffer of `floats` floats (-1
    // where it writes nothing), the draw run by `draw`.
    template <typename Draw>
    std::vector<float> capture(size_t floats, GLenum mode, Draw draw) const {
        const std::vector<float> fill(floats, -1.0f);
        const GLuint b = g->buffer(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(floats * sizeof(float)), fill.data());
        g->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, b);
        g->glEnable(GL_RASTERIZER_DISCARD);
        g->glBeginTransformFeedback(mode);
        draw();
        g->glEndTransformFeedback();
        g->glDisable(GL_RASTERIZER_DISCARD);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<float> out(floats);
        g->glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, b);
        g->glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(floats * sizeof(float)), out.data());
        return out;
    }
    std::set<std::pair<int, int>> green() const {
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (rgba[size_t(y * kWidth + x) * 4 + 1] == 255) out.insert({x, y});
        return out;
    }
};

// GL_ARB_geometry_shader4's shaders of GLSL 1.10: the input vertices,
// their built-in and declared inputs and the output vertex count come from
// the program's parameters.
const char* const kVertex110 =
    "#version 110\n"
    "attribute vec2 position;\n"
    "varying float number;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    number = position.x * 10.0;\n"
    "    gl_TexCoord[1] = vec4(position.x * 100.0);\n"
    "}\n";
// One point for each input primitive: its vertex count, the sum of each
// vertex's number and position, the last vertex's texture coordinate.
const char* const kExtensionGeometry =
    "#version 110\n"
    "#extension GL_ARB_geometry_shader4 : enable\n"
    "varying in float number[];\n"
    "varying out vec4 first;\n"
    "void main() {\n"
    "    float sum = 0.0;\n"
    "    for (int i = 0; i < gl_VerticesIn; ++i) sum += number[i] + gl_PositionIn[i].x;\n"
    "    first = vec4(float(gl_VerticesIn), sum, gl_TexCoordIn[gl_VerticesIn - 1][1].y, 0.0);\n"
    "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "    EmitVertex();\n"
    "}\n";
// Reads the third input vertex: a link error for points and lines.
const char* const kThirdVertexGeometry =
    "#version 120\n"
    "#extension GL_ARB_geometry_shader4 : enable\n"
    "void main() {\n"
    "    gl_Position = gl_PositionIn[2];\n"
    "    EmitVertex();\n"
    "}\n";

TEST_F(GeometryCaptureEgl, ExtensionShadersOfGlsl110TakeTheProgramsGeometryParameters) {
    const auto linked = [&](const char* geometry, GLint input, GLint output, GLint vertices) {
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] :
             {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kVertex110}, {GL_GEOMETRY_SHADER, geometry}}) {
            const GLuint s = g->shader(type, text);
            EXPECT_NE(s, 0u) << text;
            g->glAttachShader(p, s);
        }
        g->glBindAttribLocation(p, 0, "position");
        g->glProgramParameteri(p, GL_GEOMETRY_INPUT_TYPE_ARB, input);
        g->glProgramParameteri(p, GL_GEOMETRY_OUTPUT_TYPE_ARB, output);
        g->glProgramParameteri(p, GL_GEOMETRY_VERTICES_OUT_ARB, vertices);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        const char* captured[] = {"first"};
        if (geometry == kExtensionGeometry) g->glTransformFeedbackVaryings(p, 1, captured, GL_INTERLEAVED_ATTRIBS);
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return std::make_pair(p, ok == 1);
    };
    struct Case {
        GLenum mode;
        int vertices;
    };
    for (const Case& c : {Case{GL_POINTS, 1}, Case{GL_LINES, 2}, Case{GL_TRIANGLES, 3}, Case{GL_LINES_ADJACENCY, 4},
                          Case{GL_TRIANGLES_ADJACENCY, 6}}) {
        SCOPED_TRACE(c.mode);
        const auto [p, ok] = linked(kExtensionGeometry, GLint(c.mode), GL_POINTS, 1);
        ASSERT_TRUE(ok);
        g->glUseProgram(p);
        std::vector<float> xy;
        for (int k = 0; k < c.vertices; ++k) xy.insert(xy.end(), {float(k), 0.0f});
        positions(xy);
        const std::vector<float> got = capture(8, GL_POINTS, [&] { g->glDrawArrays(c.mode, 0, c.vertices); });
        const float n = float(c.vertices);
        EXPECT_EQ(got, (std::vector<float>{n, 11.0f * n * (n - 1.0f) / 2.0f, 100.0f * (n - 1.0f), 0.0f, -1.0f, -1.0f,
                                           -1.0f, -1.0f}));
    }
    // No output vertices, or an input vertex past the primitive's: the
    // link fails (the shader compiled, since its primitive was unknown).
    EXPECT_FALSE(linked(kExtensionGeometry, GL_TRIANGLES, GL_POINTS, 0).second);
    EXPECT_FALSE(linked(kThirdVertexGeometry, GL_LINES, GL_POINTS, 1).second);
    EXPECT_TRUE(linked(kThirdVertexGeometry, GL_TRIANGLES, GL_POINTS, 1).second);
}

// A triangle strip with adjacency hands the stage each triangle's corners
// and neighbours as GL's table orders them (odd triangles wound the other
// way, the ends' neighbours from the strip's ends); the primitive ids count
// on through a restart of the strip.
TEST_F(GeometryCaptureEgl, StripsWithAdjacencyReachTheGeometryStageInGlsOrder) {
    const GLuint p = program(kVertex, kAdjacencyGeometry, {"first", "rest"});
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    positions(std::vector<float>(2 * 16, 0.0f));
    struct Case {
        const char* name;
        std::vector<GLuint> indices;  // none: the vertices in order
        std::vector<std::vector<float>> want;
    };
    const Case cases[] = {
        // Ten vertices: three triangles (first, middle odd, last even).
        {"ten vertices", {}, {{0, 0, 1, 2, 6, 4, 3}, {1, 4, 0, 2, 5, 6, 8}, {2, 4, 2, 6, 9, 8, 7}}},
        // Six vertices: the only triangle. Then a restart and eight more
        // vertices: two triangles, numbered on.
        {"a restart",
         {0, 1, 2, 3, 4, 5, 15, 6, 7, 8, 9, 10, 11, 12, 13},
         {{0, 0, 1, 2, 5, 4, 3}, {1, 6, 7, 8, 12, 10, 9}, {2, 10, 6, 8, 11, 12, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> got = capture(7 * 4, GL_POINTS, [&] {
            if (c.indices.empty()) {
                g->glDrawArrays(GL_TRIANGLE_STRIP_ADJACENCY, 0, 10);
                return;
            }
            g->buffer(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(c.indices.size() * sizeof(GLuint)), c.indices.data());
            g->glEnable(GL_PRIMITIVE_RESTART);
            g->glPrimitiveRestartIndex(15);
            g->glDrawElements(GL_TRIANGLE_STRIP_ADJACENCY, GLsizei(c.indices.size()), GL_UNSIGNED_INT, nullptr);
            g->glDisable(GL_PRIMITIVE_RESTART);
        });
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const std::vector<float> want = k < c.want.size() ? c.want[k] : std::vector<float>(7, -1.0f);
            EXPECT_EQ(std::vector<float>(got.begin() + long(7 * k), got.begin() + long(7 * k + 7)), want);
        }
    }
}

// What the stage emits is captured, and counted as generated primitives,
// three points for each point drawn.
TEST_F(GeometryCaptureEgl, TheGeometryStagesVerticesAreCapturedAndCounted) {
    const GLuint p = program(kVertex, kTripleGeometry, {"first"});
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    positions(std::vector<float>(2 * 2, 0.0f));
    GLuint query = 0;
    g->glGenQueries(1, &query);
    g->glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    const std::vector<float> got = capture(4 * 7, GL_POINTS, [&] { g->glDrawArrays(GL_POINTS, 0, 2); });
    g->glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint generated = 0;
    g->glGetQueryObjectuiv(query, GL_QUERY_RESULT, &generated);
    EXPECT_EQ(generated, 6u);
    std::vector<float> want;
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < 3; ++k) want.insert(want.end(), {float(v), float(k), 0.0f, 0.0f});
    want.insert(want.end(), 4, -1.0f);
    EXPECT_EQ(got, want);
}

// A geometry shader of two streams compiles, and only stream 0 reaches
// the rasterizer.
TEST_F(GeometryCaptureEgl, OnlyStreamZeroIsDrawn) {
    const GLuint p = program(kPlainVertex, kStreamsGeometry, {});
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    positions({0, 0});
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(green(), (std::set<std::pair<int, int>>{{8, 8}}));
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

// Each vertex stream is captured into the buffers its outputs go to, each
// stopping where its own buffer is full: the counts of every stream (what
// it generated, what it wrote, whether it overflowed) and the draws that
// the overflow of one stream decides.
TEST_F(GeometryCaptureEgl, EachStreamIsCapturedIntoItsOwnBuffersAndCounted) {
    const GLuint p = program(kVertex, kThreeStreamsGeometry,
                             {"zero", "gl_NextBuffer", "one", "gl_SkipComponents1", "gl_NextBuffer", "two"});
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    positions({0, 0, 0, 0});
    // Room for all of streams 0 and 1 (stream 0's buffer for three of its
    // points, stream 1's for four); stream 2's buffer holds four of the six
    // points it emits.
    const size_t floats[3] = {3, 4 * 3, 4 * 3};
    GLuint buffers[3];
    for (int b = 0; b < 3; ++b) {
        const std::vector<float> fill(floats[b], -1.0f);
        buffers[b] = g->buffer(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(floats[b] * sizeof(float)), fill.data());
        g->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, GLuint(b), buffers[b]);
    }
    enum { kGenerated, kWritten, kOverflow, kQueries = 3 * 3 + 1 };
    GLuint queries[kQueries];
    g->glGenQueries(kQueries, queries);
    const GLenum targets[3] = {GL_PRIMITIVES_GENERATED, GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN,
                               GL_TRANSFORM_FEEDBACK_STREAM_OVERFLOW};
    for (GLuint stream = 0; stream < 3; ++stream)
        for (int t = 0; t < 3; ++t) g->glBeginQueryIndexed(targets[t], stream, queries[3 * stream + t]);
    g->glBeginQuery(GL_TRANSFORM_FEEDBACK_OVERFLOW, queries[9]);
    g->glEnable(GL_RASTERIZER_DISCARD);
    g->glBeginTransformFeedback(GL_POINTS);
    g->glDrawArrays(GL_POINTS, 0, 2);
    g->glEndTransformFeedback();
    g->glDisable(GL_RASTERIZER_DISCARD);
    for (GLuint stream = 0; stream < 3; ++stream)
        for (int t = 0; t < 3; ++t) g->glEndQueryIndexed(targets[t], stream);
    g->glEndQuery(GL_TRANSFORM_FEEDBACK_OVERFLOW);
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<float> want[3] = {
        {10, 11, -1},
        {20, 0, -1, 20, 1, -1, 21, 0, -1, 21, 1, -1},
        {30, 0, 7, 30, 1, 7, 30, 2, 7, 31, 0, 7},
    };
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        std::vector<float> got(floats[b]);
        g->glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[b]);
        g->glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(got.size() * sizeof(float)), got.data());
        EXPECT_EQ(got, want[b]);
    }
    const GLuint counts[kQueries] = {2, 2, 0, 4, 4, 0, 6, 4, 1, 1};
    for (int q = 0; q < kQueries; ++q) {
        SCOPED_TRACE(q);
        GLuint value = 99;
        g->glGetQueryObjectuiv(queries[q], GL_QUERY_RESULT, &value);
        EXPECT_EQ(value, counts[q]);
    }
    // Stream 0's written query begun again on stream 2 counts stream 2's.
    g->glEnable(GL_RASTERIZER_DISCARD);
    g->glBeginQueryIndexed(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 2, queries[1]);
    g->glBeginTransformFeedback(GL_POINTS);
    g->glDrawArrays(GL_POINTS, 0, 2);
    g->glEndTransformFeedback();
    g->glEndQueryIndexed(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 2);
    g->glDisable(GL_RASTERIZER_DISCARD);
    GLuint again = 99;
    g->glGetQueryObjectuiv(queries[1], GL_QUERY_RESULT, &again);
    EXPECT_EQ(again, 4u);
    // A draw under stream 1's overflow (none) is skipped, one under stream
    // 2's drawn.
    const GLuint drawn = program(kPlainVertex, nullptr, {});
    ASSERT_NE(drawn, 0u);
    g->glUseProgram(drawn);
    positions({-1, -1, 1, -1, -1, 1, 1, 1});
    for (const auto& [query, pixels] : {std::pair<GLuint, size_t>{queries[5], 0}, {queries[8], kWidth * kHeight}}) {
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glBeginConditionalRender(query, GL_QUERY_WAIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        g->glEndConditionalRender();
        EXPECT_EQ(green().size(), pixels) << query;
    }
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

// Outputs of two streams captured into one buffer fail the link.
TEST_F(GeometryCaptureEgl, TwoStreamsInOneBufferFailTheLink) {
    const GLuint p = g->glCreateProgram();
    for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kVertex},
                                     {GL_GEOMETRY_SHADER, kThreeStreamsGeometry},
                                     {GL_FRAGMENT_SHADER, kFragment}}) {
        const GLuint sh = g->shader(type, text);
        ASSERT_NE(sh, 0u) << text;
        g->glAttachShader(p, sh);
    }
    const char* const names[] = {"zero", "one"};
    g->glTransformFeedbackVaryings(p, 2, names, GL_INTERLEAVED_ATTRIBS);
    g->glLinkProgram(p);
    GLint ok = 1;
    g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    char log[512] = {};
    g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(std::string(log).find("\"one\" of vertex stream 1 is captured into buffer 0"), std::string::npos) << log;
}

// Outputs of another stream than 0 only with points out, and never read by
// the fragment shader: either fails the link by name.
TEST_F(GeometryCaptureEgl, OtherStreamsFailTheLinkWhereTheyCannotBe) {
    struct Case {
        const char* geometry;
        const char* fragment;
        const char* message;
    };
    const Case cases[] = {
        {"#version 150\n#extension GL_ARB_gpu_shader5 : require\n"
         "layout(points) in;\nlayout(line_strip, max_vertices = 2) out;\n"
         "layout(stream = 1) out vec4 other;\n"
         "void main() { other = vec4(1.0); EmitStreamVertex(1); EmitStreamVertex(1); }\n",
         kFragment, "writes stream 1, whose output primitive is not points"},
        {kStreamsGeometry, "#version 150\nin vec4 other;\nout vec4 colour;\nvoid main() { colour = other; }\n",
         "the fragment shader reads \"other\", an output of the geometry shader's stream 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kPlainVertex},
                                         {GL_GEOMETRY_SHADER, c.geometry},
                                         {GL_FRAGMENT_SHADER, c.fragment}}) {
            const GLuint sh = g->shader(type, text);
            ASSERT_NE(sh, 0u) << text;
            g->glAttachShader(p, sh);
        }
        g->glLinkProgram(p);
        GLint ok = 1;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 0);
        EXPECT_NE(std::string(log).find(c.message), std::string::npos) << log;
    }
}

// Without a geometry stage, an adjacency primitive is drawn as the lines
// or triangles between its other vertices.
TEST_F(GeometryCaptureEgl, AdjacencyPrimitivesWithoutAGeometryStageDrawTheirCorners) {
    const GLuint p = program(kPlainVertex, nullptr, {});
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    // Strip corners 0, 2, 4, 6 span the window's lower half; neighbours 1,
    // 3, 5, 7 lie far outside.
    const float far = 4.0f;
    positions({-1, -1, far, far, 1, -1, far, -far, -1, 0, -far, far, 1, 0, far, far});
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_TRIANGLE_STRIP_ADJACENCY, 0, 8);
    const std::set<std::pair<int, int>> strip = green();
    EXPECT_EQ(strip.size(), size_t(kWidth * kHeight / 2));
    EXPECT_TRUE(strip.count({0, 0}) && strip.count({31, 0}) && strip.count({31, 15}) && strip.count({0, 15}));
    EXPECT_FALSE(strip.count({0, 16}));
    // Lines with adjacency: the middle two of each four, a row across.
    positions({-1, far, -1, -0.95f, 1, -0.95f, 1, far});
    g->glClear(GL_COLOR_BUFFER_BIT);
    g->glDrawArrays(GL_LINES_ADJACENCY, 0, 4);
    std::set<int> rows;
    for (const auto& [x, y] : green()) rows.insert(y);
    EXPECT_EQ(rows, std::set<int>{0});
    EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
}

// A geometry stage of two shader objects, the one attached first without
// layout declarations: the draws are checked against (and the stage runs
// with) the primitives the other declares, whichever order they come in.
TEST_F(GeometryCaptureEgl, TheLayoutMayComeFromTheStagesOtherShaderObject) {
    const char* body =
        "#version 150\n"
        "void emitSquare();\n"
        "void main() { emitSquare(); }\n";
    const char* layout =
        "#version 150\n"
        "layout(points) in;\n"
        "layout(triangle_strip, max_vertices = 4) out;\n"
        "void emitSquare() {\n"
        "    for (int k = 0; k < 4; ++k) {\n"
        "        gl_Position = gl_in[0].gl_Position + vec4(k % 2 == 0 ? -0.25 : 0.25, k < 2 ? -0.25 : 0.25, 0.0, "
        "0.0);\n"
        "        EmitVertex();\n"
        "    }\n"
        "}\n";
    for (bool layoutFirst : {false, true}) {
        SCOPED_TRACE(layoutFirst);
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, kPlainVertex},
                                         {GL_GEOMETRY_SHADER, layoutFirst ? layout : body},
                                         {GL_GEOMETRY_SHADER, layoutFirst ? body : layout},
                                         {GL_FRAGMENT_SHADER, kFragment}}) {
            const GLuint s = g->shader(type, text);
            ASSERT_NE(s, 0u) << text;
            g->glAttachShader(p, s);
        }
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        ASSERT_EQ(ok, 1);
        g->glUseProgram(p);
        positions({0.0f, 0.0f});
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_POINTS, 0, 1);
        EXPECT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        // The square of 8 by 8 pixels about the window's centre.
        const std::set<std::pair<int, int>> got = green();
        EXPECT_EQ(got.size(), 64u);
        EXPECT_TRUE(got.count({12, 12}) && got.count({19, 19}));
        // A triangle is not what the stage takes.
        g->glDrawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));
    }
}

// A draw with no vertices or no instances draws nothing, yet its mode is
// checked against the geometry stage's input like any other draw's.
TEST_F(GeometryCaptureEgl, DrawsOfNothingAreCheckedAgainstTheStagesInput) {
    const GLuint p = program(kVertex, kTripleGeometry, {});
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    positions({0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f});
    const GLuint indices[3] = {0, 1, 2};
    g->buffer(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices);
    struct Case {
        const char* name;
        GLenum mode;
        GLsizei count, instances;
        bool elements;
    };
    for (const Case& c :
         {Case{"arrays of no vertices", GL_TRIANGLES, 0, 1, false},
          Case{"arrays of no instances", GL_TRIANGLES, 3, 0, false},
          Case{"elements of no indices", GL_TRIANGLES, 0, 1, true},
          Case{"elements of no instances", GL_TRIANGLES, 3, 0, true},
          Case{"points of no vertices", GL_POINTS, 0, 1, false}, Case{"points of no indices", GL_POINTS, 0, 1, true}}) {
        SCOPED_TRACE(c.name);
        if (c.elements)
            g->glDrawElementsInstanced(c.mode, c.count, GL_UNSIGNED_INT, nullptr, c.instances);
        else
            g->glDrawArraysInstanced(c.mode, 0, c.count, c.instances);
        EXPECT_EQ(g->glGetError(), GLenum(c.mode == GL_POINTS ? GL_NO_ERROR : GL_INVALID_OPERATION));
    }
    // A stage of triangles takes triangles, strips and fans; quads, quad
    // strips and polygons are refused.
    const GLuint triangles =
        program(kPlainVertex,
                "#version 150\n"
                "layout(triangles) in;\n"
                "layout(triangle_strip, max_vertices = 3) out;\n"
                "void main() {\n"
                "    for (int k = 0; k < 3; ++k) { gl_Position = gl_in[k].gl_Position; EmitVertex(); }\n"
                "}\n",
                {});
    ASSERT_NE(triangles, 0u);
    g->glUseProgram(triangles);
    positions({-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f});
    constexpr GLenum kQuadStrip = 0x0008, kPolygon = 0x0009;  // compatibility-profile modes
    for (const auto& [mode, error] : {std::pair<GLenum, GLenum>{GL_TRIANGLES, GL_NO_ERROR},
                                      {GL_TRIANGLE_STRIP, GL_NO_ERROR},
                                      {GL_TRIANGLE_FAN, GL_NO_ERROR},
                                      {GL_QUADS, GL_INVALID_OPERATION},
                                      {kQuadStrip, GL_INVALID_OPERATION},
                                      {kPolygon, GL_INVALID_OPERATION}}) {
        SCOPED_TRACE(mode);
        g->glDrawArrays(mode, 0, 4);
        EXPECT_EQ(g->glGetError(), error);
    }
}

// One input read in each of several conditions in a row, each condition
// ending its block in a branch: the loads the back end merges into one
// still load the value every condition compares.
TEST_F(GeometryCaptureEgl, AnInputReadInEachOfSeveralConditionsKeepsItsValue) {
    const char* geometry =
        "#version 150\n"
        "layout(points) in;\n"
        "layout(points, max_vertices = 1) out;\n"
        "in float number[];\n"
        "out vec4 first;\n"
        "void main() {\n"
        "    bool good = true;\n"
        "    if (vec4(number[0]) != vec4(float(gl_PrimitiveIDIn))) good = false;\n"
        "    if (vec4(number[0] + 1.0) != vec4(float(gl_PrimitiveIDIn + 1))) good = false;\n"
        "    if (vec4(number[0] * 2.0) != vec4(float(gl_PrimitiveIDIn * 2))) good = false;\n"
        "    first = vec4(float(good), number[0], 0.0, 0.0);\n"
        "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "    EmitVertex();\n"
        "}\n";
    const GLuint p = program(kVertex, geometry, {"first"});
    ASSERT_NE(p, 0u);
    g->glUseProgram(p);
    positions({0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f});
    const std::vector<float> got = capture(12, GL_POINTS, [&] { g->glDrawArrays(GL_POINTS, 0, 3); });
    EXPECT_EQ(got, (std::vector<float>{1, 0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0}));
}

}  // namespace
