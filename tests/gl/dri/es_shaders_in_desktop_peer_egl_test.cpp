// GL ES shaders in a desktop context, through libgbm and EGL on the
// simulated GPU against Mesa's llvmpipe in the same run: programs of GLSL ES
// 3.10 and 3.00, and a GLSL 1.30 one that enables the GL ES 3.1
// compatibility extension for the built-ins it brings (mix() chosen by a
// boolean among integers, gl_HelperInvocation, gl_MaxSamples), draw the
// same colours on both.
#include <GL/gl.h>
#include <GL/glext.h>

#include <utility>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/framebuffer_procs.h"
#include "tests/gl/dri/peer_sequence.h"

namespace {

using dritest::PeerValues;

constexpr int kSize = 4;

struct Gl : dritest::FramebufferProcs {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glReadPixels);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glDrawArrays);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDELETEBUFFERSPROC, glDeleteBuffers);
    GL_PROC(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays);
    GL_PROC(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray);
    GL_PROC(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray);
    GL_PROC(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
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
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
};

struct Pair {
    const char* vertex;
    const char* fragment;
};

// Each program colours the rectangle by its uniform `pick` (0 or 1); the
// helper invocations' red never reaches a pixel.
constexpr Pair kPrograms[] = {
    {"#version 310 es\n"
     "in vec4 p;\n"
     "void main() { gl_Position = p; }\n",
     "#version 310 es\n"
     "precision highp float;\n"
     "uniform bool pick;\n"
     "out vec4 colour;\n"
     "void main() {\n"
     "    int a = mix(3, 7, pick);\n"
     "    colour = gl_HelperInvocation ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, float(a) / 7.0, 0.25, 1.0);\n"
     "}\n"},
    {"#version 300 es\n"
     "in vec4 p;\n"
     "void main() { gl_Position = p; }\n",
     "#version 300 es\n"
     "precision mediump float;\n"
     "uniform bool pick;\n"
     "out vec4 colour;\n"
     "void main() { colour = pick ? vec4(0.0, 0.0, 1.0, 1.0) : vec4(0.5, 0.5, 0.0, 1.0); }\n"},
    {"#version 130\n"
     "in vec4 p;\n"
     "void main() { gl_Position = p; }\n",
     "#version 130\n"
     "#extension GL_ARB_ES3_1_compatibility : require\n"
     "uniform bool pick;\n"
     "void main() {\n"
     "    int a = mix(2, 4, pick);\n"
     "    bvec2 b = mix(bvec2(false, true), bvec2(true, false), bvec2(pick));\n"
     "    gl_FragColor = gl_HelperInvocation ? vec4(1.0, 0.0, 0.0, 1.0)\n"
     "                                       : vec4(float(b.x), float(a) / 4.0, float(gl_MaxSamples > 0), 1.0);\n"
     "}\n"},
};

GLuint program(const Gl& g, const Pair& pair) {
    const GLuint p = g.glCreateProgram();
    for (const auto& [type, text] :
         {std::pair{GLenum(GL_VERTEX_SHADER), pair.vertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), pair.fragment}}) {
        const GLuint s = g.glCreateShader(type);
        g.glShaderSource(s, 1, &text, nullptr);
        g.glCompileShader(s);
        g.glAttachShader(p, s);
        g.glDeleteShader(s);
    }
    g.glBindAttribLocation(p, 0, "p");
    g.glLinkProgram(p);
    return p;
}

void sequence(PeerValues& out) {
    const Gl g;
    dritest::PeerRecorder rec{g.glGetError, out};
    GLuint rb = 0, fb = 0, vbo = 0, vao = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glViewport(0, 0, kSize, kSize);
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    g.glGenVertexArrays(1, &vao);
    g.glBindVertexArray(vao);
    g.glGenBuffers(1, &vbo);
    g.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    g.glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    g.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.glEnableVertexAttribArray(0);
    rec.error();
    for (const Pair& pair : kPrograms) {
        const GLuint p = program(g, pair);
        GLint linked = 0;
        g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
        rec.value(linked);
        rec.ruleValue(linked, GL_TRUE);
        g.glUseProgram(p);
        for (const GLint pick : {0, 1}) {
            g.glUniform1i(g.glGetUniformLocation(p, "pick"), pick);
            g.glClearColor(0, 0, 0, 0);
            g.glClear(GL_COLOR_BUFFER_BIT);
            g.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            GLubyte rgba[4] = {};
            g.glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            for (const GLubyte c : rgba) rec.value(c);
        }
        rec.error();
        g.glUseProgram(0);
        g.glDeleteProgram(p);
    }
    g.glDeleteBuffers(1, &vbo);
    g.glBindVertexArray(0);
    g.glDeleteVertexArrays(1, &vao);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(1, &rb);
}

class EsShadersInDesktopPeer : public dritest::PeerSequenceTest {};

TEST_F(EsShadersInDesktopPeer, DrawTheColoursLlvmpipeDraws) { compareWithLlvmpipe(sequence); }

}  // namespace
