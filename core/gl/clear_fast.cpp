// Whether a clear can rewrite compression state instead of drawing, the
// range it would rewrite, and the bookkeeping of fast-cleared subresources.
#include <algorithm>
#include <cstring>

#include "core/chip/fmt_convert.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/hwm.h"
#include "core/chip/rm_resource_layout.h"
#include "core/gl/clear_view.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace rmclear {

uint32_t depthBits(Hw_Surf_Format format, float depth) {
    // NaN clamps to 0 like the hardware's saturate.
    const float d = depth > 0.0f ? (depth < 1.0f ? depth : 1.0f) : 0.0f;
    switch (format) {
    case HSF_D24_UNORM:
    case HSF_S8_UINT_D24_UNORM:
    case HSF_D24_UNORM_S8_UINT: return f_2_u24(d);
    case HSF_D16_UNORM: return f_2_u16(d);
    case HSF_D32_FLOAT:
    case HSF_D32_FLOAT_S8X24_UINT:
    case HSF_D32_FLOAT_S8_UINT:
    case HSF_S8_UINT_D32_FLOAT: {
        uint32_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return bits;
    }
    default: return 0;
    }
}

uint32_t sliceCount(const RM_CLEAR_ARG_V7Q* arg) {
    const RM_VIEW_V7Q* view = arg->pView;
    if (arg->SliceCount) return arg->SliceCount;
    const uint32_t all = view->ArrayCount ? view->ArrayCount : 1;
    return all > arg->FirstSlice ? all - arg->FirstSlice : 0;
}

uint32_t pageUnit(CIL2Server_v7q* server) { return rmiGetUnitSize_v7q(server); }

namespace {
uint32_t clearFeatures(const CIL2Server_v7q* server) {
    return server && server->pHWMInfo ? server->pHWMInfo->clearFeatures : 0;
}
}  // namespace

uint32_t rectVariantBit(const CIL2Server_v7q* server) {
    return (clearFeatures(server) & HWM_CLEAR_RECT_VARIANT) ? 1 : 0;
}

bool hardwareAutoClear(const CIL2Server_v7q* server) { return (clearFeatures(server) & HWM_CLEAR_HW_AUTO_CLEAR) != 0; }

bool viewHoldsMarks(const RM_VIEW_V7Q* view, const RM_RESOURCE_V7Q* r, uint8_t marks) {
    bool found = false;
    forEachViewSubresource(view, r, [&](const RM_SUBRESOURCEINFO_V7Q& s) {
        found = (s.SubFlags & marks) != 0;
        return !found;
    });
    return found;
}

}  // namespace rmclear

namespace {

constexpr uint32_t kBlock = 512;          // compression state covers 512-byte blocks
constexpr uint32_t kMaxBlocks = 0x1FFFF;  // blocks one range command can name
constexpr uint32_t kMaxLinearBytes = 0x3FFFE00;

bool validSub(const RM_RESOURCE_V7Q* r, uint32_t sub) { return r && r->pSubResourceInfo && sub < r->SubResourceCount; }

uint32_t allocationIndex(const RM_SUBRESOURCEINFO_V7Q& s) {
    return (s.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
}

uint32_t colorFastValue(const RM_CLEAR_ARG_V7Q* arg, const uint32_t* value, uint32_t bitCount) {
    if (arg->pView->Format == HSF_YUYV) {
        if (value[0] == 0) return RM_FAST_CLEAR_ZERO;
        if (value[0] == 0xFFFFFFFFu) return RM_FAST_CLEAR_ONES;
        if (value[0] == 0xFF000000u) return RM_FAST_CLEAR_ZERO_ALPHA_ONE;
        return ~0u;
    }
    const uint32_t words = std::min<uint32_t>((bitCount + 31) / 32, 4);
    uint32_t all = ~0u, any = 0;
    bool alphaOnly = true;
    for (uint32_t i = 0; i < words; ++i) {
        all &= value[i];
        any |= value[i];
        alphaOnly = alphaOnly && value[i] == 0xFF000000u;
    }
    if (words == 0) return ~0u;
    // A view that stores alpha one for a format without alpha holds
    // zero colour as opaque black.
    if (any == 0)
        return (arg->pView->ViewFlags & RM_VIEW_FLAG_FORCE_ALPHA_ONE) ? RM_FAST_CLEAR_ZERO_ALPHA_ONE
                                                                      : RM_FAST_CLEAR_ZERO;
    if (all == ~0u) return RM_FAST_CLEAR_ONES;
    if (alphaOnly) return RM_FAST_CLEAR_ZERO_ALPHA_ONE;
    return ~0u;
}

// Chunks of the subresource a fast clear rewrites; false when its size does
// not split into whole compression blocks.
bool fillRange(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* r, uint32_t size, RM_CLEAR_RANGE_V7Q* range) {
    *range = RM_CLEAR_RANGE_V7Q{};
    if (!rmIsTiled(r)) {
        const uint32_t u = rmclear::pageUnit(server);
        if (u == 0 || size % u) return false;
        const uint32_t pages = size / u;
        const uint32_t c = kMaxLinearBytes / u;
        if (c == 0 || pages == 0) return false;
        range->ChunkLength = std::min(pages, c);
        range->LastChunkLength = pages - (pages / c) * c;
        range->ChunkCount = (pages + c - 1) / c;
        const uint64_t bytes = uint64_t(u) * range->ChunkLength;
        if (bytes < kBlock || bytes % kBlock) return false;
        if (range->LastChunkLength && (uint64_t(u) * range->LastChunkLength) % kBlock) return false;
        if (range->LastChunkLength && uint64_t(u) * range->LastChunkLength < kBlock) return false;
        return true;
    }
    if (size < kBlock || size % kBlock) return false;
    const uint32_t blocks = size / kBlock;
    range->ChunkLength = size > kMaxLinearBytes + kBlock - 1 ? kMaxBlocks : blocks;
    range->LastChunkLength = blocks % kMaxBlocks;
    range->ChunkCount = (blocks + kMaxBlocks - 1) / kMaxBlocks;
    return true;
}

}  // namespace

extern "C" {

void rmiPackClearValue(uint32_t bitCount, uint32_t* words, uint64_t low, uint64_t high) {
    const uint32_t lo = uint32_t(low), hi = uint32_t(low >> 32);
    switch (bitCount) {
    case 8:
        words[0] = lo & 0xFF;
        words[1] = words[2] = words[3] = 0;
        break;
    case 16:
        words[0] = lo & 0xFFFF;
        words[1] = words[2] = words[3] = 0;
        break;
    case 32: words[0] = words[1] = words[2] = words[3] = lo; break;
    case 64:
        words[0] = words[2] = lo;
        words[1] = words[3] = hi;
        break;
    default:  // 96 and 128 bits: both halves as they are
        words[0] = lo;
        words[1] = hi;
        words[2] = uint32_t(high);
        words[3] = uint32_t(high >> 32);
        break;
    }
}

uint32_t rmiCalcMipOffset_v7q(const RM_RESOURCE_V7Q* r, uint32_t subresource, uint32_t slice) {
    if (!validSub(r, subresource) || (r->Usage & RM_USAGE_PER_SUBRESOURCE_MASK) || (r->Flags & RM_FLAG_NO_MIP_OFFSET))
        return 0;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < subresource; ++i)
        offset += uint64_t(r->pSubResourceInfo[i].SlicePitch) * r->pSubResourceInfo[i].SliceCount;
    offset += uint64_t(slice) * r->pSubResourceInfo[subresource].SlicePitch;
    return uint32_t(offset);
}

void rmiClearFastClearedFlags_v7q(const RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* r) {
    rmclear::forEachViewSubresource(view, r, [](RM_SUBRESOURCEINFO_V7Q& s) {
        rmEndFastClearedContent(s);
        // Whatever writes the subresource also leaves its resolved copy
        // behind.
        s.SubFlags &= uint8_t(~RM_SUB_RESOLVED);
        return true;
    });
}

void rmClearBoundFastClearedFlags_v7q(const RM_HWCTX_BINDINGS_V7Q* b) {
    if (!b) return;
    const auto forget = [](const RM_VIEW_V7Q* v, RM_RESOURCE_V7Q* r) {
        if (v && r) rmiClearFastClearedFlags_v7q(v, r);
    };
    const auto stencilOf = [](const RM_VIEW_V7Q* v) -> RM_RESOURCE_V7Q* {
        if (!v || !v->pResource) return nullptr;
        RM_RESOURCE_V7Q* r = v->pResource;
        return r->ppStencilResource && *r->ppStencilResource ? *r->ppStencilResource : r;
    };
    for (uint32_t i = 0; i < 8; ++i)
        if (b->renderTargetMask & (1u << i))
            forget(b->renderTarget[i], b->renderTarget[i] ? b->renderTarget[i]->pResource : nullptr);
    if (b->depthBinding) {
        const RM_VIEW_V7Q* v = b->depthStencil;
        forget(v, v ? v->pResource : nullptr);
        // The separate stencil plane of a combined view.
        if (v && v->pResource && stencilOf(v) != v->pResource) forget(v, stencilOf(v));
        return;
    }
    forget(b->depthOnly, b->depthOnly ? b->depthOnly->pResource : nullptr);
    forget(b->stencilOnly, stencilOf(b->stencilOnly));
}

uint32_t rmiCanFastClear_v7q(CIL2Server_v7q* server, const RM_CLEAR_ARG_V7Q* arg, uint32_t kind, const uint32_t* value,
                             RM_CLEAR_RANGE_V7Q* range, uint32_t* fastValue) {
    if (!server || !arg || !arg->pView || !value || !range || !fastValue) return 0;
    const RM_VIEW_V7Q* view = arg->pView;
    RM_RESOURCE_V7Q* r = view->pResource;
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    uint32_t option = 0;
    switch (kind) {
    case RM_CLEAR_KIND_COLOR: option = o.DAutoClear; break;
    case RM_CLEAR_KIND_DEPTH: option = o.ZAutoClear; break;
    case RM_CLEAR_KIND_STENCIL:
        option = o.SAutoClear;
        if (r && r->ppStencilResource && *r->ppStencilResource) r = *r->ppStencilResource;
        break;
    default: return 0;
    }
    if (!option || rmclear::rectVariantBit(server) || !r) return 0;
    const uint32_t sub = view->FirstSubresource;
    if (!validSub(r, sub) || !(r->pSubResourceInfo[sub].SubFlags & RM_SUB_COMPRESSIBLE)) return 0;

    uint32_t fast = ~0u;
    switch (kind) {
    case RM_CLEAR_KIND_COLOR: {
        if ((arg->ColorWriteMask & 0xF) != 0xF) return 0;
        const bool differs = view->Format != r->Format || r->Dimension == RESOURCE_DIMENSION_BUFFER;
        const uint32_t bits =
            differs && uint32_t(view->Format) < HSF_FORMAT_COUNT ? BitCountTable[view->Format] : r->BitCount;
        fast = colorFastValue(arg, value, bits);
        break;
    }
    case RM_CLEAR_KIND_DEPTH: {
        const Hw_Surf_Format f = view->Format;
        const bool d24 = f == HSF_S8_UINT_D24_UNORM || f == HSF_D24_UNORM_S8_UINT || f == HSF_D24_UNORM;
        if (value[0] == 0)
            fast = RM_FAST_CLEAR_ZERO;
        else if ((d24 && value[0] == 0xFFFFFF) || (f == HSF_D16_UNORM && value[0] == 0xFFFF))
            fast = RM_FAST_CLEAR_ONES;
        break;
    }
    default:
        if (arg->StencilWriteMask != 0xFF) return 0;
        if (value[0] == 0)
            fast = RM_FAST_CLEAR_ZERO;
        else if (value[0] == 0xFF)
            fast = RM_FAST_CLEAR_ONES;
        break;
    }
    if (fast == ~0u) return 0;
    if (!(arg->Flags & RM_CLEAR_WHOLE_SUBRESOURCE)) return 0;

    const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[sub];
    if (!fillRange(server, r, s.SlicePitch, range)) return 0;
    const uint32_t index = allocationIndex(s);
    if (!r->pAllocation || index >= r->AllocationCount) return 0;
    if (!(r->pAllocation[index].segmentFlags & MM_V7Q_IN_SEGMENT_1)) return 0;
    if (range->LastChunkLength && rmIsTiled(r) && uint64_t(range->LastChunkLength) * kBlock < kBlock) return 0;
    *fastValue = fast;
    return 1;
}

}  // extern "C"
