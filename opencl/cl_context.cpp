// Contexts: creation from a device list or a device type, queries and
// destruction. Creation reports through errcode_ret and the application's
// notification, which is called after the API mutex is released so that it
// may call the API itself.
#include <cstdlib>
#include <cstring>

#include "opencl/cl_api.h"
#include "opencl/cl_library_registry.h"

namespace {

using NotifyFn = void(CL_CALLBACK*)(const char* errinfo, const void* privateInfo, size_t cb, void* userData);

struct NotificationRow {
    cl_int code;
    const char* message;
};

// Row 0 is the success row; the others name the reason creation failed.
constexpr NotificationRow kNotifications[] = {
    {CL_SUCCESS, "context is created succesfully!"},
    {CL_INVALID_PLATFORM, "invalid platform id!"},
    {CL_INVALID_VALUE, "invalid parameter value!"},
    {CL_INVALID_DEVICE, "invalid device id!"},
    {CL_INVALID_DEVICE_TYPE, "invalid device type!"},
    {CL_INVALID_OPERATION, "invalid operation!"},
    {CL_DEVICE_NOT_AVAILABLE, "device is currently not available!"},
    {CL_DEVICE_NOT_FOUND, "no devices that match device_type were found!"},
    {CL_OUT_OF_HOST_MEMORY, "allocate memory failed!"},
    {CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR, "invalid GL sharegroup reference!"},
    {CL_INVALID_PROPERTY, "invalid context property!"},
};
enum Row : uint32_t {
    kRowSuccess = 0,
    kRowPlatform = 1,
    kRowValue = 2,
    kRowDevice = 3,
    kRowDeviceType = 4,
    kRowOperation = 5,
    kRowNotAvailable = 6,
    kRowNotFound = 7,
    kRowMemory = 8,
    kRowShareGroup = 9,
    kRowProperty = 10,
};
static_assert(sizeof kNotifications / sizeof kNotifications[0] == 11);

// Whether the property list names one property twice (EGL displays are
// counted on their own: more than one is an invalid operation).
bool repeatsProperty(const cl_context_properties* properties) {
    for (size_t i = 0; properties[i] != 0; i += 2)
        for (size_t j = i + 2; properties[j] != 0; j += 2)
            if (properties[j] == properties[i] && properties[i] != CL_EGL_DISPLAY_KHR) return true;
    return false;
}

// The GL-sharing property names, which a context made from a device type
// does not take.
bool isSharingProperty(cl_context_properties name) {
    return name == CL_GL_CONTEXT_KHR || name == CL_EGL_DISPLAY_KHR || name == CL_GLX_DISPLAY_KHR ||
           name == CL_WGL_HDC_KHR || name == CL_CGL_SHAREGROUP_KHR;
}

uint32_t rowOfCode(cl_int code) {
    for (uint32_t i = 1; i < sizeof kNotifications / sizeof kNotifications[0]; ++i)
        if (kNotifications[i].code == code) return i;
    return kRowMemory;
}

struct Creation {
    uint32_t row = kRowSuccess;
    cl_context context = nullptr;
};

void freeContextRecord(ClContext* context) {
    if (!context) return;
    std::free(context->properties);
    std::free(context->devices);
    std::free(context);
}

// The part of creation that runs under the API mutex.
Creation createLocked(const cl_context_properties* properties, cl_uint numDevices, const cl_device_id* devices,
                      NotifyFn notify, void* userData) {
    Creation out;
    cl_platform_id platformId = nullptr;
    void* glContext = nullptr;
    void* eglDisplay = nullptr;
    uint32_t eglDisplays = 0;
    size_t propertiesSize = 0;
    if (properties) {
        if (repeatsProperty(properties)) {
            out.row = kRowProperty;
            return out;
        }
        size_t i = 0;
        for (; properties[i] != 0; i += 2) {
            const cl_context_properties value = properties[i + 1];
            switch (properties[i]) {
            case CL_CONTEXT_PLATFORM: platformId = reinterpret_cast<cl_platform_id>(value); break;
            case CL_GL_CONTEXT_KHR: glContext = reinterpret_cast<void*>(value); break;
            case CL_EGL_DISPLAY_KHR:
                eglDisplay = reinterpret_cast<void*>(value);
                ++eglDisplays;
                break;
            case CL_GLX_DISPLAY_KHR:
            case CL_WGL_HDC_KHR:
            case CL_CGL_SHAREGROUP_KHR: out.row = kRowShareGroup; return out;
            default: out.row = kRowProperty; return out;
            }
        }
        if (eglDisplays > 1) {
            out.row = kRowOperation;
            return out;
        }
        propertiesSize = (i + 1) * sizeof(cl_context_properties);
    }
    ClPlatform* platform = cliPlatformFromId(platformId);
    if (!platform) {
        out.row = kRowPlatform;
        return out;
    }
    if (!devices || numDevices == 0) {
        out.row = kRowValue;
        return out;
    }
    for (cl_uint i = 0; i < numDevices; ++i) {
        if (!cliValidateDeviceId(devices[i])) {
            out.row = kRowDevice;
            return out;
        }
        const ClDevice* device = cliDeviceFromId(devices[i]);
        if (!cliDeviceIsAvailable(device)) {
            out.row = kRowNotAvailable;
            return out;
        }
        if (device->platform != platform) {
            out.row = kRowDevice;
            return out;
        }
    }
    if (!notify && userData) {
        out.row = kRowValue;
        return out;
    }
    auto* context = static_cast<ClContext*>(std::calloc(1, sizeof(ClContext)));
    auto* entries = static_cast<ClContextDevice*>(std::calloc(numDevices, sizeof(ClContextDevice)));
    auto* copy = propertiesSize ? static_cast<cl_context_properties*>(std::malloc(propertiesSize)) : nullptr;
    if (!context || !entries || (propertiesSize && !copy)) {
        std::free(context);
        std::free(entries);
        std::free(copy);
        out.row = kRowMemory;
        return out;
    }
    for (cl_uint i = 0; i < numDevices; ++i) {
        entries[i].id = devices[i];
        entries[i].device = cliDeviceFromId(devices[i]);
    }
    if (copy) std::memcpy(copy, properties, propertiesSize);
    context->devices = entries;
    context->numDevices = numDevices;
    context->properties = copy;
    context->propertiesSize = propertiesSize;
    context->glContext = glContext;
    context->eglDisplay = eglDisplay;
    // A GL context with one EGL display shares with GL through the EGL
    // library; a GL context alone makes an ordinary context.
    if (glContext && eglDisplays == 1) {
        if (const cl_int status = cliGLSharingSetUp(context)) {
            freeContextRecord(context);
            out.row = rowOfCode(status);
            return out;
        }
    }

    uint32_t created = 0;
    for (; created < numDevices; ++created) {
        ClDevice* device = entries[created].device;
        if (const cl_int status = device->ops.CreateContext(context, created)) {
            out.row = rowOfCode(status);
            break;
        }
    }
    if (out.row == kRowSuccess) {
        context->handle = cliHandleCreate(context, CLI_TYPE_CONTEXT, cliContextDestroy);
        if (!context->handle) out.row = kRowMemory;
    }
    if (out.row != kRowSuccess) {
        // The devices that already made their part give it back.
        for (uint32_t i = 0; i < created; ++i) entries[i].device->ops.DestroyContext(context, i);
        cliGLSharingTearDown(context);
        freeContextRecord(context);
        return out;
    }
    out.context = reinterpret_cast<cl_context>(context->handle);
    return out;
}

// Reports a creation; the front end of the compiler is unloaded after every
// failure, whatever its cause.
cl_context finishCreation(const Creation& result, NotifyFn notify, void* userData, cl_int* errcodeRet) {
    const NotificationRow& row = kNotifications[result.row];
    if (result.row != kRowSuccess) {
        cliUnloadFrontEnd();
        cliErrorReturn(row.code);
    }
    if (errcodeRet) *errcodeRet = row.code;
    if (notify) notify(row.message, nullptr, 0, userData);
    return result.context;
}

}  // namespace

extern "C" {

bool cliContextHasDevice(const ClContext* context, cl_device_id device) {
    return cliContextDeviceIndex(context, device) != 0xFFFFFFFF;
}

uint32_t cliContextDeviceIndex(const ClContext* context, cl_device_id device) {
    const ClDevice* wanted = cliDeviceFromId(device);
    for (uint32_t i = 0; i < context->numDevices; ++i)
        if (cliSameDevice(context->devices[i].device, wanted)) return i;
    return 0xFFFFFFFF;
}

void cliContextDestroy(ClObjectHandle* handle) {
    auto* context = static_cast<ClContext*>(handle->impl);
    cliUnloadFrontEnd();
    for (uint32_t i = 0; i < context->numDevices; ++i) context->devices[i].device->ops.DestroyContext(context, i);
    cliGLSharingTearDown(context);
    freeContextRecord(context);
    cliHandleFree(handle);
}

cl_context CL_API_CALL clCreateContext(const cl_context_properties* properties, cl_uint num_devices,
                                       const cl_device_id* devices, NotifyFn pfn_notify, void* user_data,
                                       cl_int* errcode_ret) {
    Creation result;
    {
        ClApiFrame frame(clCreateContext);
        result = createLocked(properties, num_devices, devices, pfn_notify, user_data);
    }
    return finishCreation(result, pfn_notify, user_data, errcode_ret);
}

cl_context CL_API_CALL clCreateContextFromType(const cl_context_properties* properties, cl_device_type device_type,
                                               NotifyFn pfn_notify, void* user_data, cl_int* errcode_ret) {
    Creation result;
    {
        ClApiFrame frame(clCreateContextFromType);
        cl_platform_id platformId = nullptr;
        if (properties) {
            if (repeatsProperty(properties)) result.row = kRowProperty;
            for (size_t i = 0; properties[i] != 0 && result.row == kRowSuccess; i += 2) {
                if (properties[i] == CL_CONTEXT_PLATFORM)
                    platformId = reinterpret_cast<cl_platform_id>(properties[i + 1]);
                else
                    result.row = isSharingProperty(properties[i]) ? kRowValue : kRowProperty;
            }
        }
        ClPlatform* platform = result.row == kRowSuccess ? cliPlatformFromId(platformId) : nullptr;
        if (result.row == kRowSuccess && !platform) result.row = kRowPlatform;
        if (result.row == kRowSuccess && !cliDeviceTypeIsValid(device_type)) result.row = kRowDeviceType;
        cl_uint count = 0;
        if (result.row == kRowSuccess) {
            cliDeviceListByType(platform, device_type, 0, nullptr, &count);
            if (count == 0) result.row = kRowNotFound;
        }
        if (result.row == kRowSuccess) {
            auto* list = static_cast<cl_device_id*>(std::calloc(count, sizeof(cl_device_id)));
            if (!list) {
                result.row = kRowMemory;
            } else {
                cliDeviceListByType(platform, device_type, count, list, nullptr);
                result = createLocked(properties, count, list, pfn_notify, user_data);
                std::free(list);
            }
        }
    }
    return finishCreation(result, pfn_notify, user_data, errcode_ret);
}

cl_int CL_API_CALL clRetainContext(cl_context context) {
    ClApiFrame frame(clRetainContext);
    return cliHandleRetain(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT);
}

cl_int CL_API_CALL clReleaseContext(cl_context context) {
    ClApiFrame frame(clReleaseContext);
    return cliHandleRelease(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT);
}

cl_int CL_API_CALL clGetContextInfo(cl_context context, cl_context_info param_name, size_t param_value_size,
                                    void* param_value, size_t* param_value_size_ret) {
    ClApiFrame frame(clGetContextInfo);
    if (const cl_int status = cliHandleValidate(context, CLI_TYPE_CONTEXT, CL_INVALID_CONTEXT)) return status;
    const auto* handle = reinterpret_cast<const ClObjectHandle*>(context);
    const auto* record = static_cast<const ClContext*>(handle->impl);
    switch (param_name) {
    case CL_CONTEXT_REFERENCE_COUNT: {
        const cl_uint count = static_cast<cl_uint>(handle->liveCount);
        return cliAnswerQuery(&count, sizeof count, param_value_size, param_value, param_value_size_ret);
    }
    case CL_CONTEXT_DEVICES: {
        const size_t size = record->numDevices * sizeof(cl_device_id);
        if (param_value && param_value_size < size) return cliErrorReturn(CL_INVALID_VALUE);
        // The application's block need not be aligned for the type.
        if (param_value)
            for (uint32_t i = 0; i < record->numDevices; ++i)
                std::memcpy(static_cast<char*>(param_value) + i * sizeof(cl_device_id), &record->devices[i].id,
                            sizeof(cl_device_id));
        if (param_value_size_ret) *param_value_size_ret = size;
        return CL_SUCCESS;
    }
    case CL_CONTEXT_PROPERTIES:
        return cliAnswerQuery(record->properties, record->propertiesSize, param_value_size, param_value,
                              param_value_size_ret);
    case CL_CONTEXT_NUM_DEVICES:
        return cliAnswerQuery(&record->numDevices, sizeof record->numDevices, param_value_size, param_value,
                              param_value_size_ret);
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

}  // extern "C"
