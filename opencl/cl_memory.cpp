// Memory objects and buffers: their entry points. Until memory objects
// exist each entry checks the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags, size_t, void*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateBuffer);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_mem CL_API_CALL clCreateSubBuffer(cl_mem buffer, cl_mem_flags, cl_buffer_create_type, const void*,
                                     cl_int* errcode_ret) {
    ClApiFrame frame(clCreateSubBuffer);
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainMemObject(cl_mem memobj) {
    ClApiFrame frame(clRetainMemObject);
    return cliHandleRetain(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
}

cl_int CL_API_CALL clReleaseMemObject(cl_mem memobj) {
    ClApiFrame frame(clReleaseMemObject);
    return cliHandleRelease(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT);
}

cl_int CL_API_CALL clGetMemObjectInfo(cl_mem memobj, cl_mem_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetMemObjectInfo);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetMemObjectDestructorCallback(cl_mem memobj, void(CL_CALLBACK*)(cl_mem memobj, void* user_data),
                                                    void*) {
    ClApiFrame frame(clSetMemObjectDestructorCallback);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
