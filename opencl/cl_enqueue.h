// The enqueue frame every buffer, SVM and image command follows: the checks
// of the queue, the memory objects and the wait list, then the command's
// event, the device operation and what the queue holds for the command.
#pragma once

#include "opencl/cl_api.h"

// Wait list against its count, the queue, each memory object (by mask),
// the wait list's events; a blocking command marks the queue's queued
// events submitted; then every object and event must share the queue's
// context. The queue's record comes back in queueOut.
cl_int cliEnqueueFrameChecks(cl_command_queue commandQueue, const cl_mem* mems, size_t memCount, uint32_t mask,
                             cl_bool blocking, cl_uint count, const cl_event* list, ClCommandQueue** queueOut);

// After the device operation succeeded: the held objects in order (null
// entries skipped), the wait list, the event.
cl_int cliEnqueueHold(ClCommandQueue* queue, ClMemObject* const* held, size_t heldCount, cl_uint count,
                      const cl_event* list, ClObjectHandle* event);

// Makes room for one more mapping record of the object; false when it
// cannot be had.
bool cliReserveMapRecord(ClMemObject* mem);
// Drops the object's mapping record at index.
void cliRemoveMapRecord(ClMemObject* mem, uint32_t index);
// Map flags a map command takes: at most the three bits, and an
// invalidating map alone.
bool cliValidMapFlags(cl_map_flags flags);

// The unmap of mappedPtr from mem: its record (-30 when none), the event,
// the device's unmap, the holds (held may be null), the record removed.
cl_int cliEnqueueUnmap(ClCommandQueue* queue, ClMemObject* mem, void* mappedPtr, ClMemObject* held, cl_uint count,
                       const cl_event* list, cl_event* eventOut, cl_command_type type);

// Whether a device operation that failed with this status may have put
// part of its command in (the waits of its wait list, some of its copies):
// the device checks its arguments before it begins a command, so only a
// failure of resources comes after. The queue then holds what the command
// names, its event too, as for a command that went in whole, and lets go
// of them once it is done with them: releasing the event at once would
// wait for the command's end, which may sit behind a user event the
// application has not set yet and cannot set while the call waits.
inline bool cliFailedPartWay(cl_int status) {
    return status == CL_OUT_OF_HOST_MEMORY || status == CL_OUT_OF_RESOURCES || status == CL_MAP_FAILURE ||
           status == CL_MEM_OBJECT_ALLOCATION_FAILURE;
}

// Frame steps from the event on: the event when the application asked for
// one, the device operation (given the event's record, or null), the holds,
// and the event handed out only when everything succeeded (a command that
// failed part-way held as cliFailedPartWay says).
template <typename Operation>
cl_int cliEnqueueIssue(ClCommandQueue* queue, cl_command_type type, ClMemObject* const* held, size_t heldCount,
                       cl_uint count, const cl_event* list, cl_event* eventOut, Operation&& operation) {
    ClObjectHandle* event = nullptr;
    if (eventOut) {
        cl_int status = CL_SUCCESS;
        event = cliEventCreate(queue, type, &status);
        if (!event) return status;
    }
    cl_int status = operation(event ? static_cast<ClEvent*>(event->impl) : nullptr);
    if (status != CL_SUCCESS) {
        if (cliFailedPartWay(status)) cliEnqueueHold(queue, held, heldCount, count, list, event);
        if (event) cliEventRelease(event);
        return cliErrorReturn(status);
    }
    status = cliEnqueueHold(queue, held, heldCount, count, list, event);
    if (status != CL_SUCCESS) {
        if (event) cliEventRelease(event);
        return cliErrorReturn(status);
    }
    if (eventOut) *eventOut = reinterpret_cast<cl_event>(event);
    return CL_SUCCESS;
}
