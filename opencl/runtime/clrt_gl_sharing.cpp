// CL/GL sharing on the device: the records of images made from GL textures
// and renderbuffers, and the acquire and release commands. An acquired GL
// object is used through the GL side's own chip resource, which the GL
// implementation hands over in the query record; a released one has none.
// The GL resource is never destroyed here.
#include <cstdlib>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr cl_int kViewFailed = CL_MEM_OBJECT_ALLOCATION_FAILURE;

ClMemObject* memOf(cl_mem mem) { return static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(mem)->impl); }

uint32_t hardwareFormatOf(const ClMemObject* image, uint32_t position) {
    const ClImageFormatEntry* entry = image->formatEntries ? image->formatEntries[position] : nullptr;
    return entry && g_clrtHardwareFormatMap ? g_clrtHardwareFormatMap[entry->index] : HSF_UNKNOWN;
}

// The GL object's resource: a texture's level or a renderbuffer, asked of
// the GL side again at every acquire.
RM_RESOURCE_V7Q* glResourceOf(const ClContext* context, const ClMemObject* image) {
    const ClGLInterface* gl = context->glInterface;
    if (!gl) return nullptr;
    if (image->glObjectType == CL_GL_OBJECT_RENDERBUFFER) {
        ClGLRenderbufferRecord request{};
        request.name = image->glObjectName;
        if (!gl->getRenderbufferInfo || gl->getRenderbufferInfo(context->glShareHandle, &request) != CLGL_OK)
            return nullptr;
        return request.resource;
    }
    ClGLTextureRecord request{};
    request.name = image->glObjectName;
    request.target = image->glTextureTarget;
    request.level = image->glMipLevel;
    if (!gl->getTextureInfo || gl->getTextureInfo(context->glShareHandle, &request) != CLGL_OK) return nullptr;
    return request.resource;
}

cl_int acquireImage(ClCommandQueue* queue, ClMemObject* image) {
    ClDeviceImage* record = clrtDeviceImageOf(image, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    RM_RESOURCE_V7Q* resource = glResourceOf(queue->context, image);
    if (!record->resource)
        record->resource = static_cast<ClrtResourceBlock*>(std::calloc(1, sizeof(ClrtResourceBlock)));
    if (!record->resource) return CL_OUT_OF_HOST_MEMORY;
    record->resource->resource = resource;
    CIL2Server_v7q* server = queue->deviceQueue ? queue->deviceQueue->server : nullptr;
    if (resource && server)
        record->srv =
            clrtCreateShaderResourceView(server, record->resource, hardwareFormatOf(image, queue->deviceIndex),
                                         image->kind, image->sliceCount, image->mipLevels, record->srv, 0);
    if (!resource || !server || !record->srv) {
        // The view over it could not be made: nothing of the GL object is
        // kept.
        record->srv = nullptr;
        clrtReleaseGLImageViews(record, image);
        return kViewFailed;
    }
    return CL_SUCCESS;
}

// Every object of the list by its GL kind; the status of the last one
// handled.
cl_int forEachObject(ClCommandQueue* queue, cl_uint count, const cl_mem* objects, cl_uint numEvents,
                     const cl_event* waitList, ClEvent* event, bool acquire) {
    ClDeviceQueue* deviceQueue = queue->deviceQueue;
    if (!deviceQueue) return CL_OUT_OF_HOST_MEMORY;
    clrtCommandBegin(queue, deviceQueue, CL_FALSE, numEvents, waitList, event);
    cl_int status = CL_SUCCESS;
    for (cl_uint i = 0; i < count; ++i) {
        ClMemObject* mem = memOf(objects[i]);
        switch (mem->glObjectType) {
        case CL_GL_OBJECT_BUFFER:
            status = acquire ? clrtAcquireGLBuffer(queue, mem) : clrtReleaseGLBuffer(queue, mem);
            break;
        case CL_GL_OBJECT_TEXTURE2D:
        case CL_GL_OBJECT_TEXTURE3D:
        case CL_GL_OBJECT_RENDERBUFFER:
            if (acquire) {
                status = acquireImage(queue, mem);
            } else if (ClDeviceImage* record = clrtDeviceImageOf(mem, queue->deviceIndex)) {
                clrtReleaseGLImageViews(record, mem);
                status = CL_SUCCESS;
            }
            break;
        default: break;
        }
    }
    if (status != CL_SUCCESS) return status;
    return clrtCommandEnd(queue, deviceQueue, CL_FALSE, numEvents, waitList, event);
}

}  // namespace

extern "C" {

void clrtReleaseGLImageViews(ClDeviceImage* record, const ClMemObject* image) {
    std::free(record->srv);
    record->srv = nullptr;
    std::free(record->uav);
    record->uav = nullptr;
    for (RM_VIEW_V7Q*& view : record->extraViews) {
        std::free(view);
        view = nullptr;
    }
    // The head over GL's resource is this driver's; the resource is GL's.
    std::free(record->resource);
    record->resource = nullptr;
    // A texture keeps its (empty) view lists for the next acquire.
    if (image->glObjectType == CL_GL_OBJECT_RENDERBUFFER) clrtFreeRtvLists(record, image);
}

cl_int clrtCreateFromGLTexture(ClContext*, uint32_t position, ClMemObject* image) {
    auto* record = static_cast<ClDeviceImage*>(std::calloc(1, sizeof(ClDeviceImage)));
    if (!record) return CL_OUT_OF_HOST_MEMORY;
    if (!clrtAllocRtvLists(record, image)) {
        std::free(record);
        return CL_OUT_OF_HOST_MEMORY;
    }
    image->deviceResources[position] = record;
    return CL_SUCCESS;
}

cl_int clrtCreateFromGLRenderbuffer(ClContext*, uint32_t position, ClMemObject* image) {
    auto* record = static_cast<ClDeviceImage*>(std::calloc(1, sizeof(ClDeviceImage)));
    if (!record) return CL_OUT_OF_HOST_MEMORY;
    image->deviceResources[position] = record;
    return CL_SUCCESS;
}

cl_int clrtAcquireGLObjects(ClCommandQueue* queue, cl_uint count, const cl_mem* objects, cl_uint numEvents,
                            const cl_event* waitList, ClEvent* event) {
    return forEachObject(queue, count, objects, numEvents, waitList, event, true);
}

cl_int clrtReleaseGLObjects(ClCommandQueue* queue, cl_uint count, const cl_mem* objects, cl_uint numEvents,
                            const cl_event* waitList, ClEvent* event) {
    return forEachObject(queue, count, objects, numEvents, waitList, event, false);
}

}  // extern "C"
