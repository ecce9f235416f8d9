// The display-less window back end: a device opened on a DRM descriptor
// works on its own duplicate of it and is accepted only for our GPU (a PCI
// device of our vendor, or a kernel driver named "tovi...").
#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>

#include <cstdlib>
#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_window.h"
#include "core/services/chip_ids.h"

namespace {
constexpr const char kDriverName[] = "tovi";

// The back end's state. Kept to this file: libva's headers define a
// different record of the same name, which the VA-API entry reads in the
// same library, and two types of one name break the one-definition rule
// (the link-time optimiser may take them for one type).
struct drm_state {
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t not_pci;
    char* driver_name;
};
}  // namespace

int32_t qv_window_drm::init(qvdrv_device* device) {
    auto* s = static_cast<drm_state*>(calloc(1, sizeof(drm_state)));
    if (s == nullptr) {
        qv_log_error("malloc failed!" QV_AT, "init", __LINE__);
        return -1;
    }
    state = s;
    const int fd = fcntl(device->fd, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        qv_log_error("new fd failed!" QV_AT, "init", __LINE__);
        return -1;
    }
    device->fd = fd;

    drmDevicePtr drm = nullptr;
    if (drmGetDevice(fd, &drm) != 0 || drm == nullptr) {
        qv_log_error("drmGetDevice failed!" QV_AT, "init", __LINE__);
        return -1;
    }
    const bool pci = drm->bustype == DRM_BUS_PCI && drm->deviceinfo.pci != nullptr;
    if (pci) {
        s->vendor_id = drm->deviceinfo.pci->vendor_id;
        s->device_id = drm->deviceinfo.pci->device_id;
    }
    drmFreeDevice(&drm);
    if (pci) {
        if (s->vendor_id != VANTA_PCI_VENDOR_V2) {
            qv_log_error("invalid vendor id: %x!" QV_AT, s->vendor_id, "init", __LINE__);
            return -1;
        }
        qv_log_info("select vendor id: %x - %s\n", s->vendor_id, kDriverName);
        s->driver_name = strdup(kDriverName);
        if (s->driver_name == nullptr) {
            qv_log_error("malloc failed!" QV_AT, "init", __LINE__);
            return -1;
        }
        qv_log_info("DRM path - driver_name: %s\n", s->driver_name);
        return 0;
    }
    qv_log_info("device is not located on the PCI bus\n");
    s->not_pci = 1;
    drmVersionPtr version = drmGetVersion(fd);
    if (version == nullptr) {
        qv_log_error("drmGetVersion failed!" QV_AT, "init", __LINE__);
        return -1;
    }
    s->driver_name = version->name ? strdup(version->name) : nullptr;
    drmFreeVersion(version);
    if (s->driver_name == nullptr || strncmp(s->driver_name, kDriverName, strlen(kDriverName)) != 0) {
        qv_log_error("check driver name failed! %s - %s" QV_AT, s->driver_name ? s->driver_name : "", kDriverName,
                     "init", __LINE__);
        return -1;
    }
    qv_log_info("DRM path - driver_name: %s\n", s->driver_name);
    return 0;
}

int32_t qv_window_drm::deinit(qvdrv_device* device) {
    release_surfaces(device);
    auto* s = static_cast<drm_state*>(state);
    if (s != nullptr) free(s->driver_name);
    free(s);
    state = nullptr;
    return 0;
}

int32_t qv_window_drm::present(qvdrv_device*) { return 0; }

int32_t qv_window_drm::get_surface_begin(qvdrv_device* device) {
    last_source = device->present.present_surface.resource;
    present_index = (present_index + 1) % 3;
    di_index = present_index + 3;
    return 0;
}
