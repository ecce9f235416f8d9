// Device creation of the video device layer.
//
// For now a device holds its own copy of the DRM descriptor and no video
// service: the OS device, the chip device and the window back ends are not
// opened yet, so a device reports no capabilities and its video-process
// devices have no handle.
#include "Linux/video/common/qvdrv_device.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "Linux/video/common/qv_log.h"

namespace {
int32_t refCount = 0;
}

int32_t __videoHelperInitialization(void) {
    ++refCount;
    qv_log_info("video ref_count goes to %d!\n", refCount);
    return 0;
}

void* __videoHelperDeInitialization(void) {
    if (refCount > 0) --refCount;
    qv_log_info("video ref_count goes to %d!\n", refCount);
    return nullptr;
}

int32_t qvdrv_helper_ref_count(void) { return refCount; }

int32_t create_qvdrv_device(qvdrv_device_param* param) {
    if (param == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    auto* device = static_cast<qvdrv_device*>(calloc(1, sizeof(qvdrv_device)));
    if (device == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    device->display = param->display;
    device->screen = param->screen;
    device->fd = -1;
    if (param->fd != -1) {
        // The caller keeps its descriptor; the device owns a duplicate.
        device->fd = fcntl(param->fd, F_DUPFD_CLOEXEC, 0);
        if (device->fd < 0) {
            qv_log_error("init_qvdrv_device failed!" QV_AT, QV_WHERE);
            destroy_qvdrv_device(device);
            return -1;
        }
    } else {
        qv_log_error("no window device!" QV_AT, "init_window_device", __LINE__);
        qv_log_error("init_qvdrv_device failed!" QV_AT, QV_WHERE);
        destroy_qvdrv_device(device);
        return -1;
    }
    param->device = device;
    param->screen_width = device->screen_width;
    param->screen_height = device->screen_height;
    return 0;
}

int32_t destroy_qvdrv_device(qvdrv_device* device) {
    if (device == nullptr) {
        qv_log_error("invalid qvdrv device!" QV_AT, QV_WHERE);
        return -1;
    }
    if (device->fd != -1) close(device->fd);
    free(device);
    return 0;
}

int32_t check_caps_qvdrv_device(qvdrv_device* device, uint32_t bits) {
    if (device == nullptr) {
        qv_log_error("invalid qvdrv device!" QV_AT, QV_WHERE);
        return -1;
    }
    return (device->caps & bits) != 0 ? 0 : -1;
}

int32_t create_video_process_device(qvdrv_device* device, qvdrv_vpp_param* param) {
    if (device == nullptr || param == nullptr) {
        qv_log_error("invalid qvdrv device!" QV_AT, QV_WHERE);
        return -1;
    }
    param->vpp_device = nullptr;  // no chip device yet
    return 0;
}

int32_t destroy_video_process_device(qvdrv_device* device, void* handle) {
    if (handle == nullptr) return 0;
    if (device == nullptr || device->service == nullptr) {
        qv_log_error("invalid service!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}
