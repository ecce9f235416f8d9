// The device-side half of presentation: a present request taken into the
// device, its rectangles checked against the drawable, the window's present
// slots kept the right size and format, and the source converted into them.
#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qv_window.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"

namespace {

bool sameRect(const qvdrv_rect& a, const qvdrv_rect& b) {
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

}  // namespace

qv_window::qv_window()
    : slots{}, scale_surface{}, current(nullptr), present_index(0), di_index(0), state(nullptr), last_source(nullptr) {
    for (present_slot& slot : slots) slot.pixmap = -1;
}

int32_t qv_window::inflate_surface(qvdrv_device*, present_slot*) { return 0; }
int32_t qv_window::deflate_surface(qvdrv_device*, present_slot*) { return 0; }

int32_t qv_window::get_surface(qvdrv_device* device, present_slot** slot, int32_t second_field, int32_t no_check) {
    present_slot* chosen = &slots[second_field ? di_index : present_index];
    *slot = chosen;
    if (!no_check) {
        const int32_t status = check_surface_for_present(this, device, chosen);
        if (status != 0) {
            qv_log_error("check_surface_for_dst failed!" QV_AT, QV_WHERE);
            return status;
        }
    }
    return 0;
}

int32_t qv_window::release_surfaces(qvdrv_device* device) {
    for (int32_t i = 0; i < 6; ++i) {
        present_slot& slot = slots[i];
        if (slot.surface.resource == nullptr) continue;
        deflate_surface(device, &slot);
        destroy_qvdrv_surface(device, slot.surface.resource);
        slot.surface.resource = nullptr;
    }
    destroy_qvdrv_surface(device, scale_surface.resource);
    scale_surface.resource = nullptr;
    return 0;
}

int32_t present_qvdrv_device(qvdrv_present_param* param) {
    qvdrv_device* device = param ? param->device : nullptr;
    if (device == nullptr) {
        qv_log_error("invalid qvdrv device!" QV_AT, QV_WHERE);
        return -1;
    }
    if (device->window == nullptr) {
        qv_log_error("invalid window device!" QV_AT, QV_WHERE);
        return -1;
    }
    if (param->vpp_device != device->present_vpp) qv_log_info("present by video!\n");
    device->present_vpp = param->vpp_device;
    device->drawable = param->drawable;
    device->present = param->state;
    const int32_t status = device->window->present(device);
    if (status != 0) {
        qv_log_error("window device present failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

int32_t check_rect_for_present(qv_window*, qvdrv_device* device, int32_t width, int32_t height) {
    qvdrv_present_state& p = device->present;
    qvdrv_rect& d = p.dst_rect;
    const qvdrv_rect& s = p.src_rect;
    if (!(d.left < d.right && d.top < d.bottom && s.left < s.right && s.top < s.bottom)) {
        qv_log_error("src rect: %d-%d-%d-%d  dst rect: %d-%d-%d-%d is invalid!" QV_AT, s.left, s.right, s.top, s.bottom,
                     d.left, d.right, d.top, d.bottom, QV_WHERE);
        return -1;
    }
    if (d.top > height || d.left > width) {
        qv_log_error("rect: %d-%d-%d-%d is invalid >= %dx%d!" QV_AT, d.left, d.right, d.top, d.bottom, width, height,
                     QV_WHERE);
        return -1;
    }
    if (d.right > width) {
        qv_log_debug("adjust rect right %d->%d\n", d.right, width);
        d.right = width;
    }
    if (d.bottom > height) {
        qv_log_debug("adjust rect bottom %d->%d\n", d.bottom, height);
        d.bottom = height;
    }
    if (d.right - d.left <= 4 || d.bottom - d.top <= 4) {
        qv_log_error("rect: %d-%d-%d-%d is invalid >= %dx%d!" QV_AT, d.left, d.right, d.top, d.bottom, width, height,
                     QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t check_surface_for_present(qv_window* window, qvdrv_device* device, present_slot* slot) {
    const qvdrv_present_state& p = device->present;
    const qvdrv_surface& s = slot->surface;
    const bool keep = s.resource != nullptr && int64_t(s.width) >= p.dst_rect.right &&
                      int64_t(s.height) >= p.dst_rect.bottom && s.format == p.present_format &&
                      s.video_layout == p.direct_present;
    if (!keep) {
        int32_t status = window->deflate_surface(device, slot);
        if (status != 0) {
            qv_log_error("deflate_surface failed!" QV_AT, QV_WHERE);
            return status;
        }
        qvdrv_surface_param update{};
        update.old_resource = slot->surface.resource;
        update.surface.width = uint32_t(p.dst_rect.right);
        update.surface.height = uint32_t(p.dst_rect.bottom);
        update.surface.format = p.present_format;
        update.surface.video_layout = p.direct_present;
        update.surface.display_layout = p.direct_present != 0 ? 1 : 0;
        status = update_qvdrv_surface(device, &update);
        if (status != 0) {
            qv_log_error("update_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return status;
        }
        slot->surface = update.surface;
        slot->filled_rect = {};
        slot->pixmap = -1;
    }
    const int32_t status = window->inflate_surface(device, slot);
    if (status != 0) {
        qv_log_error("inflate_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

int32_t prepare_surface_for_present(qv_window* window, qvdrv_device* device) {
    const qvdrv_present_state& p = device->present;
    const bool field = p.field == 1 || p.field == 2;
    present_slot* slot = nullptr;
    if (field && p.present_surface.resource == window->last_source) {
        // The previous call produced this second field already.
        const int32_t status = window->get_surface(device, &slot, 1, 1);
        if (status != 0) {
            qv_log_error("get_surface [di present] failed!" QV_AT, QV_WHERE);
            return status;
        }
        window->current = slot;
        return 0;
    }
    int32_t status = window->get_surface_begin(device);
    if (status != 0) {
        qv_log_error("get_surface_begin failed!" QV_AT, QV_WHERE);
        return status;
    }
    status = window->get_surface(device, &slot, 0, 0);
    if (status != 0) {
        qv_log_error("get_surface failed" QV_AT, QV_WHERE);
        return status;
    }
    if (!sameRect(slot->filled_rect, p.dst_rect)) {
        status = fill_color(window, device, slot, QVDRV_FILL_BLACK);
        if (status != 0) {
            qv_log_error("fill_color failed!" QV_AT, QV_WHERE);
            return status;
        }
        slot->filled_rect = p.dst_rect;
    }
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->present_vpp;
    blt.src = p.present_surface.resource;
    blt.src_format = p.present_surface.format;
    blt.src_rect = p.src_rect;
    blt.dst = slot->surface.resource;
    blt.dst_format = slot->surface.format;
    blt.dst_rect = p.dst_rect;
    blt.op = QVDRV_VPP_BLIT;
    blt.two_pass = 1;
    blt.scale_surface = window->scale_surface;
    present_slot* second = nullptr;
    if (field) {
        status = window->get_surface(device, &second, 1, 0);
        if (status != 0) {
            qv_log_error("get_surface [di] failed!" QV_AT, QV_WHERE);
            return status;
        }
        if (!sameRect(second->filled_rect, p.dst_rect)) {
            status = fill_color(window, device, second, QVDRV_FILL_BLACK);
            if (status != 0) {
                qv_log_error("fill_color failed!" QV_AT, QV_WHERE);
                return status;
            }
            second->filled_rect = p.dst_rect;
        }
        blt.dst2 = second->surface.resource;
        blt.field = (p.field & 1) ? 1 : 2;
        blt.op = QVDRV_VPP_DEINTERLACE_TWO;
    }
    status = execute_video_process_device(device, &blt);
    window->scale_surface = blt.scale_surface;
    if (status != 0) {
        qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
        return status;
    }
    for (const qvdrv_subpicture& sub : p.subpictures) {
        if (sub.resource == nullptr) continue;
        status = alpha_blend(window, device, &sub, slot);
        if (status == 0 && second != nullptr) status = alpha_blend(window, device, &sub, second);
        if (status != 0) {
            qv_log_error("alpha_blend failed!" QV_AT, QV_WHERE);
            return status;
        }
    }
    status = window->get_surface(device, &slot, 0, 1);
    if (status != 0) {
        qv_log_error("get_surface [present] failed" QV_AT, QV_WHERE);
        return status;
    }
    window->current = slot;
    return 0;
}
