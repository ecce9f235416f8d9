// Stippled lines on the simulated GPU against Mesa's llvmpipe in the same
// run: each case draws into a 32 x 32 RGBA8 framebuffer object in a
// compatibility context, in window coordinates, reads every pixel back and
// must agree with llvmpipe. Lines under a perspective count their pixels
// evenly along the window, whole or clipped by a side of the view volume.
// Lines whose vertices the stipple pass draws as copies (ends of indexed
// segments that two segments share, several loops of one draw) are read
// through a vertex shader that colours each vertex by its gl_VertexID: a
// copy keeps the id of the vertex it copies, its flat colour that of its
// provoking vertex, and the draw after it, unstippled, the chip's own.
// Strips a geometry shader emits count on from vertex to vertex of a strip
// and start again at each EndPrimitive and at each invocation.
#include <GL/gl.h>
#include <GL/glext.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 32;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glColor4f);
    GL_PROC1(glLineStipple);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClear);
    GL_PROC1(glReadPixels);
    GL_PROC1(glMatrixMode);
    GL_PROC1(glLoadIdentity);
    GL_PROC1(glOrtho);
    GL_PROC1(glFrustum);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex3f);
    GL_PROC1(glVertexPointer);
    GL_PROC1(glEnableClientState);
    GL_PROC1(glDisableClientState);
    GL_PROC1(glDrawElements);
    GL_PROC1(glDrawArrays);
    GL_PROC(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
    GL_PROC(PFNGLGETDEBUGMESSAGELOGPROC, glGetDebugMessageLog);
    GL_PROC(PFNGLVIEWPORTINDEXEDFPROC, glViewportIndexedf);
};

// Window coordinates: a vertex at (x + 0.5, y + 0.5) is pixel (x, y)'s centre.
void windowProjection(const Gl& g) {
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    g.glOrtho(0, kSize, 0, kSize, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
}

// A program whose vertex shader passes the fixed-function transform on and
// colours each vertex by the low three bits of its gl_VertexID, flat, so
// that a line takes its provoking (last) vertex's colour; 0 when it does not
// link (the case then draws with the fixed functions, white, and the runs
// differ).
GLuint vertexIdProgram(const Gl& g) {
    const char* vertex =
        "#version 130\n"
        "flat out vec4 colour;\n"
        "void main() {\n"
        "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "    colour = vec4(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1),\n"
        "                  float((gl_VertexID >> 2) & 1), 1.0);\n"
        "}\n";
    const char* fragment =
        "#version 130\n"
        "flat in vec4 colour;\n"
        "void main() { gl_FragColor = colour; }\n";
    const GLuint vs = g.glCreateShader(GL_VERTEX_SHADER), fs = g.glCreateShader(GL_FRAGMENT_SHADER);
    g.glShaderSource(vs, 1, &vertex, nullptr);
    g.glShaderSource(fs, 1, &fragment, nullptr);
    g.glCompileShader(vs);
    g.glCompileShader(fs);
    GLuint program = g.glCreateProgram();
    g.glAttachShader(program, vs);
    g.glAttachShader(program, fs);
    g.glLinkProgram(program);
    g.glDeleteShader(vs);
    g.glDeleteShader(fs);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        g.glDeleteProgram(program);
        program = 0;
    }
    return program;
}

// A program of the three stages from their sources; 0 when it does not link
// (the case then draws nothing of the geometry stage's, and the runs differ).
GLuint stagesProgram(const Gl& g, const char* vertex, const char* geometry, const char* fragment) {
    const GLenum kinds[3] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
    const char* sources[3] = {vertex, geometry, fragment};
    GLuint program = g.glCreateProgram();
    for (int k = 0; k < 3; ++k) {
        const GLuint sh = g.glCreateShader(kinds[k]);
        g.glShaderSource(sh, 1, &sources[k], nullptr);
        g.glCompileShader(sh);
        g.glAttachShader(program, sh);
        g.glDeleteShader(sh);
    }
    g.glLinkProgram(program);
    GLint linked = 0;
    g.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        g.glDeleteProgram(program);
        program = 0;
    }
    return program;
}

struct StippleCase {
    const char* what;
    std::function<void(const Gl&)> draw;
};

// Vertices at pixel centres: a row of segments that share their ends and
// turn up the right side, and two loops.
constexpr GLfloat kShared[] = {1.5f, 3.5f, 12.5f, 3.5f, 12.5f, 14.5f, 29.5f, 14.5f, 29.5f, 28.5f};
constexpr GLubyte kSharedIndices[] = {0, 1, 1, 2, 2, 3, 3, 4};
constexpr GLfloat kLoops[] = {2.5f, 2.5f, 14.5f, 2.5f, 14.5f, 13.5f, 17.5f, 17.5f, 29.5f, 17.5f, 29.5f, 29.5f};
constexpr GLint kLoopFirsts[] = {0, 3};
constexpr GLsizei kLoopCounts[] = {3, 3};

// Draws with the gl_VertexID program, stippled or not.
void withVertexIds(const Gl& g, bool stippled, const std::function<void()>& draw) {
    const GLuint program = vertexIdProgram(g);
    g.glUseProgram(program);
    if (stippled) g.glEnable(GL_LINE_STIPPLE);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    draw();
    g.glDisableClientState(GL_VERTEX_ARRAY);
    g.glDisable(GL_LINE_STIPPLE);
    g.glUseProgram(0);
    g.glDeleteProgram(program);
}

const std::vector<StippleCase>& cases() {
    // A line from near to far under a frustum, its far end past the right
    // side or inside.
    auto perspective = [](const Gl& g, float farX) {
        g.glMatrixMode(GL_PROJECTION);
        g.glLoadIdentity();
        g.glFrustum(-1, 1, -1, 1, 1, 10);
        g.glLineStipple(1, 0x33CF);
        g.glEnable(GL_LINE_STIPPLE);
        g.glBegin(GL_LINE_STRIP);
        g.glVertex3f(-1.6f, -0.6f, -2);
        g.glVertex3f(farX, 1.5f, -6);
        g.glEnd();
        g.glDisable(GL_LINE_STIPPLE);
    };
    static const std::vector<StippleCase> table = {
        {"a line under a perspective", [=](const Gl& g) { perspective(g, 2.0f); }},
        {"a line under a perspective, clipped by the right side", [=](const Gl& g) { perspective(g, 8.0f); }},
        {"a strip, its flat colours as the provoking vertices give them",
         [](const Gl& g) {
             g.glLineStipple(1, 0x3C7B);
             g.glVertexPointer(2, GL_FLOAT, 0, kShared);
             withVertexIds(g, true, [&] { g.glDrawArrays(GL_LINE_STRIP, 0, 5); });
         }},
        {"indexed segments sharing their ends",
         [](const Gl& g) {
             g.glLineStipple(1, 0x3C7B);
             g.glVertexPointer(2, GL_FLOAT, 0, kShared);
             withVertexIds(g, true, [&] { g.glDrawElements(GL_LINES, 8, GL_UNSIGNED_BYTE, kSharedIndices); });
         }},
        {"two loops of one draw, factor 2",
         [](const Gl& g) {
             g.glLineStipple(2, 0x0F0F);
             g.glVertexPointer(2, GL_FLOAT, 0, kLoops);
             withVertexIds(g, true, [&] { g.glMultiDrawArrays(GL_LINE_LOOP, kLoopFirsts, kLoopCounts, 2); });
         }},
        {"the loops stippled, then the segments unstippled with the same program",
         [](const Gl& g) {
             g.glLineStipple(1, 0x00FF);
             const GLuint program = vertexIdProgram(g);
             g.glUseProgram(program);
             g.glEnableClientState(GL_VERTEX_ARRAY);
             g.glEnable(GL_LINE_STIPPLE);
             g.glVertexPointer(2, GL_FLOAT, 0, kLoops);
             g.glMultiDrawArrays(GL_LINE_LOOP, kLoopFirsts, kLoopCounts, 2);
             g.glDisable(GL_LINE_STIPPLE);
             g.glVertexPointer(2, GL_FLOAT, 0, kShared);
             g.glDrawElements(GL_LINES, 8, GL_UNSIGNED_BYTE, kSharedIndices);
             g.glDisableClientState(GL_VERTEX_ARRAY);
             g.glUseProgram(0);
             g.glDeleteProgram(program);
         }},
    };
    return table;
}

// Geometry shaders that make strips in window coordinates (the vertex's
// position plus offsets in pixels, under the window projection).
constexpr char kPassVertex[] =
    "#version 150 compatibility\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
constexpr char kWhiteFragment[] =
    "#version 150 compatibility\n"
    "void main() { gl_FragColor = vec4(1.0); }\n";
// From each point, a zigzag of three lines, cut, then a strip of two lines
// going up: the count starts again at the cut and at every point.
constexpr char kZigzagGeometry[] =
    "#version 150 compatibility\n"
    "layout(points) in;\n"
    "layout(line_strip, max_vertices = 8) out;\n"
    "vec4 at(float dx, float dy) {\n"
    "    vec4 p = gl_in[0].gl_Position;\n"
    "    return p + vec4(dx * 2.0 / 32.0, dy * 2.0 / 32.0, 0.0, 0.0) * p.w;\n"
    "}\n"
    "void main() {\n"
    "    gl_Position = at(0.0, 0.0); EmitVertex();\n"
    "    gl_Position = at(9.0, 0.0); EmitVertex();\n"
    "    gl_Position = at(9.0, 5.0); EmitVertex();\n"
    "    gl_Position = at(2.0, 11.0); EmitVertex();\n"
    "    EndPrimitive();\n"
    "    gl_Position = at(12.0, 1.0); EmitVertex();\n"
    "    gl_Position = at(14.0, 7.0); EmitVertex();\n"
    "    gl_Position = at(13.0, 12.0); EmitVertex();\n"
    "}\n";
// From each point, a staircase of `pieces` lines emitted in a loop whose
// count a uniform gives (its emits under the loop's predicate).
constexpr char kLoopGeometry[] =
    "#version 150 compatibility\n"
    "layout(points) in;\n"
    "layout(line_strip, max_vertices = 16) out;\n"
    "uniform int pieces;\n"
    "void main() {\n"
    "    vec4 p = gl_in[0].gl_Position;\n"
    "    for (int i = 0; i <= pieces; ++i) {\n"
    "        vec2 step = vec2(3.0 * float(i), (i & 1) == 1 ? 2.0 : 0.0);\n"
    "        gl_Position = p + vec4(step * 2.0 / 32.0, 0.0, 0.0) * p.w;\n"
    "        EmitVertex();\n"
    "    }\n"
    "}\n";

// The zigzags, each point's into the viewport of its primitive's number.
constexpr char kViewportZigzagGeometry[] =
    "#version 150 compatibility\n"
    "#extension GL_ARB_viewport_array : require\n"
    "layout(points) in;\n"
    "layout(line_strip, max_vertices = 8) out;\n"
    "void emit(float dx, float dy) {\n"
    "    vec4 p = gl_in[0].gl_Position;\n"
    "    gl_Position = p + vec4(dx * 2.0 / 32.0, dy * 2.0 / 32.0, 0.0, 0.0) * p.w;\n"
    "    gl_ViewportIndex = gl_PrimitiveIDIn;\n"
    "    EmitVertex();\n"
    "}\n"
    "void main() {\n"
    "    emit(0.0, 0.0); emit(9.0, 0.0); emit(9.0, 5.0); emit(2.0, 11.0);\n"
    "    EndPrimitive();\n"
    "    emit(12.0, 1.0); emit(14.0, 7.0); emit(13.0, 12.0);\n"
    "}\n";

void withGeometry(const Gl& g, const char* geometry, const std::function<void(GLuint)>& draw) {
    const GLuint program = stagesProgram(g, kPassVertex, geometry, kWhiteFragment);
    g.glUseProgram(program);
    g.glEnable(GL_LINE_STIPPLE);
    g.glEnableClientState(GL_VERTEX_ARRAY);
    draw(program);
    g.glDisableClientState(GL_VERTEX_ARRAY);
    g.glDisable(GL_LINE_STIPPLE);
    g.glUseProgram(0);
    g.glDeleteProgram(program);
}

// Points at pixel centres, and at the places a viewport twice as large
// puts at pixel centres.
constexpr GLfloat kPoints[] = {2.5f, 2.5f, 16.5f, 17.5f};
constexpr GLfloat kScaledPoints[] = {1.25f, 1.25f, 6.25f, 8.25f};
constexpr GLfloat kStairPoints[] = {1.5f, 3.5f, 4.5f, 12.5f, 8.5f, 22.5f};
// The first point in viewport 0 (the target), the second in viewport 1,
// twice as large and 16 pixels down and left, which puts it at (2.5, 2.5).
constexpr GLfloat kViewportPoints[] = {16.5f, 17.5f, 9.25f, 9.25f};

const std::vector<StippleCase>& geometryCases() {
    static const std::vector<StippleCase> table = {
        {"zigzags and strips from two points",
         [](const Gl& g) {
             g.glLineStipple(1, 0x3C7B);
             g.glVertexPointer(2, GL_FLOAT, 0, kPoints);
             withGeometry(g, kZigzagGeometry, [&](GLuint) { g.glDrawArrays(GL_POINTS, 0, 2); });
         }},
        {"the zigzags, factor 3, in a viewport twice as large",
         [](const Gl& g) {
             g.glViewport(0, 0, 2 * kSize, 2 * kSize);
             g.glLineStipple(3, 0x0F35);
             g.glVertexPointer(2, GL_FLOAT, 0, kScaledPoints);
             withGeometry(g, kZigzagGeometry, [&](GLuint) { g.glDrawArrays(GL_POINTS, 0, 2); });
             g.glViewport(0, 0, kSize, kSize);
         }},
        {"zigzags into two viewports of different sizes, by the primitive's number",
         [](const Gl& g) {
             g.glViewportIndexedf(1, -16, -16, 2 * kSize, 2 * kSize);
             g.glLineStipple(1, 0x3C7B);
             g.glVertexPointer(2, GL_FLOAT, 0, kViewportPoints);
             withGeometry(g, kViewportZigzagGeometry, [&](GLuint) { g.glDrawArrays(GL_POINTS, 0, 2); });
         }},
        {"staircases emitted in a loop, each invocation its own strip",
         [](const Gl& g) {
             g.glLineStipple(1, 0x6DB7);
             g.glVertexPointer(2, GL_FLOAT, 0, kStairPoints);
             withGeometry(g, kLoopGeometry, [&](GLuint program) {
                 g.glUniform1i(g.glGetUniformLocation(program, "pieces"), 5);
                 g.glDrawArrays(GL_POINTS, 0, 3);
             });
         }},
    };
    return table;
}

void runCases(const std::vector<StippleCase>& table, PeerValues& out) {
    const Gl g;
    for (const StippleCase& c : table)
        dritest::runPixelCase(
            g, kSize,
            [&] {
                windowProjection(g);
                g.glColor4f(1, 1, 1, 1);
                c.draw(g);
            },
            out);
}

void runGeometryTable(PeerValues& out) { runCases(geometryCases(), out); }

void runTable(PeerValues& out) { runCases(cases(), out); }

class LineStipplePeer : public dritest::EglSessionTest {};

TEST_F(LineStipplePeer, PerspectiveAndCopiedLinesLeaveTheirPixelsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runTable, cases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

TEST_F(LineStipplePeer, StripsOfAGeometryShaderLeaveTheirPixelsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runGeometryTable, geometryCases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

// A geometry program that holds so many values at once that its rebuild
// has no registers left for the count: its strip (20 pixels long from the
// first point) goes out unstippled, as the same draw without the stipple
// gives it, and the debug output says so once.
constexpr char kCrowdedGeometry[] =
    "#version 150 compatibility\n"
    "layout(points) in;\n"
    "layout(line_strip, max_vertices = 2) out;\n"
    "uniform vec4 k[56];\n"
    "uniform float zero;\n"
    "void main() {\n"
    "    vec4 p = gl_in[0].gl_Position;\n"
    "    vec4 a[56];\n"
    "    for (int i = 0; i < 56; ++i) a[i] = k[i] * p.x + p.yxwz;\n"
    "    vec4 s = vec4(0.0);\n"
    "    for (int i = 55; i >= 0; --i) s = s * a[i] + a[55 - i].wzyx;\n"
    "    gl_Position = p + s * zero; EmitVertex();\n"
    "    gl_Position = p + vec4(20.0 * 2.0 / 32.0, 0.0, 0.0, 0.0) * p.w + s * zero; EmitVertex();\n"
    "}\n";

int unstippledMessages(const Gl& g) {
    int n = 0;
    GLenum source = 0, type = 0, severity = 0;
    GLuint id = 0;
    GLsizei length = 0;
    char text[512];
    while (g.glGetDebugMessageLog(1, sizeof text, &source, &type, &id, &severity, &length, text) == 1)
        n += id == 4 && type == GL_DEBUG_TYPE_ERROR;
    return n;
}

TEST_F(LineStipplePeer, AGeometryProgramItsRebuildCannotMeasureIsDrawnUnstippled) {
    const dritest::EglApi debugCompat{"compatibility, debug",
                                      EGL_OPENGL_API,
                                      {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                       EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR}};
    ASSERT_TRUE(session->makeCurrent(debugCompat));
    const Gl g;
    g.glEnable(GL_DEBUG_OUTPUT);
    unstippledMessages(g);
    PeerValues runs[2];
    for (int stippled = 0; stippled < 2; ++stippled)
        dritest::runPixelCase(
            g, kSize,
            [&] {
                windowProjection(g);
                g.glColor4f(1, 1, 1, 1);
                g.glLineStipple(1, 0x00FF);
                g.glVertexPointer(2, GL_FLOAT, 0, kPoints);
                withGeometry(g, kCrowdedGeometry, [&](GLuint) {
                    if (!stippled) g.glDisable(GL_LINE_STIPPLE);
                    g.glDrawArrays(GL_POINTS, 0, 1);
                });
            },
            runs[stippled]);
    int white = 0;
    for (size_t k = 1; k + 4 < runs[1].size(); k += 4)
        white += runs[1][k] == 255 && runs[1][k + 1] == 255 && runs[1][k + 2] == 255;
    EXPECT_EQ(white, 20);
    EXPECT_TRUE(runs[1] == runs[0]) << "the stippled draw differs from the unstippled one";
    EXPECT_EQ(unstippledMessages(g), 1);
    g.glDisable(GL_DEBUG_OUTPUT);
}

}  // namespace
