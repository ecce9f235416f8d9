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

void runTable(PeerValues& out) {
    const Gl g;
    for (const StippleCase& c : cases())
        dritest::runPixelCase(
            g, kSize,
            [&] {
                windowProjection(g);
                g.glColor4f(1, 1, 1, 1);
                c.draw(g);
            },
            out);
}

class LineStipplePeer : public dritest::EglSessionTest {};

TEST_F(LineStipplePeer, PerspectiveAndCopiedLinesLeaveTheirPixelsAsLlvmpipe) {
    for (const std::string& problem : dritest::pixelTableAgainstLlvmpipe(
             runTable, cases(), kSize, [&] { return session->makeCurrent(dritest::kEglCompat); }))
        ADD_FAILURE() << problem;
}

}  // namespace
