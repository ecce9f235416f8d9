// The GL side of CL/GL sharing: the query functions an OpenCL context that
// shares with a GL context of this driver calls, handed out through the
// driver's extension "QV_CLSharing" (which the EGL library's
// eglInitializeInterfaceForCL calls). The GL share handle is the GL
// context current on the thread that made the OpenCL context; every query
// reads that context's objects, and a buffer's answer carries the chip
// resource that holds its bytes, which the OpenCL driver uses while the
// buffer is acquired.
#include "gl/dri/cl_sharing.h"

#include "core/chip/mm_chip.h"
#include "core/services/cm.h"
#include "core/services/kinterface.h"
#include "core/services/svc_resource.h"
#include "gl/dri/gl_device.h"
#include "gl/dispatch/current_context.h"
#include "gl/dri/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/objects/buffer_object.h"

namespace {

// The adapter and the share handle of the current GL context.
int deviceInfo(ClGLDeviceInfoRequest* request) {
    GLContext* context = glapiCurrentContext();
    HwContext* hw = context ? hwctxOf(context) : nullptr;
    const GLDevice* device = hw ? hw->part.device : nullptr;
    if (!request || !device || !device->hw) return CLGL_INVALID_SHARE_GROUP;
    request->adapterInfo = &device->hw->adapter;
    request->deviceRecord = nullptr;
    request->shareHandle = context;
    return CLGL_OK;
}

// A dma-buf descriptor of the resource's memory, or -1. GL work still
// queued on the memory is sent first, so that OpenCL finds it done.
int32_t exportMemory(GLContext* context, RM_RESOURCE_V7Q* resource) {
    HwContext* hw = hwctxOf(context);
    __ServiceRec* service = hw ? hw->part.service : nullptr;
    const MM_ALLOCATION_V7Q* allocation = resource->pAllocation;
    if (!service || !allocation || !allocation->hAllocation) return -1;
    if (cmCheckAllocationState(service, 0, allocation->hAllocation) != 0) cmFlush(service, 0);
    QV_BO* bo = svcGetBoFromHandle(service, allocation->hAllocation->hKernel);
    int fd = -1;
    if (!bo || bufmgr_interface_v2->qvHandleToFd(bo, &fd) != 0) return -1;
    return fd;
}

int bufferInfo(void* shareHandle, ClGLBufferRecord* record) {
    auto* context = static_cast<GLContext*>(shareHandle);
    if (!context || !record) return CLGL_INVALID_SHARE_GROUP;
    BufferObject* buffer = record->name ? bufferLookup(context, record->name) : nullptr;
    // A name without storage has nothing to share.
    const auto* hw = buffer ? static_cast<const HwBuffer*>(buffer->hardware) : nullptr;
    if (!hw || !hw->resource || !hw->resource->resource || buffer->size <= 0) return CLGL_INVALID_OBJECT;
    record->size = uint64_t(buffer->size);
    record->resource = hw->resource->resource;
    record->dmaBufFd = exportMemory(context, record->resource);
    return CLGL_OK;
}

// Textures and renderbuffers are not shared yet: every name is refused.
int textureInfo(void* shareHandle, ClGLTextureRecord* record) {
    return shareHandle && record ? CLGL_INVALID_OBJECT : CLGL_INVALID_SHARE_GROUP;
}

int renderbufferInfo(void* shareHandle, ClGLRenderbufferRecord* record) {
    return shareHandle && record ? CLGL_INVALID_OBJECT : CLGL_INVALID_SHARE_GROUP;
}

int initializeInterfaceForCL(ClGLInterface* table) {
    if (!table) return CLGL_INVALID_SHARE_GROUP;
    table->getDeviceInfo = deviceInfo;
    table->getBufferInfo = bufferInfo;
    table->getTextureInfo = textureInfo;
    table->getRenderbufferInfo = renderbufferInfo;
    return CLGL_OK;
}

}  // namespace

const QvClSharingExtension g_clSharingExtension = {
    {QV_CL_SHARING_EXTENSION, 1},
    initializeInterfaceForCL,
};
