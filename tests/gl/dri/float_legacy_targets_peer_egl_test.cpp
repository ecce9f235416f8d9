// Float luminance, alpha, luminance-alpha and intensity renderbuffers, single
// and multisampled, through libgbm and EGL on the simulated GPU against
// Mesa's llvmpipe in the same run: what a clear and a drawn quad leave, read
// back through glReadPixels, after a resolving blit for the multisampled ones;
// colours outside 0-1 stay as they were drawn.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 8;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glColor4f);
    GL_PROC1(glRectf);
    GL_PROC1(glShadeModel);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLCLAMPCOLORPROC, glClampColor);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORMMATRIX3X4FVPROC, glUniformMatrix3x4fv);
};

// The colour of each fragment a matrix of three colours times the
// fragment's weights, the form of a colour gradient.
GLuint gradientProgram(const Gl& g) {
    const char* vertex =
        "#version 120\n"
        "varying vec3 weights;\n"
        "void main() { gl_Position = gl_Vertex; weights = gl_Color.rgb; }\n";
    const char* fragment =
        "#version 120\n"
        "uniform mat3x4 colours;\n"
        "varying vec3 weights;\n"
        "void main() { gl_FragColor = colours * weights; }\n";
    const GLuint vs = g.glCreateShader(GL_VERTEX_SHADER), fs = g.glCreateShader(GL_FRAGMENT_SHADER);
    g.glShaderSource(vs, 1, &vertex, nullptr);
    g.glShaderSource(fs, 1, &fragment, nullptr);
    g.glCompileShader(vs);
    g.glCompileShader(fs);
    const GLuint p = g.glCreateProgram();
    g.glAttachShader(p, vs);
    g.glAttachShader(p, fs);
    g.glLinkProgram(p);
    g.glDeleteShader(vs);
    g.glDeleteShader(fs);
    return p;
}

constexpr GLenum kFormats[] = {GL_LUMINANCE16F_ARB,       GL_LUMINANCE32F_ARB,      GL_ALPHA16F_ARB,
                               GL_ALPHA32F_ARB,           GL_INTENSITY16F_ARB,      GL_INTENSITY32F_ARB,
                               GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA32F_ARB};

// The colour renderbuffer and a depth-stencil one beside it (rb[0], rb[1]).
GLuint framebufferOf(const Gl& g, GLenum format, GLsizei samples, GLuint* rb) {
    GLuint fb = 0;
    g.glGenRenderbuffers(2, rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, kSize, kSize);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_STENCIL, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    return fb;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    g.glViewport(0, 0, kSize, kSize);
    g.glClampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
    g.glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    g.glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
    for (const GLenum format : kFormats) {
        for (const GLsizei samples : {0, 4}) {
            GLuint rb[2] = {}, resolveRb[2] = {};
            const GLuint fb = framebufferOf(g, format, samples, rb);
            rec.error();
            rec.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
            // Every component its own value; the quad over the right half.
            g.glClearColor(0.25f, 0.5f, 0.75f, 0.375f);
            g.glClear(GL_COLOR_BUFFER_BIT);
            g.glColor4f(0.125f, 0.625f, 0.875f, 0.5f);
            g.glRectf(0, -1, 1, 1);
            // A triangle over the lower left, its edge through pixels the
            // samples split; flat, in its last vertex's colour.
            g.glShadeModel(GL_FLAT);
            g.glBegin(GL_TRIANGLES);
            g.glColor4f(0.0f, 0.5f, 1.0f, 0.25f);
            g.glVertex2f(-1, -1);
            g.glColor4f(1.0f, 0.0f, 0.5f, 0.75f);
            g.glVertex2f(0.3f, -1);
            g.glColor4f(0.5f, 1.0f, 0.0f, 1.0f);
            g.glVertex2f(-1, 0.3f);
            g.glEnd();
            g.glShadeModel(GL_SMOOTH);
            // A gradient over the upper half: a colour per corner, mixed by
            // the fragment's weights.
            const GLuint program = gradientProgram(g);
            g.glUseProgram(program);
            const float colours[12] = {1, 0, 0.25f, 0.5f, 0, 1, 0.5f, 0.0f, 0.25f, 0, 1, 1};
            g.glUniformMatrix3x4fv(g.glGetUniformLocation(program, "colours"), 1, GL_FALSE, colours);
            g.glBegin(GL_TRIANGLES);
            g.glColor4f(1, 0, 0, 1);
            g.glVertex2f(-1, 0);
            g.glColor4f(0, 1, 0, 1);
            g.glVertex2f(1, 0);
            g.glColor4f(0, 0, 1, 1);
            g.glVertex2f(-1, 1);
            g.glEnd();
            g.glUseProgram(0);
            g.glDeleteProgram(program);
            // Colours outside 0-1 over the upper right corner: a float
            // buffer keeps them, its alpha too, whatever channel holds it.
            g.glColor4f(3.0f, -2.0f, 0.5f, 6.0f);
            g.glRectf(0.5f, 0.5f, 1, 1);
            rec.error();
            GLuint read = fb;
            if (samples) {
                read = framebufferOf(g, format, 0, resolveRb);
                g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
                g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, read);
                g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                rec.error();
            }
            g.glBindFramebuffer(GL_FRAMEBUFFER, read);
            const int points[][2] = {{1, 1}, {kSize - 2, 1}, {2, 2}, {4, 0}, {1, kSize - 2}, {2, 4}, {4, 5}, {6, 6}};
            for (const auto& at : points) {
                float rgba[4] = {-1, -1, -1, -1};
                g.glReadPixels(at[0], at[1], 1, 1, GL_RGBA, GL_FLOAT, rgba);
                for (const float c : rgba) rec.value(c);
                float la[2] = {-1, -1};
                g.glReadPixels(at[0], at[1], 1, 1, GL_LUMINANCE_ALPHA, GL_FLOAT, la);
                for (const float c : la) rec.value(c);
            }
            rec.error();
            g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
            g.glDeleteFramebuffers(1, &fb);
            if (read != fb) g.glDeleteFramebuffers(1, &read);
            g.glDeleteRenderbuffers(2, rb);
            if (resolveRb[0]) g.glDeleteRenderbuffers(2, resolveRb);
        }
    }
}

class FloatLegacyTargetsPeer : public dritest::PeerSequenceTest {};

TEST_F(FloatLegacyTargetsPeer, ClearsAndDrawsReadBackAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

}  // namespace
