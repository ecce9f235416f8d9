// Memory objects and buffers: the argument check every memory creator
// shares, buffers and sub-buffers, destruction with its destructor
// callbacks, and the queries. The storage is made per device by the device
// operations; nothing here touches GPU memory.
#include <algorithm>
#include <cstdlib>

#include "opencl/cl_api.h"
#include "opencl/cl_image.h"

namespace {

// Bits no memory creator accepts: 0x40, the SVM and kernel read-write bits
// and the reserved range below the layout requests.
constexpr cl_mem_flags kRefusedFlags = 0x3FCFFC40;
// Layout requests of the linear-tiled image extension: 0x40000000 and up.
constexpr cl_mem_flags kLayoutFlags = ~cl_mem_flags(0x3FFFFFFF);
constexpr cl_mem_flags kLinearLayout = 0x40000000;
// Images made over words the application gives.
constexpr cl_mem_flags kExternalImageWords = 0x100000;
constexpr cl_mem_flags kAccessFlags = CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY;
constexpr cl_mem_flags kHostAccessFlags = CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS;
constexpr cl_mem_flags kHostPtrFlags = CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;

// The object type the queries report for each kind.
struct KindType {
    uint32_t kind;
    cl_mem_object_type type;
};
constexpr KindType kKindTypes[] = {
    {CLI_TYPE_BUFFER, CL_MEM_OBJECT_BUFFER}, {0x8, CL_MEM_OBJECT_IMAGE2D},        {0x10, CL_MEM_OBJECT_IMAGE3D},
    {0x1000, CL_MEM_OBJECT_IMAGE2D_ARRAY},   {0x200, CL_MEM_OBJECT_IMAGE1D},      {0x800, CL_MEM_OBJECT_IMAGE1D_ARRAY},
    {0x2000, CL_MEM_OBJECT_IMAGE1D_BUFFER},  {CLI_TYPE_PIPE, CL_MEM_OBJECT_PIPE},
};

cl_mem_object_type objectTypeOf(uint32_t kind) {
    for (const KindType& k : kKindTypes)
        if (k.kind == kind) return k.type;
    return 0;
}

cl_int checkLayoutFlags(const ClContext* context, cl_mem_object_type objectType, cl_mem_flags flags) {
    if (!(flags & kLayoutFlags)) return CL_SUCCESS;
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        const ClDevice* device = context->devices[i].device;
        if (!device->extensions[CL_EXT_VY_CREATE_IMAGE_LINEAR_TILED].enabled) return CL_INVALID_VALUE;
        const bool alone = !(flags & ~kLayoutFlags);
        const bool oneRequest = !((flags & kLinearLayout) && (flags & kLayoutFlags & ~kLinearLayout));
        if (!alone || !oneRequest || objectType != CL_MEM_OBJECT_IMAGE2D) return CL_INVALID_VALUE;
    }
    return CL_SUCCESS;
}

// Makes the object's storage on every device of its context; on a failure
// the devices already done give theirs back and the device's code returns.
cl_int createOnDevices(ClContext* context, ClMemObject* mem) {
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        const cl_int status = context->devices[i].device->ops.CreateMemObject(context, i, mem);
        if (status == CL_SUCCESS) continue;
        for (uint32_t j = 0; j < i; ++j) context->devices[j].device->ops.DestroyMemObject(context, j, mem);
        return status;
    }
    return CL_SUCCESS;
}

void destroyOnDevices(ClContext* context, ClMemObject* mem) {
    for (uint32_t i = 0; i < context->numDevices; ++i)
        context->devices[i].device->ops.DestroyMemObject(context, i, mem);
}

// A zeroed record with its per-device array, or null.
ClMemObject* newMemObject(const ClContext* context) {
    auto* mem = static_cast<ClMemObject*>(std::calloc(1, sizeof(ClMemObject)));
    void** resources = static_cast<void**>(std::calloc(context->numDevices ? context->numDevices : 1, sizeof(void*)));
    if (!mem || !resources) {
        std::free(mem);
        std::free(resources);
        return nullptr;
    }
    mem->deviceResources = resources;
    return mem;
}

void freeMemObject(ClMemObject* mem) {
    std::free(mem->maps);
    std::free(mem->deviceResources);
    std::free(mem);
}

// The device storage is made; the handle takes over the object and the
// reference on its owner (the context, or a sub-buffer's parent).
cl_mem publish(ClMemObject* mem, ClObjectHandle* owner, cl_int* errcodeRet) {
    mem->handle = cliHandleCreate(mem, CLI_TYPE_BUFFER, cliMemObjectDestroy);
    if (!mem->handle) {
        destroyOnDevices(mem->context, mem);
        freeMemObject(mem);
        return cliCreateFailed<cl_mem>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    cliHandleRetainInternal(owner);
    if (errcodeRet) *errcodeRet = CL_SUCCESS;
    return reinterpret_cast<cl_mem>(mem->handle);
}

void runDestructorCallback(void* node, void* handle) {
    auto* callback = static_cast<ClMemDestructorCallback*>(node);
    callback->notify(static_cast<cl_mem>(handle), callback->userData);
    std::free(callback);
}

// The access flags an image made over another object may take.
bool accessCompatible(cl_mem_flags parent, cl_mem_flags flags) {
    if ((parent & CL_MEM_WRITE_ONLY) && (flags & (CL_MEM_READ_WRITE | CL_MEM_READ_ONLY))) return false;
    if ((parent & CL_MEM_READ_ONLY) && (flags & (CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY))) return false;
    if (flags & kHostPtrFlags) return false;
    if ((parent & CL_MEM_HOST_WRITE_ONLY) && (flags & CL_MEM_HOST_READ_ONLY)) return false;
    if ((parent & CL_MEM_HOST_READ_ONLY) && (flags & CL_MEM_HOST_WRITE_ONLY)) return false;
    if ((parent & CL_MEM_HOST_NO_ACCESS) && (flags & (CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_WRITE_ONLY))) return false;
    return true;
}

// The channel data types each channel order allows.
bool formatAllowed(const cl_image_format& format) {
    const cl_channel_type type = format.image_channel_data_type;
    const bool anyType = type >= CL_SNORM_INT8 && type <= CL_FLOAT;
    const bool byteType =
        type == CL_SNORM_INT8 || type == CL_UNORM_INT8 || type == CL_SIGNED_INT8 || type == CL_UNSIGNED_INT8;
    switch (format.image_channel_order) {
    case CL_R:
    case CL_A:
    case CL_RG:
    case CL_RA:
    case CL_RGBA:
    case CL_Rx:
    case CL_RGx:
    case CL_DEPTH:
    case CL_sRGB:
    case CL_sRGBx:
    case CL_sRGBA:
    case CL_sBGRA: return anyType;
    case CL_RGB:
    case CL_RGBx: return type == CL_UNORM_SHORT_565 || type == CL_UNORM_SHORT_555 || type == CL_UNORM_INT_101010;
    case CL_BGRA:
    case CL_ARGB: return byteType;
    case CL_INTENSITY:
    case CL_LUMINANCE:
        return type == CL_SNORM_INT8 || type == CL_SNORM_INT16 || type == CL_UNORM_INT8 || type == CL_UNORM_INT16 ||
               type == CL_HALF_FLOAT || type == CL_FLOAT;
    case 0xFFF0: return type == CL_UNORM_INT8;
    default: return false;
    }
}

// Width, height, depth and array size within the device's limits.
bool sizesFit(const ClDevice* d, const ImageRequest& r) {
    switch (r.type) {
    case CL_MEM_OBJECT_IMAGE1D: return r.width <= d->image2dMaxWidth;
    case CL_MEM_OBJECT_IMAGE1D_ARRAY: return r.width <= d->image2dMaxWidth && r.arraySize <= d->imageMaxArraySize;
    case CL_MEM_OBJECT_IMAGE2D: return r.width <= d->image2dMaxWidth && r.height <= d->image2dMaxHeight;
    case CL_MEM_OBJECT_IMAGE2D_ARRAY:
        return r.width <= d->image2dMaxWidth && r.height <= d->image2dMaxHeight && r.arraySize <= d->imageMaxArraySize;
    default: return r.width <= d->image3dMaxWidth && r.height <= d->image3dMaxHeight && r.depth <= d->image3dMaxDepth;
    }
}

// An image over another object is still an image of the device: within
// the device's sizes for its kind, and over a buffer within the buffer (the
// 1D image buffer and the 2D image have rules of their own). Passed
// unchecked, a 2D array of a million layers over a small buffer was laid
// out, its per-layer records taking seconds and a gigabyte.
cl_int checkImageOverObjectSize(ClContext* context, const ImageRequest& r, const ClMemObject* parent) {
    if (r.type == CL_MEM_OBJECT_IMAGE1D_BUFFER) return CL_SUCCESS;
    for (uint32_t i = 0; i < context->numDevices; ++i)
        if (!sizesFit(context->devices[i].device, r)) return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    if (parent->kind != CLI_TYPE_BUFFER || r.type == CL_MEM_OBJECT_IMAGE2D || !r.format) return CL_SUCCESS;
    const uint64_t rows =
        r.type == CL_MEM_OBJECT_IMAGE2D_ARRAY || r.type == CL_MEM_OBJECT_IMAGE3D ? std::max<uint64_t>(r.height, 1) : 1;
    const uint64_t slices = r.type == CL_MEM_OBJECT_IMAGE3D ? r.depth
                            : r.type == CL_MEM_OBJECT_IMAGE2D_ARRAY || r.type == CL_MEM_OBJECT_IMAGE1D_ARRAY
                                ? r.arraySize
                                : 1;
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(uint64_t(cliImageElementSize(r.format)), uint64_t(r.width), &bytes) ||
        __builtin_mul_overflow(bytes, rows, &bytes) ||
        __builtin_mul_overflow(bytes, std::max<uint64_t>(slices, 1), &bytes) || bytes > parent->bufferSize)
        return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int cliCheckImageOverObject(ClContext* context, cl_mem_object_type objectType, cl_mem_flags flags,
                               const cl_image_format* format, size_t width, size_t height, size_t rowPitch,
                               const ClMemObject* parent) {
    if (!accessCompatible(parent->flags, flags)) return cliErrorReturn(CL_INVALID_VALUE);
    const bool parentIsBuffer = parent->kind == CLI_TYPE_BUFFER;
    // An image over a buffer has a size of its own, as any image: none of
    // 0 pixels (its levels would be laid out from nothing).
    if (parentIsBuffer && (width == 0 || (objectType == CL_MEM_OBJECT_IMAGE2D && height == 0)))
        return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    if (objectType == CL_MEM_OBJECT_IMAGE1D_BUFFER && format) {
        uint64_t bytes = 0;
        if (__builtin_mul_overflow(uint64_t(cliImageElementSize(format)), uint64_t(width), &bytes) ||
            bytes > parent->bufferSize)
            return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
        if (parentIsBuffer) return CL_SUCCESS;
    }
    if (parentIsBuffer && objectType != CL_MEM_OBJECT_IMAGE2D) return CL_SUCCESS;
    if (parentIsBuffer) {
        // A row pitch of 0 is the rows packed (width x element size): the
        // image's rows must lie in the buffer either way (the pitch given
        // alone let any height over a buffer through with pitch 0).
        uint64_t row = 0, bytes = 0;
        if (format && __builtin_mul_overflow(uint64_t(cliImageElementSize(format)), uint64_t(width), &row))
            return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
        const uint64_t pitch = rowPitch ? uint64_t(rowPitch) : row;
        if (pitch < row) return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
        if (__builtin_mul_overflow(pitch, uint64_t(height), &bytes) || bytes > parent->bufferSize)
            return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
        for (uint32_t i = 0; i < context->numDevices; ++i) {
            const ClDevice* d = context->devices[i].device;
            if ((d->imageBaseAddressAlignment && parent->bufferSize % d->imageBaseAddressAlignment) ||
                (d->imagePitchAlignment && rowPitch % d->imagePitchAlignment))
                return cliErrorReturn(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
        }
        return CL_SUCCESS;
    }
    if (parent->kind == 0x8) {
        switch (parent->format.image_channel_order) {
        case CL_RGB:
        case CL_RGBA:
        case CL_BGRA:
        case CL_RGBx:
        case CL_sRGB:
        case CL_sRGBx:
        case CL_sRGBA:
        case CL_sBGRA: return cliErrorReturn(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
        default: break;
        }
    }
    return CL_SUCCESS;
}

cl_int cliCheckImageArgs(ClContext* context, cl_mem_flags flags, const ImageRequest& r) {
    if (!r.format || !formatAllowed(*r.format)) return cliErrorReturn(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
    for (uint32_t i = 0; i < context->numDevices; ++i)
        if (!context->devices[i].device->ops.IsImageFormatSupported(context, i, flags, r.type, r.format))
            return cliErrorReturn(CL_IMAGE_FORMAT_NOT_SUPPORTED);
    const bool needsHeight =
        r.type == CL_MEM_OBJECT_IMAGE2D || r.type == CL_MEM_OBJECT_IMAGE3D || r.type == CL_MEM_OBJECT_IMAGE2D_ARRAY;
    if (r.width == 0 || (needsHeight && r.height == 0) || (r.type == CL_MEM_OBJECT_IMAGE3D && r.depth == 0))
        return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    for (uint32_t i = 0; i < context->numDevices; ++i)
        if (!sizesFit(context->devices[i].device, r)) return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    const uint64_t element = cliImageElementSize(r.format);
    uint64_t rowBytes = 0;
    if (__builtin_mul_overflow(uint64_t(r.width), element, &rowBytes)) return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    if (r.rowPitch && (!r.hostPtr || r.rowPitch < rowBytes || (element && r.rowPitch % element)))
        return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    for (uint32_t i = 0; i < context->numDevices; ++i)
        if (!context->devices[i].device->imageSupport) return cliErrorReturn(CL_INVALID_OPERATION);
    if (r.type != CL_MEM_OBJECT_IMAGE3D) return CL_SUCCESS;
    const uint64_t e = r.rowPitch ? r.rowPitch : rowBytes;
    uint64_t sliceBytes = 0;
    if (__builtin_mul_overflow(e, uint64_t(r.height), &sliceBytes)) return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    if (r.slicePitch && (!r.hostPtr || r.slicePitch < sliceBytes || (e && r.slicePitch % e)))
        return cliErrorReturn(CL_INVALID_IMAGE_SIZE);
    return CL_SUCCESS;
}

cl_int cliCheckMemObjectArgs(ClContext* context, cl_mem_object_type objectType, cl_mem_flags flags, size_t size,
                             const cl_image_format* format, size_t width, size_t height, size_t arraySize, size_t depth,
                             size_t rowPitch, size_t slicePitch, const void* hostPtr, cl_mem associated) {
    if ((flags & kRefusedFlags) || cliMemFlagsConflict(flags)) return cliErrorReturn(CL_INVALID_VALUE);
    if (const cl_int status = checkLayoutFlags(context, objectType, flags)) return cliErrorReturn(status);
    const bool needsHostPtr = flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR | kExternalImageWords | kLayoutFlags);
    if (needsHostPtr != (hostPtr != nullptr)) return cliErrorReturn(CL_INVALID_HOST_PTR);
    if (objectType == CL_MEM_OBJECT_BUFFER) {
        if (size == 0) return cliErrorReturn(CL_INVALID_BUFFER_SIZE);
        for (uint32_t i = 0; i < context->numDevices; ++i)
            if (size > context->devices[i].device->maxMemAllocSize) return cliErrorReturn(CL_INVALID_BUFFER_SIZE);
        return CL_SUCCESS;
    }
    const ImageRequest request{objectType, format, width, height, arraySize, depth, rowPitch, slicePitch, hostPtr};
    if (associated) {
        const ClMemObject* parent = cliMemOf(associated);
        if (const cl_int status =
                cliCheckImageOverObject(context, objectType, flags, format, width, height, rowPitch, parent))
            return status;
        return checkImageOverObjectSize(context, request, parent);
    }
    return cliCheckImageArgs(context, flags, request);
}

int cliMemFlagsConflict(cl_mem_flags flags) {
    const auto severalOf = [flags](cl_mem_flags group) {
        const cl_mem_flags bits = flags & group;
        return (bits & (bits - 1)) != 0;
    };
    // One access, one host access, and memory of the application's either
    // used or copied from or allocated for it.
    return severalOf(kAccessFlags) || severalOf(kHostAccessFlags) ||
           ((flags & CL_MEM_USE_HOST_PTR) && (flags & (CL_MEM_COPY_HOST_PTR | CL_MEM_ALLOC_HOST_PTR)));
}

int cliSubBufferFlagsCompatible(cl_mem_flags flags, cl_mem_flags parentFlags) {
    if ((flags & kHostPtrFlags) || cliMemFlagsConflict(flags)) return 0;
    if ((flags & (CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY)) && (parentFlags & CL_MEM_READ_ONLY)) return 0;
    if ((flags & (CL_MEM_READ_WRITE | CL_MEM_READ_ONLY)) && (parentFlags & CL_MEM_WRITE_ONLY)) return 0;
    if ((flags & CL_MEM_HOST_WRITE_ONLY) && (parentFlags & (CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS))) return 0;
    if ((flags & CL_MEM_HOST_READ_ONLY) && (parentFlags & (CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS))) return 0;
    return 1;
}

cl_int cliCheckSubBufferRegion(const ClMemObject* parent, cl_mem_flags flags, cl_buffer_create_type createType,
                               const void* info) {
    if (parent->isSubBuffer) return cliErrorReturn(CL_INVALID_MEM_OBJECT);
    if (!cliSubBufferFlagsCompatible(flags, parent->flags) || createType != CL_BUFFER_CREATE_TYPE_REGION || !info)
        return cliErrorReturn(CL_INVALID_VALUE);
    const auto* region = static_cast<const cl_buffer_region*>(info);
    // Compared without a sum that could wrap past the top of the address
    // space and let a huge origin through.
    if (region->origin > parent->bufferSize || region->size > parent->bufferSize - region->origin)
        return cliErrorReturn(CL_INVALID_VALUE);
    const ClContext* context = parent->context;
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        const uint64_t alignment = context->devices[i].device->memBaseAddrAlign / 8;
        if (alignment && region->origin % alignment) return cliErrorReturn(CL_MISALIGNED_SUB_BUFFER_OFFSET);
    }
    return CL_SUCCESS;
}

void cliMemObjectDestroy(ClObjectHandle* handle) {
    ClMemObject* mem = cliMemOf(handle);
    ClContext* context = mem->context;
    destroyOnDevices(context, mem);
    if (mem->kind & CLI_TYPE_IMAGE) {
        cliImageFreeLevels(context, mem);
        std::free(mem->formatEntries);
        mem->formatEntries = nullptr;
        std::free(mem->storageFormatIndex);
        mem->storageFormatIndex = nullptr;
    }
    std::free(mem->maps);
    mem->maps = nullptr;
    std::free(mem->deviceResources);
    mem->deviceResources = nullptr;
    // The callbacks may call the API, so they run once the releasing entry
    // has let the API mutex go; they still get the object's handle.
    while (ClMemDestructorCallback* node = mem->destructorCallbacks) {
        mem->destructorCallbacks = node->next;
        if (cliCallWithoutApiMutex(runDestructorCallback, node, handle) != CL_SUCCESS)
            runDestructorCallback(node, handle);
    }
    ClObjectHandle* owner = mem->isSubBuffer ? mem->parent->handle : context->handle;
    ClObjectHandle* over = (mem->kind & CLI_TYPE_IMAGE) && mem->associated ? mem->associated->handle : nullptr;
    if (over) --mem->associated->imagesOver;
    std::free(mem);
    cliHandleFree(handle);
    if (over) cliHandleReleaseInternal(over);
    cliHandleReleaseInternal(owner);
}

cl_mem cliCreateHostBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr, cl_int* errcode_ret) {
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    ClContext* owner = cliContextOf(context);
    if (const cl_int status = cliCheckMemObjectArgs(owner, CL_MEM_OBJECT_BUFFER, flags, size, nullptr, 0, 0, 0, 0, 0, 0,
                                                    host_ptr, nullptr))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    ClMemObject* mem = newMemObject(owner);
    if (!mem) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    mem->context = owner;
    mem->flags = flags;
    mem->hostPtr = host_ptr;
    mem->size = size;
    mem->bufferSize = size;
    mem->kind = CLI_TYPE_BUFFER;
    cliMarkWritten(mem);
    if (const cl_int status = createOnDevices(owner, mem)) {
        freeMemObject(mem);
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(status));
    }
    return publish(mem, owner->handle, errcode_ret);
}

ClMemObject* cliMemObjectNew(const ClContext* context) { return newMemObject(context); }

void cliMemObjectFree(ClMemObject* mem) { freeMemObject(mem); }

cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host_ptr,
                                  cl_int* errcode_ret) {
    ClApiFrame frame(clCreateBuffer);
    return cliCreateHostBuffer(context, flags, size, host_ptr, errcode_ret);
}

cl_mem CL_API_CALL clCreateSubBuffer(cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type buffer_create_type,
                                     const void* buffer_create_info, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateSubBuffer);
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_BUFFER, CL_INVALID_MEM_OBJECT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    ClMemObject* parent = cliMemOf(buffer);
    if (const cl_int status = cliCheckSubBufferRegion(parent, flags, buffer_create_type, buffer_create_info))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    const auto* region = static_cast<const cl_buffer_region*>(buffer_create_info);
    ClContext* context = parent->context;
    ClMemObject* mem = newMemObject(context);
    if (!mem) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    if (!(flags & kAccessFlags)) flags |= parent->flags & kAccessFlags;
    if (!(flags & kHostAccessFlags)) flags |= parent->flags & kHostAccessFlags;
    flags |= parent->flags & kHostPtrFlags;
    mem->context = context;
    mem->flags = flags;
    mem->isSubBuffer = 1;
    mem->parent = parent;
    mem->kind = CLI_TYPE_BUFFER;
    mem->origin = region->origin;
    mem->bufferSize = region->size;
    mem->size = region->size;
    mem->hostPtr = parent->hostPtr;
    if ((flags & CL_MEM_USE_HOST_PTR) && parent->hostPtr)
        mem->hostPtr = static_cast<char*>(parent->hostPtr) + region->origin;
    if (const cl_int status = createOnDevices(context, mem)) {
        freeMemObject(mem);
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(status));
    }
    // The sub-buffer keeps its parent, which keeps the context.
    return publish(mem, parent->handle, errcode_ret);
}

cl_int CL_API_CALL clRetainMemObject(cl_mem memobj) {
    ClApiFrame frame(clRetainMemObject);
    return cliHandleRetain(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
}

cl_int CL_API_CALL clReleaseMemObject(cl_mem memobj) {
    ClApiFrame frame(clReleaseMemObject);
    return cliHandleRelease(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
}

cl_int CL_API_CALL clGetMemObjectInfo(cl_mem memobj, cl_mem_info param_name, size_t param_value_size, void* param_value,
                                      size_t* param_value_size_ret) {
    ClApiFrame frame(clGetMemObjectInfo);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    const auto* handle = reinterpret_cast<const ClObjectHandle*>(memobj);
    const ClMemObject* mem = cliMemOf(memobj);
    const auto answer = [&](const auto& value) {
        return cliAnswerQuery(&value, sizeof value, param_value_size, param_value, param_value_size_ret);
    };
    switch (param_name) {
    case CL_MEM_TYPE: return answer(objectTypeOf(mem->kind));
    case CL_MEM_FLAGS: return answer(static_cast<cl_mem_flags>(mem->flags));
    case CL_MEM_SIZE: return answer(static_cast<size_t>(mem->size));
    // The application's pointer of a CL_MEM_USE_HOST_PTR object; null for
    // every other (a pointer only copied from is not the object's).
    case CL_MEM_HOST_PTR:
        return answer((mem->flags & CL_MEM_USE_HOST_PTR) ? mem->hostPtr : static_cast<void*>(nullptr));
    case CL_MEM_MAP_COUNT: return answer(static_cast<cl_uint>(mem->mapCount));
    // Every reference counts here, the queues' and sub-buffers' included.
    case CL_MEM_REFERENCE_COUNT: return answer(static_cast<cl_uint>(handle->refCount));
    case CL_MEM_CONTEXT: return answer(reinterpret_cast<cl_context>(mem->context->handle));
    case CL_MEM_ASSOCIATED_MEMOBJECT: {
        const ClMemObject* associated = mem->isSubBuffer ? mem->parent : mem->associated;
        return answer(associated ? reinterpret_cast<cl_mem>(associated->handle) : cl_mem(nullptr));
    }
    case CL_MEM_OFFSET: return answer(static_cast<size_t>(mem->isSubBuffer ? mem->origin : 0));
    case CL_MEM_USES_SVM_POINTER: {
        // A buffer over host memory that lies in an SVM allocation of the
        // context's first device.
        const bool uses = mem->kind == CLI_TYPE_BUFFER && (mem->flags & CL_MEM_USE_HOST_PTR) &&
                          cliSvmFindAllocation(mem->context->devices[0].device, mem->hostPtr) != nullptr;
        return answer(cl_bool(uses ? CL_TRUE : CL_FALSE));
    }
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

cl_int CL_API_CALL clSetMemObjectDestructorCallback(cl_mem memobj,
                                                    void(CL_CALLBACK* pfn_notify)(cl_mem memobj, void* user_data),
                                                    void* user_data) {
    ClApiFrame frame(clSetMemObjectDestructorCallback);
    // A callback without a function could only be called at destruction.
    if (!pfn_notify) return cliErrorReturn(CL_INVALID_VALUE);
    auto* node = static_cast<ClMemDestructorCallback*>(std::calloc(1, sizeof(ClMemDestructorCallback)));
    if (!node) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) {
        std::free(node);
        return status;
    }
    ClMemObject* mem = cliMemOf(memobj);
    node->notify = pfn_notify;
    node->userData = user_data;
    node->next = mem->destructorCallbacks;
    mem->destructorCallbacks = node;
    return CL_SUCCESS;
}

}  // extern "C"
