// A texture's storage copied into a new resource that the texture then
// keeps; the old resource and its views go.
#include "gl/hw/hw_texture_storage_copy.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/objects/texture_object.h"

namespace {

int32_t levelSize(uint32_t size, uint32_t level) { return int32_t(std::max<uint32_t>(size >> level, 1)); }

// Every (layer, level) the old resource holds, blitted into the same
// subresource of the new one; false at the first failed blit.
bool copyLevels(HwContext* hw, const HwTexture* record, RM_RESOURCE_V7Q* from, RM_RESOURCE_V7Q* to) {
    const bool volume = from->Dimension == RESOURCE_DIMENSION_3D;
    for (uint32_t layer = 0; layer < from->ArraySize && layer < record->allocatedFaces; ++layer)
        for (uint32_t level = 0; level < from->MipLevels && level < 32; ++level) {
            if (!(record->levelMask[layer] >> level & 1)) continue;
            RMARG_BLT_V7Q blt{};
            blt.pSrc = from;
            blt.pDst = to;
            blt.srcSubresource = blt.dstSubresource = level + layer * from->MipLevels;
            blt.subresourceCount = 1;
            blt.srcBox = CIL2_BOX{0,
                                  0,
                                  levelSize(from->Width, level),
                                  levelSize(from->Height, level),
                                  0,
                                  volume ? levelSize(from->Depth, level) : 1};
            blt.dstBox = blt.srcBox;
            hwSetBlitFlags(&blt, true);
            if (rmBlt_v7q(&hw->part.server, &blt, nullptr) != CORE_OK) return false;
        }
    return true;
}

}  // namespace

bool hwCopyTextureStorage(GLContext* context, HwContext* hw, TextureObject* texture, uint64_t extraFlags,
                          bool keepOldContent) {
    HwTexture* record = hwTextureOf(texture);
    if (!context || !hw || !record || texture->isView || record->borrowedFrom || record->importedAllocation ||
        !record->storage || !record->storage->resource || !record->shaderView)
        return false;
    RM_RESOURCE_V7Q* old = record->storage->resource;
    HwResourceBlock* block = hwAllocResourceBlockLike(&hw->part, old, old->Flags | extraFlags);
    if (!block) return false;
    RM_RESOURCE_V7Q* r = block->resource;
    if (!hwCreateBlockResource(&hw->part, block)) return false;
    // A copy that stops part way would lose the levels after it: the
    // texture keeps its resource then.
    const RM_VIEW_V7Q* oldView = record->shaderView;
    RM_VIEW_V7Q* view = copyLevels(hw, record, old, r)
                            ? hwCreateResourceViewFor(&hw->part, block, oldView->Format, oldView->ViewDimension, 0,
                                                      r->ArraySize, record->baseLevel, record->levelCount)
                            : nullptr;
    if (!view) {
        hwDestroyResourceBlock(&hw->part, block);
        return false;
    }
    // The units that showed the old view show the new one after their next
    // validation.
    std::vector<uint32_t> units;
    for (uint32_t u = 0; u < kHwTextureUnits; ++u)
        if (hw->textureUnits.views[u] && hw->textureUnits.views[u] == oldView) units.push_back(u);
    // The copy may be traded again as the old could; kept, the old
    // resource stays parked as the texture's old storage.
    const HwResourceBlock* oldBlock = hwResourceBlockOf(old);
    block->copyAllowed = oldBlock ? oldBlock->copyAllowed : 0;
    const uint8_t keptBefore = record->keepOld;
    record->keepOld = keepOldContent ? 1 : 0;
    hwTextureReleaseStorage(context, hw, texture, record, true, false);
    if (keepOldContent) record->keepOld = keptBefore;
    record->storage = block;
    record->shaderView = view;
    record->targetViews = static_cast<RM_VIEW_V7Q**>(calloc(record->targetViewCount, sizeof(RM_VIEW_V7Q*)));
    if (!record->targetViews) record->targetViewCount = 0;
    for (uint32_t u : units) markTextureUnitDirty(context, u, 0, 6);
    return true;
}
