// Video-processing blits of the device layer. Every copy, scale, fill,
// deinterlace and subpicture blend becomes one chip-device VPP blit; scales
// beyond what the engine does in one pass go through an intermediate
// surface the caller keeps between blits.
#include "Linux/video/common/qvdrv_vpp.h"

#include "Linux/video/common/qv_window.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// The engine scales at most 18:1 in one pass and 37:1 in two.
constexpr int32_t kOnePassLimit = 18;
constexpr int32_t kTwoPassLimit = 37;
constexpr int32_t kIntermediateFactor = kOnePassLimit + 1;

void rectOf(const qvdrv_rect& r, int32_t (&out)[4]) {
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
}

// The fill colour (R or Y, G or U, B or V, A) of a surface format.
void mapColour(const qvdrv_vpp_blt& blt, VPM_VPPBLT_REQUEST* v) {
    const uint32_t c = blt.colour;
    uint32_t rgba[4] = {0, 0, 0, 0};
    switch (blt.src_format) {
    case QVDRV_FORMAT_A8R8G8B8:
        if (blt.fill_kind == QVDRV_FILL_COLOUR) {
            rgba[0] = (c >> 16) & 0xFF, rgba[1] = (c >> 8) & 0xFF, rgba[2] = c & 0xFF, rgba[3] = c >> 24;
        } else if (blt.fill_kind == QVDRV_FILL_BLACK) {
            rgba[3] = 0xFF;
        }
        break;
    case QVDRV_FORMAT_A2R10G10B10:
        if (blt.fill_kind == QVDRV_FILL_COLOUR) {
            rgba[0] = (c >> 20) & 0x3FF, rgba[1] = (c >> 10) & 0x3FF, rgba[2] = c & 0x3FF, rgba[3] = c >> 30;
        } else if (blt.fill_kind == QVDRV_FILL_BLACK) {
            rgba[3] = 3;
        }
        break;
    case QVDRV_FORMAT_NV12:
    case QVDRV_FORMAT_YUY2:
        v->yuvColour = 1;
        if (blt.fill_kind == QVDRV_FILL_COLOUR) {
            rgba[0] = (c >> 16) & 0xFF, rgba[1] = (c >> 8) & 0xFF, rgba[2] = c & 0xFF, rgba[3] = c >> 24;
        } else if (blt.fill_kind == QVDRV_FILL_BLACK) {
            rgba[0] = 16, rgba[1] = 128, rgba[2] = 128;  // studio-range black
        }
        break;
    default: qv_log_debug("unknown format: %x" QV_AT, blt.src_format, "QV_MapColor", __LINE__); break;
    }
    for (int i = 0; i < 4; ++i) v->fillColour[i] = rgba[i];
}

int32_t chipBlit(CIL2Device9_v7q* chip, VPM_VPPBLT_REQUEST* v) { return int32_t(chip->QVVPPBlt(v)); }

// The chip blit of a record, before any scaling limit is looked at.
void requestOf(const qvdrv_vpp_blt* blt, VPM_VPPBLT_REQUEST* v) {
    v->device = static_cast<CIL2VideoProcess9_v7q*>(blt->vpp_device);
    v->src = blt->src;
    v->dst = blt->dst;
    rectOf(blt->src_rect, v->srcRect);
    rectOf(blt->dst_rect, v->dstRect);
    v->blitEnable = 1;
    v->rotation = blt->rotation != QVDRV_ROTATE_NONE ? int32_t(blt->rotation + 1) : 0;
    switch (blt->op) {
    case QVDRV_VPP_FILL:
        v->blitEnable = 0;
        rectOf(blt->src_rect, v->dstRect);
        rectOf(blt->src_rect, v->fillRect);
        v->fillEnable = 1;
        mapColour(*blt, v);
        break;
    case QVDRV_VPP_DEINTERLACE_TWO:
        v->diMode = 1;
        v->twoFrame = 1;
        v->field = blt->field;
        v->topFirst = blt->field == 1;
        v->dst2 = blt->dst2;
        rectOf(blt->dst_rect, v->diRect);
        break;
    case QVDRV_VPP_DEINTERLACE_ONE:
        v->diMode = 1;
        v->field = blt->field;
        v->topFirst = blt->field == 1;
        break;
    case QVDRV_VPP_BLEND:
        v->subpicture = blt->src;
        rectOf(blt->src_rect, v->subpictureSrcRect);
        rectOf(blt->dst_rect, v->subpictureDstRect);
        v->blendMode = 2;
        v->blendAlphaSource = 2;
        break;
    default: break;
    }
    // A blended blit weighs by the source stream's alpha (the request's
    // alpha source 1: blend types 1 and 3) and keeps the destination's
    // alpha where it has one.
    if (blt->blend != QVDRV_BLEND_NONE &&
        (blt->op == QVDRV_VPP_BLIT || blt->op == QVDRV_VPP_BLIT_BALANCE || blt->op == QVDRV_VPP_DEINTERLACE_ONE)) {
        v->blendMode = blt->blend == QVDRV_BLEND_PREMULTIPLIED ? 3 : 2;
        v->blendAlphaSource = 1;
        v->globalAlpha = blt->blend_per_pixel ? 0 : 1;
        v->alphaByte = uint8_t(blt->blend_alpha);
    }
    if (blt->balance) {
        v->yuvAdjust = 1;
        v->brightness = blt->brightness;
        v->hue = blt->hue;
        v->saturation = blt->saturation;
        v->contrast = blt->contrast;
    }
    if (blt->colour_info) {
        v->srcRange = blt->matrix;
        v->srcTransfer = blt->transfer;
        if (blt->dst_format == QVDRV_FORMAT_A2R10G10B10 || blt->dst_format == QVDRV_FORMAT_P010) {
            v->dstRange = blt->matrix;
            v->dstTransfer = blt->transfer;
        } else {
            v->dstTransfer = 0;
        }
    }
}

// How a scale is drawn: in one pass; in two through an intermediate
// surface of I x J; or, past what two passes reach, with the destination
// centred on what they reach (an up-scale) or not at all (a down-scale).
enum class Way { One, TwoPass, Shrink };
struct ScalePlan {
    Way way;
    int32_t I, J;
};

ScalePlan planScale(const qvdrv_vpp_blt* blt, int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    const int32_t downX = sw / dw, downY = sh / dh, upX = dw / sw, upY = dh / sh;
    const bool twoPass = blt->two_pass != 0;
    const bool up = upX > kOnePassLimit || upY > kOnePassLimit;
    bool noTwoPass = false;
    if (downX > kOnePassLimit || downY > kOnePassLimit) {
        qv_log_debug("vpp down-scale limitation (%d-%d -> %d-%d)" QV_AT, sw, sh, dw, dh, "check_vpp_limitation",
                     __LINE__);
        const int32_t I = sw / kIntermediateFactor, J = sh / kIntermediateFactor;
        if (downX > kTwoPassLimit || downY > kTwoPassLimit || blt->op == QVDRV_VPP_DEINTERLACE_TWO) {
            if (!up) return {Way::Shrink, I, J};
            noTwoPass = true;
        } else {
            noTwoPass = !twoPass;
            if (!up) return {twoPass ? Way::TwoPass : Way::Shrink, I, J};
        }
    } else if (!up) {
        return {Way::One, 0, 0};
    }
    // An up-scale past one pass (whatever the other direction asked).
    qv_log_debug("vpp up-scale limitation (%d-%d -> %d-%d)" QV_AT, sw, sh, dw, dh, "check_vpp_limitation", __LINE__);
    const bool two =
        upX <= kTwoPassLimit && upY <= kTwoPassLimit && blt->op != QVDRV_VPP_DEINTERLACE_TWO && twoPass && !noTwoPass;
    return {two ? Way::TwoPass : Way::Shrink, sw * kIntermediateFactor, sh * kIntermediateFactor};
}

// Centres the destination on the intermediate's size; false (nothing to
// draw) for a down-scale, whose intermediate is smaller than the source.
bool centreOnIntermediate(qvdrv_vpp_blt* blt, VPM_VPPBLT_REQUEST* v, const ScalePlan& plan) {
    const int32_t sw = v->srcRect[2] - v->srcRect[0], sh = v->srcRect[3] - v->srcRect[1];
    const int32_t dw = v->dstRect[2] - v->dstRect[0], dh = v->dstRect[3] - v->dstRect[1];
    if (sw >= plan.I && sh >= plan.J) {
        qv_log_info("skip to vppblt!" QV_AT, "check_vpp_limitation", __LINE__);
        return false;
    }
    const int32_t c = (dw - plan.I + 1) / 2, d = (dh - plan.J + 1) / 2;
    v->dstRect[0] += c;
    v->dstRect[2] -= c;
    v->dstRect[1] += d;
    v->dstRect[3] -= d;
    blt->dst_rect = {v->dstRect[0], v->dstRect[2], v->dstRect[1], v->dstRect[3]};
    qv_log_debug("change rect to %d-%d-%d-%d" QV_AT, v->dstRect[0], v->dstRect[2], v->dstRect[1], v->dstRect[3],
                 "check_vpp_limitation", __LINE__);
    return true;
}

// The caller's intermediate surface, made or grown to I x J in the
// destination's format when it is missing or too small.
int32_t prepareIntermediate(qvdrv_device* device, qvdrv_vpp_blt* blt, const ScalePlan& plan) {
    qvdrv_surface& scale = blt->scale_surface;
    if (scale.resource != nullptr && scale.format == blt->dst_format && scale.width >= uint32_t(plan.I) &&
        scale.height >= uint32_t(plan.J))
        return 0;
    qvdrv_surface_param param{};
    param.vpp_device = blt->vpp_device;
    param.old_resource = scale.resource;
    param.surface.width = uint32_t(plan.I);
    param.surface.height = uint32_t(plan.J);
    param.surface.format = blt->dst_format;
    param.surface.linear_layout = 1;
    if (update_qvdrv_surface(device, &param) != 0) {
        qv_log_error("QV_UpdateSurface failed!" QV_AT, "check_vpp_limitation", __LINE__);
        return -1;
    }
    scale = param.surface;
    return 0;
}

// The source into the whole intermediate, then the intermediate into the
// destination. A first pass that failed leaves the intermediate unwritten,
// so the second is not run.
int32_t twoPasses(CIL2Device9_v7q* chip, const VPM_VPPBLT_REQUEST& v, VPM_RESOURCE_V7Q* intermediate,
                  const ScalePlan& plan) {
    // A blend weighs the picture against the destination's: the first pass
    // only scales into the intermediate, the second blends.
    VPM_VPPBLT_REQUEST first = v;
    first.blendMode = 0;
    first.blendAlphaSource = 0;
    first.globalAlpha = 0;
    first.alphaByte = 0;
    first.dst = intermediate;
    first.dstSubResource = 0;
    first.dstRect[0] = first.dstRect[1] = 0;
    first.dstRect[2] = plan.I;
    first.dstRect[3] = plan.J;
    if (chipBlit(chip, &first) < 0) {
        qv_log_error("QVVPPBlt failed!" QV_AT, "check_vpp_limitation", __LINE__);
        return -1;
    }
    VPM_VPPBLT_REQUEST second{};
    second.device = v.device;
    second.src = intermediate;
    second.srcRect[2] = plan.I;
    second.srcRect[3] = plan.J;
    second.dst = v.dst;
    for (int i = 0; i < 4; ++i) second.dstRect[i] = v.dstRect[i];
    second.blitEnable = 1;
    second.blendMode = v.blendMode;
    second.blendAlphaSource = v.blendAlphaSource;
    second.globalAlpha = v.globalAlpha;
    second.alphaByte = v.alphaByte;
    if (chipBlit(chip, &second) < 0) {
        qv_log_error("QVVPPBlt failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

}  // namespace

int32_t execute_video_process_device(qvdrv_device* device, qvdrv_vpp_blt* blt) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || blt == nullptr) return -1;
    VPM_VPPBLT_REQUEST v{};
    requestOf(blt, &v);
    const int32_t sw = v.srcRect[2] - v.srcRect[0], sh = v.srcRect[3] - v.srcRect[1];
    const int32_t dw = v.dstRect[2] - v.dstRect[0], dh = v.dstRect[3] - v.dstRect[1];
    if (sw == 0 || sh == 0 || dw <= 2 || dh <= 2) {
        qv_log_error("invalid rect! %d-%d-%d-%d" QV_AT, sw, sh, dw, dh, "check_vpp_limitation", __LINE__);
        qv_log_info("skip to vppblt!" QV_AT, "check_vpp_limitation", __LINE__);
        return 0;
    }
    const bool quarterTurn = blt->rotation == QVDRV_ROTATE_90 || blt->rotation == QVDRV_ROTATE_270;
    const ScalePlan plan = quarterTurn ? planScale(blt, sh, sw, dw, dh) : planScale(blt, sw, sh, dw, dh);
    if (plan.way != Way::One && blt->rotation != QVDRV_ROTATE_NONE) {
        // The intermediate passes are laid out for an unturned picture.
        qv_log_error("a turned blit beyond one pass's scaling (%d-%d -> %d-%d)!" QV_AT, sw, sh, dw, dh, QV_WHERE);
        return -1;
    }
    if (plan.way == Way::One) {
        if (chipBlit(chip, &v) < 0) {
            qv_log_error("QVVPPBlt failed!" QV_AT, QV_WHERE);
            return -1;
        }
        return 0;
    }
    if (plan.way == Way::Shrink && !centreOnIntermediate(blt, &v, plan)) return 0;
    qv_log_debug("use intermediate surface" QV_AT, "check_vpp_limitation", __LINE__);
    // Without the intermediate the caller would read a picture nobody wrote.
    if (prepareIntermediate(device, blt, plan) != 0) return -1;
    return twoPasses(chip, v, blt->scale_surface.resource, plan);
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
    const int32_t status = execute_video_process_device(device, &blt);
    if (status != 0) qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
    return status;
}

int32_t alpha_blend(qv_window*, qvdrv_device* device, const qvdrv_subpicture* subpicture, present_slot* slot) {
    qvdrv_subpicture entry = *subpicture;
    const int32_t width = int32_t(slot->surface.width), height = int32_t(slot->surface.height);
    if (entry.dst_rect.right - entry.dst_rect.left > width) {
        qv_log_debug("subpicture width %d is bigger than surface width %d, so change it to %d" QV_AT,
                     entry.dst_rect.right - entry.dst_rect.left, width, width, QV_WHERE);
        entry.dst_rect.right = entry.dst_rect.left + width;
    }
    if (entry.dst_rect.bottom - entry.dst_rect.top > height) {
        qv_log_debug("subpicture height %d is bigger than surface height %d, so change it to %d" QV_AT,
                     entry.dst_rect.bottom - entry.dst_rect.top, height, height, QV_WHERE);
        entry.dst_rect.bottom = entry.dst_rect.top + height;
    }
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->present_vpp;
    blt.src = entry.resource;
    blt.dst = slot->surface.resource;
    blt.src_rect = entry.src_rect;
    blt.dst_rect = entry.dst_rect;
    blt.dst_format = slot->surface.format;
    blt.op = QVDRV_VPP_BLEND;
    const int32_t status = execute_video_process_device(device, &blt);
    if (status != 0) qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
    return status;
}
