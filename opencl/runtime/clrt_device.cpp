// One device's life: opening its GPU through the core, the chip variant it
// is, the values its queries answer, and closing it again.
#include <cstdlib>
#include <cstring>

#include "core/services/apm_appid.h"
#include "core/services/chip_ids.h"
#include "core/services/cm.h"
#include "core/services/options_registry.h"
#include "core/services/svc_device.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint16_t kBoardM40 = VANTA_PCI_DEVICE_D6;
constexpr uint64_t kDefaultWorkGroupSize = 512;
// The largest allocation is a quarter of the memory, but never below this.
constexpr uint64_t kMinMaxAllocation = 0x9000000;

// Application ids of the core's table whose memory figures are fixed.
constexpr uint32_t kAppTestAllocations = 93;
constexpr uint32_t kAppSisoftware = 97;
constexpr uint32_t kAppClpeak = 100;

struct FixedMemory {
    uint32_t appId;
    uint64_t globalMemSize;
    uint64_t maxMemAllocSize;
};
constexpr FixedMemory kFixedMemory[] = {
    {kAppTestAllocations, 0xFFFFFFFF, 0x3FFFFFFF},
    {kAppSisoftware, 0x40000000, 0x10000000},
    {kAppClpeak, 0x40000000, 0x10000000},
};

const char* versionOf(uint32_t variant) {
    switch (variant) {
    case CLRT_CHIP_VARIANT_1: return "OpenCL 1.0 23.00.20";
    case CLRT_CHIP_VARIANT_2:
    case CLRT_CHIP_VARIANT_3: return "OpenCL 1.1 23.00.20";
    default: return "OpenCL 2.0 23.00.20";
    }
}

constexpr const char* kOpenclCVersion = "OpenCL C 2.0 23.00.20";

// "OpenCL C 2.0 23.00.20" -> "2.0": the number after the prefix.
void shortVersion(const char* text, char* out, size_t size) {
    const char* prefix = "OpenCL C ";
    const char* number = strncmp(text, prefix, strlen(prefix)) == 0 ? text + strlen(prefix) : text;
    size_t n = strcspn(number, " ");
    if (n >= size) n = size - 1;
    memcpy(out, number, n);
    out[n] = '\0';
}

void setMemorySizes(ClDevice* d, const ClDeviceCore* core) {
    if (g_clrtSettings.vmiMode) {
        d->globalMemSize = uint32_t(core->adapterInfo.videoMemorySize);
    } else {
        for (const FixedMemory& fixed : kFixedMemory) {
            if (core->appId == fixed.appId) {
                d->globalMemSize = fixed.globalMemSize;
                d->maxMemAllocSize = fixed.maxMemAllocSize;
                return;
            }
        }
        d->globalMemSize = core->adapterInfo.videoMemorySize;
    }
    const uint64_t quarter = d->globalMemSize / 4;
    d->maxMemAllocSize = quarter > kMinMaxAllocation ? quarter : kMinMaxAllocation;
}

}  // namespace

extern "C" {

uint32_t clrtGetChipVariant(const ClDeviceCore* core) {
    const uint16_t vendor = core->adapterInfo.vendorId;
    const uint16_t board = core->adapterInfo.deviceId;
    if (vendor == VANTA_PCI_VENDOR_V2) return board == VANTA_PCI_DEVICE_D6 ? CLRT_CHIP_VARIANT_4 : CLRT_CHIP_VARIANT_1;
    if (vendor == VANTA_PCI_VENDOR_V1) {
        switch (board) {
        case VANTA_PCI_DEVICE_D8: return CLRT_CHIP_VARIANT_3;
        case VANTA_PCI_DEVICE_D5: return CLRT_CHIP_VARIANT_4;
        case VANTA_PCI_DEVICE_D7: return CLRT_CHIP_VARIANT_2;
        default: return CLRT_CHIP_VARIANT_1;
        }
    }
    return CLRT_CHIP_VARIANT_1;
}

void clrtInitDeviceInfo(ClDevice* d, const ClDeviceCore* core) {
    const QV_ADAPTER_INFO& adapter = core->adapterInfo;
    char appName[SVC_APP_NAME_BUFFER] = {};
    svcGetAppName(appName);
    const bool fp64 = d->extensions[CL_EXT_KHR_FP64].enabled != 0;
    const bool fp16 = d->extensions[CL_EXT_KHR_FP16].enabled != 0;

    d->deviceType = CL_DEVICE_TYPE_GPU;
    d->vendorId = adapter.vendorId;
    d->available = 1;
    // Every variant clrtGetChipVariant gives has its name and version.
    d->name = adapter.deviceId == kBoardM40 ? "TOVI M40" : "Wend";
    d->version = versionOf(core->chipVariant);
    d->vendor = adapter.vendorId == VANTA_PCI_VENDOR_V2 ? "Toviworks Technologies" : "Vanta Graphics";
    d->driverVersion = "2.0";
    d->openclCVersion = kOpenclCVersion;
    shortVersion(kOpenclCVersion, d->openclCVersionShort, sizeof d->openclCVersionShort);
    d->profile = "EMBEDDED_PROFILE";
    // One answer for every application: a benchmark that reads fewer units
    // than the device has would report figures of another device.
    d->maxComputeUnits = 24;
    d->reservedComputeWord = 1;
    d->maxWorkItemDimensions = 3;
    d->maxWorkGroupSize = g_clrtSettings.maxWorkGroupSize ? g_clrtSettings.maxWorkGroupSize : kDefaultWorkGroupSize;
    for (uint64_t& size : d->maxWorkItemSizes) size = d->maxWorkGroupSize;
    // char, short, int, long, float, double, half
    const uint32_t preferred[7] = {4, 4, 4, 4, 4, fp64 ? 4u : 0u, 0};
    const uint32_t native[7] = {4, 4, 4, 4, 4, fp64 ? 4u : 0u, fp16 ? 4u : 0u};
    memcpy(d->preferredVectorWidth, preferred, sizeof preferred);
    memcpy(d->nativeVectorWidth, native, sizeof native);
    d->addressBits = 64;
    d->imageSupport = strncmp(appName, "gimp", 4) == 0 ? 0 : 1;
    d->maxReadImageArgs = 128;
    d->maxWriteImageArgs = 64;
    d->maxReadWriteImageArgs = 128;
    d->reservedImageWord = 16384;
    d->image2dMaxWidth = 8192;
    d->image2dMaxHeight = 8192;
    d->image3dMaxWidth = 2048;
    d->image3dMaxHeight = 2048;
    d->image3dMaxDepth = 2048;
    d->imageMaxArraySize = 2048;
    d->imageMaxBufferSize = 65536;
    d->maxSamplers = 8;
    d->imagePitchAlignment = 1024;
    d->imageBaseAddressAlignment = 2048;
    d->maxPipeArgs = 16;
    d->pipeMaxActiveReservations = 1;
    d->pipeMaxPacketSize = 1024;
    d->maxParameterSize = 256;
    d->memBaseAddrAlign = 2048;
    d->minDataTypeAlignSize = 4;
    d->halfFpConfig = fp16 ? 28 : 0;
    d->singleFpConfig = 28;
    d->doubleFpConfig = 0;
    d->globalMemCacheType = CL_READ_WRITE_CACHE;
    d->globalMemCachelineSize = 256;
    d->globalMemCacheSize = 16384;
    setMemorySizes(d, core);
    d->maxConstantBufferSize = 65536;
    d->maxConstantArgs = 8;
    d->localMemType = CL_LOCAL;
    d->localMemSize = 32768;
    d->errorCorrectionSupport = 0;
    d->endianLittle = 1;
    d->compilerAvailable = 1;
    d->hostUnifiedMemory = 0;
    d->profilingTimerResolution = 38;
    d->timestampTickNs = 1000.0 / 27.0;
    d->executionCapabilities = CL_EXEC_KERNEL;
    d->queueProperties = CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_PROFILING_ENABLE;
    d->queueOnDevicePreferredSize = 16384;
    d->queueOnDeviceMaxSize = 65536;
    d->maxOnDeviceQueues = 1;
    d->maxOnDeviceEvents = 1024;
    d->builtInKernels = "";
    d->linkerAvailable = 1;
    d->parentDevice = 0;
    d->partitionMaxSubDevices = 1;
    d->partitionProperties = d->partitionAffinityDomain = d->partitionType = 0;
    d->referenceCount = 1;
    d->preferredInteropUserSync = 1;
    d->printfBufferSize = 1024;
    d->svmCapabilities = CL_DEVICE_SVM_COARSE_GRAIN_BUFFER;
    d->maxGlobalVariableSize = 65536;
    d->globalVariablePreferredTotalSize = 0;
    d->preferredPlatformAtomicAlignment = 0;
    d->preferredGlobalAtomicAlignment = 0;
    d->preferredLocalAtomicAlignment = 0;
    d->maxClockFrequency = clrtGetGpuClock(d);
}

int clrtSameAdapter(const ClDevice* a, const ClDevice* b) {
    if (!a->core || !b->core) return 0;
    // The bytes the kernel fills; the tail is padding of ours.
    return memcmp(&a->core->adapterInfo, &b->core->adapterInfo, CLRT_ADAPTER_INFO_BYTES) == 0 ? 1 : 0;
}

uint32_t clrtGetGpuClock(ClDevice* device) { return g_clrtSettings.vmiMode ? 1 : 2 * clrtQueryGpuInfo(device); }

cl_int clrtDeviceCreate(ClDevice* device, const char* name, const char* pciName, int32_t subDeviceIndex) {
    if (device->core) return CL_SUCCESS;
    auto* core = static_cast<ClDeviceCore*>(calloc(1, sizeof(ClDeviceCore)));
    if (!core) return CL_OUT_OF_HOST_MEMORY;
    core->device = device;

    __SvcCreateDeviceInfoRec info{};
    info.clientKind = SVC_CLIENT_OPENCL;
    info.deviceIndex = uint32_t(subDeviceIndex);
    strncpy(info.name, name ? name : "", SVC_NAME_LENGTH - 1);
    strncpy(info.pciName, pciName ? pciName : "", SVC_NAME_LENGTH - 1);
    info.device = &device->svcDevice;
    info.adapterInfo = &core->adapterInfo;
    info.fd = -1;
    if (!svcCreateDevice(&info)) {
        free(core);
        return CL_DEVICE_NOT_AVAILABLE;
    }

    // A simulation host's kernel hands its hooks over in the adapter
    // information; on hardware they are null and so stay the core's.
    pfnCModelFlushEngine = reinterpret_cast<PFN_CMODEL_FLUSH_ENGINE>(core->adapterInfo.cModelFlushEngine);
    pfnGetCModelInfo = reinterpret_cast<PFN_GET_CMODEL_INFO>(core->adapterInfo.cModelInfo);
    pCModelHookWords[0] = core->adapterInfo.cModelHook3;
    pCModelHookWords[1] = nullptr;
    pCModelHookWords[2] = nullptr;

    core->chipVariant = clrtGetChipVariant(core);
    core->appId = svcGetAppId();
    clrtInitDeviceExtensions(device);
    clrtInitDeviceInfo(device, core);
    clrtInstallDeviceOps(device);
    clrtSelectImageFormatTable(core);

    device->core = core;
    const cl_int status = clrtCreateDeviceQueue(device, nullptr, &core->internalQueue);
    if (status != CL_SUCCESS) {
        device->core = nullptr;
        svcDestroyDevice(&device->svcDevice);
        device->available = 0;
        free(core);
        return status;
    }
    device->core = core;
    return CL_SUCCESS;
}

cl_int clrtDeviceDestroy(ClDevice* device) {
    ClDeviceCore* core = device->core;
    if (!core) return CL_SUCCESS;
    clrtDestroyDeviceQueue(device, nullptr, core->internalQueue);
    svcDestroyDevice(&device->svcDevice);
    free(core);
    device->core = nullptr;
    return CL_SUCCESS;
}

}  // extern "C"
