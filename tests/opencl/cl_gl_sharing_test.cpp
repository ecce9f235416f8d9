// CL/GL sharing through the API against a GL side the test plays: the
// image format of each GL format, imports of textures and renderbuffers
// with the GL side's answers and refusals, their queries, the GL-context
// query, and the acquire of an image whose GL object has no resource.
// (The whole road through EGL and the GL driver is tests/opencl/host/
// cl_gl_host.cpp.)
#include <cstdlib>

#include "cl_fixture.h"

namespace {

using cltest::ClDriver;
using ClGLSharing = ClDriver;

ClContext* contextOf(cl_context c) { return static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(c)->impl); }

// What the GL side answers and what it was asked.
struct FakeGLSide {
    int result = CLGL_OK;
    ClGLTextureRecord texture{};
    ClGLRenderbufferRecord renderbuffer{};
    ClGLTextureRecord asked{};
    void* shareHandle = nullptr;
};
FakeGLSide g_side;

int fakeTexture(void* shareHandle, ClGLTextureRecord* record) {
    g_side.shareHandle = shareHandle;
    g_side.asked = *record;
    const ClGLTextureRecord in = *record;
    *record = g_side.texture;
    record->name = in.name;
    record->target = in.target;
    record->level = in.level;
    record->dmaBufFd = -1;  // no memory to hand over
    return g_side.result;
}

int fakeRenderbuffer(void*, ClGLRenderbufferRecord* record) {
    const uint32_t name = record->name;
    *record = g_side.renderbuffer;
    record->name = name;
    record->dmaBufFd = -1;
    return g_side.result;
}

// A context of the device made to share with the test's GL side (the
// context frees the table when it goes).
cl_context sharingContext(cl_device_id device) {
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    if (!context) return nullptr;
    auto* table = static_cast<ClGLInterface*>(std::calloc(1, sizeof(ClGLInterface)));
    table->isEgl = 1;
    table->getTextureInfo = fakeTexture;
    table->getRenderbufferInfo = fakeRenderbuffer;
    contextOf(context)->glInterface = table;
    contextOf(context)->glShareHandle = reinterpret_cast<void*>(uintptr_t(0x5AE));
    return context;
}

TEST(ClGLFormats, EachGLFormatHasItsImageFormat) {
    struct Row {
        uint32_t internalFormat, type;
        cl_channel_type want;  // 0: no image format
    };
    const Row rows[] = {
        {0x1908, 0x1401, CL_UNORM_INT8},   // GL_RGBA, GL_UNSIGNED_BYTE
        {0x1908, 0x8367, CL_UNORM_INT8},   // GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV
        {0x1908, 0x1400, CL_SIGNED_INT8},  // GL_RGBA, GL_BYTE
        {0x1908, 0x1406, 0},               // GL_RGBA, GL_FLOAT: no row
        {0x8058, 0x1406, CL_UNORM_INT8},   // GL_RGBA8, whatever the type
        {0x805B, 0, CL_UNORM_INT16},       // GL_RGBA16
        {0x8814, 0, CL_FLOAT},             // GL_RGBA32F
        {0x881A, 0, CL_HALF_FLOAT},        // GL_RGBA16F
        {0x8D70, 0, CL_UNSIGNED_INT32},    // GL_RGBA32UI
        {0x8D76, 0, CL_UNSIGNED_INT16},    // GL_RGBA16UI
        {0x8D7C, 0, CL_UNSIGNED_INT8},     // GL_RGBA8UI
        {0x8D82, 0, CL_SIGNED_INT32},      // GL_RGBA32I
        {0x8D88, 0, CL_SIGNED_INT16},      // GL_RGBA16I
        {0x8D8E, 0, CL_SIGNED_INT8},       // GL_RGBA8I
        {0x8051, 0x1401, 0},               // GL_RGB8
    };
    for (const Row& row : rows) {
        const cl_image_format f = cliGLFormatToImageFormat(row.internalFormat, row.type);
        EXPECT_EQ(f.image_channel_data_type, row.want) << std::hex << row.internalFormat << " " << row.type;
        EXPECT_EQ(f.image_channel_order, row.want ? cl_channel_order(CL_RGBA) : 0u) << std::hex << row.internalFormat;
    }
}

// A texture level becomes an image of the GL side's size and format, with
// its target, level and cube face; a renderbuffer one of its size; the GL
// side's result codes become their errors and nothing is made then.
TEST_F(ClGLSharing, ImportsTakeTheGLSidesAnswersAndRefusals) {
    load();
    cl_device_id d = device();
    cl_context context = sharingContext(d);
    ASSERT_NE(context, nullptr);
    g_side = FakeGLSide{};
    g_side.texture.internalFormat = 0x1908;  // GL_RGBA
    g_side.texture.type = 0x1401;            // GL_UNSIGNED_BYTE
    g_side.texture.layers = 1;
    g_side.texture.highestLevel = 3;
    g_side.texture.width = 40;
    g_side.texture.height = 24;
    g_side.texture.depth = 1;
    cl_int error = 1;
    // The cube map's positive-Y face at level 2.
    cl_mem image = clCreateFromGLTexture2D(context, CL_MEM_READ_ONLY, 0x8517, 2, 77, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(g_side.shareHandle, reinterpret_cast<void*>(uintptr_t(0x5AE))) << "the context's share handle";
    EXPECT_EQ(g_side.asked.name, 77u);
    EXPECT_EQ(g_side.asked.target, 0x8517u);
    EXPECT_EQ(g_side.asked.level, 2u);
    const ClMemObject* mem = static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(image)->impl);
    EXPECT_EQ(mem->glCubeFace, 2u);
    EXPECT_EQ(mem->mipLevels, 4u);
    cl_image_format format{};
    size_t width = 0, height = 0, rowPitch = 0;
    EXPECT_EQ(clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof format, &format, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr), CL_SUCCESS);
    EXPECT_EQ(clGetImageInfo(image, CL_IMAGE_ROW_PITCH, sizeof rowPitch, &rowPitch, nullptr), CL_SUCCESS);
    EXPECT_EQ(format.image_channel_order, cl_channel_order(CL_RGBA));
    EXPECT_EQ(format.image_channel_data_type, cl_channel_type(CL_UNORM_INT8));
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(height, 24u);
    EXPECT_EQ(rowPitch, 160u);
    cl_gl_object_type type = 0;
    cl_GLuint name = 0;
    EXPECT_EQ(clGetGLObjectInfo(image, &type, &name), CL_SUCCESS);
    EXPECT_EQ(type, cl_gl_object_type(CL_GL_OBJECT_TEXTURE2D));
    EXPECT_EQ(name, 77u);
    cl_GLenum target = 0;
    cl_GLint level = -1;
    size_t size = 0;
    EXPECT_EQ(clGetGLTextureInfo(image, CL_GL_TEXTURE_TARGET, sizeof target, &target, &size), CL_SUCCESS);
    EXPECT_EQ(target, 0x8517u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(clGetGLTextureInfo(image, CL_GL_MIPMAP_LEVEL, sizeof level, &level, nullptr), CL_SUCCESS);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(clGetGLTextureInfo(image, CL_GL_MIPMAP_LEVEL, 2, &level, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clGetGLTextureInfo(image, 0x2006, sizeof level, &level, nullptr), CL_INVALID_VALUE);

    // The GL side's refusals.
    struct Refusal {
        int result;
        cl_int error;
    };
    const Refusal refusals[] = {
        {CLGL_OUT_OF_MEMORY, CL_OUT_OF_HOST_MEMORY},
        {CLGL_INVALID_OBJECT, CL_INVALID_GL_OBJECT},
        {CLGL_INVALID_MIP_LEVEL, CL_INVALID_MIP_LEVEL},
        {CLGL_INVALID_FORMAT, CL_INVALID_IMAGE_FORMAT_DESCRIPTOR},
        {CLGL_INVALID_SHARE_GROUP, CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR},
        {9, CL_INVALID_GL_OBJECT},  // a code the table does not know
    };
    const int handles = cltest::liveHandles();
    for (const Refusal& r : refusals) {
        g_side.result = r.result;
        error = 1;
        EXPECT_EQ(clCreateFromGLTexture2D(context, CL_MEM_READ_WRITE, 0x0DE1, 0, 5, &error), nullptr);
        EXPECT_EQ(error, r.error) << "GL result " << r.result;
    }
    g_side.result = CLGL_OK;
    g_side.texture.internalFormat = 0x8051;  // GL_RGB8: no image format
    EXPECT_EQ(clCreateFromGLTexture2D(context, CL_MEM_READ_WRITE, 0x0DE1, 0, 5, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
    EXPECT_EQ(clCreateFromGLTexture2D(context, CL_MEM_USE_HOST_PTR, 0x0DE1, 0, 5, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_VALUE);
    EXPECT_EQ(cltest::liveHandles(), handles) << "a refused import makes nothing";

    // A renderbuffer: no texture queries.
    g_side.renderbuffer.internalFormat = 0x8814;  // GL_RGBA32F
    g_side.renderbuffer.width = 8;
    g_side.renderbuffer.height = 4;
    cl_mem target2 = clCreateFromGLRenderbuffer(context, CL_MEM_WRITE_ONLY, 9, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(clGetGLTextureInfo(target2, CL_GL_TEXTURE_TARGET, sizeof target, &target, nullptr), CL_INVALID_GL_OBJECT);
    EXPECT_EQ(clGetGLObjectInfo(target2, nullptr, nullptr), CL_SUCCESS);
    size_t element = 0;
    EXPECT_EQ(clGetImageInfo(target2, CL_IMAGE_ELEMENT_SIZE, sizeof element, &element, nullptr), CL_SUCCESS);
    EXPECT_EQ(element, 16u);

    // An acquire whose GL object hands out no resource has nothing to view.
    cl_command_queue queue = clCreateCommandQueue(context, d, 0, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(clEnqueueAcquireGLObjects(queue, 1, &target2, 0, nullptr, nullptr), CL_MEM_OBJECT_ALLOCATION_FAILURE);
    EXPECT_EQ(clEnqueueAcquireGLObjects(queue, 0, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(clEnqueueReleaseGLObjects(queue, 2, nullptr, 0, nullptr, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clFinish(queue), CL_SUCCESS);
    clReleaseCommandQueue(queue);
    clReleaseMemObject(target2);
    clReleaseMemObject(image);
    clReleaseContext(context);
}

// The query of a GL context's device: its property checks and its answer.
TEST_F(ClGLSharing, TheGLContextQueryNamesTheDevice) {
    load();
    cl_device_id d = device();
    const cl_context_properties egl[] = {CL_GL_CONTEXT_KHR, 1, CL_EGL_DISPLAY_KHR, 2, 0};
    const cl_context_properties twoDisplays[] = {CL_EGL_DISPLAY_KHR, 2, CL_GLX_DISPLAY_KHR, 3, 0};
    const cl_context_properties shareGroup[] = {CL_CGL_SHAREGROUP_KHR, 4, 0};
    const cl_context_properties unknown[] = {0x1234, 4, 0};
    cl_device_id answer = nullptr;
    size_t size = 0;
    EXPECT_EQ(clGetGLContextInfoKHR(nullptr, CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR, sizeof answer, &answer, nullptr),
              CL_INVALID_VALUE);
    EXPECT_EQ(clGetGLContextInfoKHR(twoDisplays, CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR, 8, &answer, nullptr),
              CL_INVALID_OPERATION);
    EXPECT_EQ(clGetGLContextInfoKHR(shareGroup, CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR, 8, &answer, nullptr),
              CL_INVALID_OPERATION);
    EXPECT_EQ(clGetGLContextInfoKHR(unknown, CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR, 8, &answer, nullptr),
              CL_INVALID_VALUE);
    EXPECT_EQ(clGetGLContextInfoKHR(egl, 0x2005, 8, &answer, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clGetGLContextInfoKHR(egl, CL_DEVICES_FOR_GL_CONTEXT_KHR, 4, &answer, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(clGetGLContextInfoKHR(egl, CL_DEVICES_FOR_GL_CONTEXT_KHR, sizeof answer, &answer, &size), CL_SUCCESS);
    EXPECT_EQ(answer, d);
    EXPECT_EQ(size, sizeof(cl_device_id));
    // A context without GL sharing refuses the GL entries.
    cl_context plain = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    cl_int error = 1;
    EXPECT_EQ(clCreateFromGLBuffer(plain, CL_MEM_READ_WRITE, 1, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_CONTEXT);
    EXPECT_EQ(clCreateFromGLRenderbuffer(plain, CL_MEM_READ_WRITE, 1, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_CONTEXT);
    cl_command_queue queue = clCreateCommandQueue(plain, d, 0, &error);
    EXPECT_EQ(clEnqueueAcquireGLObjects(queue, 0, nullptr, 0, nullptr, nullptr), CL_INVALID_CONTEXT);
    clReleaseCommandQueue(queue);
    clReleaseContext(plain);
}

}  // namespace
