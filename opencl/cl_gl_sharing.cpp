// CL/GL sharing: the set-up of a context that shares with a GL context (the
// EGL library's interface for OpenCL), memory objects made from GL buffers,
// textures and renderbuffers, their queries, the GL-context query and the
// acquire and release commands.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "opencl/cl_enqueue.h"
#include "opencl/cl_image.h"
#include "opencl/cl_library_registry.h"

namespace {

constexpr uint32_t kBuffer = 0x4;
constexpr uint32_t kImage2D = 0x8;
constexpr uint32_t kImage3D = 0x10;
// Access and host-access flags; nothing else may come with a GL object.
constexpr cl_mem_flags kGLMemFlags = 0x387;

// The GL enumerants sharing reads.
constexpr uint32_t kGLByte = 0x1400;
constexpr uint32_t kGLUnsignedByte = 0x1401;
constexpr uint32_t kGLRgba = 0x1908;
constexpr uint32_t kGLUnsignedInt8888Rev = 0x8367;
constexpr uint32_t kGLTexture3D = 0x806F;
constexpr uint32_t kGLCubeMapPositiveX = 0x8515;

// A result code of the GL side as an OpenCL error. A code the table does
// not know refuses the object as not being one GL can share.
cl_int errorOfGLResult(int result) {
    switch (result) {
    case CLGL_OK: return CL_SUCCESS;
    case CLGL_OUT_OF_MEMORY: return CL_OUT_OF_HOST_MEMORY;
    case CLGL_INVALID_MIP_LEVEL: return CL_INVALID_MIP_LEVEL;
    case CLGL_INVALID_FORMAT: return CL_INVALID_IMAGE_FORMAT_DESCRIPTOR;
    case CLGL_INVALID_SHARE_GROUP: return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    default: return CL_INVALID_GL_OBJECT;
    }
}

// The checks every import starts with: a context that shares with GL, and
// flags of access only.
cl_int checkImport(cl_context context, cl_mem_flags flags) {
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return status;
    if (!cliContextOf(context)->glInterface) return cliErrorReturn(CL_INVALID_CONTEXT);
    if ((flags & ~kGLMemFlags) || cliMemFlagsConflict(flags)) return cliErrorReturn(CL_INVALID_VALUE);
    return CL_SUCCESS;
}

// A zeroed record with its per-device arrays (formatEntries only for
// images), or null.
ClMemObject* newRecord(const ClContext* context, bool image) {
    const uint32_t devices = context->numDevices ? context->numDevices : 1;
    auto* mem = static_cast<ClMemObject*>(std::calloc(1, sizeof(ClMemObject)));
    auto** resources = static_cast<void**>(std::calloc(devices, sizeof(void*)));
    auto** entries =
        image ? static_cast<const ClImageFormatEntry**>(std::calloc(devices, sizeof(ClImageFormatEntry*))) : nullptr;
    if (!mem || !resources || (image && !entries)) {
        std::free(mem);
        std::free(resources);
        std::free(entries);
        return nullptr;
    }
    mem->deviceResources = resources;
    mem->formatEntries = entries;
    return mem;
}

void freeRecord(ClMemObject* mem) {
    std::free(mem->deviceResources);
    std::free(mem->formatEntries);
    std::free(mem);
}

using DeviceCreate = cl_int (*)(ClContext*, uint32_t, ClMemObject*);

// Each device makes its record of the object; when one fails the earlier
// ones give theirs back.
cl_int createOnDevices(ClContext* context, ClMemObject* mem, DeviceCreate ClDeviceOps::*operation) {
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        const cl_int status = (context->devices[i].device->ops.*operation)(context, i, mem);
        if (status == CL_SUCCESS) continue;
        for (uint32_t j = 0; j < i; ++j) context->devices[j].device->ops.DestroyMemObject(context, j, mem);
        return status;
    }
    return CL_SUCCESS;
}

// The handle takes over the object and an internal reference on the
// context.
cl_mem publish(ClContext* context, ClMemObject* mem, cl_int* errcodeRet) {
    mem->handle = cliHandleCreate(mem, mem->kind, cliMemObjectDestroy);
    if (!mem->handle) {
        for (uint32_t i = 0; i < context->numDevices; ++i)
            context->devices[i].device->ops.DestroyMemObject(context, i, mem);
        if (mem->kind & CLI_TYPE_IMAGE) cliImageFreeLevels(context, mem);
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    cliHandleRetainInternal(context->handle);
    if (errcodeRet) *errcodeRet = CL_SUCCESS;
    return reinterpret_cast<cl_mem>(mem->handle);
}

// An image of a GL texture level or a renderbuffer, its level table laid
// out from the GL side's size; glObjectType and the GL fields are set by
// the caller.
cl_mem createImage(ClContext* context, ClMemObject* mem, cl_mem_flags flags, cl_image_format format, uint64_t width,
                   uint64_t height, uint64_t depth, DeviceCreate ClDeviceOps::*operation, cl_int* errcodeRet) {
    mem->context = context;
    mem->flags = flags;
    mem->format = format;
    mem->elementSize = cliImageElementSize(&format);
    // No padding channel comes from GL: the device keeps the pixels as GL
    // does.
    mem->storageFormat = format;
    mem->storageElementSize = mem->elementSize;
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        ClDevice* device = context->devices[i].device;
        mem->formatEntries[i] = cliImageFormatEntry(device->ops.ImageFormatToIndex(&format));
    }
    uint64_t rowPitch = 0, slicePitch = 0;
    const int built = cliImageBuildLevels(context, mem, width, height, depth, &rowPitch, &slicePitch);
    if (built != 1) {
        cliImageFreeLevels(context, mem);
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcodeRet,
                                       cliErrorReturn(built == 0 ? CL_OUT_OF_HOST_MEMORY : CL_INVALID_GL_OBJECT));
    }
    if (const cl_int status = createOnDevices(context, mem, operation)) {
        cliImageFreeLevels(context, mem);
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(status));
    }
    return publish(context, mem, errcodeRet);
}

cl_mem createFromTexture(cl_mem_object_type type, cl_context context, cl_mem_flags flags, cl_GLenum target,
                         cl_GLint miplevel, cl_GLuint texture, cl_int* errcodeRet) {
    if (const cl_int status = checkImport(context, flags)) return cliCreateFailed<cl_mem>(errcodeRet, status);
    ClContext* record = cliContextOf(context);
    ClMemObject* mem = newRecord(record, true);
    if (!mem) return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    ClGLTextureRecord info{};
    info.name = texture;
    info.target = target;
    info.level = uint32_t(miplevel);
    info.dmaBufFd = -1;
    const ClGLInterface* gl = record->glInterface;
    const int result = gl->getTextureInfo ? gl->getTextureInfo(record->glShareHandle, &info) : CLGL_INVALID_OBJECT;
    // As for a buffer, the memory is opened at each acquire.
    if (info.dmaBufFd >= 0) close(info.dmaBufFd);
    if (result != CLGL_OK) {
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(errorOfGLResult(result)));
    }
    const cl_image_format format = cliGLFormatToImageFormat(info.internalFormat, info.type);
    if (format.image_channel_order == 0) {
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR));
    }
    const bool volume = type == CL_MEM_OBJECT_IMAGE3D;
    mem->glObjectName = texture;
    mem->glObjectType = volume ? CL_GL_OBJECT_TEXTURE3D : CL_GL_OBJECT_TEXTURE2D;
    mem->kind = volume ? kImage3D : kImage2D;
    // Past the top level the levels would shift every side to nothing.
    mem->mipLevels = info.highestLevel < 63 ? info.highestLevel + 1 : 64;
    mem->sliceCount = info.layers ? info.layers : 1;
    mem->glTextureTarget = target;
    mem->glMipLevel = uint32_t(miplevel);
    mem->glCubeFace = target - kGLCubeMapPositiveX < 6 ? target - kGLCubeMapPositiveX : 0;
    return createImage(record, mem, flags, format, info.width, info.height, volume ? info.depth : 1,
                       &ClDeviceOps::CreateFromGLTexture, errcodeRet);
}

// The checks and the device step of an acquire or a release.
cl_int enqueueGLObjects(cl_command_type type, cl_command_queue commandQueue, cl_uint count, const cl_mem* objects,
                        cl_uint numEvents, const cl_event* waitList, cl_event* eventOut) {
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(commandQueue, objects, objects ? count : 0, CLI_TYPE_MEM, CL_FALSE,
                                                    numEvents, waitList, &queue))
        return status;
    if (!queue->context->glInterface) return cliErrorReturn(CL_INVALID_CONTEXT);
    if ((objects == nullptr) != (count == 0)) return cliErrorReturn(CL_INVALID_VALUE);
    auto** held = count ? static_cast<ClMemObject**>(std::calloc(count, sizeof(ClMemObject*))) : nullptr;
    if (count && !held) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    for (cl_uint i = 0; i < count; ++i) {
        held[i] = cliMemOf(objects[i]);
        const cl_int status = held[i]->glObjectName == 0           ? CL_INVALID_GL_OBJECT
                              : held[i]->context != queue->context ? CL_INVALID_CONTEXT
                                                                   : CL_SUCCESS;
        if (status != CL_SUCCESS) {
            std::free(held);
            return cliErrorReturn(status);
        }
    }
    const ClDeviceOps& ops = queue->device->ops;
    const cl_int status =
        cliEnqueueIssue(queue, type, held, count, numEvents, waitList, eventOut, [&](ClEvent* record) {
            return type == CL_COMMAND_ACQUIRE_GL_OBJECTS
                       ? ops.AcquireGLObjects(queue, count, objects, numEvents, waitList, record)
                       : ops.ReleaseGLObjects(queue, count, objects, numEvents, waitList, record);
        });
    std::free(held);
    return status;
}

}  // namespace

extern "C" {

cl_image_format cliGLFormatToImageFormat(uint32_t internalFormat, uint32_t type) {
    struct Row {
        uint32_t internalFormat;
        cl_channel_type channelType;
    };
    // Sized formats: the type does not matter.
    constexpr Row kSized[] = {
        {0x8058, CL_UNORM_INT8},      // GL_RGBA8
        {0x805B, CL_UNORM_INT16},     // GL_RGBA16
        {0x8814, CL_FLOAT},           // GL_RGBA32F
        {0x881A, CL_HALF_FLOAT},      // GL_RGBA16F
        {0x8D70, CL_UNSIGNED_INT32},  // GL_RGBA32UI
        {0x8D76, CL_UNSIGNED_INT16},  // GL_RGBA16UI
        {0x8D7C, CL_UNSIGNED_INT8},   // GL_RGBA8UI
        {0x8D82, CL_SIGNED_INT32},    // GL_RGBA32I
        {0x8D88, CL_SIGNED_INT16},    // GL_RGBA16I
        {0x8D8E, CL_SIGNED_INT8},     // GL_RGBA8I
    };
    if (internalFormat == kGLRgba) {
        if (type == kGLUnsignedByte || type == kGLUnsignedInt8888Rev) return {CL_RGBA, CL_UNORM_INT8};
        if (type == kGLByte) return {CL_RGBA, CL_SIGNED_INT8};
        return {0, 0};
    }
    for (const Row& row : kSized)
        if (row.internalFormat == internalFormat) return {CL_RGBA, row.channelType};
    return {0, 0};
}

cl_int cliGLSharingSetUp(ClContext* context) {
    if (!cliLibraryLoad(1, nullptr)) return CL_INVALID_OPERATION;
    const auto initialize =
        reinterpret_cast<ClGLInitializeInterfaceFn>(cliGLGetProcAddress(1, "eglInitializeInterfaceForCL"));
    if (!initialize) {
        cliLibraryUnload(1, nullptr);
        return CL_INVALID_OPERATION;
    }
    auto* table = static_cast<ClGLInterface*>(std::calloc(1, sizeof(ClGLInterface)));
    if (!table) {
        cliLibraryUnload(1, nullptr);
        return CL_OUT_OF_HOST_MEMORY;
    }
    table->isEgl = 1;
    if (initialize(table) != 0) {
        std::free(table);
        cliLibraryUnload(1, nullptr);
        return CL_INVALID_OPERATION;
    }
    if (!table->getDeviceInfo)
        table->getDeviceInfo =
            reinterpret_cast<int (*)(ClGLDeviceInfoRequest*)>(cliGLGetProcAddress(1, "eglGetDeviceInfoForCL"));
    context->glInterface = table;
    return CL_SUCCESS;
}

void cliGLSharingTearDown(ClContext* context) {
    ClGLInterface* table = context->glInterface;
    if (!table) return;
    const int isEgl = int(table->isEgl);
    context->glInterface = nullptr;
    std::free(table);
    cliLibraryUnload(isEgl, nullptr);
}

cl_mem CL_API_CALL clCreateFromGLBuffer(cl_context context, cl_mem_flags flags, cl_GLuint bufobj, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLBuffer);
    if (const cl_int status = checkImport(context, flags)) return cliCreateFailed<cl_mem>(errcode_ret, status);
    ClContext* record = cliContextOf(context);
    ClMemObject* mem = newRecord(record, false);
    if (!mem) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    ClGLBufferRecord info{};
    info.name = bufobj;
    info.dmaBufFd = -1;
    const ClGLInterface* gl = record->glInterface;
    const int result = gl->getBufferInfo ? gl->getBufferInfo(record->glShareHandle, &info) : CLGL_INVALID_OBJECT;
    // Only the size is wanted here; the memory is opened at each acquire.
    if (info.dmaBufFd >= 0) close(info.dmaBufFd);
    if (result != CLGL_OK) {
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(errorOfGLResult(result)));
    }
    mem->context = record;
    mem->flags = flags;
    mem->glObjectName = bufobj;
    mem->glObjectType = CL_GL_OBJECT_BUFFER;
    mem->kind = kBuffer;
    mem->size = info.size;
    mem->bufferSize = info.size;
    if (const cl_int status = createOnDevices(record, mem, &ClDeviceOps::CreateFromGLBuffer)) {
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(status));
    }
    return publish(record, mem, errcode_ret);
}

cl_mem CL_API_CALL clCreateFromGLTexture(cl_context context, cl_mem_flags flags, cl_GLenum target, cl_GLint miplevel,
                                         cl_GLuint texture, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLTexture);
    const cl_mem_object_type type = target == kGLTexture3D ? CL_MEM_OBJECT_IMAGE3D : CL_MEM_OBJECT_IMAGE2D;
    return createFromTexture(type, context, flags, target, miplevel, texture, errcode_ret);
}

cl_mem CL_API_CALL clCreateFromGLTexture2D(cl_context context, cl_mem_flags flags, cl_GLenum target, cl_GLint miplevel,
                                           cl_GLuint texture, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLTexture2D);
    return createFromTexture(CL_MEM_OBJECT_IMAGE2D, context, flags, target, miplevel, texture, errcode_ret);
}

cl_mem CL_API_CALL clCreateFromGLTexture3D(cl_context context, cl_mem_flags flags, cl_GLenum target, cl_GLint miplevel,
                                           cl_GLuint texture, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLTexture3D);
    return createFromTexture(CL_MEM_OBJECT_IMAGE3D, context, flags, target, miplevel, texture, errcode_ret);
}

cl_mem CL_API_CALL clCreateFromGLRenderbuffer(cl_context context, cl_mem_flags flags, cl_GLuint renderbuffer,
                                              cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLRenderbuffer);
    if (const cl_int status = checkImport(context, flags)) return cliCreateFailed<cl_mem>(errcode_ret, status);
    ClContext* record = cliContextOf(context);
    ClMemObject* mem = newRecord(record, true);
    if (!mem) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    ClGLRenderbufferRecord info{};
    info.name = renderbuffer;
    info.dmaBufFd = -1;
    const ClGLInterface* gl = record->glInterface;
    const int result =
        gl->getRenderbufferInfo ? gl->getRenderbufferInfo(record->glShareHandle, &info) : CLGL_INVALID_OBJECT;
    if (info.dmaBufFd >= 0) close(info.dmaBufFd);
    if (result != CLGL_OK) {
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(errorOfGLResult(result)));
    }
    const cl_image_format format = cliGLFormatToImageFormat(info.internalFormat, info.type);
    if (format.image_channel_order == 0) {
        freeRecord(mem);
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR));
    }
    mem->glObjectName = renderbuffer;
    mem->glObjectType = CL_GL_OBJECT_RENDERBUFFER;
    mem->kind = kImage2D;
    mem->mipLevels = 1;
    mem->sliceCount = 1;
    return createImage(record, mem, flags, format, info.width, info.height, 1, &ClDeviceOps::CreateFromGLRenderbuffer,
                       errcode_ret);
}

cl_int CL_API_CALL clGetGLObjectInfo(cl_mem memobj, cl_gl_object_type* gl_object_type, cl_GLuint* gl_object_name) {
    ClApiFrame frame(clGetGLObjectInfo);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    const ClMemObject* mem = cliMemOf(memobj);
    if (mem->glObjectName == 0) return cliErrorReturn(CL_INVALID_GL_OBJECT);
    if (gl_object_type) *gl_object_type = mem->glObjectType;
    if (gl_object_name) *gl_object_name = mem->glObjectName;
    return CL_SUCCESS;
}

cl_int CL_API_CALL clGetGLTextureInfo(cl_mem memobj, cl_gl_texture_info param_name, size_t param_value_size,
                                      void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetGLTextureInfo);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    const ClMemObject* mem = cliMemOf(memobj);
    if (mem->glObjectType != CL_GL_OBJECT_TEXTURE2D && mem->glObjectType != CL_GL_OBJECT_TEXTURE3D)
        return cliErrorReturn(CL_INVALID_GL_OBJECT);
    uint32_t value = 0;
    switch (param_name) {
    case CL_GL_TEXTURE_TARGET: value = mem->glTextureTarget; break;
    case CL_GL_MIPMAP_LEVEL: value = mem->glMipLevel; break;
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
    return cliAnswerQuery(&value, sizeof value, param_value_size, param_value, param_value_size_ret);
}

cl_int CL_API_CALL clEnqueueAcquireGLObjects(cl_command_queue command_queue, cl_uint num_objects,
                                             const cl_mem* mem_objects, cl_uint num_events_in_wait_list,
                                             const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueAcquireGLObjects);
    return enqueueGLObjects(CL_COMMAND_ACQUIRE_GL_OBJECTS, command_queue, num_objects, mem_objects,
                            num_events_in_wait_list, event_wait_list, event);
}

cl_int CL_API_CALL clEnqueueReleaseGLObjects(cl_command_queue command_queue, cl_uint num_objects,
                                             const cl_mem* mem_objects, cl_uint num_events_in_wait_list,
                                             const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueReleaseGLObjects);
    return enqueueGLObjects(CL_COMMAND_RELEASE_GL_OBJECTS, command_queue, num_objects, mem_objects,
                            num_events_in_wait_list, event_wait_list, event);
}

cl_int CL_API_CALL clGetGLContextInfoKHR(const cl_context_properties* properties, cl_gl_context_info param_name,
                                         size_t param_value_size, void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetGLContextInfoKHR);
    if (!properties) return cliErrorReturn(CL_INVALID_VALUE);
    uint32_t displays = 0;
    bool shareGroup = false;
    for (size_t i = 0; properties[i] != 0; i += 2) {
        switch (properties[i]) {
        case CL_GLX_DISPLAY_KHR:
        case CL_WGL_HDC_KHR:
        case CL_EGL_DISPLAY_KHR: ++displays; break;
        case CL_CONTEXT_PLATFORM:
        case CL_GL_CONTEXT_KHR: break;
        case CL_CGL_SHAREGROUP_KHR:
            ++displays;
            shareGroup = true;
            break;
        default: return cliErrorReturn(CL_INVALID_VALUE);
        }
    }
    if (shareGroup || displays > 1) return cliErrorReturn(CL_INVALID_OPERATION);
    if (param_name != CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR && param_name != CL_DEVICES_FOR_GL_CONTEXT_KHR)
        return cliErrorReturn(CL_INVALID_VALUE);
    if (param_value) {
        if (param_value_size < sizeof(cl_device_id)) return cliErrorReturn(CL_INVALID_VALUE);
        // The application's block need not be aligned for the type.
        cl_device_id device = nullptr;
        cliDeviceListByType(cliPlatformFromId(nullptr), CL_DEVICE_TYPE_DEFAULT, 1, &device, nullptr);
        if (device) std::memcpy(param_value, &device, sizeof device);
    }
    if (param_value_size_ret) *param_value_size_ret = sizeof(cl_device_id);
    return CL_SUCCESS;
}

}  // extern "C"
