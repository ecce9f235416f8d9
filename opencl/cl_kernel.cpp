// Kernels and kernel enqueue: their entry points. Until kernels exist each
// entry checks the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_kernel CL_API_CALL clCreateKernel(cl_program program, const char*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateKernel);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM))
        return cliCreateFailed<cl_kernel>(errcode_ret, status);
    return cliCreateFailed<cl_kernel>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clCreateKernelsInProgram(cl_program program, cl_uint, cl_kernel*, cl_uint*) {
    ClApiFrame frame(clCreateKernelsInProgram);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

// Taking no lock, this stub looks at nothing.
cl_kernel CL_API_CALL clCloneKernel(cl_kernel, cl_int* errcode_ret) {
    return cliCreateFailed<cl_kernel>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainKernel(cl_kernel kernel) {
    ClApiFrame frame(clRetainKernel);
    return cliHandleRetain(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL);
}

cl_int CL_API_CALL clReleaseKernel(cl_kernel kernel) {
    ClApiFrame frame(clReleaseKernel);
    return cliHandleRelease(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL);
}

cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint, size_t, const void*) {
    ClApiFrame frame(clSetKernelArg);
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetKernelArgSVMPointer(cl_kernel kernel, cl_uint, const void*) {
    ClApiFrame frame(clSetKernelArgSVMPointer);
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetKernelExecInfo(cl_kernel kernel, cl_kernel_exec_info, size_t, const void*) {
    ClApiFrame frame(clSetKernelExecInfo);
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetKernelInfo(cl_kernel kernel, cl_kernel_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetKernelInfo);
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetKernelArgInfo(cl_kernel kernel, cl_uint, cl_kernel_arg_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetKernelArgInfo);
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id, cl_kernel_work_group_info, size_t, void*,
                                            size_t*) {
    ClApiFrame frame(clGetKernelWorkGroupInfo);
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

// Taking no lock, this stub looks at nothing.
cl_int CL_API_CALL clGetKernelSubGroupInfo(cl_kernel, cl_device_id, cl_kernel_sub_group_info, size_t, const void*,
                                           size_t, void*, size_t*) {
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetKernelSubGroupInfoKHR(cl_kernel in_kernel, cl_device_id, cl_kernel_sub_group_info, size_t,
                                              const void*, size_t, void*, size_t*) {
    ClApiFrame frame(clGetKernelSubGroupInfoKHR);
    if (const cl_int status = cliHandleValidate(in_kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueNDRangeKernel(cl_command_queue command_queue, cl_kernel kernel, cl_uint, const size_t*,
                                          const size_t*, const size_t*, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueNDRangeKernel);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueTask(cl_command_queue command_queue, cl_kernel kernel, cl_uint, const cl_event*,
                                 cl_event*) {
    ClApiFrame frame(clEnqueueTask);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(kernel, CLI_TYPE_KERNEL, CL_INVALID_KERNEL)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueNativeKernel(cl_command_queue command_queue, void(CL_CALLBACK*)(void*), void*, size_t,
                                         cl_uint, const cl_mem*, const void**, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueNativeKernel);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
