// The depth test of a framebuffer without a depth buffer, through libgbm
// and EGL on the simulated GPU in a compatibility context: GL lets every
// fragment pass, whatever the function, and writes no depth. The draw
// comes after one into a framebuffer whose depth buffer the test rejects
// everything against, so a depth unit left pointing at that buffer would
// reject this draw too (and write into it).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "tests/gl/dri/egl_session.h"

namespace {

constexpr int kSize = 8;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glDepthFunc);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glColor3f);
    GL_PROC1(glVertex3f);
    GL_PROC1(glViewport);
    GL_PROC1(glClear);
    GL_PROC1(glClearColor);
    GL_PROC1(glClearDepth);
    GL_PROC1(glReadPixels);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

class DepthTestWithoutDepthBufferEgl : public dritest::EglSessionTest {
protected:
    GLuint renderbuffer(GLenum format) {
        GLuint r = 0;
        gl.glGenRenderbuffers(1, &r);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, r);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, format, kSize, kSize);
        return r;
    }
    // A green quad over the whole target at depth 0.5.
    void drawQuad() {
        gl.glColor3f(0, 1, 0);
        gl.glBegin(GL_QUADS);
        gl.glVertex3f(-1, -1, 0);
        gl.glVertex3f(1, -1, 0);
        gl.glVertex3f(1, 1, 0);
        gl.glVertex3f(-1, 1, 0);
        gl.glEnd();
    }
    uint32_t pixel(int x, int y) {
        uint8_t p[4] = {};
        gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    Gl gl;
};

TEST_F(DepthTestWithoutDepthBufferEgl, EveryFragmentPassesAndNoDepthIsWritten) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const GLuint colourA = renderbuffer(GL_RGBA8), depthA = renderbuffer(GL_DEPTH_COMPONENT24);
    const GLuint colourB = renderbuffer(GL_RGBA8);
    GLuint withDepth = 0, withoutDepth = 0;
    gl.glGenFramebuffers(1, &withDepth);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, withDepth);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourA);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthA);
    ASSERT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.glGenFramebuffers(1, &withoutDepth);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, withoutDepth);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourB);
    ASSERT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.glViewport(0, 0, kSize, kSize);
    gl.glEnable(GL_DEPTH_TEST);
    const GLenum functions[] = {GL_LESS, GL_NEVER, GL_EQUAL, GL_ALWAYS};
    for (GLenum f : functions) {
        SCOPED_TRACE(f);
        gl.glDepthFunc(f);
        // Depth 0 everywhere in the first framebuffer: a quad at 0.5 fails
        // every function here but GL_ALWAYS.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, withDepth);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClearDepth(0.0);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawQuad();
        EXPECT_EQ(pixel(3, 3), f == GL_ALWAYS ? 0x00FF00FFu : 0u) << "with a depth buffer";
        if (f != GL_ALWAYS) {
            float depth = -1;
            gl.glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            EXPECT_EQ(depth, 0.0f);
        }
        gl.glBindFramebuffer(GL_FRAMEBUFFER, withoutDepth);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        drawQuad();
        EXPECT_EQ(pixel(3, 3), 0x00FF00FFu) << "without a depth buffer";
        EXPECT_EQ(pixel(0, 7), 0x00FF00FFu) << "without a depth buffer";
        // The draw wrote nothing into the other framebuffer's depth.
        if (f != GL_ALWAYS) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, withDepth);
            float depth = -1;
            gl.glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            EXPECT_EQ(depth, 0.0f);
        }
    }
    gl.glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &withDepth);
    gl.glDeleteFramebuffers(1, &withoutDepth);
    const GLuint buffers[] = {colourA, depthA, colourB};
    gl.glDeleteRenderbuffers(3, buffers);
}

}  // namespace
