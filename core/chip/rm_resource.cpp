// The resource record's life: sizing and laying out its private block,
// creation in the order the chip's rules need, destruction of its children
// and allocations, and the allocation-less records that describe a buffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/chip/hwm.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_resource_private.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/kinterface.h"
#include "core/chip/mm_chip.h"
#include "core/services/os.h"
#include "core/services/utl_math.h"

namespace {

constexpr uint32_t kTagResource = coreTag("DVY0");
constexpr uint64_t kU32Max = 0xFFFFFFFFu;
constexpr uint32_t kMaxMipLevels = 32;  // no 32-bit size has more
constexpr uint32_t kEnlargedWidth = 0x40000;
constexpr uint32_t kEnlargeLimit = 4096;

using utl::nextPow2;

template <class T>
T* at(RM_RESOURCE_V7Q* base, uint64_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(base) + offset);
}

// Points every subresource at its slice records.
void assignSlices(RM_SUBRESOURCEINFO_V7Q* subs, uint32_t count, RM_SLICEINFO_V7Q* slices, uint32_t depth,
                  bool multiple) {
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        subs[i].pSliceInfo = slices + next;
        next += rmSliceRecordsOf(i, depth, multiple);
    }
}

uint32_t depthForSlices(const RM_RESOURCE_V7Q* r) { return r->Dimension == RESOURCE_DIMENSION_3D ? r->Depth : 1; }

// Why a described resource cannot be made; CORE_OK when it can.
CORE_STATUS checkDescription(const RM_RESOURCE_V7Q* r) {
    if (r->Dimension < RESOURCE_DIMENSION_BUFFER || r->Dimension > RESOURCE_DIMENSION_1D_ARRAY) return CORE_ERR_FAILED;
    if (r->Format >= HSF_FORMAT_COUNT) return CORE_ERR_FAILED;
    if (r->Width == 0 || r->MipLevels == 0 || r->MipLevels > kMaxMipLevels || r->ArraySize == 0) return CORE_ERR_FAILED;
    const uint64_t expected =
        r->Dimension == RESOURCE_DIMENSION_3D ? r->MipLevels : uint64_t(r->MipLevels) * r->ArraySize;
    if (r->SubResourceCount != expected) return CORE_ERR_FAILED;
    // Per-subresource allocations are told apart by four index bits.
    if ((r->Usage & RM_USAGE_PER_SUBRESOURCE_MASK) && r->SubResourceCount > RM_MAX_ALLOCATION_INDEX + 1)
        return CORE_ERR_FAILED;
    if (rmPrivateLayoutOf(r).size > kU32Max) return CORE_ERR_OUT_OF_MEMORY;
    return CORE_OK;
}

CORE_STATUS destroyChild(CIL2Server_v7q* server, RM_RESOURCE_V7Q*& child) {
    if (!child) return CORE_OK;
    const CORE_STATUS status = rmDestroyResource_v7q(server, child);
    osFreeMem(child);
    child = nullptr;
    return status;
}

void releaseCounterEntry(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    auto* entry = static_cast<RM_COUNTER_ENTRY_V7Q*>(r->pCounterEntry);
    if (!entry || !entry->pAllocation || !server) return;
    hwmAllocPoolDelete_v7q(server, server->pPool[HWM_POOL_RESOURCE_DESC], entry->BlockIndex, entry->ItemIndex);
    entry->pAllocation = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The private block.

uint32_t rmSliceRecordsOf(uint32_t index, uint32_t depth, bool multiple) {
    if (depth < 2) return 1;
    const uint64_t d = multiple ? nextPow2(depth) : depth;
    return index >= 64 ? 1 : uint32_t(std::max<uint64_t>(d >> index, 1));
}

uint32_t rmSliceRecordCount(uint32_t count, uint32_t depth, bool multiple) {
    if (depth < 2) return count;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) total += rmSliceRecordsOf(i, depth, multiple);
    return uint32_t(std::min(total, kU32Max));
}

RM_PRIVATE_LAYOUT rmPrivateLayout(uint64_t flags, uint64_t usage, uint32_t n, uint32_t depth, bool multiple) {
    // Every resource creation asks for its layout more than once: the record
    // is not cleared as a whole (the compiler makes that a string store,
    // slow to start), each field is written once below, the parts a
    // resource lacks as 0.
    RM_PRIVATE_LAYOUT l;
    l.sync = l.rtSlot = l.stencilSlot = l.stencilRecord = l.stencilSubResources = l.stencilSlices =
        l.stencilAllocation = l.stencilSync = l.stencilOwnSlot = l.counter = 0;
    l.rtSlotPresent = l.stencilSlotPresent = l.embeddedStencil = l.stencilOwnSlotPresent = l.counterPresent = false;
    l.subResourceCount = n;
    l.sliceCount = rmSliceRecordCount(n, depth, multiple);
    l.allocationCount = (usage & RM_USAGE_PER_SUBRESOURCE_MASK) ? n : 1;
    l.preAllocated = (flags & RM_FLAG_PREALLOCATED) != 0;
    const bool packed = (usage & RM_USAGE_PACKED_DS) != 0;

    uint64_t at = utl::alignUp<uint64_t>(sizeof(RM_RESOURCE_V7Q), 8);
    auto take = [&at](uint64_t bytes) {
        const uint64_t here = at;
        at = utl::alignUp<uint64_t>(at + bytes, 8);
        return here;
    };
    l.subResources = take(uint64_t(n) * sizeof(RM_SUBRESOURCEINFO_V7Q));
    l.slices = take(uint64_t(l.sliceCount) * sizeof(RM_SLICEINFO_V7Q));
    l.allocations = take(uint64_t(l.allocationCount) * sizeof(MM_ALLOCATION_V7Q));
    l.planePointers = take(uint64_t(n) * sizeof(RM_RESOURCE_V7Q*));
    l.planeWords = take(uint64_t(n) * sizeof(uint32_t));
    if (!l.preAllocated) {
        l.sync = take(sizeof(HWM_SYNC_RESOURCE_V7Q));
        l.rtSlotPresent = (usage & RM_USAGE_RENDER_TARGET) != 0;
        if (l.rtSlotPresent) l.rtSlot = take(sizeof(void*));
        // Depth usage always reserves the slot, even when a packed format
        // leaves it unused.
        if (usage & RM_USAGE_DEPTH) l.stencilSlot = take(sizeof(void*));
        l.stencilSlotPresent = (usage & RM_USAGE_DEPTH) && !packed;
        if ((usage & RM_USAGE_STENCIL) && !packed) {
            l.embeddedStencil = (usage & RM_USAGE_DEPTH) != 0;
            if (l.embeddedStencil) {
                l.stencilRecord = take(sizeof(RM_RESOURCE_V7Q));
                l.stencilSubResources = take(uint64_t(n) * sizeof(RM_SUBRESOURCEINFO_V7Q));
                l.stencilSlices = take(uint64_t(l.sliceCount) * sizeof(RM_SLICEINFO_V7Q));
                l.stencilAllocation = take(sizeof(MM_ALLOCATION_V7Q));
                l.stencilSync = take(sizeof(HWM_SYNC_RESOURCE_V7Q));
            }
            l.stencilOwnSlotPresent = true;
            l.stencilOwnSlot = take(sizeof(void*));
        }
        l.counterPresent = (usage & RM_USAGE_COUNTER) != 0;
        if (l.counterPresent) l.counter = take(sizeof(RM_COUNTER_ENTRY_V7Q));
    }
    l.size = at;
    return l;
}

RM_PRIVATE_LAYOUT rmPrivateLayoutOf(const RM_RESOURCE_V7Q* r) {
    return rmPrivateLayout(r->Flags, r->Usage, r->SubResourceCount, depthForSlices(r), r->SubResourceCount > 1);
}

bool rmCpuFastPlacement(const RM_RESOURCE_V7Q* r) {
    if (!r->pAllocation) return false;
    const uint32_t code = r->pAllocation[0].desc.attributeCode[0];
    return code == 2 || code == 4 || code == 6;
}

extern "C" {

uint32_t rmCalcPrivateResourceSize_v7q(CIL2Server_v7q* /*server*/, const RMARG_CALC_V7Q* arg) {
    if (!arg) return 0;
    const RM_PRIVATE_LAYOUT l =
        rmPrivateLayout(arg->Flags, arg->Usage, arg->SubResourceCount, arg->Depth, arg->bMultipleSubresources == 1);
    return l.size > kU32Max ? 0 : uint32_t(l.size);
}

uint32_t rmCalcPrivateHeapSize_v7q(void) { return RM_PRIVATE_HEAP_SIZE; }

CORE_STATUS rmiSetupResourceStructure_v7q(CIL2Server_v7q* /*server*/, RM_RESOURCE_V7Q* r) {
    if (!r) return CORE_ERR_FAILED;
    const RM_PRIVATE_LAYOUT l = rmPrivateLayoutOf(r);
    if (l.size > kU32Max) return CORE_ERR_OUT_OF_MEMORY;
    // Everything after the description head is ours to lay out.
    std::memset(reinterpret_cast<uint8_t*>(r) + RM_DESCRIPTION_HEAD_SIZE, 0, l.size - RM_DESCRIPTION_HEAD_SIZE);
    const bool multiple = r->SubResourceCount > 1;
    const uint32_t depth = depthForSlices(r);

    r->PrivateSize = uint32_t(l.size);
    r->pSubResourceInfo = at<RM_SUBRESOURCEINFO_V7Q>(r, l.subResources);
    assignSlices(r->pSubResourceInfo, l.subResourceCount, at<RM_SLICEINFO_V7Q>(r, l.slices), depth, multiple);
    r->pAllocation = at<MM_ALLOCATION_V7Q>(r, l.allocations);
    r->ppPlaneResource = at<RM_RESOURCE_V7Q*>(r, l.planePointers);
    r->pPlaneWord = at<uint32_t>(r, l.planeWords);
    if (l.preAllocated) return CORE_OK;

    r->pSyncInfo = at<HWM_SYNC_RESOURCE_V7Q>(r, l.sync);
    if (l.rtSlotPresent) r->pRtSlot = at<void>(r, l.rtSlot);
    if (l.stencilSlotPresent) r->ppStencilResource = at<RM_RESOURCE_V7Q*>(r, l.stencilSlot);
    if (l.embeddedStencil) {
        RM_RESOURCE_V7Q* s = at<RM_RESOURCE_V7Q>(r, l.stencilRecord);
        s->pSubResourceInfo = at<RM_SUBRESOURCEINFO_V7Q>(r, l.stencilSubResources);
        assignSlices(s->pSubResourceInfo, l.subResourceCount, at<RM_SLICEINFO_V7Q>(r, l.stencilSlices), depth,
                     multiple);
        s->pAllocation = at<MM_ALLOCATION_V7Q>(r, l.stencilAllocation);
        s->pSyncInfo = at<HWM_SYNC_RESOURCE_V7Q>(r, l.stencilSync);
        s->ppStencilResource = at<RM_RESOURCE_V7Q*>(r, l.stencilOwnSlot);
        *r->ppStencilResource = s;
    } else if (l.stencilOwnSlotPresent) {
        // A stencil-only resource's slot stays empty.
        r->ppStencilResource = at<RM_RESOURCE_V7Q*>(r, l.stencilOwnSlot);
    }
    if (l.counterPresent) r->pCounterEntry = at<RM_COUNTER_ENTRY_V7Q>(r, l.counter);
    return CORE_OK;
}

CORE_STATUS rmCreateResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg) {
    if (!server || !arg || !arg->pResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = arg->pResource;
    CORE_STATUS status = checkDescription(r);
    if (status != CORE_OK) return status;
    if ((r->Flags & RM_FLAG_IMPORTED) && arg->ImportCount) {
        const uint32_t own = rmPrivateLayoutOf(r).allocationCount;
        if (arg->ImportCount > own || !arg->pImports) return CORE_ERR_FAILED;
    }

    const uint32_t format = r->Format;
    if (hwFormatIsTwoPlane(format)) {
        uint64_t w = (uint64_t(r->Width) + 1) & ~uint64_t(1);
        uint64_t h = (uint64_t(r->Height) + 1) & ~uint64_t(1);
        const uint64_t evenHeight = h;
        if (r->Flags & RM_FLAG_TILED) {
            w = (w + 15) & ~uint64_t(15);
            h = (h + 15) & ~uint64_t(15);
        }
        h = h * 3 / 2;  // luma and chroma in one surface
        if (w > kU32Max || h > kU32Max) return CORE_ERR_OUT_OF_MEMORY;
        r->Width = uint32_t(w);
        r->PixelHeight = uint32_t(evenHeight);
        r->Height = uint32_t(h);
    } else if (format == HSF_YV12) {
        if (r->Height > kU32Max / 2) return CORE_ERR_OUT_OF_MEMORY;
        r->Height *= 2;
    }
    if (r->Pool == RM_POOL_SYSTEM && arg->pPackedInfo) r->Flags |= RM_FLAG_PREALLOCATED;
    if (r->MipLevels > 1 && rmIsNP2Resource_v7q(r, r->Dimension)) r->Flags |= RM_FLAG_NONPOW2_MIPMAPPED;

    void* video = nullptr;
    if (r->Flags & RM_FLAG_VIDEO) {
        const uint64_t bytes = uint64_t(r->SubResourceCount) * RM_VIDEO_INFO_SIZE;
        if (bytes > kU32Max || osAllocMem(uint32_t(bytes), kTagResource, &video) != OS_OK)
            return CORE_ERR_OUT_OF_MEMORY;
    }
    status = rmiSetupResourceStructure_v7q(server, r);
    if (status != CORE_OK) {
        osFreeMem(video);
        return status;
    }
    r->pVideoInfo = video;
    r->AttributeByte = (server->options.PerDrawFSdrain & 1) ? RM_ATTRIBUTE_ADDRESS_BIT : 0;

    const uint32_t adapterFlags = rmAdapterFlags(server);
    if ((r->Usage & RM_USAGE_SMALL_BUFFER) &&
        (adapterFlags & (QV_ADAPTER_FLAG_ENLARGE_SMALL_BUFFERS | QV_ADAPTER_FLAG_ENLARGED_MARK)) &&
        r->Width <= kEnlargeLimit) {
        r->RequestedWidth = r->Width;
        r->Width = kEnlargedWidth;
        r->Usage |= RM_USAGE_ENLARGED;
        r->Usage &= ~RM_USAGE_ENLARGED_MARK;
        if (adapterFlags & QV_ADAPTER_FLAG_ENLARGED_MARK) r->Usage |= RM_USAGE_ENLARGED_MARK;
    }
    if ((r->Usage & RM_USAGE_SMALL_BUFFER) && (adapterFlags & QV_ADAPTER_FLAG_HOST_COPY_SMALL_BUFFERS)) {
        r->pHostCopy = std::calloc(r->Width, 1);
        if (!r->pHostCopy) return CORE_ERR_OUT_OF_MEMORY;
    }

    const RM_RESOURCE_V7Q* master = arg->pMasterResource;
    if (r->Flags & RM_FLAG_PREALLOCATED) {
        status = rmiCreatePreAllocatedResource_v7q(server, arg);
    } else if ((rmShadowKind(r) != 0 && master && rmIsTiled(master)) || rmShadowKind(r) == 1) {
        status = rmiCreateShadowResourceByCopyLayout_v7q(server, arg);
    } else {
        status = rmiCreateResource_v7q(server, arg);
    }

    const bool cpuVisible = (r->pAllocation[0].desc.flagBytes[0] & MM_DESC_CPU_VISIBLE) || r->Pool == RM_POOL_SYSTEM;
    r->MiscFlags = cpuVisible ? r->MiscFlags | RM_MISC_CPU_VISIBLE : r->MiscFlags & ~RM_MISC_CPU_VISIBLE;
    const uint32_t subs = r->SubResourceCount;
    if (hwFormatIsTwoPlane(format)) {
        r->Height = r->PixelHeight;
        for (uint32_t i = 0; i < subs; ++i) r->pSubResourceInfo[i].Height = r->PixelHeight;
    } else if (format == HSF_YV12) {
        r->Height /= 2;
        for (uint32_t i = 0; i < subs; ++i) r->pSubResourceInfo[i].Height /= 2;
    }
    r->Usage = r->HwCompressFormat == 0 ? r->Usage | RM_USAGE_UNCOMPRESSED : r->Usage & ~RM_USAGE_UNCOMPRESSED;
    return status;
}

namespace {

// System-memory and persistent mappings outlive the unlock; the allocation
// must not go while the CPU still has it mapped.
CORE_STATUS unmapKept(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* a) {
    if (!a || !(a->stateBits & RM_ALLOC_STATE_MAPPED)) return CORE_OK;
    CORE_STATUS status = CORE_OK;
    if (a->hAllocation && server) {
        MMARG_UNLOCK unlock{1, &a->hAllocation};
        status = mmUnlock_v7q(server, &unlock);
    }
    a->stateBits &= uint8_t(~(RM_ALLOC_STATE_MAPPED | RM_ALLOC_STATE_READ_ONLY));
    a->pCpuAddress = nullptr;
    a->LockCount = 0;
    return status;
}

}  // namespace

CORE_STATUS rmDestroyResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r) {
    if (!r) return CORE_ERR_FAILED;
    CORE_STATUS status = CORE_OK;
    if (hwFormatIsTwoPlane(r->Format) && r->ppPlaneResource) {
        for (uint32_t i = 0; i < r->SubResourceCount; ++i) {
            if (!r->ppPlaneResource[i]) continue;
            status = destroyChild(server, r->ppPlaneResource[i]);
            if (r->pPlaneWord) r->pPlaneWord[i] = 0;
        }
    }
    for (RM_RESOURCE_V7Q** child :
         {&r->pShadow, &r->pShadowEx, &r->pAuxResource0, &r->pPixelPlane, &r->pAuxResource1}) {
        if (*child) status = destroyChild(server, *child);
    }
    // A separate stencil's copies (a CPU lock's linear shadow) go with it.
    if (RM_RESOURCE_V7Q* st = r->ppStencilResource ? *r->ppStencilResource : nullptr; st && st != r) {
        for (RM_RESOURCE_V7Q** child :
             {&st->pShadow, &st->pShadowEx, &st->pAuxResource0, &st->pPixelPlane, &st->pAuxResource1}) {
            if (*child) status = destroyChild(server, *child);
        }
    }
    // The video records are the resource manager's own, caller memory or not.
    if (r->Flags & RM_FLAG_VIDEO) {
        osFreeMem(r->pVideoInfo);
        r->pVideoInfo = nullptr;
    }
    if (r->Flags & RM_FLAG_PREALLOCATED) return status;

    // A buffer's storage that commands not yet submitted still name is not
    // flushed out here: the memory manager keeps it until the engine that
    // names it has submitted them, and the pools until that submission's
    // fence is back. Other resources may have their allocations opened
    // elsewhere, records the memory manager does not keep: those commands
    // go first.
    __ServiceRec* service = server ? server->pService : nullptr;
    MM_ALLOCATION_V7Q* first = r->pAllocation;
    const bool drawn = (r->Usage & 0xFF & ~RM_USAGE_COUNTER) || (r->Flags & RM_FLAG_UAV) || (r->Usage & RM_USAGE_VIDEO);
    const bool freedLater = r->Dimension == RESOURCE_DIMENSION_BUFFER && !(r->Flags & RM_FLAG_IMPORTED);
    if (drawn && !freedLater && service && first && first->hAllocation &&
        cmCheckAllocationState(service, 0, first->hAllocation) != 0)
        status = cmFlush(service, 0);

    RM_RESOURCE_V7Q* stencil = r->ppStencilResource ? *r->ppStencilResource : nullptr;
    if (stencil == r) stencil = nullptr;
    if (first) {
        for (uint32_t i = 0; i < r->AllocationCount; ++i) {
            const CORE_STATUS unmapped = unmapKept(server, &first[i]);
            if (coreFailed(unmapped)) status = unmapped;
        }
        if (stencil && stencil->pAllocation) {
            const CORE_STATUS unmapped = unmapKept(server, &stencil->pAllocation[0]);
            if (coreFailed(unmapped)) status = unmapped;
        }
    }
    if (first) {
        if (r->pOwner) {
            if (service) {
                MMARG_FREE free{r->pOwner, r->AllocationCount, nullptr};
                status = mmFree(service, &free);
            }
            for (uint32_t i = 0; i < r->AllocationCount; ++i) first[i].hAllocation = nullptr;
            if (stencil && stencil->pAllocation) stencil->pAllocation[0].hAllocation = nullptr;
        } else if (!(r->Flags & RM_FLAG_IMPORTED)) {
            status = mmFree_v7q(server, &first[0]);
            if (r->Usage & RM_USAGE_PER_SUBRESOURCE_MASK) {
                for (uint32_t i = 1; i < r->SubResourceCount; ++i) status = mmFree_v7q(server, &first[i]);
            }
            // The separate stencil's allocation has no other owner.
            if (stencil && stencil->pAllocation) status = mmFree_v7q(server, &stencil->pAllocation[0]);
        }
    }
    releaseCounterEntry(server, r);
    std::free(r->pHostCopy);
    r->pHostCopy = nullptr;
    return status;
}

// ---------------------------------------------------------------------------
// Records that describe a buffer through another format.

RM_RESOURCE_V7Q* rmCreateFakeResourceFromBuffer_v7q(CIL2Server_v7q* server, const RM_RESOURCE_V7Q* source) {
    if (!source || !source->pSubResourceInfo || source->SubResourceCount == 0) return nullptr;
    const uint64_t flags = source->Flags & RM_FLAG_MULTISAMPLE;
    const uint64_t usage = (source->Flags & RM_FLAG_VIDEO) ? source->Usage & RM_USAGE_UNCOMPRESSED : 0;
    const RM_PRIVATE_LAYOUT l =
        rmPrivateLayout(flags, usage, source->SubResourceCount, depthForSlices(source), source->SubResourceCount > 1);
    if (l.size > kU32Max) return nullptr;
    void* p = nullptr;
    if (osAllocMem(uint32_t(l.size), kTagResource, &p) != OS_OK) return nullptr;
    auto* fake = static_cast<RM_RESOURCE_V7Q*>(p);
    std::memcpy(fake, source, RM_DESCRIPTION_HEAD_SIZE);
    fake->Flags = flags;
    fake->Usage = usage;
    fake->MiscFlags = 0;
    rmiSetupResourceStructure_v7q(server, fake);
    fake->Flags = source->Flags;
    fake->Usage = source->Usage;
    fake->MiscFlags = source->MiscFlags;
    fake->BitCount = source->BitCount;
    fake->MsaaMode = source->MsaaMode;
    // The memory stays the buffer's: the record reaches it through the
    // buffer's own allocation records.
    fake->pAllocation = source->pAllocation;
    fake->AllocationCount = source->AllocationCount;

    const RM_SUBRESOURCEINFO_V7Q& from = source->pSubResourceInfo[0];
    RM_SUBRESOURCEINFO_V7Q& to = fake->pSubResourceInfo[0];
    RM_SLICEINFO_V7Q* slices = to.pSliceInfo;
    to = from;
    to.pSliceInfo = slices;
    if (from.pSliceInfo) slices[0] = from.pSliceInfo[0];
    return fake;
}

CORE_STATUS rmDestroyFakeResource_v7q(CIL2Server_v7q* /*server*/, RM_RESOURCE_V7Q* record) {
    if (!record) return CORE_ERR_FAILED;
    osFreeMem(record);
    return CORE_OK;
}

CORE_STATUS rmUpdateBufferPointerByResource(CIL2Server_v7q* server, RM_RESOURCE_V7Q* target,
                                            const RM_RESOURCE_V7Q* source, const RM_PREALLOC_PACKED_INFO_V7Q* info,
                                            uint32_t offset) {
    if (!target || !source || !info || !target->pSubResourceInfo || target->MipLevels == 0) return CORE_ERR_FAILED;
    target->Format = source->Format;
    const CORE_STATUS status = rmiUpdateResourceInfo_v7q(server, target);
    if (coreFailed(status)) return status;
    for (uint32_t j = 0; j < target->SubResourceCount; ++j) {
        RM_SUBRESOURCEINFO_V7Q& s = target->pSubResourceInfo[j];
        rmDescribeFromPackedInfo(target, j, info[j]);
        const uint32_t bytes = target->BitCount / 8;
        s.PitchInPixels = bytes ? s.RowPitch / bytes : 0;
        if (s.pSliceInfo) s.pSliceInfo[0].SliceOffset += offset;
    }
    return CORE_OK;
}

CORE_STATUS rmRestoreBufferPointerByResource(CIL2Server_v7q* /*server*/, RM_RESOURCE_V7Q* target,
                                             const RM_RESOURCE_V7Q* source) {
    if (!target || !source || !target->pSubResourceInfo || !source->pSubResourceInfo) return CORE_ERR_FAILED;
    target->BitCount = source->BitCount;
    target->Format = source->Format;
    target->Dimension = source->Dimension;
    target->Flags = source->Flags;
    target->Usage = source->Usage;
    target->MiscFlags = source->MiscFlags;
    RM_SUBRESOURCEINFO_V7Q& to = target->pSubResourceInfo[0];
    RM_SLICEINFO_V7Q* slices = to.pSliceInfo;
    to = source->pSubResourceInfo[0];
    to.pSliceInfo = slices;
    if (slices && source->pSubResourceInfo[0].pSliceInfo)
        slices[0].SliceOffset = source->pSubResourceInfo[0].pSliceInfo[0].SliceOffset;
    return CORE_OK;
}

}  // extern "C"
