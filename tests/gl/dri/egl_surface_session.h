// A GL context of the built driver made current through EGL on the
// simulated machine with a surface of a chosen kind: a double-buffered
// window surface of a gbm display, a pbuffer of the surfaceless platform
// (EGL makes pbuffers single-buffered) or no surface at all.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gbm.h>

#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace dritest {

enum class SurfaceKind { Window, Pbuffer, None };

inline const char* surfaceKindName(SurfaceKind kind) {
    switch (kind) {
    case SurfaceKind::Window: return "window";
    case SurfaceKind::Pbuffer: return "pbuffer";
    default: return "no surface";
    }
}

class EglSurfaceSession {
public:
    EglSurfaceSession(int fd, SurfaceKind kind, const EglApi& api = kEglCore45) {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return;
        if (kind == SurfaceKind::Pbuffer) {
            dpy_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        } else {
            gbm_ = gbm_create_device(fd);
            if (!gbm_) return;
            dpy_ = getDisplay(EGL_PLATFORM_GBM_KHR, gbm_, nullptr);
        }
        if (dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, nullptr, nullptr)) {
            dpy_ = EGL_NO_DISPLAY;
            return;
        }
        const EGLint surfaceBit = kind == SurfaceKind::Pbuffer ? EGL_PBUFFER_BIT : EGL_WINDOW_BIT;
        const EGLint want[] = {EGL_SURFACE_TYPE, surfaceBit, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                               EGL_BLUE_SIZE,    8,          EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(dpy_, want, &config, 1, &count) || count != 1) return;
        if (kind == SurfaceKind::Window) {
            EGLint visual = 0;
            eglGetConfigAttrib(dpy_, config, EGL_NATIVE_VISUAL_ID, &visual);
            window_ = gbm_surface_create(gbm_, 64, 32, uint32_t(visual), GBM_BO_USE_RENDERING);
            if (!window_) return;
            surface_ = eglCreateWindowSurface(dpy_, config, reinterpret_cast<EGLNativeWindowType>(window_), nullptr);
        } else if (kind == SurfaceKind::Pbuffer) {
            const EGLint size[] = {EGL_WIDTH, 64, EGL_HEIGHT, 32, EGL_NONE};
            surface_ = eglCreatePbufferSurface(dpy_, config, size);
        }
        if (kind != SurfaceKind::None && surface_ == EGL_NO_SURFACE) return;
        if (!eglBindAPI(api.api)) return;
        std::vector<EGLint> attribs = api.attribs;
        attribs.push_back(EGL_NONE);
        context_ = eglCreateContext(dpy_, config, EGL_NO_CONTEXT, attribs.data());
        if (context_ == EGL_NO_CONTEXT) return;
        current_ = eglMakeCurrent(dpy_, surface_, surface_, context_);
    }
    ~EglSurfaceSession() {
        if (dpy_ != EGL_NO_DISPLAY) {
            eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context_ != EGL_NO_CONTEXT) eglDestroyContext(dpy_, context_);
            if (surface_ != EGL_NO_SURFACE) eglDestroySurface(dpy_, surface_);
            eglTerminate(dpy_);
        }
        if (window_) gbm_surface_destroy(window_);
        if (gbm_) gbm_device_destroy(gbm_);
    }
    EglSurfaceSession(const EglSurfaceSession&) = delete;
    EglSurfaceSession& operator=(const EglSurfaceSession&) = delete;

    bool ok() const { return current_; }

private:
    gbm_device* gbm_ = nullptr;
    gbm_surface* window_ = nullptr;
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    bool current_ = false;
};

}  // namespace dritest
