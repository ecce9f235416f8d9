// The device memory of buffers: one ClDeviceMem per device of a buffer's
// context, with the chip layer's resource right behind it; staging records
// over caller memory for one transfer; CPU locks and GPU copies.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/svc_resource.h"
#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

// Buffers are linear resources of one-byte elements.
constexpr Hw_Surf_Format kBufferFormat = HSF_R8_UNORM;
// The 128 request bits are the resource's Flags (bits 0-63) and Usage (64-127).
constexpr uint64_t kFlagWrapsCallerMemory = 1ull << 8;
constexpr uint64_t kFlagBuffer = 1ull << 25;
constexpr uint64_t kUsageRuntimeRecord = 1ull << (69 - 64);
constexpr uint64_t kUsageKernelFlag = 1ull << (75 - 64);
constexpr uint64_t kUsageImageFlag = 1ull << (83 - 64);
constexpr uint64_t kUsageHostVisible = 1ull << (98 - 64);
constexpr uint64_t kUsageGpuMemory = 1ull << (102 - 64);
constexpr uint64_t kUsageAlways = 1ull << (108 - 64);
constexpr uint32_t kPoolLocal = 2;

// The resource sits behind the header, 16-byte aligned.
constexpr size_t kHeaderBytes = (sizeof(ClDeviceMem) + 15) / 16 * 16;

RM_RESOURCE_V7Q* ownResource(ClDeviceMem* record) {
    return reinterpret_cast<RM_RESOURCE_V7Q*>(reinterpret_cast<uint8_t*>(record) + kHeaderBytes);
}

bool ownsResource(ClDeviceMem* record) { return record->resource && record->resource == ownResource(record); }

RMARG_CALC_V7Q requestOf(const ClDeviceMem* record) {
    RMARG_CALC_V7Q calc{};
    calc.Flags = kFlagBuffer | ((record->flagsB & CLRT_MEM_WRAPS) ? kFlagWrapsCallerMemory : 0);
    calc.Usage = kUsageAlways | ((record->flagsA & CLRT_MEM_A_RUNTIME) ? kUsageRuntimeRecord : 0) |
                 ((record->flagsA & CLRT_MEM_A_KERNEL) ? kUsageKernelFlag : 0) |
                 ((record->flagsA & CLRT_MEM_A_IMAGE) ? kUsageImageFlag : 0) |
                 ((record->flagsB & CLRT_MEM_HOST_VISIBLE) ? kUsageHostVisible : 0) |
                 (record->kind == CLRT_MEM_GPU ? kUsageGpuMemory : 0);
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_BUFFER;
    calc.Format = kBufferFormat;
    return calc;
}

ClDeviceMem* newRecord() { return static_cast<ClDeviceMem*>(std::calloc(1, sizeof(ClDeviceMem))); }

void freeRecord(CIL2Server_v7q* server, ClDeviceMem* record) {
    if (!record) return;
    if (ownsResource(record)) rmDestroyResource_v7q(server, record->resource);
    std::free(record);
}

// Size, host pointer, flag bytes and kind of a buffer's record, from the
// object's memory flags.
void describeBuffer(ClDeviceMem* record, const ClMemObject* mem) {
    record->size = mem->size;
    record->hostPtr = mem->hostPtr;
    record->flagsA = CLRT_MEM_A_RUNTIME;
    const uint64_t flags = mem->flags;
    if (flags & CL_MEM_ALLOC_HOST_PTR) record->flagsB |= CLRT_MEM_ALLOC_HOST;
    if (flags & CL_MEM_COPY_HOST_PTR) record->flagsB |= CLRT_MEM_COPY_HOST;
    if (flags & CL_MEM_HOST_WRITE_ONLY) record->flagsB |= CLRT_MEM_HOST_WRITE_ONLY;
    if (flags & CL_MEM_HOST_READ_ONLY) record->flagsB |= CLRT_MEM_HOST_READ_ONLY;
    if (flags & CLRT_MEM_PRIVATE_FLAG) record->flagsB |= CLRT_MEM_PRIVATE;
    const bool hostVisible =
        (record->flagsB & (CLRT_MEM_ALLOC_HOST | CLRT_MEM_HOST_WRITE_ONLY | CLRT_MEM_HOST_READ_ONLY)) != 0;
    record->kind = hostVisible ? CLRT_MEM_HOST : CLRT_MEM_GPU;
    if (hostVisible) record->flagsB |= CLRT_MEM_HOST_VISIBLE;
}

ClDeviceMem* recordOf(const ClMemObject* mem, uint32_t position) {
    return mem->deviceResources ? static_cast<ClDeviceMem*>(mem->deviceResources[position]) : nullptr;
}

}  // namespace

extern "C" {

cl_int clrtCreateRuntimeBuffer(CIL2Server_v7q* server, uint64_t bytes, ClDeviceMem** out) {
    auto* record = static_cast<ClDeviceMem*>(std::calloc(1, sizeof(ClDeviceMem)));
    if (!record) return CL_OUT_OF_HOST_MEMORY;
    record->size = bytes;
    record->kind = CLRT_MEM_HOST;
    record->flagsA = CLRT_MEM_A_RUNTIME;
    record->flagsB = CLRT_MEM_HOST_VISIBLE | CLRT_MEM_PRIVATE;
    if (const cl_int status = clrtCreateResourceForMem(server, &record)) {
        std::free(record);
        return status;
    }
    *out = record;
    return CL_SUCCESS;
}

cl_int clrtCreateResourceForMem(CIL2Server_v7q* server, ClDeviceMem** record) {
    ClDeviceMem* old = *record;
    if (old->size == 0 || old->size > UINT32_MAX) return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    const RMARG_CALC_V7Q calc = requestOf(old);
    const uint32_t bytes = rmCalcPrivateResourceSize_v7q(server, &calc);
    if (bytes == 0) return CL_OUT_OF_HOST_MEMORY;
    auto* fresh = static_cast<ClDeviceMem*>(std::calloc(1, kHeaderBytes + bytes));
    if (!fresh) return CL_OUT_OF_HOST_MEMORY;
    *fresh = *old;
    RM_RESOURCE_V7Q* r = ownResource(fresh);
    r->Pool = fresh->kind == CLRT_MEM_GPU ? kPoolLocal : RM_POOL_SYSTEM;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = uint32_t(fresh->size);
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Format = kBufferFormat;
    r->BitCount = BitCountTable[kBufferFormat];
    r->Flags = calc.Flags;
    r->Usage = calc.Usage;
    RM_PREALLOC_PACKED_INFO_V7Q info{};
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    if (fresh->flagsB & CLRT_MEM_WRAPS) {
        info.Width = r->Width;
        info.Height = info.Depth = 1;
        info.CpuAddress = uint64_t(uintptr_t(fresh->hostPtr));
        info.RowPitch = info.SlicePitch = r->Width;
        create.pPackedInfo = &info;
    }
    if (rmCreateResource_v7q(server, &create) != CORE_OK) {
        // A half-built resource is taken apart before its memory goes.
        rmDestroyResource_v7q(server, r);
        std::free(fresh);
        return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    fresh->resource = r;
    fresh->valid = 1;
    std::free(old);
    *record = fresh;
    return CL_SUCCESS;
}

ClDeviceMem* clrtCreateStagingBuffer(ClDeviceQueue* queue, uint64_t length, const void* memory) {
    ClDeviceMem* record = newRecord();
    if (!record) return nullptr;
    record->flagsA = CLRT_MEM_A_RUNTIME;
    record->flagsB = CLRT_MEM_HOST_VISIBLE | CLRT_MEM_WRAPS;
    record->size = length;
    record->kind = CLRT_MEM_STAGING;
    record->hostPtr = const_cast<void*>(memory);
    if (clrtCreateResourceForMem(queue->server, &record) != CL_SUCCESS) {
        std::free(record);
        return nullptr;
    }
    return record;
}

void clrtDestroyStagingBuffer(ClDeviceQueue* queue, ClDeviceMem* record) { freeRecord(queue->server, record); }

ClDeviceMem* clrtCreateReadStagingBuffer(ClDeviceQueue* queue, uint64_t length) {
    ClDeviceMem* record = newRecord();
    if (!record) return nullptr;
    record->flagsA = CLRT_MEM_A_RUNTIME;
    record->flagsB = CLRT_MEM_HOST_VISIBLE;
    record->size = length;
    // Video memory the CPU can map: a system-memory destination would be
    // written through a shadow the CPU copies back at once, before the
    // GPU got to the copy.
    record->kind = CLRT_MEM_GPU;
    if (clrtCreateResourceForMem(queue->server, &record) != CL_SUCCESS) {
        std::free(record);
        return nullptr;
    }
    return record;
}

namespace {

// The rows of a done image read, layer by layer, from its staging resource
// to the host memory.
void copyImageOut(ClDeviceQueue* queue, const ClrtPendingStaging& kept) {
    const ClrtPendingImageRead& read = *kept.image;
    RM_RESOURCE_V7Q* r = read.block->resource;
    for (uint32_t layer = 0; layer < read.layers; ++layer) {
        uint64_t address = 0;
        uint32_t rowPitch = 0, slicePitch = 0;
        RMARG_LOCK_V7Q lock{};
        lock.pResource = r;
        lock.SubResource = layer;
        lock.AccessFlags = RM_LOCK_READ_ONLY;
        lock.pAddress = &address;
        lock.pRowPitch = &rowPitch;
        lock.pSlicePitch = &slicePitch;
        if (rmLock_v7q(queue->server, &lock) != CORE_OK || !address) return;
        const auto* from = reinterpret_cast<const uint8_t*>(uintptr_t(address));
        // A 3D image's slices are the depth of its one subresource; an
        // array's layers are subresources, each a slice of the host memory.
        for (uint32_t z = 0; z < read.depth; ++z)
            for (uint32_t y = 0; y < read.height; ++y)
                std::memcpy(kept.host + (uint64_t(layer) + z) * read.slicePitch + y * read.rowPitch,
                            from + uint64_t(z) * slicePitch + uint64_t(y) * rowPitch, read.rowBytes);
        RMARG_UNLOCK_V7Q unlock{};
        unlock.pResource = r;
        unlock.SubResource = layer;
        unlock.AccessFlags = RM_LOCK_READ_ONLY;
        rmUnlock_v7q(queue->server, &unlock);
    }
}

// A kept staging goes: a buffer record or an image read's resource.
void dropStaging(ClDeviceQueue* queue, ClrtPendingStaging* kept) {
    if (kept->image) {
        clrtDestroyResourceBlock(queue->server, kept->image->block);
        std::free(kept->image);
    }
    clrtDestroyStagingBuffer(queue, kept->record);
    std::free(kept->release);
    std::free(kept->rows);
    std::free(kept);
}

// The rows of a done read from its staging to the host memory.
void copyOut(ClDeviceQueue* queue, const ClrtPendingStaging& kept) {
    if (kept.image) {
        if (kept.host) copyImageOut(queue, kept);
        return;
    }
    RM_RESOURCE_V7Q* r = kept.record->resource;
    if (!kept.host || !r || !r->pAllocation) return;
    MMARG_LOCK lock{};
    lock.allocation = r->pAllocation[0].hAllocation;
    lock.flagsL = MM_LOCK_L_SYNC;
    if (mmLock_v7q(queue->server, &lock) != CORE_OK || !lock.cpuAddress) return;
    const auto* from = reinterpret_cast<const uint8_t*>(uintptr_t(lock.cpuAddress));
    for (uint64_t i = 0; i < kept.rowCount; ++i)
        std::memcpy(kept.host + kept.rows[i][1], from + kept.rows[i][0], kept.rows[i][2]);
    __SvcAllocation* handle = lock.allocation;
    MMARG_UNLOCK unlock{1, &handle};
    mmUnlock_v7q(queue->server, &unlock);
}

void keep(ClDeviceQueue* queue, ClDeviceMem* staging, void* host, uint64_t (*rows)[3], uint64_t rowCount,
          ClrtPendingImageRead* image = nullptr, void* release = nullptr) {
    clrtReclaimStagingBuffers(queue, 0);
    auto* kept = static_cast<ClrtPendingStaging*>(std::calloc(1, sizeof(ClrtPendingStaging)));
    if (kept) {
        kept->record = staging;
        kept->host = static_cast<uint8_t*>(host);
        kept->rows = rows;
        kept->rowCount = rowCount;
        kept->image = image;
        kept->release = release;
    }
    // A failed queue runs nothing more; without room to keep it, the
    // transfer is waited for before its staging goes. A write's staging
    // waits for the next fence the queue writes (every later one comes
    // after the transfer); a read's bytes are wanted when its command is
    // seen done, so it writes its own.
    if (queue->health != 0 || !kept || (host && !clrtQueueEmitFence(queue))) {
        ClrtPendingStaging alone{};
        alone.record = staging;
        alone.host = static_cast<uint8_t*>(host);
        alone.rows = rows;
        alone.rowCount = rowCount;
        alone.image = image;
        if (queue->health == 0) {
            clrtQueueWaitFence(queue);
            if (queue->health == 0) copyOut(queue, kept ? *kept : alone);
        }
        std::free(kept);
        if (image) {
            clrtDestroyResourceBlock(queue->server, image->block);
            std::free(image);
        }
        std::free(rows);
        clrtDestroyStagingBuffer(queue, staging);
        std::free(release);
        return;
    }
    kept->fenceValue = host ? queue->fenceCount : queue->fenceCount + 1;
    kept->next = queue->pendingStaging;
    queue->pendingStaging = kept;
}

}  // namespace

void clrtRetireStagingBuffer(ClDeviceQueue* queue, ClDeviceMem* staging, void* release) {
    if (staging)
        keep(queue, staging, nullptr, nullptr, 0, nullptr, release);
    else
        std::free(release);
}

void clrtRetireReadStaging(ClDeviceQueue* queue, ClDeviceMem* staging, void* host, uint64_t (*rows)[3],
                           uint64_t rowCount) {
    if (staging) keep(queue, staging, host, rows, rowCount);
}

void clrtRetireImageReadStaging(ClDeviceQueue* queue, ClrtPendingImageRead* read, void* host) {
    if (read) keep(queue, nullptr, host, nullptr, 0, read);
}

void clrtReclaimStagingBuffers(ClDeviceQueue* queue, int all) {
    for (ClrtPendingStaging** at = &queue->pendingStaging; *at;) {
        ClrtPendingStaging* kept = *at;
        const bool done = queue->health == 0 && clrtFenceReached(queue->server, &queue->fence, kept->fenceValue);
        if (!all && !done && queue->health == 0) {
            at = &kept->next;
            continue;
        }
        *at = kept->next;
        // What a failed queue did not run gives the host nothing.
        if (done) copyOut(queue, *kept);
        dropStaging(queue, kept);
    }
}

void clrtDestroyDeviceMem(CIL2Server_v7q* server, ClDeviceMem* record) {
    if (!record) return;
    clrtDestroyShuffledShadow(server, record);
    clrtDestroyTextureTwin(server, record);
    freeRecord(server, record);
}

ClDeviceMem* clrtCreatePipeInfoBuffer(ClDeviceQueue* queue, uint32_t entries) {
    ClDeviceMem* record = newRecord();
    if (!record) return nullptr;
    record->flagsA = CLRT_MEM_A_RUNTIME;
    // The CPU writes each pipe's entry into it.
    record->flagsB = CLRT_MEM_HOST_VISIBLE;
    record->kind = CLRT_MEM_HOST;
    record->size = uint64_t(entries & 0x0FFFFFFF) * CLRT_PIPE_INFO_ENTRY_BYTES;
    if (clrtCreateResourceForMem(queue->server, &record) != CL_SUCCESS) {
        std::free(record);
        return nullptr;
    }
    return record;
}

int clrtLockResource(CIL2Server_v7q* server, ClrtLockRequest* request) {
    ClDeviceMem* record = request->record;
    RM_RESOURCE_V7Q* r = record->viewOf ? record->viewOf->resource : record->resource;
    if (!r) return 0;
    uint32_t flags = request->flags;
    if (clrtIsVmiMode()) flags &= ~CLRT_LOCK_MARK_VALID;
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = r;
    lock.AccessFlags = uint8_t(flags);
    lock.pAddress = &address;
    if (rmLock_v7q(server, &lock) != CORE_OK || address == 0) return 0;
    if (flags & CLRT_LOCK_MARK_VALID) record->valid = 1;
    request->cpu = reinterpret_cast<uint8_t*>(uintptr_t(address));
    return 1;
}

void clrtUnlockResource(CIL2Server_v7q* server, ClrtLockRequest* request) {
    ClDeviceMem* record = request->record;
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = record->viewOf ? record->viewOf->resource : record->resource;
    unlock.AccessFlags = uint8_t(request->flags);
    if (unlock.pResource) rmUnlock_v7q(server, &unlock);
}

cl_int clrtBufferBlt(CIL2Server_v7q* server, RM_RESOURCE_V7Q* source, RM_RESOURCE_V7Q* destination,
                     uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length) {
    // The chip layer's copies address buffers with 32-bit offsets and sizes.
    if (sourceOffset > UINT32_MAX || destinationOffset > UINT32_MAX || length > UINT32_MAX) return CL_OUT_OF_RESOURCES;
    cmClearOpenCLOnlyFlags(server->pService);
    RMARG_BUFFERBLT_V7Q arg{};
    arg.pSrc = source;
    arg.pDst = destination;
    arg.srcOffset = uint32_t(sourceOffset);
    arg.dstOffset = uint32_t(destinationOffset);
    arg.size = uint32_t(length);
    return rmBufferBlt_v7q(server, &arg, nullptr) == CORE_OK ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
}

cl_int clrtCreateBufferResource(ClContext* context, uint32_t position, ClMemObject* mem) {
    const auto* contextRecord = static_cast<const ClContextDeviceRecord*>(context->devices[position].state);
    ClDeviceQueue* queue = contextRecord ? contextRecord->internalQueue : nullptr;
    if (!queue) return CL_OUT_OF_HOST_MEMORY;
    ClDeviceMem* record = newRecord();
    if (!record) return CL_OUT_OF_HOST_MEMORY;
    record->offset = mem->isSubBuffer ? mem->origin : 0;
    describeBuffer(record, mem);
    const uint64_t flags = mem->flags;

    if (mem->isSubBuffer) {
        // A sub-buffer is a window on its parent's resource.
        const ClDeviceMem* parent = recordOf(mem->parent, position);
        if (!parent) {
            std::free(record);
            return CL_OUT_OF_HOST_MEMORY;
        }
        record->resource = parent->viewOf ? parent->viewOf->resource : parent->resource;
        record->valid = 1;
        clrtFlushAndWait(queue);
        mem->deviceResources[position] = record;
        return CL_SUCCESS;
    }

    ClDevice* device = context->devices[position].device;
    if ((flags & CL_MEM_USE_HOST_PTR) && cliSvmIsInRange(device, mem->hostPtr)) {
        // Memory of an SVM allocation: the buffer is a window on the
        // allocation's memory, not a copy, and keeps the allocation while it
        // lives. It must lie inside one allocation.
        ClMemObject* svm = cliSvmFindAllocation(device, mem->hostPtr);
        const ClDeviceMem* svmRecord = svm ? recordOf(svm, position) : nullptr;
        if (!svmRecord || record->size > svm->bufferSize - svm->origin) {
            std::free(record);
            return CL_INVALID_HOST_PTR;
        }
        record->resource = svmRecord->resource;
        record->offset = svm->origin;
        record->kind = svmRecord->kind;
        record->flagsB |= svmRecord->flagsB & CLRT_MEM_HOST_VISIBLE;
        record->valid = 1;
        record->aliasOf = svm;
        cliHandleRetainInternal(svm->handle);
        clrtFlushAndWait(queue);
        mem->deviceResources[position] = record;
        return CL_SUCCESS;
    }
    if (const cl_int status = clrtCreateResourceForMem(queue->server, &record)) {
        std::free(record);
        return status;
    }
    if ((flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR)) && mem->hostPtr) {
        if (record->kind == CLRT_MEM_HOST) {
            ClrtLockRequest lock{record, CLRT_LOCK_WRITE, nullptr};
            if (!clrtLockResource(queue->server, &lock)) {
                freeRecord(queue->server, record);
                return CL_INVALID_OPERATION;
            }
            std::memcpy(lock.cpu + record->offset, mem->hostPtr, record->size);
            clrtUnlockResource(queue->server, &lock);
        } else {
            ClDeviceMem* staging = clrtCreateStagingBuffer(queue, record->size, mem->hostPtr);
            if (!staging) {
                freeRecord(queue->server, record);
                return CL_OUT_OF_HOST_MEMORY;
            }
            const cl_int copied =
                clrtBufferBlt(queue->server, staging->resource, record->resource, 0, record->offset, record->size);
            clrtDestroyStagingBuffer(queue, staging);
            if (copied != CL_SUCCESS) {
                freeRecord(queue->server, record);
                return CL_OUT_OF_HOST_MEMORY;
            }
            // The caller's memory is free to change once creation returns.
            clrtQueueEmitFence(queue);
            clrtQueueWaitFence(queue);
        }
    }
    clrtFlushAndWait(queue);
    mem->deviceResources[position] = record;
    return CL_SUCCESS;
}

cl_int clrtCreateFromGLBuffer(ClContext*, uint32_t position, ClMemObject* mem) {
    ClDeviceMem* record = newRecord();
    if (!record) return CL_OUT_OF_HOST_MEMORY;
    describeBuffer(record, mem);
    mem->deviceResources[position] = record;
    return CL_SUCCESS;
}

cl_int clrtAcquireGLBuffer(ClCommandQueue* queue, ClMemObject* mem) {
    ClDeviceMem* record = recordOf(mem, queue->deviceIndex);
    const ClGLInterface* gl = queue->context->glInterface;
    if (!record || !gl || !gl->getBufferInfo) return CL_INVALID_MEM_OBJECT;
    ClGLBufferRecord request{};
    request.name = mem->glObjectName;
    request.dmaBufFd = -1;
    const int result = gl->getBufferInfo(queue->context->glShareHandle, &request);
    // GL made the memory on its own device file: it is opened on this one
    // through the descriptor before any command of this device names it.
    __ServiceRec* service = queue->deviceQueue ? queue->deviceQueue->server->pService : nullptr;
    const uint32_t imported = request.dmaBufFd >= 0 && service ? svcGetHandleFromFd(service, request.dmaBufFd) : 0;
    if (request.dmaBufFd >= 0) close(request.dmaBufFd);
    // The buffer may have been given new storage since it was shared.
    if (result != CLGL_OK || !request.resource || !imported || request.size < mem->bufferSize) {
        if (imported) svcPutHandle(service, imported);
        return CL_INVALID_GL_OBJECT;
    }
    if (record->glImportHandle) svcPutHandle(service, record->glImportHandle);
    record->glImportHandle = imported;
    record->resource = request.resource;
    return CL_SUCCESS;
}

cl_int clrtReleaseGLBuffer(ClCommandQueue* queue, ClMemObject* mem) {
    ClDeviceMem* record = recordOf(mem, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    // Commands already written that name the memory go first.
    if (queue->deviceQueue) clrtFlushAndWait(queue->deviceQueue);
    if (record->glImportHandle && queue->deviceQueue)
        svcPutHandle(queue->deviceQueue->server->pService, record->glImportHandle);
    record->glImportHandle = 0;
    record->resource = nullptr;
    return CL_SUCCESS;
}

void clrtDestroyBufferResource(ClContext* context, uint32_t position, ClMemObject* mem) {
    ClDeviceMem* record = recordOf(mem, position);
    if (!record) return;
    ClDeviceCore* core = context->devices[position].device->core;
    CIL2Server_v7q* server = core && core->internalQueue ? core->internalQueue->server : nullptr;
    clrtDestroyShuffledShadow(server, record);
    clrtDestroyTextureTwin(server, record);
    // A GL buffer still acquired: its memory's import goes, never GL's
    // resource.
    if (record->glImportHandle && server) svcPutHandle(server->pService, record->glImportHandle);
    if (mem->glObjectName) record->resource = nullptr;
    if (record->viewOf) freeRecord(server, record->viewOf);
    std::free(record->owned[0]);
    std::free(record->owned[1]);
    ClMemObject* aliasOf = record->aliasOf;
    freeRecord(server, record);
    mem->deviceResources[position] = nullptr;
    if (aliasOf) cliHandleReleaseInternal(aliasOf->handle);
}

}  // extern "C"
