// Image commands: their entry points. Until images exist each entry checks
// the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_int CL_API_CALL clEnqueueReadImage(cl_command_queue command_queue, cl_mem image, cl_bool, const size_t*,
                                      const size_t*, size_t, size_t, void*, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueReadImage);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueWriteImage(cl_command_queue command_queue, cl_mem image, cl_bool, const size_t*,
                                       const size_t*, size_t, size_t, const void*, cl_uint, const cl_event*,
                                       cl_event*) {
    ClApiFrame frame(clEnqueueWriteImage);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueFillImage(cl_command_queue command_queue, cl_mem image, const void*, const size_t*,
                                      const size_t*, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueFillImage);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueCopyImage(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image, const size_t*,
                                      const size_t*, const size_t*, cl_uint, const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueCopyImage);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(src_image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidate(dst_image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueCopyImageToBuffer(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_buffer,
                                              const size_t*, const size_t*, size_t, cl_uint, const cl_event*,
                                              cl_event*) {
    ClApiFrame frame(clEnqueueCopyImageToBuffer);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(src_image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidate(dst_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueCopyBufferToImage(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_image,
                                              size_t, const size_t*, const size_t*, cl_uint, const cl_event*,
                                              cl_event*) {
    ClApiFrame frame(clEnqueueCopyBufferToImage);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    if (const cl_int status = cliHandleValidate(src_buffer, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    if (const cl_int status = cliHandleValidate(dst_image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

void* CL_API_CALL clEnqueueMapImage(cl_command_queue command_queue, cl_mem image, cl_bool, cl_map_flags, const size_t*,
                                    const size_t*, size_t*, size_t*, cl_uint, const cl_event*, cl_event*,
                                    cl_int* errcode_ret) {
    ClApiFrame frame(clEnqueueMapImage);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE))
        return cliCreateFailed<void*>(errcode_ret, status);
    if (const cl_int status = cliHandleValidate(image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT))
        return cliCreateFailed<void*>(errcode_ret, status);
    return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

}  // extern "C"
