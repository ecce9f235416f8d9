// The value a failed depth comparison gives (GL_TEXTURE_COMPARE_FAIL_VALUE_ARB)
// through libgbm and EGL on the simulated GPU: a depth texture compared
// through the fixed-function texture stage, each compare function against
// stored depths on either side of the reference. llvmpipe has no such value,
// so the expectation is GL's rule: 1 where the comparison passes, the fail
// value where it fails.
#include <GL/gl.h>
#include <GL/glext.h>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/framebuffer_procs.h"

namespace {

constexpr int kSize = 4;

struct Gl : dritest::FramebufferProcs {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterf);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glTexCoord3f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glReadPixels);
};

using ShadowFailValue = dritest::EglSessionTest;

TEST_F(ShadowFailValue, AFailedComparisonGivesTheFailValue) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLuint rb = 0, fb = 0, texture = 0;
    g.glGenRenderbuffers(1, &rb);
    g.glBindRenderbuffer(GL_RENDERBUFFER, rb);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    g.glGenFramebuffers(1, &fb);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    g.glViewport(0, 0, kSize, kSize);
    // The left column of texels below the reference 0.5, the right above.
    const GLfloat depths[2] = {0.25f, 0.75f};
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 2, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    g.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FAIL_VALUE_ARB, 0.4f);
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const struct {
        GLenum func;
        bool leftPasses, rightPasses;  // reference 0.5 against 0.25 and 0.75
    } cases[] = {
        {GL_NEVER, false, false}, {GL_ALWAYS, true, true},  {GL_LESS, false, true},
        {GL_GEQUAL, true, false}, {GL_EQUAL, false, false}, {GL_NOTEQUAL, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GLint(c.func));
        g.glClearColor(0, 0, 0, 1);
        g.glClear(GL_COLOR_BUFFER_BIT);
        g.glEnable(GL_TEXTURE_2D);
        g.glBegin(GL_QUADS);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& v : corners) {
            g.glTexCoord3f(v[0], v[1], 0.5f);
            g.glVertex2f(v[0] * 2 - 1, v[1] * 2 - 1);
        }
        g.glEnd();
        g.glDisable(GL_TEXTURE_2D);
        EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        GLubyte row[kSize * 4] = {};
        g.glReadPixels(0, 1, kSize, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
        const int fail = int(0.4f * 255.0f);
        const int left = c.leftPasses ? 255 : fail, right = c.rightPasses ? 255 : fail;
        EXPECT_NEAR(row[0], left, 1);
        EXPECT_NEAR(row[(kSize - 1) * 4], right, 1);
    }
    g.glDeleteTextures(1, &texture);
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fb);
    g.glDeleteRenderbuffers(1, &rb);
}

}  // namespace
