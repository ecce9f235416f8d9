// The device side of command queues: every queue, and every device's
// internal queue, holds one of the device's 128 queue slots and owns a core
// server over a service context of its own; the property switches; the
// context's record of each of its devices.
#include <cstdlib>
#include <cstring>

#include "core/server/server_create.h"
#include "core/services/cm.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

void freeQueueRecord(ClDeviceQueue* deviceQueue) {
    std::free(deviceQueue->server);
    std::free(deviceQueue);
}

}  // namespace

extern "C" {

int32_t clrtAllocQueueSlot(ClDeviceCore* core) {
    // A context's private copy of the device takes its slots from the
    // platform's device, so that no slot is handed out twice.
    if (core->device && core->device->core) core = core->device->core;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof core->queueSlots); ++i) {
        if (!core->queueSlots[i]) {
            core->queueSlots[i] = 1;
            return i;
        }
    }
    return -1;
}

void clrtFreeQueueSlot(ClDeviceCore* core, int32_t slot) {
    if (core->device && core->device->core) core = core->device->core;
    if (slot >= 0 && slot < static_cast<int32_t>(sizeof core->queueSlots)) core->queueSlots[slot] = 0;
}

cl_int clrtCreateDeviceQueue(ClDevice* device, ClCommandQueue* queue, ClDeviceQueue** out) {
    ClDeviceCore* core = device->core;
    if (!core) return CL_OUT_OF_HOST_MEMORY;
    auto* deviceQueue = static_cast<ClDeviceQueue*>(std::calloc(1, sizeof(ClDeviceQueue)));
    if (!deviceQueue) return CL_OUT_OF_HOST_MEMORY;
    deviceQueue->clQueue = queue;
    deviceQueue->core = core;
    deviceQueue->regWriteCursor = deviceQueue->regWrites;
    deviceQueue->contextId = -1;
    deviceQueue->inOrder = 1;

    // The server record is as large as the core's server says.
    const size_t serverBytes = (CalcServerSize_v7q(nullptr) + 63) / 64 * 64;
    deviceQueue->server = static_cast<CIL2Server_v7q*>(std::aligned_alloc(64, serverBytes));
    if (!deviceQueue->server) {
        std::free(deviceQueue);
        return CL_OUT_OF_HOST_MEMORY;
    }
    std::memset(static_cast<void*>(deviceQueue->server), 0, serverBytes);

    deviceQueue->slot = clrtAllocQueueSlot(core);
    if (deviceQueue->slot < 0) {
        // Nothing is taken by a queue that found no slot.
        freeQueueRecord(deviceQueue);
        return CL_OUT_OF_HOST_MEMORY;
    }
    if (!clrtCreateServiceContext(device, deviceQueue, deviceQueue->slot)) {
        clrtFreeQueueSlot(core, deviceQueue->slot);
        freeQueueRecord(deviceQueue);
        return CL_OUT_OF_HOST_MEMORY;
    }
    if (!clrtCreateServer(deviceQueue)) {
        // Whatever the server got before it failed goes with it.
        clrtDestroyServer(deviceQueue);
        clrtFreeQueueSlot(core, deviceQueue->slot);
        clrtDestroyServiceContext(deviceQueue);
        freeQueueRecord(deviceQueue);
        return CL_OUT_OF_HOST_MEMORY;
    }

    if (queue) {
        if (core->internalQueue)
            deviceQueue->server->options.UseCPUBlt = core->internalQueue->server->options.UseCPUBlt;
        queue->deviceQueue = deviceQueue;
        clrtSetCommandQueueProperty(queue, queue->properties, CL_TRUE);
    }
    if (out) *out = deviceQueue;
    return CL_SUCCESS;
}

void clrtDestroyDeviceQueue(ClDevice*, ClCommandQueue* queue, ClDeviceQueue* deviceQueue) {
    if (!deviceQueue) return;
    clrtQueueEmitFence(deviceQueue);
    clrtQueueWaitFence(deviceQueue);
    clrtDropPendingEvents(deviceQueue);
    clrtReleaseCrossWaits(deviceQueue);
    clrtDestroyServer(deviceQueue);
    clrtFreeQueueSlot(deviceQueue->core, deviceQueue->slot);
    clrtDestroyServiceContext(deviceQueue);
    if (queue) queue->deviceQueue = nullptr;
    freeQueueRecord(deviceQueue);
}

cl_int clrtCreateCommandQueue(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue) {
    return clrtCreateDeviceQueue(context->devices[deviceIndex].device, queue, nullptr);
}

cl_int clrtDestroyCommandQueue(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue) {
    clrtDestroyDeviceQueue(context->devices[deviceIndex].device, queue, queue->deviceQueue);
    return CL_SUCCESS;
}

cl_int clrtSetCommandQueueProperty(ClCommandQueue* queue, cl_command_queue_properties properties, cl_bool enable) {
    ClDeviceQueue* deviceQueue = queue->deviceQueue;
    if (deviceQueue) {
        // What the queue ran under its old switches is done first.
        clrtQueueEmitFence(deviceQueue);
        clrtQueueWaitFence(deviceQueue);
        const bool outOfOrder = (queue->properties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) != 0;
        if (outOfOrder != (enable != CL_FALSE) ||
            (queue->properties & (CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_PROFILING_ENABLE)))
            clrtFlushAndWait(deviceQueue);
    }
    if (enable)
        queue->properties |= properties;
    else
        queue->properties &= ~properties;
    if (deviceQueue) {
        deviceQueue->inOrder = (queue->properties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) ? 0 : 1;
        deviceQueue->profiling = (queue->properties & CL_QUEUE_PROFILING_ENABLE) ? 1 : 0;
    }
    return CL_SUCCESS;
}

}  // extern "C"

namespace {

// A context that shares with GL asks the GL implementation which device
// its GL context runs on; on the same adapter the context gets a private
// copy of the platform's device (with a core of its own holding the GL
// side's adapter description) in its entry, and keeps the GL share handle.
cl_int shareWithGL(ClContext* context, ClContextDevice& entry) {
    const ClGLInterface* gl = context->glInterface;
    if (!gl->getDeviceInfo) return CL_INVALID_OPERATION;
    ClGLDeviceInfoRequest request{context->eglDisplay, context->glContext, nullptr, nullptr, nullptr};
    switch (gl->getDeviceInfo(&request)) {
    case 0: break;
    case 3: return CL_OUT_OF_HOST_MEMORY;
    case 7: return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    default: return CL_INVALID_OPERATION;
    }
    ClDevice* platform = entry.device;
    if (!request.adapterInfo || !platform->core) return CL_INVALID_OPERATION;
    auto* copy = static_cast<ClrtContextDevice*>(std::calloc(1, sizeof(ClrtContextDevice)));
    if (!copy) return CL_OUT_OF_HOST_MEMORY;
    copy->device.core = &copy->core;
    std::memcpy(&copy->core.adapterInfo, request.adapterInfo, CLRT_ADAPTER_INFO_BYTES);
    if (!clrtSameAdapter(platform, &copy->device)) {
        std::free(copy);
        return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    }
    context->glShareHandle = request.shareHandle;
    copy->device = *platform;
    copy->core = *platform->core;
    copy->device.core = &copy->core;
    copy->device.contextOwned = 1;
    std::memcpy(&copy->core.adapterInfo, request.adapterInfo, CLRT_ADAPTER_INFO_BYTES);
    entry.device = &copy->device;
    return CL_SUCCESS;
}

// The entry's device back to the platform's, its private copy freed.
void dropPrivateCopy(ClContextDevice& entry) {
    if (!entry.device || entry.device->contextOwned != 1) return;
    auto* copy = reinterpret_cast<ClrtContextDevice*>(entry.device);
    entry.device = copy->core.device;
    std::free(copy);
}

}  // namespace

extern "C" {

// A context keeps, per device, a record whose first word is the device's
// internal queue, with the pipe-information buffer its pipes are entered in.
// When the record cannot be made, a private copy of the device made for GL
// sharing goes again and the entry names the platform's device.
cl_int clrtCreateContext(ClContext* context, uint32_t deviceIndex) {
    ClContextDevice& entry = context->devices[deviceIndex];
    if (context->glInterface) {
        if (const cl_int status = shareWithGL(context, entry)) return status;
    }
    auto* state = static_cast<ClContextDeviceRecord*>(std::calloc(1, sizeof(ClContextDeviceRecord)));
    if (!state) {
        dropPrivateCopy(entry);
        return CL_OUT_OF_HOST_MEMORY;
    }
    state->internalQueue = entry.device->core ? entry.device->core->internalQueue : nullptr;
    if (state->internalQueue) {
        state->pipeInfo = clrtCreatePipeInfoBuffer(state->internalQueue, entry.device->maxPipeArgs);
        if (!state->pipeInfo) {
            // Nothing of the context's record is left behind.
            std::free(state);
            dropPrivateCopy(entry);
            return CL_OUT_OF_HOST_MEMORY;
        }
    }
    entry.state = state;
    return CL_SUCCESS;
}

cl_int clrtDestroyContext(ClContext* context, uint32_t deviceIndex) {
    ClContextDevice& entry = context->devices[deviceIndex];
    auto* state = static_cast<ClContextDeviceRecord*>(entry.state);
    if (state && state->pipeInfo) clrtDestroyDeviceMem(state->internalQueue->server, state->pipeInfo);
    std::free(state);
    entry.state = nullptr;
    dropPrivateCopy(entry);
    return CL_SUCCESS;
}

cl_int clrtGetContextDeviceQueue(ClCommandRecord* record) {
    const auto* state = static_cast<const ClContextDeviceRecord*>(record->context->devices[record->deviceIndex].state);
    record->deviceQueue = state ? state->internalQueue : nullptr;
    return CL_SUCCESS;
}

}  // extern "C"
