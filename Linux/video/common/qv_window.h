// The window back ends a video device shows its pictures through, chosen
// when the device is opened: the family's shared state and operations, the
// DRI2 back end of X11 displays, and the display-less back end of devices
// opened on a DRM descriptor alone (render node, no presentation). The
// DRI3/Present back end is not part of the driver yet: its probe always
// fails, so X11 displays use DRI2.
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
    uint32_t import_handle;  // kernel handle of an imported buffer, 0 for none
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

// The back end of a device without display: it checks the device it is
// given and presents nothing.
struct qv_window_drm final : qv_window {
    int32_t init(qvdrv_device* device) override;
    int32_t deinit(qvdrv_device* device) override;
    int32_t present(qvdrv_device* device) override;
    int32_t get_surface_begin(qvdrv_device* device) override;
};

// The X11 back ends' probes, run by create_qvdrv_device before the back end
// exists: they open the device's fd and fill its connection and display
// number; 0 or -1.
int32_t set_window_device_as_dri3(qvdrv_device* device);
int32_t set_window_device_as_dri2(qvdrv_device* device);
// The number after the first ':' of the display's name, plus 1.
int32_t get_display_number(void* display);

struct dri2_state {
    void* connection;
    uint64_t drawable;  // the DRI2 drawable made, 0 for none
    uint32_t swap_cookie;
    uint32_t wait_sbc_cookie;
    uint32_t get_buffers_cookie;
    present_slot buffers[3];  // the server's back buffers; words: name, pitch, bytes per pixel
    present_slot direct;      // the source surface itself in bypass mode
    uint32_t buffers_changed;
    uint32_t pending;  // the last swap's replies are still to be collected
    uint32_t width;
    uint32_t height;
    uint32_t bypass;
};

// The DRI2 back end: each picture is copied into the drawable's back-left
// buffer and swapped; one swap is kept in flight, its replies collected at
// the next swap or at deinit.
struct qv_window_x11_dri2 final : qv_window {
    int32_t init(qvdrv_device* device) override;
    int32_t deinit(qvdrv_device* device) override;
    int32_t present(qvdrv_device* device) override;
    int32_t get_surface_begin(qvdrv_device* device) override;

    int32_t update_drawable(qvdrv_device* device);
    int32_t get_buffer(qvdrv_device* device);
    int32_t create_resource_with_buffer(qvdrv_device* device, present_slot* slot);
    int32_t present_surface_blt_to_buffer(qvdrv_device* device);
    int32_t swap_buffer(qvdrv_device* device);
};
