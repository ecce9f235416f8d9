// Transform feedback of a GLSL vertex shader that transforms its input,
// run on the simulated GPU and on Mesa's llvmpipe: the program names its
// captured outputs with glTransformFeedbackVaryings (interleaved, with
// skipped components and a second buffer), the draw runs with the
// rasteriser discarding, and both buffers read back equal within float
// tolerance; the primitives-generated and primitives-written queries count
// alike on both; a draw hidden by the discard or by an empty scissor box
// counts for its query and writes no pixel. The same sequence runs on both
// sides. An ARB vertex program has nothing to capture through: transform
// feedback records the outputs a GLSL program names, and both refuse to
// begin without one.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"
#include "tests/gl/dri/vertex_array_procs.h"

namespace {

using dritest::glProcOf;
using dritest::PeerValues;

constexpr const char* kVertex =
    "#version 330\n"
    "layout(location = 0) in vec4 position;\n"
    "uniform mat4 transform;\n"
    "uniform vec3 scale;\n"
    "out vec4 moved;\n"
    "out vec3 direction;\n"
    "out float measure;\n"
    "out vec2 wave[2];\n"
    "void main() {\n"
    "    moved = transform * position;\n"
    "    direction = normalize(position.xyz + vec3(0.5)) * scale;\n"
    "    measure = dot(position, position) + sqrt(abs(position.y)) - exp2(position.x) / 4.0 +\n"
    "              sin(position.x * 3.0) - cos(position.z * 2.0);\n"
    "    wave[0] = vec2(floor(position.z * 3.0), fract(position.w * 1.75));\n"
    "    wave[1] = max(position.xy, vec2(0.25)) * min(position.z, 0.5);\n"
    "    gl_Position = moved;\n"
    "}\n";
constexpr const char* kFragment =
    "#version 330\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0); }\n";

// Buffer 0: moved, one skipped component, direction, wave[1] (12 floats);
// buffer 1: measure, gl_Position (5 floats).
const char* const kCaptured[] = {"moved",   "gl_SkipComponents1", "direction", "wave[1]", "gl_NextBuffer",
                                 "measure", "gl_Position"};
constexpr int kVertices = 7;
constexpr int kFirstStride = 12, kSecondStride = 5;

struct Gl : dritest::VertexArrayProcs {
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, glTransformFeedbackVaryings);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv);
    GL_PROC(PFNGLUNIFORM3FPROC, glUniform3f);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBEGINTRANSFORMFEEDBACKPROC, glBeginTransformFeedback);
    GL_PROC(PFNGLENDTRANSFORMFEEDBACKPROC, glEndTransformFeedback);
    GL_PROC(PFNGLPAUSETRANSFORMFEEDBACKPROC, glPauseTransformFeedback);
    GL_PROC(PFNGLRESUMETRANSFORMFEEDBACKPROC, glResumeTransformFeedback);
    GL_PROC(PFNGLENABLEPROC, glEnable);
    GL_PROC(PFNGLDISABLEPROC, glDisable);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(PFNGLGETTRANSFORMFEEDBACKVARYINGPROC, glGetTransformFeedbackVarying);
    GL_PROC(PFNGLGENQUERIESPROC, glGenQueries);
    GL_PROC(PFNGLBEGINQUERYPROC, glBeginQuery);
    GL_PROC(PFNGLENDQUERYPROC, glEndQuery);
    GL_PROC(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);
    GL_PROC(PFNGLSCISSORPROC, glScissor);
    GL_PROC(PFNGLVIEWPORTPROC, glViewport);

    // A framebuffer of its own: llvmpipe's surfaceless context has none,
    // and a draw without one does nothing.
    void framebuffer() const {
        GLuint fbo = 0, colour = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    }

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }
};

// Links the program, draws the points with capture on and leaves: the link
// status, the captured varyings' (size, type) as the program reports them,
// both buffers' floats and the error.
void captureRun(PeerValues& values) {
    const Gl g;
    g.framebuffer();
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, g.shader(GL_VERTEX_SHADER, kVertex));
    g.glAttachShader(program, g.shader(GL_FRAGMENT_SHADER, kFragment));
    g.glTransformFeedbackVaryings(program, GLsizei(std::size(kCaptured)), kCaptured, GL_INTERLEAVED_ATTRIBS);
    g.glLinkProgram(program);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    values.push_back(linked);
    if (!linked) return;
    for (GLuint i = 0; i < std::size(kCaptured); ++i) {
        GLsizei length = 0, size = 0;
        GLenum type = 0;
        char name[64] = {};
        g.glGetTransformFeedbackVarying(program, i, sizeof name, &length, &size, &type, name);
        values.push_back(size);
        values.push_back(type);
    }
    g.glUseProgram(program);
    const GLfloat transform[16] = {0.5f, 0.25f, 0, 0.125f, -1, 2, 0.5f, 0, 0, 0, 1.5f, 0, 3, -2, 0.75f, 1};
    g.glUniformMatrix4fv(g.glGetUniformLocation(program, "transform"), 1, GL_FALSE, transform);
    g.glUniform3f(g.glGetUniformLocation(program, "scale"), 2.0f, -1.0f, 0.5f);
    std::vector<GLfloat> points;
    for (int i = 0; i < kVertices; ++i)
        points.insert(points.end(), {0.3f * GLfloat(i) - 1.0f, 1.5f - 0.4f * GLfloat(i), 0.2f * GLfloat(i * i) - 0.6f,
                                     1.0f + 0.125f * GLfloat(i)});
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.buffer(GL_ARRAY_BUFFER, points.data(), GLsizeiptr(points.size() * sizeof(GLfloat)));
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.enableAttrib(0);
    // What the capture leaves unwritten keeps its -7.
    const std::vector<GLfloat> fill(kVertices * kFirstStride, -7.0f);
    const GLuint first = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), GLsizeiptr(fill.size() * 4));
    const GLuint second = g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, fill.data(), GLsizeiptr(fill.size() * 4));
    g.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, first);
    g.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, second);
    g.glEnable(GL_RASTERIZER_DISCARD);
    g.glBeginTransformFeedback(GL_POINTS);
    g.drawArrays(GL_POINTS, 0, kVertices);
    g.glEndTransformFeedback();
    g.glDisable(GL_RASTERIZER_DISCARD);
    for (GLuint b : {first, second}) {
        std::vector<GLfloat> read(fill.size());
        g.bindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, b);
        g.glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(read.size() * 4), read.data());
        values.insert(values.end(), read.begin(), read.end());
    }
    values.push_back(g.getError());
}

// Draws whose primitives the two queries count: each row's draw runs inside
// both queries, with capture on or off; the capture buffer holds room for
// two triangles' or four lines' records of one vec4 at most.
struct CountedDraw {
    GLenum mode;
    GLint vertices;
    bool capture;
    GLsizeiptr room;      // bytes of the capture buffer
    bool discard;         // GL_RASTERIZER_DISCARD on
    bool paused = false;  // the draw three times: captured, paused, resumed
};
constexpr CountedDraw kCountedDraws[] = {
    {GL_TRIANGLES, 9, true, 6 * 16, false},        // three triangles, room for two: one not written
    {GL_TRIANGLE_STRIP, 6, true, 12 * 16, false},  // four triangles taken apart, all written
    {GL_LINE_LOOP, 5, true, 8 * 16, false},        // five lines, room for four
    {GL_POINTS, 7, false, 16, false},              // no capture: generated, none written
    {GL_POINTS, 7, false, 16, true},               // nothing rasterised: the draw still runs for the query
    {GL_TRIANGLE_FAN, 5, true, 9 * 16, false},     // three triangles, all written
    {GL_TRIANGLES, 3, true, 9 * 16, false, true},  // three triangles, room for all: the paused one not written
    {GL_TRIANGLES, 9, true, 9 * 16, true},         // captured, nothing rasterised: still generated
    {GL_TRIANGLES, 3, true, 9 * 16, true, true},   // the same paused: the paused draw generates too
};

// Per row: primitives generated, primitives written, whether a pixel was
// drawn, the error.
void queryRun(PeerValues& values) {
    const Gl g;
    g.framebuffer();
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, g.shader(GL_VERTEX_SHADER, kVertex));
    g.glAttachShader(program, g.shader(GL_FRAGMENT_SHADER, kFragment));
    const char* const moved[] = {"moved"};
    g.glTransformFeedbackVaryings(program, 1, moved, GL_INTERLEAVED_ATTRIBS);
    g.glLinkProgram(program);
    g.glUseProgram(program);
    const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    g.glUniformMatrix4fv(g.glGetUniformLocation(program, "transform"), 1, GL_FALSE, identity);
    std::vector<GLfloat> points;
    for (int i = 0; i < 9; ++i) points.insert(points.end(), {0.2f * GLfloat(i) - 0.9f, 0.1f * GLfloat(i % 3), 0, 1});
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.buffer(GL_ARRAY_BUFFER, points.data(), GLsizeiptr(points.size() * sizeof(GLfloat)));
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.enableAttrib(0);
    GLuint queries[2] = {};
    g.glGenQueries(2, queries);
    for (const CountedDraw& row : kCountedDraws) {
        g.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, row.room));
        g.glBeginQuery(GL_PRIMITIVES_GENERATED, queries[0]);
        g.glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, queries[1]);
        const GLenum captured = row.mode == GL_POINTS ? GL_POINTS : row.mode == GL_LINE_LOOP ? GL_LINES : GL_TRIANGLES;
        g.glClear(GL_COLOR_BUFFER_BIT);
        if (row.discard) g.glEnable(GL_RASTERIZER_DISCARD);
        if (row.capture) g.glBeginTransformFeedback(captured);
        g.drawArrays(row.mode, 0, row.vertices);
        if (row.paused) {
            g.glPauseTransformFeedback();
            g.drawArrays(row.mode, 0, row.vertices);
            g.glResumeTransformFeedback();
            g.drawArrays(row.mode, 0, row.vertices);
        }
        if (row.capture) g.glEndTransformFeedback();
        g.glDisable(GL_RASTERIZER_DISCARD);
        g.glEndQuery(GL_PRIMITIVES_GENERATED);
        g.glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
        for (GLuint q : queries) {
            GLuint count = ~0u;
            g.glGetQueryObjectuiv(q, GL_QUERY_RESULT, &count);
            values.push_back(count);
        }
        GLubyte pixels[8 * 8 * 4] = {};
        g.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // Only the rows under discard are compared: they must draw nothing.
        const bool drawn = std::any_of(std::begin(pixels), std::end(pixels), [](GLubyte b) { return b != 0; });
        values.push_back(row.discard ? drawn : 0);
        values.push_back(g.getError());
    }
}

// A triangle over the whole target drawn inside a query, with the
// rasteriser discarding or the scissor box empty: the draw still runs for
// the query, yet no pixel is written and no sample passes. The last row
// draws plainly, to show the triangle covers the target.
struct HiddenDraw {
    GLenum query;
    bool discard, emptyScissor;
};
constexpr HiddenDraw kHiddenDraws[] = {
    {GL_PRIMITIVES_GENERATED, true, false}, {GL_SAMPLES_PASSED, true, false},  {GL_SAMPLES_PASSED, false, true},
    {GL_PRIMITIVES_GENERATED, false, true}, {GL_SAMPLES_PASSED, false, false},
};

// Per row: the query's count and the number of bytes drawn.
void hiddenRun(PeerValues& values) {
    const Gl g;
    g.framebuffer();
    const GLuint program = g.glCreateProgram();
    g.glAttachShader(program, g.shader(GL_VERTEX_SHADER, kVertex));
    g.glAttachShader(program, g.shader(GL_FRAGMENT_SHADER, kFragment));
    g.glLinkProgram(program);
    g.glUseProgram(program);
    const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    g.glUniformMatrix4fv(g.glGetUniformLocation(program, "transform"), 1, GL_FALSE, identity);
    // A surfaceless context starts with an empty viewport.
    g.glViewport(0, 0, 8, 8);
    const GLfloat cover[] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    GLuint vao = 0;
    g.genVertexArrays(1, &vao);
    g.bindVertexArray(vao);
    g.buffer(GL_ARRAY_BUFFER, cover, sizeof cover);
    g.attribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.enableAttrib(0);
    for (const HiddenDraw& row : kHiddenDraws) {
        // A query object keeps the target of its first use.
        GLuint query = 0;
        g.glGenQueries(1, &query);
        g.glClear(GL_COLOR_BUFFER_BIT);
        if (row.discard) g.glEnable(GL_RASTERIZER_DISCARD);
        if (row.emptyScissor) {
            g.glEnable(GL_SCISSOR_TEST);
            g.glScissor(2, 2, 0, 4);
        }
        g.glBeginQuery(row.query, query);
        g.drawArrays(GL_TRIANGLES, 0, 3);
        g.glEndQuery(row.query);
        g.glDisable(GL_RASTERIZER_DISCARD);
        g.glDisable(GL_SCISSOR_TEST);
        GLuint count = ~0u;
        g.glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        values.push_back(count);
        GLubyte pixels[8 * 8 * 4] = {};
        g.glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        values.push_back(double(std::count_if(std::begin(pixels), std::end(pixels), [](GLubyte b) { return b; })));
    }
    values.push_back(g.getError());
}

// An ARB vertex program in use, a buffer bound for capture: what
// glBeginTransformFeedback leaves, then the error of a draw.
void arbProgramRun(PeerValues& values) {
    const Gl g;
    GL_PROC(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB);
    GL_PROC(PFNGLBINDPROGRAMARBPROC, glBindProgramARB);
    GL_PROC(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB);
    const char* text =
        "!!ARBvp1.0\nPARAM m[4] = { state.matrix.mvp };\nDP4 result.position.x, m[0], vertex.position;\n"
        "DP4 result.position.y, m[1], vertex.position;\nDP4 result.position.z, m[2], vertex.position;\n"
        "DP4 result.position.w, m[3], vertex.position;\nMOV result.color, vertex.position;\nEND\n";
    GLuint name = 0;
    glGenProgramsARB(1, &name);
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, name);
    glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(text)), text);
    g.glEnable(GL_VERTEX_PROGRAM_ARB);
    values.push_back(g.getError());
    g.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, g.buffer(GL_TRANSFORM_FEEDBACK_BUFFER, nullptr, 256));
    g.glBeginTransformFeedback(GL_POINTS);
    values.push_back(g.getError());
    g.glEndTransformFeedback();
    values.push_back(g.getError());
}

class TransformFeedbackLlvmpipe : public dritest::EglSessionTest {};

TEST_F(TransformFeedbackLlvmpipe, TransformedVerticesEqualLlvmpipesCapture) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(captureRun, &expected, &why)) << why;
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    PeerValues got;
    captureRun(got);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_EQ(got[0], 1.0) << "the program did not link";
    const size_t reports = 1 + 2 * std::size(kCaptured);
    for (size_t i = 1; i < reports; ++i) EXPECT_EQ(got[i], expected[i]) << "varying report " << (i - 1) / 2;
    const size_t floats = size_t(kVertices) * kFirstStride;
    for (size_t i = 0; i < 2 * floats; ++i) {
        const double want = expected[reports + i], have = got[reports + i];
        const size_t stride = i < floats ? kFirstStride : kSecondStride;
        const size_t at = i < floats ? i : i - floats;
        EXPECT_NEAR(have, want, 1e-5 * std::max(1.0, std::fabs(want)))
            << "buffer " << (i < floats ? 0 : 1) << " vertex " << at / stride << " float " << at % stride;
    }
    EXPECT_EQ(got.back(), double(GL_NO_ERROR));
    // The skipped component and what lies past the captured vertices keep
    // their fill.
    EXPECT_EQ(got[reports + 4], -7.0);
    EXPECT_EQ(got[reports + floats + kVertices * kSecondStride], -7.0);
}

TEST_F(TransformFeedbackLlvmpipe, QueriesCountThePrimitivesGeneratedAndWritten) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(queryRun, &expected, &why)) << why;
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    PeerValues got;
    queryRun(got);
    ASSERT_EQ(got.size(), 4 * std::size(kCountedDraws));
    EXPECT_EQ(got, expected);
    // Generated and written per row, as GL counts them; nothing drawn
    // under discard.
    EXPECT_EQ(got, (PeerValues{3, 2, 0, GL_NO_ERROR, 4, 4, 0, GL_NO_ERROR, 5, 4, 0, GL_NO_ERROR,
                               7, 0, 0, GL_NO_ERROR, 7, 0, 0, GL_NO_ERROR, 3, 3, 0, GL_NO_ERROR,
                               3, 2, 0, GL_NO_ERROR, 3, 3, 0, GL_NO_ERROR, 3, 2, 0, GL_NO_ERROR}));
}

TEST_F(TransformFeedbackLlvmpipe, AHiddenDrawCountsForItsQueryAndWritesNoPixel) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(hiddenRun, &expected, &why)) << why;
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    PeerValues got;
    hiddenRun(got);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, (PeerValues{1, 0, 0, 0, 0, 0, 1, 0, 64, 256, GL_NO_ERROR}));
}

TEST_F(TransformFeedbackLlvmpipe, AnArbVertexProgramHasNothingToCapture) {
    PeerValues expected;
    std::string why;
    ASSERT_TRUE(dritest::runOnLlvmpipe(arbProgramRun, &expected, &why)) << why;
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    PeerValues got;
    arbProgramRun(got);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got, (PeerValues{GL_NO_ERROR, GL_INVALID_OPERATION, GL_INVALID_OPERATION}));
}

}  // namespace
