// The device side of events. A command with an event has the GPU write the
// event's start fence before the command and its end fence after it; the
// status follows those fences. On a profiling queue GPU queries time the
// start and the end. Callbacks run on a thread per registration that polls
// the status.
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/services/cm.h"
#include "core/services/svc_sync.h"
#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint32_t kProfilingTimes = 4;  // queued, submitted, started, ended
constexpr uint64_t kStartTarget = 1;
constexpr uint64_t kEndTarget = 2;
enum : uint32_t { kSubmitQuery = 0, kStartQuery = 1, kEndQuery = 2 };

ClDeviceEvent* deviceEventOf(const ClEvent* event) { return static_cast<ClDeviceEvent*>(event->deviceEvent); }

bool queueFailed(const ClEvent* event) {
    const ClDeviceEvent* side = deviceEventOf(event);
    return side && side->queue && clrtQueueCheckWaitedQueues(side->queue);
}

// The command is the one a user event's error holds up in its failed queue,
// or comes after it: it never runs.
bool heldUpByFailure(const ClEvent* event) {
    const ClDeviceEvent* side = deviceEventOf(event);
    if (!queueFailed(event)) return false;
    const uint64_t from = side->queue->failedFrom;
    return from != 0 && side->sequence >= from;
}

// The GPU wrote the command's end fence, and the queue has not failed or a
// user event's error failed it at a later command: it ran, whenever the
// error came and whoever looks first. A queue failed by a refused
// submission alone answers the error for every event not yet seen complete.
bool endedBeforeFailure(const ClEvent* event) {
    ClDeviceEvent* side = deviceEventOf(event);
    if (!side || !side->queue) return false;
    if (queueFailed(event) && (side->queue->failedFrom == 0 || heldUpByFailure(event))) return false;
    return clrtFenceReached(side->queue->server, &side->endFence, side->endTarget);
}

void setStatus(ClEvent* event, int32_t status) {
    pthread_mutex_lock(&event->statusMutex);
    event->status = status;
    pthread_mutex_unlock(&event->statusMutex);
}

// A command seen done: what its queue's done reads staged reaches the host
// memory before anyone sees the command complete.
void setComplete(ClEvent* event) {
    ClDeviceEvent* side = deviceEventOf(event);
    if (side && side->queue) clrtReclaimStagingBuffers(side->queue, 0);
    setStatus(event, CL_COMPLETE);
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

// Callback threads still running, and the unload's word that they stop
// polling: the unload waits for the count to reach zero before it lets go
// of the records, since a thread whose callback released its own event runs
// detached, with nobody left to join it.
std::atomic<uint32_t> g_callbackThreads{0};
std::atomic<bool> g_stopCallbacks{false};

void* callbackThread(void* argument) {
    auto* handle = static_cast<ClObjectHandle*>(argument);
    ClEvent* event = cliEventOf(handle);
    for (uint32_t round = 0; !g_stopCallbacks.load(); ++round) {
        std::vector<DueCallback> due;
        bool pending = false;
        cliApiMutexLock();
        cliEventDevice(event)->ops.UpdateEventStatus(event);
        const int32_t status = cliReadEventStatus(event);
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
    // The thread's last touch of the driver.
    g_callbackThreads.fetch_sub(1);
    return nullptr;
}

// A user event keeps the queue that last waited on it, so that an error
// status set later still finds it, and the place of that queue's first
// command waiting on it, where the error stops the queue; the queue no
// longer keeps the event once it finished or the application let go of it,
// so this makes no cycle.
void setWaitingQueue(ClDeviceEvent* side, ClCommandQueue* queue, uint64_t sequence) {
    ClCommandQueue* previous = side->waitingQueue;
    if (previous == queue) return;
    cliHandleRetainInternal(queue->handle);
    side->waitingQueue = queue;
    side->sequence = sequence;
    if (previous) cliHandleReleaseInternal(previous->handle);
}

ClDeviceEvent* newDeviceEvent() { return static_cast<ClDeviceEvent*>(std::calloc(1, sizeof(ClDeviceEvent))); }

constexpr uint32_t kUserWaitSync = 1;
constexpr uint32_t kGpuSideWait = 1;  // the wait is queued on the GPU

// The GPU-side wait of a command queue on a user event: the queue's own
// context waits, after the commands it already has, for the value the
// event's sync object (on its device's internal queue) reaches when the
// status is set; the kernel holds what the queue submits after it until
// then. A wait the kernel leaves pending (answers 1 to 4) is released when
// the status is set.
void userEventGpuWait(ClDeviceEvent* side, ClCommandQueue* waiting, uint32_t syncIndex) {
    if (!side->userEntries || !waiting->deviceQueue) return;
    ClrtUserEventEntry& entry = side->userEntries[waiting->deviceIndex];
    const ClrtSyncRecord* sync = entry.sync[syncIndex];
    if (!entry.queue || !sync) return;
    ClDeviceQueue* queue = waiting->deviceQueue;
    cmFlush(queue->service, 0);
    __SvcWaitSyncObjectInfoRec wait{};
    wait.count = 1;
    wait.mode = 1;
    wait.handles[0] = sync->handle;
    wait.values[0] = uint64_t(sync->counter) + 1;
    wait.timeout = 0x0FFFFFFFFFFFFFFFull;
    svcWaitSyncObject2(queue->service, &wait);
    if (wait.status >= 1 && wait.status <= 4) {
        entry.waitPending = 1;
        entry.waitSyncIndex = syncIndex;
    }
}

void destroyUserEntry(ClrtUserEventEntry& entry, uint32_t* syncDeviceCount) {
    if (!entry.queue) return;
    bool failed = false;
    for (ClrtSyncRecord*& sync : entry.sync) {
        if (!failed && clrtDestroySyncObject(entry.queue, sync) != CL_SUCCESS) failed = true;
        sync = nullptr;
    }
    entry.queue = nullptr;
    if (!failed && *syncDeviceCount) --*syncDeviceCount;
}

// The profiling block and its three queries, made at the event's first
// profiled command; false when any of them cannot be had.
bool ensureProfiling(ClDeviceQueue* queue, ClDeviceEvent* side) {
    if (!side->profilingTimes) side->profilingTimes = static_cast<uint64_t*>(std::calloc(kProfilingTimes, 8));
    if (!side->profilingTimes) return false;
    for (HWM_QUERY_V7Q*& query : side->profilingQueries) {
        if (!query) query = clrtQueryCreate(queue);
        if (!query) return false;
    }
    return true;
}

void freeProfiling(ClDeviceEvent* side) {
    for (HWM_QUERY_V7Q*& query : side->profilingQueries) {
        clrtQueryDestroy(side->queue, query);
        query = nullptr;
    }
    std::free(side->profilingTimes);
    side->profilingTimes = nullptr;
}

// Waits for the command's end fence. False when there is nothing that will
// ever write it: the command never got its end fence into the commands, or
// the queue failed (a user event's error, or a submission the kernel refused).
bool waitForEnd(ClDeviceEvent* side) {
    ClDeviceQueue* queue = side->queue;
    if (!side->endWritten || !queue) return false;
    CIL2Server_v7q* server = queue->server;
    if (clrtFenceReached(server, &side->endFence, side->endTarget)) return true;
    if (clrtQueueCheckWaitedQueues(queue) || queue->health != 0 || !clrtFlushAndWait(queue)) return false;
    clrtSpinUntilFenceReached(server, &side->endFence, side->endTarget);
    return true;
}

// Fails the queue from the command at sequence on: it waits for a command
// that will never run.
void failQueueFrom(ClDeviceQueue* queue, uint64_t sequence) {
    queue->health = CLRT_QUEUE_FAILED;
    if (!queue->failedFrom || sequence < queue->failedFrom) queue->failedFrom = sequence;
}

bool rememberCrossWait(ClDeviceQueue* queue, ClEvent* waited, uint64_t sequence) {
    auto* node = static_cast<ClrtCrossWait*>(std::malloc(sizeof(ClrtCrossWait)));
    if (!node) return false;
    cliHandleRetainInternal(waited->handle);
    node->event = waited->handle;
    node->sequence = sequence;
    node->next = queue->crossWaits;
    queue->crossWaits = node;
    return true;
}

// The GPU-side wait of a command for an ordinary event of the wait list: the
// queue's own context waits, after the commands it already has, for the
// value the event's end object takes when the GPU runs the event's command
// (which may itself wait behind a user event); what the queue submits after
// the wait runs only then, and the call returns at once. False when the
// event's command cannot be waited for so (no end object, its end never
// written, another device, no room to remember the wait): the host waits
// for it.
bool gpuWaitForEvent(ClCommandQueue* queue, ClEvent* waited, uint64_t sequence) {
    ClDeviceQueue* deviceQueue = queue->deviceQueue;
    ClDeviceEvent* side = deviceEventOf(waited);
    if (!deviceQueue || !side || !side->queue) return false;
    clrtUpdateEventStatus(waited);
    if (cliReadEventStatus(waited) <= 0) return true;
    const ClrtSyncRecord* sync = side->syncObjects[1];
    if (!side->endWritten || !sync || sync->gpuAddress || cliEventDevice(waited) != queue->device) return false;
    // An in-order queue runs its own commands one after another already.
    if (side->queue == deviceQueue && deviceQueue->inOrder) return true;
    if (queueFailed(waited)) {
        // A command its failed queue holds up never runs, nor does this one.
        if (!endedBeforeFailure(waited)) failQueueFrom(deviceQueue, sequence);
        return true;
    }
    cmFlush(deviceQueue->service, 0);
    __SvcWaitSyncObjectInfoRec wait{};
    wait.count = 1;
    wait.mode = kGpuSideWait;
    wait.handles[0] = sync->handle;
    wait.values[0] = sync->value;
    wait.timeout = 0x0FFFFFFFFFFFFFFFull;
    svcWaitSyncObject2(deviceQueue->service, &wait);
    const int32_t status = int32_t(wait.status);
    if (status == QV_WAIT_STATUS_SIGNALED) return true;
    if (status < 1 || status > 4) return false;
    // The wait is queued; a failure of the waited queue must reach this one
    // (without room to remember it, only the waits on this queue's events
    // notice).
    if (side->queue != deviceQueue) rememberCrossWait(deviceQueue, waited, sequence);
    return true;
}

// Before a command: user events of the wait list learn which queue waits on
// them; the GPU waits for the other events of the list (the host where it
// cannot). With an event, a profiling queue takes the queued time, lists the
// event for its submission stamp and ends the start query; then the start
// fence goes in.
void commandBegin(ClCommandQueue* queue, cl_uint count, const cl_event* list, ClEvent* event) {
    ClDeviceQueue* deviceQueue = queue->deviceQueue;
    const uint64_t sequence = deviceQueue ? ++deviceQueue->commandSequence : 0;
    for (cl_uint i = 0; i < count; ++i) {
        ClEvent* waited = cliEventOf(list[i]);
        if (cliIsUserEvent(waited)) {
            if (ClDeviceEvent* side = deviceEventOf(waited)) {
                setWaitingQueue(side, queue, sequence);
                // A status already set opens no gate: complete, nothing
                // to wait for; an error fails the queue (below).
                if (cliReadEventStatus(waited) > 0) userEventGpuWait(side, queue, kUserWaitSync);
            }
        } else if (!gpuWaitForEvent(queue, waited, sequence)) {
            cliEventDevice(waited)->ops.FinishEvent(waited);
        }
    }
    ClDeviceEvent* side = event ? deviceEventOf(event) : nullptr;
    if (!side || !deviceQueue) return;
    side->sequence = sequence;
    if (deviceQueue->profiling && ensureProfiling(deviceQueue, side)) {
        side->profilingTimes[0] = clrtQueryGpuTimestamp(queue->device);
        // Its submission stamps and marks it; without room for that the
        // event simply keeps no submit time.
        clrtQueuePendingEvent(deviceQueue, event->handle);
        clrtQueryEnd(deviceQueue, side->profilingQueries[kStartQuery]);
    }
    clrtWriteFenceValue(deviceQueue->server, &side->startFence, side->startTarget, 0, nullptr);
}

// The end fence with the end object's value on the sync list of the
// submission that carries the fence: the kernel sets the value when the GPU
// runs the command's end, not when the commands are handed over, so that
// another queue's GPU-side wait on it holds that queue's commands until then.
// A full sync list takes the signal from the CPU instead.
bool writeEndWithListedSignal(ClDeviceQueue* deviceQueue, ClDeviceEvent* side, ClrtSyncRecord* sync) {
    uint32_t* w = nullptr;
    CMARG_GETSPACE get{CLRT_FENCE_PACKET_DWORDS, 1, 1, &w, 0};
    if (cmGetSpace(deviceQueue->service, &get) != CORE_OK || !w) return false;
    uint32_t* start = w;
    if (!clrtWriteFenceValue(deviceQueue->server, &side->endFence, side->endTarget, 0, &w)) return false;
    const bool listed = clrtListSyncSignal(deviceQueue, sync, start + CLRT_FENCE_PACKET_VALUE_DWORD) == CL_SUCCESS;
    const CMARG_RELEASESPACE release{0, int64_t(w - start)};
    if (cmReleaseSpace(deviceQueue->service, &release) != CORE_OK) return false;
    side->endWritten = 1;
    if (!listed) {
        clrtSignalSyncObject(deviceQueue, sync);
        return true;
    }
    // Submitted when it ends, as a signal from the CPU would have it.
    clrtFlushAndWait(deviceQueue);
    return true;
}

// After a command: a profiling queue ends the end query; the end fence goes
// in with the signal of the end object.
void commandEndEvent(ClDeviceQueue* deviceQueue, ClEvent* event) {
    ClDeviceEvent* side = deviceEventOf(event);
    if (!side) return;
    if (deviceQueue->profiling && side->profilingTimes && side->profilingQueries[kEndQuery])
        clrtQueryEnd(deviceQueue, side->profilingQueries[kEndQuery]);
    ClrtSyncRecord* sync = side->syncObjects[1];
    if (sync && !sync->gpuAddress) {
        writeEndWithListedSignal(deviceQueue, side, sync);
        return;
    }
    if (!clrtWriteFenceValue(deviceQueue->server, &side->endFence, side->endTarget, 0, nullptr)) return;
    side->endWritten = 1;
    if (sync) clrtSignalSyncObject(deviceQueue, sync);
}

}  // namespace

extern "C" {

uint64_t clrtTicksToNs(const ClDevice* device, uint64_t ticks) {
    const uint64_t ns = static_cast<uint64_t>(std::floor(static_cast<double>(ticks) * device->timestampTickNs));
    const uint64_t r = device->profilingTimerResolution ? device->profilingTimerResolution : 1;
    return (ns + r - 1) / r * r;
}

int clrtQueueCheckWaitedQueues(ClDeviceQueue* queue) {
    // Depth of the chain of queues followed: waits across more queues than
    // this notice their failure one look later (each look fails a queue).
    static thread_local uint32_t depth = 0;
    if (queue->health == CLRT_QUEUE_FAILED) return 1;
    if (!queue->crossWaits || depth >= 8) return 0;
    ++depth;
    for (const ClrtCrossWait* w = queue->crossWaits; w; w = w->next) {
        ClEvent* waited = cliEventOf(w->event);
        const ClDeviceEvent* side = deviceEventOf(waited);
        if (!side || !side->queue || side->queue == queue || !clrtQueueCheckWaitedQueues(side->queue)) continue;
        if (!endedBeforeFailure(waited)) failQueueFrom(queue, w->sequence);
    }
    --depth;
    return queue->health == CLRT_QUEUE_FAILED ? 1 : 0;
}

void clrtReleaseCrossWaits(ClDeviceQueue* queue) {
    // Detached first: a release may end an event, which may free the API
    // mutex for a while.
    ClrtCrossWait* node = queue->crossWaits;
    queue->crossWaits = nullptr;
    while (node) {
        ClrtCrossWait* next = node->next;
        cliHandleReleaseInternal(node->event);
        std::free(node);
        node = next;
    }
}

cl_int clrtCreateEvent(ClContext*, uint32_t, ClEvent* event) {
    ClDeviceQueue* queue = event->queue->deviceQueue;
    if (!queue) return CL_OUT_OF_HOST_MEMORY;
    ClDeviceEvent* side = newDeviceEvent();
    if (!side) return CL_OUT_OF_HOST_MEMORY;
    if (!clrtCreateFenceRecord(queue->server, &side->startFence) ||
        !clrtCreateFenceRecord(queue->server, &side->endFence)) {
        clrtDestroyFenceRecord(queue->server, &side->startFence);
        std::free(side);
        return CL_OUT_OF_HOST_MEMORY;
    }
    side->startTarget = kStartTarget;
    side->endTarget = kEndTarget;
    side->queue = queue;
    // An object the kernel would not make is simply missing: waits then
    // read the end fence.
    for (ClrtSyncRecord*& sync : side->syncObjects)
        if (clrtCreateSyncObject(queue, &sync) != CL_SUCCESS) break;
    event->deviceEvent = side;
    return CL_SUCCESS;
}

cl_int clrtCreateUserEvent(ClContext* context, uint32_t deviceIndex, ClEvent* event) {
    const bool first = !event->deviceEvent;
    if (first) {
        event->deviceEvent = newDeviceEvent();
        if (!event->deviceEvent) return CL_OUT_OF_HOST_MEMORY;
    }
    event->deviceIndex = deviceIndex;
    ClDeviceEvent* side = deviceEventOf(event);
    if (!side->userEntries) {
        side->userEntries =
            static_cast<ClrtUserEventEntry*>(std::calloc(context->numDevices, sizeof(ClrtUserEventEntry)));
        if (!side->userEntries) {
            // The caller undoes only the devices before this one.
            if (first) {
                std::free(side);
                event->deviceEvent = nullptr;
            }
            return CL_OUT_OF_HOST_MEMORY;
        }
        side->syncDeviceCount = 0;
    }
    const auto* record = static_cast<const ClContextDeviceRecord*>(context->devices[deviceIndex].state);
    ClDeviceQueue* queue = record ? record->internalQueue : nullptr;
    if (!queue) return CL_SUCCESS;
    ClrtUserEventEntry& entry = side->userEntries[deviceIndex];
    entry.queue = queue;
    // Objects the kernel would not make leave the device uncounted: waits
    // on the event then start nothing there.
    for (ClrtSyncRecord*& sync : entry.sync) {
        if (clrtCreateSyncObject(queue, &sync) != CL_SUCCESS) {
            for (ClrtSyncRecord*& made : entry.sync) {
                clrtDestroySyncObject(queue, made);
                made = nullptr;
            }
            entry.queue = nullptr;
            return CL_SUCCESS;
        }
    }
    ++side->syncDeviceCount;
    return CL_SUCCESS;
}

cl_int clrtDestroyEvent(ClContext* context, uint32_t deviceIndex, ClEvent* event) {
    joinCallbackThreads(event);
    ClDeviceEvent* side = deviceEventOf(event);
    if (side && cliIsUserEvent(event) && side->userEntries && deviceIndex < context->numDevices)
        destroyUserEntry(side->userEntries[deviceIndex], &side->syncDeviceCount);
    // A user event's side serves every device of the context; the last one frees it.
    if (!side || (cliIsUserEvent(event) && deviceIndex + 1 < context->numDevices)) return CL_SUCCESS;
    std::free(side->userEntries);
    ClCommandQueue* waitingQueue = side->waitingQueue;
    if (!cliIsUserEvent(event) && side->queue) {
        // The event holds its command queue, so the queue's server is still there.
        clrtDestroyFenceRecord(side->queue->server, &side->startFence);
        clrtDestroyFenceRecord(side->queue->server, &side->endFence);
        freeProfiling(side);
        for (ClrtSyncRecord* sync : side->syncObjects)
            if (clrtDestroySyncObject(side->queue, sync) != CL_SUCCESS) break;
    }
    std::free(side);
    event->deviceEvent = nullptr;
    if (waitingQueue) cliHandleReleaseInternal(waitingQueue->handle);
    return CL_SUCCESS;
}

cl_int clrtUpdateEventStatus(ClEvent* event) {
    if (cliIsUserEvent(event)) return CL_SUCCESS;
    const int32_t status = cliReadEventStatus(event);
    if (status <= 0) return CL_SUCCESS;
    // A command that ended before its queue failed is complete, whether or
    // not anyone looked before the failure. The others never run: their
    // events end in an error, so that callbacks waiting for them run (and
    // their threads end).
    if (endedBeforeFailure(event)) {
        setComplete(event);
        return CL_SUCCESS;
    }
    if (queueFailed(event)) {
        setStatus(event, CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
        return CL_SUCCESS;
    }
    ClDeviceEvent* side = deviceEventOf(event);
    if (!side || !side->queue) return CL_SUCCESS;
    if (status > CL_RUNNING && clrtFenceReached(side->queue->server, &side->startFence, side->startTarget))
        setStatus(event, CL_RUNNING);
    return CL_SUCCESS;
}

cl_int clrtFinishEvent(ClEvent* event) {
    if (cliIsUserEvent(event) || cliReadEventStatus(event) <= 0) return CL_SUCCESS;
    ClDeviceEvent* side = deviceEventOf(event);
    // The kernel's object once it was signalled, and the end fence too: a
    // signal from the CPU says only that the commands were submitted.
    if (side && side->endWritten && side->syncObjects[1]) clrtWaitSyncObject(side->queue, side->syncObjects[1]);
    if (side) waitForEnd(side);
    setComplete(event);
    return CL_SUCCESS;
}

cl_int clrtWaitForEvent(cl_event handle) {
    ClEvent* event = cliEventOf(handle);
    if (cliIsUserEvent(event)) return CL_SUCCESS;
    const int32_t status = cliReadEventStatus(event);
    if (status < 0) return CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST;
    if (status == CL_COMPLETE) return CL_SUCCESS;
    if (endedBeforeFailure(event)) {
        setComplete(event);
        return CL_SUCCESS;
    }
    if (queueFailed(event)) return CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST;
    ClDeviceEvent* side = deviceEventOf(event);
    if (side) waitForEnd(side);
    // The wait above ends early only when nothing will ever write the fence.
    if (queueFailed(event)) return CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST;
    setComplete(event);
    return CL_SUCCESS;
}

cl_int clrtGetEventProfilingInfo(ClEvent* event, cl_profiling_info param, cl_ulong* value) {
    ClDeviceEvent* side = deviceEventOf(event);
    if (!side || !side->profilingTimes) return CL_PROFILING_INFO_NOT_AVAILABLE;
    if (param < CL_PROFILING_COMMAND_QUEUED || param > CL_PROFILING_COMMAND_END) {
        *value = 0;
        return CL_SUCCESS;
    }
    const uint32_t which = param - CL_PROFILING_COMMAND_QUEUED;
    uint64_t* times = side->profilingTimes;
    // A time not known yet is read from its query once the event got that
    // far: submitted for the submit time, running for the start, complete
    // for the end.
    if (times[which] == 0 && which > 0) {
        clrtUpdateEventStatus(event);
        const int32_t reachedBy[] = {0, CL_SUBMITTED, CL_RUNNING, CL_COMPLETE};
        const int32_t status = cliReadEventStatus(event);
        if (status < 0 || status > reachedBy[which]) return CL_PROFILING_INFO_NOT_AVAILABLE;
        HWM_QUERY_V7Q* query = side->profilingQueries[which - 1];
        if (query) times[which] = clrtQueryGetData(side->queue, query);
    }
    *value = clrtTicksToNs(cliEventDevice(event), times[which]);
    return CL_SUCCESS;
}

cl_int clrtCommandBegin(ClCommandQueue* queue, ClDeviceQueue*, cl_bool blocking, cl_uint count, const cl_event* list,
                        ClEvent* event) {
    // A blocking command behind an unset user event (of its own wait list or
    // an earlier command's) waits for the status before it moves anything:
    // the GPU holds what comes after the event's wait until then.
    if (blocking) cliQueueAwaitUserEvents(queue, count, list);
    commandBegin(queue, count, list, event);
    return CL_SUCCESS;
}

cl_int clrtCommandEnd(ClCommandQueue*, ClDeviceQueue* deviceQueue, cl_bool blocking, cl_uint, const cl_event*,
                      ClEvent* event) {
    if (!deviceQueue) return CL_SUCCESS;
    // The end fence goes before the queue fence of a blocking command, so
    // that the command's event is complete once the call returns.
    if (event) commandEndEvent(deviceQueue, event);
    if (blocking) {
        // A blocking command whose fence could not go in has not run.
        const int fenced = clrtQueueEmitFence(deviceQueue);
        clrtQueueWaitFence(deviceQueue);
        if (!fenced) return CL_OUT_OF_RESOURCES;
    } else if (deviceQueue->inOrder) {
        clrtQueueBarrier(deviceQueue);
    }
    return CL_SUCCESS;
}

cl_int clrtEnqueueMarker(ClCommandQueue* queue, ClEvent* event) {
    clrtCommandBegin(queue, queue->deviceQueue, CL_FALSE, 0, nullptr, event);
    clrtCommandEnd(queue, queue->deviceQueue, CL_FALSE, 0, nullptr, event);
    return CL_SUCCESS;
}

cl_int clrtEnqueueWaitForEvents(ClCommandQueue* queue, cl_uint count, const cl_event* list) {
    clrtCommandBegin(queue, queue->deviceQueue, CL_FALSE, count, list, nullptr);
    clrtCommandEnd(queue, queue->deviceQueue, CL_FALSE, count, list, nullptr);
    return CL_SUCCESS;
}

cl_int clrtEnqueueBarrier(ClCommandQueue* queue) {
    if (queue->deviceQueue) clrtQueueBarrier(queue->deviceQueue);
    return CL_SUCCESS;
}

cl_int clrtEnqueueBarrierWithWaitList(ClCommandQueue* queue, cl_uint count, const cl_event* list, ClEvent* event) {
    clrtCommandBegin(queue, queue->deviceQueue, CL_FALSE, count, list, event);
    clrtCommandEnd(queue, queue->deviceQueue, CL_FALSE, count, list, event);
    return CL_SUCCESS;
}

void* clrtGetEventFenceInfo(cl_event handle) {
    auto* h = reinterpret_cast<ClObjectHandle*>(handle);
    if (!h || !h->impl) return nullptr;
    const ClDeviceEvent* side = deviceEventOf(cliEventOf(h));
    if (!side || cliIsUserEvent(cliEventOf(h))) return nullptr;
    auto* info = static_cast<ClrtEventFenceInfo*>(std::calloc(1, sizeof(ClrtEventFenceInfo)));
    if (!info) return nullptr;
    if (const ClrtSyncRecord* sync = side->syncObjects[1]) {
        info->kind = 1;
        info->syncHandle = sync->handle;
        info->syncCounter = sync->counter;
        info->syncGpuAddress = sync->gpuAddress;
        info->syncValue = sync->value;
    }
    info->endTarget = side->endTarget;
    info->endFenceAllocation = side->endFence.allocation.hAllocation;
    info->endFenceCpu = reinterpret_cast<uint64_t>(side->endFence.cpu);
    return info;
}

cl_int clrtSetUserEventStatus(ClEvent* event, uint32_t deviceIndex) {
    ClDeviceEvent* side = deviceEventOf(event);
    if (!side) return CL_SUCCESS;
    // An error fails the queue that waits on the event: its waits end. The
    // kernel-side wait is left as it is.
    if (side->waitingQueue && cliReadEventStatus(event) < 0) {
        if (ClDeviceQueue* failed = side->waitingQueue->deviceQueue) {
            failed->health = CLRT_QUEUE_FAILED;
            if (!failed->failedFrom || side->sequence < failed->failedFrom) failed->failedFrom = side->sequence;
        }
        return CL_SUCCESS;
    }
    if (!side->userEntries) return CL_SUCCESS;
    ClrtUserEventEntry& entry = side->userEntries[deviceIndex];
    if (!entry.waitPending || !entry.queue) return CL_SUCCESS;
    // A signal that fails leaves the wait pending. One the GPU writes goes
    // out with the internal queue's commands at once.
    if (clrtSignalSyncObject(entry.queue, entry.sync[entry.waitSyncIndex]) != CL_SUCCESS) return CL_INVALID_OPERATION;
    cmFlush(entry.queue->service, 0);
    entry.waitPending = 0;
    return CL_SUCCESS;
}

cl_int clrtSetEventCallback(cl_event handle) {
    auto* h = reinterpret_cast<ClObjectHandle*>(handle);
    if (!h || !h->impl) return CL_SUCCESS;
    ClEvent* event = cliEventOf(h);
    if (event->callbackThreadCount >= CLI_EVENT_CALLBACK_THREADS) return CL_OUT_OF_HOST_MEMORY;
    // The thread's reference keeps the event until its callbacks have run.
    cliHandleRetainInternal(h);
    pthread_t thread;
    g_callbackThreads.fetch_add(1);
    // No thread, no callback: the registration fails.
    if (pthread_create(&thread, nullptr, callbackThread, h) != 0) {
        g_callbackThreads.fetch_sub(1);
        cliHandleReleaseInternal(h);
        return CL_OUT_OF_HOST_MEMORY;
    }
    event->callbackThreads[event->callbackThreadCount++] = thread;
    event->callbacksStarted = 1;
    return CL_SUCCESS;
}

void clrtStopCallbackThreads(void) {
    // Callbacks already called run to their end; a thread still waiting for
    // a status stops at its next look.
    g_stopCallbacks.store(true);
    while (g_callbackThreads.load() != 0) {
        const timespec pause{0, 200 * 1000};
        nanosleep(&pause, nullptr);
    }
    g_stopCallbacks.store(false);
}

}  // extern "C"
