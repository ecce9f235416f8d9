// CL/GL sharing on the device: the records of images made from GL textures
// and renderbuffers, and the acquire and release commands. An acquired GL
// object is used through the GL side's own chip resource, which the GL
// implementation hands over in the query record; a released one has none.
// The GL resource is never destroyed here.
#include <unistd.h>

#include <cstdlib>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/svc_resource.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr cl_int kViewFailed = CL_MEM_OBJECT_ALLOCATION_FAILURE;

uint32_t hardwareFormatOf(const ClMemObject* image, uint32_t position) {
    const ClImageFormatEntry* entry = image->formatEntries ? image->formatEntries[position] : nullptr;
    return entry && g_clrtHardwareFormatMap ? g_clrtHardwareFormatMap[entry->index] : HSF_UNKNOWN;
}

// What the GL side answers for the object at an acquire: its resource and
// a descriptor of the resource's memory (-1 when none).
struct GLAnswer {
    RM_RESOURCE_V7Q* resource;
    int32_t dmaBufFd;
};

// The GL object's resource: a texture's level or a renderbuffer, asked of
// the GL side again at every acquire.
GLAnswer askGL(const ClContext* context, const ClMemObject* image) {
    const ClGLInterface* gl = context->glInterface;
    if (!gl) return {nullptr, -1};
    if (image->glObjectType == CL_GL_OBJECT_RENDERBUFFER) {
        ClGLRenderbufferRecord request{};
        request.name = image->glObjectName;
        request.dmaBufFd = -1;
        const int result =
            gl->getRenderbufferInfo ? gl->getRenderbufferInfo(context->glShareHandle, &request) : CLGL_INVALID_OBJECT;
        return {result == CLGL_OK ? request.resource : nullptr, request.dmaBufFd};
    }
    ClGLTextureRecord request{};
    request.name = image->glObjectName;
    request.target = image->glTextureTarget;
    request.level = image->glMipLevel;
    request.dmaBufFd = -1;
    const int result = gl->getTextureInfo ? gl->getTextureInfo(context->glShareHandle, &request) : CLGL_INVALID_OBJECT;
    return {result == CLGL_OK ? request.resource : nullptr, request.dmaBufFd};
}

__ServiceRec* serviceOf(const ClCommandQueue* queue) {
    return queue->deviceQueue && queue->deviceQueue->server ? queue->deviceQueue->server->pService : nullptr;
}

// The reference this device's file holds on GL's memory goes.
void putImport(__ServiceRec* service, ClDeviceImage* record) {
    if (record->importHandle && service) svcPutHandle(service, record->importHandle);
    record->importHandle = 0;
}

cl_int acquireImage(ClCommandQueue* queue, ClMemObject* image) {
    ClDeviceImage* record = clrtDeviceImageOf(image, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    const GLAnswer answer = askGL(queue->context, image);
    // GL made the memory on its own device file: it is opened on this one
    // through the descriptor before any command of this device names it.
    __ServiceRec* service = serviceOf(queue);
    const uint32_t imported = answer.dmaBufFd >= 0 && service ? svcGetHandleFromFd(service, answer.dmaBufFd) : 0;
    if (answer.dmaBufFd >= 0) close(answer.dmaBufFd);
    RM_RESOURCE_V7Q* resource = imported ? answer.resource : nullptr;
    if (!resource && imported) svcPutHandle(service, imported);
    putImport(service, record);
    record->importHandle = resource ? imported : 0;
    if (!record->resource)
        record->resource = static_cast<ClrtResourceBlock*>(std::calloc(1, sizeof(ClrtResourceBlock)));
    if (!record->resource) {
        putImport(service, record);
        return CL_OUT_OF_HOST_MEMORY;
    }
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
        putImport(service, record);
        clrtReleaseGLImageViews(record, image);
        return kViewFailed;
    }
    return CL_SUCCESS;
}

cl_int releaseImage(ClCommandQueue* queue, ClMemObject* image) {
    ClDeviceImage* record = clrtDeviceImageOf(image, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    // Commands already written that name GL's memory go first.
    if (record->importHandle && queue->deviceQueue) clrtFlushAndWait(queue->deviceQueue);
    putImport(serviceOf(queue), record);
    clrtReleaseGLImageViews(record, image);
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
        ClMemObject* mem = cliMemOf(objects[i]);
        switch (mem->glObjectType) {
        case CL_GL_OBJECT_BUFFER:
            status = acquire ? clrtAcquireGLBuffer(queue, mem) : clrtReleaseGLBuffer(queue, mem);
            break;
        case CL_GL_OBJECT_TEXTURE2D:
        case CL_GL_OBJECT_TEXTURE3D:
        case CL_GL_OBJECT_RENDERBUFFER: status = acquire ? acquireImage(queue, mem) : releaseImage(queue, mem); break;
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
