// The chip device's VPP blit and put-bits: the front ends' requests turned
// into video processing's records, with the limits of the chip checked on
// the way.
#include <cstring>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kVppChipId = 27;

// Blend kind of a subpicture blend mode with its alpha source; -1 for a
// combination the chip cannot blend.
int32_t blendKind(uint32_t mode, uint32_t alphaSource) {
    switch (mode) {
    case 2: return alphaSource == 0 ? 0 : alphaSource == 1 ? 2 : alphaSource == 2 ? 1 : -1;
    case 3: return alphaSource == 1 ? 4 : alphaSource == 2 ? 3 : -1;
    case 4: return 5;
    case 5: return 6;
    default: return -1;
    }
}

uint32_t alphaSourceKind(uint32_t requestValue) { return requestValue == 1 ? 2 : requestValue == 2 ? 1 : 0; }

}  // namespace

int32_t vpmi9_ColorRangeMode(const RM_RESOURCE_V7Q& r, uint32_t rangeWord) {
    if (r.Format == HSF_NV12) {
        if (rangeWord) return 0;
        return r.Width >= 1280 && r.Height >= 720 ? 2 : 3;
    }
    if (r.Format == HSF_P010) return rangeWord ? 0 : 2;
    return 0;
}

uint32_t vpmi9_PackFillColor(uint32_t hwFormat, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    switch (hwFormat) {
    case HSF_R10G10B10A2_UNORM: return uint32_t(a) << 30 | uint32_t(b) << 22 | uint32_t(g) << 12 | uint32_t(r) << 2;
    case HSF_B10G10R10A2_UNORM: return uint32_t(a) << 30 | uint32_t(r) << 22 | uint32_t(g) << 12 | uint32_t(b) << 2;
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8X8_UNORM: return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM:
    case HSF_AYUV_VIDEO:
    case HSF_NV12:
    case HSF_P010: return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    case HSF_B5G6R5_UNORM: {
        const uint32_t pixel = uint32_t(float(r) * 31.0f / 255.0f) << 11 | uint32_t(float(g) * 63.0f / 255.0f) << 5 |
                               uint32_t(float(b) * 31.0f / 255.0f);
        return pixel << 16 | pixel;
    }
    case HSF_YUYV:
    case HSF_G8R8_G8B8_UNORM: return uint32_t(b) << 24 | uint32_t(g) << 8 | uint32_t(r) * 0x10001u;
    case HSF_R8G8_B8G8_UNORM:
    case HSF_UYVY: return uint32_t(g) + (uint32_t(b) << 16) + uint32_t(r) * 0x1000100u;
    default: return 0;
    }
}

uint32_t CIL2Device9_v7q::QVVPPBlt(VPM_VPPBLT_REQUEST* q) {
    if (!q || !q->src || !q->dst) {
        vpmi9_DebugPrintf(":VPP:e:QVVPPBlt: Src(0x%08x) or Dst(0x%08x) is NULL.\n",
                          uint32_t(uintptr_t(q ? q->src : nullptr)), uint32_t(uintptr_t(q ? q->dst : nullptr)));
        return CORE_ERR_FAILED;
    }
    VPP_DI_BLT_REQUEST record{};
    VPP_BLT_REQUEST& b = record.blt;
    b.srcResource = &q->src->rm;
    b.srcSubResource = q->srcSubResource;
    b.dstResource = &q->dst->rm;
    b.dstSubResource = q->dstSubResource;
    b.srcColorSpace = vpmi9_ColorRangeMode(q->src->rm, q->srcRange);
    b.srcTransfer = int32_t(q->srcTransfer);
    b.dstColorSpace = vpmi9_ColorRangeMode(q->dst->rm, q->dstRange);
    b.dstTransfer = int32_t(q->dstTransfer);
    memcpy(b.srcRect, q->srcRect, sizeof b.srcRect);
    memcpy(b.dstRect, q->dstRect, sizeof b.dstRect);
    b.rotation = q->rotation;
    if (q->yuvAdjust) {
        b.yuvAdjust.enable = 1;
        b.yuvAdjust.brightness = q->brightness;
        b.yuvAdjust.hue = q->hue;
        b.yuvAdjust.saturation = q->saturation;
        b.yuvAdjust.contrast = q->contrast;
    }
    if (q->fillEnable) {
        b.fill.mode = 1;
        b.fill.color = vpmi9_PackFillColor(q->dst->rm.Format, uint8_t(q->fillColour[3]), uint8_t(q->fillColour[0]),
                                           uint8_t(q->fillColour[1]), uint8_t(q->fillColour[2]));
        memcpy(b.fill.rect, q->fillRect, sizeof b.fill.rect);
    }

    const uint32_t chipId = server_->pHWMInfo ? server_->pHWMInfo->chipId : 0;
    if (chipId == kVppChipId && q->blendMode >= 1 && q->blendMode <= 5) {
        if (q->blendMode == 1) {
            vpmi9_DebugPrintf(":VPP:e: Vanta7000 can't support subPic alpha blend.\n");
            return CORE_ERR_FAILED;
        }
        const uint32_t alphaSource = alphaSourceKind(q->blendAlphaSource);
        const int32_t kind = blendKind(q->blendMode, alphaSource);
        if (kind < 0) {
            vpmi9_DebugPrintf(":VPP:e: Vanta7000 can't support BldAlphaSrc(%d) at this case.\n", int(alphaSource));
            return CORE_ERR_FAILED;
        }
        b.blend.enable = 1;
        b.blend.type = kind;
        b.blend.dstAlphaMode = int32_t(alphaSource);
        if (q->blendMode <= 3) b.blend.perPixelAlpha = q->globalAlpha ? 0 : 1;
        b.blend.planarAlpha = q->alphaByte;
    }

    if (q->device) {
        if (q->diMode) {
            if (q->referenceFlag && q->reference) {
                record.refResource = &q->reference->rm;
                record.refSubResource = q->referenceSubResource;
            }
            if ((q->twoFrame != 0) != (q->dst2 != nullptr)) {
                vpmi9_DebugPrintf(
                    ":VPP:e: Both dst2 surface and DI 2 frame mode are enable. b2FrameMode: %d, Dst2Resource: %d\n",
                    int(q->twoFrame), q->dst2 ? 1 : 0);
                return CORE_ERR_FAILED;
            }
            if (q->dst2) {
                record.dst2Resource = &q->dst2->rm;
                record.dst2SubResource = q->dst2SubResource;
                record.twoFrameMode = 1;
            }
            if (q->diMode == 1) record.fieldFlags |= 1;
            if (q->diMode == 2) record.fieldFlags |= 2;
        }
        memcpy(record.requestBytes, q->requestBytes, sizeof record.requestBytes);
        return q->device->VideoProcessBltQV(&record);
    }
    if (q->diMode || q->featureFlags) {
        vpmi9_DebugPrintf(":VPP:e:QVVPPBlt: Need create VPP device firstly.\n");
        return CORE_ERR_FAILED;
    }
    return vpm9_Blt_v7q(server_, &b);
}

VPP_PUTBITS_RECORD vpmi9_PackPutBits(const VPM_PUTBITS_REQUEST& q) {
    VPP_PUTBITS_RECORD r{};
    r.target = q.resource ? &q.resource->rm : nullptr;
    r.subResource = q.subResource;
    memcpy(r.srcRect, q.srcRect, sizeof r.srcRect);
    memcpy(r.dstRect, q.dstRect, sizeof r.dstRect);
    r.data = q.data;
    r.pitch = q.pitch;
    r.size = q.size;
    return r;
}

uint32_t CIL2Device9_v7q::QVPutBitData(VPM_PUTBITS_REQUEST* q) {
    // Nothing to write is a write that succeeded.
    if (q == nullptr) return 0;
    const VPP_PUTBITS_RECORD record = vpmi9_PackPutBits(*q);
    return vpm9_PutBitDataStub(this, &record);
}
