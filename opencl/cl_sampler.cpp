// Samplers: how kernels read images. The API keeps the three values; every
// device of the context makes its own sampler state from them.
#include <cstdlib>

#include "opencl/cl_api.h"

namespace {

bool addressingValid(cl_ulong mode) { return mode >= CL_ADDRESS_NONE && mode <= CL_ADDRESS_MIRRORED_REPEAT; }
bool filterValid(cl_ulong mode) { return mode == CL_FILTER_NEAREST || mode == CL_FILTER_LINEAR; }

// Every device of the context must read images.
cl_int checkImageSupport(const ClContext* context) {
    for (uint32_t i = 0; i < context->numDevices; ++i)
        if (!context->devices[i].device->imageSupport) return CL_INVALID_OPERATION;
    return CL_SUCCESS;
}

cl_sampler create(ClContext* context, uint32_t normalized, uint32_t addressing, uint32_t filter, cl_int* errcodeRet) {
    auto* sampler = static_cast<ClSampler*>(std::calloc(1, sizeof(ClSampler)));
    void** states = static_cast<void**>(std::calloc(context->numDevices ? context->numDevices : 1, sizeof(void*)));
    if (!sampler || !states) {
        std::free(sampler);
        std::free(states);
        return cliCreateFailed<cl_sampler>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    *sampler = {context, normalized, addressing, filter, states, nullptr};
    for (uint32_t i = 0; i < context->numDevices; ++i) {
        const cl_int status = context->devices[i].device->ops.CreateSampler(context, i, sampler);
        if (status == CL_SUCCESS) continue;
        for (uint32_t j = 0; j < i; ++j) context->devices[j].device->ops.DestroySampler(context, j, sampler);
        std::free(states);
        std::free(sampler);
        return cliCreateFailed<cl_sampler>(errcodeRet, cliErrorReturn(status));
    }
    sampler->handle = cliHandleCreate(sampler, CLI_TYPE_SAMPLER, cliSamplerDestroy);
    if (!sampler->handle) {
        for (uint32_t i = 0; i < context->numDevices; ++i)
            context->devices[i].device->ops.DestroySampler(context, i, sampler);
        std::free(states);
        std::free(sampler);
        return cliCreateFailed<cl_sampler>(errcodeRet, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    }
    cliHandleRetainInternal(context->handle);
    if (errcodeRet) *errcodeRet = CL_SUCCESS;
    return reinterpret_cast<cl_sampler>(sampler->handle);
}

}  // namespace

extern "C" {

void cliSamplerDestroy(ClObjectHandle* handle) {
    ClSampler* sampler = cliSamplerOf(handle);
    ClContext* context = sampler->context;
    for (uint32_t i = 0; i < context->numDevices; ++i)
        context->devices[i].device->ops.DestroySampler(context, i, sampler);
    std::free(sampler->deviceSamplers);
    std::free(sampler);
    cliHandleFree(handle);
    cliHandleReleaseInternal(context->handle);
}

cl_sampler CL_API_CALL clCreateSampler(cl_context context, cl_bool normalized_coords,
                                       cl_addressing_mode addressing_mode, cl_filter_mode filter_mode,
                                       cl_int* errcode_ret) {
    ClApiFrame frame(clCreateSampler);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_sampler>(errcode_ret, status);
    ClContext* owner = cliContextOf(context);
    if (const cl_int status = checkImageSupport(owner))
        return cliCreateFailed<cl_sampler>(errcode_ret, cliErrorReturn(status));
    if (!addressingValid(addressing_mode) || !filterValid(filter_mode))
        return cliCreateFailed<cl_sampler>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    return create(owner, normalized_coords, addressing_mode, filter_mode, errcode_ret);
}

cl_sampler CL_API_CALL clCreateSamplerWithProperties(cl_context context, const cl_sampler_properties* properties,
                                                     cl_int* errcode_ret) {
    ClApiFrame frame(clCreateSamplerWithProperties);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_sampler>(errcode_ret, status);
    ClContext* owner = cliContextOf(context);
    if (const cl_int status = checkImageSupport(owner))
        return cliCreateFailed<cl_sampler>(errcode_ret, cliErrorReturn(status));
    uint32_t normalized = CL_TRUE;
    uint32_t addressing = CL_ADDRESS_CLAMP;
    uint32_t filter = CL_FILTER_NEAREST;
    for (const cl_sampler_properties* p = properties; p && p[0] != 0; p += 2) {
        // Any value of the three sets is taken, whatever the name.
        const cl_ulong value = p[1];
        if (value > 1 && !addressingValid(value) && !filterValid(value))
            return cliCreateFailed<cl_sampler>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
        switch (p[0]) {
        case CL_SAMPLER_NORMALIZED_COORDS: normalized = uint32_t(value); break;
        case CL_SAMPLER_ADDRESSING_MODE: addressing = uint32_t(value); break;
        case CL_SAMPLER_FILTER_MODE: filter = uint32_t(value); break;
        default: return cliCreateFailed<cl_sampler>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
        }
    }
    return create(owner, normalized, addressing, filter, errcode_ret);
}

cl_int CL_API_CALL clRetainSampler(cl_sampler sampler) {
    ClApiFrame frame(clRetainSampler);
    return cliHandleRetain(sampler, CLI_TYPE_SAMPLER, CL_INVALID_SAMPLER);
}

cl_int CL_API_CALL clReleaseSampler(cl_sampler sampler) {
    ClApiFrame frame(clReleaseSampler);
    return cliHandleRelease(sampler, CLI_TYPE_SAMPLER, CL_INVALID_SAMPLER);
}

cl_int CL_API_CALL clGetSamplerInfo(cl_sampler handle, cl_sampler_info param_name, size_t param_value_size,
                                    void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetSamplerInfo);
    if (const cl_int status = cliHandleValidate(handle, CLI_TYPE_SAMPLER, CL_INVALID_SAMPLER)) return status;
    const ClSampler* sampler = cliSamplerOf(handle);
    const auto* h = reinterpret_cast<const ClObjectHandle*>(handle);
    switch (param_name) {
    case CL_SAMPLER_REFERENCE_COUNT: {
        const cl_uint count = cl_uint(h->liveCount);
        return cliAnswerQuery(&count, sizeof count, param_value_size, param_value, param_value_size_ret);
    }
    case CL_SAMPLER_CONTEXT: {
        const auto id = reinterpret_cast<cl_context>(sampler->context->handle);
        return cliAnswerQuery(&id, sizeof id, param_value_size, param_value, param_value_size_ret);
    }
    case CL_SAMPLER_NORMALIZED_COORDS:
        return cliAnswerQuery(&sampler->normalizedCoords, 4, param_value_size, param_value, param_value_size_ret);
    case CL_SAMPLER_ADDRESSING_MODE:
        return cliAnswerQuery(&sampler->addressingMode, 4, param_value_size, param_value, param_value_size_ret);
    case CL_SAMPLER_FILTER_MODE:
        return cliAnswerQuery(&sampler->filterMode, 4, param_value_size, param_value, param_value_size_ret);
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

}  // extern "C"
