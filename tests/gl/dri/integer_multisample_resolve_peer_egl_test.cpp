// Multisample renderbuffers of integer formats (the RGB ones among them,
// which the chip keeps with a fourth channel) resolved by glBlitFramebuffer
// into a single-sample one of the same format and read back as integer
// RGBA, against Mesa's llvmpipe in the same run: cleared, and drawn by a
// program whose output is an integer vector across some pixels' samples.
// Each case records the framebuffers' status, the errors, the values read
// and whether each pixel holds a sample's colour. And the
// multisample textures of the legacy integer formats a compatibility
// context defines.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 4;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glReadPixels);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    GL_PROC(PFNGLCLEARBUFFERIVPROC, glClearBufferiv);
    GL_PROC(PFNGLCLEARBUFFERUIVPROC, glClearBufferuiv);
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
    GL_PROC(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC(PFNGLTEXIMAGE2DMULTISAMPLEPROC, glTexImage2DMultisample);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
};

struct Format {
    GLenum internalFormat;
    bool isSigned;
};

constexpr Format kFormats[] = {
    {GL_RGB8UI, false},  {GL_RGB8I, true},  {GL_RGB16UI, false}, {GL_RGB16I, true},
    {GL_RGB32UI, false}, {GL_RGB32I, true}, {GL_RGBA16I, true},  {GL_RGBA32UI, false},
};

// The two shaders linked, the fragment output "c" at colour 0.
GLuint linked(const Gl& g, const char* vs, const char* fs) {
    const GLuint v = g.glCreateShader(GL_VERTEX_SHADER), f = g.glCreateShader(GL_FRAGMENT_SHADER);
    g.glShaderSource(v, 1, &vs, nullptr);
    g.glShaderSource(f, 1, &fs, nullptr);
    g.glCompileShader(v);
    g.glCompileShader(f);
    const GLuint p = g.glCreateProgram();
    g.glAttachShader(p, v);
    g.glAttachShader(p, f);
    g.glBindFragDataLocation(p, 0, "c");
    g.glLinkProgram(p);
    g.glDeleteShader(v);
    g.glDeleteShader(f);
    return p;
}

GLuint program(const Gl& g, bool isSigned) {
    const char* vs = "#version 130\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const char* fsSigned = "#version 130\nout ivec4 c;\nvoid main() { c = ivec4(-3, 7, -100, 2); }\n";
    const char* fsUnsigned = "#version 130\nout uvec4 c;\nvoid main() { c = uvec4(3u, 7u, 100u, 2u); }\n";
    return linked(g, vs, isSigned ? fsSigned : fsUnsigned);
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    g.glViewport(0, 0, kSize, kSize);
    for (const Format& f : kFormats) {
        GLuint rb[2] = {}, fb[2] = {};
        g.glGenRenderbuffers(2, rb);
        g.glGenFramebuffers(2, fb);
        for (int k = 0; k < 2; ++k) {
            g.glBindRenderbuffer(GL_RENDERBUFFER, rb[k]);
            g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, k ? 0 : 2, f.internalFormat, kSize, kSize);
            g.glBindFramebuffer(GL_FRAMEBUFFER, fb[k]);
            g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[k]);
            rec.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        }
        rec.error();
        const GLint value[4] = {-5, 4, -3, 9};
        const GLuint uvalue[4] = {5, 4, 3, 9};
        const GLint drawnValue[4] = {-3, 7, -100, 2};
        const GLint drawnUvalue[4] = {3, 7, 100, 2};
        for (int drawn = 0; drawn < 2; ++drawn) {
            g.glBindFramebuffer(GL_FRAMEBUFFER, fb[0]);
            if (f.isSigned)
                g.glClearBufferiv(GL_COLOR, 0, value);
            else
                g.glClearBufferuiv(GL_COLOR, 0, uvalue);
            if (drawn) {
                // A slanted edge across the pixels: some have samples on
                // both sides of it.
                const GLuint p = program(g, f.isSigned);
                g.glUseProgram(p);
                g.glBegin(GL_TRIANGLES);
                g.glVertex2f(-1, -1);
                g.glVertex2f(1.3f, -1);
                g.glVertex2f(-1, 0.7f);
                g.glEnd();
                g.glUseProgram(0);
                g.glDeleteProgram(p);
            }
            rec.error();
            g.glBindFramebuffer(GL_READ_FRAMEBUFFER, fb[0]);
            g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb[1]);
            g.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            rec.error();
            g.glBindFramebuffer(GL_FRAMEBUFFER, fb[1]);
            GLint read[kSize * kSize][4] = {};
            g.glReadPixels(0, 0, kSize, kSize, GL_RGBA_INTEGER, f.isSigned ? GL_INT : GL_UNSIGNED_INT, read);
            rec.error();
            // The first pixel (inside the triangle when drawn) as read; every
            // pixel the whole colour one of its samples holds, never a blend
            // of them (which sample a resolve takes is the implementation's).
            for (GLint v : read[0]) rec.value(v);
            const GLint* cleared = f.isSigned ? value : reinterpret_cast<const GLint*>(uvalue);
            const GLint* covered = f.isSigned ? drawnValue : drawnUvalue;
            for (const auto& pixel : read) {
                bool isCleared = true, isCovered = true;
                for (int c = 0; c < 3; ++c) {
                    isCleared = isCleared && pixel[c] == cleared[c];
                    isCovered = isCovered && pixel[c] == covered[c];
                }
                rec.value(isCleared || isCovered);
            }
        }
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(2, fb);
        g.glDeleteRenderbuffers(2, rb);
    }
}

// The alpha, luminance and intensity integer formats are colour-renderable
// in a compatibility context: multisample textures of them are defined, the
// 8-bit signed ones (whose values lie apart from the others) as well.
constexpr GLenum kLegacyFormats[] = {GL_ALPHA8I_EXT,           GL_INTENSITY8I_EXT,        GL_LUMINANCE8I_EXT,
                                     GL_LUMINANCE_ALPHA8I_EXT, GL_ALPHA16UI_EXT,          GL_INTENSITY32I_EXT,
                                     GL_LUMINANCE16UI_EXT,     GL_LUMINANCE_ALPHA32UI_EXT};

void legacyTextures(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    for (const GLenum f : kLegacyFormats) {
        GLuint texture = 0, fb = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
        g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 2, f, kSize, kSize, GL_TRUE);
        rec.error();
        g.glGenFramebuffers(1, &fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
        rec.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(1, &fb);
        g.glDeleteTextures(1, &texture);
    }
}

GLuint fetchProgram(const Gl& g, bool isSigned) {
    const char* vs = "#version 150\nin vec4 p;\nvoid main() { gl_Position = p; }\n";
    const char* fsSigned =
        "#version 150\nuniform isampler2DMS t;\nout ivec4 c;\n"
        "void main() { c = texelFetch(t, ivec2(gl_FragCoord.xy), 1); }\n";
    const char* fsUnsigned =
        "#version 150\nuniform usampler2DMS t;\nout uvec4 c;\n"
        "void main() { c = texelFetch(t, ivec2(gl_FragCoord.xy), 1); }\n";
    return linked(g, vs, isSigned ? fsSigned : fsUnsigned);
}

// Drawn into a multisample texture of the format, then each pixel's second
// sample fetched by a program into a single-sample RGBA target of the
// format's kind and read.
void fetched(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    g.glViewport(0, 0, kSize, kSize);
    for (const Format& f : kFormats) {
        GLuint texture = 0, rb = 0, fb[2] = {};
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture);
        g.glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 2, f.internalFormat, kSize, kSize, GL_TRUE);
        g.glGenFramebuffers(2, fb);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb[0]);
        g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, texture, 0);
        rec.value(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        GLuint p = program(g, f.isSigned);
        g.glUseProgram(p);
        g.glBegin(GL_TRIANGLES);
        g.glVertex2f(-1, -1);
        g.glVertex2f(3, -1);
        g.glVertex2f(-1, 3);
        g.glEnd();
        g.glDeleteProgram(p);
        rec.error();
        g.glGenRenderbuffers(1, &rb);
        g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
        g.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, f.isSigned ? GL_RGBA32I : GL_RGBA32UI, kSize, kSize);
        g.glBindFramebuffer(GL_FRAMEBUFFER, fb[1]);
        g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        p = fetchProgram(g, f.isSigned);
        g.glUseProgram(p);
        g.glBegin(GL_TRIANGLES);
        g.glVertex2f(-1, -1);
        g.glVertex2f(3, -1);
        g.glVertex2f(-1, 3);
        g.glEnd();
        g.glUseProgram(0);
        g.glDeleteProgram(p);
        rec.error();
        GLint read[4] = {-7, -7, -7, -7};
        g.glReadPixels(1, 1, 1, 1, GL_RGBA_INTEGER, f.isSigned ? GL_INT : GL_UNSIGNED_INT, read);
        rec.error();
        for (GLint v : read) rec.value(v);
        g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g.glDeleteFramebuffers(2, fb);
        g.glDeleteRenderbuffers(1, &rb);
        g.glDeleteTextures(1, &texture);
    }
}

class IntegerMultisampleResolvePeer : public dritest::PeerSequenceTest {};

TEST_F(IntegerMultisampleResolvePeer, ResolvedIntegerColoursReadAsOnLlvmpipe) { compareWithLlvmpipe(sequence); }

TEST_F(IntegerMultisampleResolvePeer, FetchedIntegerSamplesReadAsOnLlvmpipe) { compareWithLlvmpipe(fetched); }

TEST_F(IntegerMultisampleResolvePeer, LegacyIntegerFormatsMakeMultisampleTexturesAsOnLlvmpipe) {
    compareWithLlvmpipe(legacyTextures);
}

}  // namespace
