// Buffer commands: their entry points. Until buffers exist each entry
// checks the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool, size_t, size_t, void*,
                                       cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueReadBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool, size_t, size_t,
                                        const void*, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueWriteBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueReadBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool, const size_t*,
                                           const size_t*, const size_t*, size_t, size_t, size_t, size_t, void*, cl_uint,
                                           const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueReadBufferRect);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueWriteBufferRect(cl_command_queue command_queue, cl_mem buffer, cl_bool, const size_t*,
                                            const size_t*, const size_t*, size_t, size_t, size_t, size_t, const void*,
                                            cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueWriteBufferRect);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueFillBuffer(cl_command_queue command_queue, cl_mem buffer, const void*, size_t, size_t,
                                       size_t, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueFillBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueCopyBuffer(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer, size_t,
                                       size_t, size_t, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueCopyBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(src_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidate(dst_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueCopyBufferRect(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_buffer,
                                           const size_t*, const size_t*, const size_t*, size_t, size_t, size_t, size_t,
                                           cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueCopyBufferRect);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(src_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidate(dst_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

void* CL_API_CALL clEnqueueMapBuffer(cl_command_queue command_queue, cl_mem buffer, cl_bool, cl_map_flags, size_t,
                                     size_t, cl_uint, const cl_event*, cl_event*, cl_int* errcode_ret) {
    ClApiFrame frame(clEnqueueMapBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE))
        return cliCreateFailed<void*>(errcode_ret, status);
    if (const cl_int status = cliHandleValidate(buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT))
        return cliCreateFailed<void*>(errcode_ret, status);
    return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clEnqueueUnmapMemObject(cl_command_queue command_queue, cl_mem memobj, void*, cl_uint,
                                           const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueUnmapMemObject);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueMigrateMemObjects(cl_command_queue command_queue, cl_uint, const cl_mem*,
                                              cl_mem_migration_flags, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueMigrateMemObjects);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
