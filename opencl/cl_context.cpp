// Contexts and command queues: their entry points. Objects of these kinds are
// not created yet, so each entry checks the handles it is given and refuses
// the call; retain and release work on any live handle of the kind.
#include "opencl/cl_api.h"

extern "C" {

cl_context CL_API_CALL clCreateContext(const cl_context_properties*, cl_uint num_devices, const cl_device_id* devices,
                                       void(CL_CALLBACK*)(const char* errinfo, const void* private_info, size_t cb,
                                                          void* user_data),
                                       void*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateContext);
    if (!devices || num_devices == 0) return cliCreateFailed<cl_context>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    for (cl_uint i = 0; i < num_devices; ++i) {
        if (!cliValidateDeviceId(devices[i]))
            return cliCreateFailed<cl_context>(errcode_ret, cliErrorReturn(CL_INVALID_DEVICE));
        // A device whose GPU did not open never gets a context.
        if (!cliDeviceIsAvailable(cliDeviceFromId(devices[i])))
            return cliCreateFailed<cl_context>(errcode_ret, cliErrorReturn(CL_DEVICE_NOT_AVAILABLE));
    }
    return cliCreateFailed<cl_context>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_context CL_API_CALL clCreateContextFromType(const cl_context_properties*, cl_device_type,
                                               void(CL_CALLBACK*)(const char* errinfo, const void* private_info,
                                                                  size_t cb, void* user_data),
                                               void*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateContextFromType);
    return cliCreateFailed<cl_context>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainContext(cl_context context) {
    ClApiFrame frame(clRetainContext);
    return cliHandleRetain(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT);
}

cl_int CL_API_CALL clReleaseContext(cl_context context) {
    ClApiFrame frame(clReleaseContext);
    return cliHandleRelease(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT);
}

cl_int CL_API_CALL clGetContextInfo(cl_context context, cl_context_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetContextInfo);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_command_queue CL_API_CALL clCreateCommandQueue(cl_context context, cl_device_id, cl_command_queue_properties,
                                                  cl_int* errcode_ret) {
    ClApiFrame frame(clCreateCommandQueue);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_command_queue>(errcode_ret, status);
    return cliCreateFailed<cl_command_queue>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_command_queue CL_API_CALL clCreateCommandQueueWithProperties(cl_context context, cl_device_id,
                                                                const cl_queue_properties*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateCommandQueueWithProperties);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_command_queue>(errcode_ret, status);
    return cliCreateFailed<cl_command_queue>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainCommandQueue(cl_command_queue command_queue) {
    ClApiFrame frame(clRetainCommandQueue);
    return cliHandleRetain(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE);
}

cl_int CL_API_CALL clReleaseCommandQueue(cl_command_queue command_queue) {
    ClApiFrame frame(clReleaseCommandQueue);
    return cliHandleRelease(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE);
}

cl_int CL_API_CALL clGetCommandQueueInfo(cl_command_queue command_queue, cl_command_queue_info, size_t, void*,
                                         size_t*) {
    ClApiFrame frame(clGetCommandQueueInfo);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetCommandQueueProperty(cl_command_queue command_queue, cl_command_queue_properties, cl_bool,
                                             cl_command_queue_properties*) {
    ClApiFrame frame(clSetCommandQueueProperty);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

// Stubs like this one take no lock and look at nothing.
cl_int CL_API_CALL clSetDefaultDeviceCommandQueue(cl_context, cl_device_id, cl_command_queue) {
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clFlush(cl_command_queue command_queue) {
    ClApiFrame frame(clFlush);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clFinish(cl_command_queue command_queue) {
    ClApiFrame frame(clFinish);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
