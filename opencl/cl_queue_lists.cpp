// The two lists of a command queue: the events enqueued since the last
// flush, which become submitted when the queue is flushed, and the objects
// its commands use, which stay alive until a finish proves the commands done
// or the application lets go of the queue.
//
// The events a queue makes hold the queue in turn, so a queue that kept them
// until its own destruction would never be destroyed: letting go of the held
// objects at those two points is what breaks the cycle.
#include <time.h>

#include <cstdlib>

#include "opencl/cl_api.h"

namespace {

// Queues the application let go of while an unset user event held their
// commands, one internal reference each.
ClHandleNode* g_deferredQueues = nullptr;

// An unset user event among the queue's held objects (the wait lists of its
// commands) or in the wait list given, or behind an event of another queue
// found there that is not complete yet: the GPU holds that queue's commands
// behind its own waits, and this queue's behind them.
bool gatedByUserEvent(const ClCommandQueue* queue, cl_uint count = 0, const cl_event* list = nullptr) {
    constexpr size_t kQueuesFollowed = 16;
    const ClCommandQueue* queues[kQueuesFollowed] = {queue};
    size_t found = 1;
    // True for an unset user event; an ordinary event of a queue not seen
    // yet that has not completed adds its queue to those looked at.
    const auto gates = [&](const ClObjectHandle* h) {
        if (!h || !(h->typeBits & CLI_TYPE_EVENT) || !h->impl) return false;
        ClEvent* event = cliEventOf(h);
        if (cliIsUserEvent(event)) return cliReadEventStatus(event) > 0;
        if (!event->queue || found == kQueuesFollowed) return false;
        for (size_t i = 0; i < found; ++i)
            if (queues[i] == event->queue) return false;
        if (cliReadEventStatus(event) <= 0) return false;
        event->queue->device->ops.UpdateEventStatus(event);
        if (cliReadEventStatus(event) <= 0) return false;
        queues[found++] = event->queue;
        return false;
    };
    for (cl_uint i = 0; list && i < count; ++i)
        if (gates(reinterpret_cast<const ClObjectHandle*>(list[i]))) return true;
    for (size_t q = 0; q < found; ++q)
        for (const ClHandleNode* node = queues[q]->heldObjects; node; node = node->next)
            if (gates(node->handle)) return true;
    return false;
}

bool push(ClHandleNode** head, ClObjectHandle* handle) {
    auto* node = static_cast<ClHandleNode*>(std::malloc(sizeof(ClHandleNode)));
    if (!node) return false;
    node->handle = handle;
    node->next = *head;
    *head = node;
    return true;
}

}  // namespace

extern "C" {

cl_int cliQueueTrackEvent(ClCommandQueue* queue, ClObjectHandle* event) {
    return push(&queue->submittedEvents, event) ? CL_SUCCESS : cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
}

cl_int cliQueueHoldObject(ClCommandQueue* queue, ClObjectHandle* handle) {
    if (!push(&queue->heldObjects, handle)) {
        // Without room to remember the object, let the queue finish with it.
        queue->device->ops.Finish(queue);
        return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    }
    cliHandleRetainInternal(handle);
    return CL_SUCCESS;
}

cl_int cliQueueHoldList(ClCommandQueue* queue, cl_uint count, const void* const* handles) {
    for (cl_uint i = 0; i < count; ++i)
        if (const cl_int status =
                cliQueueHoldObject(queue, static_cast<ClObjectHandle*>(const_cast<void*>(handles[i]))))
            return status;
    return CL_SUCCESS;
}

void cliQueueMarkSubmitted(ClCommandQueue* queue) {
    ClHandleNode* node = queue->submittedEvents;
    queue->submittedEvents = nullptr;
    while (node) {
        ClObjectHandle* h = node->handle;
        // A tracked event is also held until this point, so it is still
        // there even when the application released it; its callbacks and
        // the waits of other commands still need it to move on.
        if ((h->typeBits & CLI_TYPE_EVENT) && h->refCount > 0) {
            auto* event = static_cast<ClEvent*>(h->impl);
            pthread_mutex_lock(&event->statusMutex);
            if (event->status == CL_QUEUED) event->status = CL_SUBMITTED;
            pthread_mutex_unlock(&event->statusMutex);
        }
        ClHandleNode* next = node->next;
        std::free(node);
        node = next;
    }
}

void cliQueueReleaseHeld(ClCommandQueue* queue) {
    // Detached first: a held event's destruction may free the API mutex for a
    // while (it joins its callback threads), and other threads may enqueue.
    ClHandleNode* node = queue->heldObjects;
    queue->heldObjects = nullptr;
    while (node) {
        ClHandleNode* next = node->next;
        cliHandleReleaseInternal(node->handle);
        std::free(node);
        node = next;
    }
}

cl_int cliQueueFinishAndRelease(ClCommandQueue* queue) {
    // Our own reference: the last held event may hold the queue's last one.
    ClObjectHandle* handle = queue->handle;
    cliHandleRetainInternal(handle);
    cliQueueMarkSubmitted(queue);
    const cl_int status = queue->device->ops.Finish(queue);
    cliQueueReleaseHeld(queue);
    cliHandleReleaseInternal(handle);
    return status;
}

void cliQueueAwaitUserEvents(ClCommandQueue* queue, cl_uint count, const cl_event* list) {
    if (!gatedByUserEvent(queue, count, list)) return;
    const bool held = cliApiMutexHeld() != 0;
    // Our reference keeps the queue while the mutex is free.
    ClObjectHandle* handle = queue->handle;
    cliHandleRetainInternal(handle);
    for (uint32_t round = 0; gatedByUserEvent(queue, count, list); ++round) {
        if (held) cliApiMutexUnlock();
        const timespec pause{0, round < 16 ? 20 * 1000 : 200 * 1000};
        nanosleep(&pause, nullptr);
        if (held) cliApiMutexLock();
    }
    cliHandleReleaseInternal(handle);
}

void cliQueueReleasedByApplication(ClCommandQueue* queue) {
    if (!gatedByUserEvent(queue)) {
        cliQueueFinishAndRelease(queue);
        return;
    }
    // Without room to remember it, the queue keeps what it holds for good
    // rather than wait for a status only the caller can set.
    if (!push(&g_deferredQueues, queue->handle)) return;
    cliHandleRetainInternal(queue->handle);
    cliQueueMarkSubmitted(queue);
    queue->device->ops.Flush(queue);
}

void cliQueueRunDeferred(void) {
    // Detached first: a finish may free the API mutex for a while (held
    // events join their callback threads), and another thread may set a
    // status meanwhile.
    ClHandleNode* node = g_deferredQueues;
    g_deferredQueues = nullptr;
    ClHandleNode* kept = nullptr;
    while (node) {
        ClHandleNode* next = node->next;
        ClObjectHandle* handle = node->handle;
        if (gatedByUserEvent(cliQueueOf(handle))) {
            node->next = kept;
            kept = node;
        } else {
            std::free(node);
            cliQueueFinishAndRelease(cliQueueOf(handle));
            cliHandleReleaseInternal(handle);
        }
        node = next;
    }
    while (kept) {
        ClHandleNode* next = kept->next;
        kept->next = g_deferredQueues;
        g_deferredQueues = kept;
        kept = next;
    }
}

}  // extern "C"
