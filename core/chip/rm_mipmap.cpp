// Mip chain generation of a view.
#include "core/chip/rm_mipmap.h"

#include "core/chip/blt3d.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/stm_records.h"
#include "core/server/server_v7q.h"

namespace {

// Bit 4 of MiscFlags and bit 0 of Flags travel into the blit's pass flags
// (bits 3 and 4).
constexpr uint64_t kMiscPassBit = 1ull << 4;

uint8_t passFlagsOf(const RM_RESOURCE_V7Q* r) {
    uint8_t flags = 0;
    if (r->MiscFlags & kMiscPassBit) flags |= 1u << 3;
    if (r->Flags & RM_FLAG_IGNORE_TEX_COMPRESSION) flags |= 1u << 4;
    return flags;
}

}  // namespace

extern "C" {

int rmGenerateViewMipmaps_v7q(CIL2Server_v7q* server, RM_VIEW_V7Q* view, uint32_t filter) {
    if (!server || !view || !view->pResource) return 0;
    RM_RESOURCE_V7Q* r = view->pResource;
    if (!rmInSystemPool(r)) {
        rmResourceCacheUsageSwitch_KeepUsage_New(server, r, RM_CACHE_USAGE_BLT, 0, 0, nullptr);
        rmHandlePendingCaches(server, nullptr, RM_USAGE_SWITCH_KEPT);
    }
    if (view->MipCount <= 1 || !r->pSubResourceInfo) return 0;

    const uint32_t mips = r->MipLevels ? r->MipLevels : 1;
    const uint32_t first = view->FirstSubresource % mips;
    const uint32_t base = view->FirstSubresource - first;  // the view's first layer
    const uint32_t format = view->Format < HSF_FORMAT_COUNT ? g_HwFormatTable[view->Format].MappedDstFormat : 0;
    // The view's level range and layers, cut to what the resource has.
    const uint64_t lastLevel = uint64_t(first) + view->MipCount - 1;
    const uint32_t end = lastLevel < mips ? uint32_t(lastLevel) : mips - 1;
    const uint32_t layers = view->ArrayCount ? view->ArrayCount : 1;

    RMARG_BLT_V7Q blt{};
    blt.pSrc = blt.pDst = r;
    blt.subresourceCount = 1;
    blt.filter = filter;
    blt.srcFormat = int32_t(format);
    blt.dstFormat = format;
    blt.pathFlags = r->Dimension == RESOURCE_DIMENSION_3D ? RM_MIPGEN_PATH_FLAGS_VOLUME : RM_MIPGEN_PATH_FLAGS;
    blt.passFlags = passFlagsOf(r);
    // A tiled level the pass reads as a surface of its own lies in memory as
    // the chain lays it out, at its padded extent: the pass describes that
    // extent and samples the level's texels inside it. Described at the
    // level's own extent, whose tiling can differ (a 128 x 138 level of a
    // 257 x 277 chain of one-byte texels is stored as 256 x 256), rows were
    // read from the wrong places.
    if (rmIsTiled(r) && r->HwCompressFormat == 0 && r->Dimension != RESOURCE_DIMENSION_3D)
        blt.sampleFlags |= RM_BLT_SAMPLE_USE_ALIGNED_SIZE;
    for (uint32_t level = first; level < end; ++level)
        for (uint32_t layer = 0; layer < layers; ++layer) {
            const uint64_t src = uint64_t(base) + level + uint64_t(layer) * mips;
            if (src + 1 >= r->SubResourceCount) break;
            const RM_SUBRESOURCEINFO_V7Q& from = r->pSubResourceInfo[src];
            RM_SUBRESOURCEINFO_V7Q& to = r->pSubResourceInfo[src + 1];
            blt.srcSubresource = uint32_t(src);
            blt.dstSubresource = uint32_t(src + 1);
            blt.srcBox = CIL2_BOX{0, 0, int32_t(from.Width), int32_t(from.Height), 0, 1};
            blt.dstBox = CIL2_BOX{0, 0, int32_t(to.Width), int32_t(to.Height), 0, 1};
            const uint32_t depth = to.Depth ? to.Depth : 1;
            for (uint32_t z = 0; z < depth; ++z) {
                // A slice the records do not describe is not written. A
                // slice written in another format than the resource's keeps
                // that format in its record's reserved word.
                if (!to.pSliceInfo || z >= to.SliceCount) break;
                if (view->Format != r->Format) to.pSliceInfo[z].Reserved = view->Format;
                blt.srcSlice = blt.dstSlice = z;
                rmi3DBlt_v7q(server, &blt, nullptr);
            }
        }
    return 0;
}

int rmGenerateViewMipmapsEntry_v7q(CIL2Server_v7q* server, RM_VIEW_V7Q* view, uint32_t filter) {
    return rmGenerateViewMipmaps_v7q(server, view, filter);
}

}  // extern "C"
