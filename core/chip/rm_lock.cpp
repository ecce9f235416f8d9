// Resource lock and unlock: CPU addresses for subresources, mapped in place
// or through a linear shadow.
#include "core/chip/rm_lock.h"

#include "core/chip/compute_context.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_shadow.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace {

// Bits of the memory manager's lock request, as one word: the low byte is
// its flag byte L, the next its byte M.
enum : uint32_t {
    kReqReadOnly = 1u << 0,
    kReqWrite = 1u << 1,
    kReqNoWait = 1u << 2,
    kReqBusyCheckSkipped = 1u << 3,
    kReqLock = 1u << 4,      // every lock of the chip layer
    kReqTempCopy = 1u << 6,  // set by the memory manager: serve the lock from a copy
    kReqNoFlush = 1u << 7,
    kReqIdleNoFlush = 1u << 8,
    kReqWasBusy = 1u << 13,
};
// The shadow path maps with read, write, no wait and the lock bit.
constexpr uint32_t kShadowMapRequest = kReqReadOnly | kReqWrite | kReqNoWait | kReqLock;

constexpr uint8_t kAddressFlags = RM_LOCK_ADDRESS_OFFSET | RM_LOCK_ADDRESS_BOX | RM_LOCK_ADDRESS_BOX_3D;
constexpr uint8_t kPersistentFlags = RM_LOCK_KEEP_PERSISTENT | RM_LOCK_NO_FLUSH;
// The command manager's usage of an allocation listed only for reading.
constexpr uint32_t kUsageRead = 1;

// Shadow request flags: packed rows and the second shadow for tiled
// resources or on request (each selects pShadowEx).
constexpr uint8_t kShadowPackedRows = 0x01;
constexpr uint8_t kShadowTiledSecond = 0x08;
constexpr uint8_t kShadowSecond = 0x10;  // 96-bit masters only

// Where a lock lands: a resource, one of its subresources and that
// subresource's allocation.
struct Place {
    RM_RESOURCE_V7Q* r;
    uint32_t sub;
    RM_SUBRESOURCEINFO_V7Q* info;
    MM_ALLOCATION_V7Q* allocation;
};

bool placeOf(RM_RESOURCE_V7Q* r, uint32_t sub, Place* p) {
    if (!r || !r->pSubResourceInfo || !r->pAllocation || sub >= r->SubResourceCount) return false;
    RM_SUBRESOURCEINFO_V7Q& info = r->pSubResourceInfo[sub];
    const uint32_t index = (info.SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    if (index != 0 && index >= r->AllocationCount) return false;
    *p = Place{r, sub, &info, &r->pAllocation[index]};
    return true;
}

// The subresource of a companion (shadow, pixel plane) that stands for
// subresource `sub` of its master; one-subresource shadows have only 0.
bool companionPlace(RM_RESOURCE_V7Q* companion, uint32_t sub, Place* p) {
    if (!companion) return false;
    return placeOf(companion, sub < companion->SubResourceCount ? sub : 0, p);
}

uint64_t sliceOffset(const RM_SUBRESOURCEINFO_V7Q& info) {
    return info.pSliceInfo ? info.pSliceInfo[0].SliceOffset : 0;
}
uint64_t clientMemory(const RM_SUBRESOURCEINFO_V7Q& info) {
    return info.pSliceInfo ? info.pSliceInfo[0].SliceCpuAddress : 0;
}
uint64_t mappedBase(const Place& p) {
    return uint64_t(reinterpret_cast<uintptr_t>(p.allocation->pCpuAddress)) + sliceOffset(*p.info);
}

// The address the caller asked for inside a mapped subresource: a byte
// offset, or a box corner. Block formats address whole blocks; the block
// sizes are the master's (a shadow keeps them in blocks too).
uint64_t boxAddress(uint64_t base, const RMARG_LOCK_V7Q* arg, uint8_t access, const RM_RESOURCE_V7Q* blocks,
                    uint32_t bitCount, const RM_SUBRESOURCEINFO_V7Q& info) {
    if (!(access & kAddressFlags)) return base;
    const CIL2_BOX& box = *arg->pBox;
    if (access & RM_LOCK_ADDRESS_OFFSET) return base + uint32_t(box.left);
    uint64_t left = uint32_t(box.left), top = uint32_t(box.top), front = uint32_t(box.front);
    if (blocks->Flags & (RM_FLAG_BLOCK_COMPRESSED | RM_FLAG_ASTC)) {
        if (blocks->BlockWidth) left /= blocks->BlockWidth;
        if (blocks->BlockHeight) top /= blocks->BlockHeight;
        if (blocks->BlockDepth) front /= blocks->BlockDepth;
    }
    uint64_t address = base + left * ((bitCount + 7) / 8) + top * info.RowPitch;
    if (!(access & RM_LOCK_ADDRESS_BOX)) address += front * info.SlicePitch;
    return address;
}

void reportPitches(const RMARG_LOCK_V7Q* arg, const RM_SUBRESOURCEINFO_V7Q& info) {
    if (arg->pRowPitch) *arg->pRowPitch = info.RowPitch;
    if (arg->pSlicePitch) *arg->pSlicePitch = info.SlicePitch;
}

// Maps the allocation through the memory manager. A map that waited for the
// GPU on an allocation that is already mapped gives its extra mapping back
// at once, so that every lock count has exactly one mapping behind it.
CORE_STATUS mapAllocation(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* a, uint32_t request, uint32_t* replaced,
                          uint8_t* answerL) {
    MMARG_LOCK lock{};
    lock.allocation = a->hAllocation;
    lock.flagsL = uint8_t(request);
    lock.flagsM = uint8_t(request >> 8);
    const CORE_STATUS status = mmLock_v7q(server, &lock);
    if (answerL) *answerL = lock.flagsL;
    if (coreFailed(status)) return status;
    if (replaced) *replaced = lock.replaced;
    const bool mapped = (a->stateBits & RM_ALLOC_STATE_MAPPED) && a->pCpuAddress;
    if (mapped && !lock.replaced) {
        MMARG_UNLOCK unlock{1, &a->hAllocation};
        mmUnlock_v7q(server, &unlock);
        return CORE_OK;
    }
    a->stateBits |= RM_ALLOC_STATE_MAPPED;
    a->pCpuAddress = reinterpret_cast<void*>(uintptr_t(lock.cpuAddress));
    return CORE_OK;
}

void flushIfBusy(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* a) {
    if (a->hAllocation && cmCheckAllocationState(server->pService, 0, a->hAllocation)) cmFlush(server->pService, 0);
}

// Runs fn with the 3D context current, the previous context restored after.
template <class Fn>
CORE_STATUS in3DContext(CIL2Server_v7q* server, Fn&& fn) {
    const uint32_t previous = server->cs.current;
    stmCsSwitchToContext_v7q(server, nullptr, STM_CONTEXT_3D);
    const CORE_STATUS status = fn();
    stmCsSwitchToContext_v7q(server, nullptr, previous);
    return status;
}

// Lock state common to every road: read-only mark, the memory manager's
// answer and the nesting count.
CORE_STATUS finishLock(RMARG_LOCK_V7Q* arg, const Place& p, uint8_t access, uint64_t base, uint32_t answer) {
    *arg->pAddress = boxAddress(base, arg, access, p.r, p.r->BitCount, *p.info);
    reportPitches(arg, *p.info);
    MM_ALLOCATION_V7Q* a = p.allocation;
    a->stateBits = uint8_t((a->stateBits & ~RM_ALLOC_STATE_READ_ONLY) |
                           ((access & RM_LOCK_READ_ONLY) ? RM_ALLOC_STATE_READ_ONLY : 0));
    p.r->Usage = (p.r->Usage & ~RM_USAGE_LOCK_ANSWER) | (answer ? uint64_t(RM_USAGE_LOCK_ANSWER) : 0);
    ++a->LockCount;
    return CORE_OK;
}

CORE_STATUS lockThroughShadow(CIL2Server_v7q* server, RMARG_LOCK_V7Q* arg, const Place& m, uint8_t access, uint8_t mode,
                              uint8_t extra) {
    RMARG_CREATERESOURCE_V7Q request{};
    request.pMasterResource = m.r;
    request.SyncSubresource = m.sub;
    request.ShadowKind = RM_SHADOW_KIND_LINEAR;
    uint8_t flags = uint8_t(((mode & RM_LOCK_MODE_PACKED_ROWS) ? kShadowPackedRows : 0) |
                            ((mode & RM_LOCK_MODE_SECOND_SHADOW_TILED) ? kShadowTiledSecond : 0));
    // The second-shadow flag also lays the shadow out in 96-bit pixels; any
    // other master gets its second shadow with packed rows, which keeps its
    // own pixel size.
    if (!flags && (extra & RM_LOCK_EXTRA_SECOND_SHADOW))
        flags = (m.r->Usage & RM_USAGE_96BPP) ? kShadowSecond : kShadowPackedRows;
    request.RequestFlags = flags;

    // Without a flush the shadow is taken as it is; the master then owes it a
    // copy (tiled structured buffers and the second shadow keep count).
    const bool noFlush = (access & RM_LOCK_NO_FLUSH) != 0;
    CORE_STATUS status = rmGetShadowResource_v7q(server, &request, noFlush ? 0 : 1, nullptr);
    if (coreFailed(status)) return status;
    Place s{};
    if (!companionPlace(request.pResource, m.sub, &s)) return CORE_ERR_FAILED;
    const bool owesSync =
        noFlush && ((rmIsTiled(m.r) && (m.r->Flags & RM_FLAG_STRUCTURED)) || (extra & RM_LOCK_EXTRA_SECOND_SHADOW));
    MM_ALLOCATION_V7Q* a = s.allocation;
    if (!a->hAllocation) return CORE_ERR_FAILED;

    flushIfBusy(server, a);
    if (!(noFlush && (a->stateBits & RM_ALLOC_STATE_MAPPED) && a->pCpuAddress)) {
        status = mapAllocation(server, a, kShadowMapRequest, nullptr, nullptr);
        // A lock that failed leaves no count behind: the next lock must
        // fill the shadow again rather than take it as current.
        if (coreFailed(status)) return (mode & RM_LOCK_MODE_NO_WAIT) ? CORE_ERR_STILL_BUSY : status;
    }
    if (owesSync) ++m.info->PendingSyncCount;
    ++m.info->ShadowLockCount;

    *arg->pAddress = boxAddress(mappedBase(s), arg, access, m.r, s.r->BitCount, *s.info);
    reportPitches(arg, *s.info);
    ++a->LockCount;
    a->stateBits = uint8_t((a->stateBits & ~RM_ALLOC_STATE_READ_ONLY) |
                           ((access & RM_LOCK_READ_ONLY) ? RM_ALLOC_STATE_READ_ONLY : 0));
    ++m.r->TempLockCount;
    return CORE_OK;
}

CORE_STATUS shadowLockIn3D(CIL2Server_v7q* server, RMARG_LOCK_V7Q* arg, const Place& p, uint8_t access, uint8_t mode,
                           uint8_t extra) {
    return in3DContext(server, [&] { return lockThroughShadow(server, arg, p, access, mode, extra); });
}

// ---------------------------------------------------------------------------
// Steps of a lock.

// A lock on its way: the request, where it lands and the flags as the steps
// change them.
struct Lock {
    CIL2Server_v7q* server;
    RMARG_LOCK_V7Q* arg;
    Place p;
    uint8_t access;
    uint8_t mode;
    uint8_t extra;
};

// An address request needs its box, and no negative corner.
bool validAddressRequest(const RMARG_LOCK_V7Q* arg, uint8_t access) {
    if ((access & kAddressFlags) && !arg->pBox) return false;
    if ((access & (RM_LOCK_ADDRESS_BOX | RM_LOCK_ADDRESS_BOX_3D)) &&
        (arg->pBox->left < 0 || arg->pBox->top < 0 || arg->pBox->front < 0))
        return false;
    return !((access & RM_LOCK_ADDRESS_OFFSET) && arg->pBox->left < 0);
}

// What the GPU wrote reaches memory before the CPU looks, and what the CPU
// writes is not hidden by stale shader-cache lines.
void readyCachesForCpu(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint8_t access) {
    // Signature dumps capture what the GPU drew before the CPU sees it.
    if (server->counters.signatureMode == 2 && ((r->Usage & RM_USAGE_RENDER_TARGET) || (r->Flags & RM_FLAG_UAV)))
        hwmIssueSignature_v7q(server, nullptr);
    if (rmInSystemPool(r)) return;
    rmFlushEUCache_v7q(server, nullptr);
    if (!(access & RM_LOCK_READ_ONLY)) {
        rmInvalidateEUCache_v7q(server, nullptr);
        rmSetEUCacheNeedInvalidate_v7q(server, r, 0);
    }
    rmSetEUCacheNeedFlush_v7q(server, r, 0);
}

// Multisampled surfaces are seen through their single-sample plane; drawn
// ones are resolved into it first.
CORE_STATUS throughPixelPlane(Lock& l) {
    CIL2Server_v7q* server = l.server;
    RM_RESOURCE_V7Q* r = l.p.r;
    if ((r->pRtSlot || r->ppStencilResource) && !(l.mode & RM_LOCK_MODE_DIRECT)) {
        const uint32_t sub = l.p.sub;
        const CORE_STATUS status =
            in3DContext(server, [&] { return rmResolveSubresource_v7q(server, r, sub, nullptr, nullptr, nullptr); });
        if (coreFailed(status)) return status;
    }
    if (!(l.mode & RM_LOCK_MODE_NO_PIXEL_PLANE)) {
        RMARG_CREATERESOURCE_V7Q request{};
        request.pMasterResource = r;
        const CORE_STATUS status = rmGetPixelPlane_v7q(server, &request, nullptr);
        if (coreFailed(status)) return status;
        if (!companionPlace(request.pResource, l.p.sub, &l.p)) return CORE_ERR_FAILED;
        l.arg->pResource = l.p.r;
    }
    return CORE_OK;
}

// A subresource whose shadow is locked is locked through the shadow again.
// Otherwise tiled, compressed or unsuitable memory is served through a
// linear shadow; the first reason that applies decides which of the
// persistent-mapping flags still count. False when the locked shadow is
// gone.
bool chooseShadowRoad(Lock& l) {
    if (l.mode & RM_LOCK_MODE_DIRECT) return true;
    RM_RESOURCE_V7Q* r = l.p.r;
    if (l.p.info->ShadowLockCount != 0) {
        Place s{};
        if (!companionPlace(r->pShadow ? r->pShadow : r->pShadowEx, l.p.sub, &s)) return false;
        ++l.p.info->ShadowLockCount;
        l.p = s;
        return true;
    }
    uint8_t clear = 0;
    if (rmIsTiled(r))
        clear = RM_LOCK_KEEP_PERSISTENT;
    else if (r->HwCompressFormat)
        clear = kPersistentFlags;
    else if (l.server->apiKind == CIL2_API_3D && (r->Usage & RM_USAGE_NO_CPU_VISIBLE))
        clear = kPersistentFlags;
    else if (l.extra & RM_LOCK_EXTRA_SECOND_SHADOW)
        clear = RM_LOCK_KEEP_PERSISTENT;
    else if ((l.mode & RM_LOCK_MODE_PACKED_ROWS) && l.p.info->RowPitch != l.p.info->RowBytes)
        clear = kPersistentFlags;
    if (clear) {
        l.mode |= RM_LOCK_MODE_SHADOW;
        l.access &= uint8_t(~clear);
    }
    return true;
}

// A persistently mapped resource keeps its mapping when the caller asks to
// (*mapped), or drops it to map afresh; a CPU-visible one asked to keep it
// skips the busy check. Other resources ignore the persistent flags.
CORE_STATUS settlePersistentMapping(Lock& l, bool* mapped, bool* skipBusyCheck) {
    MM_ALLOCATION_V7Q* a = l.p.allocation;
    if (!(l.p.r->Usage & RM_USAGE_PERSISTENT_MAP)) {
        l.access &= uint8_t(~kPersistentFlags);
        return CORE_OK;
    }
    const uint8_t keep = l.access & kPersistentFlags;
    if (a->stateBits & RM_ALLOC_STATE_MAPPED) {
        if (keep == RM_LOCK_KEEP_PERSISTENT) {
            *mapped = true;
            return CORE_OK;
        }
        MMARG_UNLOCK unlock{1, &a->hAllocation};
        const CORE_STATUS status = mmUnlock_v7q(l.server, &unlock);
        if (coreFailed(status)) return status;
        a->stateBits &= uint8_t(~(RM_ALLOC_STATE_MAPPED | RM_ALLOC_STATE_READ_ONLY));
        a->pCpuAddress = nullptr;
    } else if (keep == RM_LOCK_KEEP_PERSISTENT && (a->stateBits & RM_ALLOC_STATE_CPU_VISIBLE)) {
        *skipBusyCheck = true;
    }
    return CORE_OK;
}

// The memory manager's request for the lock. Commands not yet submitted
// that name the allocation go first, or the CPU would wait on (or race)
// work the GPU has not seen.
uint32_t mapRequest(const Lock& l, bool skipBusyCheck) {
    uint32_t request = kReqLock;
    if (l.access & RM_LOCK_READ_ONLY) request |= kReqReadOnly;
    if (l.access & RM_LOCK_WRITE) request |= kReqWrite;
    if (l.mode & RM_LOCK_MODE_NO_WAIT) request |= kReqNoWait;
    if (l.access & RM_LOCK_NO_FLUSH) request |= kReqNoFlush;
    if (skipBusyCheck) return request | kReqBusyCheckSkipped;
    CIL2Server_v7q* server = l.server;
    // A read of memory those commands only read needs none of them first.
    const uint32_t usage = cmCheckAllocationState(server->pService, 0, l.p.allocation->hAllocation);
    const bool readAfterRead = (l.access & RM_LOCK_READ_ONLY) && !(l.access & RM_LOCK_WRITE) && usage == kUsageRead;
    const bool busy = usage != 0 && !readAfterRead;
    if (busy && !(l.access & RM_LOCK_NO_FLUSH)) cmFlush(server->pService, 0);
    if (busy)
        request |= kReqWasBusy;
    else if (l.access & RM_LOCK_NO_FLUSH)
        request |= kReqIdleNoFlush;
    return request;
}

// Maps the allocation; a map the memory manager serves from a copy goes
// through a shadow instead.
CORE_STATUS mapAndFinish(const Lock& l, uint32_t request) {
    uint32_t answer = 0;
    uint8_t answerL = 0;
    const CORE_STATUS status = mapAllocation(l.server, l.p.allocation, request, &answer, &answerL);
    if (coreFailed(status)) {
        if (l.mode & RM_LOCK_MODE_NO_WAIT) return CORE_ERR_STILL_BUSY;
        if (answerL & kReqTempCopy)
            return shadowLockIn3D(l.server, l.arg, l.p, l.access, uint8_t(l.mode | RM_LOCK_MODE_SHADOW), l.extra);
        return status;
    }
    return finishLock(l.arg, l.p, l.access, mappedBase(l.p), answer);
}

// Undoes one lock of a mapping; the last one unmaps it unless a persistent
// mapping placed CPU-visible stays for the next lock.
CORE_STATUS unlockMapping(CIL2Server_v7q* server, const Place& p, uint8_t mode) {
    MM_ALLOCATION_V7Q* a = p.allocation;
    if (a->LockCount == 0) return CORE_OK;
    if (a->LockCount == 1 && !rmInSystemPool(p.r) && (a->stateBits & RM_ALLOC_STATE_MAPPED) && a->hAllocation) {
        const bool keep = (p.r->Usage & RM_USAGE_PERSISTENT_MAP) && (a->stateBits & RM_ALLOC_STATE_CPU_VISIBLE_RT) &&
                          !(mode & RM_UNLOCK_MODE_UNMAP_PERSISTENT) && !(a->stateBits & RM_ALLOC_STATE_READ_ONLY);
        if (!keep) {
            MMARG_UNLOCK unlock{1, &a->hAllocation};
            const CORE_STATUS status = mmUnlock_v7q(server, &unlock);
            if (coreFailed(status)) return status;
            a->stateBits &= uint8_t(~RM_ALLOC_STATE_MAPPED);
        }
    }
    --a->LockCount;
    if (!(a->stateBits & RM_ALLOC_STATE_MAPPED)) {
        a->pCpuAddress = nullptr;
        a->stateBits &= uint8_t(~RM_ALLOC_STATE_READ_ONLY);
    }
    return CORE_OK;
}

// Locked through a shadow: unlock it, then write it back unless it was only
// read.
CORE_STATUS unlockThroughShadow(CIL2Server_v7q* server, const RMARG_UNLOCK_V7Q* arg, const Place& p) {
    const uint8_t mode = arg->ModeFlags;
    const bool second = (mode & (RM_UNLOCK_MODE_SECOND_SHADOW | RM_UNLOCK_MODE_SECOND_SHADOW_TILED)) ||
                        (arg->ExtraFlags & RM_LOCK_EXTRA_SECOND_SHADOW);
    Place s{};
    if (!companionPlace(second ? p.r->pShadowEx : p.r->pShadow, p.sub, &s)) return CORE_OK;
    const bool readOnly = (s.allocation->stateBits & RM_ALLOC_STATE_READ_ONLY) != 0;
    RMARG_UNLOCK_V7Q inner = *arg;
    inner.pResource = s.r;
    inner.SubResource = s.sub;
    CORE_STATUS status = rmUnlock_v7q(server, &inner);
    if (coreFailed(status)) return status;
    --p.info->ShadowLockCount;
    if (readOnly) return CORE_OK;

    RMARG_BLT_V7Q copy{};
    copy.pSrc = s.r;
    copy.pDst = p.r;
    copy.srcSubresource = s.sub;
    copy.dstSubresource = p.sub;
    copy.subresourceCount = 1;
    copy.srcBox = CIL2_BOX{0, 0, int32_t(p.info->Width), int32_t(p.info->Height), 0, int32_t(p.info->Depth)};
    copy.dstBox = copy.srcBox;
    copy.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    status = rmiSyncShadowWithMasterResource_v7q(server, &copy, nullptr);
    if (p.info->PendingSyncCount) --p.info->PendingSyncCount;
    return status;
}

}  // namespace

extern "C" {

CORE_STATUS rmLock_v7q(CIL2Server_v7q* server, RMARG_LOCK_V7Q* arg) {
    if (!server || !arg || !arg->pAddress) return CORE_ERR_FAILED;
    if (!validAddressRequest(arg, arg->AccessFlags)) return CORE_ERR_FAILED;
    Lock l{server, arg, {}, arg->AccessFlags, arg->ModeFlags, arg->ExtraFlags};
    if (!placeOf(arg->pResource, arg->SubResource, &l.p)) return CORE_ERR_FAILED;
    readyCachesForCpu(server, l.p.r, l.access);
    if (!(l.access & RM_LOCK_READ_ONLY)) {
        rmEndFastClearedContent(*l.p.info);
        // Readers that keep a copy of the memory compare the stamp: a CPU
        // write moves it as a command that writes the allocation does.
        if (l.p.allocation->hAllocation) ++l.p.allocation->hAllocation->writeStamp;
    }

    // Client memory needs no mapping.
    if (!l.p.allocation->hAllocation) {
        const uint64_t base = clientMemory(*l.p.info);
        if (!base) return CORE_ERR_FAILED;
        return finishLock(arg, l.p, l.access, base, 0);
    }
    // Locked already: the same mapping serves.
    if (l.p.allocation->LockCount != 0) {
        if (!l.p.allocation->pCpuAddress) {
            *arg->pAddress = 0;
            return CORE_OK;
        }
        return finishLock(arg, l.p, l.access, mappedBase(l.p), 0);
    }

    if (l.p.r->Flags & RM_FLAG_MULTISAMPLE) {
        const CORE_STATUS status = throughPixelPlane(l);
        if (coreFailed(status)) return status;
    }
    if (!chooseShadowRoad(l)) return CORE_ERR_FAILED;

    bool mapped = false, skipBusyCheck = false;
    const CORE_STATUS status = settlePersistentMapping(l, &mapped, &skipBusyCheck);
    if (coreFailed(status)) return status;
    if (mapped) return finishLock(arg, l.p, l.access, mappedBase(l.p), 0);

    if (l.mode & RM_LOCK_MODE_SHADOW) return shadowLockIn3D(server, arg, l.p, l.access, l.mode, l.extra);
    return mapAndFinish(l, mapRequest(l, skipBusyCheck));
}

CORE_STATUS rmiLockUsingTempResource_v7q(CIL2Server_v7q* server, RMARG_LOCK_V7Q* arg) {
    if (!server || !arg || !arg->pAddress) return CORE_ERR_FAILED;
    if ((arg->AccessFlags & kAddressFlags) && !arg->pBox) return CORE_ERR_FAILED;
    Place p{};
    if (!placeOf(arg->pResource, arg->SubResource, &p)) return CORE_ERR_FAILED;
    return lockThroughShadow(server, arg, p, arg->AccessFlags, arg->ModeFlags, arg->ExtraFlags);
}

CORE_STATUS rmUnlock_v7q(CIL2Server_v7q* server, RMARG_UNLOCK_V7Q* arg) {
    if (!server || !arg) return CORE_ERR_FAILED;
    Place p{};
    if (!placeOf(arg->pResource, arg->SubResource, &p)) return CORE_ERR_FAILED;
    const uint8_t mode = arg->ModeFlags;
    if ((p.r->Flags & RM_FLAG_MULTISAMPLE) && !(mode & RM_UNLOCK_MODE_NO_PIXEL_PLANE)) {
        // Locked through the pixel plane: nothing to undo without one.
        if (!companionPlace(p.r->pPixelPlane, p.sub, &p)) return CORE_OK;
    }
    if (p.info->ShadowLockCount == 0 || (mode & RM_UNLOCK_MODE_DIRECT)) return unlockMapping(server, p, mode);
    return unlockThroughShadow(server, arg, p);
}

}  // extern "C"
