// Vendor function 4094: a surface exported as a dma-buf for the GL driver's
// NV_vdpau_interop import, mapped (brought up to date) and unmapped. A tiled
// video surface is exported through a linear copy of itself.
#include <cstring>

#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Linux/video/vdpau/vdpau_surface.h"
#include "Server/vpm/common/qv_log.h"

namespace {

bool rgb_format(uint32_t format) {
    return format == QVDRV_FORMAT_A8R8G8B8 || format == QVDRV_FORMAT_A2B10G10R10 || format == QVDRV_FORMAT_A8B8G8R8 ||
           format == QVDRV_FORMAT_A2R10G10B10;
}

int32_t fill_info_alloc(vdpau_device* device, vdpau_surface* s, surface_ext_info* info) {
    qvdrv_surface_param param{};
    param.target = &s->desc;
    param.fd = s->export_fd;
    if (get_info_qvdrv_surface(device->qvdrv, &param) != 0) {
        qv_log_error("get_info_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return -1;
    }
    const uint32_t w = param.buffer_width, h = param.buffer_height, pitch = param.buffer_pitch;
    const uint32_t handle = info->surface;
    memset(info, 0, sizeof *info);
    info->surface = handle;
    info->info_format = param.kernel_format;
    info->alloc_width = w;
    info->alloc_height = h;
    info->info_handle = param.handle;
    info->info_name = param.global_name;
    info->fd = s->export_fd;
    const uint32_t format = s->desc.format;
    if (rgb_format(format)) {
        info->plane_width[0] = w;
        info->plane_height[0] = h;
        info->plane_pitch[0] = pitch;
        info->vdpau_format = s->rgba_format == VDP_RGBA_FORMAT_A8 ? VDP_RGBA_FORMAT_B8G8R8A8 : uint32_t(s->rgba_format);
    } else if (format == QVDRV_FORMAT_NV12 && (s->field_layout & 1)) {
        qv_log_info("pay attention: field case!" QV_AT, QV_WHERE);
        const uint32_t heights[4] = {h / 2, h / 2, h / 4, h / 4};
        // Each field's luma is half the luma rows, its chroma half the
        // chroma rows (which end the memory at h x pitch x 3 / 2).
        const uint32_t offsets[4] = {0, h * pitch / 2, h * pitch, h * pitch * 5 / 4};
        // Chroma planes hold half as many two-byte samples a row.
        for (int i = 0; i < 4; ++i) {
            info->plane_width[i] = i < 2 ? w : w / 2;
            info->plane_height[i] = heights[i];
            info->plane_offset[i] = offsets[i];
            info->plane_pitch[i] = pitch;
        }
        info->field = 1;
        info->vdpau_format = uint32_t(s->chroma_type);
    } else if (format == QVDRV_FORMAT_NV12) {
        // Luma, then the interleaved chroma below it: half the rows, half
        // as many two-byte samples a row.
        const uint32_t offsets[4] = {0, 0, h * pitch, h * pitch};
        for (int i = 0; i < 4; ++i) {
            info->plane_width[i] = i < 2 ? w : w / 2;
            info->plane_height[i] = i < 2 ? h : h / 2;
            info->plane_offset[i] = offsets[i];
            info->plane_pitch[i] = pitch;
        }
        info->vdpau_format = uint32_t(s->chroma_type);
    } else if (format == QVDRV_FORMAT_YUY2) {
        info->plane_width[0] = w;
        info->plane_height[0] = h;
        info->plane_pitch[0] = pitch;
        info->vdpau_format = uint32_t(s->chroma_type);
    } else {
        info->plane_width[0] = w;
        info->plane_height[0] = h;
        info->plane_pitch[0] = pitch;
        info->vdpau_format = uint32_t(s->mode == VDPAU_SURFACE_VIDEO ? s->chroma_type : s->rgba_format);
        qv_log_error("unsupported surface format: %x!" QV_AT, format, QV_WHERE);
    }
    return 0;
}

int32_t surface_export_fd(vdpau_device* device, vdpau_surface* s, surface_ext_info* info) {
    if (s->mode == VDPAU_SURFACE_VIDEO && s->desc.shadow == nullptr) {
        qvdrv_surface_param linear{};
        linear.surface.width = s->desc.width;
        linear.surface.height = s->desc.height;
        linear.surface.format = s->desc.format;
        linear.surface.linear_layout = 1;
        if (create_qvdrv_surface(device->qvdrv, &linear) != 0) {
            qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return -1;
        }
        qv_log_info("tiled patch!" QV_AT, QV_WHERE);
        s->desc.shadow = linear.surface.resource;
        s->desc.use_shadow = 1;
        s->patched = 1;
    }
    if (s->export_fd < 0) {
        qvdrv_surface_param param{};
        param.target = &s->desc;
        if (get_fd_qvdrv_surface(device->qvdrv, &param) != 0) {
            qv_log_error("get_fd_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return -1;
        }
        s->export_fd = param.fd;
    }
    return fill_info_alloc(device, s, info);
}

int32_t surface_map(vdpau_device* device, vdpau_surface* s, surface_ext_info* info) {
    if (s->export_fd < 0) {
        qv_log_error("it should do export fd firstly!" QV_AT, QV_WHERE);
        return -1;
    }
    if (s->patched) {
        qvdrv_vpp_blt blt{};
        blt.vpp_device = device->vpp_device;
        blt.src = s->desc.resource;
        blt.dst = s->desc.shadow;
        blt.src_format = blt.dst_format = s->desc.format;
        blt.src_rect = blt.dst_rect = {0, int32_t(s->desc.width), 0, int32_t(s->desc.height)};
        blt.op = QVDRV_VPP_BLIT;
        if (execute_video_process_device(device->qvdrv, &blt) != 0) {
            qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    if (fill_info_alloc(device, s, info) != 0) {
        qv_log_error("fill_info_alloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t surface_unmap(vdpau_surface* s) {
    if (s->export_fd < 0) {
        qv_log_error("it should do export fd firstly!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

}  // namespace

VdpStatus qv_vdp_surface_ext(VdpDevice device, uint32_t operation, void* info) {
    vdpau_device* state = nullptr;
    VdpStatus status = vdpau_check_device(device, VDPAU_HERE, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    auto* ext = static_cast<surface_ext_info*>(info);
    if (ext == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    vdpau_object* object = nullptr;
    vdpau_device* owner = nullptr;
    status = vdpau_check_object(ext->surface, VDPAU_OBJECT_SURFACE, VDPAU_HERE, &object, &owner);
    if (status != VDP_STATUS_OK) return status;
    auto* surface = static_cast<vdpau_surface*>(object->payload);
    if (owner != state || surface == nullptr) {
        qv_log_error("invalid device handle!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    vdpau_device_lock lock(state);
    switch (operation) {
    case VDPAU_SURFACE_EXPORT_FD:
        if (surface_export_fd(state, surface, ext) != 0) {
            qv_log_error("video_surface_export_fd failed!" QV_AT, QV_WHERE);
            return VDP_STATUS_ERROR;
        }
        return VDP_STATUS_OK;
    case VDPAU_SURFACE_MAP:
        if (surface_map(state, surface, ext) != 0) {
            qv_log_error("surface_map failed!" QV_AT, QV_WHERE);
            return VDP_STATUS_ERROR;
        }
        return VDP_STATUS_OK;
    case VDPAU_SURFACE_UNMAP:
        if (surface_unmap(surface) != 0) {
            qv_log_error("surface_unmap failed!" QV_AT, QV_WHERE);
            return VDP_STATUS_ERROR;
        }
        return VDP_STATUS_OK;
    default: qv_log_error("invalid surface ext type: %d!" QV_AT, int(operation), QV_WHERE); return VDP_STATUS_ERROR;
    }
}
