// gl_harness: loads the GL driver the way the system's loaders do and
// prints what it offers.
//
//   gl_harness [--dri2] [--driver PATH] [--node PATH]   our own loader
//   gl_harness --gbm-egl [--node PATH]                   libgbm and EGL
//
// Our own loader takes the driver from --driver, else VANTA_GL_DRIVER (default:
// tovi_dri.so on the library path); libgbm finds it itself. The node
// defaults to /dev/dri/renderD128.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gbm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/gl_harness/dri_harness.h"

using namespace vanta::harness;

namespace {

int runOwnLoader(const std::string& driverPath, int fd, LoaderKind kind) {
    DriDriver driver;
    std::string error;
    if (!driver.load(driverPath, &error)) {
        fprintf(stderr, "gl_harness: %s\n", error.c_str());
        return 1;
    }
    DriScreenSession s;
    if (!s.create(driver, fd, kind)) {
        fprintf(stderr, "gl_harness: the driver refused the screen\n");
        return 1;
    }
    printf("screen created through %s\n", kind == LoaderKind::Image ? "DRI_IMAGE_DRIVER" : "DRI_DRI2");
    printf("screen extensions:");
    for (const auto& name : extensionNames(driver.core->getExtensions(s.screen))) printf(" %s", name.c_str());
    printf("\nAPI mask: 0x%x\n", driver.dri2->getAPIMask(s.screen));
    const char* vendor = "";
    const char* renderer = "";
    s.renderer->queryString(s.screen, __DRI2_RENDERER_VENDOR_ID, &vendor);
    s.renderer->queryString(s.screen, __DRI2_RENDERER_DEVICE_ID, &renderer);
    unsigned v[3] = {};
    s.renderer->queryInteger(s.screen, __DRI2_RENDERER_VERSION, v);
    printf("vendor: %s\nrenderer: %s\ndriver version: %u.%02u.%u\n", vendor, renderer, v[0], v[1], v[2]);
    const struct {
        const char* name;
        int attribute;
    } versions[] = {{"OpenGL core", __DRI2_RENDERER_OPENGL_CORE_PROFILE_VERSION},
                    {"OpenGL compatibility", __DRI2_RENDERER_OPENGL_COMPATIBILITY_PROFILE_VERSION},
                    {"OpenGL ES 1", __DRI2_RENDERER_OPENGL_ES_PROFILE_VERSION},
                    {"OpenGL ES 2/3", __DRI2_RENDERER_OPENGL_ES2_PROFILE_VERSION}};
    for (const auto& ver : versions) {
        unsigned d[2] = {};
        s.renderer->queryInteger(s.screen, ver.attribute, d);
        printf("%s: %u.%u\n", ver.name, d[0], d[1]);
    }
    unsigned mib = 0;
    s.renderer->queryInteger(s.screen, __DRI2_RENDERER_VIDEO_MEMORY, &mib);
    printf("video memory: %u MiB\n%d configurations:\n", mib, s.configCount());
    for (int i = 0; i < s.configCount(); ++i) printf("  %2d  %s\n", i, describeConfig(s, s.configs[i]).c_str());
    return 0;
}

// The simulated GPU's count of every submission it accepted (recorded or
// not), when the kernel interface in use is the simulated one; -1 otherwise.
long simulatedSubmissions() {
    void* lib = dlopen("libtovikinterface_v2.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return -1;
    using Count = uint64_t (*)();
    auto count = reinterpret_cast<Count>(dlsym(lib, "simGpuAcceptedSubmissions"));
    const long n = count ? long(count()) : -1;
    dlclose(lib);
    return n;
}

template <typename Fn>
Fn glProc(const char* name) {
    return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

// The window road of a GL ES application on gbm: a surface, a context made
// current on it, a clear, a swap and the front buffer taken for scan-out.
bool runWindowRoad(EGLDisplay dpy, gbm_device* gbm) {
    constexpr int kWidth = 96, kHeight = 48;
    const EGLint want[] = {EGL_SURFACE_TYPE,
                           EGL_WINDOW_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_ES3_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0, visual = 0;
    if (!eglChooseConfig(dpy, want, &config, 1, &count) || count != 1 ||
        !eglGetConfigAttrib(dpy, config, EGL_NATIVE_VISUAL_ID, &visual)) {
        fprintf(stderr, "gl_harness: no window configuration (0x%x)\n", eglGetError());
        return false;
    }
    gbm_surface* window = gbm_surface_create(gbm, kWidth, kHeight, uint32_t(visual), GBM_BO_USE_RENDERING);
    if (!window) {
        fprintf(stderr, "gl_harness: gbm_surface_create failed\n");
        return false;
    }
    const unsigned fourcc = unsigned(visual);
    printf("gbm_surface_create: %dx%d window, format %c%c%c%c\n", kWidth, kHeight, char(fourcc), char(fourcc >> 8),
           char(fourcc >> 16), char(fourcc >> 24));
    bool ok = false;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = eglCreateWindowSurface(dpy, config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    if (surface != EGL_NO_SURFACE && eglBindAPI(EGL_OPENGL_ES_API))
        context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT) {
        fprintf(stderr, "gl_harness: window surface or context refused (0x%x)\n", eglGetError());
    } else if (!eglMakeCurrent(dpy, surface, surface, context)) {
        fprintf(stderr, "gl_harness: eglMakeCurrent failed (0x%x)\n", eglGetError());
    } else {
        printf("eglCreateWindowSurface, eglMakeCurrent: GL ES context current on the window\n");
        auto getString = glProc<PFNGLGETSTRINGPROC>("glGetString");
        auto viewport = glProc<PFNGLVIEWPORTPROC>("glViewport");
        auto clearColor = glProc<PFNGLCLEARCOLORPROC>("glClearColor");
        auto clear = glProc<PFNGLCLEARPROC>("glClear");
        auto getError = glProc<PFNGLGETERRORPROC>("glGetError");
        printf("GL_VERSION: %s\n", reinterpret_cast<const char*>(getString(GL_VERSION)));
        const long before = simulatedSubmissions();
        viewport(0, 0, kWidth, kHeight);
        clearColor(0.25f, 0.5f, 0.75f, 1.0f);
        clear(GL_COLOR_BUFFER_BIT);
        printf(
            "glViewport(0, 0, %d, %d), glClearColor(0.25, 0.5, 0.75, 1), glClear(GL_COLOR_BUFFER_BIT): "
            "glGetError 0x%x\n",
            kWidth, kHeight, getError());
        const bool swapped = eglSwapBuffers(dpy, surface);
        const long after = simulatedSubmissions();
        printf("eglSwapBuffers: %s", swapped ? "ok" : "failed");
        if (before >= 0) printf(", the simulated GPU received %ld submission(s)", after - before);
        printf("\n");
        gbm_bo* front = gbm_surface_lock_front_buffer(window);
        if (front) {
            printf("gbm_surface_lock_front_buffer: %ux%u buffer, stride %u\n", gbm_bo_get_width(front),
                   gbm_bo_get_height(front), gbm_bo_get_stride(front));
            gbm_surface_release_buffer(window, front);
        } else {
            printf("gbm_surface_lock_front_buffer: no buffer\n");
        }
        ok = swapped && front != nullptr;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context != EGL_NO_CONTEXT) eglDestroyContext(dpy, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(dpy, surface);
    gbm_surface_destroy(window);
    return ok;
}

int runGbmEgl(int fd) {
    gbm_device* gbm = gbm_create_device(fd);
    if (!gbm) {
        fprintf(stderr, "gl_harness: gbm_create_device failed\n");
        return 1;
    }
    printf("libgbm: device created, backend %s\n", gbm_device_get_backend_name(gbm));
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    int status = 1;
    EGLDisplay dpy = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_GBM_KHR, gbm, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0, configs = 0;
    if (dpy != EGL_NO_DISPLAY && eglInitialize(dpy, &major, &minor)) {
        eglGetConfigs(dpy, nullptr, 0, &configs);
        printf("EGL on gbm: EGL %d.%d, vendor %s, %d window configurations\n", major, minor,
               eglQueryString(dpy, EGL_VENDOR), configs);
        printf("client APIs: %s\n", eglQueryString(dpy, EGL_CLIENT_APIS));
        status = runWindowRoad(dpy, gbm) ? 0 : 1;
        eglTerminate(dpy);
    } else {
        fprintf(stderr, "gl_harness: eglInitialize on gbm failed (0x%x)\n", eglGetError());
    }
    gbm_device_destroy(gbm);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string driverPath = getenv("VANTA_GL_DRIVER") ? getenv("VANTA_GL_DRIVER") : "tovi_dri.so";
    std::string node = "/dev/dri/renderD128";
    LoaderKind kind = LoaderKind::Image;
    bool gbmEgl = false;
    bool driverNamed = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dri2") {
            kind = LoaderKind::Dri2;
        } else if (arg == "--gbm-egl") {
            gbmEgl = true;
        } else if (arg == "--driver" && i + 1 < argc) {
            driverPath = argv[++i];
            driverNamed = true;
        } else if (arg == "--node" && i + 1 < argc) {
            node = argv[++i];
        } else {
            fprintf(stderr, "usage: gl_harness [--dri2 | --gbm-egl] [--driver PATH] [--node PATH]\n");
            return 2;
        }
    }
    // libgbm and EGL find the driver themselves (GBM_DRIVERS_PATH,
    // MESA_LOADER_DRIVER_OVERRIDE): a path named here would go unused.
    if (gbmEgl && driverNamed) {
        fprintf(stderr,
                "gl_harness: --driver does not apply to --gbm-egl: libgbm loads the driver from GBM_DRIVERS_PATH "
                "(tools/run_gl_simulated.sh sets it)\n");
        return 2;
    }
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "gl_harness: cannot open %s: %s\n", node.c_str(), strerror(errno));
        return 1;
    }
    const int status = gbmEgl ? runGbmEgl(fd) : runOwnLoader(driverPath, fd, kind);
    close(fd);
    return status;
}
