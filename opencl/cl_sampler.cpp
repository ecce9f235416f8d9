// Samplers: their entry points. Until samplers exist each entry checks the
// handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_sampler CL_API_CALL clCreateSampler(cl_context context, cl_bool, cl_addressing_mode, cl_filter_mode,
                                       cl_int* errcode_ret) {
    ClApiFrame frame(clCreateSampler);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_sampler>(errcode_ret, status);
    return cliCreateFailed<cl_sampler>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_sampler CL_API_CALL clCreateSamplerWithProperties(cl_context context, const cl_sampler_properties*,
                                                     cl_int* errcode_ret) {
    ClApiFrame frame(clCreateSamplerWithProperties);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_sampler>(errcode_ret, status);
    return cliCreateFailed<cl_sampler>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clRetainSampler(cl_sampler sampler) {
    ClApiFrame frame(clRetainSampler);
    return cliHandleRetain(sampler, CLI_TYPE_SAMPLER, CL_INVALID_SAMPLER);
}

cl_int CL_API_CALL clReleaseSampler(cl_sampler sampler) {
    ClApiFrame frame(clReleaseSampler);
    return cliHandleRelease(sampler, CLI_TYPE_SAMPLER, CL_INVALID_SAMPLER);
}

cl_int CL_API_CALL clGetSamplerInfo(cl_sampler sampler, cl_sampler_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetSamplerInfo);
    if (const cl_int status = cliHandleValidate(sampler, CLI_TYPE_SAMPLER, CL_INVALID_SAMPLER)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"
