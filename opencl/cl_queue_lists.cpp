// The two lists of a command queue: the events enqueued since the last
// flush, which become submitted when the queue is flushed, and the objects
// its commands use, which stay alive until a finish proves the commands done
// or the application lets go of the queue.
//
// The events a queue makes hold the queue in turn, so a queue that kept them
// until its own destruction would never be destroyed: letting go of the held
// objects at those two points is what breaks the cycle.
#include <cstdlib>

#include "opencl/cl_api.h"

namespace {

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

}  // extern "C"
