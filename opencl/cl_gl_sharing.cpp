// CL/GL sharing: its entry points. Until shared objects exist each entry
// checks the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_mem CL_API_CALL clCreateFromGLBuffer(cl_context context, cl_mem_flags, cl_GLuint, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLBuffer);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_mem CL_API_CALL clCreateFromGLTexture(cl_context context, cl_mem_flags, cl_GLenum, cl_GLint, cl_GLuint,
                                         cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLTexture);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_mem CL_API_CALL clCreateFromGLTexture2D(cl_context context, cl_mem_flags, cl_GLenum, cl_GLint, cl_GLuint,
                                           cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLTexture2D);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_mem CL_API_CALL clCreateFromGLTexture3D(cl_context context, cl_mem_flags, cl_GLenum, cl_GLint, cl_GLuint,
                                           cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLTexture3D);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_mem CL_API_CALL clCreateFromGLRenderbuffer(cl_context context, cl_mem_flags, cl_GLuint, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateFromGLRenderbuffer);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clGetGLObjectInfo(cl_mem memobj, cl_gl_object_type*, cl_GLuint*) {
    ClApiFrame frame(clGetGLObjectInfo);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetGLTextureInfo(cl_mem memobj, cl_gl_texture_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetGLTextureInfo);
    if (const cl_int status = cliHandleValidate(memobj, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueAcquireGLObjects(cl_command_queue command_queue, cl_uint, const cl_mem*, cl_uint,
                                             const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueAcquireGLObjects);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clEnqueueReleaseGLObjects(cl_command_queue command_queue, cl_uint, const cl_mem*, cl_uint,
                                             const cl_event*, cl_event*) {
    ClApiFrame frame(clEnqueueReleaseGLObjects);
    if (const cl_int status = cliHandleValidate(command_queue, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetGLContextInfoKHR(const cl_context_properties*, cl_gl_context_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetGLContextInfoKHR);
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
