// Images and image formats: their entry points. Until images exist each
// entry checks the handles it is given and refuses the call.
#include "opencl/cl_api.h"

extern "C" {

cl_mem CL_API_CALL clCreateImage(cl_context context, cl_mem_flags, const cl_image_format*, const cl_image_desc*, void*,
                                 cl_int* errcode_ret) {
    ClApiFrame frame(clCreateImage);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_mem CL_API_CALL clCreateImage2D(cl_context context, cl_mem_flags, const cl_image_format*, size_t, size_t, size_t,
                                   void*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateImage2D);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_mem CL_API_CALL clCreateImage3D(cl_context context, cl_mem_flags, const cl_image_format*, size_t, size_t, size_t,
                                   size_t, size_t, void*, cl_int* errcode_ret) {
    ClApiFrame frame(clCreateImage3D);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT))
        return cliCreateFailed<cl_mem>(errcode_ret, status);
    return cliCreateFailed<cl_mem>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
}

cl_int CL_API_CALL clGetSupportedImageFormats(cl_context context, cl_mem_flags, cl_mem_object_type, cl_uint,
                                              cl_image_format*, cl_uint*) {
    ClApiFrame frame(clGetSupportedImageFormats);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

cl_int CL_API_CALL clGetImageInfo(cl_mem image, cl_image_info, size_t, void*, size_t*) {
    ClApiFrame frame(clGetImageInfo);
    if (const cl_int status = cliHandleValidate(image, CLI_TYPE_MEM, CL_INVALID_MEM_OBJECT)) return status;
    return cliErrorReturn(CL_INVALID_OPERATION);
}

}  // extern "C"

// The image-format table is sorted when images arrive; until then there is
// nothing to order.
extern "C" int cliSortImageFormatTable(void) { return 1; }
