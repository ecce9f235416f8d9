// Platform start-up and tear-down: the settings, the GPUs the core finds,
// one device record for each, the platform's strings and extension rows and
// the first device's shared-virtual-memory window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/services/os.h"
#include "core/services/reg_registry.h"
#include "core/services/svc_device.h"
#include "opencl/runtime/clrt_platform.h"

extern "C" {
ClrtSettings g_clrtSettings;
ClPlatform g_clPlatform;
}

namespace {

constexpr const char* kPlatformVersion = "OpenCL 2.0 23.00.20";
constexpr const char* kPlatformProfile = "FULL_PROFILE";
constexpr const char* kPlatformName = "tovi OpenCL Platform";
constexpr const char* kPlatformVendor = "Vanta Graphics";

// Lines of the Player file are read in pieces of at most this many bytes.
constexpr size_t kPlayerLineBytes = 64;

struct PlayerSetting {
    const char* prefix;
    int32_t value;
};
// Tested in this order, so "=-1" is never taken for a longer "=1" line.
constexpr PlayerSetting kPlayerSettings[] = {
    {"bForceOCLTo3D=-1", -1},
    {"bForceOCLTo3D=0", 0},
    {"bForceOCLTo3D=1", 1},
};

void fillPlatformStrings(ClPlatform* p) {
    p->reserved = 0;
    p->version = kPlatformVersion;
    p->profile = kPlatformProfile;
    p->name = kPlatformName;
    p->vendor = kPlatformVendor;
}

uint32_t countGpus() {
    uint32_t count = 0;
    int32_t last = -1;
    for (uint32_t i = 0;; ++i) {
        __SvcEnumSubDeviceInfoRec rec{};
        if (!svcEnumSubDevice(i, &rec)) break;
        if (rec.index != -1 && rec.index != last) {
            ++count;
            last = rec.index;
        }
    }
    return count;
}

// The SVM window of the first device: 64 MB of address space and a page
// table; a device without it simply has no SVM.
void reserveSvmWindow(ClDevice* device) {
    auto* svm = static_cast<__SvcSvmRec*>(calloc(1, sizeof(__SvcSvmRec)));
    if (!svm) return;
    void* base = svcReserveCPUVirtualAddress();
    if (!base) {
        free(svm);
        return;
    }
    svm->base = reinterpret_cast<uint64_t>(base);
    device->svm = svm;
}

void releaseSvmWindow(ClDevice* device) {
    if (!device->svm) return;
    svcReleaseCPUVirtualAddress(reinterpret_cast<void*>(device->svm->base));
    free(device->svm);
    device->svm = nullptr;
}

}  // namespace

extern "C" {

void clrtReadRegistryOptions(void) {
    ClrtSettings s{};
    if (osRegistryQuery(nullptr, 0, "QVDW_OCL_VMI", &s.vmiMode, sizeof s.vmiMode) != 0) s.vmiMode = 0;
    if (osRegistryQuery(nullptr, 0, "QVDW_Dump_Command_Data", &s.dumpCommandData, sizeof s.dumpCommandData) != 0)
        s.dumpCommandData = 0;
    if (osRegistryQuery(nullptr, 0, "QVSZ_ChipImage_Command_Dump_Path", s.chipImageDumpPath,
                        sizeof s.chipImageDumpPath) != 0)
        snprintf(s.chipImageDumpPath, sizeof s.chipImageDumpPath, "%s", "C:\\");
    s.chipImageDumpPath[sizeof s.chipImageDumpPath - 1] = '\0';
    uint32_t workGroupSize = 0;
    if (osRegistryQuery(nullptr, 0, "QVDW_OCL_MAX_WORK_GROUP_SIZE", &workGroupSize, sizeof workGroupSize) == 0)
        s.maxWorkGroupSize = workGroupSize;
    // The fence override ("VMIMode" under the player's registry path) comes
    // through the registry-path query, which this platform never answers:
    // it stays 0.
    s.fenceOverride = 0;
    g_clrtSettings = s;
}

int clrtIsVmiMode(void) { return g_clrtSettings.vmiMode != 0 ? 1 : 0; }

int clrtParsePlayerFile(FILE* file, int32_t* value) {
    char line[kPlayerLineBytes + 1];
    bool lineStart = true;
    while (fgets(line, sizeof line, file)) {
        const bool wholeLine = strchr(line, '\n') != nullptr;
        // The rest of an over-long line is not a line of its own.
        if (lineStart) {
            for (const PlayerSetting& setting : kPlayerSettings) {
                if (strncmp(line, setting.prefix, strlen(setting.prefix)) == 0) {
                    *value = setting.value;
                    return 1;
                }
            }
        }
        lineStart = wholeLine;
    }
    return 0;
}

void clrtReadPlayerFile(ClDevice* device) {
    char name[kPlayerLineBytes];
    snprintf(name, sizeof name, "Player_%d.txt", device->processId);
    // The file sits in whatever directory the application runs in: only a
    // regular file is read, never through a link and never waiting on a
    // FIFO or a device.
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    FILE* file = fdopen(fd, "r");
    if (!file) {
        close(fd);
        return;
    }
    clrtParsePlayerFile(file, &device->forceOclTo3D);
    fclose(file);
}

int clrtPlatformInit(int32_t processId) {
    clrtReadRegistryOptions();
    clrtResetExtensionTemplate();
    OsHeapMemRecord heap{1, 0x40000, 0, nullptr};
    osHeapMemInit(&heap);
    svcInitialization();

    ClPlatform* platform = &g_clPlatform;
    platform->devices = nullptr;
    platform->deviceCount = 0;
    // Filled before anything can fail: a machine without the GPU still shows
    // a platform whose strings and rows answer every query.
    fillPlatformStrings(platform);
    const uint32_t count = countGpus();
    if (count == 0) {
        clrtMergeExtensions(platform);
        return 1;
    }

    auto* devices = static_cast<ClDevice*>(calloc(count, sizeof(ClDevice)));
    if (!devices) return 0;
    for (uint32_t i = 0;; ++i) {
        __SvcEnumSubDeviceInfoRec rec{};
        if (!svcEnumSubDevice(i, &rec)) break;
        if (rec.index < 0 || uint32_t(rec.index) >= count) continue;
        ClDevice* device = &devices[rec.index];
        device->processId = processId;
        device->platform = platform;
        device->isRootDevice = 1;
        device->forceOclTo3D = -1;
        device->subDeviceIndex = rec.index;
        device->contextOwned = 0;
        // A device that cannot be opened still answers its queries, as a GPU
        // that is not available.
        device->deviceType = CL_DEVICE_TYPE_GPU;
        device->available = 0;
        clrtReadPlayerFile(device);
        clrtDeviceCreate(device, rec.name, rec.pciName, rec.index);
    }
    platform->devices = devices;
    platform->deviceCount = count;
    clrtMergeExtensions(platform);
    reserveSvmWindow(&devices[0]);
    return 1;
}

int clrtPlatformFini(void) {
    ClPlatform* platform = &g_clPlatform;
    if (platform->devices) {
        for (uint32_t d = 0; d < platform->deviceCount; ++d) {
            releaseSvmWindow(&platform->devices[d]);
            clrtDeviceDestroy(&platform->devices[d]);
        }
        free(platform->devices);
        platform->devices = nullptr;
        platform->deviceCount = 0;
    }
    svcDeInitialization();
    osHeapMemFini();
    return 1;
}

}  // extern "C"
