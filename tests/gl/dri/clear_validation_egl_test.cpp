// The clear's render preamble validates the state of core and GL ES 3.2
// contexts, through libgbm and EGL on the simulated machine: the first
// clear hands the clear colour to the hardware copy, a second one with the
// same colour finds it equal and sends nothing for it.
#include <GL/glcorearb.h>

#include <cstring>
#include <vector>

#include "gl/context/state_dirty.h"
#include "tests/gl/dri/dri_fixture.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglApi;

// What reached the hardware layer's translation of the dirty groups, which
// the test's hook forwards to.
struct Handed {
    uint32_t mask;
    uint8_t clearBits;
};
std::vector<Handed> g_handed;
HookValidate g_hardware = nullptr;
void recordAndForward(GLContext* c, uint32_t mask) {
    g_handed.push_back({mask, c->hwDirty.clearBits});
    if (g_hardware) g_hardware(c, mask);
}

class ClearValidationTest : public dritest::EglMachine {};

TEST_F(ClearValidationTest, TheClearColourReachesTheHardwareCopyOnce) {
    for (const EglApi* api : {&dritest::kEglCore45, &dritest::kEglEs32}) {
        SCOPED_TRACE(api->what);
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        gbm_device* gbm = gbm_create_device(fd);
        ASSERT_NE(gbm, nullptr);
        EGLDisplay dpy = getDisplay(EGL_PLATFORM_GBM_KHR, gbm, nullptr);
        ASSERT_TRUE(eglInitialize(dpy, nullptr, nullptr));
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                               EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        ASSERT_TRUE(eglChooseConfig(dpy, want, &config, 1, &count));
        ASSERT_EQ(count, 1);
        EGLint visual = 0;
        ASSERT_TRUE(eglGetConfigAttrib(dpy, config, EGL_NATIVE_VISUAL_ID, &visual));
        gbm_surface* window = gbm_surface_create(gbm, 64, 32, uint32_t(visual), GBM_BO_USE_RENDERING);
        ASSERT_NE(window, nullptr);
        EGLSurface surface =
            eglCreateWindowSurface(dpy, config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
        ASSERT_NE(surface, EGL_NO_SURFACE);
        ASSERT_TRUE(eglBindAPI(api->api));
        std::vector<EGLint> attribs = api->attribs;
        attribs.push_back(EGL_NONE);
        EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
        ASSERT_NE(context, EGL_NO_CONTEXT);
        ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, context));

        GLContext* gl = dritest::EglSession::current();
        ASSERT_NE(gl, nullptr);
        g_hardware = gl->hooks.ValidateResourceBindings;
        gl->hooks.ValidateResourceBindings = recordAndForward;
        g_handed.clear();
        auto clearColor = dritest::glProcOf<PFNGLCLEARCOLORPROC>("glClearColor");
        auto clear = dritest::glProcOf<PFNGLCLEARPROC>("glClear");
        auto getError = dritest::glProcOf<PFNGLGETERRORPROC>("glGetError");
        ASSERT_TRUE(clearColor && clear && getError);

        clearColor(0.25f, 0.5f, 0.75f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(g_handed.size(), 1u);
        EXPECT_EQ(g_handed[0].mask, 4u) << "raster state only";
        EXPECT_EQ(g_handed[0].clearBits & CLEAR_COLOR, CLEAR_COLOR) << "the new colour is handed on";
        float copy[4];
        memcpy(copy, gl->hwStateCopy.colorBuffer.clearColor, 16);
        EXPECT_EQ(copy[0], 0.25f);
        EXPECT_EQ(copy[2], 0.75f);
        EXPECT_EQ(gl->hwDirty.groups & DIRTY_CLEAR_VALUES, 0u);

        clearColor(0.25f, 0.5f, 0.75f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        for (size_t i = 1; i < g_handed.size(); ++i)
            EXPECT_EQ(g_handed[i].clearBits & CLEAR_COLOR, 0) << "the same colour compares equal";
        EXPECT_EQ(gl->hwDirty.clearBits, 0);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));

        gl->hooks.ValidateResourceBindings = g_hardware;
        EXPECT_TRUE(eglSwapBuffers(dpy, surface));
        EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
        EXPECT_TRUE(eglDestroyContext(dpy, context));
        EXPECT_TRUE(eglDestroySurface(dpy, surface));
        gbm_surface_destroy(window);
        eglTerminate(dpy);
        gbm_device_destroy(gbm);
    }
}

// A clear colour reaches a floating-point colour buffer as given, whatever
// GL_CLAMP_FRAGMENT_COLOR says (it clamps fragments, not clears); a
// fixed-point buffer takes its own range.
class ClearClampTest : public dritest::EglSessionTest {};

constexpr GLenum kClampFragmentColor = 0x891B;  // GL_CLAMP_FRAGMENT_COLOR, a compatibility-profile name

TEST_F(ClearClampTest, TheClearColourIsClampedAsTheFramebufferResolvesTheSetting) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    GLContext* gl = dritest::EglSession::current();
    ASSERT_NE(gl, nullptr);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers);
    GL_PROC(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer);
    GL_PROC(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage);
    GL_PROC(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers);
    GL_PROC(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer);
    GL_PROC(PFNGLDRAWBUFFERSPROC, glDrawBuffers);
    GL_PROC(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus);
    GL_PROC(PFNGLCLAMPCOLORPROC, glClampColor);
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLFLUSHPROC, glFlush);
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    const struct {
        const char* what;
        GLenum clamp;
        std::vector<GLenum> formats;
        std::vector<uint32_t> firstWords;  // of each buffer's packed clear value
    } cases[] = {
        {"float buffer, fixed only", GL_FIXED_ONLY, {GL_RGBA32F}, {0x40000000}},
        {"fixed and float buffers, fixed only", GL_FIXED_ONLY, {GL_RGBA8, GL_RGBA32F}, {0xFF7F00FF, 0x40000000}},
        {"float buffer, clamp on", GL_TRUE, {GL_RGBA32F}, {0x40000000}},
        {"fixed buffer, clamp on", GL_TRUE, {GL_RGBA8}, {0xFF7F00FF}},
        {"fixed buffer, fixed only", GL_FIXED_ONLY, {GL_RGBA8}, {0xFF7F00FF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        std::vector<GLuint> renderbuffers(c.formats.size());
        glGenRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
        std::vector<GLenum> drawBuffers;
        for (size_t i = 0; i < renderbuffers.size(); ++i) {
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
            glRenderbufferStorage(GL_RENDERBUFFER, c.formats[i], 16, 8);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_RENDERBUFFER,
                                      renderbuffers[i]);
            drawBuffers.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
        }
        glDrawBuffers(GLsizei(drawBuffers.size()), drawBuffers.data());
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glClampColor(kClampFragmentColor, c.clamp);
        glClearColor(2.0f, -1.0f, 0.5f, 3.0f);
        const uint32_t before = simGpuSubmissionCount();
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
        for (uint32_t word : c.firstWords) EXPECT_TRUE(dritest::clearValueSubmitted(before, word)) << std::hex << word;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
    }
}

}  // namespace
