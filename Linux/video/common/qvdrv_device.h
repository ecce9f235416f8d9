// The video device layer: one qvdrv_device per VA display or VDPAU device,
// with its window back end, its video service and the chip device behind it.
#pragma once

#include <cstdint>

struct qv_window;

struct qvdrv_device {
    void* display;       // the X display, null for a device without display
    void* service;       // the video service record
    void* present_vpp;
    uint64_t drawable;
    void* connection;
    uint32_t screen;
    uint32_t display_number;
    int32_t fd;          // owned: closed by destroy_qvdrv_device
    uint32_t screen_width;
    uint32_t screen_height;
    uint32_t dri_prime;
    uint32_t caps;
    qv_window* window;
};

struct qvdrv_device_param {
    qvdrv_device* device;  // out
    void* display;
    uint32_t screen;
    uint32_t screen_width;   // out
    uint32_t screen_height;  // out
    int32_t fd;              // -1 when the caller has a display
};

struct qvdrv_vpp_param {
    void* vpp_device;        // out
    const void* mode_guid;
    uint32_t width;
    uint32_t height;
};

int32_t __videoHelperInitialization(void);
void* __videoHelperDeInitialization(void);
int32_t qvdrv_helper_ref_count(void);

int32_t create_qvdrv_device(qvdrv_device_param* param);
int32_t destroy_qvdrv_device(qvdrv_device* device);
int32_t check_caps_qvdrv_device(qvdrv_device* device, uint32_t bits);

int32_t create_video_process_device(qvdrv_device* device, qvdrv_vpp_param* param);
int32_t destroy_video_process_device(qvdrv_device* device, void* handle);
