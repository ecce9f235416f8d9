// The built driver loaded by the system's GL loaders on the simulated
// platform: our own loader harness, libgbm, and EGL on the gbm and
// surfaceless platforms.
#include "platform/testsupport/build_paths.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <gbm.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/gl/dri/dri_fixture.h"
#include "tests/gl/dri/init_stream_words.h"
#include "tools/gl_harness/dri_harness.h"

// Leaks inside the system's GL libraries are theirs, not the driver's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa.so\nleak:libgbm.so\nleak:libglapi.so\nleak:libEGL.so\n";
}

namespace {

using vanta::harness::DriDriver;
using vanta::harness::DriScreenSession;
using vanta::harness::LoaderKind;

class LoaderTest : public dritest::SimMachine {
protected:
    // libgbm and Mesa's EGL pick the driver by name from these folders.
    vanta::test::ScopedEnv driverName{"MESA_LOADER_DRIVER_OVERRIDE", "tovi"};
    vanta::test::ScopedEnv gbmPath{"GBM_DRIVERS_PATH", VANTA_LIB_DIR};
    vanta::test::ScopedEnv eglPath{"LIBGL_DRIVERS_PATH", VANTA_LIB_DIR};
    vanta::test::ScopedEnv noSoftware{"LIBGL_ALWAYS_SOFTWARE", nullptr};
    // No shader-cache thread of the GL implementation outliving the test.
    vanta::test::ScopedEnv noCache{"MESA_SHADER_CACHE_DISABLE", "true"};
};

PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplay() {
    return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
}

// An initialised EGL display of the simulated GPU: on gbm (over a gbm
// device of its own on the node) or surfaceless. Terminated, and the gbm
// device destroyed, with the object.
class EglDisplay {
public:
    EglDisplay(EGLenum platform, int fd) {
        auto getDisplay = platformDisplay();
        if (!getDisplay) return;
        if (platform == EGL_PLATFORM_GBM_KHR) {
            gbm = gbm_create_device(fd);
            if (!gbm) return;
        }
        dpy = getDisplay(platform, gbm ? static_cast<void*>(gbm) : EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy != EGL_NO_DISPLAY && !eglInitialize(dpy, &major, &minor)) {
            error = eglGetError();
            dpy = EGL_NO_DISPLAY;
        }
    }
    ~EglDisplay() {
        if (dpy != EGL_NO_DISPLAY) eglTerminate(dpy);
        if (gbm) gbm_device_destroy(gbm);
    }
    EglDisplay(const EglDisplay&) = delete;
    EglDisplay& operator=(const EglDisplay&) = delete;

    bool ok() const { return dpy != EGL_NO_DISPLAY; }
    // The first configuration with the attributes (EGL_NONE-terminated; null:
    // any), or null.
    EGLConfig config(const EGLint* want = nullptr) const {
        EGLConfig found = nullptr;
        EGLint count = 0;
        const bool chosen =
            want ? eglChooseConfig(dpy, want, &found, 1, &count) : eglGetConfigs(dpy, &found, 1, &count);
        return chosen && count == 1 ? found : nullptr;
    }

    gbm_device* gbm = nullptr;
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    EGLint error = EGL_SUCCESS;  // of a failed eglInitialize
};

// A GL entry point of the current API, through EGL.
template <typename Fn>
Fn glProc(const char* name) {
    return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

TEST_F(LoaderTest, HarnessLoadsTheBuiltDriver) {
    DriDriver driver;
    std::string error;
    ASSERT_TRUE(driver.load(dritest::driverPath(), &error)) << error;
    for (LoaderKind kind : {LoaderKind::Image, LoaderKind::Dri2}) {
        DriScreenSession s;
        ASSERT_TRUE(s.create(driver, fd, kind));
        EXPECT_EQ(s.configCount(), 36);
        EXPECT_EQ(driver.dri2->getAPIMask(s.screen), 0x1fu);
        // The loader walks every configuration's attributes.
        for (int i = 0; i < s.configCount(); ++i) EXPECT_EQ(s.attributes(s.configs[i]).size(), 42u);
    }
}

TEST_F(LoaderTest, GbmCreatesAndDestroysTheDevice) {
    gbm_device* gbm = gbm_create_device(fd);
    ASSERT_NE(gbm, nullptr);
    EXPECT_STREQ(gbm_device_get_backend_name(gbm), "drm");
    EXPECT_EQ(gbm_device_get_fd(gbm), fd);
    gbm_device_destroy(gbm);
}

// Counts configurations with and without window or pbuffer support.
struct ConfigCounts {
    EGLint total = 0, window = 0, pbuffer = 0;
};
ConfigCounts countConfigs(EGLDisplay dpy) {
    ConfigCounts c;
    eglGetConfigs(dpy, nullptr, 0, &c.total);
    std::vector<EGLConfig> configs(size_t(c.total));
    eglGetConfigs(dpy, configs.data(), c.total, &c.total);
    for (EGLConfig config : configs) {
        EGLint surface = 0;
        eglGetConfigAttrib(dpy, config, EGL_SURFACE_TYPE, &surface);
        c.window += (surface & EGL_WINDOW_BIT) != 0;
        c.pbuffer += (surface & EGL_PBUFFER_BIT) != 0;
    }
    return c;
}

TEST_F(LoaderTest, EglOnGbmInitialisesWithTheWindowConfigs) {
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    // EGL merges each double-buffered configuration with its single-buffered
    // twin and leaves out the three with accumulation buffers: 7 plain, 12
    // multisampled and 2 with depth but no stencil, all of them window
    // configurations.
    const ConfigCounts c = countConfigs(egl.dpy);
    EXPECT_EQ(c.total, 21);
    EXPECT_EQ(c.window, 21);
}

// A client that asks for 24 bits of depth and no stencil, and takes only a
// configuration that matches exactly, finds one for both 32-bit formats.
TEST_F(LoaderTest, EglOffersDepthWithoutStencilForThe32BitFormats) {
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    for (EGLint alpha : {8, 0}) {
        SCOPED_TRACE(alpha);
        const EGLint want[] = {
            EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE,   8,  EGL_GREEN_SIZE,   8, EGL_BLUE_SIZE, 8,
            EGL_ALPHA_SIZE,   alpha,          EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 0, EGL_NONE};
        EGLint count = 0;
        ASSERT_TRUE(eglChooseConfig(egl.dpy, want, nullptr, 0, &count));
        std::vector<EGLConfig> configs(static_cast<size_t>(count));
        ASSERT_TRUE(eglChooseConfig(egl.dpy, want, configs.data(), count, &count));
        int exact = 0;
        for (EGLConfig config : configs) {
            EGLint a = -1, depth = -1, stencil = -1, samples = -1;
            eglGetConfigAttrib(egl.dpy, config, EGL_ALPHA_SIZE, &a);
            eglGetConfigAttrib(egl.dpy, config, EGL_DEPTH_SIZE, &depth);
            eglGetConfigAttrib(egl.dpy, config, EGL_STENCIL_SIZE, &stencil);
            eglGetConfigAttrib(egl.dpy, config, EGL_SAMPLES, &samples);
            exact += a == alpha && depth == 24 && stencil == 0 && samples == 0;
        }
        EXPECT_EQ(exact, 1);
    }
}

TEST_F(LoaderTest, EglSurfacelessInitialisesWithTheSingleBufferedConfigs) {
    EglDisplay egl(EGL_PLATFORM_SURFACELESS_MESA, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    // The same 21 configurations, each usable for pbuffers.
    const ConfigCounts c = countConfigs(egl.dpy);
    EXPECT_EQ(c.total, 21);
    EXPECT_EQ(c.pbuffer, 21);
    EXPECT_EQ(c.window, 0);
}

}  // namespace

namespace {

// A context of every API through EGL on gbm; the GL ones past the device's
// maximum are refused with EGL_BAD_MATCH.
struct EglContextCase {
    const char* what;
    EGLenum api;
    std::vector<EGLint> attribs;
    bool made;
};

class EglContextTest : public LoaderTest {
protected:
    // Runs the cases on a display of the simulated GPU as it is configured.
    void run(const std::vector<EglContextCase>& cases) {
        EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
        ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
        EGLDisplay dpy = egl.dpy;
        EGLConfig config = egl.config();
        ASSERT_NE(config, nullptr);
        for (const EglContextCase& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(eglBindAPI(c.api));
            std::vector<EGLint> attribs = c.attribs;
            attribs.push_back(EGL_NONE);
            EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
            if (c.made) {
                EXPECT_NE(context, EGL_NO_CONTEXT) << std::hex << eglGetError();
                if (context != EGL_NO_CONTEXT) {
                    EXPECT_TRUE(eglDestroyContext(dpy, context));
                }
            } else {
                EXPECT_EQ(context, EGL_NO_CONTEXT);
                EXPECT_EQ(eglGetError(), EGL_BAD_MATCH);
            }
        }
    }
};

TEST_F(EglContextTest, EveryApiMakesAndDestroysItsContexts) {
    run({
        {"GL 4.5 core",
         EGL_OPENGL_API,
         {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT},
         true},
        {"GL compatibility",
         EGL_OPENGL_API,
         {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT},
         true},
        {"GL ES 3.2", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2}, true},
        {"GL ES 1.1", EGL_OPENGL_ES_API, {EGL_CONTEXT_CLIENT_VERSION, 1}, true},
        {"GL 4.6 core",
         EGL_OPENGL_API,
         {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 6, EGL_CONTEXT_OPENGL_PROFILE_MASK,
          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT},
         false},
    });
}

TEST_F(EglContextTest, TheM40RefusesGles32) {
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    adapter.deviceId = 18;
    simGpuSetAdapterInfo(&adapter);
    run({
        {"GL ES 3.2", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2}, false},
        {"GL ES 3.0", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0}, true},
    });
}

}  // namespace

namespace {

// Make-current without a surface, the string and error queries and a flush
// through EGL on gbm.
struct SurfacelessCurrentCase {
    const char* what;
    EGLenum api;
    std::vector<EGLint> attribs;
    const char* version;
};

class EglCurrentTest : public LoaderTest {};

TEST_F(EglCurrentTest, MakeCurrentWithoutSurfaceQueriesAndFlushes) {
    const SurfacelessCurrentCase cases[] = {
        {"GL 4.5 core",
         EGL_OPENGL_API,
         {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT},
         "4.5 23.00.20"},
        {"GL ES 3.2",
         EGL_OPENGL_ES_API,
         {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2},
         "OpenGL ES 3.2 23.00.20"},
    };
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    EGLDisplay dpy = egl.dpy;
    EGLConfig config = egl.config();
    ASSERT_NE(config, nullptr);
    auto getString = glProc<PFNGLGETSTRINGPROC>("glGetString");
    auto getError = glProc<PFNGLGETERRORPROC>("glGetError");
    auto flush = glProc<PFNGLFLUSHPROC>("glFlush");
    auto finish = glProc<PFNGLFINISHPROC>("glFinish");
    ASSERT_TRUE(getString && getError && flush && finish);
    for (const SurfacelessCurrentCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(eglBindAPI(c.api));
        std::vector<EGLint> attribs = c.attribs;
        attribs.push_back(EGL_NONE);
        EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
        ASSERT_NE(context, EGL_NO_CONTEXT) << std::hex << eglGetError();
        ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) << std::hex << eglGetError();
        EXPECT_STREQ(reinterpret_cast<const char*>(getString(GL_VERSION)), c.version);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        const uint32_t before = simGpuSubmissionCount();
        flush();
        EXPECT_GT(simGpuSubmissionCount(), before) << "glFlush submits";
        const uint32_t afterFlush = simGpuSubmissionCount();
        finish();
        EXPECT_GT(simGpuSubmissionCount(), afterFlush) << "glFinish submits";
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
        EXPECT_TRUE(eglDestroyContext(dpy, context));
    }
}

// The first make-current of each context sends the hardware
// initialisation behind the core's initial state, in one submission of the
// context's own kernel context; later make-currents of the context send
// none.
TEST_F(EglCurrentTest, FirstMakeCurrentSendsTheInitialisationStream) {
    const SurfacelessCurrentCase cases[] = {
        {"GL 4.5 core",
         EGL_OPENGL_API,
         {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT},
         nullptr},
        {"GL ES 3.2", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2}, nullptr},
    };
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    EGLDisplay dpy = egl.dpy;
    EGLConfig config = egl.config();
    ASSERT_NE(config, nullptr);
    for (const SurfacelessCurrentCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(eglBindAPI(c.api));
        std::vector<EGLint> attribs = c.attribs;
        attribs.push_back(EGL_NONE);
        EGLContext first = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
        EGLContext second = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
        ASSERT_NE(first, EGL_NO_CONTEXT);
        ASSERT_NE(second, EGL_NO_CONTEXT);
        uint32_t before = simGpuSubmissionCount();
        ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, first));
        ASSERT_EQ(dritest::streamsSince(before), 1u);
        uint32_t firstKernelContext = 0;
        for (uint32_t n = before; n < simGpuSubmissionCount(); ++n) {
            SimGpuSubmission s{};
            simGpuSubmissionAt(n, &s);
            const int64_t at = dritest::findStream(s.words, s.length / 4);
            if (at < 0) continue;
            firstKernelContext = s.context;
            // Exactly the stream's words, then nothing more of it.
            EXPECT_EQ(dritest::findStream(s.words + at + 1, s.length / 4 - uint32_t(at) - 1), -1);
        }
        ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
        before = simGpuSubmissionCount();
        ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, first));
        EXPECT_EQ(dritest::streamsSince(before), 0u) << "the same context again";
        before = simGpuSubmissionCount();
        ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, second));
        EXPECT_EQ(dritest::streamsSince(before), 1u) << "a second context sends its own";
        for (uint32_t n = before; n < simGpuSubmissionCount(); ++n) {
            SimGpuSubmission s{};
            simGpuSubmissionAt(n, &s);
            if (dritest::findStream(s.words, s.length / 4) >= 0) {
                EXPECT_NE(s.context, firstKernelContext);
            }
        }
        EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
        EXPECT_TRUE(eglDestroyContext(dpy, first));
        EXPECT_TRUE(eglDestroyContext(dpy, second));
    }
}

// The core set's entry frame through EGL on gbm, GL 4.5 core, argument
// checking on: what each call leaves pending. (With checking off, as on
// board 18, the harness tests of the entries cover it.)
// GL_POLYGON: no core-profile header names it.
constexpr GLenum kPolygon = 9;

struct CoreFrameCase {
    const char* what;
    void (*call)();
    GLenum pending;
};

TEST_F(EglCurrentTest, CoreEntriesKeepTheFirstErrorAndRefuseRemovedCommands) {
    const CoreFrameCase cases[] = {
        {"an unknown string, then a removed command: the first error stays",
         [] {
             EXPECT_EQ(glProc<PFNGLGETSTRINGPROC>("glGetString")(0), nullptr);
             EXPECT_EQ(glProc<GLuint (*)(GLsizei)>("glGenLists")(5), 0u);
         },
         GL_INVALID_ENUM},
        {"a negative viewport size", [] { glProc<PFNGLVIEWPORTPROC>("glViewport")(0, 0, -1, -1); }, GL_INVALID_VALUE},
        {"a removed command with a result", [] { EXPECT_EQ(glProc<GLboolean (*)(GLuint)>("glIsList")(1), GL_FALSE); },
         GL_INVALID_OPERATION},
        {"a no-op command", [] { EXPECT_EQ(glProc<GLuint (*)(GLuint)>("glGenFragmentShadersATI")(1), 0u); },
         GL_NO_ERROR},
        {"the reset status", [] { EXPECT_EQ(glProc<GLenum (*)()>("glGetGraphicsResetStatus")(), GLenum(0)); },
         GL_NO_ERROR},
        {"quads in glDrawArrays: the compatibility flag is set",
         [] { glProc<PFNGLDRAWARRAYSPROC>("glDrawArrays")(GL_QUADS, 0, 4); }, GL_NO_ERROR},
        {"quads in glDrawElements",
         [] { glProc<PFNGLDRAWELEMENTSPROC>("glDrawElements")(GL_QUADS, 4, GL_UNSIGNED_SHORT, nullptr); },
         GL_INVALID_OPERATION},
        {"a polygon in glDrawElementsBaseVertex",
         [] {
             glProc<PFNGLDRAWELEMENTSBASEVERTEXPROC>("glDrawElementsBaseVertex")(kPolygon, 4, GL_UNSIGNED_SHORT,
                                                                                 nullptr, 0);
         },
         GL_INVALID_OPERATION},
    };
    const EGLint attribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    EGLConfig config = egl.config();
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    EGLContext context = eglCreateContext(egl.dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(context, EGL_NO_CONTEXT) << std::hex << eglGetError();
    ASSERT_TRUE(eglMakeCurrent(egl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
    // The draws are judged by their modes: a vertex array object is bound,
    // without which a core-profile context refuses every draw.
    GLuint vertexArray = 0;
    glProc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays")(1, &vertexArray);
    glProc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray")(vertexArray);
    auto getError = glProc<PFNGLGETERRORPROC>("glGetError");
    for (const CoreFrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
        c.call();
        EXPECT_EQ(getError(), c.pending);
    }
    EXPECT_TRUE(eglMakeCurrent(egl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE(eglDestroyContext(egl.dpy, context));
}

}  // namespace

namespace {

class GbmWindowTest : public LoaderTest {};

TEST_F(GbmWindowTest, BuffersComeFromTheDriversImages) {
    gbm_device* gbm = gbm_create_device(fd);
    ASSERT_NE(gbm, nullptr);
    gbm_bo* bo = gbm_bo_create(gbm, 64, 32, GBM_FORMAT_XRGB8888, GBM_BO_USE_RENDERING);
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(gbm_bo_get_width(bo), 64u);
    EXPECT_EQ(gbm_bo_get_height(bo), 32u);
    EXPECT_GE(gbm_bo_get_stride(bo), 64u * 4);
    gbm_bo_destroy(bo);
    gbm_device_destroy(gbm);
}

TEST_F(GbmWindowTest, AWindowIsClearedSwappedAndLocked) {
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    EGLDisplay dpy = egl.dpy;
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                           EGL_NONE};
    EGLConfig config = egl.config(want);
    ASSERT_NE(config, nullptr);
    EGLint visual = 0;
    ASSERT_TRUE(eglGetConfigAttrib(dpy, config, EGL_NATIVE_VISUAL_ID, &visual));
    gbm_surface* window = gbm_surface_create(egl.gbm, 96, 48, uint32_t(visual), GBM_BO_USE_RENDERING);
    ASSERT_NE(window, nullptr);
    EGLSurface surface = eglCreateWindowSurface(dpy, config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
    ASSERT_NE(surface, EGL_NO_SURFACE) << std::hex << eglGetError();
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(context, EGL_NO_CONTEXT) << std::hex << eglGetError();
    ASSERT_TRUE(eglMakeCurrent(dpy, surface, surface, context)) << std::hex << eglGetError();

    auto viewport = glProc<PFNGLVIEWPORTPROC>("glViewport");
    auto clearColor = glProc<PFNGLCLEARCOLORPROC>("glClearColor");
    auto clear = glProc<PFNGLCLEARPROC>("glClear");
    auto getError = glProc<PFNGLGETERRORPROC>("glGetError");
    ASSERT_TRUE(viewport && clearColor && clear && getError);
    const uint32_t before = simGpuSubmissionCount();
    viewport(0, 0, 96, 48);
    clearColor(0.25f, 0.5f, 0.75f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(eglSwapBuffers(dpy, surface)) << std::hex << eglGetError();
    // The window's 8-bit BGRA or BGRX pixels: 0.75, 0.5, 0.25 and opaque.
    EXPECT_TRUE(dritest::clearValueSubmitted(before, 0xFF407FBF)) << "the clear reached the simulated GPU";

    gbm_bo* front = gbm_surface_lock_front_buffer(window);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(gbm_bo_get_width(front), 96u);
    EXPECT_EQ(gbm_bo_get_height(front), 48u);
    gbm_surface_release_buffer(window, front);
    EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE(eglDestroyContext(dpy, context));
    EXPECT_TRUE(eglDestroySurface(dpy, surface));
    gbm_surface_destroy(window);
}

}  // namespace

namespace {

// A count from the environment, or the fallback when it is unset or not a
// positive number.
unsigned countFromEnv(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? unsigned(value) : fallback;
}

// What one thread of the stress test could not do, by step.
struct CycleFaults {
    std::atomic<unsigned> display{0}, window{0}, context{0}, current{0}, glError{0}, swap{0}, release{0}, pixels{0};
};

const EGLint kWindowConfig[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                EGL_NONE};

// A gbm window and its EGL surface.
struct Window {
    gbm_surface* gbm = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
};

Window makeWindow(const EglDisplay& egl, EGLConfig config) {
    Window w;
    EGLint visual = 0;
    if (config && eglGetConfigAttrib(egl.dpy, config, EGL_NATIVE_VISUAL_ID, &visual))
        w.gbm = gbm_surface_create(egl.gbm, 32, 16, uint32_t(visual), GBM_BO_USE_RENDERING);
    if (w.gbm)
        w.surface = eglCreateWindowSurface(egl.dpy, config, reinterpret_cast<EGLNativeWindowType>(w.gbm), nullptr);
    return w;
}

void destroyWindow(const EglDisplay& egl, Window& w) {
    if (w.surface != EGL_NO_SURFACE) eglDestroySurface(egl.dpy, w.surface);
    if (w.gbm) gbm_surface_destroy(w.gbm);
    w = Window{};
}

// One context's life on a window: created (sharing the objects of `share`
// when given), made current, a renderbuffer of its own cleared and read
// back (every context's first clear checked), the window cleared and
// swapped, released and destroyed.
void contextCycle(const EglDisplay& egl, EGLConfig config, const Window& w, unsigned n, CycleFaults& faults,
                  EGLContext share = EGL_NO_CONTEXT) {
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext context = eglCreateContext(egl.dpy, config, share, attribs);
    if (context == EGL_NO_CONTEXT) {
        ++faults.context;
        return;
    }
    if (eglMakeCurrent(egl.dpy, w.surface, w.surface, context)) {
        auto clearColor = glProc<PFNGLCLEARCOLORPROC>("glClearColor");
        auto clear = glProc<PFNGLCLEARPROC>("glClear");
        auto getError = glProc<PFNGLGETERRORPROC>("glGetError");
        auto readPixels = glProc<PFNGLREADPIXELSPROC>("glReadPixels");
        auto genFramebuffers = glProc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        auto bindFramebuffer = glProc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        auto deleteFramebuffers = glProc<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
        auto genRenderbuffers = glProc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
        auto bindRenderbuffer = glProc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
        auto deleteRenderbuffers = glProc<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
        auto storage = glProc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
        auto attach = glProc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
        auto status = glProc<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
        const float green = float((n + 1) % 2), red = float(n % 3) * 0.5f;
        // The context's own picture: a renderbuffer (a name of the shared
        // space where the context shares) cleared and read back.
        GLuint fb = 0, rb = 0;
        genFramebuffers(1, &fb);
        genRenderbuffers(1, &rb);
        bindRenderbuffer(GL_RENDERBUFFER, rb);
        storage(GL_RENDERBUFFER, GL_RGBA8, 16, 8);
        bindFramebuffer(GL_FRAMEBUFFER, fb);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        if (status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) ++faults.glError;
        clearColor(red, green, 1.0f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        uint8_t pixel[4] = {};
        readPixels(5, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        const uint8_t want[4] = {uint8_t(red * 255.0f + 0.5f), uint8_t(green * 255.0f), 255, 255};
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(pixel[c]) - int(want[c])) > 1) {
                ++faults.pixels;
                break;
            }
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &fb);
        deleteRenderbuffers(1, &rb);
        // Then the window, as before.
        clearColor(0.0f, float(n % 2), 1.0f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        if (getError() != GL_NO_ERROR) ++faults.glError;
        if (!eglSwapBuffers(egl.dpy, w.surface)) ++faults.swap;
        // The window hands out its buffers only while one is given back.
        if (gbm_bo* front = gbm_surface_lock_front_buffer(w.gbm)) gbm_surface_release_buffer(w.gbm, front);
    } else {
        ++faults.current;
    }
    if (!eglMakeCurrent(egl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) ||
        !eglDestroyContext(egl.dpy, context))
        ++faults.release;
}

// One thread's EGL display on a gbm device of its own, with a window; each
// cycle creates a context, makes it current, clears, swaps and destroys it.
void runWindowCycles(unsigned cycles, CycleFaults& faults) {
    const int fd = open(dritest::kRenderNode, O_RDWR | O_CLOEXEC);
    {
        EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
        if (!egl.ok()) {
            ++faults.display;
            close(fd);
            return;
        }
        EGLConfig config = egl.config(kWindowConfig);
        Window w = makeWindow(egl, config);
        if (w.surface == EGL_NO_SURFACE) ++faults.window;
        for (unsigned n = 0; w.surface != EGL_NO_SURFACE && n < cycles; ++n) contextCycle(egl, config, w, n, faults);
        destroyWindow(egl, w);
        eglReleaseThread();
    }
    close(fd);
}

// One thread on a display the threads share: each cycle makes a window of
// its own, a context on it, and destroys both, so the window's buffers go
// while contexts of other threads are current on the same screen.
void runSharedDisplayCycles(const EglDisplay& egl, unsigned cycles, CycleFaults& faults,
                            EGLContext share = EGL_NO_CONTEXT) {
    EGLConfig config = egl.config(kWindowConfig);
    for (unsigned n = 0; n < cycles; ++n) {
        Window w = makeWindow(egl, config);
        if (w.surface == EGL_NO_SURFACE) {
            ++faults.window;
        } else {
            contextCycle(egl, config, w, n, faults, share);
        }
        destroyWindow(egl, w);
    }
    eglReleaseThread();
}

class EglThreadsTest : public LoaderTest {};

// Threads that each bring up and tear down their own display and contexts
// share the driver's process-wide records: the first context of the process
// makes them and the last one gone frees them, whatever the interleaving.
// VANTA_STRESS_THREADS and VANTA_STRESS_CYCLES make the run longer.
TEST_F(EglThreadsTest, DisplaysOnManyThreadsCycleContextsTogether) {
    const unsigned threads = countFromEnv("VANTA_STRESS_THREADS", 8);
    const unsigned cycles = countFromEnv("VANTA_STRESS_CYCLES", 3);
    CycleFaults faults;
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) running.emplace_back(runWindowCycles, cycles, std::ref(faults));
    for (std::thread& t : running) t.join();
    EXPECT_EQ(faults.display.load(), 0u) << "displays that did not initialise";
    EXPECT_EQ(faults.window.load(), 0u) << "window surfaces that could not be made";
    EXPECT_EQ(faults.context.load(), 0u) << "contexts refused";
    EXPECT_EQ(faults.current.load(), 0u) << "make-current refused";
    EXPECT_EQ(faults.glError.load(), 0u) << "clears that raised a GL error";
    EXPECT_EQ(faults.swap.load(), 0u) << "swaps refused";
    EXPECT_EQ(faults.release.load(), 0u) << "contexts that could not be released or destroyed";
    EXPECT_EQ(faults.pixels.load(), 0u) << "clears whose pixels read back wrong";
}

// Contexts of one screen on several threads, half of them sharing the
// objects of one context of the display: a thread that frees its window's
// buffers must not write, or read unguarded, the records of a context
// another thread is using (the sanitizer runs say so), and every clear of
// every context reads back.
TEST_F(EglThreadsTest, ContextsOfOneDisplayOnManyThreadsCycleWindowsTogether) {
    const unsigned threads = countFromEnv("VANTA_STRESS_THREADS", 8);
    const unsigned cycles = countFromEnv("VANTA_STRESS_CYCLES", 3);
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext shared = eglCreateContext(egl.dpy, egl.config(kWindowConfig), EGL_NO_CONTEXT, attribs);
    ASSERT_NE(shared, EGL_NO_CONTEXT);
    CycleFaults faults;
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t)
        running.emplace_back(runSharedDisplayCycles, std::cref(egl), cycles, std::ref(faults),
                             t % 2 ? shared : EGL_NO_CONTEXT);
    for (std::thread& t : running) t.join();
    EXPECT_TRUE(eglDestroyContext(egl.dpy, shared));
    EXPECT_EQ(faults.pixels.load(), 0u) << "clears whose pixels read back wrong";
    EXPECT_EQ(faults.window.load(), 0u) << "window surfaces that could not be made";
    EXPECT_EQ(faults.context.load(), 0u) << "contexts refused";
    EXPECT_EQ(faults.current.load(), 0u) << "make-current refused";
    EXPECT_EQ(faults.glError.load(), 0u) << "clears that raised a GL error";
    EXPECT_EQ(faults.swap.load(), 0u) << "swaps refused";
    EXPECT_EQ(faults.release.load(), 0u) << "contexts that could not be released or destroyed";
}

// Contexts of one share group on many threads, each making and deleting
// renderbuffers and buffers of its own as fast as it can: a name one
// thread deletes may be generated again by another at once, and the record
// it finds must be the new one (its size is the one it stored), never the
// one going.
TEST_F(EglThreadsTest, SharedNamesDeletedAndMadeAgainOnManyThreads) {
    const unsigned threads = countFromEnv("VANTA_STRESS_THREADS", 8);
    const unsigned cycles = countFromEnv("VANTA_STRESS_CYCLES", 3) * 12;
    EglDisplay egl(EGL_PLATFORM_GBM_KHR, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    EGLConfig config = egl.config(kWindowConfig);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext shared = eglCreateContext(egl.dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(shared, EGL_NO_CONTEXT);
    CycleFaults faults;
    std::atomic<unsigned> wrongSize{0};
    auto run = [&](unsigned t) {
        Window w = makeWindow(egl, config);
        eglBindAPI(EGL_OPENGL_ES_API);
        EGLContext context =
            w.surface == EGL_NO_SURFACE ? EGL_NO_CONTEXT : eglCreateContext(egl.dpy, config, shared, attribs);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(egl.dpy, w.surface, w.surface, context)) {
            ++faults.current;
        } else {
            auto genRenderbuffers = glProc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
            auto bindRenderbuffer = glProc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
            auto storage = glProc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
            auto parameter = glProc<PFNGLGETRENDERBUFFERPARAMETERIVPROC>("glGetRenderbufferParameteriv");
            auto deleteRenderbuffers = glProc<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
            auto genBuffers = glProc<PFNGLGENBUFFERSPROC>("glGenBuffers");
            auto bindBuffer = glProc<PFNGLBINDBUFFERPROC>("glBindBuffer");
            auto bufferData = glProc<PFNGLBUFFERDATAPROC>("glBufferData");
            auto bufferParameter = glProc<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
            auto deleteBuffers = glProc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
            auto getError = glProc<PFNGLGETERRORPROC>("glGetError");
            const GLint width = GLint(4 + t), bytes = GLint(64 * (t + 1));
            for (unsigned n = 0; n < cycles; ++n) {
                GLuint rb = 0, buffer = 0;
                genRenderbuffers(1, &rb);
                bindRenderbuffer(GL_RENDERBUFFER, rb);
                storage(GL_RENDERBUFFER, GL_RGBA8, width, 2);
                GLint got = 0;
                parameter(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &got);
                if (got != width) ++wrongSize;
                genBuffers(1, &buffer);
                bindBuffer(GL_ARRAY_BUFFER, buffer);
                bufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
                got = 0;
                bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &got);
                if (got != bytes) ++wrongSize;
                deleteRenderbuffers(1, &rb);
                deleteBuffers(1, &buffer);
            }
            if (getError() != GL_NO_ERROR) ++faults.glError;
        }
        if (context != EGL_NO_CONTEXT && (!eglMakeCurrent(egl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) ||
                                          !eglDestroyContext(egl.dpy, context)))
            ++faults.release;
        destroyWindow(egl, w);
        eglReleaseThread();
    };
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) running.emplace_back(run, t);
    for (std::thread& t : running) t.join();
    EXPECT_TRUE(eglDestroyContext(egl.dpy, shared));
    EXPECT_EQ(wrongSize.load(), 0u) << "records whose size was another thread's";
    EXPECT_EQ(faults.current.load(), 0u) << "contexts refused or not made current";
    EXPECT_EQ(faults.glError.load(), 0u) << "cycles that raised a GL error";
    EXPECT_EQ(faults.release.load(), 0u) << "contexts that could not be released or destroyed";
}

}  // namespace

namespace {

class EglSurfacelessTest : public LoaderTest {};

TEST_F(EglSurfacelessTest, APbufferIsMadeCurrentAndAnswersQueries) {
    EglDisplay egl(EGL_PLATFORM_SURFACELESS_MESA, fd);
    ASSERT_TRUE(egl.ok()) << std::hex << egl.error;
    EGLDisplay dpy = egl.dpy;
    const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = egl.config(want);
    ASSERT_NE(config, nullptr);
    const EGLint size[] = {EGL_WIDTH, 32, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface pbuffer = eglCreatePbufferSurface(dpy, config, size);
    ASSERT_NE(pbuffer, EGL_NO_SURFACE) << std::hex << eglGetError();
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(context, EGL_NO_CONTEXT) << std::hex << eglGetError();
    ASSERT_TRUE(eglMakeCurrent(dpy, pbuffer, pbuffer, context)) << std::hex << eglGetError();
    auto getString = glProc<PFNGLGETSTRINGPROC>("glGetString");
    ASSERT_NE(getString, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(getString(GL_VERSION)), "OpenGL ES 3.2 23.00.20");
    EXPECT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE(eglDestroyContext(dpy, context));
    EXPECT_TRUE(eglDestroySurface(dpy, pbuffer));
}

}  // namespace
