// CL/GL sharing as an application does it, in one process: a GL context of
// the GL driver made current through libgbm and Mesa's EGL, an OpenCL
// context of this driver made through the ICD loader with the GL context
// and the EGL display as properties (the driver reaches the GL side through
// the EGL library's interface for OpenCL), a GL buffer shared, acquired,
// read and written by OpenCL commands, released, and read back through
// glGetBufferSubData. Bad arguments of the sharing entries get their codes.
// Run by tools/run_cl_simulated.sh with the GL loaders pointed at the build
// and lib/eglcl on the library path.
#define CL_TARGET_OPENCL_VERSION 200
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>
#include <CL/cl_egl.h>
#include <CL/cl_gl.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fcntl.h>
#include <gbm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_failed = 0;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++g_failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void checkCode(cl_int got, cl_int want, const std::string& what) {
    if (got != want) std::printf("  %s: %d, expected %d\n", what.c_str(), got, want);
    check(got == want, what);
}

// The GL commands the program calls, found through EGL.
using GenBuffers = void (*)(int, unsigned*);
using BindBuffer = void (*)(unsigned, unsigned);
using BufferData = void (*)(unsigned, intptr_t, const void*, unsigned);
using GetBufferSubData = void (*)(unsigned, intptr_t, intptr_t, void*);
using DeleteBuffers = void (*)(int, const unsigned*);
using Finish = void (*)();
constexpr unsigned kGLArrayBuffer = 0x8892;
constexpr unsigned kGLDynamicDraw = 0x88E8;

template <typename Fn>
Fn gl(const char* name) {
    return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

// The sharing entries' refusals on an ordinary context and on bad
// arguments.
void badArguments(cl_context shared, cl_context plain, cl_command_queue queue, cl_mem glBuffer) {
    cl_int error = 1;
    check(clCreateFromGLBuffer(plain, CL_MEM_READ_WRITE, 1, &error) == nullptr, "an import into a plain context");
    checkCode(error, CL_INVALID_CONTEXT, "an import into a context without GL");
    clCreateFromGLBuffer(shared, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, 1, &error);
    checkCode(error, CL_INVALID_VALUE, "an import with a host-pointer flag");
    clCreateFromGLBuffer(shared, CL_MEM_READ_WRITE, 0xBAD, &error);
    checkCode(error, CL_INVALID_GL_OBJECT, "an import of a name GL does not know");
    cl_mem plainBuffer = clCreateBuffer(shared, CL_MEM_READ_WRITE, 64, nullptr, &error);
    cl_gl_object_type type = 0;
    checkCode(clGetGLObjectInfo(plainBuffer, &type, nullptr), CL_INVALID_GL_OBJECT,
              "clGetGLObjectInfo of a buffer made here");
    cl_GLenum target = 0;
    checkCode(clGetGLTextureInfo(glBuffer, CL_GL_TEXTURE_TARGET, sizeof target, &target, nullptr), CL_INVALID_GL_OBJECT,
              "clGetGLTextureInfo of a GL buffer");
    checkCode(clEnqueueAcquireGLObjects(queue, 2, nullptr, 0, nullptr, nullptr), CL_INVALID_VALUE,
              "an acquire of two objects without a list");
    checkCode(clEnqueueAcquireGLObjects(queue, 0, nullptr, 0, nullptr, nullptr), CL_SUCCESS,
              "an acquire of no objects");
    checkCode(clEnqueueAcquireGLObjects(queue, 1, &plainBuffer, 0, nullptr, nullptr), CL_INVALID_GL_OBJECT,
              "an acquire of a buffer made here");
    clReleaseMemObject(plainBuffer);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int fd = open("/dev/dri/renderD128", O_RDWR | O_CLOEXEC);
    gbm_device* gbm = fd >= 0 ? gbm_create_device(fd) : nullptr;
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = gbm && getDisplay ? getDisplay(EGL_PLATFORM_GBM_KHR, gbm, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0, configs = 0;
    EGLConfig config = nullptr;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) ||
        !eglGetConfigs(display, &config, 1, &configs) || !eglBindAPI(EGL_OPENGL_API)) {
        std::printf("FAIL: no EGL display of the GL driver\n");
        return 1;
    }
    const EGLint attributes[] = {EGL_NONE};
    EGLContext glContext = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (glContext == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, glContext)) {
        std::printf("FAIL: no current GL context\n");
        return 1;
    }
    const auto genBuffers = gl<GenBuffers>("glGenBuffers");
    const auto bindBuffer = gl<BindBuffer>("glBindBuffer");
    const auto bufferData = gl<BufferData>("glBufferData");
    const auto getBufferSubData = gl<GetBufferSubData>("glGetBufferSubData");
    const auto deleteBuffers = gl<DeleteBuffers>("glDeleteBuffers");
    const auto finish = gl<Finish>("glFinish");
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    unsigned name = 0;
    genBuffers(1, &name);
    bindBuffer(kGLArrayBuffer, name);
    bufferData(kGLArrayBuffer, intptr_t(bytes.size()), bytes.data(), kGLDynamicDraw);
    finish();

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    checkCode(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS, "clGetPlatformIDs");
    checkCode(clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS, "clGetDeviceIDs");
    const cl_context_properties properties[] = {CL_GL_CONTEXT_KHR,
                                                cl_context_properties(glContext),
                                                CL_EGL_DISPLAY_KHR,
                                                cl_context_properties(display),
                                                CL_CONTEXT_PLATFORM,
                                                cl_context_properties(platform),
                                                0};
    cl_int error = 1;
    cl_context context = clCreateContext(properties, 1, &device, nullptr, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateContext sharing with GL");
    // A GL context without a display makes an ordinary context.
    const cl_context_properties alone[] = {CL_GL_CONTEXT_KHR, cl_context_properties(glContext), 0};
    cl_context plain = clCreateContext(alone, 1, &device, nullptr, nullptr, &error);
    checkCode(error, CL_SUCCESS, "clCreateContext with a GL context alone");
    cl_command_queue queue = context ? clCreateCommandQueue(context, device, 0, &error) : nullptr;
    if (!context || !plain || !queue) return 1;

    cl_mem shared = clCreateFromGLBuffer(context, CL_MEM_READ_WRITE, name, &error);
    checkCode(error, CL_SUCCESS, "clCreateFromGLBuffer");
    if (!shared) return 1;
    cl_gl_object_type type = 0;
    cl_GLuint sharedName = 0;
    size_t size = 0;
    checkCode(clGetGLObjectInfo(shared, &type, &sharedName), CL_SUCCESS, "clGetGLObjectInfo");
    checkCode(clGetMemObjectInfo(shared, CL_MEM_SIZE, sizeof size, &size, nullptr), CL_SUCCESS, "the shared size");
    check(type == CL_GL_OBJECT_BUFFER && sharedName == name && size == bytes.size(), "the GL buffer's name and size");
    checkCode(clGetGLObjectInfo(shared, nullptr, nullptr), CL_SUCCESS, "clGetGLObjectInfo without outputs");

    checkCode(clEnqueueAcquireGLObjects(queue, 1, &shared, 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueAcquireGLObjects");
    std::vector<uint8_t> seen(bytes.size(), 0);
    checkCode(clEnqueueReadBuffer(queue, shared, CL_TRUE, 0, seen.size(), seen.data(), 0, nullptr, nullptr), CL_SUCCESS,
              "clEnqueueReadBuffer of the GL buffer");
    check(seen == bytes, "OpenCL reads what GL was given");
    std::vector<uint8_t> written(200);
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(0xF0 - i);
    checkCode(clEnqueueWriteBuffer(queue, shared, CL_TRUE, 100, written.size(), written.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueWriteBuffer into the GL buffer");
    cl_event released = nullptr;
    checkCode(clEnqueueReleaseGLObjects(queue, 1, &shared, 0, nullptr, &released), CL_SUCCESS,
              "clEnqueueReleaseGLObjects");
    cl_command_type command = 0;
    clGetEventInfo(released, CL_EVENT_COMMAND_TYPE, sizeof command, &command, nullptr);
    check(command == CL_COMMAND_RELEASE_GL_OBJECTS, "the release's event");
    clReleaseEvent(released);
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish");
    // Released, the object has no storage for commands.
    checkCode(clEnqueueReadBuffer(queue, shared, CL_TRUE, 0, 4, seen.data(), 0, nullptr, nullptr),
              CL_INVALID_MEM_OBJECT, "a read of a released GL buffer");

    std::vector<uint8_t> back(bytes.size(), 0), expected = bytes;
    std::memcpy(&expected[100], written.data(), written.size());
    getBufferSubData(kGLArrayBuffer, 0, intptr_t(back.size()), back.data());
    size_t at = 0;
    while (at < back.size() && back[at] == expected[at]) ++at;
    if (at < back.size()) std::printf("  byte %zu is %u, expected %u\n", at, back[at], expected[at]);
    check(at == back.size(), "glGetBufferSubData reads what OpenCL wrote");

    badArguments(context, plain, queue, shared);
    clReleaseMemObject(shared);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    clReleaseContext(plain);
    deleteBuffers(1, &name);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, glContext);
    eglTerminate(display);
    gbm_device_destroy(gbm);
    close(fd);
    if (g_failed) {
        std::printf("%d check(s) failed\n", g_failed);
        return 1;
    }
    std::printf("a GL buffer shared, written by OpenCL and read back by GL\n");
    return 0;
}
