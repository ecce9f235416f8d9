// Video-processing blits of the device layer: their records and, until video
// processing is part of the driver, a blit that reports it is not available.
#include "Linux/video/common/qvdrv_vpp.h"

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_window.h"

int32_t execute_video_process_device(qvdrv_device*, qvdrv_vpp_blt*) {
    qv_log_error("not available" QV_AT, QV_WHERE);
    return -1;
}

int32_t fill_color(qv_window*, qvdrv_device* device, present_slot* slot, uint32_t kind) {
    qvdrv_vpp_blt blt{};
    blt.src = slot->surface.resource;
    blt.dst = slot->surface.resource;
    blt.src_format = slot->surface.format;
    blt.dst_format = slot->surface.format;
    blt.src_rect = {0, int32_t(slot->surface.width), 0, int32_t(slot->surface.height)};
    blt.dst_rect = blt.src_rect;
    blt.op = QVDRV_VPP_FILL;
    blt.fill_kind = kind;
    blt.vpp_device = device->present_vpp;
    return execute_video_process_device(device, &blt);
}

int32_t alpha_blend(qv_window*, qvdrv_device* device, const qvdrv_subpicture* subpicture, present_slot* slot) {
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->present_vpp;
    blt.src = subpicture->resource;
    blt.dst = slot->surface.resource;
    blt.src_rect = subpicture->src_rect;
    blt.dst_rect = subpicture->dst_rect;
    blt.dst_format = slot->surface.format;
    blt.op = QVDRV_VPP_BLEND;
    return execute_video_process_device(device, &blt);
}
