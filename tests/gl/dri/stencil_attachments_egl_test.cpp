// The stencil buffer of a framebuffer object as an application attaches it,
// through libgbm and EGL on the simulated GPU in a compatibility context: a
// packed depth-stencil texture attached for its stencil alone, for both
// halves, and a packed renderbuffer for its stencil alone. Clears and
// stencil-test draws write the stencil half (read back through the
// attachment and again with the image attached for both halves), and the
// depth half keeps what was cleared into it before. With the stencil test
// off, draws neither test nor change the stencil whatever its state says.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"

namespace {

constexpr int kSize = 8;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex3f);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glViewport);
    GL_PROC1(glClear);
    GL_PROC1(glClearDepth);
    GL_PROC1(glClearStencil);
    GL_PROC1(glStencilFunc);
    GL_PROC1(glStencilOp);
    GL_PROC1(glReadPixels);
    GL_PROC1(glClearColor);
    GL_PROC1(glColor3f);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
};

struct Case {
    const char* what;
    bool texture;     // a texture, else a renderbuffer
    GLenum attachAs;  // how the image is attached while stencil is written
};

class StencilAttachmentsEgl : public dritest::EglSessionTest {
protected:
    // Attaches (or with 0, detaches) the image at one point.
    void attach(const Case& c, GLenum point, GLuint image) {
        if (c.texture)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, image, 0);
        else
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, image);
    }
    int stencilAt(int x, int y) {
        uint8_t s = 0;
        gl.glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
        return s;
    }
    Gl gl;
};

TEST_F(StencilAttachmentsEgl, ThePackedImagesStencilHalfTakesClearsAndDraws) {
    const Case cases[] = {
        {"texture attached for its stencil", true, GL_STENCIL_ATTACHMENT},
        {"texture attached for both halves", true, GL_DEPTH_STENCIL_ATTACHMENT},
        {"renderbuffer attached for its stencil", false, GL_STENCIL_ATTACHMENT},
    };
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLuint framebuffer = 0, colour = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGenRenderbuffers(1, &colour);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    gl.glViewport(0, 0, kSize, kSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint image = 0;
        if (c.texture) {
            gl.glGenTextures(1, &image);
            gl.glBindTexture(GL_TEXTURE_2D, image);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kSize, kSize, 0, GL_DEPTH_STENCIL,
                            GL_UNSIGNED_INT_24_8, nullptr);
        } else {
            gl.glGenRenderbuffers(1, &image);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, image);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        }
        // Depth 0.25 and stencil 0x11 through both halves first.
        attach(c, GL_DEPTH_STENCIL_ATTACHMENT, image);
        gl.glClearDepth(0.25);
        gl.glClearStencil(0x11);
        gl.glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        attach(c, GL_DEPTH_STENCIL_ATTACHMENT, 0);

        attach(c, c.attachAs, image);
        ASSERT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        gl.glClearStencil(0x55);
        gl.glClear(GL_STENCIL_BUFFER_BIT);
        EXPECT_EQ(stencilAt(3, 3), 0x55) << "cleared";
        gl.glEnable(GL_STENCIL_TEST);
        gl.glStencilFunc(GL_ALWAYS, 0x21, 0xFF);
        gl.glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        // The left half of the target.
        gl.glBegin(GL_QUADS);
        gl.glVertex3f(-1, -1, 0.5f);
        gl.glVertex3f(0, -1, 0.5f);
        gl.glVertex3f(0, 1, 0.5f);
        gl.glVertex3f(-1, 1, 0.5f);
        gl.glEnd();
        gl.glDisable(GL_STENCIL_TEST);
        EXPECT_EQ(stencilAt(1, 3), 0x21) << "drawn";
        EXPECT_EQ(stencilAt(6, 3), 0x55) << "beside the draw";
        attach(c, c.attachAs, 0);

        attach(c, GL_DEPTH_STENCIL_ATTACHMENT, image);
        EXPECT_EQ(stencilAt(1, 3), 0x21) << "read through both halves";
        float depth = -1;
        gl.glReadPixels(1, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_NEAR(depth, 0.25f, 1e-4f) << "the depth half";
        attach(c, GL_DEPTH_STENCIL_ATTACHMENT, 0);
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        if (c.texture)
            gl.glDeleteTextures(1, &image);
        else
            gl.glDeleteRenderbuffers(1, &image);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(1, &colour);
}

// GL's stencil state stays as the application left it while the test is
// off: a draw then neither fails the test nor changes a stencil value, and
// turning the test on again tests with that state.
TEST_F(StencilAttachmentsEgl, StencilStateOfATestTurnedOffTouchesNothing) {
    struct Off {
        const char* what;
        GLenum func;
        GLint reference;
        GLenum pass;  // the depth-pass operation
    };
    const Off cases[] = {
        {"a function no value passes", GL_EQUAL, 0x07, GL_KEEP},
        {"GL_NEVER", GL_NEVER, 0x07, GL_KEEP},
        {"an operation that would write", GL_ALWAYS, 0x07, GL_REPLACE},
        {"both", GL_NOTEQUAL, 0x55, GL_INVERT},
    };
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    GLuint framebuffer = 0, images[2] = {};
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGenRenderbuffers(2, images);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, images[0]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, images[0]);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, images[1]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, images[1]);
    ASSERT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.glViewport(0, 0, kSize, kSize);
    auto fullQuad = [&](float red) {
        gl.glColor3f(red, 1.0f, 0.0f);
        gl.glBegin(GL_QUADS);
        gl.glVertex3f(-1, -1, 0.5f);
        gl.glVertex3f(1, -1, 0.5f);
        gl.glVertex3f(1, 1, 0.5f);
        gl.glVertex3f(-1, 1, 0.5f);
        gl.glEnd();
    };
    auto redAt = [&](int x, int y) {
        uint8_t p[4] = {};
        gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return int(p[0]);
    };
    for (const Off& c : cases) {
        SCOPED_TRACE(c.what);
        gl.glClearColor(0, 0, 0, 0);
        gl.glClearStencil(0x55);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The state is set with the test on, then the test goes off.
        gl.glEnable(GL_STENCIL_TEST);
        gl.glStencilFunc(c.func, c.reference, 0xFF);
        gl.glStencilOp(GL_KEEP, GL_KEEP, c.pass);
        gl.glDisable(GL_STENCIL_TEST);
        fullQuad(1.0f);
        EXPECT_EQ(redAt(2, 5), 255) << "drawn with the test off";
        EXPECT_EQ(stencilAt(2, 5), 0x55) << "the stencil kept";
        // On again: the same state tests (0x55 fails each function here
        // but GL_ALWAYS, which writes).
        gl.glEnable(GL_STENCIL_TEST);
        fullQuad(0.0f);
        gl.glDisable(GL_STENCIL_TEST);
        const bool passes = c.func == GL_ALWAYS;
        EXPECT_EQ(redAt(2, 5), passes ? 0 : 255) << "drawn with the test on";
        EXPECT_EQ(stencilAt(2, 5), passes ? 0x07 : 0x55) << "the stencil after the test";
    }
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glStencilFunc(GL_ALWAYS, 0, 0xFF);
    gl.glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    gl.glDeleteRenderbuffers(2, images);
}

}  // namespace
