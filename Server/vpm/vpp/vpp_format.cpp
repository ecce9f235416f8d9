// Format lookups of the VPP, what it reads of a surface, its tiled
// addressing and the RGB form of a YUV background pixel.
#include "Server/vpm/vpp/vpp_format.h"

#include <algorithm>

#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/hw_format_table.h"

uint32_t VPPHwFormatToCode(uint32_t hwFormat, bool nv12VuOrder) {
    switch (hwFormat) {
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8X8_UNORM: return 2;
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM: return 3;
    case HSF_AYUV_VIDEO: return 4;
    case HSF_YUYV:
    case HSF_G8R8_G8B8_UNORM: return 5;
    case HSF_UYVY:
    case HSF_R8G8_B8G8_UNORM: return 6;
    case HSF_NV12: return nv12VuOrder ? 8 : 7;
    case HSF_B10G10R10A2_UNORM: return 10;
    case HSF_R10G10B10A2_UNORM: return 11;
    case HSF_UYVA1010102_VIDEO: return 12;
    case HSF_P010: return 14;
    default: return 0;
    }
}

uint32_t VPPSurfaceCode(const RM_RESOURCE_V7Q* r) {
    return r ? VPPHwFormatToCode(r->Format, (r->Flags & VPP_NV12_VU_ORDER) != 0) : 0;
}

uint32_t VPPScriptFormatCode(uint32_t hwFormat, bool nv12VuOrder) {
    switch (hwFormat) {
    case HSF_B5G6R5_UNORM: return 1;
    case HSF_R8G8B8X8_UNORM:
    case HSF_B8G8R8X8_UNORM: return 0;
    default: return VPPHwFormatToCode(hwFormat, nv12VuOrder);
    }
}

uint32_t VPPCodeToHwFormat(uint32_t code) {
    switch (code) {
    case 2: return HSF_R8G8B8A8_UNORM;
    case 4: return HSF_AYUV_VIDEO;
    case 5: return HSF_YUYV;
    case 6: return HSF_UYVY;
    case 7:
    case 8: return HSF_NV12;
    case 10: return HSF_B10G10R10A2_UNORM;
    case 11: return HSF_R10G10B10A2_UNORM;
    case 12: return HSF_UYVA1010102_VIDEO;
    case 14: return HSF_P010;
    default: return HSF_B8G8R8A8_UNORM;  // 3, 9, 13 and every code outside 2-14
    }
}

uint32_t VPPBytesPerPixel(uint32_t hwFormat) {
    switch (hwFormat) {
    case HSF_NV12: return 1;
    case HSF_YUYV:
    case HSF_P010:
    case HSF_R8G8_B8G8_UNORM:
    case HSF_G8R8_G8B8_UNORM:
    case HSF_UYVY:
    case HSF_B5G6R5_UNORM: return 2;
    case HSF_AYUV_VIDEO:
    case HSF_R8G8B8A8_UNORM:
    case HSF_R8G8B8X8_UNORM:
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM:
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM:
    case HSF_UYVA1010102_VIDEO: return 4;
    default: return 0;
    }
}

uint32_t VPPLog2(uint32_t x) {
    uint32_t n = 0;
    while (x > 1) {
        x >>= 1;
        ++n;
    }
    return n;
}

bool vppIs420(uint32_t f) { return f == HSF_NV12 || f == HSF_P010; }

bool vppIsPacked422(uint32_t f) {
    return f == HSF_YUYV || f == HSF_UYVY || f == HSF_R8G8_B8G8_UNORM || f == HSF_G8R8_G8B8_UNORM;
}

bool vppIsYuvDestination(uint32_t f) { return vppIs420(f) || vppIsPacked422(f); }

MM_ALLOCATION_V7Q* vppSubAllocation(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    return vpmSubResourceAllocation(const_cast<RM_RESOURCE_V7Q*>(r), sub);
}

uint32_t vppPitch(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!r || !r->pSubResourceInfo || sub >= r->SubResourceCount) return 0;
    return r->pSubResourceInfo[sub].RowPitch;
}

uint32_t vppRangeMapWord(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    const VPM_SURFACE_INFO* info = vpmSurfaceInfo(r, sub);
    return info ? info->vc1RangeMap : 0;
}

namespace {

uint32_t ceilLog2(uint32_t x) { return x <= 1 ? 0 : 32 - uint32_t(__builtin_clz(x - 1)); }

// The in-tile element index: bit 2k is bit k of x and bit 2k + 1 bit k of y,
// over the given bits of each. Rows at or below the exchange row hold bit 4
// of x in bit 7 and bit 3 of y in bit 8; four-byte elements exchange bits 3
// and 4.
uint64_t elementIndex(uint32_t x, uint32_t y, uint32_t xBits, uint32_t yBits, bool exchange, uint32_t f) {
    uint64_t e = 0;
    for (uint32_t k = 0; k < xBits; ++k) e |= uint64_t((x >> k) & 1u) << (2 * k);
    for (uint32_t k = 0; k < yBits; ++k) e |= uint64_t((y >> k) & 1u) << (2 * k + 1);
    if (exchange) e = (e & ~uint64_t(0x180)) | uint64_t((x >> 4) & 1u) << 7 | uint64_t((y >> 3) & 1u) << 8;
    if (f == 2) e = (e & ~uint64_t(0x18)) | ((e >> 3) & 1u) << 4 | ((e >> 4) & 1u) << 3;
    return e;
}

}  // namespace

uint64_t VPPTiledOffset(uint32_t x, uint32_t y, uint32_t s, uint32_t W, uint32_t H, uint32_t f, bool wholeTile) {
    const uint32_t tw = (17 - f) >> 1;
    const uint32_t th = (16 - f) >> 1;
    const uint32_t cw = std::max((9 - f) >> 1, ceilLog2(W));
    const uint32_t ch = std::max((8 - f) >> 1, ceilLog2(H));
    const bool exchange = H == 0 || y >= H;
    if (wholeTile || (cw >= tw && ch >= th)) {
        const uint64_t perRow = (uint64_t(W) + (1u << tw) - 1) >> tw;
        const uint64_t rows = (uint64_t(H) + (1u << th) - 1) >> th;
        const uint64_t tile = uint64_t(s) * perRow * rows + uint64_t(y >> th) * perRow + (x >> tw);
        const uint32_t inX = x & ((1u << tw) - 1);
        const uint32_t inY = y & ((1u << th) - 1);
        return tile * 65536 + (elementIndex(inX, inY, tw, th, exchange, f) << f);
    }
    // Smaller than a tile: square blocks of 2^n x 2^n elements stacked along
    // the longer side.
    const uint32_t n = std::min(cw, ch);
    const uint64_t block = cw >= ch ? (x >> ch) : (y >> cw);
    const uint64_t low = elementIndex(x, y, 16, 16, exchange, f) & ((uint64_t(1) << (2 * n)) - 1);
    const uint64_t index = (block << (2 * n)) + low;
    return (index << f) + (uint64_t(s) << std::max(8u, cw + ch + f));
}

uint32_t YUVToRGBPixel(uint32_t pixel, uint32_t mode) {
    const float cr = float(pixel & 0xFF) - 128.0f;
    const float cb = float((pixel >> 8) & 0xFF) - 128.0f;
    const float y = float((pixel >> 16) & 0xFF) - 16.0f;
    float r, g, b;
    if (mode == 1) {
        r = 1.164f * y + 1.793f * cr;
        g = 1.164f * y - 0.213f * cb - 0.534f * cr;
        b = 1.164f * y + 2.115f * cb;
    } else if (mode == 3) {
        r = y + 1.402f * cr;
        g = y - 0.344136f * cb - 0.714136f * cr;
        b = y + 1.772f * cb;
    } else {
        r = y + 1.40199f * cr;
        g = y - 0.34414f * cb - 0.71414f * cr;
        b = y + 1.77199f * cb;
    }
    auto channel = [](float v) { return uint32_t(std::min(std::max(v, 0.0f), 255.0f)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}
