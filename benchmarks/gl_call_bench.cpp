// GL call costs of this driver and of Mesa's llvmpipe, side by side in one
// run. Each side is a child process that brings its driver up through EGL
// on the surfaceless platform (a 64x64 pbuffer, a GL 4.5 core context) and
// times what the parent asks for; the parent alternates the two sides round
// by round and prints the median time per call of each side and their ratio
// (this driver / llvmpipe: below 1.0 this driver is cheaper).
//
//     gl_call_bench [rounds]        (default 15)
//
// Run it from an optimised build: the figures of a sanitizer build say
// nothing. Machines are noisy, so only ratios from one run compare.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

// The GL functions the operations call, looked up through EGL.
struct Gl {
    PFNGLCLEARCOLORPROC clearColor;
    PFNGLGETERRORPROC getError;
    PFNGLVIEWPORTPROC viewport;
    PFNGLSCISSORPROC scissor;
    PFNGLENABLEPROC enable;
    PFNGLDISABLEPROC disable;
    PFNGLISENABLEDPROC isEnabled;
    PFNGLGETINTEGERVPROC getIntegerv;
    PFNGLCLEARPROC clear;
    PFNGLFLUSHPROC flush;

    template <typename Fn>
    static Fn proc(const char* name) {
        return reinterpret_cast<Fn>(eglGetProcAddress(name));
    }
    bool load() {
        clearColor = proc<PFNGLCLEARCOLORPROC>("glClearColor");
        getError = proc<PFNGLGETERRORPROC>("glGetError");
        viewport = proc<PFNGLVIEWPORTPROC>("glViewport");
        scissor = proc<PFNGLSCISSORPROC>("glScissor");
        enable = proc<PFNGLENABLEPROC>("glEnable");
        disable = proc<PFNGLDISABLEPROC>("glDisable");
        isEnabled = proc<PFNGLISENABLEDPROC>("glIsEnabled");
        getIntegerv = proc<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        clear = proc<PFNGLCLEARPROC>("glClear");
        flush = proc<PFNGLFLUSHPROC>("glFlush");
        return clearColor && getError && viewport && scissor && enable && disable && isEnabled && getIntegerv &&
               clear && flush;
    }
};

// One side's EGL objects.
struct Egl {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;

    EGLContext createContext() const {
        const EGLint attribs[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        return eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    }

    // Empty on success, else what failed.
    std::string open() {
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return "no eglGetPlatformDisplayEXT";
        dpy = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return "eglInitialize failed";
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(dpy, want, &config, 1, &count) || count != 1) return "no pbuffer configuration";
        const EGLint size[] = {EGL_WIDTH, 64, EGL_HEIGHT, 64, EGL_NONE};
        surface = eglCreatePbufferSurface(dpy, config, size);
        if (surface == EGL_NO_SURFACE) return "no pbuffer";
        if (!eglBindAPI(EGL_OPENGL_API)) return "no desktop GL";
        context = createContext();
        if (context == EGL_NO_CONTEXT) return "no GL 4.5 core context";
        if (!eglMakeCurrent(dpy, surface, surface, context)) return "make-current failed";
        return "";
    }
    void close() {
        if (dpy == EGL_NO_DISPLAY) return;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(dpy, context);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(dpy, surface);
        eglTerminate(dpy);
    }
};

// What one operation does `n` times.
using Body = void (*)(const Gl&, Egl&, long n);

struct Operation {
    const char* name;
    long callsPerRound;
    Body body;
};

const Operation kOperations[] = {
    {"glClearColor", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.clearColor(float(i & 1), 0.25f, 0.5f, 1.0f);
     }},
    {"glGetError", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.getError();
     }},
    {"glViewport", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.viewport(0, 0, 64 - int(i & 1), 64);
     }},
    {"glScissor", 200000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) gl.scissor(0, 0, 32 - int(i & 1), 32);
     }},
    {"glEnable+glDisable (pair)", 100000,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) {
             gl.enable(GL_BLEND);
             gl.disable(GL_BLEND);
         }
     }},
    {"glGetIntegerv(GL_MAJOR_VERSION)", 200000,
     [](const Gl& gl, Egl&, long n) {
         GLint v = 0;
         for (long i = 0; i < n; ++i) gl.getIntegerv(GL_MAJOR_VERSION, &v);
     }},
    {"glClear+glFlush", 200,
     [](const Gl& gl, Egl&, long n) {
         for (long i = 0; i < n; ++i) {
             gl.clear(GL_COLOR_BUFFER_BIT);
             gl.flush();
         }
     }},
    {"context create+make-current+destroy", 20,
     [](const Gl&, Egl& egl, long n) {
         for (long i = 0; i < n; ++i) {
             EGLContext c = egl.createContext();
             eglMakeCurrent(egl.dpy, egl.surface, egl.surface, c);
             eglMakeCurrent(egl.dpy, egl.surface, egl.surface, egl.context);
             eglDestroyContext(egl.dpy, c);
         }
     }},
};
constexpr int kOperationCount = int(sizeof(kOperations) / sizeof(kOperations[0]));

// Parent -> child: the operation index (-1: stop). Child -> parent: the
// nanoseconds one call took, or a negative value when the side could not
// come up (then the first message is followed by nothing).
struct Side {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;
    bool up = false;

    double run(int op) {
        if (write(toChild, &op, sizeof op) != sizeof op) return -1;
        double ns = -1;
        if (read(fromChild, &ns, sizeof ns) != sizeof ns) return -1;
        return ns;
    }
};

// Brings the driver up in this (child) process and serves the parent.
void serve(bool ours, int in, int out) {
    std::unique_ptr<vanta::test::SimRoot> sim;
    int node = -1;
    if (ours) {
        sim = std::make_unique<vanta::test::SimRoot>();
        if (simGpuCreateDeviceFiles(sim->root().c_str(), "0000:01:00.0", 128) == 0)
            node = ::open("/dev/dri/renderD128", O_RDWR | O_CLOEXEC);
        setenv("MESA_LOADER_DRIVER_OVERRIDE", "tovi", 1);
        setenv("LIBGL_DRIVERS_PATH", VANTA_LIB_DIR, 1);
        setenv("GBM_DRIVERS_PATH", VANTA_LIB_DIR, 1);
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
    } else {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        unsetenv("MESA_LOADER_DRIVER_OVERRIDE");
        unsetenv("LIBGL_DRIVERS_PATH");
    }
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    Egl egl;
    Gl gl{};
    std::string failure = egl.open();
    if (failure.empty() && !gl.load()) failure = "GL functions missing";
    double status = failure.empty() ? 0 : -1;
    if (write(out, &status, sizeof status) != sizeof status) failure = "pipe";
    if (failure.empty()) {
        // Blending on and off says whether glEnable has an effect yet.
        gl.enable(GL_BLEND);
        const double enableWorks = gl.isEnabled(GL_BLEND) ? 1 : 0;
        gl.disable(GL_BLEND);
        if (write(out, &enableWorks, sizeof enableWorks) != sizeof enableWorks) return;
        int op = -1;
        while (read(in, &op, sizeof op) == sizeof op && op >= 0 && op < kOperationCount) {
            const Operation& o = kOperations[op];
            const auto start = std::chrono::steady_clock::now();
            o.body(gl, egl, o.callsPerRound);
            const auto end = std::chrono::steady_clock::now();
            const double ns = std::chrono::duration<double, std::nano>(end - start).count() / double(o.callsPerRound);
            if (write(out, &ns, sizeof ns) != sizeof ns) break;
        }
    } else {
        fprintf(stderr, "gl_call_bench: %s side: %s\n", ours ? "this driver" : "llvmpipe", failure.c_str());
    }
    egl.close();
    if (node >= 0) ::close(node);
}

bool start(Side& side, bool ours, double* enableWorks) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return false;
    fflush(stdout);
    side.pid = fork();
    if (side.pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        serve(ours, down[0], up[1]);
        _exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    side.toChild = down[1];
    side.fromChild = up[0];
    double status = -1;
    side.up = read(side.fromChild, &status, sizeof status) == sizeof status && status == 0 &&
              read(side.fromChild, enableWorks, sizeof *enableWorks) == sizeof *enableWorks;
    return side.up;
}

void stop(Side& side) {
    if (side.toChild >= 0) {
        const int op = -1;
        if (write(side.toChild, &op, sizeof op) != sizeof op) {}
        ::close(side.toChild);
    }
    if (side.fromChild >= 0) ::close(side.fromChild);
    if (side.pid > 0) waitpid(side.pid, nullptr, 0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string figure(double ns) {
    char text[32];
    if (ns >= 1e6)
        snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    else if (ns >= 1e4)
        snprintf(text, sizeof text, "%.1f us", ns / 1e3);
    else
        snprintf(text, sizeof text, "%.1f ns", ns);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The driver opens its companion libraries by bare name, as on a system
    // where they are installed: run again with the build's folder searched.
    if (!getenv("VANTA_GL_CALL_BENCH_REEXEC")) {
        const char* old = getenv("LD_LIBRARY_PATH");
        const std::string path = std::string(VANTA_LIB_DIR) + (old && *old ? std::string(":") + old : "");
        setenv("LD_LIBRARY_PATH", path.c_str(), 1);
        setenv("VANTA_GL_CALL_BENCH_REEXEC", "1", 1);
        execv("/proc/self/exe", argv);
        perror("gl_call_bench: re-running with the library path");
        return 1;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    Side ours, mesa;
    double oursEnable = 0, mesaEnable = 0;
    if (!start(ours, true, &oursEnable)) {
        fprintf(stderr, "gl_call_bench: this driver did not come up\n");
        stop(ours);
        return 1;
    }
    const bool peer = start(mesa, false, &mesaEnable);
    if (!peer) fprintf(stderr, "gl_call_bench: llvmpipe did not come up; printing this driver alone\n");

    printf("%-38s %12s %12s %8s\n", "operation (median per call)", "this driver", "llvmpipe", "ratio");
    for (int op = 0; op < kOperationCount; ++op) {
        std::vector<double> a, b;
        for (int r = 0; r < rounds; ++r) {
            // Alternate which side goes first so that drift hits both.
            if (r % 2 == 0) {
                a.push_back(ours.run(op));
                if (peer) b.push_back(mesa.run(op));
            } else {
                if (peer) b.push_back(mesa.run(op));
                a.push_back(ours.run(op));
            }
        }
        const double ma = median(a), mb = median(b);
        char ratio[16] = "-";
        if (peer && mb > 0) snprintf(ratio, sizeof ratio, "%.2fx", ma / mb);
        printf("%-38s %12s %12s %8s\n", kOperations[op].name, figure(ma).c_str(), peer ? figure(mb).c_str() : "-",
               ratio);
    }
    if (oursEnable == 0) printf("note: glEnable has no effect in this driver yet (its entry is a no-op)\n");
    printf("uniform update, draw: not measured until this driver runs programs and draws\n");
    stop(ours);
    if (peer) stop(mesa);
    return 0;
}
