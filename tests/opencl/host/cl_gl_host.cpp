// CL/GL sharing as an application does it, in one process: a GL context of
// the GL driver made current through libgbm and Mesa's EGL, an OpenCL
// context of this driver made through the ICD loader with the GL context
// and the EGL display as properties (the driver reaches the GL side through
// the EGL library's interface for OpenCL), a GL buffer shared, acquired,
// read and written by OpenCL commands, released, and read back through
// glGetBufferSubData; a texture's level, a cube map's face and a
// renderbuffer shared the same way. Bad arguments of the sharing entries
// get their codes.
// Run by tools/run_cl_simulated.sh with the GL loaders pointed at the build
// and lib/eglcl on the library path.
#define CL_TARGET_OPENCL_VERSION 200
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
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
using GenObjects = void (*)(int, unsigned*);
using BindObject = void (*)(unsigned, unsigned);
using TexImage2D = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
using TexParameteri = void (*)(unsigned, unsigned, int);
using GetTexImage = void (*)(unsigned, int, unsigned, unsigned, void*);
using RenderbufferStorage = void (*)(unsigned, unsigned, int, int);
using FramebufferRenderbuffer = void (*)(unsigned, unsigned, unsigned, unsigned);
using ClearColor = void (*)(float, float, float, float);
using Clear = void (*)(unsigned);
using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using DeleteObjects = void (*)(int, const unsigned*);
constexpr unsigned kGLArrayBuffer = 0x8892;
constexpr unsigned kGLDynamicDraw = 0x88E8;
constexpr unsigned kGLTexture2D = 0x0DE1;
constexpr unsigned kGLTextureCubeMap = 0x8513;
constexpr unsigned kGLCubeMapPositiveX = 0x8515;
constexpr unsigned kGLRgba = 0x1908;
constexpr unsigned kGLRgba8 = 0x8058;
constexpr unsigned kGLRgb8 = 0x8051;
constexpr unsigned kGLRgb = 0x1907;
constexpr unsigned kGLUnsignedByte = 0x1401;
constexpr unsigned kGLTextureMinFilter = 0x2801;
constexpr unsigned kGLTextureMaxLevel = 0x813D;
constexpr unsigned kGLNearest = 0x2600;
constexpr unsigned kGLRenderbuffer = 0x8D41;
constexpr unsigned kGLFramebuffer = 0x8D40;
constexpr unsigned kGLColorAttachment0 = 0x8CE0;
constexpr unsigned kGLColorBufferBit = 0x4000;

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

// The GL commands the texture and renderbuffer checks call.
struct GLTextures {
    GenObjects genTextures = gl<GenObjects>("glGenTextures");
    BindObject bindTexture = gl<BindObject>("glBindTexture");
    TexImage2D texImage2D = gl<TexImage2D>("glTexImage2D");
    TexParameteri texParameteri = gl<TexParameteri>("glTexParameteri");
    GetTexImage getTexImage = gl<GetTexImage>("glGetTexImage");
    DeleteObjects deleteTextures = gl<DeleteObjects>("glDeleteTextures");
    GenObjects genRenderbuffers = gl<GenObjects>("glGenRenderbuffers");
    BindObject bindRenderbuffer = gl<BindObject>("glBindRenderbuffer");
    RenderbufferStorage renderbufferStorage = gl<RenderbufferStorage>("glRenderbufferStorage");
    DeleteObjects deleteRenderbuffers = gl<DeleteObjects>("glDeleteRenderbuffers");
    GenObjects genFramebuffers = gl<GenObjects>("glGenFramebuffers");
    BindObject bindFramebuffer = gl<BindObject>("glBindFramebuffer");
    FramebufferRenderbuffer framebufferRenderbuffer = gl<FramebufferRenderbuffer>("glFramebufferRenderbuffer");
    DeleteObjects deleteFramebuffers = gl<DeleteObjects>("glDeleteFramebuffers");
    ClearColor clearColor = gl<ClearColor>("glClearColor");
    Clear clear = gl<Clear>("glClear");
    ReadPixels readPixels = gl<ReadPixels>("glReadPixels");
    Finish finish = gl<Finish>("glFinish");
};

// RGBA8 pixels of a w x h level, each byte telling its level, row, column
// and channel apart.
std::vector<uint8_t> levelPixels(size_t w, size_t h, unsigned level) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + level * 71 + 5);
    return pixels;
}

// The first byte where two blocks differ, printed; true when none does.
bool sameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& what) {
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    if (at == got.size() && got.size() == want.size()) return true;
    if (at < got.size() && at < want.size())
        std::printf("  %s: byte %zu is %u, expected %u\n", what.c_str(), at, got[at], want[at]);
    return false;
}

// A mipmapped GL texture's level 1, a cube map's face and a renderbuffer
// shared: OpenCL reads what GL holds, writes a block, and GL reads the
// block back once the objects are released. Refusals of objects OpenCL
// cannot take follow.
void texturesAndRenderbuffers(cl_context context, cl_command_queue queue) {
    const GLTextures g;
    constexpr size_t kSide = 16;
    unsigned texture = 0;
    g.genTextures(1, &texture);
    g.bindTexture(kGLTexture2D, texture);
    std::vector<std::vector<uint8_t>> levels;
    for (unsigned level = 0, side = kSide; side >= 1; ++level, side /= 2) {
        levels.push_back(levelPixels(side, side, level));
        g.texImage2D(kGLTexture2D, int(level), int(kGLRgba8), int(side), int(side), 0, kGLRgba, kGLUnsignedByte,
                     levels.back().data());
    }
    g.finish();
    cl_int error = 1;
    cl_mem image = clCreateFromGLTexture2D(context, CL_MEM_READ_WRITE, kGLTexture2D, 1, texture, &error);
    checkCode(error, CL_SUCCESS, "clCreateFromGLTexture2D of level 1");
    if (!image) return;
    size_t width = 0, height = 0;
    cl_image_format format{};
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
    clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof format, &format, nullptr);
    check(width == kSide / 2 && height == kSide / 2 && format.image_channel_order == CL_RGBA &&
              format.image_channel_data_type == CL_UNORM_INT8,
          "the shared level's size and format");
    cl_GLint level = -1;
    checkCode(clGetGLTextureInfo(image, CL_GL_MIPMAP_LEVEL, sizeof level, &level, nullptr), CL_SUCCESS,
              "clGetGLTextureInfo of the level");
    check(level == 1, "the shared level is 1");
    // The OpenCL 1.2 creator reaches the driver through the loader's table
    // and makes the same image of level 0.
    error = 1;
    cl_mem generic = clCreateFromGLTexture(context, CL_MEM_READ_ONLY, kGLTexture2D, 0, texture, &error);
    checkCode(error, CL_SUCCESS, "clCreateFromGLTexture of level 0");
    if (generic) {
        width = 0;
        clGetImageInfo(generic, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
        check(width == kSide, "clCreateFromGLTexture's image has level 0's width");
        clReleaseMemObject(generic);
    }

    checkCode(clEnqueueAcquireGLObjects(queue, 1, &image, 0, nullptr, nullptr), CL_SUCCESS, "acquire the texture");
    const size_t origin[3] = {0, 0, 0}, whole[3] = {kSide / 2, kSide / 2, 1};
    std::vector<uint8_t> seen(levels[1].size(), 0);
    checkCode(clEnqueueReadImage(queue, image, CL_TRUE, origin, whole, 0, 0, seen.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueReadImage of the texture");
    check(sameBytes(seen, levels[1], "level 1 as OpenCL reads it"), "OpenCL reads GL's level 1");
    const size_t at[3] = {2, 3, 0}, block[3] = {4, 2, 1};
    const std::vector<uint8_t> written = levelPixels(4, 2, 9);
    checkCode(clEnqueueWriteImage(queue, image, CL_TRUE, at, block, 0, 0, written.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "clEnqueueWriteImage into the texture");
    checkCode(clEnqueueReleaseGLObjects(queue, 1, &image, 0, nullptr, nullptr), CL_SUCCESS, "release the texture");
    checkCode(clFinish(queue), CL_SUCCESS, "clFinish after the texture");
    std::vector<uint8_t> expected = levels[1];
    for (size_t y = 0; y < block[1]; ++y)
        std::memcpy(&expected[((at[1] + y) * (kSide / 2) + at[0]) * 4], &written[y * block[0] * 4], block[0] * 4);
    std::vector<uint8_t> back(expected.size(), 0);
    g.getTexImage(kGLTexture2D, 1, kGLRgba, kGLUnsignedByte, back.data());
    check(sameBytes(back, expected, "level 1 as GL reads it"), "glGetTexImage reads what OpenCL wrote");
    std::vector<uint8_t> base(levels[0].size(), 0);
    g.getTexImage(kGLTexture2D, 0, kGLRgba, kGLUnsignedByte, base.data());
    check(sameBytes(base, levels[0], "level 0 as GL reads it"), "level 0 keeps its pixels");
    // Released, the image has no storage for commands; a second acquire
    // finds the texture again.
    checkCode(clEnqueueReadImage(queue, image, CL_TRUE, origin, whole, 0, 0, seen.data(), 0, nullptr, nullptr),
              CL_INVALID_MEM_OBJECT, "a read of a released texture");
    checkCode(clEnqueueAcquireGLObjects(queue, 1, &image, 0, nullptr, nullptr), CL_SUCCESS, "acquire it again");
    checkCode(clEnqueueReadImage(queue, image, CL_TRUE, origin, whole, 0, 0, seen.data(), 0, nullptr, nullptr),
              CL_SUCCESS, "a read after the second acquire");
    check(sameBytes(seen, expected, "level 1 after the second acquire"), "the second acquire sees GL's level");
    checkCode(clEnqueueReleaseGLObjects(queue, 1, &image, 0, nullptr, nullptr), CL_SUCCESS, "release it again");
    clReleaseMemObject(image);

    // Refusals: a level GL does not have, a target that is not the
    // texture's, a format with no image format.
    clCreateFromGLTexture2D(context, CL_MEM_READ_WRITE, kGLTexture2D, 7, texture, &error);
    checkCode(error, CL_INVALID_MIP_LEVEL, "a level past the texture's last");
    clCreateFromGLTexture2D(context, CL_MEM_READ_WRITE, kGLCubeMapPositiveX, 0, texture, &error);
    checkCode(error, CL_INVALID_GL_OBJECT, "a 2D texture named as a cube face");
    unsigned rgb = 0;
    g.genTextures(1, &rgb);
    g.bindTexture(kGLTexture2D, rgb);
    g.texImage2D(kGLTexture2D, 0, int(kGLRgb8), 4, 4, 0, kGLRgb, kGLUnsignedByte, nullptr);
    clCreateFromGLTexture2D(context, CL_MEM_READ_WRITE, kGLTexture2D, 0, rgb, &error);
    checkCode(error, CL_INVALID_IMAGE_FORMAT_DESCRIPTOR, "a GL_RGB8 texture");

    // A cube map's third face, of unsized GL_RGBA with bytes.
    unsigned cube = 0;
    g.genTextures(1, &cube);
    g.bindTexture(kGLTextureCubeMap, cube);
    std::vector<uint8_t> facePixels[6];
    for (unsigned face = 0; face < 6; ++face) {
        facePixels[face] = levelPixels(8, 8, 20 + face);
        g.texImage2D(kGLCubeMapPositiveX + face, 0, int(kGLRgba), 8, 8, 0, kGLRgba, kGLUnsignedByte,
                     facePixels[face].data());
    }
    g.texParameteri(kGLTextureCubeMap, kGLTextureMinFilter, int(kGLNearest));
    g.finish();
    cl_mem face = clCreateFromGLTexture2D(context, CL_MEM_READ_ONLY, kGLCubeMapPositiveX + 2, 0, cube, &error);
    checkCode(error, CL_SUCCESS, "clCreateFromGLTexture2D of a cube face");
    if (face) {
        cl_GLenum target = 0;
        clGetGLTextureInfo(face, CL_GL_TEXTURE_TARGET, sizeof target, &target, nullptr);
        check(target == kGLCubeMapPositiveX + 2, "the face's target");
        const size_t faceRegion[3] = {8, 8, 1};
        std::vector<uint8_t> faceSeen(facePixels[2].size(), 0);
        checkCode(clEnqueueAcquireGLObjects(queue, 1, &face, 0, nullptr, nullptr), CL_SUCCESS, "acquire the face");
        checkCode(
            clEnqueueReadImage(queue, face, CL_TRUE, origin, faceRegion, 0, 0, faceSeen.data(), 0, nullptr, nullptr),
            CL_SUCCESS, "read the face");
        check(sameBytes(faceSeen, facePixels[2], "cube face 2"), "OpenCL reads the cube map's third face");
        checkCode(clEnqueueReleaseGLObjects(queue, 1, &face, 0, nullptr, nullptr), CL_SUCCESS, "release the face");
        clReleaseMemObject(face);
    }

    // A renderbuffer GL cleared: OpenCL reads the clear colour and writes a
    // block that glReadPixels finds.
    unsigned renderbuffer = 0, framebuffer = 0;
    g.genRenderbuffers(1, &renderbuffer);
    g.bindRenderbuffer(kGLRenderbuffer, renderbuffer);
    g.renderbufferStorage(kGLRenderbuffer, kGLRgba8, 8, 4);
    g.genFramebuffers(1, &framebuffer);
    g.bindFramebuffer(kGLFramebuffer, framebuffer);
    g.framebufferRenderbuffer(kGLFramebuffer, kGLColorAttachment0, kGLRenderbuffer, renderbuffer);
    g.clearColor(1.0f, 0.0f, 0.0f, 1.0f);
    g.clear(kGLColorBufferBit);
    g.finish();
    cl_mem rb = clCreateFromGLRenderbuffer(context, CL_MEM_READ_WRITE, renderbuffer, &error);
    checkCode(error, CL_SUCCESS, "clCreateFromGLRenderbuffer");
    if (rb) {
        cl_GLenum target = 0;
        checkCode(clGetGLTextureInfo(rb, CL_GL_TEXTURE_TARGET, sizeof target, &target, nullptr), CL_INVALID_GL_OBJECT,
                  "clGetGLTextureInfo of a renderbuffer");
        const size_t rbRegion[3] = {8, 4, 1};
        std::vector<uint8_t> rbSeen(8 * 4 * 4, 0), red(8 * 4 * 4);
        for (size_t i = 0; i < red.size(); i += 4) {
            red[i] = 255;
            red[i + 1] = red[i + 2] = 0;
            red[i + 3] = 255;
        }
        checkCode(clEnqueueAcquireGLObjects(queue, 1, &rb, 0, nullptr, nullptr), CL_SUCCESS,
                  "acquire the renderbuffer");
        checkCode(clEnqueueReadImage(queue, rb, CL_TRUE, origin, rbRegion, 0, 0, rbSeen.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, "read the renderbuffer");
        check(sameBytes(rbSeen, red, "the renderbuffer"), "OpenCL reads GL's clear colour");
        const std::vector<uint8_t> rbWritten = levelPixels(3, 2, 40);
        const size_t rbAt[3] = {4, 1, 0}, rbBlock[3] = {3, 2, 1};
        checkCode(clEnqueueWriteImage(queue, rb, CL_TRUE, rbAt, rbBlock, 0, 0, rbWritten.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, "write the renderbuffer");
        checkCode(clEnqueueReleaseGLObjects(queue, 1, &rb, 0, nullptr, nullptr), CL_SUCCESS,
                  "release the renderbuffer");
        clFinish(queue);
        std::vector<uint8_t> rbBack(red.size(), 0), rbExpected = red;
        for (size_t y = 0; y < rbBlock[1]; ++y)
            std::memcpy(&rbExpected[((rbAt[1] + y) * 8 + rbAt[0]) * 4], &rbWritten[y * rbBlock[0] * 4], rbBlock[0] * 4);
        g.readPixels(0, 0, 8, 4, kGLRgba, kGLUnsignedByte, rbBack.data());
        check(sameBytes(rbBack, rbExpected, "the renderbuffer as GL reads it"), "glReadPixels reads what OpenCL wrote");
        clReleaseMemObject(rb);
    }
    g.bindFramebuffer(kGLFramebuffer, 0);
    g.deleteFramebuffers(1, &framebuffer);
    g.deleteRenderbuffers(1, &renderbuffer);
    const unsigned textures[3] = {texture, rgb, cube};
    g.deleteTextures(3, textures);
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
    texturesAndRenderbuffers(context, queue);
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
    std::printf(
        "a GL buffer, a texture level, a cube face and a renderbuffer shared, written by OpenCL and read back by GL\n");
    return 0;
}
