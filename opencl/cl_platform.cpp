// The one platform and its devices as applications see them: enumeration,
// platform queries, device lists by type, partitioning (every device stays
// whole) and the extension strings.
#include <cstring>
#include <initializer_list>
#include <memory>

#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr char kIcdSuffix[] = "Tovi";
// The runtime never partitions: a device reports itself as its one sub-device.
constexpr cl_uint kMaxReportedSubDevices = 1;

cl_int answerText(const char* text, size_t valueSize, void* value, size_t* sizeRet) {
    if (!text) text = "";
    return cliAnswerQuery(text, strlen(text) + 1, valueSize, value, sizeRet);
}

cl_int answerExtensions(const ClExtension* table, size_t valueSize, void* value, size_t* sizeRet) {
    size_t size = 0;
    cliBuildExtensionString(table, nullptr, &size);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
    if (!text) return cliErrorReturn(CL_OUT_OF_HOST_MEMORY);
    cliBuildExtensionString(table, text.get(), nullptr);
    return cliAnswerQuery(text.get(), size, valueSize, value, sizeRet);
}

// The counts of a partition by counts, checked against what the device has.
cl_int checkCounts(const ClDevice* device, const cl_device_partition_property* properties, cl_uint numDevices) {
    uint64_t n = 0, sum = 0;
    for (const cl_device_partition_property* p = properties + 1; *p != CL_DEVICE_PARTITION_BY_COUNTS_LIST_END; ++p) {
        if (*p < 0) return cliErrorReturn(CL_INVALID_DEVICE_PARTITION_COUNT);
        ++n;
        sum += uint64_t(*p);
    }
    const uint64_t units = device->maxComputeUnits;
    const uint64_t most = device->partitionMaxSubDevices;
    if (sum > units || n > most || numDevices > most || numDevices > units || n > units)
        return cliErrorReturn(CL_INVALID_DEVICE_PARTITION_COUNT);
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

ClPlatform* cliPlatformFromId(cl_platform_id id) {
    ClPlatform* platform = &g_clPlatform;
    if (!id) return platform;
    return reinterpret_cast<ClPlatform*>(id) == platform ? platform : nullptr;
}

cl_platform_id cliPlatformToId(ClPlatform* platform) { return reinterpret_cast<cl_platform_id>(platform); }

ClDevice* cliDeviceFromId(cl_device_id id) { return reinterpret_cast<ClDevice*>(id); }

cl_device_id cliDeviceToId(ClDevice* device) { return reinterpret_cast<cl_device_id>(device); }

int cliValidateDeviceId(cl_device_id id) {
    const ClPlatform& platform = g_clPlatform;
    const ClDevice* device = cliDeviceFromId(id);
    for (uint32_t d = 0; d < platform.deviceCount; ++d)
        if (device == &platform.devices[d]) return 1;
    return 0;
}

uint32_t cliDeviceIsAvailable(const ClDevice* device) { return device->available; }

bool cliSameDevice(const ClDevice* a, const ClDevice* b) { return a->subDeviceIndex == b->subDeviceIndex; }

bool cliDeviceTypeIsValid(cl_device_type type) {
    if (type == 0) return false;
    if (type == CL_DEVICE_TYPE_ALL) return true;
    // Default, CPU, GPU, accelerator and custom (OpenCL 1.2), in any mix.
    return type < 32;
}

void cliDeviceListByType(ClPlatform* platform, cl_device_type type, cl_uint numEntries, cl_device_id* devices,
                         cl_uint* numDevices) {
    const bool all = type == CL_DEVICE_TYPE_ALL;
    if (type & CL_DEVICE_TYPE_DEFAULT) type = (type & ~cl_device_type(CL_DEVICE_TYPE_DEFAULT)) | CL_DEVICE_TYPE_GPU;
    const cl_icd_dispatch* dispatch = cliCurrentDispatch();
    cl_uint matches = 0;
    for (uint32_t d = 0; d < platform->deviceCount; ++d) {
        ClDevice* device = &platform->devices[d];
        device->dispatch = dispatch;
        bool match = all;
        for (cl_device_type bit : {CL_DEVICE_TYPE_CPU, CL_DEVICE_TYPE_GPU, CL_DEVICE_TYPE_ACCELERATOR})
            match = match || ((type & bit) && device->deviceType == bit);
        if (!match) continue;
        if (devices && matches < numEntries) devices[matches] = cliDeviceToId(device);
        ++matches;
    }
    if (numDevices) *numDevices = matches;
}

void cliBuildExtensionString(const ClExtension* table, char* buffer, size_t* size) {
    size_t total = 0;
    char* out = buffer;
    for (uint32_t row = 0; table && row < CL_EXT_COUNT; ++row) {
        if (!table[row].listed || !table[row].enabled) continue;
        const size_t length = strlen(table[row].name);
        if (out) {
            if (out != buffer) *out++ = ' ';
            memcpy(out, table[row].name, length);
            out += length;
        }
        total += length + 1;
    }
    if (out) *out = '\0';
    if (size) *size = total ? total : 1;
}

CL_API_ENTRY cl_int CL_API_CALL clGetPlatformIDs(cl_uint numEntries, cl_platform_id* platforms, cl_uint* numPlatforms) {
    ClApiFrame frame(clGetPlatformIDs);
    if (!((numEntries != 0 || !platforms) && (platforms || numPlatforms))) return cliErrorReturn(CL_INVALID_VALUE);
    g_clPlatform.dispatch = cliCurrentDispatch();
    if (platforms && numEntries != 0) platforms[0] = cliPlatformToId(&g_clPlatform);
    if (numPlatforms) *numPlatforms = 1;
    return CL_SUCCESS;
}

CL_API_ENTRY cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id id, cl_platform_info param, size_t valueSize,
                                                  void* value, size_t* sizeRet) {
    ClApiFrame frame(clGetPlatformInfo);
    const ClPlatform* platform = cliPlatformFromId(id);
    if (!platform) return cliErrorReturn(CL_INVALID_PLATFORM);
    switch (param) {
    case CL_PLATFORM_PROFILE: return answerText(platform->profile, valueSize, value, sizeRet);
    case CL_PLATFORM_VERSION: return answerText(platform->version, valueSize, value, sizeRet);
    case CL_PLATFORM_NAME: return answerText(platform->name, valueSize, value, sizeRet);
    case CL_PLATFORM_VENDOR: return answerText(platform->vendor, valueSize, value, sizeRet);
    case CL_PLATFORM_EXTENSIONS: return answerExtensions(platform->extensions, valueSize, value, sizeRet);
    case CL_PLATFORM_ICD_SUFFIX_KHR: return cliAnswerQuery(kIcdSuffix, sizeof kIcdSuffix, valueSize, value, sizeRet);
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
}

CL_API_ENTRY cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id id, cl_device_type type, cl_uint numEntries,
                                               cl_device_id* devices, cl_uint* numDevices) {
    ClApiFrame frame(clGetDeviceIDs);
    ClPlatform* platform = cliPlatformFromId(id);
    if (!platform) return cliErrorReturn(CL_INVALID_PLATFORM);
    if (!cliDeviceTypeIsValid(type)) return cliErrorReturn(CL_INVALID_DEVICE_TYPE);
    if (!((numEntries != 0 || !devices) && (devices || numDevices))) return cliErrorReturn(CL_INVALID_VALUE);
    cliDeviceListByType(platform, type, numEntries, devices, numDevices);
    return CL_SUCCESS;
}

CL_API_ENTRY cl_int CL_API_CALL clCreateSubDevices(cl_device_id id, const cl_device_partition_property* properties,
                                                   cl_uint numDevices, cl_device_id* outDevices,
                                                   cl_uint* numDevicesRet) {
    ClApiFrame frame(clCreateSubDevices);
    if (!cliValidateDeviceId(id)) return cliErrorReturn(CL_INVALID_DEVICE);
    if (!properties) return cliErrorReturn(CL_INVALID_VALUE);
    ClDevice* device = cliDeviceFromId(id);
    switch (properties[0]) {
    case CL_DEVICE_PARTITION_BY_COUNTS:
        if (const cl_int status = checkCounts(device, properties, numDevices)) return status;
        break;
    case CL_DEVICE_PARTITION_EQUALLY:
    case CL_DEVICE_PARTITION_BY_AFFINITY_DOMAIN: break;
    default: return cliErrorReturn(CL_INVALID_VALUE);
    }
    // No operation is ever called on a device that did not open.
    if (!device->core) return cliErrorReturn(CL_DEVICE_NOT_AVAILABLE);
    // The operation reports into our own room first, so that nothing reaches
    // the application's array unless it is large enough.
    cl_device_id reported[kMaxReportedSubDevices] = {};
    cl_uint count = 0;
    if (device->ops.CreateSubDevices(device, properties, numDevices, reported, &count) != CL_SUCCESS)
        return cliErrorReturn(CL_DEVICE_PARTITION_FAILED);
    if (count > kMaxReportedSubDevices) return cliErrorReturn(CL_DEVICE_PARTITION_FAILED);
    if (outDevices && numDevices < count) return cliErrorReturn(CL_INVALID_VALUE);
    if (outDevices) memcpy(outDevices, reported, sizeof(cl_device_id) * count);
    if (numDevicesRet) *numDevicesRet = count;
    return CL_SUCCESS;
}

CL_API_ENTRY cl_int CL_API_CALL clRetainDevice(cl_device_id id) {
    ClApiFrame frame(clRetainDevice);
    // Root devices are not counted.
    if (cliValidateDeviceId(id) && cliDeviceFromId(id)->isRootDevice) return CL_SUCCESS;
    return cliHandleRetain(id, CLI_TYPE_DEVICE, CL_INVALID_DEVICE);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseDevice(cl_device_id id) {
    ClApiFrame frame(clReleaseDevice);
    if (cliValidateDeviceId(id) && cliDeviceFromId(id)->isRootDevice) return CL_SUCCESS;
    return cliHandleRelease(id, CLI_TYPE_DEVICE, CL_INVALID_DEVICE);
}

CL_API_ENTRY cl_int CL_API_CALL clGetDeviceAndHostTimer(cl_device_id, cl_ulong*, cl_ulong*) { return CL_SUCCESS; }

CL_API_ENTRY cl_int CL_API_CALL clGetHostTimer(cl_device_id, cl_ulong*) { return CL_SUCCESS; }

}  // extern "C"
