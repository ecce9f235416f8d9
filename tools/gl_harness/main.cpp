// gl_harness: loads the GL driver the way the system's loaders do and
// prints what it offers.
//
//   gl_harness [--dri2] [--driver PATH] [--node PATH]   our own loader
//   gl_harness --gbm-egl [--node PATH]                   libgbm and EGL
//
// The driver comes from VANTA_GL_DRIVER (default: tovi_dri.so next to this
// build's libraries); the node defaults to /dev/dri/renderD128.
#include <EGL/egl.h>
#include <EGL/eglext.h>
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
        eglTerminate(dpy);
        status = 0;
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dri2") {
            kind = LoaderKind::Dri2;
        } else if (arg == "--gbm-egl") {
            gbmEgl = true;
        } else if (arg == "--driver" && i + 1 < argc) {
            driverPath = argv[++i];
        } else if (arg == "--node" && i + 1 < argc) {
            node = argv[++i];
        } else {
            fprintf(stderr, "usage: gl_harness [--dri2 | --gbm-egl] [--driver PATH] [--node PATH]\n");
            return 2;
        }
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
