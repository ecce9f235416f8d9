// Contexts made one after the other on one EGL display, through libgbm and
// EGL with the shader back end and the simulated GPU running every draw. The
// contexts of a display share its screen, its GL device and the chip, whose
// registers keep what the context before wrote: each later context's first
// draw must draw as the first context's did, with the earlier context alive
// or destroyed. Also the order of a pending glBegin/glEnd batch against the
// commands after it that read or write the framebuffer, and a fence of one
// context waited on the GPU by another that shares its objects.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/fbo_target.h"

namespace {

constexpr int kWidth = 64, kHeight = 32;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glViewport);
    GL_PROC1(glClearColor);
    GL_PROC1(glClear);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glColor3f);
    GL_PROC1(glVertex2f);
    GL_PROC1(glFinish);
    GL_PROC1(glReadPixels);
    GL_PROC1(glNewList);
    GL_PROC1(glEndList);
    GL_PROC1(glCallList);
    GL_PROC1(glGenLists);
    GL_PROC1(glRenderMode);
    GL_PROC1(glFeedbackBuffer);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glGenRenderbuffers);
    GL_PROC1(glBindRenderbuffer);
    GL_PROC1(glDeleteRenderbuffers);
    GL_PROC1(glRenderbufferStorage);
    GL_PROC1(glFramebufferRenderbuffer);
    GL_PROC1(glCheckFramebufferStatus);
    GL_PROC1(glBlitFramebuffer);
    GL_PROC1(glCopyPixels);
    GL_PROC1(glRasterPos2i);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexEnvi);
    GL_PROC1(glTexCoord2f);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glEnable);
    GL_PROC1(glDisable);
    GL_PROC1(glFenceSync);
    GL_PROC1(glWaitSync);
    GL_PROC1(glDeleteSync);
    GL_PROC1(glFlush);
};

using Pixels = std::vector<uint32_t>;

Pixels readPixels(const Gl& gl) {
    Pixels pixels(kWidth * kHeight, 0xDEADBEEFu);
    gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The pixel at (x, y), bottom-up, as 0xAABBGGRR.
uint32_t at(const Pixels& p, int x, int y) { return p[size_t(y) * kWidth + size_t(x)]; }

constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

// A colour framebuffer object of the target's size bound for the draws.
struct Target : dritest::FboTarget<Gl> {
    explicit Target(const Gl& gl) : FboTarget(gl, kWidth, kHeight) {}
};

// A quad of the colour over the whole target, by glBegin/glEnd.
void quad(const Gl& gl, float r, float g, float b) {
    gl.glBegin(GL_QUADS);
    gl.glColor3f(r, g, b);
    gl.glVertex2f(-1, -1);
    gl.glVertex2f(1, -1);
    gl.glVertex2f(1, 1);
    gl.glVertex2f(-1, 1);
    gl.glEnd();
}

// How each context draws its green quad first.
enum class Road { Immediate, CallList };

// Clears to red, draws the green quad and reads the target back.
Pixels clearAndDraw(const Gl& gl, Road road) {
    gl.glViewport(0, 0, kWidth, kHeight);
    gl.glClearColor(1, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    if (road == Road::Immediate) {
        quad(gl, 0, 1, 0);
    } else {
        const GLuint list = gl.glGenLists(1);
        gl.glNewList(list, GL_COMPILE);
        quad(gl, 0, 1, 0);
        gl.glEndList();
        gl.glCallList(list);
    }
    gl.glFinish();
    return readPixels(gl);
}

void expectGreen(const Pixels& p) {
    EXPECT_EQ(at(p, 0, 0), kGreen);
    EXPECT_EQ(at(p, kWidth / 2, kHeight / 2), kGreen);
    EXPECT_EQ(at(p, kWidth - 1, kHeight - 1), kGreen);
}

using SharedDisplayEgl = dritest::EglSessionTest;

// Three contexts of one display, each drawing the same fixed-function quad
// first and then once more.
TEST_F(SharedDisplayEgl, EveryLaterContextsFirstDrawDrawsAsTheFirstContextsDid) {
    struct Case {
        const char* what;
        bool keepEarlier;
        Road road;
    };
    const Case cases[] = {
        {"earlier contexts destroyed, glBegin/glEnd", false, Road::Immediate},
        {"earlier contexts alive, glBegin/glEnd", true, Road::Immediate},
        {"earlier contexts destroyed, glCallList", false, Road::CallList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int context = 0; context < 3; ++context) {
            SCOPED_TRACE(context);
            ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat, c.keepEarlier));
            Gl gl;
            Target target(gl);
            ASSERT_TRUE(target.complete());
            expectGreen(clearAndDraw(gl, c.road));
            expectGreen(clearAndDraw(gl, c.road));
            EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
        }
        session->release();
    }
}

// The feedback of a later context's first draw: the window positions and the
// colour, not NaN and zero.
TEST_F(SharedDisplayEgl, ALaterContextsFirstFeedbackDrawGivesThePositionsAndColours) {
    for (int context = 0; context < 3; ++context) {
        SCOPED_TRACE(context);
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        Gl gl;
        Target target(gl);
        ASSERT_TRUE(target.complete());
        // A draw first, as an application's frame before it picks.
        expectGreen(clearAndDraw(gl, Road::Immediate));
        std::vector<GLfloat> buffer(64, -7.0f);
        gl.glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
        gl.glRenderMode(GL_FEEDBACK);
        gl.glBegin(GL_TRIANGLES);
        gl.glColor3f(0, 0, 1);
        gl.glVertex2f(-1, -1);
        gl.glVertex2f(1, -1);
        gl.glVertex2f(1, 1);
        gl.glEnd();
        const GLint written = gl.glRenderMode(GL_RENDER);
        // The polygon token, its count, three vertices of x y z r g b a.
        ASSERT_EQ(written, 2 + 3 * 7);
        EXPECT_EQ(buffer[0], GLfloat(GL_POLYGON_TOKEN));
        EXPECT_EQ(buffer[1], 3.0f);
        const GLfloat want[3][2] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}};
        for (int v = 0; v < 3; ++v) {
            const GLfloat* f = &buffer[size_t(2 + 7 * v)];
            EXPECT_FLOAT_EQ(f[0], want[v][0]) << v;
            EXPECT_FLOAT_EQ(f[1], want[v][1]) << v;
            EXPECT_FLOAT_EQ(f[3], 0.0f) << v;
            EXPECT_FLOAT_EQ(f[5], 1.0f) << v;
            EXPECT_FLOAT_EQ(f[6], 1.0f) << v;
        }
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A glBegin/glEnd draw left pending, then a command that reads or writes the
// framebuffer: the draw comes first, as it was called first.
TEST_F(SharedDisplayEgl, APendingBatchIsDrawnBeforeTheCommandAfterIt) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl gl;
    Target target(gl);
    ASSERT_TRUE(target.complete());
    gl.glViewport(0, 0, kWidth, kHeight);
    const auto redTarget = [&gl] {
        gl.glClearColor(1, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glFinish();
    };

    // The quad, then a blue clear: blue.
    redTarget();
    quad(gl, 0, 1, 0);
    gl.glClearColor(0, 0, 1, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glFinish();
    Pixels p = readPixels(gl);
    EXPECT_EQ(at(p, 0, 0), kBlue);
    EXPECT_EQ(at(p, kWidth / 2, kHeight / 2), kBlue);

    // The quad, then a read with no flush between: the read sees it.
    redTarget();
    quad(gl, 0, 1, 0);
    p = readPixels(gl);
    EXPECT_EQ(at(p, kWidth / 2, kHeight / 2), kGreen);

    // A blit to a second target and a copy of pixels: both copy the quad.
    {
        Target second(gl);
        ASSERT_TRUE(second.complete());
        gl.glClearColor(1, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target.name());
        redTarget();
        quad(gl, 0, 1, 0);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, target.name());
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, second.name());
        gl.glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, second.name());
        p = readPixels(gl);
        EXPECT_EQ(at(p, kWidth / 2, kHeight / 2), kGreen) << "blit";
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.name());
    redTarget();
    // The left half green, then its copy over the right half.
    gl.glBegin(GL_QUADS);
    gl.glColor3f(0, 1, 0);
    gl.glVertex2f(-1, -1);
    gl.glVertex2f(0, -1);
    gl.glVertex2f(0, 1);
    gl.glVertex2f(-1, 1);
    gl.glEnd();
    gl.glRasterPos2i(0, -1);
    gl.glCopyPixels(0, 0, kWidth / 2, kHeight, GL_COLOR);
    p = readPixels(gl);
    EXPECT_EQ(at(p, kWidth / 4, kHeight / 2), kGreen);
    EXPECT_EQ(at(p, 3 * kWidth / 4, kHeight / 2), kGreen) << "copy";
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

// Context A draws into a texture and places a fence; context B, sharing
// A's objects, waits for the fence on the GPU (the wait reaches the kernel
// queued on the GPU, not on the CPU) and then draws the texture: B's draw
// shows what A drew.
TEST_F(SharedDisplayEgl, AFenceWaitedOnTheGpuOrdersTwoContextsDraws) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    Gl a;
    GLuint texture = 0, drawn = 0;
    a.glGenTextures(1, &texture);
    a.glBindTexture(GL_TEXTURE_2D, texture);
    a.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    a.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    a.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    a.glGenFramebuffers(1, &drawn);
    a.glBindFramebuffer(GL_FRAMEBUFFER, drawn);
    a.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(a.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    a.glViewport(0, 0, kWidth, kHeight);
    a.glClearColor(1, 0, 0, 1);
    a.glClear(GL_COLOR_BUFFER_BIT);
    quad(a, 0, 1, 0);
    GLsync fence = a.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(fence, nullptr);
    a.glFlush();

    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat, true, true));
    Gl b;
    Target target(b);
    ASSERT_TRUE(target.complete());
    const uint32_t waits = simGpuCallsOf("qvWaitSyncObject");
    b.glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
    EXPECT_EQ(simGpuCallsOf("qvWaitSyncObject"), waits + 1) << "the wait reaches the kernel";
    b.glViewport(0, 0, kWidth, kHeight);
    b.glClearColor(0, 0, 1, 1);
    b.glClear(GL_COLOR_BUFFER_BIT);
    b.glEnable(GL_TEXTURE_2D);
    b.glBindTexture(GL_TEXTURE_2D, texture);
    b.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    b.glBegin(GL_QUADS);
    b.glTexCoord2f(0, 0);
    b.glVertex2f(-1, -1);
    b.glTexCoord2f(1, 0);
    b.glVertex2f(1, -1);
    b.glTexCoord2f(1, 1);
    b.glVertex2f(1, 1);
    b.glTexCoord2f(0, 1);
    b.glVertex2f(-1, 1);
    b.glEnd();
    b.glDisable(GL_TEXTURE_2D);
    b.glBindTexture(GL_TEXTURE_2D, 0);
    b.glFinish();
    expectGreen(readPixels(b));
    EXPECT_EQ(b.glGetError(), GLenum(GL_NO_ERROR));
    b.glDeleteSync(fence);

    ASSERT_TRUE(session->switchTo(0));
    a.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    a.glDeleteFramebuffers(1, &drawn);
    a.glDeleteTextures(1, &texture);
    EXPECT_EQ(a.glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(session->switchTo(1));
}

}  // namespace
