// Video-processing blits of the video device layer: copies, scaling, colour
// fills, deinterlacing and subpicture blending all go through
// execute_video_process_device.
//
// Video processing is not part of the driver yet: every blit answers -1
// (logged "not available") and changes nothing. Surfaces the chip can lock
// in place map without it.
#pragma once

#include <cstdint>

#include "Linux/video/common/qvdrv_device.h"

struct qv_window;
struct present_slot;

enum : uint32_t {
    QVDRV_VPP_NOTHING = 0,
    QVDRV_VPP_FILL = 1,
    QVDRV_VPP_BLIT = 2,
    QVDRV_VPP_DEINTERLACE_TWO = 3,
    QVDRV_VPP_DEINTERLACE_ONE = 4,
    QVDRV_VPP_BLEND = 5,
    QVDRV_VPP_BLIT_BALANCE = 6,
};

enum : uint32_t {
    QVDRV_BLEND_NONE = 0,
    QVDRV_BLEND_STRAIGHT = 1,       // source x alpha + destination x (1 - alpha)
    QVDRV_BLEND_PREMULTIPLIED = 2,  // source + destination x (1 - alpha)
};

enum : uint32_t {
    QVDRV_FILL_BLACK = 1,
    QVDRV_FILL_COLOUR = 2,
};

// One blit (zeroed by its maker before each use).
struct qvdrv_vpp_blt {
    void* vpp_device;
    VPM_RESOURCE_V7Q* src;
    VPM_RESOURCE_V7Q* dst;
    VPM_RESOURCE_V7Q* dst2;  // second field of operation 3
    qvdrv_rect src_rect;
    qvdrv_rect dst_rect;
    uint32_t src_format;
    uint32_t dst_format;
    uint32_t op;         // QVDRV_VPP_*
    uint32_t fill_kind;  // QVDRV_FILL_*
    uint32_t colour;     // 0xAARRGGBB (YUV formats: A, Y, U, V)
    uint32_t field;      // 1 top, 2 bottom
    uint32_t colour_info;
    uint32_t matrix;
    uint32_t transfer;
    uint32_t two_pass;
    uint32_t rotation;  // QVDRV_ROTATE_*: the source turned clockwise onto the destination
    // Colour balance of a YUV source (operation 6, or with a deinterlace):
    // brightness -100..100, contrast 0..10, hue -180..180 degrees,
    // saturation 0..10; applied when `balance` is set.
    uint32_t balance;
    float brightness, contrast, hue, saturation;
    // A blit blended over the destination's picture (a VA pipeline's blend
    // state): QVDRV_BLEND_*; weighed by `blend_alpha` (0..255, the planar
    // alpha) or, with `blend_per_pixel`, by the source's own alpha.
    uint32_t blend;
    uint32_t blend_alpha;
    uint32_t blend_per_pixel;
    qvdrv_surface scale_surface;  // the intermediate-surface cache
};

// Turns of a blit's source, clockwise (the chip layer's transform degrees
// less one).
enum : uint32_t {
    QVDRV_ROTATE_NONE = 0,
    QVDRV_ROTATE_90 = 1,
    QVDRV_ROTATE_180 = 2,
    QVDRV_ROTATE_270 = 3,
};

// 0, also for blits it skips (rectangles of 2 pixels or less, scales beyond
// what two passes reach); -1 when a chip blit or the intermediate surface
// fails. Updates scale_surface and may centre dst_rect on what the engine
// can reach.
int32_t execute_video_process_device(qvdrv_device* device, qvdrv_vpp_blt* blt);
// Clears a present slot for the device's destination rectangle.
int32_t fill_color(qv_window* window, qvdrv_device* device, present_slot* slot, uint32_t kind);
// Blends a subpicture of the present state onto a present slot.
int32_t alpha_blend(qv_window* window, qvdrv_device* device, const qvdrv_subpicture* subpicture, present_slot* slot);
