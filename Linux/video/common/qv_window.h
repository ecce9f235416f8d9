// The window back ends a video device shows its pictures through, chosen
// when the device is opened: the family's shared state and operations, and
// the display-less back end of devices opened on a DRM descriptor alone
// (render node, no presentation). The X11 back ends are not part of the
// driver yet.
#pragma once

#include <cstdint>

#include "Linux/video/common/qvdrv_device.h"

struct present_slot {
    int32_t pixmap;  // -1: none
    int32_t owned;   // the pixmap was made from this slot's buffer
    uint32_t backend_words[3];
    int32_t busy;  // presented and not yet released by the server
    qvdrv_surface surface;
    qvdrv_rect filled_rect;  // the destination the slot was last cleared for
};

constexpr int32_t QV_WINDOW_SLOTS = 7;  // 0-2 present, 3-5 their second fields, 6 the back end's

struct qv_window {
    qv_window();
    virtual ~qv_window() = default;
    virtual int32_t init(qvdrv_device* device) = 0;
    virtual int32_t deinit(qvdrv_device* device) = 0;
    virtual int32_t present(qvdrv_device* device) = 0;
    virtual int32_t inflate_surface(qvdrv_device* device, present_slot* slot);
    virtual int32_t deflate_surface(qvdrv_device* device, present_slot* slot);
    virtual int32_t get_surface(qvdrv_device* device, present_slot** slot, int32_t second_field, int32_t no_check);
    virtual int32_t get_surface_begin(qvdrv_device* device) = 0;

    // Destroys the resources of slots 0-5 and the scaling intermediate.
    int32_t release_surfaces(qvdrv_device* device);

    present_slot slots[QV_WINDOW_SLOTS];
    qvdrv_surface scale_surface;
    present_slot* current;
    int32_t present_index;
    int32_t di_index;
    void* state;
    VPM_RESOURCE_V7Q* last_source;
};

struct drm_state {
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t not_pci;
    char* driver_name;
};

// The back end of a device without display: it checks the device it is
// given and presents nothing.
struct qv_window_drm final : qv_window {
    int32_t init(qvdrv_device* device) override;
    int32_t deinit(qvdrv_device* device) override;
    int32_t present(qvdrv_device* device) override;
    int32_t get_surface_begin(qvdrv_device* device) override;
};
