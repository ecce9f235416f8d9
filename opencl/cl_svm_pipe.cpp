// Shared virtual memory and pipes: their entry points. An SVM allocation is
// a buffer whose storage lies in the device's SVM window, its host pointer
// being the address the application gets; the SVM commands find the
// allocation of a pointer through the device's page table and use the
// buffer operations of the device. Pipes are memory objects of their own
// kind over a ring buffer the device makes.
#include <cstdlib>
#include <cstring>

#include "opencl/cl_enqueue.h"

namespace {

constexpr cl_svm_mem_flags kAccessFlags = CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY;
constexpr cl_uint kDefaultSvmAlignment = 128;

bool powerOfTwo(uint64_t value) { return value && (value & (value - 1)) == 0; }

// Gives back what the devices made for an allocation or a pipe before it
// had a handle.
void destroyOnDevices(ClContext* context, ClMemObject* mem, uint32_t made) {
    for (uint32_t i = 0; i < made; ++i) context->devices[i].device->ops.DestroyMemObject(context, i, mem);
}

// The allocation holding pointer on the queue's device, or null; the
// pointer's offset in it becomes its origin.
ClMemObject* allocationOf(const ClCommandQueue* queue, const void* pointer) {
    return pointer ? cliSvmFindAllocation(queue->device, pointer) : nullptr;
}

// size bytes from the allocation's origin lie inside it.
bool fits(const ClMemObject* allocation, size_t size) { return size <= allocation->bufferSize - allocation->origin; }

// A free function the application gave, called once the entry has let the
// API mutex go, so that it may free the pointers with clSVMFree.
struct FreeCall {
    void(CL_CALLBACK* function)(cl_command_queue, cl_uint, void**, void*);
    cl_command_queue queue;
    cl_uint count;
    void** pointers;
    void* userData;
};

void runFreeCall(void* call, void*) {
    auto* c = static_cast<FreeCall*>(call);
    c->function(c->queue, c->count, c->pointers, c->userData);
    std::free(c);
}

}  // namespace

extern "C" {

void* CL_API_CALL clSVMAlloc(cl_context context, cl_svm_mem_flags flags, size_t size, cl_uint alignment) {
    ClApiFrame frame(clSVMAlloc);
    if (cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return nullptr;
    ClContext* owner = cliContextOf(context);
    const cl_svm_mem_flags access = flags & kAccessFlags;
    if ((flags & CL_MEM_SVM_FINE_GRAIN_BUFFER) || (access && !powerOfTwo(access))) {
        cliErrorReturn(CL_INVALID_VALUE);
        return nullptr;
    }
    for (uint32_t i = 0; i < owner->numDevices; ++i) {
        if (size == 0 || size > owner->devices[i].device->maxMemAllocSize) {
            cliErrorReturn(CL_INVALID_BUFFER_SIZE);
            return nullptr;
        }
    }
    if (alignment == 0) alignment = kDefaultSvmAlignment;
    if (!powerOfTwo(alignment)) {
        cliErrorReturn(CL_INVALID_VALUE);
        return nullptr;
    }
    ClMemObject* mem = cliMemObjectNew(owner);
    if (!mem) {
        cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        return nullptr;
    }
    // Below the largest allocation, so the rounding does not wrap.
    const uint64_t rounded = (uint64_t(size) + alignment - 1) / alignment * alignment;
    mem->context = owner;
    mem->kind = CLI_TYPE_BUFFER;
    mem->isSvm = 1;
    cliMarkWritten(mem);
    mem->flags = flags | CL_MEM_USE_HOST_PTR;
    mem->size = rounded;
    mem->bufferSize = rounded;
    for (uint32_t i = 0; i < owner->numDevices; ++i) {
        const cl_int status = owner->devices[i].device->ops.CreateMemObject(owner, i, mem);
        if (status != CL_SUCCESS) {
            destroyOnDevices(owner, mem, i);
            cliMemObjectFree(mem);
            cliErrorReturn(status);
            return nullptr;
        }
        cliSvmRegister(owner->devices[i].device, mem);
    }
    // No device placed it: nothing is kept.
    if (!mem->hostPtr) {
        destroyOnDevices(owner, mem, owner->numDevices);
        cliMemObjectFree(mem);
        cliErrorReturn(CL_MEM_OBJECT_ALLOCATION_FAILURE);
        return nullptr;
    }
    mem->handle = cliHandleCreate(mem, CLI_TYPE_BUFFER, cliMemObjectDestroy);
    if (!mem->handle) {
        destroyOnDevices(owner, mem, owner->numDevices);
        cliMemObjectFree(mem);
        cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        return nullptr;
    }
    cliHandleRetainInternal(owner->handle);
    return mem->hostPtr;
}

void CL_API_CALL clSVMFree(cl_context context, void* svm_pointer) {
    ClApiFrame frame(clSVMFree);
    if (cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return;
    ClContext* owner = cliContextOf(context);
    for (uint32_t i = 0; i < owner->numDevices; ++i) {
        ClMemObject* allocation = cliSvmFindAllocation(owner->devices[i].device, svm_pointer);
        if (!allocation) {
            cliErrorReturn(CL_INVALID_VALUE);
            return;
        }
        // Once released the handle no longer validates: an allocation goes
        // once however many devices hold it.
        cliHandleRelease(allocation->handle, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
    }
}

cl_int CL_API_CALL clEnqueueSVMFree(cl_command_queue command_queue, cl_uint num_svm_pointers, void* svm_pointers[],
                                    void(CL_CALLBACK* pfn_free_func)(cl_command_queue queue, cl_uint num_svm_pointers,
                                                                     void* svm_pointers[], void* user_data),
                                    void* user_data, cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                    cl_event* event) {
    ClApiFrame frame(clEnqueueSVMFree);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, nullptr, 0, CLI_TYPE_MEM, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    if (num_svm_pointers == 0 || !svm_pointers) return cliErrorReturn(CL_INVALID_VALUE);
    FreeCall* call = nullptr;
    if (pfn_free_func) {
        call = static_cast<FreeCall*>(std::malloc(sizeof(FreeCall)));
        if (!call) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        *call = FreeCall{pfn_free_func, command_queue, num_svm_pointers, svm_pointers, user_data};
    }
    return cliEnqueueIssue(queue, CL_COMMAND_SVM_FREE, nullptr, 0, num_events_in_wait_list, event_wait_list, event,
                           [&](ClEvent* record) -> cl_int {
                               if (call) {
                                   // The function may call the API: it runs once this entry
                                   // has let the mutex go.
                                   if (cliCallWithoutApiMutex(runFreeCall, call, nullptr) != CL_SUCCESS) {
                                       std::free(call);
                                       return CL_OUT_OF_HOST_MEMORY;
                                   }
                                   return CL_SUCCESS;
                               }
                               for (cl_uint i = 0; i < num_svm_pointers; ++i) {
                                   ClMemObject* allocation = allocationOf(queue, svm_pointers[i]);
                                   if (!allocation) return CL_INVALID_VALUE;
                                   queue->device->ops.EnqueueSVMFree(queue, allocation, num_events_in_wait_list,
                                                                     event_wait_list, record);
                                   // The application's reference ends; the record goes with
                                   // the last reference a command holds.
                                   cliHandleRelease(allocation->handle, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
                               }
                               return CL_SUCCESS;
                           });
}

cl_int CL_API_CALL clEnqueueSVMMemcpy(cl_command_queue command_queue, cl_bool blocking_copy, void* dst_ptr,
                                      const void* src_ptr, size_t size, cl_uint num_events_in_wait_list,
                                      const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueSVMMemcpy);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, nullptr, 0, CLI_TYPE_MEM, blocking_copy,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    if (!dst_ptr || !src_ptr || size == 0) return cliErrorReturn(CL_INVALID_VALUE);
    const auto d = reinterpret_cast<uintptr_t>(dst_ptr);
    const auto s = reinterpret_cast<uintptr_t>(src_ptr);
    if ((s < d && d - s < size) || (d < s && s - d < size)) return cliErrorReturn(CL_MEM_COPY_OVERLAP);
    ClMemObject* source = allocationOf(queue, src_ptr);
    const uint64_t sourceOffset = source ? source->origin : 0;
    ClMemObject* destination = allocationOf(queue, dst_ptr);
    const uint64_t destinationOffset = destination ? destination->origin : 0;
    if ((source && !fits(source, size)) || (destination && !fits(destination, size)))
        return cliErrorReturn(CL_INVALID_VALUE);
    if ((source && source->context != queue->context) || (destination && destination->context != queue->context))
        return cliErrorReturn(CL_INVALID_CONTEXT);
    // A copy to plain host memory is a read of the allocation: what the
    // device holds goes straight into the application's memory (the host
    // side of the allocation may not have seen the device's writes).
    if (source && !destination)
        return cliEnqueueIssue(queue, CL_COMMAND_SVM_MEMCPY, nullptr, 0, num_events_in_wait_list, event_wait_list,
                               event, [&](ClEvent* record) {
                                   return queue->device->ops.ReadBuffer(queue, source, blocking_copy, sourceOffset,
                                                                        size, dst_ptr, num_events_in_wait_list,
                                                                        event_wait_list, record);
                               });
    // Host memory as the source gets a buffer over it for the device's copy.
    cl_mem temporary = nullptr;
    if (destination && !source) {
        cl_int status = CL_SUCCESS;
        temporary =
            cliCreateHostBuffer(reinterpret_cast<cl_context>(queue->context->handle),
                                CL_MEM_USE_HOST_PTR | CL_MEM_HOST_READ_ONLY, size, const_cast<void*>(src_ptr), &status);
        if (!temporary) return status;
        source = cliMemOf(temporary);
    }
    std::memmove(dst_ptr, src_ptr, size);
    ClMemObject* const held[] = {temporary && !blocking_copy ? cliMemOf(temporary) : nullptr};
    const cl_int status = cliEnqueueIssue(
        queue, CL_COMMAND_SVM_MEMCPY, held, 1, num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
            // Neither side in an allocation: the host copy was all; the
            // command still takes its place in the queue.
            const cl_int copied = queue->device->ops.CopyBuffer(queue, blocking_copy, source, destination, sourceOffset,
                                                                destinationOffset, source ? size : 0,
                                                                num_events_in_wait_list, event_wait_list, record);
            if (copied == CL_SUCCESS && destination) cliMarkWritten(destination);
            return copied;
        });
    // A non-blocking copy's buffer stays with the queue until its finish.
    if (temporary) cliHandleRelease(temporary, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
    return status;
}

cl_int CL_API_CALL clEnqueueSVMMemFill(cl_command_queue command_queue, void* svm_ptr, const void* pattern,
                                       size_t pattern_size, size_t size, cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueSVMMemFill);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, nullptr, 0, CLI_TYPE_MEM, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* allocation = allocationOf(queue, svm_ptr);
    if (!allocation) return cliErrorReturn(CL_INVALID_VALUE);
    const uint64_t offset = allocation->origin;
    if (allocation->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    if (!pattern || pattern_size == 0 || pattern_size > 128 || !powerOfTwo(pattern_size) ||
        reinterpret_cast<uintptr_t>(svm_ptr) % pattern_size || size == 0 || size % pattern_size ||
        !fits(allocation, size))
        return cliErrorReturn(CL_INVALID_VALUE);
    return cliEnqueueIssue(queue, CL_COMMAND_SVM_MEMFILL, nullptr, 0, num_events_in_wait_list, event_wait_list, event,
                           [&](ClEvent* record) {
                               auto* bytes = static_cast<uint8_t*>(svm_ptr);
                               for (size_t at = 0; at < size; at += pattern_size)
                                   std::memcpy(bytes + at, pattern, pattern_size);
                               const cl_int status =
                                   queue->device->ops.WriteBuffer(queue, allocation, CL_FALSE, offset, size, svm_ptr,
                                                                  num_events_in_wait_list, event_wait_list, record);
                               if (status == CL_SUCCESS) cliMarkWritten(allocation);
                               return status;
                           });
}

cl_int CL_API_CALL clEnqueueSVMMap(cl_command_queue command_queue, cl_bool blocking_map, cl_map_flags flags,
                                   void* svm_ptr, size_t size, cl_uint num_events_in_wait_list,
                                   const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueSVMMap);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, nullptr, 0, CLI_TYPE_MEM, blocking_map,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* allocation = allocationOf(queue, svm_ptr);
    if (!allocation) return cliErrorReturn(CL_INVALID_VALUE);
    const uint64_t offset = allocation->origin;
    if (allocation->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    if (size == 0 || !cliValidMapFlags(flags) || !fits(allocation, size)) return cliErrorReturn(CL_INVALID_VALUE);
    if (!cliReserveMapRecord(allocation)) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    return cliEnqueueIssue(
        queue, CL_COMMAND_SVM_MAP, nullptr, 0, num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
            void* mapped = nullptr;
            void* deviceMapping = nullptr;
            const cl_int status =
                queue->device->ops.MapBuffer(queue, allocation, blocking_map, flags, offset, size,
                                             num_events_in_wait_list, event_wait_list, record, &mapped, &deviceMapping);
            if (status != CL_SUCCESS) return status;
            if (flags & CL_MAP_WRITE) cliMarkWritten(allocation);
            ClMapRecord& map = allocation->maps[allocation->mapCount++];
            map = ClMapRecord{};
            map.deviceIndex = queue->deviceIndex;
            map.blocking = blocking_map ? 1 : 0;
            map.mappedPtr = mapped;
            map.deviceMapping = deviceMapping;
            map.offsetOrRowPitch = offset;
            map.sizeOrSlicePitch = size;
            return CL_SUCCESS;
        });
}

cl_int CL_API_CALL clEnqueueSVMUnmap(cl_command_queue command_queue, void* svm_ptr, cl_uint num_events_in_wait_list,
                                     const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueSVMUnmap);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, nullptr, 0, CLI_TYPE_MEM, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* allocation = allocationOf(queue, svm_ptr);
    if (!allocation) return cliErrorReturn(CL_INVALID_VALUE);
    if (allocation->context != queue->context) return cliErrorReturn(CL_INVALID_CONTEXT);
    return cliEnqueueUnmap(queue, allocation, svm_ptr, nullptr, num_events_in_wait_list, event_wait_list, event,
                           CL_COMMAND_SVM_UNMAP);
}

cl_int CL_API_CALL clEnqueueSVMMigrateMem(cl_command_queue command_queue, cl_uint, const void**, const size_t*,
                                          cl_mem_migration_flags, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueSVMMigrateMem);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_mem CL_API_CALL clCreatePipe(cl_context context, cl_mem_flags flags, cl_uint pipe_packet_size,
                                cl_uint pipe_max_packets, const cl_pipe_properties* properties, cl_int* errcode_ret) {
    ClApiFrame frame(clCreatePipe);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    ClContext* owner = cliContextOf(context);
    if ((flags & ~cl_mem_flags(CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS)) || properties)
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    bool sizeFits = pipe_packet_size != 0 && pipe_max_packets != 0;
    for (uint32_t i = 0; i < owner->numDevices && sizeFits; ++i)
        sizeFits = pipe_packet_size <= owner->devices[i].device->pipeMaxPacketSize;
    if (!sizeFits) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_PIPE_SIZE));
    // The pipe's storage is sized in 32 bits.
    const uint64_t bytes = uint64_t(pipe_packet_size) * pipe_max_packets;
    if (bytes > UINT32_MAX) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_PIPE_SIZE));
    ClMemObject* mem = cliMemObjectNew(owner);
    if (!mem) return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    mem->context = owner;
    mem->kind = CLI_TYPE_PIPE;
    mem->flags = flags ? flags : (CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS);
    mem->packetSize = pipe_packet_size;
    mem->maxPackets = pipe_max_packets;
    mem->size = bytes;
    mem->bufferSize = bytes;
    for (uint32_t i = 0; i < owner->numDevices; ++i) {
        const cl_int status = owner->devices[i].device->ops.CreateMemObject(owner, i, mem);
        if (status != CL_SUCCESS) {
            destroyOnDevices(owner, mem, i);
            cliMemObjectFree(mem);
            return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(status));
        }
    }
    mem->handle = cliHandleCreate(mem, CLI_TYPE_PIPE, cliMemObjectDestroy);
    if (!mem->handle) {
        destroyOnDevices(owner, mem, owner->numDevices);
        cliMemObjectFree(mem);
        return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    cliHandleRetainInternal(owner->handle);
    if (errcode_ret) *errcode_ret = CL_SUCCESS;
    return reinterpret_cast<cl_mem>(mem->handle);
}

cl_int CL_API_CALL clGetPipeInfo(cl_mem pipe, cl_pipe_info param_name, size_t param_value_size, void* param_value,
                                 size_t* param_value_size_ret) {
    ClApiFrame frame(clGetPipeInfo);
    if (const cl_int status = cliHandleValidate(pipe, CLI_TYPE_PIPE, CL_INVALID_MEM_OBJECT)) return status;
    const ClMemObject* mem = cliMemOf(pipe);
    cl_uint value = 0;
    if (param_name == CL_PIPE_PACKET_SIZE)
        value = mem->packetSize;
    else if (param_name == CL_PIPE_MAX_PACKETS)
        value = mem->maxPackets;
    else
        return cliErrorReturn(CL_INVALID_VALUE);
    return cliAnswerQuery(&value, sizeof value, param_value_size, param_value, param_value_size_ret);
}

}  // extern "C"
