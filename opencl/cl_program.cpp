// Programs: their entry points. Until programs exist each entry checks the
// handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_program CL_API_CALL clCreateProgramWithSource(cl_context context, cl_uint, const char**, const size_t*,
                                                 cl_int* errcode_ret) {
    ClApiFrame frame(clCreateProgramWithSource);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_program CL_API_CALL clCreateProgramWithBinary(cl_context context, cl_uint, const cl_device_id*, const size_t*,
                                                 const unsigned char**, cl_int*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateProgramWithBinary);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_program CL_API_CALL clCreateProgramWithBuiltInKernels(cl_context context, cl_uint, const cl_device_id*, const char*,
                                                         cl_int* errcode_ret) {
    ClApiFrame frame(clCreateProgramWithBuiltInKernels);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

// Taking no lock, this stub looks at nothing.
cl_program CL_API_CALL clCreateProgramWithIL(cl_context, const void*, size_t, cl_int* errcode_ret) {
    return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainProgram(cl_program program) {
    ClApiFrame frame(clRetainProgram);
    return cliHandleRetain(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM);
}

cl_int CL_API_CALL clReleaseProgram(cl_program program) {
    ClApiFrame frame(clReleaseProgram);
    return cliHandleRelease(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM);
}

cl_int CL_API_CALL clBuildProgram(cl_program program, cl_uint, const cl_device_id*, const char*,
                                  void(CL_CALLBACK*)(cl_program program, void* user_data), void*) {
    ClApiFrame frame(clBuildProgram);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clCompileProgram(cl_program program, cl_uint, const cl_device_id*, const char*, cl_uint,
                                    const cl_program*, const char**,
                                    void(CL_CALLBACK*)(cl_program program, void* user_data), void*) {
    ClApiFrame frame(clCompileProgram);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_program CL_API_CALL clLinkProgram(cl_context context, cl_uint, const cl_device_id*, const char*, cl_uint,
                                     const cl_program*, void(CL_CALLBACK*)(cl_program program, void* user_data), void*,
                                     cl_int* errcode_ret) {
    ClApiFrame frame(clLinkProgram);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_program>(errcode_ret, status);
    return cliCreateFailed<cl_program>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clUnloadCompiler() {
    ClApiFrame frame(clUnloadCompiler);
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clUnloadPlatformCompiler(cl_platform_id) {
    ClApiFrame frame(clUnloadPlatformCompiler);
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetProgramInfo(cl_program program, cl_program_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetProgramInfo);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetProgramBuildInfo(cl_program program, cl_device_id, cl_program_build_info, size_t, void*,
                                         size_t*) {
    ClApiFrame frame(clGetProgramBuildInfo);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetProgramReleaseCallback(cl_program program,
                                               void(CL_CALLBACK*)(cl_program program, void* user_data), void*) {
    ClApiFrame frame(clSetProgramReleaseCallback);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clSetProgramSpecializationConstant(cl_program program, cl_uint, size_t, const void*) {
    ClApiFrame frame(clSetProgramSpecializationConstant);
    if (const cl_int status = cliHandleValidate(program, CLI_TYPE_PROGRAM, CL_INVALID_PROGRAM)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
