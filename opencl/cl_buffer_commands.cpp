// Buffer commands: reads, writes and copies, their rectangle forms, fills,
// maps, unmaps and migrations, each through the enqueue frame to the queue's
// device.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "opencl/cl_enqueue.h"
#include "opencl/cl_image.h"

namespace {

// A range of `size` bytes at `offset` lies inside the buffer (no wrapping).
bool inside(const ClMemObject* mem, size_t offset, size_t size) {
    return offset <= mem->bufferSize && size <= mem->bufferSize - offset;
}

// Host access a read (toHost) or a write of the host needs.
bool hostMayAccess(const ClMemObject* mem, bool toHost) {
    const uint64_t refused =
        toHost ? (CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS) : (CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS);
    return !(mem->flags & refused);
}

// A read (toHost) or write between host memory and a buffer.
cl_int enqueueReadWrite(cl_command_queue commandQueue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                        void* ptr, cl_uint count, const cl_event* list, cl_event* eventOut, bool toHost,
                        bool checkHostAccess) {
    ClCommandQueue* queue = nullptr;
    if (const cl_int status =
            cliEnqueueFrameChecks(commandQueue, &buffer, 1, CLI_TYPE_BUFFER, blocking, count, list, &queue))
        return status;
    ClMemObject* mem = cliMemOf(buffer);
    if (!ptr || !inside(mem, offset, size)) return cliErrorReturn(CL_INVALID_VALUE);
    if (checkHostAccess && !hostMayAccess(mem, toHost)) return cliErrorReturn(CL_INVALID_OPERATION);
    ClMemObject* const held[] = {mem};
    return cliEnqueueIssue(
        queue, toHost ? CL_COMMAND_READ_BUFFER : CL_COMMAND_WRITE_BUFFER, held, 1, count, list, eventOut,
        [&](ClEvent* record) {
            const cl_int status =
                toHost ? queue->device->ops.ReadBuffer(queue, mem, blocking, offset, size, ptr, count, list, record)
                       : queue->device->ops.WriteBuffer(queue, mem, blocking, offset, size, ptr, count, list, record);
            if (status == CL_SUCCESS && !toHost) cliMarkWritten(mem);
            return status;
        });
}

cl_int enqueueCopy(cl_command_queue commandQueue, cl_mem source, cl_mem destination, size_t sourceOffset,
                   size_t destinationOffset, size_t size, cl_uint count, const cl_event* list, cl_event* eventOut) {
    const cl_mem mems[] = {source, destination};
    ClCommandQueue* queue = nullptr;
    if (const cl_int status =
            cliEnqueueFrameChecks(commandQueue, mems, 2, CLI_TYPE_BUFFER, CL_FALSE, count, list, &queue))
        return status;
    ClMemObject* from = cliMemOf(source);
    ClMemObject* to = cliMemOf(destination);
    if (!inside(from, sourceOffset, size) || !inside(to, destinationOffset, size))
        return cliErrorReturn(CL_INVALID_VALUE);
    // Both ranges lie inside their buffers, so these sums do not wrap.
    if (from == to && sourceOffset < destinationOffset + size && destinationOffset < sourceOffset + size)
        return cliErrorReturn(CL_MEM_COPY_OVERLAP);
    ClMemObject* const held[] = {from, to};
    return cliEnqueueIssue(queue, CL_COMMAND_COPY_BUFFER, held, 2, count, list, eventOut, [&](ClEvent* record) {
        const cl_int status = queue->device->ops.CopyBuffer(queue, CL_FALSE, from, to, sourceOffset, destinationOffset,
                                                            size, count, list, record);
        if (status == CL_SUCCESS) cliMarkWritten(to);
        return status;
    });
}

// Origins, region and pitches of a rectangle transfer, as the application
// gave them.
struct RectTransfer {
    const size_t* bufferOrigin;
    const size_t* hostOrigin;
    const size_t* region;
    size_t bufferRowPitch, bufferSlicePitch, hostRowPitch, hostSlicePitch;
};

// Pitches of 0 take their defaults: a row is region[0] bytes, a slice that
// many rows. A row shorter than the region's width, a slice shorter than its
// rows, or a default that does not fit 64 bits is refused: the copies would
// overlap each other or run past what the pitches describe.
bool rectPitches(const size_t* region, size_t* rowPitch, size_t* slicePitch) {
    if (*rowPitch == 0) *rowPitch = region[0];
    uint64_t rows = 0;
    if (__builtin_mul_overflow(uint64_t(*rowPitch), uint64_t(region[1]), &rows)) return false;
    if (*slicePitch == 0) *slicePitch = size_t(rows);
    return *rowPitch >= region[0] && *slicePitch >= rows;
}

// The rectangle's first byte and the byte after its last row lie inside the
// buffer; any product or sum that does not fit 64 bits fails the check.
bool rectInside(const ClMemObject* mem, const size_t* origin, const size_t* region, size_t rowPitch,
                size_t slicePitch) {
    uint64_t rows = 0, slices = 0, first = 0;
    if (__builtin_mul_overflow(uint64_t(origin[1]), uint64_t(rowPitch), &rows) ||
        __builtin_mul_overflow(uint64_t(origin[2]), uint64_t(slicePitch), &slices) ||
        __builtin_add_overflow(uint64_t(origin[0]), rows, &first) || __builtin_add_overflow(first, slices, &first))
        return false;
    if (first > mem->bufferSize) return false;
    if (region[0] == 0 || region[1] == 0 || region[2] == 0) return true;
    uint64_t lastSlice = 0, lastRow = 0, end = 0;
    if (__builtin_mul_overflow(uint64_t(region[2] - 1), uint64_t(slicePitch), &lastSlice) ||
        __builtin_mul_overflow(uint64_t(region[1] - 1), uint64_t(rowPitch), &lastRow) ||
        __builtin_add_overflow(first, lastSlice, &end) || __builtin_add_overflow(end, lastRow, &end) ||
        __builtin_add_overflow(end, uint64_t(region[0]), &end))
        return false;
    return end <= mem->bufferSize;
}

// Two ranges of one length starting at a and b meet.
bool boxesMeet(size_t a, size_t b, size_t length) { return a < b + length && b < a + length; }

cl_int enqueueRectReadWrite(cl_command_queue commandQueue, cl_mem buffer, cl_bool blocking, RectTransfer rect,
                            void* ptr, cl_uint count, const cl_event* list, cl_event* eventOut, bool toHost) {
    ClCommandQueue* queue = nullptr;
    if (const cl_int status =
            cliEnqueueFrameChecks(commandQueue, &buffer, 1, CLI_TYPE_BUFFER, blocking, count, list, &queue))
        return status;
    ClMemObject* mem = cliMemOf(buffer);
    if (!ptr || !rect.bufferOrigin || !rect.hostOrigin || !rect.region) return cliErrorReturn(CL_INVALID_VALUE);
    if (!rectPitches(rect.region, &rect.bufferRowPitch, &rect.bufferSlicePitch) ||
        !rectPitches(rect.region, &rect.hostRowPitch, &rect.hostSlicePitch) ||
        !rectInside(mem, rect.bufferOrigin, rect.region, rect.bufferRowPitch, rect.bufferSlicePitch))
        return cliErrorReturn(CL_INVALID_VALUE);
    if (!hostMayAccess(mem, toHost)) return cliErrorReturn(CL_INVALID_OPERATION);
    ClMemObject* const held[] = {mem};
    const ClDeviceOps& ops = queue->device->ops;
    return cliEnqueueIssue(
        queue, toHost ? CL_COMMAND_READ_BUFFER_RECT : CL_COMMAND_WRITE_BUFFER_RECT, held, 1, count, list, eventOut,
        [&](ClEvent* record) {
            const cl_int status =
                toHost ? ops.ReadBufferRect(queue, mem, blocking, rect.bufferOrigin, rect.hostOrigin, rect.region,
                                            rect.bufferRowPitch, rect.bufferSlicePitch, rect.hostRowPitch,
                                            rect.hostSlicePitch, ptr, count, list, record)
                       : ops.WriteBufferRect(queue, mem, blocking, rect.bufferOrigin, rect.hostOrigin, rect.region,
                                             rect.bufferRowPitch, rect.bufferSlicePitch, rect.hostRowPitch,
                                             rect.hostSlicePitch, ptr, count, list, record);
            if (status == CL_SUCCESS && !toHost) cliMarkWritten(mem);
            return status;
        });
}

// Pattern sizes a fill takes: the powers of two from 1 to 128.
bool isPatternSize(size_t size) { return size && size <= 128 && (size & (size - 1)) == 0; }

}  // namespace

cl_int cliEnqueueFrameChecks(cl_command_queue commandQueue, const cl_mem* mems, size_t memCount, uint32_t mask,
                             cl_bool blocking, cl_uint count, const cl_event* list, ClCommandQueue** queueOut) {
    if ((count == 0) != (list == nullptr)) return cliErrorReturn(CL_INVALID_EVENT_WAIT_LIST);
    if (const cl_int status = cliHandleValidate(commandQueue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    for (size_t i = 0; i < memCount; ++i)
        if (const cl_int status = cliHandleValidate(mems[i], mask, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidateList(count, reinterpret_cast<const void* const*>(list), CLI_TYPE_EVENT,
                                                    CL_INVALID_EVENT_WAIT_LIST))
        return status;
    ClCommandQueue* queue = cliQueueOf(commandQueue);
    if (blocking) cliQueueMarkSubmitted(queue);
    for (size_t i = 0; i < memCount; ++i)
        if (cliMemOf(mems[i])->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    for (cl_uint i = 0; i < count; ++i)
        if (cliEventOf(list[i])->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    *queueOut = queue;
    return CL_SUCCESS;
}

cl_int cliEnqueueHold(ClCommandQueue* queue, ClMemObject* const* held, size_t heldCount, cl_uint count,
                      const cl_event* list, ClObjectHandle* event) {
    cl_int status = CL_SUCCESS;
    for (size_t i = 0; i < heldCount && status == CL_SUCCESS; ++i)
        if (held[i]) status = cliQueueHoldObject(queue, held[i]->handle);
    if (status == CL_SUCCESS) status = cliQueueHoldList(queue, count, reinterpret_cast<const void* const*>(list));
    if (status == CL_SUCCESS && event) status = cliQueueHoldObject(queue, event);
    if (status == CL_SUCCESS && event) status = cliQueueTrackEvent(queue, event);
    return status;
}

bool cliReserveMapRecord(ClMemObject* mem) {
    void* grown = std::realloc(mem->maps, (size_t(mem->mapCount) + 1) * sizeof(ClMapRecord));
    if (!grown) return false;
    mem->maps = static_cast<ClMapRecord*>(grown);
    return true;
}

void cliRemoveMapRecord(ClMemObject* mem, uint32_t index) {
    if (mem->mapCount == 1) {
        std::free(mem->maps);
        mem->maps = nullptr;
        mem->mapCount = 0;
        return;
    }
    std::memmove(&mem->maps[index], &mem->maps[index + 1], (mem->mapCount - index - 1) * sizeof(ClMapRecord));
    --mem->mapCount;
    // A shrink that fails keeps the larger array.
    if (void* shrunk = std::realloc(mem->maps, mem->mapCount * sizeof(ClMapRecord)))
        mem->maps = static_cast<ClMapRecord*>(shrunk);
}

bool cliValidMapFlags(cl_map_flags flags) {
    if (flags > 7) return false;
    return !((flags & CL_MAP_WRITE_INVALIDATE_REGION) && (flags & ~cl_map_flags(CL_MAP_WRITE_INVALIDATE_REGION)));
}

cl_int cliEnqueueUnmap(ClCommandQueue* queue, ClMemObject* mem, void* mappedPtr, ClMemObject* held, cl_uint count,
                       const cl_event* list, cl_event* eventOut, cl_command_type type) {
    uint32_t index = 0;
    while (index < mem->mapCount && mem->maps[index].mappedPtr != mappedPtr) ++index;
    if (index == mem->mapCount) return cliErrorReturn(CL_INVALID_VALUE);
    cliImageUnconvertMapping(mem, mem->maps[index]);
    const cl_int status = cliEnqueueIssue(
        queue, type, &held, held ? 1 : 0, count, list, eventOut,
        [&](ClEvent* record) { return queue->device->ops.UnmapMemObject(queue, mem, mappedPtr, count, list, record); });
    if (status == CL_SUCCESS) cliRemoveMapRecord(mem, index);
    return status;
}

extern "C" {

cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read,
                                       size_t offset, size_t size, void* ptr, cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueReadBuffer);
    return enqueueReadWrite(command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list,
                            event_wait_list, event, true, true);
}

cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write,
                                        size_t offset, size_t size, const void* ptr, cl_uint num_events_in_wait_list,
                                        const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueWriteBuffer);
    return enqueueReadWrite(command_queue, buffer, blocking_write, offset, size, const_cast<void*>(ptr),
                            num_events_in_wait_list, event_wait_list, event, false, true);
}

cl_int CL_API_CALL clEnqueueCopyBuffer(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer,
                                       size_t src_offset, size_t dst_offset, size_t size,
                                       cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                       cl_event* event) {
    ClApiFrame frame(clEnqueueCopyBuffer);
    return enqueueCopy(command_queue, src_buffer, dst_buffer, src_offset, dst_offset, size, num_events_in_wait_list,
                       event_wait_list, event);
}

cl_int CL_API_CALL clEnqueueReadBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read,
                                           const size_t* buffer_origin, const size_t* host_origin, const size_t* region,
                                           size_t buffer_row_pitch, size_t buffer_slice_pitch, size_t host_row_pitch,
                                           size_t host_slice_pitch, void* ptr, cl_uint num_events_in_wait_list,
                                           const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueReadBufferRect);
    const RectTransfer rect{buffer_origin,      host_origin,    region,          buffer_row_pitch,
                            buffer_slice_pitch, host_row_pitch, host_slice_pitch};
    return enqueueRectReadWrite(command_queue, buffer, blocking_read, rect, ptr, num_events_in_wait_list,
                                event_wait_list, event, true);
}

cl_int CL_API_CALL clEnqueueWriteBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write,
                                            const size_t* buffer_origin, const size_t* host_origin,
                                            const size_t* region, size_t buffer_row_pitch, size_t buffer_slice_pitch,
                                            size_t host_row_pitch, size_t host_slice_pitch, const void* ptr,
                                            cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                            cl_event* event) {
    ClApiFrame frame(clEnqueueWriteBufferRect);
    const RectTransfer rect{buffer_origin,      host_origin,    region,          buffer_row_pitch,
                            buffer_slice_pitch, host_row_pitch, host_slice_pitch};
    return enqueueRectReadWrite(command_queue, buffer, blocking_write, rect, const_cast<void*>(ptr),
                                num_events_in_wait_list, event_wait_list, event, false);
}

cl_int CL_API_CALL clEnqueueCopyBufferRect(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer,
                                           const size_t* src_origin, const size_t* dst_origin, const size_t* region,
                                           size_t src_row_pitch, size_t src_slice_pitch, size_t dst_row_pitch,
                                           size_t dst_slice_pitch, cl_uint num_events_in_wait_list,
                                           const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueCopyBufferRect);
    const cl_mem mems[] = {src_buffer, dst_buffer};
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, mems, 2, CLI_TYPE_BUFFER, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    if (!src_origin || !dst_origin || !region) return cliErrorReturn(CL_INVALID_VALUE);
    ClMemObject* from = cliMemOf(src_buffer);
    ClMemObject* to = cliMemOf(dst_buffer);
    if (!rectPitches(region, &src_row_pitch, &src_slice_pitch) ||
        !rectPitches(region, &dst_row_pitch, &dst_slice_pitch) ||
        !rectInside(from, src_origin, region, src_row_pitch, src_slice_pitch) ||
        !rectInside(to, dst_origin, region, dst_row_pitch, dst_slice_pitch))
        return cliErrorReturn(CL_INVALID_VALUE);
    if (from == to) {
        bool meets = true;
        for (int i = 0; i < 3; ++i) meets = meets && boxesMeet(src_origin[i], dst_origin[i], region[i]);
        if (meets) return cliErrorReturn(CL_MEM_COPY_OVERLAP);
    }
    ClMemObject* const held[] = {from, to};
    return cliEnqueueIssue(queue, CL_COMMAND_COPY_BUFFER_RECT, held, 2, num_events_in_wait_list, event_wait_list, event,
                           [&](ClEvent* record) {
                               return queue->device->ops.CopyBufferRect(
                                   queue, from, to, src_origin, dst_origin, region, src_row_pitch, src_slice_pitch,
                                   dst_row_pitch, dst_slice_pitch, num_events_in_wait_list, event_wait_list, record);
                           });
}

cl_int CL_API_CALL clEnqueueFillBuffer(cl_command_queue command_queue, cl_mem buffer, const void* pattern,
                                       size_t pattern_size, size_t offset, size_t size, cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueFillBuffer);
    // A fill never blocks, whatever its wait list holds.
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &buffer, 1, CLI_TYPE_BUFFER, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* mem = cliMemOf(buffer);
    if (!inside(mem, offset, size) || !pattern || !isPatternSize(pattern_size) || offset % pattern_size ||
        size % pattern_size)
        return cliErrorReturn(CL_INVALID_VALUE);
    const uint64_t alignment = queue->device->memBaseAddrAlign / 8;
    if (mem->isSubBuffer && alignment && mem->origin % alignment)
        return cliErrorReturn(CL_MISALIGNED_SUB_BUFFER_OFFSET);
    // The pattern laid out back to back over the whole range goes into a
    // buffer of its own at once; the fill is the device's copy from it,
    // queued behind the wait list like any copy (an empty fill is the
    // command alone). A fill is a device-side write: the buffer's
    // host-access flags do not refuse it.
    cl_mem filled = nullptr;
    ClMemObject* source = mem;
    cl_int status = CL_SUCCESS;
    if (size) {
        auto* block = static_cast<uint8_t*>(std::malloc(size));
        if (!block) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        for (size_t at = 0; at < size; at += pattern_size) std::memcpy(block + at, pattern, pattern_size);
        filled = cliCreateHostBuffer(reinterpret_cast<cl_context>(queue->context->handle), CL_MEM_COPY_HOST_PTR, size,
                                     block, &status);
        std::free(block);
        if (!filled) return status;
        source = cliMemOf(filled);
        source->hostPtr = nullptr;
    }
    // The pattern's buffer stays with the queue until the copy is done.
    ClMemObject* const held[] = {mem, source};
    status = cliEnqueueIssue(
        queue, CL_COMMAND_FILL_BUFFER, held, 2, num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
            const cl_int copied =
                queue->device->ops.CopyBuffer(queue, CL_FALSE, source, mem, filled ? 0 : offset, offset, size,
                                              num_events_in_wait_list, event_wait_list, record);
            if (copied == CL_SUCCESS) cliMarkWritten(mem);
            return copied;
        });
    if (filled) cliHandleRelease(filled, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
    return status;
}

void* CL_API_CALL clEnqueueMapBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_map,
                                     cl_map_flags map_flags, size_t offset, size_t size,
                                     cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event,
                                     cl_int* errcode_ret) {
    ClApiFrame frame(clEnqueueMapBuffer);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &buffer, 1, CLI_TYPE_BUFFER, blocking_map,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return cliCreateFailed<void*>(errcode_ret, status);
    ClMemObject* mem = cliMemOf(buffer);
    if (!cliValidMapFlags(map_flags) || !inside(mem, offset, size))
        return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    const bool reads = (map_flags & CL_MAP_READ) != 0;
    const bool writes = (map_flags & (CL_MAP_WRITE | CL_MAP_WRITE_INVALIDATE_REGION)) != 0;
    if ((reads && (mem->flags & (CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS))) ||
        (writes && (mem->flags & (CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS))))
        return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
    // Room for the mapping's record first, so that a mapping the device
    // made always gets its record.
    if (!cliReserveMapRecord(mem)) return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    void* mapped = nullptr;
    void* deviceMapping = nullptr;
    ClMemObject* const held[] = {mem};
    const cl_int status = cliEnqueueIssue(
        queue, CL_COMMAND_MAP_BUFFER, held, 1, num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
            const cl_int mappedStatus =
                queue->device->ops.MapBuffer(queue, mem, blocking_map, map_flags, offset, size, num_events_in_wait_list,
                                             event_wait_list, record, &mapped, &deviceMapping);
            if (mappedStatus != CL_SUCCESS) return mappedStatus;
            if (map_flags & CL_MAP_WRITE) cliMarkWritten(mem);
            ClMapRecord& map = mem->maps[mem->mapCount++];
            map = ClMapRecord{};
            map.deviceIndex = queue->deviceIndex;
            map.blocking = blocking_map ? 1 : 0;
            map.mappedPtr = mapped;
            map.deviceMapping = deviceMapping;
            map.offsetOrRowPitch = offset;
            map.sizeOrSlicePitch = size;
            return CL_SUCCESS;
        });
    if (status != CL_SUCCESS) return cliCreateFailed<void*>(errcode_ret, status);
    if (errcode_ret) *errcode_ret = CL_SUCCESS;
    return mapped;
}

cl_int CL_API_CALL clEnqueueUnmapMemObject(cl_command_queue command_queue, cl_mem memobj, void* mapped_ptr,
                                           cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                           cl_event* event) {
    ClApiFrame frame(clEnqueueUnmapMemObject);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &memobj, 1, CLI_TYPE_MEM, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* mem = cliMemOf(memobj);
    return cliEnqueueUnmap(queue, mem, mapped_ptr, mem, num_events_in_wait_list, event_wait_list, event,
                           CL_COMMAND_UNMAP_MEM_OBJECT);
}

cl_int CL_API_CALL clEnqueueMigrateMemObjects(cl_command_queue command_queue, cl_uint num_mem_objects,
                                              const cl_mem* mem_objects, cl_mem_migration_flags flags,
                                              cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                              cl_event* event) {
    ClApiFrame frame(clEnqueueMigrateMemObjects);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, nullptr, 0, CLI_TYPE_MEM, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    constexpr cl_mem_migration_flags kKnown = CL_MIGRATE_MEM_OBJECT_HOST | CL_MIGRATE_MEM_OBJECT_CONTENT_UNDEFINED;
    if (num_mem_objects == 0 || !mem_objects || (flags & ~kKnown)) return cliErrorReturn(CL_INVALID_VALUE);
    auto** objects = static_cast<ClMemObject**>(std::calloc(num_mem_objects, sizeof(ClMemObject*)));
    if (!objects) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    cl_int status = CL_SUCCESS;
    for (cl_uint i = 0; i < num_mem_objects && status == CL_SUCCESS; ++i) {
        status = cliHandleValidate(mem_objects[i], CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
        if (status == CL_SUCCESS) objects[i] = cliMemOf(mem_objects[i]);
        if (status == CL_SUCCESS && objects[i]->context != queue->context) status = cliErrorReturn(CL_INVALID_CONTEXT);
    }
    if (status == CL_SUCCESS)
        status = cliEnqueueIssue(queue, CL_COMMAND_MIGRATE_MEM_OBJECTS, objects, num_mem_objects,
                                 num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
                                     return queue->device->ops.MigrateMemObjects(
                                         queue, objects, num_events_in_wait_list, event_wait_list, record);
                                 });
    std::free(objects);
    return status;
}

}  // extern "C"
