// Events, markers, barriers and waits: their entry points. Until events
// exist each entry checks the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_int CL_API_CALL clWaitForEvents(cl_uint, const cl_event*) {
    ClApiFrame frame(clWaitForEvents);
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetEventInfo(cl_event event, cl_event_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetEventInfo);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_event CL_API_CALL clCreateUserEvent(cl_context context, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateUserEvent);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_event>(errcode_ret, status);
    return cliCreateFailed<cl_event>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainEvent(cl_event event) {
    ClApiFrame frame(clRetainEvent);
    return cliHandleRetain(event, CLI_TYPE_EVENT, CL_INVALID_EVENT);
}

cl_int CL_API_CALL clReleaseEvent(cl_event event) {
    ClApiFrame frame(clReleaseEvent);
    return cliHandleRelease(event, CLI_TYPE_EVENT, CL_INVALID_EVENT);
}

cl_int CL_API_CALL clSetUserEventStatus(cl_event event, cl_int) {
    ClApiFrame frame(clSetUserEventStatus);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetEventCallback(cl_event event, cl_int,
                                      void(CL_CALLBACK*)(cl_event event, cl_int event_command_status, void* user_data),
                                      void*) {
    ClApiFrame frame(clSetEventCallback);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetEventProfilingInfo(cl_event event, cl_profiling_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetEventProfilingInfo);
    if (const cl_int status = cliHandleValidate(event, CLI_TYPE_EVENT, CL_INVALID_EVENT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueMarker(cl_command_queue command_queue, cl_event*) {
    ClApiFrame frame(clEnqueueMarker);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueWaitForEvents(cl_command_queue command_queue, cl_uint, const cl_event*) {
    ClApiFrame frame(clEnqueueWaitForEvents);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueBarrier(cl_command_queue command_queue) {
    ClApiFrame frame(clEnqueueBarrier);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueMarkerWithWaitList(cl_command_queue command_queue, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueMarkerWithWaitList);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueBarrierWithWaitList(cl_command_queue command_queue, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueBarrierWithWaitList);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
