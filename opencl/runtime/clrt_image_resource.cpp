// The device storage of images: one chip resource per image and device in
// the hardware format of the image's format, the host data uploaded into it
// (through a staging resource and blits, or by CPU locks for the images the
// linear-layout extension lays out), the shader-resource view kernels read
// it through, and a render-target view per slice of every level and layer,
// which fills clear. Resource blocks (a small head with the chip resource
// behind it) are shared with the image transfers.
#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/svc_resource.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

// Images live in local video memory, like GPU buffers.
constexpr uint32_t kPoolLocal = 2;
// Images made over the two words of a shared buffer's descriptors.
constexpr uint64_t kImportFlag = 0x100000;
// Layout requests of the linear-tiled image extension: bit 30 and up.
constexpr uint64_t kLayoutFlags = ~uint64_t(0x3FFFFFFF);
constexpr uint64_t kLinearLayout = 0x40000000;
constexpr uint32_t kImageBuffer = 0x2000;
constexpr uint32_t kImage3D = 0x10;
constexpr uint32_t kNoFormatIndex = 92;

// The resource sits behind the head, 16-byte aligned.
constexpr size_t kHeadBytes = (sizeof(ClrtResourceBlock) + 15) / 16 * 16;

CIL2Server_v7q* serverOf(ClContext* context, uint32_t position) {
    const auto* record = static_cast<const ClContextDeviceRecord*>(context->devices[position].state);
    return record && record->internalQueue ? record->internalQueue->server : nullptr;
}

ClDeviceQueue* internalQueueOf(ClContext* context, uint32_t position) {
    const auto* record = static_cast<const ClContextDeviceRecord*>(context->devices[position].state);
    return record ? record->internalQueue : nullptr;
}

uint32_t hardwareFormatOf(uint32_t index) {
    return g_clrtHardwareFormatMap && index < kNoFormatIndex ? g_clrtHardwareFormatMap[index] : HSF_UNKNOWN;
}

void freeRtvLists(ClDeviceImage* record, const ClMemObject* image) {
    if (!record->rtvLists) return;
    for (uint32_t layer = 0; layer < image->sliceCount; ++layer) {
        ClrtRtvList* levels = record->rtvLists[layer];
        if (!levels) continue;
        for (uint32_t level = 0; level < image->mipLevels; ++level) {
            for (uint32_t s = 0; levels[level].views && s < levels[level].depth; ++s) std::free(levels[level].views[s]);
            std::free(levels[level].views);
        }
        std::free(levels);
    }
    std::free(record->rtvLists);
    record->rtvLists = nullptr;
}

bool allocRtvLists(ClDeviceImage* record, const ClMemObject* image) {
    record->rtvLists = static_cast<ClrtRtvList**>(std::calloc(image->sliceCount, sizeof(ClrtRtvList*)));
    if (!record->rtvLists) return false;
    for (uint32_t layer = 0; layer < image->sliceCount; ++layer) {
        record->rtvLists[layer] = static_cast<ClrtRtvList*>(std::calloc(image->mipLevels, sizeof(ClrtRtvList)));
        if (!record->rtvLists[layer]) return false;
        for (uint32_t level = 0; level < image->mipLevels; ++level) {
            const ClImageLevel& l = image->levels[layer][level];
            ClrtRtvList& list = record->rtvLists[layer][level];
            list.width = uint32_t(l.width);
            list.height = uint32_t(l.height);
            list.depth = uint32_t(l.depth);
            list.format = kNoFormatIndex;
            list.views = static_cast<RM_VIEW_V7Q**>(std::calloc(list.depth, sizeof(RM_VIEW_V7Q*)));
            if (!list.views) return false;
        }
    }
    return true;
}

// The views and the resource go; the record stays.
void releaseImageResource(CIL2Server_v7q* server, ClDeviceImage* record, const ClMemObject* image) {
    std::free(record->srv);
    record->srv = nullptr;
    std::free(record->uav);
    record->uav = nullptr;
    if (record->resource)
        for (RM_VIEW_V7Q*& view : record->extraViews) {
            std::free(view);
            view = nullptr;
        }
    freeRtvLists(record, image);
    clrtDestroyResourceBlock(server, record->resource);
    record->resource = nullptr;
    // The shared memory stays with its owner; only this driver's record of
    // it goes, once no resource is made over it.
    if (record->importedAllocation) mmCloseSharedAllocation(record->importedAllocation);
    record->importedAllocation = nullptr;
}

// An image over a shared buffer takes the buffer's memory, format and
// layout (tiled as its owner made it, else linear at the hardware's pitch).
// A buffer smaller than the image's levels would let the GPU reach past it:
// refused.
cl_int importSharedMemory(CIL2Server_v7q* server, const ClMemObject* image, ClDeviceImage* record, ClrtSharedOpen* open,
                          uint64_t* flags, uint32_t* format) {
    open->handle = record->importHandle;
    if (!clrtImportSharedResource(server->pService, open)) return CL_SUCCESS;
    const MM_ALLOCATION_DESC* d = open->info->desc;
    if (uint64_t(d->size) < image->size) {
        clrtFreeSharedOpen(server->pService, open);
        mmCloseSharedAllocation(open->allocation);
        open->allocation = nullptr;
        return CL_INVALID_IMAGE_SIZE;
    }
    const bool tiled = (d->flagBytes[0] & MM_DESC_TILED) != 0;
    *flags &= ~uint64_t(RM_FLAG_TILED | RM_FLAG_HW_LINEAR_PITCH);
    *flags |= RM_FLAG_IMPORTED | (tiled ? RM_FLAG_TILED : RM_FLAG_HW_LINEAR_PITCH);
    if (d->format) *format = d->format;
    return CL_SUCCESS;
}

cl_int createImageResource(CIL2Server_v7q* server, ClMemObject* image, uint32_t position, ClDeviceImage* record) {
    const ClImageFormatEntry* entry = image->formatEntries ? image->formatEntries[position] : nullptr;
    const uint32_t format = hardwareFormatOf(entry ? entry->index : kNoFormatIndex);
    if (format == HSF_UNKNOWN) return CL_IMAGE_FORMAT_NOT_SUPPORTED;
    const ClImageLevel& base = image->levels[0][0];
    uint64_t flags = 0;
    if (image->flags & kLinearLayout) flags |= RM_FLAG_KEEP_LINEAR;
    if (format == HSF_NV12) flags |= RM_FLAG_TILED;
    uint64_t usage = RM_USAGE_SHADER_RESOURCE;
    if (!clrtIsVmiMode() && image->kind != kImageBuffer && !(image->flags & kLayoutFlags))
        usage |= RM_USAGE_NO_CPU_VISIBLE;
    ClrtSharedOpen open{};
    uint32_t resourceFormat = format;
    if (const cl_int status = importSharedMemory(server, image, record, &open, &flags, &resourceFormat)) return status;
    // Whatever happens next, the description is not needed past creation
    // and the shared record only while a resource is made over it.
    struct OpenRelease {
        CIL2Server_v7q* server;
        ClrtSharedOpen* open;
        ~OpenRelease() {
            clrtFreeSharedOpen(server->pService, open);
            if (open->allocation) mmCloseSharedAllocation(open->allocation);
        }
    } release{server, &open};
    const uint32_t subresources = image->mipLevels * image->sliceCount;
    RMARG_CALC_V7Q calc{};
    calc.Flags = flags;
    calc.Usage = usage;
    calc.SubResourceCount = subresources;
    calc.Depth = uint32_t(base.depth);
    calc.Dimension = clrtViewDimension(image->kind);
    calc.Format = resourceFormat;
    calc.bMultipleSubresources = subresources > 1;
    ClrtResourceBlock* block = clrtAllocResourceBlock(server, &calc);
    if (!block) return CL_OUT_OF_HOST_MEMORY;
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = kPoolLocal;
    r->Dimension = _RESOURCE_DIMENSION(calc.Dimension);
    r->Width = uint32_t(base.width);
    r->Height = uint32_t(base.height);
    r->Depth = uint32_t(base.depth);
    r->MipLevels = image->mipLevels;
    r->ArraySize = image->sliceCount;
    r->SubResourceCount = subresources;
    r->SampleCount = 1;
    r->Flags = flags;
    r->Usage = usage;
    r->Format = Hw_Surf_Format(resourceFormat);
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    MM_ALLOCATION_V7Q described{};
    RM_IMPORTED_ALLOCATION_V7Q import{};
    if (open.allocation) {
        described.desc = *open.info->desc;
        import = RM_IMPORTED_ALLOCATION_V7Q{open.allocation, &described};
        create.ImportCount = 1;
        create.pImports = &import;
    }
    if (rmCreateResource_v7q(server, &create) != CORE_OK) {
        clrtDestroyResourceBlock(server, block);
        return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    record->resource = block;
    record->importedAllocation = open.allocation;
    open.allocation = nullptr;
    record->srv = clrtCreateShaderResourceView(server, block, format, image->kind, image->sliceCount, image->mipLevels,
                                               record->srv, 0);
    if (!record->srv) {
        releaseImageResource(server, record, image);
        return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    record->uav = nullptr;
    if (format == HSF_NV12 || image->mipLevels == 0) return CL_SUCCESS;
    for (uint32_t level = 0; level < image->mipLevels; ++level)
        for (uint32_t layer = 0; layer < image->sliceCount; ++layer) {
            ClrtRtvList& list = record->rtvLists[layer][level];
            // A view that cannot be made leaves its slot empty; fills skip it.
            for (uint32_t s = 0; s < list.depth; ++s)
                list.views[s] = clrtCreateRenderTargetView(server, block, format, layer, level, s, 1, 0);
        }
    return CL_SUCCESS;
}

// Host data into the image through a staging resource over it and one blit
// per subresource.
cl_int uploadStaged(CIL2Server_v7q* server, ClMemObject* image, uint32_t position, ClDeviceImage* record) {
    const RM_RESOURCE_V7Q* target = record->resource->resource;
    const uint32_t format =
        image->storageFormatIndex ? hardwareFormatOf(image->storageFormatIndex[position]) : target->Format;
    const uint32_t layers = target->ArraySize;
    const uint32_t mips = image->mipLevels;
    const uint32_t count = mips * layers;
    auto* infos = static_cast<RM_PREALLOC_PACKED_INFO_V7Q*>(std::calloc(count, sizeof(RM_PREALLOC_PACKED_INFO_V7Q)));
    if (!infos) return CL_OUT_OF_HOST_MEMORY;
    for (uint32_t layer = 0; layer < layers; ++layer)
        for (uint32_t level = 0; level < mips; ++level) {
            const ClImageLevel& l = image->levels[layer][level];
            const bool converted = l.converted != nullptr;
            const uint64_t row = converted ? l.storageRowPitch : l.rowPitch;
            const uint64_t slice = converted ? l.storageSlicePitch : l.slicePitch;
            // The chip layer takes 32-bit pitches.
            if (row > UINT32_MAX || slice > UINT32_MAX) {
                std::free(infos);
                return CL_OUT_OF_RESOURCES;
            }
            RM_PREALLOC_PACKED_INFO_V7Q& info = infos[level + layer * mips];
            info.Width = uint32_t(l.width);
            info.Height = uint32_t(l.height);
            info.Depth = uint32_t(l.depth);
            info.CpuAddress = uint64_t(uintptr_t(converted ? l.converted : l.data));
            info.RowPitch = uint32_t(row);
            info.SlicePitch = uint32_t(slice);
        }
    const ClrtStagingShape shape{target->Dimension, format, target->Width, target->Height, target->Depth, mips, layers};
    int32_t error = CL_SUCCESS;
    ClrtResourceBlock* staging = clrtCreateHostStaging(server, shape, infos, &error);
    std::free(infos);
    if (!staging) return error;
    RM_RESOURCE_V7Q* s = staging->resource;
    // The blits' results are not looked at: the fence wait after the upload
    // is what the creation relies on.
    const uint32_t copiedLayers = image->kind == kImage3D ? 1 : layers;
    for (uint32_t layer = 0; layer < copiedLayers; ++layer)
        for (uint32_t level = 0; level < mips; ++level) {
            const ClImageLevel& l = image->levels[layer][level];
            RMARG_BLT_V7Q blt{};
            blt.pSrc = s;
            blt.pDst = record->resource->resource;
            blt.srcSubresource = blt.dstSubresource = level + layer * mips;
            blt.subresourceCount = 1;
            blt.srcBox = blt.dstBox = CIL2_BOX{0, 0, int32_t(l.width), int32_t(l.height), 0, int32_t(l.depth)};
            rmBlt_v7q(server, &blt, nullptr);
        }
    cmClearOpenCLOnlyFlags(server->pService);
    clrtDestroyResourceBlock(server, staging);
    return CL_SUCCESS;
}

// Host data into an image the linear-layout extension laid out: each
// subresource locked and written row by row at the resource's own pitch.
cl_int uploadByLock(CIL2Server_v7q* server, ClMemObject* image, ClDeviceImage* record) {
    RM_RESOURCE_V7Q* r = record->resource->resource;
    for (uint32_t layer = 0; layer < image->sliceCount; ++layer)
        for (uint32_t level = 0; level < image->mipLevels; ++level) {
            const ClImageLevel& l = image->levels[layer][level];
            uint64_t address = 0;
            uint32_t rowPitch = 0;
            RMARG_LOCK_V7Q lock{};
            lock.pResource = r;
            lock.SubResource = level + layer * image->mipLevels;
            lock.AccessFlags = CLRT_LOCK_WRITE;
            lock.pAddress = &address;
            lock.pRowPitch = &rowPitch;
            RMARG_UNLOCK_V7Q unlock{};
            unlock.pResource = r;
            unlock.SubResource = lock.SubResource;
            unlock.AccessFlags = CLRT_LOCK_WRITE;
            if (rmLock_v7q(server, &lock) != CORE_OK || address == 0) {
                rmUnlock_v7q(server, &unlock);
                return CL_OUT_OF_RESOURCES;
            }
            auto* to = reinterpret_cast<uint8_t*>(uintptr_t(address));
            const auto* from = static_cast<const uint8_t*>(l.data);
            const uint64_t rowBytes = l.width * image->elementSize;
            const uint64_t pitch = rowPitch ? rowPitch : rowBytes;
            for (uint64_t y = 0; from && y < l.height; ++y)
                std::memcpy(to + y * pitch, from + y * l.rowPitch, rowBytes < pitch ? rowBytes : pitch);
            rmUnlock_v7q(server, &unlock);
        }
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

uint32_t clrtResourceBlockSize(CIL2Server_v7q* server, const RMARG_CALC_V7Q* calc) {
    const uint32_t bytes = rmCalcPrivateResourceSize_v7q(server, calc);
    return bytes ? bytes + uint32_t(kHeadBytes) : 0;
}

ClrtResourceBlock* clrtAllocResourceBlock(CIL2Server_v7q* server, const RMARG_CALC_V7Q* calc) {
    const uint32_t bytes = clrtResourceBlockSize(server, calc);
    if (!bytes) return nullptr;
    auto* block = static_cast<ClrtResourceBlock*>(std::calloc(1, bytes));
    if (!block) return nullptr;
    block->next = block->prev = block;
    block->resource = reinterpret_cast<RM_RESOURCE_V7Q*>(reinterpret_cast<uint8_t*>(block) + kHeadBytes);
    return block;
}

void clrtDestroyResourceBlock(CIL2Server_v7q* server, ClrtResourceBlock* block) {
    if (!block) return;
    rmDestroyResource_v7q(server, block->resource);
    std::free(block);
}

ClrtResourceBlock* clrtCreateHostStaging(CIL2Server_v7q* server, const ClrtStagingShape& shape,
                                         RM_PREALLOC_PACKED_INFO_V7Q* infos, int32_t* error) {
    const uint32_t count = shape.mips * shape.layers;
    RMARG_CALC_V7Q calc{};
    calc.Flags = RM_FLAG_PREALLOCATED;
    calc.SubResourceCount = count;
    calc.Depth = shape.depth;
    calc.Dimension = shape.dimension;
    calc.Format = shape.format;
    calc.bMultipleSubresources = count > 1;
    ClrtResourceBlock* block = clrtAllocResourceBlock(server, &calc);
    if (!block) {
        *error = CL_OUT_OF_HOST_MEMORY;
        return nullptr;
    }
    RM_RESOURCE_V7Q* s = block->resource;
    s->Pool = RM_POOL_SYSTEM;
    s->Dimension = _RESOURCE_DIMENSION(shape.dimension);
    s->Width = shape.width;
    s->Height = shape.height;
    s->Depth = shape.depth;
    s->MipLevels = shape.mips;
    s->ArraySize = shape.layers;
    s->SubResourceCount = count;
    s->SampleCount = 1;
    s->Flags = RM_FLAG_PREALLOCATED;
    s->Format = Hw_Surf_Format(shape.format);
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = s;
    create.pPackedInfo = infos;
    if (rmCreateResource_v7q(server, &create) != CORE_OK) {
        clrtDestroyResourceBlock(server, block);
        *error = CL_MEM_OBJECT_ALLOCATION_FAILURE;
        return nullptr;
    }
    return block;
}

RM_VIEW_V7Q* clrtCreateRenderTargetView(CIL2Server_v7q* server, ClrtResourceBlock* block, uint32_t format,
                                        uint32_t layer, uint32_t level, uint32_t firstSlice, uint32_t sliceCount,
                                        uint32_t) {
    auto* view = static_cast<RM_VIEW_V7Q*>(std::calloc(1, RM_RTV_SIZE));
    if (!view) return nullptr;
    const RM_RESOURCE_V7Q* r = block->resource;
    view->ClientWord = 1;
    view->pResource = block->resource;
    view->ViewDimension = r->Dimension;
    view->FirstSubresource = level + layer * r->MipLevels;
    view->FirstDepthSlice = firstSlice;
    view->MipCount = 1;
    view->ArrayCount = sliceCount;
    view->Format = Hw_Surf_Format(format);
    RM_CREATEVIEW_ARG_V7Q arg{view, 0, 0};
    if (rmCreateRenderTargetView_v7q(server, &arg) != CORE_OK) {
        std::free(view);
        return nullptr;
    }
    return view;
}

RM_VIEW_V7Q* clrtCreateShaderResourceView(CIL2Server_v7q* server, ClrtResourceBlock* block, uint32_t format,
                                          uint32_t typeBit, uint32_t layers, uint32_t mipCount, RM_VIEW_V7Q* reuse,
                                          uint32_t spansArray) {
    auto* view = reuse ? reuse : static_cast<RM_VIEW_V7Q*>(std::calloc(1, sizeof(RM_VIEW_V7Q)));
    if (!view) return nullptr;
    std::memset(view, 0, RM_SRV_SIZE);
    const RM_RESOURCE_V7Q* r = block->resource;
    const uint32_t dimension = spansArray ? RESOURCE_DIMENSION_2D_ARRAY : clrtViewDimension(typeBit);
    uint32_t extent = 0;
    if (spansArray)
        extent = r->ArraySize;
    else if (dimension == RESOURCE_DIMENSION_3D)
        extent = r->Depth;
    else if (dimension == RESOURCE_DIMENSION_CUBE || dimension == RESOURCE_DIMENSION_CUBE_ARRAY)
        extent = 1;
    else if (dimension == RESOURCE_DIMENSION_2D_ARRAY)
        extent = r->ArraySize;
    else if (dimension != 0)
        extent = layers;
    view->ClientWord = 3;
    view->pResource = block->resource;
    view->ViewDimension = dimension;
    view->MipCount = mipCount;
    view->ArrayCount = extent;
    view->ElementCount = r->Width;
    view->Format = Hw_Surf_Format(format);
    RM_CREATEVIEW_ARG_V7Q arg{view, 0, 0};
    if (rmCreateShaderResourceView_v7q(server, &arg) != CORE_OK) {
        std::free(view);
        return nullptr;
    }
    return view;
}

ClDeviceImage* clrtDeviceImageOf(const ClMemObject* image, uint32_t position) {
    return image->deviceResources ? static_cast<ClDeviceImage*>(image->deviceResources[position]) : nullptr;
}

cl_int clrtCreateImage(ClContext* context, uint32_t position, ClMemObject* image) {
    ClDeviceQueue* queue = internalQueueOf(context, position);
    CIL2Server_v7q* server = serverOf(context, position);
    if (!queue || !server || !image->levels) return CL_OUT_OF_HOST_MEMORY;
    auto* record = static_cast<ClDeviceImage*>(std::calloc(1, sizeof(ClDeviceImage)));
    if (!record) return CL_OUT_OF_HOST_MEMORY;
    // The first descriptor word names the shared buffer. The word itself is
    // left as the application gave it, so that every device of the context
    // imports the same descriptor.
    if (image->flags & kImportFlag)
        record->importHandle = svcGetHandleFromFd(server->pService, int(image->externalWords[0]));
    record->fence = clrtCreateInternalFence(queue);
    if (!record->fence || !allocRtvLists(record, image)) {
        freeRtvLists(record, image);
        clrtDestroyInternalFence(record->fence);
        std::free(record);
        return CL_OUT_OF_HOST_MEMORY;
    }
    if (const cl_int status = createImageResource(server, image, position, record)) {
        freeRtvLists(record, image);
        clrtDestroyInternalFence(record->fence);
        if (record->importHandle) svcPutHandle(server->pService, record->importHandle);
        std::free(record);
        return status;
    }
    const bool hasData = image->levels[0][0].data != nullptr;
    const bool upload =
        (image->flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR)) || ((image->flags & kLayoutFlags) && hasData);
    // An image over a buffer takes what the buffer's device memory holds
    // before its first command, as GPU row copies in the queue's order
    // (clrt_image_buffer_sync.cpp): its creation copies nothing. (Read back
    // through the host and sent again as the command stream's immediate
    // data, a large image over a buffer took minutes.)
    const bool overBuffer = image->associated && image->associated->kind == CLI_TYPE_BUFFER;
    if (!overBuffer && upload && hasData) {
        const cl_int status = (image->flags & kLayoutFlags) ? uploadByLock(server, image, record)
                                                            : uploadStaged(server, image, position, record);
        if (status != CL_SUCCESS) {
            releaseImageResource(server, record, image);
            clrtDestroyInternalFence(record->fence);
            if (record->importHandle) svcPutHandle(server->pService, record->importHandle);
            std::free(record);
            return status;
        }
    }
    // The caller's memory is free to change once creation returns: the
    // image's own fence is written after the upload and waited for.
    clrtFlushAndWait(queue);
    clrtSignalInternalFence(record->fence);
    clrtWaitInternalFence(record->fence);
    image->deviceResources[position] = record;
    return CL_SUCCESS;
}

int clrtAllocRtvLists(ClDeviceImage* record, const ClMemObject* image) {
    if (allocRtvLists(record, image)) return 1;
    freeRtvLists(record, image);
    return 0;
}

void clrtFreeRtvLists(ClDeviceImage* record, const ClMemObject* image) { freeRtvLists(record, image); }

void clrtDestroyImage(ClContext* context, uint32_t position, ClMemObject* image) {
    ClDeviceImage* record = clrtDeviceImageOf(image, position);
    if (!record) return;
    // A GL object's resource is GL's: only the views over it and this
    // device's reference on its memory (while acquired) go.
    if (image->glObjectName) {
        ClDeviceCore* core = context->devices[position].device->core;
        CIL2Server_v7q* server =
            core && core->internalQueue ? core->internalQueue->server : serverOf(context, position);
        if (record->importHandle && server) svcPutHandle(server->pService, record->importHandle);
        record->importHandle = 0;
        clrtReleaseGLImageViews(record, image);
        freeRtvLists(record, image);
        std::free(record);
        image->deviceResources[position] = nullptr;
        return;
    }
    ClDeviceCore* core = context->devices[position].device->core;
    CIL2Server_v7q* server = core && core->internalQueue ? core->internalQueue->server : serverOf(context, position);
    releaseImageResource(server, record, image);
    clrtDestroyInternalFence(record->fence);
    if (record->importHandle) svcPutHandle(server->pService, record->importHandle);
    std::free(record);
    image->deviceResources[position] = nullptr;
}

}  // extern "C"
