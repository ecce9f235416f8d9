#include "core/services/svc_device.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xf86drm.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/services/chip_ids.h"
#include "core/services/escape_channel.h"
#include "core/services/os.h"

extern "C" {
uint32_t g_dwExtraCmdBufferSizeInDW = 4096;
int32_t g_DontUseTmpCmdBuffer = 0;
int32_t g_VmiMode = 0;
void* hOSmodule = nullptr;
void* pfn_ioctl = nullptr;
}

namespace {

// GL screens, VA and VDPAU displays and OpenCL platforms start and end the
// services on their own threads. Under this lock every start clears the name
// list and every enumeration fills it; the virtual-machine module is loaded
// by the first user and unloaded by the last, so a user never finds its
// ioctl entry gone under it.
std::mutex g_servicesLock;
uint32_t g_servicesUsers = 0;

// The reserve is read by command writers of servers already running: a start
// that finds the value in place writes nothing.
void setExtraReserve(uint32_t dwords) {
    if (g_dwExtraCmdBufferSizeInDW != dwords) g_dwExtraCmdBufferSizeInDW = dwords;
}

// PCI names of the supported GPUs in enumeration order; an empty entry ends
// the list.
std::array<std::array<char, SVC_NAME_LENGTH>, SVC_MAX_SUBDEVICES> g_subDeviceNames{};

struct SupportedGpu {
    uint16_t vendor;
    uint16_t device;
};
constexpr std::array<SupportedGpu, 4> kSupportedGpus{{
    {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D3},
    {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D4},
    {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5},
    {VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6},
}};

bool isSupported(const drmDevice* dev) {
    if (dev->bustype != DRM_BUS_PCI || !dev->deviceinfo.pci) return false;
    for (const auto& gpu : kSupportedGpus)
        if (dev->deviceinfo.pci->vendor_id == gpu.vendor && dev->deviceinfo.pci->device_id == gpu.device) return true;
    return false;
}

// More DRM devices than this on one machine are not expected; the supported
// GPUs are looked for among the first ones libdrm lists.
constexpr int kMaxDrmDevices = 64;

void enumerateGpus() {
    std::array<drmDevicePtr, kMaxDrmDevices> devices{};
    const int count = drmGetDevices(devices.data(), kMaxDrmDevices);
    if (count <= 0) return;
    size_t found = 0;
    for (int i = 0; i < count && found < g_subDeviceNames.size(); ++i) {
        const drmDevice* dev = devices[size_t(i)];
        if (!dev || !isSupported(dev) || !dev->businfo.pci) continue;
        const drmPciBusInfo* bus = dev->businfo.pci;
        snprintf(g_subDeviceNames[found].data(), SVC_NAME_LENGTH, "%04x:%02x:%02x.%d", bus->domain, bus->bus, bus->dev,
                 bus->func);
        ++found;
    }
    drmFreeDevices(devices.data(), count);
}

// A PCI name goes into a sysfs path: it must name one folder there.
bool isPlainName(const char* name) {
    return name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

int openReadWriteCloexec(const char* path) {
    int fd = open(path, O_RDWR | O_CLOEXEC);
    // Kernels that predate O_CLOEXEC reject it with EINVAL.
    if (fd < 0 && errno == EINVAL) {
        fd = open(path, O_RDWR);
        if (fd >= 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            close(fd);
            fd = -1;
        }
    }
    return fd;
}

// The first render node of the device's sysfs folder that opens, or -1.
int openRenderNode(const char* pciName) {
    char path[4096];
    snprintf(path, sizeof(path), "/sys/bus/pci/devices/%s/drm", pciName);
    DIR* dir = opendir(path);
    if (!dir) return -1;
    int fd = -1;
    while (fd < 0) {
        const dirent* entry = readdir(dir);
        if (!entry) break;
        if (entry->d_name[0] == '.' || strncmp(entry->d_name, "renderD", 7) != 0) continue;
        snprintf(path, sizeof(path), "/dev/dri/%s", entry->d_name);
        fd = openReadWriteCloexec(path);
    }
    closedir(dir);
    return fd;
}

void copyName(char* dst, const char* src, size_t n) {
    strncpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

extern "C" {

int svcInitialization(void) {
    const std::lock_guard<std::mutex> hold(g_servicesLock);
    if (g_DontUseTmpCmdBuffer == 0)
        setExtraReserve(0);
    else if (g_VmiMode)
        setExtraReserve(2560);
    if (g_VmiMode && !hOSmodule) {
        hOSmodule = dlopen("vyg_vmi.so", RTLD_NOW | RTLD_GLOBAL);
        if (!hOSmodule) return 0;
        pfn_ioctl = dlsym(hOSmodule, "ioctl");
        if (!pfn_ioctl) {
            dlclose(hOSmodule);
            hOSmodule = nullptr;
            return 0;
        }
    }
    ++g_servicesUsers;
    for (auto& name : g_subDeviceNames) name.fill('\0');
    return 1;
}

int svcDeInitialization(void) {
    const std::lock_guard<std::mutex> hold(g_servicesLock);
    if (g_servicesUsers > 0 && --g_servicesUsers > 0) return 1;
    if (hOSmodule) dlclose(hOSmodule);
    hOSmodule = nullptr;
    pfn_ioctl = nullptr;
    return 1;
}

int svcInitializationForGL(void) { return 1; }

int svcDeInitializationForGL(void) { return 1; }

int svcEnumSubDevice(uint32_t index, __SvcEnumSubDeviceInfoRec* info) {
    if (index >= SVC_MAX_SUBDEVICES || !info) return 0;
    const std::lock_guard<std::mutex> hold(g_servicesLock);
    if (index == 0 && g_subDeviceNames[0][0] == '\0') enumerateGpus();
    if (g_subDeviceNames[index][0] == '\0') return 0;
    memset(info, 0, sizeof(*info));
    info->index = int32_t(index);
    memcpy(info->pciName, g_subDeviceNames[index].data(), SVC_NAME_LENGTH);
    return 1;
}

int svcEnumSubDeviceWithFd(int32_t, uint32_t index, __SvcEnumSubDeviceInfoRec* info) {
    if (!info) return 0;
    memset(info, 0, sizeof(*info));
    info->index = int32_t(index);
    return 1;
}

int svcQuerySubDeviceIndexInfo(QV_QUERY_SUBDEVICE_INDEX* rec) {
    if (!rec) return 0;
    rec->out[0] = rec->out[1] = -1;
    QV_QUERY_SUBDEVICE_INDEX k = *rec;
    if (kinterface_v2tovi->qvQuerySubDeviceIndex(&k) != 0) return 0;
    rec->out[0] = k.out[0];
    rec->out[1] = k.out[1];
    return 1;
}

int svcCreateDevice(__SvcCreateDeviceInfoRec* info) {
    if (!info || !info->device || !info->adapterInfo) return 0;
    char pciName[SVC_NAME_LENGTH + 1];
    copyName(pciName, info->pciName, SVC_NAME_LENGTH);

    int fd = info->fd;
    const bool openedByCore = fd == -1;
    if (openedByCore) {
        if (!isPlainName(pciName)) return 0;
        fd = openRenderNode(pciName);
        if (fd < 0) return 0;
    }
    auto giveUp = [&] {
        if (openedByCore) close(fd);
        return 0;
    };

    uint32_t hDevice = 0;
    if (kinterface_v2tovi->qvCreateDevice(fd, &hDevice) != 0) return giveUp();
    QV_QUERY_INFO query{};
    query.type = QV_QUERY_ADAPTER_INFO;
    query.value = reinterpret_cast<uintptr_t>(info->adapterInfo);
    QV_BUFMGR* bufmgr = nullptr;
    if (kinterface_v2tovi->qvQueryInfo(fd, &query) != 0 || !(bufmgr = bufmgr_interface_v2->qvBufmgrCreate(fd))) {
        kinterface_v2tovi->qvDestroyDevice(fd, hDevice);
        return giveUp();
    }

    __SvcDeviceInfoRec* dev = info->device;
    dev->deviceIndex = info->deviceIndex;
    dev->created = 1;
    dev->clientKind = info->clientKind;
    dev->kernelDeviceValid = 1;
    dev->hDevice = hDevice;
    dev->adapterWord = info->adapterInfo->adapterWord;
    memcpy(dev->pciName, pciName, sizeof(dev->pciName));
    dev->fd = fd;
    dev->openedByCore = openedByCore ? 1 : 0;
    dev->hBufmgr = bufmgr;
    return 1;
}

int svcDestroyDevice(__SvcDeviceInfoRec* device) {
    if (!device) return 1;
    if (device->created) {
        if (device->kernelDeviceValid) kinterface_v2tovi->qvDestroyDevice(device->fd, device->hDevice);
        device->hDevice = 0;
        device->kernelDeviceValid = 0;
        if (device->hBufmgr) bufmgr_interface_v2->qvBufmgrDestroy(device->hBufmgr);
        if (device->openedByCore) close(device->fd);
    }
    memset(device, 0, sizeof(*device));
    return 1;
}

uint32_t svcGetGPUNumber(__ServiceRec* service) {
    CIL2_DEVICE_QUERY_ESCAPE payload{1, 12, 0};
    CIL2ARG_ESCAPE escape{service, 0, &payload, CIL2_ESCAPE_DEVICE_QUERY};
    if (cmEscape(&escape) != CORE_OK || payload.result == 0) return 1;
    return payload.result;
}

uint32_t svcGetCurrentPid(void) { return uint32_t(getpid()); }

uint32_t svcGetCurrentTid(void) { return uint32_t(syscall(SYS_gettid)); }

uint64_t svcGetCurrentSystemTime(void) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

}  // extern "C"
