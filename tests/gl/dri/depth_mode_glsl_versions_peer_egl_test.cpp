// The depth texture mode against the language version of the program that
// samples, through libgbm and EGL on the simulated GPU against Mesa's
// llvmpipe in the same run: a comparison of GLSL 1.30 returning a float
// ignores the mode (GL_ALPHA would leave it 0), the vec4 comparisons of
// GLSL 1.20 and fixed-function texturing follow it. The programs take turns
// on one unit and texture, so each draw also checks that the unit follows
// the program made current.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 4;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC1(glTexCoord3f);
    GL_PROC1(glViewport);
    GL_PROC1(glReadPixels);
    GL_PROC1(glGenTextures);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
};

// Each reads the comparison of reference 0.25 against the texture's 0.5,
// which passes (the green, blue and alpha constants of the float form show
// that its other components are the shader's own).
constexpr const char* kFloatComparison =
    "// the version line may follow comments\n"
    "#version 130\n"
    "uniform sampler2DShadow t;\n"
    "void main() { gl_FragColor = vec4(texture(t, vec3(0.5, 0.5, 0.25)), 0.25, 0.5, 0.75); }\n";
constexpr const char* kVectorComparison =
    "#version 120\n"
    "uniform sampler2DShadow t;\n"
    "void main() { gl_FragColor = shadow2D(t, vec3(0.5, 0.5, 0.25)); }\n";

GLuint program(const Gl& g, const char* fragment) {
    const GLuint p = g.glCreateProgram();
    const GLuint s = g.glCreateShader(GL_FRAGMENT_SHADER);
    g.glShaderSource(s, 1, &fragment, nullptr);
    g.glCompileShader(s);
    g.glAttachShader(p, s);
    g.glDeleteShader(s);
    g.glLinkProgram(p);
    return p;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint rb = 0, fb = 0, t = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glViewport(0, 0, kSize, kSize);
    const float depth[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    g.glGenTextures(1, &t);
    g.glBindTexture(GL_TEXTURE_2D, t);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const GLuint programs[2] = {program(g, kFloatComparison), program(g, kVectorComparison)};
    for (const GLuint p : programs) {
        GLint linked = 0;
        g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
        rec.value(linked);
    }
    rec.error();
    // 0 stands for fixed-function texturing.
    const GLuint turns[] = {programs[0], programs[1], programs[0], 0, programs[0]};
    for (const GLenum mode : {GL_ALPHA, GL_LUMINANCE, GL_INTENSITY}) {
        g.glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GLint(mode));
        for (const GLuint p : turns) {
            if (p) {
                g.glUseProgram(p);
            } else {
                g.glUseProgram(0);
                g.glEnable(GL_TEXTURE_2D);
            }
            g.glBegin(GL_QUADS);
            g.glTexCoord3f(0.5f, 0.5f, 0.25f);
            g.glVertex2f(-1, -1);
            g.glVertex2f(1, -1);
            g.glVertex2f(1, 1);
            g.glVertex2f(-1, 1);
            g.glEnd();
            g.glDisable(GL_TEXTURE_2D);
            GLubyte rgba[4] = {};
            g.glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            for (const GLubyte c : rgba) rec.value(c);
        }
        rec.error();
    }
    g.glUseProgram(0);
    for (const GLuint p : programs) g.glDeleteProgram(p);
    g.glDeleteTextures(1, &t);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(1, &rb);
}

class DepthModeGlslVersionsPeer : public dritest::PeerSequenceTest {};

TEST_F(DepthModeGlslVersionsPeer, FloatComparisonsIgnoreTheModeAndOthersFollowItAsOnLlvmpipe) {
    compareWithLlvmpipe(sequence);
}

}  // namespace
