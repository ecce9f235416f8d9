// The alpha test beside integer colour targets, through libgbm and EGL on
// the simulated GPU against Mesa's llvmpipe in the same run: with draw
// buffer zero of an integer format every fragment passes whatever the
// function and reference (and blending stays off), while a normalized target
// drawn by the same program state still tests its alpha. Each case records
// the colour left at the centre of the target.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 8;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glAlphaFunc);
    GL_PROC1(glBlendFunc);
    GL_PROC1(glViewport);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM4UIVPROC, glUniform4uiv);
    GL_PROC(PFNGLUNIFORM4IVPROC, glUniform4iv);
    GL_PROC(PFNGLUNIFORM4FVPROC, glUniform4fv);
    GL_PROC(PFNGLCLEARBUFFERUIVPROC, glClearBufferuiv);
    GL_PROC(PFNGLCLEARBUFFERIVPROC, glClearBufferiv);
    GL_PROC(PFNGLCLEARBUFFERFVPROC, glClearBufferfv);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
};

enum class Kind { Unsigned, Signed, Normalized };

struct Case {
    GLenum internalFormat;
    Kind kind;
    GLenum func;
    float reference;
    bool blend;
};

constexpr Case kCases[] = {
    {GL_RGBA8UI, Kind::Unsigned, GL_NEVER, 0.0f, false}, {GL_RGBA8UI, Kind::Unsigned, GL_EQUAL, 0.25f, true},
    {GL_RGBA16I, Kind::Signed, GL_LESS, 0.0f, false},    {GL_RGBA32UI, Kind::Unsigned, GL_GREATER, 1.0f, true},
    {GL_RGBA8, Kind::Normalized, GL_NEVER, 0.0f, false}, {GL_RGBA8, Kind::Normalized, GL_GREATER, 0.25f, false},
    {GL_RGBA8, Kind::Normalized, GL_LESS, 0.25f, false},
};

const char* fragmentOf(Kind k) {
    switch (k) {
    case Kind::Unsigned:
        return "#version 130\nuniform uvec4 colour;\nout uvec4 result;\nvoid main() { result = colour; }\n";
    case Kind::Signed:
        return "#version 130\nuniform ivec4 colour;\nout ivec4 result;\nvoid main() { result = colour; }\n";
    default: return "#version 130\nuniform vec4 colour;\nout vec4 result;\nvoid main() { result = colour; }\n";
    }
}

GLuint program(const Gl& g, Kind k) {
    const char* vertex = "#version 130\nvoid main() { gl_Position = gl_Vertex; }\n";
    const char* fragment = fragmentOf(k);
    const GLuint vs = g.glCreateShader(GL_VERTEX_SHADER), fs = g.glCreateShader(GL_FRAGMENT_SHADER);
    g.glShaderSource(vs, 1, &vertex, nullptr);
    g.glShaderSource(fs, 1, &fragment, nullptr);
    g.glCompileShader(vs);
    g.glCompileShader(fs);
    const GLuint p = g.glCreateProgram();
    g.glAttachShader(p, vs);
    g.glAttachShader(p, fs);
    g.glLinkProgram(p);
    GLint ok = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    g.glViewport(0, 0, kSize, kSize);
    for (const Case& c : kCases) {
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        const GLenum format = c.kind == Kind::Normalized ? GL_RGBA : GL_RGBA_INTEGER;
        g.glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, kSize, kSize, 0, format, GL_UNSIGNED_BYTE, nullptr);
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const GLuint p = program(g, c.kind);
        g.glUseProgram(p);
        const GLint at = g.glGetUniformLocation(p, "colour");
        const GLuint unsignedColour[4] = {5, 4, 3, 2};
        const GLint signedColour[4] = {5, 4, 3, 2};
        const GLfloat floatColour[4] = {0.5f, 0.25f, 0.75f, 0.5f};
        const GLuint clearUnsigned[4] = {1, 1, 1, 1};
        const GLint clearSigned[4] = {1, 1, 1, 1};
        const GLfloat clearFloat[4] = {0, 0, 0, 0};
        switch (c.kind) {
        case Kind::Unsigned:
            g.glUniform4uiv(at, 1, unsignedColour);
            g.glClearBufferuiv(GL_COLOR, 0, clearUnsigned);
            break;
        case Kind::Signed:
            g.glUniform4iv(at, 1, signedColour);
            g.glClearBufferiv(GL_COLOR, 0, clearSigned);
            break;
        case Kind::Normalized:
            g.glUniform4fv(at, 1, floatColour);
            g.glClearBufferfv(GL_COLOR, 0, clearFloat);
            break;
        }
        g.glEnable(GL_ALPHA_TEST);
        g.glAlphaFunc(c.func, c.reference);
        if (c.blend) {
            g.glEnable(GL_BLEND);
            g.glBlendFunc(GL_ONE, GL_ONE);
        }
        g.glBegin(GL_QUADS);
        g.glVertex2f(-1, -1);
        g.glVertex2f(1, -1);
        g.glVertex2f(1, 1);
        g.glVertex2f(-1, 1);
        g.glEnd();
        g.glDisable(GL_BLEND);
        g.glDisable(GL_ALPHA_TEST);
        rec.error();
        if (c.kind == Kind::Normalized) {
            GLubyte pixel[4] = {};
            g.glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            for (GLubyte v : pixel) rec.value(v);
        } else {
            GLint pixel[4] = {};
            g.glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA_INTEGER, GL_INT, pixel);
            for (GLint v : pixel) rec.value(v);
        }
        rec.error();
        g.glUseProgram(0);
        g.glDeleteProgram(p);
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteTextures(1, &texture);
    }
}

class IntegerTargetAlphaTestPeer : public dritest::PeerSequenceTest {};

TEST_F(IntegerTargetAlphaTestPeer, IntegerDrawBufferZeroPassesTheAlphaTestAsOnLlvmpipe) {
    compareWithLlvmpipe(sequence);
}

}  // namespace
