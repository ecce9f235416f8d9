// Command queues: creation, queries, property changes, flush and finish.
#include <cstdlib>

#include "opencl/cl_api.h"

namespace {

constexpr cl_command_queue_properties kHostQueueBits =
    CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_PROFILING_ENABLE;

// The property values a queue may be created with through a property list.
constexpr cl_command_queue_properties kListedPropertyValues[] = {0, 1, 2, 3, 5, 7, 13, 15};

struct QueueRequest {
    cl_context context;
    cl_device_id device;
    cl_command_queue_properties properties;
    uint32_t queueSize;
};

// Context and device checks both creators share.
cl_int checkContextAndDevice(cl_context context, cl_device_id device) {
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return status;
    const ClContext* record = cliContextOf(context);
    if (!cliValidateDeviceId(device) || !cliContextHasDevice(record, device)) return cliErrorReturn(CL_INVALID_DEVICE);
    return CL_SUCCESS;
}

cl_command_queue createQueue(const QueueRequest& request, cl_int* errcodeRet) {
    auto* contextHandle = reinterpret_cast<ClObjectHandle*>(request.context);
    auto* context = static_cast<ClContext*>(contextHandle->impl);
    auto* queue = static_cast<ClCommandQueue*>(std::calloc(1, sizeof(ClCommandQueue)));
    if (!queue) return cliCreateFailed<cl_command_queue>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    queue->device = cliDeviceFromId(request.device);
    queue->context = context;
    queue->deviceIndex = cliContextDeviceIndex(context, request.device);
    queue->properties = request.properties;
    queue->queueSize = request.queueSize;
    if (const cl_int status = queue->device->ops.CreateCommandQueue(context, queue->deviceIndex, queue)) {
        std::free(queue);
        return cliCreateFailed<cl_command_queue>(errcodeRet, cliErrorReturn(status));
    }
    cliHandleRetainInternal(contextHandle);
    queue->handle = cliHandleCreate(queue, CLI_TYPE_QUEUE, cliQueueDestroy);
    if (!queue->handle) {
        // Undo in reverse: the device side, then the context reference.
        queue->device->ops.DestroyCommandQueue(context, queue->deviceIndex, queue);
        std::free(queue);
        cliHandleReleaseInternal(contextHandle);
        return cliCreateFailed<cl_command_queue>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    if (errcodeRet) *errcodeRet = CL_SUCCESS;
    return reinterpret_cast<cl_command_queue>(queue->handle);
}

}  // namespace

extern "C" {

void cliQueueDestroy(ClObjectHandle* handle) {
    auto* queue = static_cast<ClCommandQueue*>(handle->impl);
    ClContext* context = queue->context;
    queue->device->ops.DestroyCommandQueue(context, queue->deviceIndex, queue);
    cliQueueReleaseHeld(queue);
    std::free(queue);
    cliHandleReleaseInternal(context->handle);
    cliHandleFree(handle);
}

cl_command_queue CL_API_CALL clCreateCommandQueue(cl_context context, cl_device_id device,
                                                  cl_command_queue_properties properties, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateCommandQueue);
    if (const cl_int status = checkContextAndDevice(context, device))
        return cliCreateFailed<cl_command_queue>(errcode_ret, status);
    if (properties > kHostQueueBits)
        return cliCreateFailed<cl_command_queue>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    if (properties & ~cliDeviceFromId(device)->queueProperties)
        return cliCreateFailed<cl_command_queue>(errcode_ret, cliErrorReturn(CL_INVALID_QUEUE_PROPERTIES));
    return createQueue({context, device, properties, 0}, errcode_ret);
}

cl_command_queue CL_API_CALL clCreateCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                                const cl_queue_properties* properties,
                                                                cl_int* errcode_ret) {
    ClApiFrame frame(clCreateCommandQueueWithProperties);
    if (const cl_int status = checkContextAndDevice(context, device))
        return cliCreateFailed<cl_command_queue>(errcode_ret, status);
    QueueRequest request{context, device, 0, 0};
    for (size_t i = 0; properties && properties[i] != 0; i += 2) {
        const cl_queue_properties value = properties[i + 1];
        if (properties[i] == CL_QUEUE_PROPERTIES) {
            bool known = false;
            for (cl_command_queue_properties allowed : kListedPropertyValues) known = known || value == allowed;
            if (!known) return cliCreateFailed<cl_command_queue>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
            request.properties = value;
        } else if (properties[i] == CL_QUEUE_SIZE) {
            request.queueSize = static_cast<uint32_t>(value);
        } else {
            return cliCreateFailed<cl_command_queue>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
        }
    }
    if (request.queueSize == 0) request.queueSize = cliDeviceFromId(device)->queueOnDevicePreferredSize;
    return createQueue(request, errcode_ret);
}

cl_int CL_API_CALL clRetainCommandQueue(cl_command_queue command_queue) {
    ClApiFrame frame(clRetainCommandQueue);
    return cliHandleRetain(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE);
}

cl_int CL_API_CALL clReleaseCommandQueue(cl_command_queue command_queue) {
    ClApiFrame frame(clReleaseCommandQueue);
    return cliHandleRelease(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE);
}

cl_int CL_API_CALL clGetCommandQueueInfo(cl_command_queue command_queue, cl_command_queue_info param_name,
                                         size_t param_value_size, void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetCommandQueueInfo);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    const auto* handle = reinterpret_cast<const ClObjectHandle*>(command_queue);
    const ClCommandQueue* queue = cliQueueOf(command_queue);
    const auto answer = [&](const auto& value) {
        return cliAnswerQuery(&value, sizeof value, param_value_size, param_value, param_value_size_ret);
    };
    switch (param_name) {
    case CL_QUEUE_CONTEXT: return answer(reinterpret_cast<cl_context>(queue->context->handle));
    case CL_QUEUE_DEVICE: return answer(queue->context->devices[queue->deviceIndex].id);
    case CL_QUEUE_REFERENCE_COUNT: return answer(static_cast<cl_uint>(handle->liveCount));
    case CL_QUEUE_PROPERTIES: return answer(static_cast<cl_command_queue_properties>(queue->properties));
    case CL_QUEUE_SIZE: return answer(static_cast<cl_uint>(queue->queueSize));
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

cl_int CL_API_CALL clSetCommandQueueProperty(cl_command_queue command_queue, cl_command_queue_properties properties,
                                             cl_bool enable, cl_command_queue_properties* old_properties) {
    ClApiFrame frame(clSetCommandQueueProperty);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    ClCommandQueue* queue = cliQueueOf(command_queue);
    if (properties > kHostQueueBits) return cliErrorReturn(CL_INVALID_VALUE);
    if (properties & ~queue->device->queueProperties) return cliErrorReturn(CL_INVALID_QUEUE_PROPERTIES);
    if (old_properties) *old_properties = queue->properties;
    queue->device->ops.SetCommandQueueProperty(queue, properties, enable);
    return CL_SUCCESS;
}

// Stubs like this one take no lock and look at nothing.
cl_int CL_API_CALL clSetDefaultDeviceCommandQueue(cl_context, cl_device_id, cl_command_queue) { return CL_SUCCESS; }

// Flush and finish report success whatever the device answers: a failed
// submission shows in the status of the queue's events.
cl_int CL_API_CALL clFlush(cl_command_queue command_queue) {
    ClApiFrame frame(clFlush);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    ClCommandQueue* queue = cliQueueOf(command_queue);
    cliQueueMarkSubmitted(queue);
    queue->device->ops.Flush(queue);
    return CL_SUCCESS;
}

cl_int CL_API_CALL clFinish(cl_command_queue command_queue) {
    ClApiFrame frame(clFinish);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    // Once the commands are done nothing needs what they held. A queue
    // whose work the GPU stopped on a fault says so.
    ClCommandQueue* queue = cliQueueOf(command_queue);
    cliQueueAwaitUserEvents(queue, 0, nullptr);
    const cl_int status = cliQueueFinishAndRelease(queue);
    return status == CL_SUCCESS ? CL_SUCCESS : cliErrorReturn(status);
}

}  // extern "C"
