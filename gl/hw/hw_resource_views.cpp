// Resource blocks and the four kinds of view the hardware layer makes.
#include "gl/hw/hw_resource_views.h"

#include <cstdlib>
#include <cstring>

#include "core/chip/rm_resource.h"
#include "gl/context/hw_part.h"

namespace {

// A view as allocated here: the core's record, then what only this layer
// reads. The core's own sizes never pass the full record.
struct ViewRecord {
    union {
        RM_VIEW_V7Q view;
        uint8_t bytes[RM_DSV_SIZE];  // the largest kind made here
    };
    RM_VIEW_V7Q* companion;  // the stencil plane's view of a shader-resource view
};
static_assert(offsetof(ViewRecord, view) == 0 && offsetof(ViewRecord, companion) >= RM_DSV_SIZE);
static_assert(RM_DSV_SIZE >= RM_RTV_SIZE && RM_DSV_SIZE >= RM_SRV_SIZE && RM_DSV_SIZE >= RM_UAV_SIZE);

using ViewMaker = CORE_STATUS (*)(CIL2Server_v7q*, RM_CREATEVIEW_ARG_V7Q*);

RM_VIEW_V7Q* allocView(HwViewKind kind, RM_RESOURCE_V7Q* resource) {
    if (!resource) return nullptr;
    auto* record = static_cast<ViewRecord*>(calloc(1, sizeof(ViewRecord)));
    if (!record) return nullptr;
    record->view.ClientWord = kind;
    record->view.pResource = resource;
    return &record->view;
}

// Lets the core complete the view; frees it when the core refuses.
RM_VIEW_V7Q* finishView(HwPart* part, RM_VIEW_V7Q* view, ViewMaker make, uint32_t option = 0) {
    RM_CREATEVIEW_ARG_V7Q arg{};
    arg.pView = view;
    arg.OptionA = option;
    if (make(&part->server, &arg) != CORE_OK) {
        hwFreeView(view);
        return nullptr;
    }
    return view;
}

RM_VIEW_V7Q* targetView(HwPart* part, HwResourceBlock* block, HwViewKind kind, Hw_Surf_Format format,
                        uint32_t dimension, uint32_t slice, uint32_t level, uint32_t firstSlice, uint32_t arraySize,
                        ViewMaker make) {
    if (!part || !block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    RM_VIEW_V7Q* v = allocView(kind, r);
    if (!v) return nullptr;
    v->ViewDimension = dimension ? dimension : uint32_t(r->Dimension);
    v->FirstSubresource = slice * r->MipLevels + level;
    v->FirstDepthSlice = firstSlice;
    v->MipCount = 1;
    v->ArrayCount = arraySize;
    v->FirstElement = 0;
    v->Format = format;
    return finishView(part, v, make);
}

// An element offset or count of a resource format seen through a view
// format of another element size.
uint32_t convertElements(uint32_t value, Hw_Surf_Format from, Hw_Surf_Format to) {
    const uint32_t fromBits = uint32_t(from) < HSF_FORMAT_COUNT ? BitCountTable[from] : 0;
    const uint32_t toBits = uint32_t(to) < HSF_FORMAT_COUNT ? BitCountTable[to] : 0;
    if (toBits == 0) return 0;
    return uint32_t(uint64_t(value) * fromBits / toBits);
}

}  // namespace

uint32_t hwResourcePrivateSize(HwPart* part, const RMARG_CALC_V7Q* calc) {
    const uint32_t core = rmCalcPrivateResourceSize_v7q(part ? &part->server : nullptr, calc);
    if (core == 0 || core > UINT32_MAX - kHwResourceBlockHeader) return 0;
    return core + kHwResourceBlockHeader;
}

HwResourceBlock* hwAllocResourceBlock(HwPart* part, const RMARG_CALC_V7Q* calc) {
    const uint32_t size = hwResourcePrivateSize(part, calc);
    if (size == 0) return nullptr;
    // Not calloc: the C library's calloc skips its per-thread cache of small
    // blocks, and a buffer upload makes and frees one of these every call.
    // The empty statement keeps the compiler from folding the two calls
    // back into calloc.
    auto* block = static_cast<HwResourceBlock*>(malloc(size));
    if (!block) return nullptr;
    __asm__("" : "+r"(block));
    memset(block, 0, size);
    block->next = block->prev = block;
    block->resource = reinterpret_cast<RM_RESOURCE_V7Q*>(reinterpret_cast<uint8_t*>(block) + kHwResourceBlockHeader);
    return block;
}

HwResourceBlock* hwAllocResourceBlockLike(HwPart* part, const RM_RESOURCE_V7Q* like, uint64_t flags) {
    RMARG_CALC_V7Q calc{};
    calc.Flags = flags;
    calc.Usage = like->Usage;
    calc.SubResourceCount = like->SubResourceCount;
    calc.Depth = like->Depth;
    calc.Dimension = like->Dimension;
    calc.Format = like->Format;
    calc.bMultipleSubresources = like->MipLevels > 1;
    HwResourceBlock* block = hwAllocResourceBlock(part, &calc);
    if (!block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    r->Pool = like->Pool;
    r->Dimension = like->Dimension;
    r->Width = like->Width;
    r->Height = like->Height;
    r->Depth = like->Depth;
    r->MipLevels = like->MipLevels;
    r->ArraySize = like->ArraySize;
    r->SubResourceCount = like->SubResourceCount;
    r->bBorder = like->bBorder;
    r->SampleCount = like->SampleCount;
    r->SampleQuality = like->SampleQuality;
    r->Flags = flags;
    r->Usage = like->Usage;
    r->Format = like->Format;
    return block;
}

bool hwCreateBlockResource(HwPart* part, HwResourceBlock* block) {
    if (!part || !block) return false;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = block->resource;
    if (rmCreateResource_v7q(&part->server, &create) == CORE_OK) return true;
    hwDestroyResourceBlock(part, block);
    return false;
}

void hwDestroyResourceBlock(HwPart* part, HwResourceBlock* block) {
    if (!block) return;
    if (part) rmDestroyResource_v7q(&part->server, block->resource);
    free(block);
}

HwResourceBlock* hwResourceBlockOf(RM_RESOURCE_V7Q* resource) {
    if (!resource) return nullptr;
    return reinterpret_cast<HwResourceBlock*>(reinterpret_cast<uint8_t*>(resource) - kHwResourceBlockHeader);
}

RM_VIEW_V7Q* hwCreateRenderTargetView(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format, uint32_t slice,
                                      uint32_t level, uint32_t firstSlice, uint32_t arraySize) {
    return targetView(part, block, kHwViewRenderTarget, format, 0, slice, level, firstSlice, arraySize,
                      rmCreateRenderTargetView_v7q);
}

RM_VIEW_V7Q* hwCreateDepthStencilView(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format, uint32_t slice,
                                      uint32_t level, uint32_t firstSlice, uint32_t arraySize) {
    return targetView(part, block, kHwViewDepthStencil, format, RESOURCE_DIMENSION_2D, slice, level, firstSlice,
                      arraySize, rmCreateDepthStencilView_v7q);
}

RM_VIEW_V7Q* hwCreateDepthStencilViewDefault(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format,
                                             uint32_t slice, uint32_t level, uint32_t firstSlice, uint32_t arraySize) {
    return hwCreateDepthStencilView(part, block, format, slice, level, firstSlice, arraySize);
}

RM_VIEW_V7Q* hwCreateShaderResourceView(HwPart* part, RM_RESOURCE_V7Q* resource, Hw_Surf_Format format,
                                        uint32_t dimension, uint32_t firstSlice, uint32_t arraySize,
                                        uint32_t firstLevel, uint32_t levelEnd) {
    if (!part || levelEnd < firstLevel) return nullptr;
    RM_VIEW_V7Q* v = allocView(kHwViewShaderResource, resource);
    if (!v) return nullptr;
    v->ViewDimension = dimension;
    // Subresources are numbered by the resource's own level count.
    v->FirstSubresource = firstSlice * resource->MipLevels + firstLevel;
    v->MipCount = levelEnd - firstLevel;
    v->ArrayCount = dimension == RESOURCE_DIMENSION_CUBE ? 1 : arraySize;
    v->ElementCount = resource->Width;
    v->Format = format;
    return finishView(part, v, rmCreateShaderResourceView_v7q);
}

RM_VIEW_V7Q* hwCreateResourceViewFor(HwPart* part, HwResourceBlock* block, Hw_Surf_Format format, uint32_t dimension,
                                     uint32_t firstSlice, uint32_t arraySize, uint32_t firstLevel, uint32_t levelEnd) {
    if (!block) return nullptr;
    RM_RESOURCE_V7Q* r = block->resource;
    RM_VIEW_V7Q* v =
        hwCreateShaderResourceView(part, r, format, dimension, firstSlice, arraySize, firstLevel, levelEnd);
    if (!v) return nullptr;
    RM_RESOURCE_V7Q* stencil = r->ppStencilResource ? *r->ppStencilResource : nullptr;
    if (!stencil) return v;
    RM_VIEW_V7Q* c = hwCreateShaderResourceView(part, stencil, stencil->Format, dimension, firstSlice, arraySize,
                                                firstLevel, levelEnd);
    if (!c) {
        hwFreeView(v);
        return nullptr;
    }
    reinterpret_cast<ViewRecord*>(v)->companion = c;
    return v;
}

RM_VIEW_V7Q* hwCreateUnorderedAccessView(HwPart* part, RM_RESOURCE_V7Q* resource, Hw_Surf_Format format, uint32_t level,
                                         uint32_t slice, uint32_t firstArraySlice, uint32_t arraySize,
                                         uint32_t firstElement, uint32_t viewType, uint32_t writeOnly) {
    if (!part) return nullptr;
    RM_VIEW_V7Q* v = allocView(kHwViewUnorderedAccess, resource);
    if (!v) return nullptr;
    v->ViewDimension = viewType;
    v->FirstSubresource = slice * resource->MipLevels + level;
    v->FirstDepthSlice = firstArraySlice;
    v->MipCount = 1;
    v->ArrayCount = viewType == kHwUavTypeVolume ? resource->Depth : arraySize;
    v->FirstElement = firstElement;
    v->ElementCount = resource->Width;
    if (viewType == kHwUavTypeRaw) {
        v->ViewFlags |= RM_VIEW_FLAG_RAW;
        v->FirstElement = convertElements(firstElement, resource->Format, format);
        v->ElementCount = convertElements(resource->Width, resource->Format, format);
    }
    v->Format = format;
    return finishView(part, v, rmCreateUnorderedAccessView_v7q, writeOnly);
}

uint32_t hwViewKind(const RM_VIEW_V7Q* view) { return view ? uint32_t(view->ClientWord) : 0; }

RM_VIEW_V7Q* hwViewCompanion(const RM_VIEW_V7Q* view) {
    return view && hwViewKind(view) == kHwViewShaderResource ? reinterpret_cast<const ViewRecord*>(view)->companion
                                                             : nullptr;
}

void hwFreeView(RM_VIEW_V7Q* view) {
    if (!view) return;
    hwFreeView(hwViewCompanion(view));
    free(view);
}
