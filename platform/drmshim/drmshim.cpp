// libdrm's enumeration and version calls answered with the simulated GPU.
// Everything returned is allocated here and freed by our own free calls,
// since the caller hands it back through the same names.
#include "platform/drmshim/drmshim.h"

#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/services/chip_ids.h"

namespace {

constexpr int kMaxDevices = 64;
constexpr uint32_t kFirstRenderMinor = 128;
constexpr const char kDriverName[] = "tovi";
constexpr const char kDriverDate[] = "20260101";
constexpr const char kDriverDesc[] = "Vanta7000 (simulated)";
constexpr drm_magic_t kMagic = 0x5a17;

struct Config {
    std::mutex mutex;
    bool explicitList = false;
    std::vector<VantaDrmShimDevice> devices;
};

Config& config() {
    static Config* c = new Config;  // never destroyed: calls may come from exit handlers
    return *c;
}

struct PciAddress {
    unsigned domain, bus, dev, func;
};

bool parsePciName(const char* name, PciAddress* out) {
    int used = 0;
    if (sscanf(name, "%4x:%2x:%2x.%1u%n", &out->domain, &out->bus, &out->dev, &out->func, &used) != 4) return false;
    return name[used] == '\0' && out->dev < 32 && out->func < 8;
}

std::vector<VantaDrmShimDevice> defaultDevices() {
    VantaDrmShimDevice d{};
    snprintf(d.pciName, sizeof d.pciName, "0000:01:00.0");
    d.vendorId = VANTA_PCI_VENDOR_V1;
    d.deviceId = VANTA_PCI_DEVICE_D5;
    d.renderMinor = kFirstRenderMinor;
    return {d};
}

// VANTA_SIM_DRM_DEVICES, or the default list when it is unset or does not parse.
std::vector<VantaDrmShimDevice> environmentDevices() {
    const char* env = getenv("VANTA_SIM_DRM_DEVICES");
    if (!env) return defaultDevices();
    std::vector<VantaDrmShimDevice> out;
    const char* p = env;
    while (*p && out.size() < size_t(kMaxDevices)) {
        const char* end = strchr(p, ',');
        const size_t len = end ? size_t(end - p) : strlen(p);
        char item[64] = {};
        if (len >= sizeof item) return defaultDevices();
        memcpy(item, p, len);
        char* eq = strchr(item, '=');
        unsigned vendor = 0, device = 0;
        int used = 0;
        PciAddress a{};
        if (!eq) return defaultDevices();
        *eq = '\0';
        if (!parsePciName(item, &a) || sscanf(eq + 1, "%4x:%4x%n", &vendor, &device, &used) != 2 || eq[1 + used])
            return defaultDevices();
        VantaDrmShimDevice d{};
        snprintf(d.pciName, sizeof d.pciName, "%04x:%02x:%02x.%u", a.domain, a.bus, a.dev, a.func);
        d.vendorId = uint16_t(vendor);
        d.deviceId = uint16_t(device);
        d.renderMinor = kFirstRenderMinor + uint32_t(out.size());
        out.push_back(d);
        p = end ? end + 1 : p + len;
    }
    return out;
}

std::vector<VantaDrmShimDevice> currentDevices() {
    Config& c = config();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.explicitList ? c.devices : environmentDevices();
}

// One block per device: the record, its node table, node names and PCI records.
struct DeviceBlock {
    drmDevice device;
    char* nodes[DRM_NODE_MAX];
    char primary[32];
    char render[32];
    drmPciBusInfo bus;
    drmPciDeviceInfo info;
};

drmDevicePtr makeDevice(const VantaDrmShimDevice& d) {
    PciAddress a{};
    if (!parsePciName(d.pciName, &a)) return nullptr;
    auto* b = static_cast<DeviceBlock*>(calloc(1, sizeof(DeviceBlock)));
    if (!b) return nullptr;
    snprintf(b->primary, sizeof b->primary, "/dev/dri/card%u", d.renderMinor - kFirstRenderMinor);
    snprintf(b->render, sizeof b->render, "/dev/dri/renderD%u", d.renderMinor);
    b->nodes[DRM_NODE_PRIMARY] = b->primary;
    b->nodes[DRM_NODE_RENDER] = b->render;
    b->bus = {uint16_t(a.domain), uint8_t(a.bus), uint8_t(a.dev), uint8_t(a.func)};
    b->info.vendor_id = d.vendorId;
    b->info.device_id = d.deviceId;
    b->device.nodes = b->nodes;
    b->device.available_nodes = (1 << DRM_NODE_PRIMARY) | (1 << DRM_NODE_RENDER);
    b->device.bustype = DRM_BUS_PCI;
    b->device.businfo.pci = &b->bus;
    b->device.deviceinfo.pci = &b->info;
    return &b->device;
}

int listDevices(drmDevicePtr devices[], int max) {
    const auto list = currentDevices();
    if (!devices) return int(list.size());
    if (max < 0) return -EINVAL;
    int n = 0;
    for (const auto& d : list) {
        if (n >= max) break;
        drmDevicePtr made = makeDevice(d);
        if (!made) {
            drmFreeDevices(devices, n);
            return -ENOMEM;
        }
        devices[n++] = made;
    }
    return n;
}

// The simulated device whose render or primary node the descriptor has
// open, with the node's type and logical path ("/dev/dri/renderD128"):
// the type, or -EBADF / -ENODEV.
int nodeOf(int fd, VantaDrmShimDevice* device, char* path, size_t pathSize) {
    char link[64], target[4096] = {};
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) return -EBADF;
    const ssize_t len = readlink(link, target, sizeof target - 1);
    if (len <= 0) return -EBADF;
    const char* base = strrchr(target, '/');
    base = base ? base + 1 : target;
    for (const auto& d : currentDevices()) {
        char render[32], card[32];
        snprintf(render, sizeof render, "renderD%u", d.renderMinor);
        snprintf(card, sizeof card, "card%u", d.renderMinor - kFirstRenderMinor);
        const bool isRender = strcmp(base, render) == 0;
        if (!isRender && strcmp(base, card) != 0) continue;
        if (device) *device = d;
        if (path) snprintf(path, pathSize, "/dev/dri/%s", isRender ? render : card);
        return isRender ? DRM_NODE_RENDER : DRM_NODE_PRIMARY;
    }
    return -ENODEV;
}

int deviceOf(int fd, drmDevicePtr* out) {
    if (!out) return -EINVAL;
    *out = nullptr;
    VantaDrmShimDevice d{};
    const int type = nodeOf(fd, &d, nullptr, 0);
    if (type < 0) return type;
    *out = makeDevice(d);
    return *out ? 0 : -ENOMEM;
}

char* copyText(const char* text, int* len) {
    *len = int(strlen(text));
    return strdup(text);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int vantaDrmShimSetDevices(const VantaDrmShimDevice* devices, int count) {
    if (count < 0 || count > kMaxDevices || (count > 0 && !devices)) return -1;
    PciAddress a{};
    for (int i = 0; i < count; ++i)
        if (!parsePciName(devices[i].pciName, &a) || devices[i].renderMinor < kFirstRenderMinor) return -1;
    Config& c = config();
    std::lock_guard<std::mutex> lock(c.mutex);
    try {
        c.devices.assign(devices, devices + count);
    } catch (...) {
        return -1;
    }
    c.explicitList = true;
    return 0;
}

__attribute__((visibility("default"))) void vantaDrmShimResetDevices(void) {
    Config& c = config();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.explicitList = false;
    c.devices.clear();
}

__attribute__((visibility("default"))) int drmGetDevices(drmDevicePtr devices[], int max_devices) {
    try {
        return listDevices(devices, max_devices);
    } catch (...) {
        return -ENOMEM;
    }
}

__attribute__((visibility("default"))) int drmGetDevices2(uint32_t, drmDevicePtr devices[], int max_devices) {
    return drmGetDevices(devices, max_devices);
}

__attribute__((visibility("default"))) int drmGetDevice(int fd, drmDevicePtr* device) {
    try {
        return deviceOf(fd, device);
    } catch (...) {
        return -ENOMEM;
    }
}

__attribute__((visibility("default"))) int drmGetDevice2(int fd, uint32_t, drmDevicePtr* device) {
    return drmGetDevice(fd, device);
}

__attribute__((visibility("default"))) void drmFreeDevice(drmDevicePtr* device) {
    if (!device || !*device) return;
    free(*device);  // the record is the head of its block
    *device = nullptr;
}

__attribute__((visibility("default"))) void drmFreeDevices(drmDevicePtr devices[], int count) {
    if (!devices) return;
    for (int i = 0; i < count; ++i) drmFreeDevice(&devices[i]);
}

__attribute__((visibility("default"))) drmVersionPtr drmGetVersion(int fd) {
    // Like the kernel's version ioctl: only a DRM node answers.
    const int type = nodeOf(fd, nullptr, nullptr, 0);
    if (type < 0) {
        errno = type == -EBADF ? EBADF : ENOTTY;
        return nullptr;
    }
    auto* v = static_cast<drmVersionPtr>(calloc(1, sizeof(drmVersion)));
    if (!v) return nullptr;
    v->version_major = 1;
    v->name = copyText(kDriverName, &v->name_len);
    v->date = copyText(kDriverDate, &v->date_len);
    v->desc = copyText(kDriverDesc, &v->desc_len);
    if (!v->name || !v->date || !v->desc) {
        drmFreeVersion(v);
        errno = ENOMEM;
        return nullptr;
    }
    return v;
}

__attribute__((visibility("default"))) void drmFreeVersion(drmVersionPtr version) {
    if (!version) return;
    free(version->name);
    free(version->date);
    free(version->desc);
    free(version);
}

__attribute__((visibility("default"))) int drmGetNodeTypeFromFd(int fd) {
    try {
        const int type = nodeOf(fd, nullptr, nullptr, 0);
        if (type >= 0) return type;
        errno = -type;
        return -1;
    } catch (...) {
        errno = ENOMEM;
        return -1;
    }
}

__attribute__((visibility("default"))) char* drmGetDeviceNameFromFd2(int fd) {
    try {
        char path[64];
        return nodeOf(fd, nullptr, path, sizeof path) < 0 ? nullptr : strdup(path);
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) int drmGetMagic(int fd, drm_magic_t* magic) {
    if (!magic) return -EINVAL;
    *magic = 0;
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) return -EBADF;
    *magic = kMagic;
    return 0;
}

}  // extern "C"
