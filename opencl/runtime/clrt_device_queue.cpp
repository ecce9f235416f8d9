// The device side of command queues: every queue, and every device's
// internal queue, holds one of the device's 128 queue slots. The queue's
// server and its submissions are not built yet, so a queue is its record,
// its slot and its property switches.
#include <cstdlib>

#include "opencl/runtime/clrt_platform.h"

extern "C" {

int32_t clrtAllocQueueSlot(ClDeviceCore* core) {
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof core->queueSlots); ++i) {
        if (!core->queueSlots[i]) {
            core->queueSlots[i] = 1;
            return i;
        }
    }
    return -1;
}

void clrtFreeQueueSlot(ClDeviceCore* core, int32_t slot) {
    if (slot >= 0 && slot < static_cast<int32_t>(sizeof core->queueSlots)) core->queueSlots[slot] = 0;
}

cl_int clrtCreateDeviceQueue(ClDevice* device, ClCommandQueue* queue, ClDeviceQueue** out) {
    ClDeviceCore* core = device->core;
    if (!core) return CL_OUT_OF_HOST_MEMORY;
    auto* deviceQueue = static_cast<ClDeviceQueue*>(std::calloc(1, sizeof(ClDeviceQueue)));
    if (!deviceQueue) return CL_OUT_OF_HOST_MEMORY;
    deviceQueue->clQueue = queue;
    deviceQueue->core = core;
    deviceQueue->slot = clrtAllocQueueSlot(core);
    if (deviceQueue->slot < 0) {
        // Nothing is taken by a queue that found no slot.
        std::free(deviceQueue);
        return CL_OUT_OF_HOST_MEMORY;
    }
    deviceQueue->inOrder = 1;
    if (queue) {
        queue->deviceQueue = deviceQueue;
        clrtSetCommandQueueProperty(queue, queue->properties, CL_TRUE);
    }
    if (out) *out = deviceQueue;
    return CL_SUCCESS;
}

void clrtDestroyDeviceQueue(ClDevice*, ClCommandQueue* queue, ClDeviceQueue* deviceQueue) {
    if (!deviceQueue) return;
    clrtFreeQueueSlot(deviceQueue->core, deviceQueue->slot);
    if (queue) queue->deviceQueue = nullptr;
    std::free(deviceQueue);
}

cl_int clrtCreateCommandQueue(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue) {
    return clrtCreateDeviceQueue(context->devices[deviceIndex].device, queue, nullptr);
}

cl_int clrtDestroyCommandQueue(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue) {
    clrtDestroyDeviceQueue(context->devices[deviceIndex].device, queue, queue->deviceQueue);
    return CL_SUCCESS;
}

cl_int clrtSetCommandQueueProperty(ClCommandQueue* queue, cl_command_queue_properties properties, cl_bool enable) {
    if (enable)
        queue->properties |= properties;
    else
        queue->properties &= ~properties;
    if (ClDeviceQueue* deviceQueue = queue->deviceQueue) {
        deviceQueue->inOrder = (queue->properties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) ? 0 : 1;
        deviceQueue->profiling = (queue->properties & CL_QUEUE_PROFILING_ENABLE) ? 1 : 0;
    }
    return CL_SUCCESS;
}

// A context keeps, per device, a record whose first word is the device's
// internal queue.
cl_int clrtCreateContext(ClContext* context, uint32_t deviceIndex) {
    ClContextDevice& entry = context->devices[deviceIndex];
    auto* state = static_cast<ClContextDeviceRecord*>(std::calloc(1, sizeof(ClContextDeviceRecord)));
    if (!state) return CL_OUT_OF_HOST_MEMORY;
    state->internalQueue = entry.device->core ? entry.device->core->internalQueue : nullptr;
    entry.state = state;
    return CL_SUCCESS;
}

cl_int clrtDestroyContext(ClContext* context, uint32_t deviceIndex) {
    ClContextDevice& entry = context->devices[deviceIndex];
    std::free(entry.state);
    entry.state = nullptr;
    return CL_SUCCESS;
}

cl_int clrtGetContextDeviceQueue(ClCommandRecord* record) {
    const auto* state = static_cast<const ClContextDeviceRecord*>(record->context->devices[record->deviceIndex].state);
    record->deviceQueue = state ? state->internalQueue : nullptr;
    return CL_SUCCESS;
}

}  // extern "C"
