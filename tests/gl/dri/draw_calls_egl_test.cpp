// GL draws of an application through libgbm and EGL on the simulated
// machine, into a gbm window: glDrawArrays and glDrawElements reach the
// hardware draw dispatcher with the draw recorded, and glFlush hands the
// commands to the GPU. A recorder placed in front of the dispatcher (in the
// Draw hook) copies what the draw was submitted with and passes it on.
#include <GL/glcorearb.h>

#include <vector>

#include "tests/gl/dri/assembly_program_draws.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

struct SeenDraw {
    uint32_t mode;
    int32_t instances, drawCount;
    int32_t first, count;  // firsts[0] / vertexCounts[0] or counts[0]
    uint32_t indexType;
    const void* indices;
};

std::vector<SeenDraw> g_seen;
DriverHook g_dispatch = nullptr;

intptr_t recordThenDispatch(GLContext* context) {
    const DrawCallRecord& r = context->drawCall;
    SeenDraw d{context->drawPrimitive, context->drawInstanceCount, r.drawCount, 0, 0, 0, nullptr};
    if (r.counts) {
        d.count = r.counts[0];
        d.indexType = r.indexType;
        d.indices = r.indices ? r.indices[0] : nullptr;
    } else {
        d.first = r.firsts ? r.firsts[0] : -1;
        d.count = r.vertexCounts ? r.vertexCounts[0] : -1;
    }
    g_seen.push_back(d);
    return g_dispatch ? g_dispatch(context) : 0;
}

using DrawCallsEgl = dritest::EglSessionTest;

TEST_F(DrawCallsEgl, ArrayAndElementDrawsReachTheDispatcherAndTheGpu) {
    EGLDisplay dpy = session->display();
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                           EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    ASSERT_TRUE(eglChooseConfig(dpy, want, &config, 1, &found) && found == 1);
    EGLint visual = 0;
    ASSERT_TRUE(eglGetConfigAttrib(dpy, config, EGL_NATIVE_VISUAL_ID, &visual));
    gbm_surface* window = gbm_surface_create(session->gbm(), 64, 32, uint32_t(visual), GBM_BO_USE_RENDERING);
    ASSERT_NE(window, nullptr);
    EGLSurface surface = eglCreateWindowSurface(dpy, config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
    ASSERT_NE(surface, EGL_NO_SURFACE);
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    std::vector<EGLint> attribs = dritest::kEglCore45.attribs;
    attribs.push_back(EGL_NONE);
    EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
    ASSERT_NE(context, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, context));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    // A core draw needs something to run: an enabled assembly vertex program.
    dritest::useAssemblyVertexProgram(gl);
    g_dispatch = gl->hooks.Draw;
    ASSERT_NE(g_dispatch, nullptr);
    gl->hooks.Draw = recordThenDispatch;
    g_seen.clear();

    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(drawArrays && drawElements && getError && flush);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};

    EXPECT_EQ(gl->firstDrawDispatched, 0);
    drawArrays(GL_TRIANGLES, 2, 3);
    drawElements(GL_LINES, 6, GL_UNSIGNED_SHORT, indices);
    drawArrays(GL_TRIANGLES, 0, 0);  // nothing to draw
    drawArrays(99, 0, 3);            // refused
    EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));
    const uint32_t before = simGpuSubmissionCount();
    flush();
    EXPECT_GT(simGpuSubmissionCount(), before);

    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].mode, uint32_t(GL_TRIANGLES));
    EXPECT_EQ(g_seen[0].instances, 1);
    EXPECT_EQ(g_seen[0].drawCount, 1);
    EXPECT_EQ(g_seen[0].first, 2);
    EXPECT_EQ(g_seen[0].count, 3);
    EXPECT_EQ(g_seen[1].mode, uint32_t(GL_LINES));
    EXPECT_EQ(g_seen[1].count, 6);
    EXPECT_EQ(g_seen[1].indexType, uint32_t(GL_UNSIGNED_SHORT));
    EXPECT_EQ(g_seen[1].indices, static_cast<const void*>(indices));
    // The dispatcher ran the draws.
    EXPECT_EQ(gl->firstDrawDispatched, 1);
    gl->hooks.Draw = g_dispatch;
    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(dpy, context);
    eglDestroySurface(dpy, surface);
    gbm_surface_destroy(window);
}

// A context made current without surfaces is bound to the screen's dummy
// drawable, a window that does not exist: the loader, which made no surface
// for it, is never asked for its buffers, and nothing reaches the hardware
// draw. A core draw that gets as far as the drawables records
// GL_INVALID_FRAMEBUFFER_OPERATION; a GL ES draw without a program ends
// before; a clear of the window of no pixels does nothing.
TEST_F(DrawCallsEgl, ASurfacelessContextDrawsNothingIntoTheMissingWindow) {
    const struct {
        const dritest::EglApi* api;
        GLenum drawError;
    } rows[] = {
        {&dritest::kEglCore45, GL_INVALID_FRAMEBUFFER_OPERATION},
        {&dritest::kEglEs32, GL_NO_ERROR},
        {&dritest::kEglCompat, GL_NO_ERROR},
    };
    for (const auto& row : rows) {
        const char* what = row.api->what;
        ASSERT_TRUE(session->makeCurrent(*row.api)) << what;
        GLContext* gl = EglSession::current();
        ASSERT_NE(gl, nullptr);
        dritest::useAssemblyVertexProgram(gl);
        g_dispatch = gl->hooks.Draw;
        gl->hooks.Draw = recordThenDispatch;
        g_seen.clear();
        auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
        auto clear = glProcOf<void (*)(GLbitfield)>("glClear");
        auto getError = glProcOf<GLenum (*)()>("glGetError");
        auto flush = glProcOf<void (*)()>("glFlush");
        ASSERT_TRUE(drawArrays && clear && getError && flush);

        drawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(getError(), row.drawError) << what;
        clear(GL_COLOR_BUFFER_BIT);
        flush();
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << what;
        EXPECT_TRUE(g_seen.empty()) << what;
        gl->hooks.Draw = g_dispatch;
        session->release();
    }
}

}  // namespace
