// Buffer transfers of a queue: reads and writes between host memory and a
// buffer, copies between buffers, their rectangle forms, maps and unmaps. The host side
// of a transfer is wrapped in a staging resource for the transfer's length
// and every copy is a GPU blit written into the queue's command buffer; the
// command bracket resolves the wait list and, for a blocking transfer, waits
// for the queue's fence.
#include <cstdint>
#include <cstdlib>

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
// staging resource over the host memory.
cl_int hostTransfer(ClDeviceQueue* queue, ClDeviceMem* record, uint64_t bufferOffset, const void* host, uint64_t length,
                    bool toHost, bool blocking = true) {
    if (length == 0) return CL_SUCCESS;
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
    if (!staging) return CL_OUT_OF_HOST_MEMORY;
    const cl_int status =
        toHost ? clrtBufferBlt(queue->server, resourceOf(record), staging->resource, bufferOffset, 0, length)
               : clrtBufferBlt(queue->server, staging->resource, resourceOf(record), 0, bufferOffset, length);
    clrtRetireStagingBuffer(queue, staging);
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
    clrtRetireStagingBuffer(queue, staging);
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

cl_int clrtMapBuffer(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, cl_map_flags, size_t offset,
                     size_t size, cl_uint numEvents, const cl_event* waitList, ClEvent* event, void** mapped,
                     void** deviceMapping) {
    ClDeviceMem* record = recordOf(buffer, queue->deviceIndex);
    if (!record) return CL_INVALID_MEM_OBJECT;
    const bool useHost = (buffer->flags & CL_MEM_USE_HOST_PTR) != 0;
    const cl_int failed =
        (buffer->flags & (CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR)) ? CL_OUT_OF_HOST_MEMORY : CL_MAP_FAILURE;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) -> cl_int {
        // The mapping is the application's own memory where it gave some,
        // else memory the mapping owns until its unmap.
        const bool owned = !useHost && !buffer->isSvm;
        uint8_t* memory = owned ? static_cast<uint8_t*>(std::malloc(size ? size : 1))
                                : static_cast<uint8_t*>(buffer->hostPtr) + offset;
        if (!memory) return CL_OUT_OF_HOST_MEMORY;
        if (size) {
            // The mapping is filled as a read of the range is (hostTransfer).
            const cl_int status =
                hostTransfer(dq, record, record->offset + offset, memory, size, true, blocking != CL_FALSE);
            if (status != CL_SUCCESS) {
                if (owned) std::free(memory);
                return failed;
            }
        }
        *mapped = memory;
        if (deviceMapping) *deviceMapping = nullptr;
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
    const bool useHost = (buffer->flags & CL_MEM_USE_HOST_PTR) != 0;
    return bracketed(queue, map->blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        // Every mapping is written back, whatever its map flags.
        const cl_int status =
            hostTransfer(dq, record, record->offset + map->offsetOrRowPitch, mapped, map->sizeOrSlicePitch, false);
        if (!useHost && !buffer->isSvm) std::free(mapped);
        return status;
    });
}

cl_int clrtUnmapMemObject(ClCommandQueue* queue, ClMemObject* mem, void* mapped, cl_uint numEvents,
                          const cl_event* waitList, ClEvent* event) {
    if (mem->kind != CLI_TYPE_BUFFER) return clrtUnmapImage(queue, mem, mapped, numEvents, waitList, event);
    return clrtUnmapBuffer(queue, mem, mapped, numEvents, waitList, event);
}

void clrtFreeOwnedMappings(ClMemObject* buffer, uint32_t position) {
    if (buffer->flags & CL_MEM_USE_HOST_PTR || buffer->isSvm) return;
    for (uint32_t i = 0; i < buffer->mapCount; ++i)
        if (buffer->maps[i].deviceIndex == position) {
            std::free(buffer->maps[i].mappedPtr);
            buffer->maps[i].mappedPtr = nullptr;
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
