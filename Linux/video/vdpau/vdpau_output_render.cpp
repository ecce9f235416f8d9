// Composition into output surfaces: an output or bitmap surface blended or
// copied onto an output surface by one video-process operation, an A8
// bitmap first coloured by the drawing object. The destination is marked
// dirty so that the mixer's next render clears it.
#include <algorithm>

#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Linux/video/vdpau/vdpau_gl_video.h"
#include "Linux/video/vdpau/vdpau_mixer.h"
#include "Server/vpm/common/qv_log.h"

namespace {

enum : uint32_t {
    kRenderOutput = 7,
    kRenderBitmap = 8,
};

struct render_request {
    vdpau_surface* source;
    vdpau_surface* destination;
    uint32_t source_handle;
    VdpRect const* source_rect;
    VdpRect const* destination_rect;
    uint32_t operation;
    VdpColor const* colours;
    VdpOutputSurfaceRenderBlendState const* blend_state;
    uint32_t flags;
};

bool rgba(int32_t format) { return format == VDP_RGBA_FORMAT_B8G8R8A8 || format == VDP_RGBA_FORMAT_R8G8B8A8; }

qvdrv_rect rect_of(const VdpRect& r) { return {int32_t(r.x0), int32_t(r.x1), int32_t(r.y0), int32_t(r.y1)}; }

bool same_colour(const VdpColor& colour, const float blend[4]) {
    return colour.red == blend[0] && colour.green == blend[1] && colour.blue == blend[2] && colour.alpha == blend[3];
}

// The application's rectangle (null: the whole surface), clipped to the
// surface: no coordinate the blit takes lies outside it or past a signed
// 32-bit number.
VdpRect clipped(VdpRect const* rect, uint32_t width, uint32_t height) {
    if (rect == nullptr) return VdpRect{0, 0, width, height};
    return VdpRect{std::min(rect->x0, width), std::min(rect->y0, height), std::min(rect->x1, width),
                   std::min(rect->y1, height)};
}

// Under the destination device's mutex; 0 or -1.
int32_t put_surface_data(vdpau_device* device, const render_request& r) {
    vdpau_surface* src = r.source;
    vdpau_surface* dst = r.destination;
    const VdpRect src_rect = clipped(r.source_rect, src->desc.width, src->desc.height);
    const VdpRect dst_rect = clipped(r.destination_rect, dst->desc.width, dst->desc.height);
    qv_log_debug(
        "psm:%d sm:%d sf:%d %d sfw: %d sfh:%d sfr:%d %d %d %d dm %d df: %d %d dfw: %d dfh: %d dfr: %d %d %d %d" QV_AT,
        r.operation, src->mode, src->desc.format, src->rgba_format, src->desc.width, src->desc.height, src_rect.x0,
        src_rect.y0, src_rect.x1, src_rect.y1, dst->mode, dst->desc.format, dst->rgba_format, dst->desc.width,
        dst->desc.height, dst_rect.x0, dst_rect.y0, dst_rect.x1, dst_rect.y1, QV_WHERE);
    if (r.colours)
        qv_log_debug("c: %d %f %f %f %f" QV_AT, 0, double(r.colours->red), double(r.colours->green),
                     double(r.colours->blue), double(r.colours->alpha), QV_WHERE);
    if (r.blend_state) {
        const auto& b = *r.blend_state;
        qv_log_debug("a: %d %d %d %d %d %d %d %f %f %f %f" QV_AT, b.struct_version, b.blend_factor_source_color,
                     b.blend_factor_destination_color, b.blend_factor_source_alpha, b.blend_factor_destination_alpha,
                     b.blend_equation_color, b.blend_equation_alpha, double(b.blend_constant.red),
                     double(b.blend_constant.green), double(b.blend_constant.blue), double(b.blend_constant.alpha),
                     QV_WHERE);
    }
    if (r.operation == kRenderOutput) {
        if (src->mode != VDPAU_SURFACE_OUTPUT || dst->mode != VDPAU_SURFACE_OUTPUT ||
            src->rgba_format != VDP_RGBA_FORMAT_B8G8R8A8 || dst->rgba_format != VDP_RGBA_FORMAT_B8G8R8A8) {
            qv_log_error("unsupported operation!" QV_AT, QV_WHERE);
            return -1;
        }
    } else {
        if (src->mode != VDPAU_SURFACE_BITMAP || dst->mode != VDPAU_SURFACE_OUTPUT) {
            qv_log_error("unsupported operation!" QV_AT, QV_WHERE);
            return -1;
        }
        if (!rgba(dst->rgba_format) || (!rgba(src->rgba_format) && src->rgba_format != VDP_RGBA_FORMAT_A8)) {
            qv_log_error("unsupported surface format: %x" QV_AT,
                         uint32_t(rgba(dst->rgba_format) ? src->rgba_format : dst->rgba_format), QV_WHERE);
            return -1;
        }
        if (device->gl_video == nullptr) {
            qv_log_error("no GLVideo" QV_AT, QV_WHERE);
            return -1;
        }
        // An A8 bitmap takes the colour it is drawn with; its own blend
        // colour is left as it was.
        if (src->rgba_format == VDP_RGBA_FORMAT_A8 && r.colours && !same_colour(*r.colours, src->blend_color)) {
            GLVideo* gl = device->gl_video;
            gl->SetDrawState(src);
            if (!gl->RenderBitmapFillColor(r.source_handle, int32_t(src_rect.x0), int32_t(src_rect.y0),
                                           int32_t(src_rect.x1 - src_rect.x0), int32_t(src_rect.y1 - src_rect.y0),
                                           *r.colours, gl->state)) {
                qv_log_error("RenderBitmapFillColor failed!" QV_AT, QV_WHERE);
                return -1;
            }
        }
    }
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->vpp_device;
    blt.src = src->desc.resource;
    blt.dst = dst->desc.resource;
    blt.src_rect = rect_of(src_rect);
    blt.dst_rect = rect_of(dst_rect);
    blt.src_format = src->desc.format;
    blt.dst_format = dst->desc.format;
    blt.op = r.blend_state && r.blend_state->blend_factor_destination_color != 0 ? QVDRV_VPP_BLEND : QVDRV_VPP_BLIT;
    const uint64_t faults = vdpau_gpu_faults(device);
    const int32_t status = execute_video_process_device(device->qvdrv, &blt);
    // A scale beyond one pass made an intermediate surface for this render
    // alone.
    if (blt.scale_surface.resource != nullptr) destroy_qvdrv_surface(device->qvdrv, blt.scale_surface.resource);
    if (status != 0) {
        qv_log_error("execute_video_process_device failed! %d" QV_AT, status, QV_WHERE);
        return -1;
    }
    // A blend the engine refuses drew nothing. (Plain copies it refuses,
    // such as scaled RGB ones, are left to the fault count as before.)
    if (blt.op == QVDRV_VPP_BLEND && vdpau_gpu_faults(device) > faults) {
        qv_log_error("the GPU stopped the blend on a fault" QV_AT, QV_WHERE);
        return -1;
    }
    dst->dirty = 1;
    return 0;
}

VdpStatus render(uint32_t destination, VdpRect const* destination_rect, uint32_t source, VdpRect const* source_rect,
                 VdpColor const* colours, VdpOutputSurfaceRenderBlendState const* blend_state, uint32_t flags,
                 uint32_t operation, const char* function, int line) {
    vdpau_object* source_object = nullptr;
    VdpStatus status = vdpau_check_object(source, VDPAU_OBJECT_SURFACE, function, line, &source_object, nullptr);
    if (status != VDP_STATUS_OK) return status;
    vdpau_object* destination_object = nullptr;
    vdpau_device* device = nullptr;
    status = vdpau_check_object(destination, VDPAU_OBJECT_SURFACE, function, line, &destination_object, &device);
    if (status != VDP_STATUS_OK) return status;
    const render_request request{static_cast<vdpau_surface*>(source_object->payload),
                                 static_cast<vdpau_surface*>(destination_object->payload),
                                 source,
                                 source_rect,
                                 destination_rect,
                                 operation,
                                 colours,
                                 blend_state,
                                 flags};
    vdpau_device_lock lock(device);
    if (put_surface_data(device, request) != 0) {
        qv_log_error("put_bits_data failed!" QV_AT, function, line);
        return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}

}  // namespace

VdpStatus qv_vdp_output_surface_render_output_surface(VdpOutputSurface destination_surface,
                                                      VdpRect const* destination_rect, VdpOutputSurface source_surface,
                                                      VdpRect const* source_rect, VdpColor const* colors,
                                                      VdpOutputSurfaceRenderBlendState const* blend_state,
                                                      uint32_t flags) {
    // No source: nothing to compose.
    if (source_surface == VDP_INVALID_HANDLE) return VDP_STATUS_OK;
    return render(destination_surface, destination_rect, source_surface, source_rect, colors, blend_state, flags,
                  kRenderOutput, VDPAU_HERE);
}

VdpStatus qv_vdp_output_surface_render_bitmap_surface(VdpOutputSurface destination_surface,
                                                      VdpRect const* destination_rect, VdpBitmapSurface source_surface,
                                                      VdpRect const* source_rect, VdpColor const* colors,
                                                      VdpOutputSurfaceRenderBlendState const* blend_state,
                                                      uint32_t flags) {
    return render(destination_surface, destination_rect, source_surface, source_rect, colors, blend_state, flags,
                  kRenderBitmap, VDPAU_HERE);
}
