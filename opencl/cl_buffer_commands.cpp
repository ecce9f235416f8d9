// Buffer commands: their entry points. Reads, writes and copies go through
// the enqueue frame to the device; the other commands check the handles they
// are given and refuse the call until their device side exists.
#include "opencl/cl_api.h"

namespace {

ClCommandQueue* queueOf(cl_command_queue queue) {
    return static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl);
}
ClMemObject* memOf(cl_mem mem) { return static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(mem)->impl); }
ClEvent* eventOf(cl_event event) { return static_cast<ClEvent*>(reinterpret_cast<ClObjectHandle*>(event)->impl); }

// A read (toHost) or write between host memory and a buffer, through the
// enqueue frame: the checks, the event, the device operation, then what the
// queue holds for the command.
cl_int enqueueReadWrite(cl_command_queue commandQueue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                        void* ptr, cl_uint count, const cl_event* list, cl_event* eventOut, bool toHost) {
    if ((count == 0) != (list == nullptr)) return cliErrorReturn(CL_INVALID_EVENT_WAIT_LIST);
    if (const cl_int status = cliHandleValidate(commandQueue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_BUFFER, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidateList(count, reinterpret_cast<const void* const*>(list), CLI_TYPE_EVENT,
                                                    CL_INVALID_EVENT_WAIT_LIST))
        return status;
    ClCommandQueue* queue = queueOf(commandQueue);
    ClMemObject* mem = memOf(buffer);
    if (blocking) cliQueueMarkSubmitted(queue);
    if (mem->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    for (cl_uint i = 0; i < count; ++i)
        if (eventOf(list[i])->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    if (!ptr || offset > mem->bufferSize || size > mem->bufferSize - offset) return cliErrorReturn(CL_INVALID_VALUE);
    const uint64_t refused =
        toHost ? (CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS) : (CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS);
    if (mem->flags & refused) return cliErrorReturn(CL_INVALID_OPERATION);

    ClObjectHandle* event = nullptr;
    if (eventOut) {
        cl_int status = CL_SUCCESS;
        event = cliEventCreate(queue, toHost ? CL_COMMAND_READ_BUFFER : CL_COMMAND_WRITE_BUFFER, &status);
        if (!event) return status;
    }
    ClEvent* record = event ? static_cast<ClEvent*>(event->impl) : nullptr;
    cl_int status = toHost
                        ? queue->device->ops.ReadBuffer(queue, mem, blocking, offset, size, ptr, count, list, record)
                        : queue->device->ops.WriteBuffer(queue, mem, blocking, offset, size, ptr, count, list, record);
    if (!status) {
        if (!toHost) mem->hostWritten = 1;
        status = cliQueueHoldObject(queue, mem->handle);
    }
    if (!status) status = cliQueueHoldList(queue, count, reinterpret_cast<const void* const*>(list));
    if (!status && event) status = cliQueueHoldObject(queue, event);
    if (!status && event) status = cliQueueTrackEvent(queue, event);
    if (status) {
        if (event) cliEventRelease(event);
        return cliErrorReturn(status);
    }
    if (eventOut) *eventOut = reinterpret_cast<cl_event>(event);
    return CL_SUCCESS;
}

// A range of `size` bytes at `offset` lies inside the buffer (no wrapping).
bool inside(const ClMemObject* mem, size_t offset, size_t size) {
    return offset <= mem->bufferSize && size <= mem->bufferSize - offset;
}

cl_int enqueueCopy(cl_command_queue commandQueue, cl_mem source, cl_mem destination, size_t sourceOffset,
                   size_t destinationOffset, size_t size, cl_uint count, const cl_event* list, cl_event* eventOut) {
    if ((count == 0) != (list == nullptr)) return cliErrorReturn(CL_INVALID_EVENT_WAIT_LIST);
    if (const cl_int status = cliHandleValidate(commandQueue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(source, CLI_TYPE_BUFFER, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidate(destination, CLI_TYPE_BUFFER, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidateList(count, reinterpret_cast<const void* const*>(list), CLI_TYPE_EVENT,
                                                    CL_INVALID_EVENT_WAIT_LIST))
        return status;
    ClCommandQueue* queue = queueOf(commandQueue);
    ClMemObject* from = memOf(source);
    ClMemObject* to = memOf(destination);
    if (from->context != queue->context || to->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    for (cl_uint i = 0; i < count; ++i)
        if (eventOf(list[i])->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    if (!inside(from, sourceOffset, size) || !inside(to, destinationOffset, size))
        return cliErrorReturn(CL_INVALID_VALUE);
    // Both ranges lie inside their buffers, so these sums do not wrap.
    if (from == to && sourceOffset < destinationOffset + size && destinationOffset < sourceOffset + size)
        return cliErrorReturn(CL_MEM_COPY_OVERLAP);

    ClObjectHandle* event = nullptr;
    if (eventOut) {
        cl_int status = CL_SUCCESS;
        event = cliEventCreate(queue, CL_COMMAND_COPY_BUFFER, &status);
        if (!event) return status;
    }
    cl_int status = queue->device->ops.CopyBuffer(queue, CL_FALSE, from, to, sourceOffset, destinationOffset, size,
                                                  count, list, event ? static_cast<ClEvent*>(event->impl) : nullptr);
    if (!status) {
        to->hostWritten = 1;
        status = cliQueueHoldObject(queue, from->handle);
    }
    if (!status) status = cliQueueHoldObject(queue, to->handle);
    if (!status) status = cliQueueHoldList(queue, count, reinterpret_cast<const void* const*>(list));
    if (!status && event) status = cliQueueHoldObject(queue, event);
    if (!status && event) status = cliQueueTrackEvent(queue, event);
    if (status) {
        if (event) cliEventRelease(event);
        return cliErrorReturn(status);
    }
    if (eventOut) *eventOut = reinterpret_cast<cl_event>(event);
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_read,
                                       size_t offset, size_t size, void* ptr, cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueReadBuffer);
    return enqueueReadWrite(command_queue, buffer, blocking_read, offset, size, ptr, num_events_in_wait_list,
                            event_wait_list, event, true);
}

cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write,
                                        size_t offset, size_t size, const void* ptr, cl_uint num_events_in_wait_list,
                                        const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueWriteBuffer);
    return enqueueReadWrite(command_queue, buffer, blocking_write, offset, size, const_cast<void*>(ptr),
                            num_events_in_wait_list, event_wait_list, event, false);
}

cl_int CL_API_CALL clEnqueueReadBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool, const size_t*,
                                           const size_t*, const size_t*, size_t, size_t, size_t, size_t, void*, cl_uint,
                                           const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueReadBufferRect);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueWriteBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool, const size_t*,
                                            const size_t*, const size_t*, size_t, size_t, size_t, size_t, const void*,
                                            cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueWriteBufferRect);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueFillBuffer(cl_command_queue command_queue, cl_mem buffer, const void*, size_t, size_t,
                                       size_t, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueFillBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueCopyBuffer(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer,
                                       size_t src_offset, size_t dst_offset, size_t size,
                                       cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                       cl_event* event) {
    ClApiFrame frame(clEnqueueCopyBuffer);
    return enqueueCopy(command_queue, src_buffer, dst_buffer, src_offset, dst_offset, size, num_events_in_wait_list,
                       event_wait_list, event);
}

cl_int CL_API_CALL clEnqueueCopyBufferRect(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer,
                                           const size_t*, const size_t*, const size_t*, size_t, size_t, size_t, size_t,
                                           cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueCopyBufferRect);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(src_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidate(dst_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

void* CL_API_CALL clEnqueueMapBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool, cl_map_flags, size_t,
                                     size_t, cl_uint, const cl_event*, cl_event*, cl_int* errcode_ret) {
    ClApiFrame frame(clEnqueueMapBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE))
        return cliCreateFailed<void*>(errcode_ret, status);
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT))
        return cliCreateFailed<void*>(errcode_ret, status);
    return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clEnqueueUnmapMemObject(cl_command_queue command_queue, cl_mem memobj, void*, cl_uint,
                                           const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueUnmapMemObject);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueMigrateMemObjects(cl_command_queue command_queue, cl_uint, const cl_mem*,
                                              cl_mem_migration_flags, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueMigrateMemObjects);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
