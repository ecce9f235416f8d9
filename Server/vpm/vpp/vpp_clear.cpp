// Clears of the VPP: a rectangle filled with a colour by a fill blit, 4:2:0
// surfaces through a stretched YUYV colour stream (the fill blit writes
// packed pixels only), and whole compressed surfaces through the engine's
// auto-clear commands, which reset compression blocks without writing the
// pixels.
#include <algorithm>
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vpp_clear.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_record.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_flush.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kVppEngine = 9;
constexpr uint32_t kAutoClearDwords = 2623;
constexpr uint32_t kAccessWrite = 3;
constexpr uint32_t kFenceWriteKind = 4;
constexpr uint32_t kStreamEdge = 256;
constexpr uint32_t kYuyvSwapClient = 0xA0000;
constexpr uint32_t kUnit = 512;
constexpr uint32_t kBlock = 32768;
constexpr uint32_t kMaxBlocks = 2047;
constexpr uint32_t kSlotBytes = 128;  // a compression slot index counts 128-byte units
constexpr uint32_t kEdgeValue = 0xE0;

// Chroma-edge masks (words 1 to 4) by the row r of the band where luma ends.
constexpr uint32_t kNv12EdgeMasks[16][4] = {
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFAFA, 0xFFFFFAFA, 0xFFFFFFFF, 0xFFFFFFFF},
    {0xFFFFF0F0, 0xFFFFF0F0, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFA0A0, 0xFFFFA0A0, 0xFFFFFFFF, 0xFFFFFFFF},
    {0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFAFA0000, 0xFAFA0000, 0xFFFFFFFF, 0xFFFFFFFF},
    {0xF0F00000, 0xF0F00000, 0xFFFFFFFF, 0xFFFFFFFF}, {0xA0A00000, 0xA0A00000, 0xFFFFFFFF, 0xFFFFFFFF},
    {0x00000000, 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF}, {0x00000000, 0x00000000, 0xFFFFFAFA, 0xFFFFFAFA},
    {0x00000000, 0x00000000, 0xFFFFF0F0, 0xFFFFF0F0}, {0x00000000, 0x00000000, 0xFFFFA0A0, 0xFFFFA0A0},
    {0x00000000, 0x00000000, 0xFFFF0000, 0xFFFF0000}, {0x00000000, 0x00000000, 0xFAFA0000, 0xFAFA0000},
    {0x00000000, 0x00000000, 0xF0F00000, 0xF0F00000}, {0x00000000, 0x00000000, 0xA0A00000, 0xA0A00000},
};
constexpr uint32_t kP010EdgeMasks[8][4] = {
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCFFCC, 0xFFFFFFFF, 0xFFCCFFCC, 0xFFFFFFFF},
    {0xFF00FF00, 0xFFFFFFFF, 0xFF00FF00, 0xFFFFFFFF}, {0xCC00CC00, 0xFFFFFFFF, 0xCC00CC00, 0xFFFFFFFF},
    {0x00000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF}, {0x00000000, 0xFFCCFFCC, 0x00000000, 0xFFCCFFCC},
    {0x00000000, 0xFF00FF00, 0x00000000, 0xFF00FF00}, {0x00000000, 0xCC00CC00, 0x00000000, 0xCC00CC00},
};

bool clearableFormat(uint32_t f) {
    switch (f) {
    case HSF_UYVY:
    case HSF_B8G8R8X8_UNORM:
    case HSF_AYUV_VIDEO:
    case HSF_YUYV:
    case HSF_NV12:
    case HSF_P010:
    case HSF_R8G8_B8G8_UNORM:
    case HSF_G8R8_G8B8_UNORM:
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM:
    case HSF_R8G8B8X8_UNORM:
    case HSF_B8G8R8A8_UNORM:
    case HSF_R8G8B8A8_UNORM: return true;
    default: return false;
    }
}

uint8_t byteOf(uint32_t c, int i) { return uint8_t(c >> (8 * i)); }
uint32_t word(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0) {
    return uint32_t(b3) << 24 | uint32_t(b2) << 16 | uint32_t(b1) << 8 | b0;
}

// The command stream of one auto-clear, written at a cursor.
struct AutoClearWriter {
    uint32_t* cursor;
    uint32_t slotBaseUnits;  // compression slot base in 512-byte units

    void command(uint32_t count, uint32_t sizeClass, uint32_t startUnit, uint32_t value, const uint32_t* masks) {
        *cursor++ = VPP_CMD_AUTO_CLEAR | (count & 0x7FF) << 14 | (masks ? 1u : 0u) << 13 | (sizeClass & 7) << 10 |
                    (masks ? 4u : 2u);
        *cursor++ = startUnit;
        *cursor++ = masks ? value & 0xFF : value & 0xF;
        if (masks) {
            *cursor++ = masks[0];
            *cursor++ = masks[1];
        }
    }
    // Clears n bytes from byte offset a with the value.
    void range(uint64_t a, uint64_t n, uint32_t value) {
        uint32_t unit = slotBaseUnits + uint32_t(a / kUnit);
        if (n < kBlock) {
            for (uint64_t i = 0; i < n / kUnit; ++i) command(1, 6, unit++, value, nullptr);
            return;
        }
        if (a % kBlock) {
            const uint64_t lead = std::min<uint64_t>((kBlock - a % kBlock) / kUnit, n / kUnit);
            for (uint32_t bit = 0; bit < 6; ++bit)  // smallest first: class 6 is one unit
                if (lead & (1u << bit)) {
                    command(1, 6 - bit, unit, value, nullptr);
                    unit += 1u << bit;
                }
            n -= lead * kUnit;
        }
        for (uint64_t blocks = n / kBlock; blocks;) {
            const uint32_t count = uint32_t(std::min<uint64_t>(blocks, kMaxBlocks));
            command(count, 0, unit, value, nullptr);
            unit += count * (kBlock / kUnit);
            blocks -= count;
        }
        const uint64_t rest = (n % kBlock) / kUnit;
        for (int bit = 5; bit >= 0; --bit)  // largest first: class 1 is 32 units
            if (rest & (1u << bit)) {
                command(1, 6 - uint32_t(bit), unit, value, nullptr);
                unit += 1u << bit;
            }
    }
    // The two halves of each 256-pixel column group of the band at a.
    void chromaEdges(uint64_t a, uint32_t groups, const uint32_t (&masks)[4]) {
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t start = slotBaseUnits + uint32_t((a + 65536ull * g) / kUnit);
            command(1, 0, start, kEdgeValue, masks);
            command(1, 0, start + 64, kEdgeValue, masks + 2);
        }
    }
};

// The commands of a 4:2:0 surface: luma bands cleared to black, the band
// where luma ends masked, the chroma rows to mid-grey.
void clear420(AutoClearWriter& w, const RM_RESOURCE_V7Q* r) {
    const bool p010 = r->Format == HSF_P010;
    const uint64_t band = p010 ? 128 : 256, bpp = p010 ? 2 : 1;
    const uint64_t width = (uint64_t(r->Width) + 255) / 256 * 256, h = r->Height;
    const uint64_t m = (h + 15) % band / 16 * 16;
    const uint64_t o = (h / 2 + 15) / 16 * 16;
    const uint64_t full = (h + 15) / band * band;
    const uint64_t rows16 = (h + 15) / 16 * 16;
    uint64_t chroma = 0;
    if (m == 0)
        chroma = (o + band - 1) / band * band;
    else if (band - m < o)
        chroma = (m + o - 1) / band * band;
    uint64_t at = width * full * bpp;
    w.range(0, at, 0);
    if (full != rows16) {
        const uint32_t r16 = uint32_t(m / 16);
        w.chromaEdges(at, uint32_t(width / 256), p010 ? kP010EdgeMasks[r16 & 7] : kNv12EdgeMasks[r16 & 15]);
        at += width * band * bpp;
    }
    if (chroma) w.range(at, width * chroma * bpp, 14);
}

// A plain fill blit of the rectangle (clipped to the surface).
uint32_t fillBlit(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t sub, const int32_t* rect, uint32_t color) {
    VPP_BLT_REQUEST q{};
    q.srcResource = q.dstResource = r;
    q.srcSubResource = q.dstSubResource = sub;
    const int32_t clipped[4] = {std::max(rect[0], 0), std::max(rect[1], 0), std::min(rect[2], int32_t(r->Width)),
                                std::min(rect[3], int32_t(r->Height))};
    memcpy(q.srcRect, clipped, sizeof clipped);
    memcpy(q.dstRect, clipped, sizeof clipped);
    memcpy(q.fill.rect, clipped, sizeof clipped);
    q.fill.mode = 1;
    q.fill.color = color;
    q.rotation = 1;
    const uint32_t status = vpm9_Blt_v7q(server, &q);
    if (status) vpmi9_DebugPrintf(":VPP:e:vpm9_Clear_v7q Failed.\r\n");
    return status;
}

// 4:2:0 surfaces: a small YUYV surface of the colour stretched over the
// rectangle.
uint32_t clearThroughStream(CIL2Server_v7q* server, const VPP_CLEAR_ARG* clear) {
    RM_RESOURCE_V7Q* r = clear->resource;
    RM_RESOURCE_V7Q* stream = nullptr;
    VPP_TEMP_RESOURCE_ARG arg{};
    arg.format = HSF_YUYV;
    arg.flags = RM_FLAG_VIDEO | VPP_TEMP_LINEAR;
    arg.subResourceCount = 1;
    arg.width = std::min(r->Width, kStreamEdge);
    arg.height = std::min(r->Height, kStreamEdge);
    arg.out = &stream;
    if (coreFailed(vpmi9_CreateTempResource_v7q(server, &arg)) || !stream) {
        vpmi9_DebugPrintf(":VPP:e:vpm9_Clear_v7q: pTmpYUY2Stream rmCreate fail.\n");
        return VPP_ERR_FAILED;
    }
    const int32_t whole[4] = {0, 0, int32_t(arg.width), int32_t(arg.height)};
    uint32_t status = fillBlit(server, stream, 0, whole, vpmi9_YUVColorToYUYVStream(clear->color, r->Format));
    if (status == 0) {
        VPP_BLT_REQUEST q{};
        q.srcResource = stream;
        q.dstResource = r;
        q.dstSubResource = clear->subResource;
        memcpy(q.srcRect, whole, sizeof whole);
        memcpy(q.dstRect, clear->rect, sizeof q.dstRect);
        q.rotation = 1;
        // A rectangle reaching past the surface ends at its edge.
        if (q.dstRect[2] > int32_t(r->Width)) q.dstRect[2] = int32_t(r->Width);
        if (q.dstRect[3] > int32_t(r->Height)) q.dstRect[3] = int32_t(r->Height);
        status = vpm9_Blt_v7q(server, &q);
    }
    vpmi9_DestroyTempResource_v7q(server, stream);
    return status;
}

}  // namespace

uint32_t vpmi9_YUVColorToYUYVStream(uint32_t c, uint32_t format) {
    switch (format) {
    case HSF_R8G8B8X8_UNORM:
    case HSF_R8G8B8A8_UNORM: return word(0, byteOf(c, 0), byteOf(c, 1), byteOf(c, 2));
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM:
    case HSF_AYUV_VIDEO:
    case HSF_YUYV:
    case HSF_G8R8_G8B8_UNORM: return c;
    case HSF_NV12:
    case HSF_P010: return word(byteOf(c, 0), byteOf(c, 2), byteOf(c, 1), byteOf(c, 2));
    case HSF_R8G8_B8G8_UNORM:
    case HSF_UYVY: return word(byteOf(c, 3), byteOf(c, 1), byteOf(c, 0), byteOf(c, 1));
    default: return 0;
    }
}

uint32_t vpmi9_YUYVColorSwap(uint32_t c) { return word(byteOf(c, 0), byteOf(c, 2), byteOf(c, 1), byteOf(c, 2)); }

uint32_t vpmi9_VPPAutoClearResource(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, RM_RESOURCE_V7Q* r, uint32_t sub,
                                    uint32_t value, uint32_t /*unused1*/, uint32_t /*unused2*/) {
    if (value != 0 && value != 13 && value != 14) {
        vpmi9_DebugPrintf(":VPP:e:vpmi9_VPPAutoClearResource: Param clearvalue(%d) can't be accept.\n", int(value));
        return VPP_ERR_FAILED;
    }
    if (!server || !r || !vppCompressFormat(r)) {
        vpmi9_DebugPrintf(":VPP:e:vpmi9_VPPAutoClearResource: Not compressed surface.\n");
        return VPP_ERR_FAILED;
    }
    if (r->AllocationCount == 1 && r->SubResourceCount > 1 && sub != 0) {
        vpmi9_DebugPrintf(":VPP:e:vpmi9_VPPAutoClearResource: Can's handle one allocation multi SubRes case.\n");
        return VPP_ERR_FAILED;
    }
    MM_ALLOCATION_V7Q* allocation = vppSubAllocation(r, sub);
    if (!allocation) return VPP_ERR_FAILED;
    VppRecord<VPM9_MemMan_v7q> own;
    if (!memMan) {
        if (!own) {
            vpmi9_DebugPrintf(":VPP:e:vpmi9_VPPAutoClearResource: VPM9_MemMan_vnt alloc FAILED.\n");
            return VPP_ERR_FAILED;
        }
        if (own->Init(server, 6, r->Width, r->Height, 2)) {
            vpmi9_DebugPrintf(":VPP:e:vpmi9_VPPAutoClearResource: VPM9_MemMan_vnt create FAILED.\n");
            return VPP_ERR_FAILED;
        }
    }

    __ServiceRec* service = server->pService;
    const uint32_t selection = cmGetGPUSelection(service);
    cmSetGPUSelection(service, 1u << kVppEngine);
    uint32_t* start = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = kAutoClearDwords;
    space.writePos = &start;
    uint32_t status = 0;
    if (coreFailed(cmGetSpace(service, &space)) || !start) {
        status = VPP_ERR_FAILED;
    } else {
        const bool sync = vpmAllocationNeedSync(allocation);
        if (sync) vpmWaitAllocationAccessFinished(server, allocation, kAccessWrite);
        AutoClearWriter w{start, allocation->BLSlotIndex * kSlotBytes / kUnit};
        if (vppTiled(r) && vppIs420(r->Format) && value != 13)
            clear420(w, r);
        else
            w.range(0, allocation->desc.size, value);
        *w.cursor++ = VPP_CMD_COMPRESSION_FLUSH;
        if (sync) vpmInsertAllocationAccessFinishedPoint(server, &w.cursor, kFenceWriteKind, allocation, kAccessWrite);
        const CMARG_RELEASESPACE release{kVppEngine, w.cursor - start};
        const bool released = !coreFailed(cmReleaseSpace(service, &release));
        if (coreFailed(cmFlush(service, kVppEngine)) || !released) status = VPP_ERR_FAILED;
        hwmWaitChipIdle_v7q(server, 0);
    }
    cmSetGPUSelection(service, selection);
    if (own) own->Destroy();
    return status;
}

uint32_t vpm9_Clear_v7q(CIL2Server_v7q* server, const VPP_CLEAR_ARG* clear) {
    if (!server || !clear || !clear->resource) {
        vpmi9_DebugPrintf(":VPP:e:vpm9_Clear_v7q: Clear Resource is NULL.\n");
        return VPP_ERR_FAILED;
    }
    RM_RESOURCE_V7Q* r = clear->resource;
    if (!clearableFormat(r->Format)) {
        vpmi9_DebugPrintf(":VPP:e:vpm9_Clear_v7q: VPP can't support this HW format(%d).\n", int(r->Format));
        return VPP_ERR_FAILED;
    }
    const bool is420 = vppIs420(r->Format);
    uint32_t color = clear->color;
    const bool whole = clear->rect[0] == 0 && clear->rect[1] == 0 && clear->rect[2] >= int32_t(r->Width) &&
                       clear->rect[3] >= int32_t(r->Height);
    if (whole && vppCompressFormat(r)) {
        if (r->Format == HSF_YUYV && server->apiKind == kYuyvSwapClient) color = vpmi9_YUYVColorSwap(color);
        int32_t value = -1;
        if (is420) {
            if ((color & 0xFFFFFF) == 0x108080) value = 0;
            if ((color & 0xFFFFFF) == 0) value = 13;
        } else {
            if (color == 0xFFFFFFFF) value = 0;
            if (color == 0) value = 13;
            if (r->Format == HSF_YUYV && color == 0x80108010) value = 14;
        }
        if (value >= 0 &&
            vpmi9_VPPAutoClearResource(server, nullptr, r, clear->subResource, uint32_t(value), 0, 0) == 0)
            return 0;
    }
    if (is420) return clearThroughStream(server, clear);
    return fillBlit(server, r, clear->subResource, clear->rect, color);
}
