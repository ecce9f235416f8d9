// Surface compression: which resources the chip keeps compressed, in which
// hardware code, and the kernel's compression slot of each allocation.
#include <array>

#include "core/chip/rm_resource_layout.h"
#include "core/services/escape_channel.h"
#include "core/chip/mm_chip.h"
#include "core/chip/hwm_escape.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kNoCompression = 0;
constexpr uint32_t kCodeMapsToNone = 42;

// Base codes whose variants depend on the sample count: the code for
// MsaaMode 0-4. The first two hold only for tiled surfaces; linear ones keep
// their base code.
struct MsaaVariants {
    uint32_t base;
    bool tiledOnly;
    std::array<uint32_t, 5> byMode;
};
constexpr std::array<MsaaVariants, 5> kMsaaVariants{{
    {2, true, {1, 25, 20, 30, 37}},
    {4, true, {3, 26, 21, 31, 38}},
    {15, false, {15, 29, 24, 34, 41}},
    {17, false, {17, 27, 22, 32, 39}},
    {18, false, {18, 28, 23, 33, 40}},
}};

uint32_t codeForMode(uint32_t base, uint32_t msaaMode, bool tiled) {
    if (base == kCodeMapsToNone) return kNoCompression;
    for (const MsaaVariants& v : kMsaaVariants) {
        if (v.base != base) continue;
        if (v.tiledOnly && !tiled) return base;
        return msaaMode < v.byMode.size() ? v.byMode[msaaMode] : base;
    }
    return base;
}

// The kernel's own answer for "this allocation has no slot".
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
constexpr uint32_t kEscapeSlotQuery = 16;

}  // namespace

extern "C" {

uint32_t rmIsBlockCompressResource_v7q(const RM_RESOURCE_V7Q* resource) {
    return resource && (resource->Flags & (RM_FLAG_BLOCK_COMPRESSED | RM_FLAG_ASTC)) ? 1 : 0;
}

uint32_t rmiCanCompress_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r) {
    if (!server || !r) return 0;
    if (r->Flags & RM_FLAG_IMPORTED) return r->HwCompressFormat != 0 ? 1 : 0;
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    const uint64_t u = r->Usage;
    const bool buffer = r->Dimension == RESOURCE_DIMENSION_BUFFER;
    const bool texture = (u & RM_USAGE_SHADER_RESOURCE) != 0;
    bool c;
    if (u & RM_USAGE_RENDER_TARGET) {
        c = o.DCompression || (o.DAutoClear && !buffer);
        if (texture && !(r->Flags & RM_FLAG_IGNORE_TEX_COMPRESSION)) c = c && o.TexCompression && !buffer;
    } else {
        if (u & RM_USAGE_DEPTH)
            c = o.ZAutoClear || o.ZCompression;
        else if (u & RM_USAGE_STENCIL)
            c = o.SAutoClear || o.SCompression;
        else if ((u & RM_USAGE_VIDEO) || (r->Flags & RM_FLAG_VIDEO))
            c = o.VideoCompression != 0;
        else if (r->Flags & RM_FLAG_UAV)
            c = o.UAVCompression != 0;
        else
            c = false;
        // What a shader samples decides for every kind but render targets.
        if (texture) c = o.TexCompression && !buffer;
    }
    if (r->Flags & RM_FLAG_UAV) c = c && o.UavL2Cacheable && server->apiKind != CIL2_API_D3D_STYLE;
    if (rmInSystemPool(r) || (u & (RM_USAGE_NEVER_COMPRESSED | RM_USAGE_PACKED_DS))) c = false;
    if (rmChipCode(server) == 9 && (r->Format == HSF_YUYV || r->Format == HSF_NV12)) c = false;
    return c ? 1 : 0;
}

void rmiSetHwCompressFormat_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    if (!server || !r) return;
    uint32_t code = codeForMode(rmGetHwSurfFormatCompressFmt_v7q(r->Format), r->MsaaMode, rmIsTiled(r));
    if (!rmiCanCompress_v7q(server, r) || (r->Usage & RM_USAGE_UNCOMPRESSED)) code = kNoCompression;
    // Surfaces under 4 KB gain nothing from compression (32-bit product, as the hardware's rule).
    const uint32_t bits = r->Width * r->Height * r->BitCount;
    if (bits <= 0x7FFF && server->options.DISABLE_SMALL_RES_COMPRESSION) code = kNoCompression;
    if (hwFormatIsTwoPlane(r->Format) && !(rmiIsFormatForVideoUse(server, r) && rmIsTiled(r))) code = kNoCompression;
    if (r->Format == HSF_R8G8B8A8_UNORM && rmChipCode(server) == 9) code = kNoCompression;
    r->HwCompressFormat = code;
}

CORE_STATUS rmiGetBLSlotIdx_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation) {
    if (!allocation) return CORE_ERR_FAILED;
    uint32_t handle = mmGetKMHandle(allocation->hAllocation);
    allocation->BLSlotIndex = 0;
    const CORE_STATUS status = server ? hwmChipEscape(server, kEscapeSlotQuery, &handle, sizeof handle,
                                                      &allocation->BLSlotIndex, sizeof allocation->BLSlotIndex)
                                      : CORE_ERR_FAILED;
    // A slot the kernel could not be asked for is no slot: treating the
    // cleared output as slot 0 would share another surface's slot.
    if (coreFailed(status)) allocation->BLSlotIndex = kNoSlot;
    return status;
}

}  // extern "C"
