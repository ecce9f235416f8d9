// The commands a draw test makes its GLSL programs and buffers with and
// draws and reads back with, taken from the current context, and the helpers
// that make programs and buffers. A test's own command table derives from it
// and adds the commands only it uses; its fixture derives from GlslDrawTest,
// which opens the window.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <memory>
#include <utility>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace dritest {

struct GlslDrawProcs {
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glGetShaderiv);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glTransformFeedbackVaryings);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glGetProgramiv);
    GL_PROC1(glGenBuffers);
    GL_PROC1(glBindBuffer);
    GL_PROC1(glBufferData);
    GL_PROC1(glGenVertexArrays);
    GL_PROC1(glBindVertexArray);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glGetError);
    GL_PROC1(glUseProgram);
    GL_PROC1(glBindBufferBase);
    GL_PROC1(glVertexAttribPointer);
    GL_PROC1(glEnableVertexAttribArray);
    GL_PROC1(glClear);
    GL_PROC1(glDrawArrays);
    GL_PROC1(glFinish);
    GL_PROC1(glReadPixels);

    // The shader compiled from the text; 0 when it did not compile.
    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        return ok ? s : 0;
    }
    // The two shaders linked, capturing the varying named `captured` when
    // one is; 0 when a step failed.
    GLuint program(const char* vertex, const char* fragment, const char* captured = nullptr) const {
        const GLuint vs = shader(GL_VERTEX_SHADER, vertex), fs = shader(GL_FRAGMENT_SHADER, fragment);
        if (!vs || !fs) return 0;
        const GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        if (captured) glTransformFeedbackVaryings(p, 1, &captured, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
    // A new buffer bound to the target, holding the bytes given.
    GLuint buffer(GLenum target, GLsizeiptr size, const void* data) const {
        GLuint b = 0;
        glGenBuffers(1, &b);
        glBindBuffer(target, b);
        glBufferData(target, size, data, GL_DYNAMIC_DRAW);
        return b;
    }
};

// A window with a context of the API current, the test's command table made
// in it, a vertex array bound and the viewport and clear colour set.
template <typename Procs>
class GlslDrawTest : public EglSessionTest {
protected:
    // Called from the test's SetUp; a failed step stops the test.
    void openWindow(const EglApi& api, GLsizei width, GLsizei height, float clearAlpha) {
        window = std::make_unique<EglWindow>(*session);
        ASSERT_TRUE(window->open(api));
        ASSERT_NE(EglSession::current(), nullptr);
        g = std::make_unique<Procs>();
        GLuint vao = 0;
        g->glGenVertexArrays(1, &vao);
        g->glBindVertexArray(vao);
        g->glViewport(0, 0, width, height);
        g->glClearColor(0, 0, 0, clearAlpha);
    }
    void TearDown() override {
        g.reset();
        window.reset();
        EglSessionTest::TearDown();
    }

    // The stages' shaders linked into a program with generic attribute 0
    // named "position"; 0 (and a failed expectation with the link's log)
    // when a shader did not compile or the link failed.
    GLuint linkStages(const std::vector<std::pair<GLenum, const char*>>& stages) const {
        const GLuint p = g->glCreateProgram();
        for (const auto& [type, text] : stages) {
            const GLuint s = g->shader(type, text);
            if (!s) return 0;
            g->glAttachShader(p, s);
        }
        g->glBindAttribLocation(p, 0, "position");
        g->glLinkProgram(p);
        GLint ok = 0;
        g->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char log[512] = {};
        g->glGetProgramInfoLog(p, sizeof log, nullptr, log);
        EXPECT_EQ(ok, 1) << log;
        return ok ? p : 0;
    }

    std::unique_ptr<EglWindow> window;
    std::unique_ptr<Procs> g;
};

}  // namespace dritest
