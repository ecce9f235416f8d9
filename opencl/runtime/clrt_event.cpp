// The device side of events. Commands carry no fences of their own yet, so a
// command is complete once its queue has been flushed, unless the queue
// failed; profiling times come from the GPU clock, which reads 0 for now.
// Callbacks run on a thread per registration that polls the status.
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint32_t kProfilingTimes = 4;  // queued, submitted, started, ended

ClEvent* eventOf(const void* handle) { return static_cast<ClEvent*>(static_cast<const ClObjectHandle*>(handle)->impl); }
ClDeviceEvent* deviceEventOf(const ClEvent* event) { return static_cast<ClDeviceEvent*>(event->deviceEvent); }
bool isUserEvent(const ClEvent* event) { return event->commandType == CL_COMMAND_USER; }

ClDevice* deviceOf(const ClEvent* event) {
    if (event->queue) return event->queue->device;
    return event->context->devices[event->deviceIndex].device;
}

bool queueFailed(const ClEvent* event) {
    const ClDeviceEvent* side = deviceEventOf(event);
    return side && side->queue && side->queue->health == CLRT_QUEUE_FAILED;
}

void setStatus(ClEvent* event, int32_t status) {
    pthread_mutex_lock(&event->statusMutex);
    event->status = status;
    pthread_mutex_unlock(&event->statusMutex);
}

int32_t readStatus(ClEvent* event) {
    pthread_mutex_lock(&event->statusMutex);
    const int32_t status = event->status;
    pthread_mutex_unlock(&event->statusMutex);
    return status;
}

// Joins the event's callback threads with the API mutex free (they take it
// to poll). A callback that let go of its own event runs this on its own
// thread, which is detached instead.
void joinCallbackThreads(ClEvent* event) {
    if (!event->callbacksStarted) return;
    const bool held = cliApiMutexHeld() != 0;
    if (held) cliApiMutexUnlock();
    const pthread_t self = pthread_self();
    for (uint32_t i = 0; i < event->callbackThreadCount; ++i) {
        if (pthread_equal(event->callbackThreads[i], self))
            pthread_detach(self);
        else
            pthread_join(event->callbackThreads[i], nullptr);
    }
    if (held) cliApiMutexLock();
    event->callbackThreadCount = 0;
    event->callbacksStarted = 0;
}

struct DueCallback {
    void(CL_CALLBACK* function)(cl_event, cl_int, void*);
    cl_int status;
    void* userData;
};

void* callbackThread(void* argument) {
    auto* handle = static_cast<ClObjectHandle*>(argument);
    ClEvent* event = eventOf(handle);
    for (uint32_t round = 0;; ++round) {
        std::vector<DueCallback> due;
        bool pending = false;
        cliApiMutexLock();
        deviceOf(event)->ops.UpdateEventStatus(event);
        const int32_t status = readStatus(event);
        for (ClEventCallback* node = event->callbacks; node; node = node->next) {
            if (node->done) continue;
            const bool reached = status < 0 || (status <= CL_SUBMITTED && static_cast<int32_t>(node->type) >= status);
            if (!reached) {
                pending = true;
                continue;
            }
            node->done = 1;
            due.push_back({node->function, status < 0 ? status : static_cast<cl_int>(node->type), node->userData});
        }
        cliApiMutexUnlock();
        // The application's functions run with no lock held: they may call
        // the API, even to release this event.
        for (const DueCallback& c : due) c.function(reinterpret_cast<cl_event>(handle), c.status, c.userData);
        if (!pending) break;
        if (round >= 16) {
            const timespec pause{0, 200 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    cliApiMutexLock();
    cliHandleReleaseInternal(handle);
    cliApiMutexUnlock();
    return nullptr;
}

// A user event keeps the queue that last waited on it, so that an error
// status set later still finds it; the queue no longer keeps the event once
// it finished or the application let go of it, so this makes no cycle.
void setWaitingQueue(ClDeviceEvent* side, ClCommandQueue* queue) {
    ClCommandQueue* previous = side->waitingQueue;
    if (previous == queue) return;
    cliHandleRetainInternal(queue->handle);
    side->waitingQueue = queue;
    if (previous) cliHandleReleaseInternal(previous->handle);
}

ClDeviceEvent* newDeviceEvent() { return static_cast<ClDeviceEvent*>(std::calloc(1, sizeof(ClDeviceEvent))); }

// Before a command: user events of the wait list learn which queue waits on
// them; the host waits for every other event of the list. With an event on
// a profiling queue, the queued time is taken.
void commandBegin(ClCommandQueue* queue, cl_uint count, const cl_event* list, ClEvent* event) {
    for (cl_uint i = 0; i < count; ++i) {
        ClEvent* waited = eventOf(list[i]);
        if (isUserEvent(waited)) {
            if (ClDeviceEvent* side = deviceEventOf(waited)) setWaitingQueue(side, queue);
        } else {
            deviceOf(waited)->ops.FinishEvent(waited);
        }
    }
    ClDeviceQueue* deviceQueue = queue->deviceQueue;
    if (!event || !deviceQueue || !deviceQueue->profiling) return;
    ClDeviceEvent* side = deviceEventOf(event);
    if (!side->profilingTimes) side->profilingTimes = static_cast<uint64_t*>(std::calloc(kProfilingTimes, 8));
    if (!side->profilingTimes) return;
    side->profilingTimes[0] = clrtQueryGpuTimestamp(queue->device);
    // Its submission stamps and marks it; without room for that the event
    // simply keeps no submit time.
    clrtQueuePendingEvent(deviceQueue, event->handle);
}

}  // namespace

extern "C" {

uint64_t clrtTicksToNs(const ClDevice* device, uint64_t ticks) {
    const uint64_t ns = static_cast<uint64_t>(std::floor(static_cast<double>(ticks) * device->timestampTickNs));
    const uint64_t r = device->profilingTimerResolution ? device->profilingTimerResolution : 1;
    return (ns + r - 1) / r * r;
}

cl_int clrtCreateEvent(ClContext*, uint32_t, ClEvent* event) {
    ClDeviceEvent* side = newDeviceEvent();
    if (!side) return CL_OUT_OF_HOST_MEMORY;
    side->queue = event->queue->deviceQueue;
    event->deviceEvent = side;
    return CL_SUCCESS;
}

cl_int clrtCreateUserEvent(ClContext*, uint32_t deviceIndex, ClEvent* event) {
    if (!event->deviceEvent) {
        event->deviceEvent = newDeviceEvent();
        if (!event->deviceEvent) return CL_OUT_OF_HOST_MEMORY;
    }
    event->deviceIndex = deviceIndex;
    return CL_SUCCESS;
}

cl_int clrtDestroyEvent(ClContext* context, uint32_t deviceIndex, ClEvent* event) {
    joinCallbackThreads(event);
    ClDeviceEvent* side = deviceEventOf(event);
    // A user event's side serves every device of the context; the last one frees it.
    if (!side || (isUserEvent(event) && deviceIndex + 1 < context->numDevices)) return CL_SUCCESS;
    ClCommandQueue* waitingQueue = side->waitingQueue;
    std::free(side->profilingTimes);
    std::free(side);
    event->deviceEvent = nullptr;
    if (waitingQueue) cliHandleReleaseInternal(waitingQueue->handle);
    return CL_SUCCESS;
}

cl_int clrtUpdateEventStatus(ClEvent* event) {
    if (isUserEvent(event)) return CL_SUCCESS;
    const int32_t status = readStatus(event);
    if (status <= 0) return CL_SUCCESS;
    // A failed queue runs none of its commands: their events end in an error,
    // so that callbacks waiting for them run (and their threads end).
    if (queueFailed(event))
        setStatus(event, CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
    else if (status <= CL_SUBMITTED)
        setStatus(event, CL_COMPLETE);
    return CL_SUCCESS;
}

cl_int clrtFinishEvent(ClEvent* event) {
    if (isUserEvent(event) || readStatus(event) <= 0) return CL_SUCCESS;
    setStatus(event, CL_COMPLETE);
    return CL_SUCCESS;
}

cl_int clrtWaitForEvent(cl_event handle) {
    ClEvent* event = eventOf(handle);
    if (isUserEvent(event)) return CL_SUCCESS;
    clrtUpdateEventStatus(event);
    const int32_t status = readStatus(event);
    if (status < 0) return CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST;
    setStatus(event, CL_COMPLETE);
    return CL_SUCCESS;
}

cl_int clrtGetEventProfilingInfo(ClEvent* event, cl_profiling_info param, cl_ulong* value) {
    const ClDeviceEvent* side = deviceEventOf(event);
    if (!side || !side->profilingTimes) return CL_PROFILING_INFO_NOT_AVAILABLE;
    if (param < CL_PROFILING_COMMAND_QUEUED || param > CL_PROFILING_COMMAND_END) {
        *value = 0;
        return CL_SUCCESS;
    }
    uint64_t* times = side->profilingTimes;
    // Until commands carry start and end fences, a completed command's
    // start is its submission and its end the GPU time when its
    // completion is first asked about.
    if (param >= CL_PROFILING_COMMAND_START && times[3] == 0 && readStatus(event) == CL_COMPLETE) {
        times[2] = times[1];
        const uint64_t now = clrtQueryGpuTimestamp(deviceOf(event));
        times[3] = now > times[2] ? now : times[2];
    }
    *value = clrtTicksToNs(deviceOf(event), times[param - CL_PROFILING_COMMAND_QUEUED]);
    return CL_SUCCESS;
}

cl_int clrtCommandBegin(ClCommandQueue* queue, ClDeviceQueue*, cl_bool, cl_uint count, const cl_event* list,
                        ClEvent* event) {
    commandBegin(queue, count, list, event);
    return CL_SUCCESS;
}

cl_int clrtCommandEnd(ClCommandQueue*, ClDeviceQueue* deviceQueue, cl_bool blocking, cl_uint, const cl_event*,
                      ClEvent*) {
    if (!deviceQueue) return CL_SUCCESS;
    if (blocking) {
        clrtQueueEmitFence(deviceQueue);
        clrtQueueWaitFence(deviceQueue);
    } else if (deviceQueue->inOrder) {
        clrtQueueBarrier(deviceQueue);
    }
    return CL_SUCCESS;
}

cl_int clrtEnqueueMarker(ClCommandQueue* queue, ClEvent* event) {
    commandBegin(queue, 0, nullptr, event);
    return CL_SUCCESS;
}

cl_int clrtEnqueueWaitForEvents(ClCommandQueue* queue, cl_uint count, const cl_event* list) {
    commandBegin(queue, count, list, nullptr);
    return CL_SUCCESS;
}

cl_int clrtEnqueueBarrier(ClCommandQueue*) { return CL_SUCCESS; }

cl_int clrtEnqueueBarrierWithWaitList(ClCommandQueue* queue, cl_uint count, const cl_event* list, ClEvent* event) {
    commandBegin(queue, count, list, event);
    return CL_SUCCESS;
}

cl_int clrtSetUserEventStatus(ClEvent* event, uint32_t) {
    ClDeviceEvent* side = deviceEventOf(event);
    // An error fails the queue that waits on the event: its waits end.
    if (side && side->waitingQueue && readStatus(event) < 0 && side->waitingQueue->deviceQueue)
        side->waitingQueue->deviceQueue->health = CLRT_QUEUE_FAILED;
    return CL_SUCCESS;
}

cl_int clrtSetEventCallback(cl_event handle) {
    auto* h = reinterpret_cast<ClObjectHandle*>(handle);
    if (!h || !h->impl) return CL_SUCCESS;
    ClEvent* event = eventOf(h);
    // The thread's reference keeps the event until its callbacks have run.
    cliHandleRetainInternal(h);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, callbackThread, h) != 0) {
        cliHandleReleaseInternal(h);
        return CL_SUCCESS;
    }
    event->callbackThreads[event->callbackThreadCount++] = thread;
    event->callbacksStarted = 1;
    return CL_SUCCESS;
}

}  // extern "C"
