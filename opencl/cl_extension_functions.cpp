// Addresses of extension functions by name, and the vendor player command.
// The look-ups read only constant tables and the extension flags platform
// start-up set, so they take no lock.
#include <cstring>

#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

struct ExtensionFunction {
    uint32_t extension;  // the row whose enabled flag offers it
    const char* name;
    void* function;
};

template <typename Fn>
void* address(Fn* function) {
    return reinterpret_cast<void*>(function);
}

// The first row of the name whose extension the template enables.
template <size_t N>
void* findEnabled(const ExtensionFunction (&rows)[N], const char* name) {
    for (const ExtensionFunction& f : rows)
        if (strcmp(f.name, name) == 0 && g_clExtensionTemplate[f.extension].enabled) return f.function;
    return nullptr;
}

}  // namespace

extern "C" {

CL_API_ENTRY void* CL_API_CALL clGetExtensionFunctionAddress(const char* name) {
    // The ICD loader finds the driver's enumeration under this name.
    static const ExtensionFunction kIcdFunctions[] = {
        {CL_EXT_KHR_ICD, "clIcdGetPlatformIDsKHR", address(clGetPlatformIDs)},
    };
    static const ExtensionFunction kDriverFunctions[] = {
        {CL_EXT_VY_CORE, "clCreateFromGLBuffer", address(clCreateFromGLBuffer)},
        {CL_EXT_VY_CORE, "clCreateFromGLTexture2D", address(clCreateFromGLTexture2D)},
        {CL_EXT_VY_CORE, "clCreateFromGLTexture3D", address(clCreateFromGLTexture3D)},
        {CL_EXT_VY_CORE, "clCreateFromGLRenderbuffer", address(clCreateFromGLRenderbuffer)},
        {CL_EXT_VY_CORE, "clGetGLObjectInfo", address(clGetGLObjectInfo)},
        {CL_EXT_VY_CORE, "clGetGLTextureInfo", address(clGetGLTextureInfo)},
        {CL_EXT_VY_CORE, "clEnqueueAcquireGLObjects", address(clEnqueueAcquireGLObjects)},
        {CL_EXT_VY_CORE, "clEnqueueReleaseGLObjects", address(clEnqueueReleaseGLObjects)},
        {CL_EXT_KHR_GL_SHARING, "clGetGLContextInfoKHR", address(clGetGLContextInfoKHR)},
        {CL_EXT_VY_PLAYER_COMMAND, "clPlayerCommandVY", address(clPlayerCommandVY)},
    };
    if (!name) return nullptr;
    if (void* function = findEnabled(kIcdFunctions, name)) return function;
    return findEnabled(kDriverFunctions, name);
}

CL_API_ENTRY void* CL_API_CALL clGetExtensionFunctionAddressForPlatform(cl_platform_id, const char* name) {
    static const ExtensionFunction kFunctions[] = {
        {0, "clCreateFromGLBuffer", address(clCreateFromGLBuffer)},
        {0, "clCreateFromGLTexture2D", address(clCreateFromGLTexture2D)},
        {0, "clCreateFromGLTexture3D", address(clCreateFromGLTexture3D)},
        {0, "clCreateFromGLRenderbuffer", address(clCreateFromGLRenderbuffer)},
        {0, "clGetGLObjectInfo", address(clGetGLObjectInfo)},
        {0, "clGetGLTextureInfo", address(clGetGLTextureInfo)},
        {0, "clEnqueueAcquireGLObjects", address(clEnqueueAcquireGLObjects)},
        {0, "clEnqueueReleaseGLObjects", address(clEnqueueReleaseGLObjects)},
        {0, "clGetGLContextInfoKHR", address(clGetGLContextInfoKHR)},
        {0, "clGetKernelSubGroupInfoKHR", address(clGetKernelSubGroupInfoKHR)},
        // The ICD loader hands the driver only names that end in its
        // suffix, or asks here: the vendor command is found this way.
        {0, "clPlayerCommandVY", address(clPlayerCommandVY)},
    };
    if (!name) return nullptr;
    for (const ExtensionFunction& f : kFunctions)
        if (strcmp(f.name, name) == 0) return f.function;
    return nullptr;
}

cl_int CL_API_CALL clPlayerCommandVY(void* object, cl_uint command, void* argument) {
    ClApiFrame frame(clPlayerCommandVY);
    const auto id = static_cast<cl_device_id>(object);
    if (cliValidateDeviceId(id)) {
        ClDevice* device = cliDeviceFromId(id);
        // A device that did not open has no operations to call.
        return device->core ? device->ops.PlayerCommand(object, command, argument) : CL_SUCCESS;
    }
    // A queue's commands go to its own device queue.
    if (cliHandleValidate(object, CLI_TYPE_QUEUE, CL_INVALID_COMMAND_QUEUE) == CL_SUCCESS) {
        ClDevice* device = cliQueueOf(object)->device;
        return device->ops.PlayerCommand(object, command, argument);
    }
    return CL_SUCCESS;
}

}  // extern "C"
