// Opening and closing a video device (window back end, service, chip
// device), its capabilities, escapes and video-process devices, and the
// kernel buffer format of a surface format.
#include "Linux/video/common/qvdrv_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_window.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/vpp/vat_command.h"
#include "Server/vpm/vpp/vpp_device.h"

namespace {

// Embedded boards whose /etc/issue names this distribution have X servers
// whose DRI3 cannot be trusted; they go straight to DRI2.
bool skipDri3() {
    char text[8] = {};
    FILE* f = fopen("/etc/issue", "r");
    if (f == nullptr) return false;
    const size_t n = fread(text, 1, sizeof text, f);
    fclose(f);
    return n >= 4 && memcmp(text, "Poky", 4) == 0;
}

// The window back end of a new device; 0 or -1 ("no window device!").
int32_t init_window_device(qvdrv_device* device) {
    if (device->fd != -1) {
        device->window = new (std::nothrow) qv_window_drm();
    } else {
        // DRI3/Present first, then DRI2; each probe opens the device's fd.
        if (skipDri3() || set_window_device_as_dri3(device) != 0) {
            if (set_window_device_as_dri2(device) != 0) {
                qv_log_error("no window device!" QV_AT, QV_WHERE);
                return -1;
            }
            device->window = new (std::nothrow) qv_window_x11_dri2();
        }
    }
    if (device->window == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    const int32_t status = device->window->init(device);
    if (status != 0) {
        qv_log_error("window device init failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

int32_t init_qvdrv_device(qvdrv_device* device) {
    device->service = static_cast<qvdrv_service*>(calloc(1, sizeof(qvdrv_service)));
    if (device->service == nullptr) {
        qv_log_error("malloc service failed!" QV_AT, QV_WHERE);
        return -1;
    }
    int32_t status = init_window_device(device);
    if (status != 0) {
        qv_log_error("init_window_device failed!" QV_AT, QV_WHERE);
        return status;
    }
    if (__videoHelperInitService(device->service, device->display_number, device->screen, device->fd, nullptr) != 0) {
        qv_log_error("__videoHelperInitService failed!" QV_AT, QV_WHERE);
        return -1;
    }
    device->caps = device->service->chip_device->GetCaps();
    return 0;
}

struct FormatRow {
    uint32_t surface;
    int32_t kernel;
};
constexpr FormatRow kKernelFormats[] = {
    {QVDRV_FORMAT_A8R8G8B8, 7},     {QVDRV_FORMAT_X8R8G8B8, 8}, {QVDRV_FORMAT_A2B10G10R10, 24},
    {QVDRV_FORMAT_A2R10G10B10, 24}, {QVDRV_FORMAT_A8B8G8R8, 9}, {QVDRV_FORMAT_X8B8G8R8, 10},
    {QVDRV_FORMAT_P010, 28},        {QVDRV_FORMAT_NV12, 13},    {QVDRV_FORMAT_YUY2, 12},
};

}  // namespace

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
    device->screen = param->screen;
    device->display = param->display;
    device->fd = param->fd;
    // The caller's descriptor stays the caller's: the display-less back end
    // puts its own duplicate in its place before the device can close it.
    const int32_t status = init_qvdrv_device(device);
    if (status != 0) {
        qv_log_error("init_qvdrv_device failed!" QV_AT, QV_WHERE);
        if (device->fd == param->fd) device->fd = -1;
        destroy_qvdrv_device(device);
        return status;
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
    if (device->window != nullptr) {
        device->window->deinit(device);
        delete device->window;
        device->window = nullptr;
    }
    if (device->service != nullptr) {
        __videoDeInitOSDevice(device->service);
        free(device->service);
        device->service = nullptr;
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

CIL2Device9_v7q* qvdrv_chip_device(qvdrv_device* device, const char* function, int line) {
    if (device == nullptr) {
        qv_log_error("invalid qvdrv device!" QV_AT, function, line);
        return nullptr;
    }
    if (device->service == nullptr) {
        qv_log_error("invalid service!" QV_AT, function, line);
        return nullptr;
    }
    if (device->service->chip_device == nullptr) {
        qv_log_error("invalid chip device!" QV_AT, function, line);
        return nullptr;
    }
    return device->service->chip_device;
}

int32_t escape_qvdrv_device(qvdrv_device* device, qvdrv_escape_param* param) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || param == nullptr) return -1;
    const VATEscapePayload payload{param->data, param->size};
    const VATEscapeRecord record{&payload, param->word0, param->word1};
    VPM_VIDEOPROCESSBLT_ARG arg{&record, static_cast<CIL2VideoProcess9_v7q*>(param->vpp_device)};
    if (chip->VideoProcessBlt(&arg) != 0) {
        qv_log_error("VideoProcessBlt failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t get_device_fd(qvdrv_device* device) {
    qvdrv_helper_info info{};
    info.service = device ? device->service : nullptr;
    const int32_t status = __videoHelperGetInfo(&info);
    if (status != 0) {
        qv_log_error("__videoHelperGetInfo failed!" QV_AT, QV_WHERE);
        return status;
    }
    return info.fd;
}

int32_t create_video_process_device(qvdrv_device* device, qvdrv_vpp_param* param) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || param == nullptr) return -1;
    VideoProcessCreateArgs record{static_cast<const VPM_GUID*>(param->mode_guid),
                                  param->width,
                                  param->height,
                                  QVDRV_FORMAT_A8R8G8B8,
                                  QVDRV_FORMAT_A8R8G8B8,
                                  nullptr};
    VPM_CREATEVP_ARG arg{&record, nullptr};
    const uint32_t status = chip->CreateVideoProcessDevice(&arg);
    if (int32_t(status) < 0) {
        qv_log_error("CreateVideoProcessDevice failed!" QV_AT, QV_WHERE);
        if (arg.device != nullptr) chip->DestroyVideoProcessDevice(arg.device);
        return -1;
    }
    param->vpp_device = arg.device;
    return 0;
}

int32_t destroy_video_process_device(qvdrv_device* device, void* handle) {
    if (handle == nullptr) return 0;
    if (device == nullptr || device->service == nullptr) {
        qv_log_error("invalid service!" QV_AT, QV_WHERE);
        return -1;
    }
    if (device->service->chip_device == nullptr) {
        qv_log_error("invalid chip device!" QV_AT, QV_WHERE);
        return -1;
    }
    device->service->chip_device->DestroyVideoProcessDevice(static_cast<CIL2VideoProcess9_v7q*>(handle));
    return 0;
}

int32_t convert_to_qv_format(int32_t format) {
    for (const FormatRow& row : kKernelFormats)
        if (row.surface == uint32_t(format)) return row.kernel;
    qv_log_error("unknown format: %x!" QV_AT, uint32_t(format), QV_WHERE);
    return format;
}
