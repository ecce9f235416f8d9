// A GL context of the built driver made current through libgbm and EGL on
// the simulated machine, without a surface, the way an application gets one;
// for the tests that call GL commands by name.
#pragma once

#include "platform/testsupport/build_paths.h"
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <gbm.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gl/context/gl_context.h"
#include "platform/testsupport/test_support.h"
#include "tests/gl/dri/dri_fixture.h"

namespace dritest {

// The EGL client API and context attributes of one kind of context.
struct EglApi {
    const char* what;
    EGLenum api;
    std::vector<EGLint> attribs;
};

inline const EglApi kEglCore45{"GL 4.5 core",
                               EGL_OPENGL_API,
                               {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT}};
inline const EglApi kEglCompat{
    "compatibility", EGL_OPENGL_API, {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT}};
inline const EglApi kEglEs32{
    "GL ES 3.2", EGL_OPENGL_ES_API, {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2}};
inline const EglApi kEglEs11{"GL ES 1.1", EGL_OPENGL_ES_API, {EGL_CONTEXT_CLIENT_VERSION, 1}};
inline const EglApi kEglEs20{"GL ES 2.0", EGL_OPENGL_ES_API, {EGL_CONTEXT_CLIENT_VERSION, 2}};

// The simulated machine with the loaders pointed at the built driver.
class EglMachine : public SimMachine {
protected:
    vanta::test::ScopedEnv driverName{"MESA_LOADER_DRIVER_OVERRIDE", "tovi"};
    vanta::test::ScopedEnv gbmPath{"GBM_DRIVERS_PATH", VANTA_LIB_DIR};
    vanta::test::ScopedEnv eglPath{"LIBGL_DRIVERS_PATH", VANTA_LIB_DIR};
    vanta::test::ScopedEnv noSoftware{"LIBGL_ALWAYS_SOFTWARE", nullptr};
    vanta::test::ScopedEnv noCache{"MESA_SHADER_CACHE_DISABLE", "true"};
};

// An EGL display on a gbm device of the node, with one context current at a
// time; later contexts of the display share its screen and GL device with the
// earlier ones. Everything is released with the object.
class EglSession {
public:
    explicit EglSession(int fd) {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        gbm_ = gbm_create_device(fd);
        if (!getDisplay || !gbm_) return;
        dpy_ = getDisplay(EGL_PLATFORM_GBM_KHR, gbm_, nullptr);
        EGLint major = 0, minor = 0;
        if (dpy_ != EGL_NO_DISPLAY && !eglInitialize(dpy_, &major, &minor)) dpy_ = EGL_NO_DISPLAY;
        EGLint count = 0;
        if (dpy_ != EGL_NO_DISPLAY) eglGetConfigs(dpy_, &config_, 1, &count);
    }
    ~EglSession() {
        release();
        for (EGLContext c : kept_) eglDestroyContext(dpy_, c);
        if (dpy_ != EGL_NO_DISPLAY) eglTerminate(dpy_);
        if (gbm_) gbm_device_destroy(gbm_);
    }
    EglSession(const EglSession&) = delete;
    EglSession& operator=(const EglSession&) = delete;

    bool ok() const { return dpy_ != EGL_NO_DISPLAY && config_; }
    EGLDisplay display() const { return dpy_; }
    gbm_device* gbm() const { return gbm_; }

    // Makes a new context of the API current; false when EGL refuses. The
    // context made before is destroyed first, unless `keepEarlier`: then it
    // stays alive (not current) until the session goes, so that a test has
    // several contexts of one display at once; `shareEarlier` (with
    // `keepEarlier`) makes the new context share objects with it.
    bool makeCurrent(const EglApi& api, bool keepEarlier = false, bool shareEarlier = false) {
        if (keepEarlier && context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            kept_.push_back(context_);
            context_ = EGL_NO_CONTEXT;
        }
        release();
        if (!eglBindAPI(api.api)) return false;
        std::vector<EGLint> attribs = api.attribs;
        attribs.push_back(EGL_NONE);
        const EGLContext share = shareEarlier && keepEarlier && !kept_.empty() ? kept_.back() : EGL_NO_CONTEXT;
        context_ = eglCreateContext(dpy_, config_, share, attribs.data());
        if (context_ == EGL_NO_CONTEXT) return false;
        return eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    // Makes the k-th earlier context kept alive current again, or (k past
    // them) the newest one.
    bool switchTo(size_t k) {
        return eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, k < kept_.size() ? kept_[k] : context_);
    }
    void release() {
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(dpy_, context_);
            context_ = EGL_NO_CONTEXT;
        }
    }

    // The driver's record of the current context, from the dispatch library.
    static GLContext* current() {
        // The loaders open the library privately; opening it again reaches
        // the same instance and its current-context pointer.
        static void* glapi = dlopen("libglapi.so.0", RTLD_NOW);
        static auto getContext = reinterpret_cast<void* (*)()>(glapi ? dlsym(glapi, "_glapi_get_context") : nullptr);
        return getContext ? static_cast<GLContext*>(getContext()) : nullptr;
    }

private:
    gbm_device* gbm_ = nullptr;
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::vector<EGLContext> kept_;  // earlier contexts kept alive
};

// The simulated machine with one EGL session on its render node, made for
// each test and released before the machine goes.
class EglSessionTest : public EglMachine {
protected:
    void SetUp() override {
        EglMachine::SetUp();
        session = std::make_unique<EglSession>(fd);
        ASSERT_TRUE(session->ok());
    }
    void TearDown() override {
        session.reset();
        EglMachine::TearDown();
    }
    std::unique_ptr<EglSession> session;
};

// A gbm window (64 x 32 pixels unless given) with an EGL window surface and
// a context of the API current on it; everything is released with the
// object.
class EglWindow {
public:
    explicit EglWindow(EglSession& session, uint32_t width = 64, uint32_t height = 32)
        : session_(session), width_(width), height_(height) {}
    ~EglWindow() { close(); }
    EglWindow(const EglWindow&) = delete;
    EglWindow& operator=(const EglWindow&) = delete;

    // depthBits, stencilBits: a config with depth and stencil buffers of at
    // least that many bits; samples: a multisampled one of that many.
    bool open(const EglApi& api, EGLint depthBits = 0, EGLint stencilBits = 0, EGLint samples = 0) {
        EGLDisplay dpy = session_.display();
        const EGLint want[] = {
            EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE,     8,           EGL_GREEN_SIZE, 8,       EGL_BLUE_SIZE, 8,
            EGL_DEPTH_SIZE,   depthBits,      EGL_STENCIL_SIZE, stencilBits, EGL_SAMPLES,    samples, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0, visual = 0;
        if (!eglChooseConfig(dpy, want, &config, 1, &found) || found != 1 ||
            !eglGetConfigAttrib(dpy, config, EGL_NATIVE_VISUAL_ID, &visual))
            return false;
        window_ = gbm_surface_create(session_.gbm(), width_, height_, uint32_t(visual), GBM_BO_USE_RENDERING);
        if (!window_) return false;
        surface_ = eglCreateWindowSurface(dpy, config, reinterpret_cast<EGLNativeWindowType>(window_), nullptr);
        if (surface_ == EGL_NO_SURFACE || !eglBindAPI(api.api)) return false;
        std::vector<EGLint> attribs = api.attribs;
        attribs.push_back(EGL_NONE);
        context_ = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
        return context_ != EGL_NO_CONTEXT && eglMakeCurrent(dpy, surface_, surface_, context_);
    }
    bool swap() { return eglSwapBuffers(session_.display(), surface_); }
    // A swap whose shown buffer is handed back at once, as a compositor
    // would, so that frames can follow one another without end.
    bool swapAndRelease() {
        if (!swap()) return false;
        gbm_bo* front = gbm_surface_lock_front_buffer(window_);
        if (!front) return false;
        gbm_surface_release_buffer(window_, front);
        return true;
    }
    void close() {
        EGLDisplay dpy = session_.display();
        if (context_ != EGL_NO_CONTEXT || surface_ != EGL_NO_SURFACE)
            eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(dpy, context_);
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(dpy, surface_);
        if (window_) gbm_surface_destroy(window_);
        context_ = EGL_NO_CONTEXT;
        surface_ = EGL_NO_SURFACE;
        window_ = nullptr;
    }

private:
    EglSession& session_;
    uint32_t width_, height_;
    gbm_surface* window_ = nullptr;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
};

// A GL command of the current context, by name.
template <typename Fn>
Fn glProcOf(const char* name) {
    return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

}  // namespace dritest

// A member of a test's command table: the command of that name in the
// current context, as the pointer type given.
#define GL_PROC(type, name) type name = dritest::glProcOf<type>(#name)
// The same, typed after the command's declaration in the GL headers.
#define GL_PROC1(name) GL_PROC(decltype(&::name), name)
