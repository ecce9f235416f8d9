// A point sprite drawn with a GLSL program in a compatibility context,
// through libgbm and EGL on the simulated GPU against Mesa's llvmpipe in the
// same run: with GL_COORD_REPLACE on a unit, the texture coordinate the
// fragment code reads across the point is the point's own coordinate, not
// the value the vertex code wrote; without it, the vertex code's value. The
// sequence records the first two components (the ones the replacement
// gives) across the point.
#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>
#include <utility>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"
#include "tests/gl/dri/framebuffer_procs.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 32;

struct Gl : dritest::FramebufferProcs {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

constexpr const char* kVertex = R"(#version 130
in vec3 position;
void main() {
    gl_Position = vec4(position, 1.0);
    gl_PointSize = 16.0;
    gl_TexCoord[0] = vec4(0.25, 0.75, 0.0, 1.0);
}
)";

// The texture coordinate comes only from the replacement.
constexpr const char* kVertexWithoutCoordinates = R"(#version 130
in vec3 position;
void main() {
    gl_Position = vec4(position, 1.0);
    gl_PointSize = 16.0;
}
)";

constexpr const char* kFragment = R"(#version 130
void main() { gl_FragColor = vec4(gl_TexCoord[0].xy, 0.0, 1.0); }
)";

GLuint program(const Gl& g, const char* vertex) {
    const GLuint p = g.glCreateProgram();
    for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
        const GLuint s = g.glCreateShader(type);
        g.glShaderSource(s, 1, &text, nullptr);
        g.glCompileShader(s);
        g.glAttachShader(p, s);
        g.glDeleteShader(s);
    }
    g.glBindAttribLocation(p, 0, "position");
    g.glLinkProgram(p);
    GLint ok = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

// Without the replacement the vertex code's value, where it writes one.
void spriteCoordinates(PeerValues& out, const char* vertex, std::initializer_list<GLint> replaces) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    const dritest::FboTarget<Gl> target(g, kSize, kSize);
    rec.value(target.complete());
    g.glViewport(0, 0, kSize, kSize);
    const GLuint p = program(g, vertex);
    rec.value(p != 0);
    g.glUseProgram(p);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    GLuint vertices = 0;
    g.glGenBuffers(1, &vertices);
    g.glBindBuffer(GL_ARRAY_BUFFER, vertices);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof centre, centre, GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    g.glEnable(GL_PROGRAM_POINT_SIZE);
    g.glEnable(GL_POINT_SPRITE);
    for (const GLint replace : replaces) {
        g.glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, replace);
        g.glClearColor(0, 0, 1, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glDrawArrays(GL_POINTS, 0, 1);
        rec.error();
        // Across the point's middle row and down its middle column.
        for (const auto& [x, y] : {std::pair{9, 16}, {14, 16}, {21, 16}, {16, 10}, {16, 22}}) {
            GLubyte pixel[4] = {};
            g.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            rec.value(pixel[0]);
            rec.value(pixel[1]);
        }
    }
    g.glDisable(GL_POINT_SPRITE);
    g.glDeleteBuffers(1, &vertices);
    g.glDeleteProgram(p);
}

class PointSpriteProgramPeer : public dritest::PeerSequenceTest {};

TEST_F(PointSpriteProgramPeer, ReplacedCoordinatesAreThePointsAsOnLlvmpipe) {
    compareWithLlvmpipe([](PeerValues& out) { spriteCoordinates(out, kVertex, {GL_TRUE, GL_FALSE}); });
}

// A fragment program reading a texture coordinate the vertex code never
// writes still reads the point's coordinate in its place.
TEST_F(PointSpriteProgramPeer, CoordinatesOnlyTheReplacementGivesAreThePoints) {
    compareWithLlvmpipe([](PeerValues& out) { spriteCoordinates(out, kVertexWithoutCoordinates, {GL_TRUE}); });
}

}  // namespace
