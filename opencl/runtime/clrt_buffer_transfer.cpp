// Buffer transfers of a queue: reads and writes between host memory and a
// buffer, copies between buffers, their rectangle forms, maps and unmaps. The host side
// of a transfer is wrapped in a staging resource for the transfer's length
// and every copy is a GPU blit written into the queue's command buffer; the
// command bracket resolves the wait list and, for a blocking transfer, waits
// for the queue's fence. A map of a buffer whose storage the CPU reaches as
// it is copies nothing: the mapping is the storage itself.
#include <cstdint>
#include <cstdlib>

#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

RM_RESOURCE_V7Q* resourceOf(const ClDeviceMem* record) {
    return record->viewOf ? record->viewOf->resource : record->resource;
}

// The device record a transfer moves bytes of; null also for a GL buffer
// that is not acquired, which has no storage of its own to move.
ClDeviceMem* recordOf(const ClMemObject* mem, uint32_t position) {
    auto* record = mem->deviceResources ? static_cast<ClDeviceMem*>(mem->deviceResources[position]) : nullptr;
    return record && resourceOf(record) ? record : nullptr;
}

// A mapping of the buffer may be its storage itself: the storage is linear
// memory the CPU reaches as it is (system memory, or placed CPU-visible),
// and the mapping need not be the application's own memory (host-pointer
// and SVM buffers hand that out) nor a GL buffer's, whose storage GL may
// renew between acquisitions.
bool mapsInPlace(const ClMemObject* buffer, const ClDeviceMem* record) {
    if ((buffer->flags & CL_MEM_USE_HOST_PTR) || buffer->isSvm || buffer->glObjectName) return false;
    const RM_RESOURCE_V7Q* r = resourceOf(record);
    return rmIsCpuVisible(r) && !rmIsTiled(r) && r->HwCompressFormat == 0;
}

// One lock of the storage per live mapping. The mapping of system memory
// outlives the unlock, and a lock that keeps it finds it again, so only the
// buffer's first map reaches the memory manager.
uint8_t* lockInPlace(CIL2Server_v7q* server, ClDeviceMem* record) {
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = resourceOf(record);
    lock.AccessFlags = RM_LOCK_WRITE | RM_LOCK_KEEP_PERSISTENT;
    lock.ModeFlags = RM_LOCK_MODE_DIRECT;
    lock.pAddress = &address;
    if (rmLock_v7q(server, &lock) != CORE_OK) return nullptr;
    return reinterpret_cast<uint8_t*>(uintptr_t(address));
}

void unlockInPlace(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource) {
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = resource;
    unlock.AccessFlags = RM_LOCK_WRITE | RM_LOCK_KEEP_PERSISTENT;
    unlock.ModeFlags = RM_UNLOCK_MODE_DIRECT;
    rmUnlock_v7q(server, &unlock);
}

// a x b + c without wrapping; false when it does not fit 64 bits.
bool mulAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t* out) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return false;
    return !__builtin_add_overflow(product, c, out);
}

// Offset of origin {x, y, z} with the pitches; false when it does not fit.
bool rectOffset(const size_t* origin, uint64_t rowPitch, uint64_t slicePitch, uint64_t* out) {
    uint64_t rows = 0;
    return mulAdd(origin[2], slicePitch, 0, out) && mulAdd(origin[1], rowPitch, 0, &rows) &&
           !__builtin_add_overflow(*out, rows, out) && !__builtin_add_overflow(*out, uint64_t(origin[0]), out);
}

// Moves length bytes between host memory and the buffer record through a
// staging resource over the host memory. A write given `release` frees that
// host memory once the GPU has copied it (whatever the transfer's fate).
cl_int hostTransfer(ClDeviceQueue* queue, ClDeviceMem* record, uint64_t bufferOffset, const void* host, uint64_t length,
                    bool toHost, bool blocking = true, void* release = nullptr) {
    if (length == 0) {
        std::free(release);
        return CL_SUCCESS;
    }
    if (toHost && !blocking) {
        // A read the caller does not wait for may sit behind a wait the GPU
        // has not passed: it copies on the GPU into staging of its own,
        // which reaches the host memory once the copy is done.
        ClDeviceMem* staging = clrtCreateReadStagingBuffer(queue, length);
        auto* rows = static_cast<uint64_t(*)[3]>(std::malloc(sizeof(uint64_t[3])));
        if (!staging || !rows) {
            std::free(rows);
            if (staging) clrtDestroyStagingBuffer(queue, staging);
            return CL_OUT_OF_HOST_MEMORY;
        }
        rows[0][0] = 0, rows[0][1] = 0, rows[0][2] = length;
        const cl_int status =
            clrtBufferBlt(queue->server, resourceOf(record), staging->resource, bufferOffset, 0, length);
        clrtRetireReadStaging(queue, staging, const_cast<void*>(host), rows, 1);
        return status == CL_SUCCESS ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
    }
    ClDeviceMem* staging = clrtCreateStagingBuffer(queue, length, host);
    if (!staging) {
        std::free(release);
        return CL_OUT_OF_HOST_MEMORY;
    }
    const cl_int status =
        toHost ? clrtBufferBlt(queue->server, resourceOf(record), staging->resource, bufferOffset, 0, length)
               : clrtBufferBlt(queue->server, staging->resource, resourceOf(record), 0, bufferOffset, length);
    clrtRetireStagingBuffer(queue, staging, release);
    return status == CL_SUCCESS ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
}

struct Rect {
    uint64_t bufferOffset, hostOffset;
    uint64_t width, height, depth;
    uint64_t bufferRow, bufferSlice, hostRow, hostSlice;
    uint64_t hostSpan;  // host bytes from the host pointer to the region's last byte, that one included
};

// The application's memory ends with the region's last row: a staging
// resource reaching to the end of the last slice would read, and write back,
// bytes past it.
bool hostSpanOf(Rect* rect) {
    rect->hostSpan = 0;
    if (rect->width == 0 || rect->height == 0 || rect->depth == 0) return true;
    uint64_t lastRow = 0;
    return mulAdd(rect->hostSlice, rect->depth - 1, rect->hostOffset, &lastRow) &&
           mulAdd(rect->hostRow, rect->height - 1, lastRow, &lastRow) &&
           !__builtin_add_overflow(lastRow, rect->width, &rect->hostSpan);
}

// The walk of a rectangle; false (-30) when an offset does not fit 64 bits.
bool rectOf(const size_t* bufferOrigin, const size_t* hostOrigin, const size_t* region, uint64_t bufferRow,
            uint64_t bufferSlice, uint64_t hostRow, uint64_t hostSlice, uint64_t recordOffset, Rect* rect) {
    rect->width = region[0];
    rect->height = region[1];
    rect->depth = region[2];
    rect->bufferRow = bufferRow;
    rect->bufferSlice = bufferSlice;
    rect->hostRow = hostRow;
    rect->hostSlice = hostSlice;
    return rectOffset(bufferOrigin, bufferRow, bufferSlice, &rect->bufferOffset) &&
           !__builtin_add_overflow(rect->bufferOffset, recordOffset, &rect->bufferOffset) &&
           rectOffset(hostOrigin, hostRow, hostSlice, &rect->hostOffset) && hostSpanOf(rect);
}

// One blit per row between the buffer and one staging resource over the
// host memory.
cl_int hostRectTransfer(ClDeviceQueue* queue, ClDeviceMem* record, const Rect& rect, const void* host, bool toHost,
                        bool blocking = true) {
    if (rect.width == 0 || rect.height == 0 || rect.depth == 0) return CL_SUCCESS;
    if (toHost && !blocking) {
        // As a read of one range (hostTransfer): the rows land in staging
        // of the host memory's shape and go to their places once done.
        const uint64_t count = rect.depth * rect.height;
        if (count > SIZE_MAX / sizeof(uint64_t[3])) return CL_OUT_OF_HOST_MEMORY;
        ClDeviceMem* staging = clrtCreateReadStagingBuffer(queue, rect.hostSpan);
        auto* rows = static_cast<uint64_t(*)[3]>(std::malloc(size_t(count) * sizeof(uint64_t[3])));
        if (!staging || !rows) {
            std::free(rows);
            if (staging) clrtDestroyStagingBuffer(queue, staging);
            return CL_OUT_OF_HOST_MEMORY;
        }
        cl_int status = CL_SUCCESS;
        uint64_t n = 0;
        for (uint64_t z = 0; z < rect.depth; ++z) {
            for (uint64_t y = 0; y < rect.height; ++y, ++n) {
                const uint64_t b = rect.bufferOffset + z * rect.bufferSlice + y * rect.bufferRow;
                const uint64_t h = rect.hostOffset + z * rect.hostSlice + y * rect.hostRow;
                rows[n][0] = rows[n][1] = h;
                rows[n][2] = rect.width;
                if (status == CL_SUCCESS)
                    status = clrtBufferBlt(queue->server, resourceOf(record), staging->resource, b, h, rect.width);
            }
        }
        clrtRetireReadStaging(queue, staging, const_cast<void*>(host), rows, count);
        return status == CL_SUCCESS ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
    }
    ClDeviceMem* staging = clrtCreateStagingBuffer(queue, rect.hostSpan, host);
    if (!staging) return CL_OUT_OF_HOST_MEMORY;
    cl_int status = CL_SUCCESS;
    for (uint64_t z = 0; z < rect.depth && status == CL_SUCCESS; ++z) {
        for (uint64_t y = 0; y < rect.height && status == CL_SUCCESS; ++y) {
            const uint64_t b = rect.bufferOffset + z * rect.bufferSlice + y * rect.bufferRow;
            const uint64_t h = rect.hostOffset + z * rect.hostSlice + y * rect.hostRow;
            status = toHost ? clrtBufferBlt(queue->server, resourceOf(record), staging->resource, b, h, rect.width)
                            : clrtBufferBlt(queue->server, staging->resource, resourceOf(record), h, b, rect.width);
        }
    }
    clrtRetireStagingBuffer(queue, staging, nullptr);
    return status == CL_SUCCESS ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
}

// The bracket around one transfer: the command's status once the bracket
// is closed.
template <typename Body>
cl_int bracketed(ClCommandQueue* queue, cl_bool blocking, cl_uint numEvents, const cl_event* waitList, ClEvent* event,
                 Body&& body) {
    ClDeviceQueue* deviceQueue = queue->deviceQueue;
    if (!deviceQueue) return CL_OUT_OF_HOST_MEMORY;
    clrtCommandBegin(queue, deviceQueue, blocking, numEvents, waitList, event);
    const cl_int status = body(deviceQueue);
    const cl_int ended = clrtCommandEnd(queue, deviceQueue, blocking, numEvents, waitList, event);
    return status != CL_SUCCESS ? status : ended;
}

}  // namespace

extern "C" {

cl_int clrtReadBuffer(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, size_t offset, size_t size,
                      void* host, cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    ClDeviceMem* record = recordOf(buffer, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        return hostTransfer(dq, record, record->offset + offset, host, size, true, blocking != CL_FALSE);
    });
}

cl_int clrtWriteBuffer(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, size_t offset, size_t size,
                       const void* host, cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    ClDeviceMem* record = recordOf(buffer, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        return hostTransfer(dq, record, record->offset + offset, host, size, false);
    });
}

cl_int clrtCopyBuffer(ClCommandQueue* queue, cl_bool blocking, ClMemObject* source, ClMemObject* destination,
                      size_t sourceOffset, size_t destinationOffset, size_t size, cl_uint numEvents,
                      const cl_event* waitList, ClEvent* event) {
    // An SVM copy between two pieces of plain host memory names no buffer
    // and moves nothing here.
    if (!source && !destination && size == 0)
        return bracketed(queue, blocking, numEvents, waitList, event, [](ClDeviceQueue*) { return CL_SUCCESS; });
    ClDeviceMem* from = source ? recordOf(source, queue->deviceIndex) : nullptr;
    ClDeviceMem* to = destination ? recordOf(destination, queue->deviceIndex) : nullptr;
    if (!from || !to) return CL_INVALID_MEM_OBJECT;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        if (size == 0) return CL_SUCCESS;
        const cl_int status = clrtBufferBlt(dq->server, resourceOf(from), resourceOf(to), from->offset + sourceOffset,
                                            to->offset + destinationOffset, size);
        return status == CL_SUCCESS ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
    });
}

cl_int clrtMapBuffer(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, cl_map_flags flags, size_t offset,
                     size_t size, cl_uint numEvents, const cl_event* waitList, ClEvent* event, void** mapped,
                     void** deviceMapping) {
    ClDeviceMem* record = recordOf(buffer, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    const bool useHost = (buffer->flags & CL_MEM_USE_HOST_PTR) != 0;
    const cl_int failed =
        (buffer->flags & (CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR)) ? CL_OUT_OF_HOST_MEMORY : CL_MAP_FAILURE;
    if (deviceMapping) *deviceMapping = nullptr;
    if (mapsInPlace(buffer, record)) {
        // The bracket alone orders the mapping behind the commands before
        // it: a blocking map returns once they are done, a non-blocking
        // one's event completes then. Their writes are in the storage the
        // pointer shows by that time.
        return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) -> cl_int {
            uint8_t* storage = lockInPlace(dq->server, record);
            if (!storage) return failed;
            *mapped = storage + record->offset + offset;
            if (deviceMapping) *deviceMapping = resourceOf(record);
            return CL_SUCCESS;
        });
    }
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) -> cl_int {
        // The mapping is the application's own memory where it gave some,
        // else memory the mapping owns until its unmap.
        const bool owned = !useHost && !buffer->isSvm;
        uint8_t* memory = owned ? static_cast<uint8_t*>(std::malloc(size ? size : 1))
                                : static_cast<uint8_t*>(buffer->hostPtr) + offset;
        if (!memory) return CL_OUT_OF_HOST_MEMORY;
        // The mapping is filled as a read of the range is (hostTransfer);
        // an invalidating map promises to write every byte and reads none.
        if (size && !(flags & CL_MAP_WRITE_INVALIDATE_REGION)) {
            const cl_int status =
                hostTransfer(dq, record, record->offset + offset, memory, size, true, blocking != CL_FALSE);
            if (status != CL_SUCCESS) {
                if (owned) std::free(memory);
                return failed;
            }
        }
        *mapped = memory;
        return CL_SUCCESS;
    });
}

cl_int clrtUnmapBuffer(ClCommandQueue* queue, ClMemObject* buffer, void* mapped, cl_uint numEvents,
                       const cl_event* waitList, ClEvent* event) {
    ClDeviceMem* record = recordOf(buffer, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    ClMapRecord* map = nullptr;
    for (uint32_t i = 0; i < buffer->mapCount && !map; ++i)
        if (buffer->maps[i].mappedPtr == mapped) map = &buffer->maps[i];
    // A pointer no mapping of the object gave changes nothing.
    if (!map) return CL_INVALID_VALUE;
    if (map->deviceMapping) {
        // The mapping was the storage: the host's writes are there already
        // and nothing goes back. The GPU keeps no line of system memory
        // across commands, so the commands after this one read what the
        // host wrote.
        auto* locked = static_cast<RM_RESOURCE_V7Q*>(map->deviceMapping);
        return bracketed(queue, CL_FALSE, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
            unlockInPlace(dq->server, locked);
            return CL_SUCCESS;
        });
    }
    const bool owned = !(buffer->flags & CL_MEM_USE_HOST_PTR) && !buffer->isSvm;
    // An unmap never blocks: behind a user event not set yet it would wait
    // for the application that has still to set it. The memory a mapping
    // owns goes once the GPU has copied it back.
    return bracketed(queue, CL_FALSE, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        // Every mapping is written back, whatever its map flags.
        return hostTransfer(dq, record, record->offset + map->offsetOrRowPitch, mapped, map->sizeOrSlicePitch, false,
                            true, owned ? mapped : nullptr);
    });
}

cl_int clrtUnmapMemObject(ClCommandQueue* queue, ClMemObject* mem, void* mapped, cl_uint numEvents,
                          const cl_event* waitList, ClEvent* event) {
    if (mem->kind != CLI_TYPE_BUFFER) return clrtUnmapImage(queue, mem, mapped, numEvents, waitList, event);
    return clrtUnmapBuffer(queue, mem, mapped, numEvents, waitList, event);
}

void clrtFreeOwnedMappings(ClContext* context, ClMemObject* buffer, uint32_t position) {
    const ClDeviceCore* core = context->devices[position].device->core;
    CIL2Server_v7q* server = core && core->internalQueue ? core->internalQueue->server : nullptr;
    const bool owned = !(buffer->flags & CL_MEM_USE_HOST_PTR) && !buffer->isSvm;
    for (uint32_t i = 0; i < buffer->mapCount; ++i) {
        ClMapRecord& map = buffer->maps[i];
        if (map.deviceIndex != position) continue;
        if (map.deviceMapping) {
            // A mapping of the storage itself holds a lock of it.
            if (server) unlockInPlace(server, static_cast<RM_RESOURCE_V7Q*>(map.deviceMapping));
            map.deviceMapping = nullptr;
        } else if (owned) {
            std::free(map.mappedPtr);
        }
        map.mappedPtr = nullptr;
    }
}

cl_int clrtMigrateMemObjects(ClCommandQueue* queue, ClMemObject* const*, cl_uint numEvents, const cl_event* waitList,
                             ClEvent* event) {
    return bracketed(queue, CL_FALSE, numEvents, waitList, event, [](ClDeviceQueue*) { return CL_SUCCESS; });
}

cl_int clrtReadBufferRect(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, const size_t* bufferOrigin,
                          const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                          size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, void* host,
                          cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    ClDeviceMem* record = recordOf(buffer, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    Rect rect{};
    if (!rectOf(bufferOrigin, hostOrigin, region, bufferRowPitch, bufferSlicePitch, hostRowPitch, hostSlicePitch,
                record->offset, &rect))
        return CL_INVALID_VALUE;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        return hostRectTransfer(dq, record, rect, host, true, blocking != CL_FALSE);
    });
}

cl_int clrtWriteBufferRect(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, const size_t* bufferOrigin,
                           const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                           size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, const void* host,
                           cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    ClDeviceMem* record = recordOf(buffer, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    Rect rect{};
    if (!rectOf(bufferOrigin, hostOrigin, region, bufferRowPitch, bufferSlicePitch, hostRowPitch, hostSlicePitch,
                record->offset, &rect))
        return CL_INVALID_VALUE;
    return bracketed(queue, blocking, numEvents, waitList, event,
                     [&](ClDeviceQueue* dq) { return hostRectTransfer(dq, record, rect, host, false); });
}

cl_int clrtCopyBufferRect(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination,
                          const size_t* sourceOrigin, const size_t* destinationOrigin, const size_t* region,
                          size_t sourceRowPitch, size_t sourceSlicePitch, size_t destinationRowPitch,
                          size_t destinationSlicePitch, cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    ClDeviceMem* from = recordOf(source, queue->deviceIndex);
    ClDeviceMem* to = recordOf(destination, queue->deviceIndex);
    if (!from || !to) return CL_INVALID_MEM_OBJECT;
    uint64_t a = 0, b = 0;
    if (!rectOffset(sourceOrigin, sourceRowPitch, sourceSlicePitch, &a) ||
        !rectOffset(destinationOrigin, destinationRowPitch, destinationSlicePitch, &b) ||
        __builtin_add_overflow(a, from->offset, &a) || __builtin_add_overflow(b, to->offset, &b))
        return CL_INVALID_VALUE;
    return bracketed(queue, CL_FALSE, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        // An empty region copies nothing: its rows, however many, have no
        // bytes, and the origins of an empty region need not lie inside.
        if (region[0] == 0 || region[1] == 0 || region[2] == 0) return CL_SUCCESS;
        cl_int status = CL_SUCCESS;
        for (uint64_t z = 0; z < region[2] && status == CL_SUCCESS; ++z)
            for (uint64_t y = 0; y < region[1] && status == CL_SUCCESS; ++y)
                status = clrtBufferBlt(dq->server, resourceOf(from), resourceOf(to),
                                       a + z * sourceSlicePitch + y * sourceRowPitch,
                                       b + z * destinationSlicePitch + y * destinationRowPitch, region[0]);
        return status == CL_SUCCESS ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
    });
}

}  // extern "C"
