// Events: the events of enqueued commands and user events, waits, queries,
// callbacks, markers and barriers. Device work for an event goes to the
// device of its queue; a user event, which has no queue, lives on every
// device of its context.
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "opencl/cl_api.h"

namespace {

constexpr uint32_t kUserEventWaitRecordBytes = 48;
constexpr uint32_t kMaxCallbackThreads = 256;

// The first few reads come at once; later ones after a short sleep.
void pollPause(uint32_t round) {
    if (round < 16) return;
    const timespec pause{0, 200 * 1000};
    nanosleep(&pause, nullptr);
}

// Every event of the list belongs to context.
bool sameContext(cl_uint count, const cl_event* list, const ClContext* context) {
    for (cl_uint i = 0; i < count; ++i)
        if (cliEventOf(list[i])->context != context) return false;
    return true;
}

// Wait-list pointer and count agree.
bool waitListShapeIsValid(cl_uint count, const cl_event* list) { return (count == 0) == (list == nullptr); }

// The marker and barrier commands that take a wait list: both make an event
// for the device, which the queue holds while the command needs it.
using WaitListOp = cl_int (*)(ClCommandQueue*, cl_uint, const cl_event*, ClEvent*);
cl_int enqueueWithWaitList(cl_command_queue commandQueue, cl_uint count, const cl_event* list, cl_event* eventOut,
                           WaitListOp ClDeviceOps::*op) {
    if (!waitListShapeIsValid(count, list)) return cliErrorReturn(CL_INVALID_EVENT_WAIT_LIST);
    if (const cl_int status = cliHandleValidate(commandQueue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    ClCommandQueue* queue = cliQueueOf(commandQueue);
    if (const cl_int status = cliHandleValidateList(count, reinterpret_cast<const void* const*>(list), CLI_TYPE_EVENT,
                                                    CL_INVALID_EVENT_WAIT_LIST))
        return status;
    cl_int status = CL_SUCCESS;
    ClObjectHandle* event = cliEventCreate(queue, CL_COMMAND_MARKER, &status);
    if (!event) return status;
    status = (queue->device->ops.*op)(queue, count, list, static_cast<ClEvent*>(event->impl));
    if (!status) status = cliQueueHoldList(queue, count, reinterpret_cast<const void* const*>(list));
    if (!status) status = cliQueueHoldObject(queue, event);
    if (!status) status = cliQueueTrackEvent(queue, event);
    if (status) {
        cliEventRelease(event);
        return cliErrorReturn(status);
    }
    if (eventOut)
        *eventOut = reinterpret_cast<cl_event>(event);
    else
        cliEventRelease(event);  // the queue's reference keeps it
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

ClObjectHandle* cliEventCreate(ClCommandQueue* queue, cl_command_type type, cl_int* errcode) {
    auto* event = static_cast<ClEvent*>(std::calloc(1, sizeof(ClEvent)));
    if (!event) {
        *errcode = cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        return nullptr;
    }
    event->context = queue->context;
    event->deviceIndex = queue->deviceIndex;
    event->queue = queue;
    event->commandType = type;
    event->status = CL_QUEUED;
    pthread_mutex_init(&event->statusMutex, nullptr);
    if (const cl_int status = queue->device->ops.CreateEvent(event->context, event->deviceIndex, event)) {
        pthread_mutex_destroy(&event->statusMutex);
        std::free(event);
        *errcode = cliErrorReturn(status);
        return nullptr;
    }
    event->callbackState = 0;
    event->handle = cliHandleCreate(event, CLI_TYPE_EVENT, cliEventDestroy);
    if (!event->handle) {
        queue->device->ops.DestroyEvent(event->context, event->deviceIndex, event);
        pthread_mutex_destroy(&event->statusMutex);
        std::free(event);
        *errcode = cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
        return nullptr;
    }
    cliHandleRetainInternal(event->context->handle);
    cliHandleRetainInternal(queue->handle);
    *errcode = CL_SUCCESS;
    return event->handle;
}

cl_int cliEventRelease(ClObjectHandle* event) { return cliHandleRelease(event, CLI_TYPE_EVENT, CL_INVALID_EVENT); }

void cliEventDestroy(ClObjectHandle* handle) {
    ClEvent* event = cliEventOf(handle);
    ClContext* context = event->context;
    ClCommandQueue* queue = event->queue;
    if (cliIsUserEvent(event)) {
        for (uint32_t i = 0; i < context->numDevices; ++i)
            context->devices[i].device->ops.DestroyEvent(context, i, event);
    } else {
        // An event goes only once its command has finished.
        queue->device->ops.WaitForEvent(reinterpret_cast<cl_event>(handle));
        queue->device->ops.DestroyEvent(context, event->deviceIndex, event);
    }
    for (ClEventCallback* node = event->callbacks; node;) {
        ClEventCallback* next = node->next;
        std::free(node);
        node = next;
    }
    if (event->waitRecord) {
        pthread_cond_destroy(&event->statusCond);
        std::free(event->waitRecord);
    }
    pthread_mutex_destroy(&event->statusMutex);
    std::free(event);
    cliHandleFree(handle);
    if (queue) cliHandleReleaseInternal(queue->handle);
    cliHandleReleaseInternal(context->handle);
}

cl_event CL_API_CALL clCreateUserEvent(cl_context context, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateUserEvent);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_event>(errcode_ret, status);
    ClContext* owner = cliContextOf(context);
    auto* event = static_cast<ClEvent*>(std::calloc(1, sizeof(ClEvent)));
    void* waitRecord = std::calloc(1, kUserEventWaitRecordBytes);
    if (!event || !waitRecord) {
        std::free(event);
        std::free(waitRecord);
        return cliCreateFailed<cl_event>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    event->context = owner;
    event->deviceIndex = CLI_USER_EVENT_DEVICE;
    event->commandType = CL_COMMAND_USER;
    event->status = CL_SUBMITTED;
    pthread_mutex_init(&event->statusMutex, nullptr);
    auto undo = [&](uint32_t devicesMade, cl_int code) {
        for (uint32_t i = 0; i < devicesMade; ++i) owner->devices[i].device->ops.DestroyEvent(owner, i, event);
        pthread_mutex_destroy(&event->statusMutex);
        std::free(event);
        std::free(waitRecord);
        return cliCreateFailed<cl_event>(errcode_ret, cliErrorReturn(code));
    };
    for (uint32_t i = 0; i < owner->numDevices; ++i)
        if (const cl_int status = owner->devices[i].device->ops.CreateUserEvent(owner, i, event))
            return undo(i, status);
    event->handle = cliHandleCreate(event, CLI_TYPE_EVENT, cliEventDestroy);
    if (!event->handle) return undo(owner->numDevices, CL_OUT_OF_HOST_MEMORY);
    cliHandleRetainInternal(owner->handle);
    event->waitRecord = waitRecord;
    pthread_cond_init(&event->statusCond, nullptr);
    if (errcode_ret) *errcode_ret = CL_SUCCESS;
    return reinterpret_cast<cl_event>(event->handle);
}

cl_int CL_API_CALL clSetUserEventStatus(cl_event event, cl_int execution_status) {
    ClApiFrame frame(clSetUserEventStatus);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    if (execution_status > 0) return cliErrorReturn(CL_INVALID_VALUE);
    ClEvent* record = cliEventOf(event);
    if (!cliIsUserEvent(record)) return cliErrorReturn(CL_INVALID_EVENT);
    pthread_mutex_lock(&record->statusMutex);
    if (record->status <= 0) {
        pthread_mutex_unlock(&record->statusMutex);
        return cliErrorReturn(CL_INVALID_OPERATION);
    }
    record->status = execution_status;
    if (record->waitRecord) pthread_cond_broadcast(&record->statusCond);
    pthread_mutex_unlock(&record->statusMutex);
    ClContext* context = record->context;
    for (uint32_t i = 0; i < context->numDevices; ++i) context->devices[i].device->ops.SetUserEventStatus(record, i);
    // Queues the application let go of while this event held them finish now.
    cliQueueRunDeferred();
    return CL_SUCCESS;
}

cl_int CL_API_CALL clWaitForEvents(cl_uint num_events, const cl_event* event_list) {
    ClApiFrame frame(clWaitForEvents);
    if (num_events == 0 || !event_list) return cliErrorReturn(CL_INVALID_VALUE);
    if (const cl_int status = cliHandleValidateList(num_events, reinterpret_cast<const void* const*>(event_list),
                                                    CLI_TYPE_EVENT, CL_INVALID_EVENT))
        return status;
    if (!sameContext(num_events, event_list, cliEventOf(event_list[0])->context))
        return cliErrorReturn(CL_INVALID_CONTEXT);
    for (cl_uint i = 0; i < num_events; ++i) {
        ClEvent* event = cliEventOf(event_list[i]);
        if (cliIsUserEvent(event)) {
            // Wait without the API mutex, so that another thread can set the
            // status; our reference keeps the event while the mutex is free.
            ClObjectHandle* handle = event->handle;
            cliHandleRetainInternal(handle);
            cliApiMutexUnlock();
            int32_t status = cliReadEventStatus(event);
            for (uint32_t round = 0; status > 0; ++round) {
                pollPause(round);
                status = cliReadEventStatus(event);
            }
            cliApiMutexLock();
            cliHandleReleaseInternal(handle);
            if (status < 0) return cliErrorReturn(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
        } else {
            cliQueueMarkSubmitted(event->queue);
            cliQueueAwaitUserEvents(event->queue, 0, nullptr);
            if (const cl_int status = event->queue->device->ops.WaitForEvent(event_list[i]))
                return cliErrorReturn(status);
        }
    }
    return CL_SUCCESS;
}

cl_int CL_API_CALL clGetEventInfo(cl_event event, cl_event_info param_name, size_t param_value_size, void* param_value,
                                  size_t* param_value_size_ret) {
    ClApiFrame frame(clGetEventInfo);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    const auto* handle = reinterpret_cast<const ClObjectHandle*>(event);
    ClEvent* record = cliEventOf(event);
    const auto answer = [&](const auto& value) {
        return cliAnswerQuery(&value, sizeof value, param_value_size, param_value, param_value_size_ret);
    };
    switch (param_name) {
    case CL_EVENT_COMMAND_QUEUE:
        return answer(record->queue ? reinterpret_cast<cl_command_queue>(record->queue->handle) : nullptr);
    case CL_EVENT_COMMAND_TYPE: return answer(static_cast<cl_command_type>(record->commandType));
    case CL_EVENT_REFERENCE_COUNT: return answer(static_cast<cl_uint>(handle->liveCount));
    case CL_EVENT_COMMAND_EXECUTION_STATUS:
        if (!cliIsUserEvent(record)) record->queue->device->ops.UpdateEventStatus(record);
        return answer(static_cast<cl_int>(cliReadEventStatus(record)));
    case CL_EVENT_CONTEXT: return answer(reinterpret_cast<cl_context>(record->context->handle));
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

cl_int CL_API_CALL clGetEventProfilingInfo(cl_event event, cl_profiling_info param_name, size_t param_value_size,
                                           void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetEventProfilingInfo);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    ClEvent* record = cliEventOf(event);
    if (cliIsUserEvent(record) || !(record->queue->properties & CL_QUEUE_PROFILING_ENABLE))
        return cliErrorReturn(CL_PROFILING_INFO_NOT_AVAILABLE);
    ClDevice* device = record->queue->device;
    device->ops.UpdateEventStatus(record);
    if (cliReadEventStatus(record) != CL_COMPLETE) return cliErrorReturn(CL_PROFILING_INFO_NOT_AVAILABLE);
    if (param_name < CL_PROFILING_COMMAND_QUEUED || param_name > CL_PROFILING_COMMAND_END)
        return cliErrorReturn(CL_INVALID_VALUE);
    if (!param_value) {
        if (param_value_size_ret) *param_value_size_ret = sizeof(cl_ulong);
        return CL_SUCCESS;
    }
    if (param_value_size < sizeof(cl_ulong)) return cliErrorReturn(CL_INVALID_VALUE);
    cl_ulong time = 0;
    if (const cl_int status = device->ops.GetEventProfilingInfo(record, param_name, &time))
        return cliErrorReturn(status);
    std::memcpy(param_value, &time, sizeof time);  // the block need not be aligned
    if (param_value_size_ret) *param_value_size_ret = sizeof(cl_ulong);
    return CL_SUCCESS;
}

cl_int CL_API_CALL clSetEventCallback(cl_event event, cl_int command_exec_callback_type,
                                      void(CL_CALLBACK* pfn_notify)(cl_event event, cl_int event_command_status,
                                                                    void* user_data),
                                      void* user_data) {
    ClApiFrame frame(clSetEventCallback);
    if (!pfn_notify || command_exec_callback_type < CL_COMPLETE || command_exec_callback_type > CL_SUBMITTED)
        return cliErrorReturn(CL_INVALID_VALUE);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    ClEvent* record = cliEventOf(event);
    // Each registration runs on a thread of its own, and the event keeps
    // room for so many thread ids.
    if (record->callbackThreadCount >= kMaxCallbackThreads) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    auto* node = static_cast<ClEventCallback*>(std::calloc(1, sizeof(ClEventCallback)));
    if (!node) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    node->type = static_cast<uint32_t>(command_exec_callback_type);
    node->function = pfn_notify;
    node->userData = user_data;
    node->next = record->callbacks;
    record->callbacks = node;
    // A registration whose thread could not start is taken back: no thread
    // saw the node, since the callback threads walk the list under the API
    // mutex this call holds.
    if (const cl_int status = cliEventDevice(record)->ops.SetEventCallback(event)) {
        record->callbacks = node->next;
        std::free(node);
        return cliErrorReturn(status);
    }
    return CL_SUCCESS;
}

cl_int CL_API_CALL clRetainEvent(cl_event event) {
    ClApiFrame frame(clRetainEvent);
    return cliHandleRetain(event, CLI_TYPE_EVENT, CL_INVALID_EVENT);
}

cl_int CL_API_CALL clReleaseEvent(cl_event event) {
    ClApiFrame frame(clReleaseEvent);
    return cliHandleRelease(event, CLI_TYPE_EVENT, CL_INVALID_EVENT);
}

cl_int CL_API_CALL clEnqueueMarker(cl_command_queue command_queue, cl_event* event) {
    ClApiFrame frame(clEnqueueMarker);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (!event) return cliErrorReturn(CL_INVALID_VALUE);
    ClCommandQueue* queue = cliQueueOf(command_queue);
    cl_int status = CL_SUCCESS;
    ClObjectHandle* marker = cliEventCreate(queue, CL_COMMAND_MARKER, &status);
    if (!marker) return status;
    status = queue->device->ops.EnqueueMarker(queue, static_cast<ClEvent*>(marker->impl));
    if (!status) status = cliQueueHoldObject(queue, marker);
    if (!status) status = cliQueueTrackEvent(queue, marker);
    if (status) {
        cliEventRelease(marker);
        return cliErrorReturn(status);
    }
    *event = reinterpret_cast<cl_event>(marker);
    return CL_SUCCESS;
}

cl_int CL_API_CALL clEnqueueMarkerWithWaitList(cl_command_queue command_queue, cl_uint num_events_in_wait_list,
                                               const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueMarkerWithWaitList);
    return enqueueWithWaitList(command_queue, num_events_in_wait_list, event_wait_list, event,
                               &ClDeviceOps::EnqueueMarkerWithWaitList);
}

cl_int CL_API_CALL clEnqueueBarrierWithWaitList(cl_command_queue command_queue, cl_uint num_events_in_wait_list,
                                                const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueBarrierWithWaitList);
    return enqueueWithWaitList(command_queue, num_events_in_wait_list, event_wait_list, event,
                               &ClDeviceOps::EnqueueBarrierWithWaitList);
}

cl_int CL_API_CALL clEnqueueBarrier(cl_command_queue command_queue) {
    ClApiFrame frame(clEnqueueBarrier);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    ClCommandQueue* queue = cliQueueOf(command_queue);
    if (const cl_int status = queue->device->ops.EnqueueBarrier(queue)) return cliErrorReturn(status);
    return CL_SUCCESS;
}

cl_int CL_API_CALL clEnqueueWaitForEvents(cl_command_queue command_queue, cl_uint num_events,
                                          const cl_event* event_list) {
    ClApiFrame frame(clEnqueueWaitForEvents);
    if (num_events == 0 || !event_list) return cliErrorReturn(CL_INVALID_VALUE);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    ClCommandQueue* queue = cliQueueOf(command_queue);
    if (const cl_int status = cliHandleValidateList(num_events, reinterpret_cast<const void* const*>(event_list),
                                                    CLI_TYPE_EVENT, CL_INVALID_EVENT))
        return status;
    if (!sameContext(num_events, event_list, queue->context)) return cliErrorReturn(CL_INVALID_CONTEXT);
    if (const cl_int status = queue->device->ops.EnqueueWaitForEvents(queue, num_events, event_list))
        return cliErrorReturn(status);
    // The queue keeps the events it waits on, as for every enqueued command.
    return cliQueueHoldList(queue, num_events, reinterpret_cast<const void* const*>(event_list));
}

}  // extern "C"
