// Surfaces of the video device layer: creating, importing, re-creating,
// inspecting, exporting and CPU-mapping chip resources, and the device-side
// half of presentation. Every operation takes the device first and returns
// 0 or -1 (or a callee's status).
#pragma once

#include <cstdint>

#include "Linux/video/common/qvdrv_device.h"

struct qv_window;
struct present_slot;

int32_t create_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);
int32_t create_qvdrv_surface_shadow(qvdrv_device* device, qvdrv_surface* source, qvdrv_surface* shadow);
int32_t destroy_qvdrv_surface(qvdrv_device* device, VPM_RESOURCE_V7Q* resource);
int32_t wrap_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);
int32_t update_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);
int32_t check_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);
int32_t map_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);
int32_t unmap_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);
int32_t get_info_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);
int32_t get_fd_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param);

// CPU data written into a surface by the chip device (its put-bits
// operation); 0, or -1 when the chip refuses it ("QVPutBitData failed!").
enum : uint32_t {
    QVDRV_BITS_FILL_COLOUR = 1,
    QVDRV_BITS_A8 = 2,
    QVDRV_BITS_RGBA = 3,
    QVDRV_BITS_PALETTE = 4,
};
struct qvdrv_bits_data {
    void* vpp_device;
    uint32_t kind;  // QVDRV_BITS_*
    qvdrv_surface* surface;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    int32_t rect[4];  // x0, y0, x1, y1
    const void* data;
    uint32_t pitch;
    const void* colour_table;
    float colour[4];  // blue, green, red, alpha
};
int32_t put_bits_data(qvdrv_device* device, qvdrv_bits_data* request);

// Presentation.
int32_t present_qvdrv_device(qvdrv_present_param* param);
int32_t prepare_surface_for_present(qv_window* window, qvdrv_device* device);
int32_t check_surface_for_present(qv_window* window, qvdrv_device* device, present_slot* slot);
int32_t check_rect_for_present(qv_window* window, qvdrv_device* device, int32_t width, int32_t height);
