// Mesa's llvmpipe as the peer a GL test compares with, in the same run: a
// child process unpoints the loaders from the built driver, makes a context
// of llvmpipe current on the surfaceless platform (a compatibility context
// unless the test asks for another),
// runs the test's GL sequence there and sends back the numbers it read.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace dritest {

// The numbers a sequence reads back, in the order it read them.
using PeerValues = std::vector<double>;

// The context attributes of the peer's compatibility context.
inline const EGLint kPeerCompatAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};

// Runs body against llvmpipe, in a context of `attribs` (a compatibility
// context unless given); false (with why) when the peer could not run.
inline bool runOnLlvmpipe(const std::function<void(PeerValues&)>& body, PeerValues* out, std::string* why,
                          const EGLint* attribs = kPeerCompatAttribs) {
    int fds[2];
    if (pipe(fds) != 0) return *why = "no pipe", false;
    const pid_t child = fork();
    if (child < 0) return *why = "no fork", false;
    if (child == 0) {
        close(fds[0]);
        for (const char* name : {"MESA_LOADER_DRIVER_OVERRIDE", "LIBGL_DRIVERS_PATH", "GBM_DRIVERS_PATH"})
            unsetenv(name);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LP_NUM_THREADS", "0", 1);
        auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay dpy =
            getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
        const EGLint none[] = {EGL_NONE};
        // The surfaceless software display has no configs: the context is
        // made without one.
        EGLConfig config = EGL_NO_CONFIG_KHR;
        EGLint count = 0;
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API) ||
            !eglChooseConfig(dpy, none, &config, 1, &count))
            _exit(2);
        if (count != 1) config = EGL_NO_CONFIG_KHR;
        EGLContext context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) _exit(3);
        PeerValues values;
        body(values);
        const size_t bytes = values.size() * sizeof(double);
        const char* p = reinterpret_cast<const char*>(values.data());
        for (size_t done = 0; done < bytes;) {
            const ssize_t n = write(fds[1], p + done, bytes - done);
            if (n <= 0) _exit(4);
            done += size_t(n);
        }
        // No exit handlers: the parent's sanitizer and loader state stay the
        // parent's.
        _exit(0);
    }
    close(fds[1]);
    std::vector<char> bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return *why = "llvmpipe child ended with status " + std::to_string(status), false;
    out->resize(bytes.size() / sizeof(double));
    if (!out->empty()) memcpy(out->data(), bytes.data(), out->size() * sizeof(double));
    return true;
}

// Compares two runs of a table of read-back targets: each case left the
// framebuffer status, size x size RGBA bytes and the error, in that order;
// bytes may differ by one. One message per disagreement, naming the case
// and its first differing channel.
inline std::vector<std::string> comparePixelTables(const PeerValues& got, const PeerValues& expected,
                                                   const std::vector<std::string>& names, int size) {
    std::vector<std::string> problems;
    if (got.size() != expected.size() || names.empty())
        return {"runs left " + std::to_string(got.size()) + " and " + std::to_string(expected.size()) + " values"};
    const size_t perCase = got.size() / names.size();
    for (size_t k = 0; k < names.size(); ++k) {
        const size_t at = k * perCase;
        auto hex = [](double v) {
            char text[16];
            snprintf(text, sizeof text, "0x%X", unsigned(v));
            return std::string(text);
        };
        if (got[at] != expected[at])
            problems.push_back(names[k] + ": framebuffer status " + hex(got[at]) + ", llvmpipe's " + hex(expected[at]));
        const size_t last = at + perCase - 1;
        if (got[last] != expected[last])
            problems.push_back(names[k] + ": error " + hex(got[last]) + ", llvmpipe's " + hex(expected[last]));
        int wrong = 0;
        std::string first;
        for (size_t i = 1; i + 1 < perCase; ++i) {
            if (got[at + i] - expected[at + i] <= 1 && expected[at + i] - got[at + i] <= 1) continue;
            if (!wrong++) {
                const size_t pixel = (i - 1) / 4;
                first = "pixel (" + std::to_string(pixel % size_t(size)) + ", " + std::to_string(pixel / size_t(size)) +
                        ") channel " + std::to_string((i - 1) % 4) + " is " + std::to_string(int(got[at + i])) +
                        " where llvmpipe has " + std::to_string(int(expected[at + i]));
            }
        }
        if (wrong) problems.push_back(names[k] + ": " + std::to_string(wrong) + " channels differ; first " + first);
    }
    return problems;
}

// Runs a pixel table (run) on llvmpipe, then here once makeCurrent has made
// our context current, and compares the two runs; cases name the table's
// rows (their `what`). One message per problem, none when they agree.
template <typename Cases>
std::vector<std::string> pixelTableAgainstLlvmpipe(const std::function<void(PeerValues&)>& run, const Cases& cases,
                                                   int size, const std::function<bool()>& makeCurrent) {
    PeerValues expected, got;
    std::string why;
    if (!runOnLlvmpipe(run, &expected, &why)) return {"llvmpipe did not run the table: " + why};
    if (!makeCurrent()) return {"our context could not be made current"};
    run(got);
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.what);
    return comparePixelTables(got, expected, names, size);
}

// One case of a pixel table: a size x size framebuffer object with an RGBA8
// colour and a 24-bit depth renderbuffer, cleared to (0.1, 0.2, 0.3, 0.4)
// and depth 1, then draw(); leaves the framebuffer status, the pixels and
// the error in the order comparePixelTables reads them. Gl is the test's
// table of entry points.
template <typename Gl, typename Draw>
void runPixelCase(const Gl& g, int size, const Draw& draw, PeerValues& out) {
    GLuint fbo = 0, colour = 0, depth = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glGenRenderbuffers(1, &colour);
    g.glBindRenderbuffer(GL_RENDERBUFFER, colour);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    g.glGenRenderbuffers(1, &depth);
    g.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    g.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
    g.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    out.push_back(g.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    g.glViewport(0, 0, size, size);
    g.glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    g.glClearDepth(1.0);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    g.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (uint8_t p : pixels) out.push_back(p);
    out.push_back(g.glGetError());
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteRenderbuffers(1, &colour);
    g.glDeleteRenderbuffers(1, &depth);
    g.glDeleteFramebuffers(1, &fbo);
}

}  // namespace dritest
