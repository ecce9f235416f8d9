// Shared virtual memory and pipes: their entry points. Until they exist each
// entry checks the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_mem CL_API_CALL clCreatePipe(cl_context context, cl_mem_flags, cl_uint, cl_uint, const cl_pipe_properties*,
                                cl_int* errcode_ret) {
    ClApiFrame frame(clCreatePipe);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clGetPipeInfo(cl_mem pipe, cl_pipe_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetPipeInfo);
    if (const cl_int status = cliHandleValidate(pipe, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

void* CL_API_CALL clSVMAlloc(cl_context, cl_svm_mem_flags, size_t, cl_uint) {
    ClApiFrame frame(clSVMAlloc);
    return nullptr;
}

void CL_API_CALL clSVMFree(cl_context, void*) { ClApiFrame frame(clSVMFree); }

cl_int CL_API_CALL clEnqueueSVMFree(cl_command_queue command_queue, cl_uint, void**,
                                    void(CL_CALLBACK*)(cl_command_queue queue, cl_uint num_svm_pointers,
                                                       void* svm_pointers[], void* user_data),
                                    void*, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueSVMFree);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueSVMMemcpy(cl_command_queue command_queue, cl_bool, void*, const void*, size_t, cl_uint,
                                      const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueSVMMemcpy);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueSVMMemFill(cl_command_queue command_queue, void*, const void*, size_t, size_t, cl_uint,
                                       const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueSVMMemFill);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueSVMMap(cl_command_queue command_queue, cl_bool, cl_map_flags, void*, size_t, cl_uint,
                                   const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueSVMMap);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueSVMUnmap(cl_command_queue command_queue, void*, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueSVMUnmap);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueSVMMigrateMem(cl_command_queue command_queue, cl_uint, const void**, const size_t*,
                                          cl_mem_migration_flags, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueSVMMigrateMem);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
