// The GL side of CL/GL sharing: the query functions an OpenCL context that
// shares with a GL context of this driver calls, handed out through the
// driver's extension "QV_CLSharing" (which the EGL library's
// eglInitializeInterfaceForCL calls). The GL share handle is the GL
// context current on the thread that made the OpenCL context; every query
// reads that context's objects, and a buffer's answer carries the chip
// resource that holds its bytes, which the OpenCL driver uses while the
// buffer is acquired; a texture level's and a renderbuffer's answers
// likewise carry the resource that holds their pixels.
#include "gl/dri/cl_sharing.h"

#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/services/kinterface.h"
#include "core/services/svc_resource.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/dispatch/current_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture_share.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/context/name_table.h"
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
    allocation->hAllocation->exported = 1;
    return fd;
}

int bufferInfo(void* shareHandle, ClGLBufferRecord* record) {
    auto* context = static_cast<GLContext*>(shareHandle);
    if (!context || !record) return CLGL_INVALID_SHARE_GROUP;
    BufferObject* buffer = record->name ? bufferLookup(context, record->name) : nullptr;
    // A name without storage has nothing to share.
    auto* hw = buffer ? static_cast<HwBuffer*>(buffer->hardware) : nullptr;
    if (!hw || !hw->resource || !hw->resource->resource || buffer->size <= 0) return CLGL_INVALID_OBJECT;
    hw->kind |= HW_BUFFER_EXPORTED;
    g_hwBuffersShared.store(1, std::memory_order_relaxed);
    record->size = uint64_t(buffer->size);
    record->resource = hw->resource->resource;
    record->dmaBufFd = exportMemory(context, record->resource);
    return CLGL_OK;
}

// GL texture targets an OpenCL image can be made of, by the texture's
// target index.
constexpr uint32_t kGLTexture2D = 0x0DE1;
constexpr uint32_t kGLTexture3D = 0x806F;
constexpr uint32_t kGLTextureRectangle = 0x84F5;
constexpr uint32_t kGLCubeMapPositiveX = 0x8515;

// The cube face a target names for the texture (0 for targets without
// faces), or -1 when the target is not the texture's.
int32_t faceOfTarget(const TextureObject* texture, uint32_t target) {
    switch (texture->targetIndex) {
    case kTexture2D: return target == kGLTexture2D ? 0 : -1;
    case kTextureRectangle: return target == kGLTextureRectangle ? 0 : -1;
    case kTexture3D: return target == kGLTexture3D ? 0 : -1;
    case kTextureCubeMap: return target - kGLCubeMapPositiveX < 6 ? int32_t(target - kGLCubeMapPositiveX) : -1;
    default: return -1;
    }
}

// OpenCL images of GL objects are RGBA images that it copies bit for bit:
// memory laid out in another channel order would reach it with its
// channels swapped.
bool rgbaOrdered(uint32_t surface) {
    switch (surface) {
    case HSF_R8G8B8A8_TYPELESS:
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8A8_UNORM_SRGB:
    case HSF_R8G8B8A8_UINT:
    case HSF_R8G8B8A8_SNORM:
    case HSF_R8G8B8A8_SINT:
    case HSF_R16G16B16A16_TYPELESS:
    case HSF_R16G16B16A16_FLOAT:
    case HSF_R16G16B16A16_UNORM:
    case HSF_R16G16B16A16_UINT:
    case HSF_R16G16B16A16_SNORM:
    case HSF_R16G16B16A16_SINT:
    case HSF_R32G32B32A32_TYPELESS:
    case HSF_R32G32B32A32_FLOAT:
    case HSF_R32G32B32A32_UINT:
    case HSF_R32G32B32A32_SINT: return true;
    default: return false;
    }
}

// A texture's level: its format as GL was given it, its size, and the
// resource that holds it (made and filled with what GL holds elsewhere).
int textureInfo(void* shareHandle, ClGLTextureRecord* record) {
    auto* context = static_cast<GLContext*>(shareHandle);
    if (!context || !record) return CLGL_INVALID_SHARE_GROUP;
    void* object = nullptr;
    if (record->name == 0 || !context->names.textures ||
        !nameTableLookup(context, context->names.textures, record->name, &object) || !object)
        return CLGL_INVALID_OBJECT;
    auto* texture = static_cast<TextureObject*>(object);
    const int32_t face = faceOfTarget(texture, record->target);
    if (face < 0) return CLGL_INVALID_OBJECT;
    const TextureImage* image =
        record->level < texture->levelCount ? textureImage(texture, uint32_t(face), record->level) : nullptr;
    if (!image || image->innerWidth <= 0 || image->innerHeight <= 0) return CLGL_INVALID_MIP_LEVEL;
    uint32_t highest = record->level;
    for (uint32_t l = highest + 1; l < texture->levelCount; ++l)
        if (const TextureImage* above = textureImage(texture, uint32_t(face), l); above && above->innerWidth > 0)
            highest = l;
    // Level 0 always lies in a texture's resource: without one there was
    // no memory; a level above it lies there only while the texture is
    // mipmap complete.
    RM_RESOURCE_V7Q* resource = hwTextureShareResource(context, texture, uint32_t(face), record->level);
    if (!resource) return record->level ? CLGL_INVALID_MIP_LEVEL : CLGL_OUT_OF_MEMORY;
    if (!rgbaOrdered(resource->Format)) return CLGL_INVALID_FORMAT;
    record->internalFormat = image->internalFormat;
    record->type = formatDesc(image->formatIndex).elementType;
    record->layers = 1;
    record->highestLevel = highest;
    record->width = uint64_t(image->innerWidth);
    record->height = uint64_t(image->innerHeight);
    record->depth = texture->targetIndex == kTexture3D ? uint64_t(image->innerDepth) : 1;
    record->resource = resource;
    record->dmaBufFd = exportMemory(context, resource);
    return CLGL_OK;
}

// A renderbuffer with single-sampled colour storage.
int renderbufferInfo(void* shareHandle, ClGLRenderbufferRecord* record) {
    auto* context = static_cast<GLContext*>(shareHandle);
    if (!context || !record) return CLGL_INVALID_SHARE_GROUP;
    void* object = nullptr;
    if (record->name == 0 || !context->names.renderbuffers ||
        !nameTableLookup(context, context->names.renderbuffers, record->name, &object) || !object)
        return CLGL_INVALID_OBJECT;
    const auto* renderbuffer = static_cast<const RenderbufferObject*>(object);
    const HwResourceBlock* block = renderbuffer->hw ? renderbuffer->hw->block : nullptr;
    if (!block || !block->resource || renderbuffer->width <= 0 || renderbuffer->height <= 0 ||
        renderbuffer->samples > 1)
        return CLGL_INVALID_OBJECT;
    if (!rgbaOrdered(block->resource->Format)) return CLGL_INVALID_FORMAT;
    record->internalFormat = renderbuffer->internalFormat;
    record->type = formatDesc(renderbuffer->formatIndex).elementType;
    record->width = uint64_t(renderbuffer->width);
    record->height = uint64_t(renderbuffer->height);
    record->resource = block->resource;
    record->dmaBufFd = exportMemory(context, block->resource);
    return CLGL_OK;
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
