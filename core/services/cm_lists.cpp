// Allocation, kernel allocation, patch and sync lists of an engine, the
// allocation-tracking table, and the carrying of an unfinished reservation's
// patch entries over a flush.
//
// Every GPU address dword a writer puts into the command stream is listed
// here, so the kernel can patch the real address in at submission. An
// allocation is listed once per buffer; under list slots 0-3 its list
// positions are cached in the allocation record so that the common case costs
// no search. A cached position is trusted only while the list still holds the
// allocation there: a position cached for another engine of the same service
// must not name a foreign entry.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/services/cm_engine.h"
#include "core/services/mm.h"
#include "core/services/os.h"

namespace cm {

namespace {

constexpr uint32_t kTagService = coreTag("DVYI");
constexpr uint32_t kMaxCachedSlot = 3;

inline uint32_t listSlot(const __ServiceRec* service) { return service->listSlot; }

inline uint8_t usageOf(uint8_t flags) { return (flags & CM_ALLOCATION_WRITE) ? 3 : 1; }

// Byte offset of the location from the patch base, when it lies inside the
// buffer as the kernel will see it.
inline bool patchLocation(const __SvcEngineRec& e, const void* location, uint32_t* offset) {
    const uint64_t off = uint64_t(uintptr_t(location)) - uint64_t(uintptr_t(e.patchBase));
    // A word of the temporary space counts as if it continued the buffer,
    // even past the buffer's end: what does not fit there is copied into a
    // fresh buffer, and its entries move with it at the flush.
    const uint64_t inTemp = uint64_t(uintptr_t(location)) - uint64_t(uintptr_t(e.tempSpace));
    if (e.tempSpaceInUse && e.tempSpace && inTemp < uint64_t(e.sizeInDW) * 4) {
        *offset = uint32_t(off) & ~3u;
        return true;
    }
    if (off >= uint64_t(e.sizeInDW) * 4) return false;
    *offset = uint32_t(off) & ~3u;
    return true;
}

// The allocation-list position cached for slot k, when it still names a.
inline uint32_t cachedAllocPosition(const __SvcEngineRec& e, const __SvcAllocation* a, uint32_t k) {
    const int32_t p = a->allocListPositions[k];
    return (p > 0 && uint32_t(p) < e.allocListCount && e.allocList[p].allocation == a) ? uint32_t(p) : 0;
}

inline uint32_t cachedKernelPosition(const __SvcEngineRec& e, const __SvcAllocation* a, uint32_t k) {
    const int32_t p = a->pKernelPositions ? a->pKernelPositions[k] : -1;
    return (p > 0 && uint32_t(p) < e.kernelListCount && e.kernelList[p].hAllocation == a->hKernel) ? uint32_t(p) : 0;
}

uint32_t searchAllocPosition(const __SvcEngineRec& e, const __SvcAllocation* a) {
    for (uint32_t i = 1; i < e.allocListCount; ++i)
        if (e.allocList[i].allocation == a && e.allocList[i].id == a->id) return i;
    return 0;
}

uint32_t searchKernelPosition(const __SvcEngineRec& e, uint32_t hKernel) {
    for (uint32_t i = 1; i < e.kernelListCount; ++i)
        if (e.kernelList[i].hAllocation == hKernel) return i;
    return 0;
}

// The word an allocation's record keeps for entry index of a table.
inline uint64_t placeWord(const CIL2_AllocationState& t, uint32_t index) { return uint64_t(t.id) << 32 | index; }

// Claims a free word of the allocation's places for one not yet noted
// there. Another context's thread may note the same shared allocation at
// the same time, so a word is claimed by exchange; once they run out, a free
// scans every table.
__attribute__((noinline)) void notePlace(__SvcAllocation* a, uint64_t word) {
    for (uint64_t& place : a->trackedAt) {
        uint64_t held = __atomic_load_n(&place, __ATOMIC_RELAXED);
        if (held == word) return;
        if (held != 0) continue;
        if (__atomic_compare_exchange_n(&place, &held, word, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED) || held == word)
            return;
    }
    __atomic_store_n(&a->trackedOverflow, 1u, __ATOMIC_RELAXED);
}

inline void trackEntry(CIL2_AllocationState& t, uint32_t index, __SvcAllocation* a, uint64_t offset) {
    const __SvcAllocation* held = cmTrackedAllocation(t.table[index]);
    __atomic_store_n(&t.table[index].allocation, a, __ATOMIC_RELAXED);
    t.table[index].offset = offset;
    // An entry that held the allocation already was noted when it took it
    // (a table is emptied when it is installed).
    if (!a || held == a) return;
    const uint64_t word = placeWord(t, index);
    if (__atomic_load_n(&a->trackedAt[0], __ATOMIC_RELAXED) != word) notePlace(a, word);
}

inline void track(__SvcEngineRec& e, uint32_t slot, __SvcAllocation* a, uint64_t offset) {
    CIL2_AllocationState& t = e.tracking;
    const uint32_t index = slot & CM_SLOT_INDEX_MASK;
    if (t.enabled && t.table && index < t.tableSize) trackEntry(t, index, a, offset);
}

inline void appendPatch(__SvcEngineRec& e, uint32_t allocIndex, const QV_PATCH_ENTRY& entry) {
    e.patchAllocIndex[e.patchListCount] = allocIndex;
    e.patchList[e.patchListCount] = entry;
    ++e.patchListCount;
    --e.patchListFree;
}

// A write through a kernel-list entry already held: the allocation's
// readers see it as written.
inline void markWritten(__SvcEngineRec& e, __SvcAllocation* a, uint32_t kernelPos) {
    e.kernelList[kernelPos].flags |= QV_ALLOCATION_WRITTEN;
    a->usage = 3;
}

// The slot's tracking and the patch of an allocation listed at allocPos and
// kernelPos, at the location in the command buffer.
inline void patchListed(__SvcEngineRec& e, const CMARG_ADDALLOCATION& arg, uint32_t allocPos, uint32_t kernelPos,
                        uint32_t location) {
    __SvcAllocation* const a = arg.allocation;
    track(e, arg.slot, a, arg.offset);
    const uint32_t offset = arg.offset == CM_NO_OFFSET ? QV_PATCH_NO_OFFSET : uint32_t(arg.offset + a->baseOffset);
    appendPatch(e, allocPos, {kernelPos, arg.slot, arg.kind, offset, location, e.splitPoint});
}

inline bool patchRoom(const __SvcEngineRec& e) { return e.patchListFree > 0 && e.patchListCount < e.patchListCapacity; }

// The common case of cmAddAllocation, kept inline there: an allocation the
// packet names again, listed in both lists at the positions it cached, with
// room for the patch. False when anything else holds: the full path then
// decides, and nothing was changed.
[[gnu::always_inline]] inline bool addListedAgain(const __ServiceRec* service, __SvcEngineRec& e,
                                                  const CMARG_ADDALLOCATION& arg) {
    __SvcAllocation* const a = arg.allocation;
    const uint32_t k = listSlot(service);
    uint32_t location;
    if (!a || k > kMaxCachedSlot || !patchRoom(e) || !patchLocation(e, arg.location, &location)) return false;
    const uint32_t allocPos = cachedAllocPosition(e, a, k);
    const uint32_t kernelPos = allocPos ? cachedKernelPosition(e, a, k) : 0;
    if (!kernelPos) return false;
    if (arg.flags & CM_ALLOCATION_WRITE) {
        ++a->writeStamp;
        markWritten(e, a, kernelPos);
    }
    patchListed(e, arg, allocPos, kernelPos, location);
    return true;
}

}  // namespace

CORE_STATUS addAllocation(__ServiceRec* service, __SvcEngineRec& e, const CMARG_ADDALLOCATION& arg) {
    __SvcAllocation* a = arg.allocation;
    uint32_t location;
    if (!a || !patchLocation(e, arg.location, &location)) {
        OS_PRINT(1, "cmAddAllocation: %s\n", a ? "location outside the command buffer" : "no allocation");
        return CORE_ERR_FAILED;
    }
    // A reader that kept the stamp knows whether the GPU may have written
    // the allocation since.
    if (arg.flags & CM_ALLOCATION_WRITE) ++a->writeStamp;
    const uint32_t k = listSlot(service);
    const bool cached = k <= kMaxCachedSlot;

    uint32_t allocPos = cached ? cachedAllocPosition(e, a, k) : searchAllocPosition(e, a);
    uint32_t kernelPos;
    if (cached)
        kernelPos = cachedKernelPosition(e, a, k);
    else
        kernelPos = e.kernelListCount < 2 ? 0 : searchKernelPosition(e, a->hKernel);

    // Check every list before changing any, so a refused entry leaves no trace.
    if (!patchRoom(e) || (!allocPos && e.allocListCount >= SVC_ALLOC_LIST_ENTRIES) ||
        (!kernelPos && (e.kernelListFree == 0 || e.kernelListCount >= e.kernelListCapacity))) {
        OS_PRINT(1, "cmAddAllocation: lists full (%u patches, %u kernel entries, %u allocations)\n", e.patchListCount,
                 e.kernelListCount, e.allocListCount);
        return CORE_ERR_FAILED;
    }

    if (!allocPos) {
        allocPos = e.allocListCount++;
        if (cached) a->allocListPositions[k] = int32_t(allocPos);
        a->usage |= usageOf(arg.flags);
        __SvcAllocListEntry& entry = e.allocList[allocPos];
        entry.allocation = a;
        entry.id = a->id;
        entry.kernelPositions = a->pKernelPositions;
    }

    if (!kernelPos) {
        kernelPos = e.kernelListCount++;
        --e.kernelListFree;
        e.kernelList[kernelPos] = {a->hKernel, uint32_t(arg.flags)};
        if (cached && a->pKernelPositions) a->pKernelPositions[k] = int32_t(kernelPos);
    } else if (arg.flags & CM_ALLOCATION_WRITE) {
        markWritten(e, a, kernelPos);
    }

    patchListed(e, arg, allocPos, kernelPos, location);
    return CORE_OK;
}

CORE_STATUS freeSlot(__ServiceRec*, __SvcEngineRec& e, const CMARG_ADDALLOCATION& arg) {
    uint32_t location;
    if (!patchLocation(e, arg.location, &location) || !patchRoom(e)) {
        OS_PRINT(1, "cmFreeSlot: %s\n", patchRoom(e) ? "location outside the command buffer" : "patch list full");
        return CORE_ERR_FAILED;
    }
    track(e, arg.slot, nullptr, 0);
    appendPatch(e, 0, {0, arg.slot, arg.kind, 0, location, e.splitPoint});
    return CORE_OK;
}

void truncateLists(__ServiceRec* service, __SvcEngineRec& e, uint32_t kernelCount, uint32_t patchCount,
                   uint32_t allocCount, uint32_t syncCount) {
    const uint32_t k = listSlot(service);
    if (k <= kMaxCachedSlot) {
        for (uint32_t i = 1; i < e.allocListCount; ++i) {
            __SvcAllocListEntry& entry = e.allocList[i];
            if (i >= allocCount && entry.allocation) entry.allocation->allocListPositions[k] = -1;
            if (entry.kernelPositions && entry.kernelPositions[k] >= int32_t(kernelCount))
                entry.kernelPositions[k] = -1;
        }
    }
    if (allocCount < e.allocListCount) e.allocListCount = allocCount;
    if (kernelCount < e.kernelListCount) {
        e.kernelListFree += e.kernelListCount - kernelCount;
        e.kernelListCount = kernelCount;
    }
    if (patchCount < e.patchListCount) {
        e.patchListFree += e.patchListCount - patchCount;
        e.patchListCount = patchCount;
    }
    if (syncCount < e.syncListCount) {
        e.syncListFree += e.syncListCount - syncCount;
        e.syncListCount = syncCount;
    }
}

void restorePatches(__ServiceRec* service, __SvcEngineRec& e, CM_SAVED_PATCH* saved, uint32_t n) {
    const int64_t m = dwordsWritten(e);
    e.patchBase = e.cmdBuffer;
    for (uint32_t i = 0; i < n && saved; ++i) {
        const CM_SAVED_PATCH& s = saved[i];
        // Offsets the buffer cannot hold are dropped by the location check.
        const int64_t dword = int64_t(s.location) + m;
        CMARG_ADDALLOCATION arg{s.allocation, uint8_t(s.flags),
                                s.slot,       s.kind,
                                s.offset,     reinterpret_cast<void*>(uintptr_t(e.cmdBuffer) + uintptr_t(dword * 4))};
        if (s.allocation)
            addAllocation(service, e, arg);
        else
            freeSlot(service, e, arg);
    }
    osFreeMem(saved);
    // While the temporary space is in use its patch offsets count from the
    // fresh buffer's write position, as if it continued the buffer there.
    if (e.tempSpaceInUse && e.tempSpace)
        e.patchBase = reinterpret_cast<uint32_t*>(uintptr_t(e.tempSpace) - uintptr_t(m * 4));
    e.dwordsInBuffer = uint32_t(m);
}

}  // namespace cm

using cm::current;

namespace {

// Every installed tracking table, by its engine's tracking record, at the
// place its id names (id - 1); a removed table leaves its place empty for
// the next one.
std::mutex g_tablesLock;
std::vector<CIL2_AllocationState*>& installedTables() {
    static std::vector<CIL2_AllocationState*> tables;
    return tables;
}

// Clears the entry if it still holds the allocation; an entry its owner has
// meanwhile given another keeps it. The offset stays: an entry without an
// allocation matches nothing.
inline void clearEntry(CIL2_AllocationState& t, uint32_t index, const __SvcAllocation* allocation) {
    __SvcAllocation* expected = const_cast<__SvcAllocation*>(allocation);
    if (cmTrackedAllocation(t.table[index]) != expected) return;
    __atomic_compare_exchange_n(&t.table[index].allocation, &expected, nullptr, false, __ATOMIC_RELAXED,
                                __ATOMIC_RELAXED);
}

void clearIn(CIL2_AllocationState& t, const __SvcAllocation* allocation) {
    for (uint32_t i = 0; i < t.tableSize; ++i) clearEntry(t, i, allocation);
}

bool placesOverflowed(const __SvcAllocation* a) { return __atomic_load_n(&a->trackedOverflow, __ATOMIC_RELAXED); }

// Clears the allocation from the entries its places name: in the one table
// given, or in every installed table by the places' ids.
void clearPlaces(const __SvcAllocation* a, CIL2_AllocationState* only) {
    for (const uint64_t& place : a->trackedAt) {
        const uint64_t word = __atomic_load_n(&place, __ATOMIC_RELAXED);
        if (word == 0) continue;
        const uint32_t id = uint32_t(word >> 32);
        const uint32_t index = uint32_t(word);
        CIL2_AllocationState* t = only;
        if (!t) {
            const std::vector<CIL2_AllocationState*>& tables = installedTables();
            if (id == 0 || id > tables.size()) continue;
            t = tables[id - 1];
        } else if (id != t->id) {
            continue;
        }
        if (t && t->table && index < t->tableSize) clearEntry(*t, index, a);
    }
}

}  // namespace

extern "C" {

CORE_STATUS cmAddAllocation(__ServiceRec* service, const CMARG_ADDALLOCATION* arg) {
    __SvcEngineRec* e = current(service);
    if (!e || !arg) return CORE_ERR_FAILED;
    return cm::addListedAgain(service, *e, *arg) ? CORE_OK : cm::addAllocation(service, *e, *arg);
}

CORE_STATUS cmFreeSlot(__ServiceRec* service, const CMARG_ADDALLOCATION* arg) {
    __SvcEngineRec* e = current(service);
    return e && arg ? cm::freeSlot(service, *e, *arg) : CORE_ERR_FAILED;
}

CORE_STATUS cmAddSyncObject2(__ServiceRec* service, uint32_t handle, void* location, uint64_t value) {
    __SvcEngineRec* e = current(service);
    if (!e) return CORE_ERR_FAILED;
    // A dropped signal would leave its waiters blocked for good: say so.
    if (e->syncListFree == 0 || e->syncListCount >= e->syncListCapacity) {
        OS_PRINT(1, "cmAddSyncObject2: sync list full, sync object %u not signalled\n", handle);
        return CORE_ERR_FAILED;
    }
    const uint64_t off = uint64_t(uintptr_t(location)) - uint64_t(uintptr_t(e->cmdBuffer));
    if (off >= uint64_t(e->sizeInDW) * 4) {
        OS_PRINT(1, "cmAddSyncObject2: location outside the command buffer\n");
        return CORE_ERR_FAILED;
    }
    e->syncList[e->syncListCount++] = {handle, uint32_t(off) & ~3u, value};
    --e->syncListFree;
    return CORE_OK;
}

void cmAddAllocationHwPatch(__ServiceRec*, const CMARG_ADDALLOCATION*) {}
void cmFreeSlotHwPatch(__ServiceRec*, const CMARG_ADDALLOCATION*) {}
uint32_t cmSaveAllocationListHwPatch(__ServiceRec*, uint32_t, void** out, uint32_t) {
    if (out) *out = nullptr;
    return 0;
}
void cmRestoreAllocationListHwPatch(__ServiceRec*, uint32_t, void*, uint32_t) {}

CORE_STATUS cmSavePatchList(__ServiceRec* service, uint32_t engine, CM_SAVED_PATCH** out, uint32_t n) {
    if (!out) return CORE_ERR_FAILED;
    *out = nullptr;
    __SvcEngineRec* e = cm::engine(service, engine);
    if (!e) return CORE_ERR_FAILED;
    const uint32_t pending =
        e->patchListCount > e->committedPatchCount ? e->patchListCount - e->committedPatchCount : 0;
    if (n > pending) n = pending;
    if (n > 0) {
        void* p = nullptr;
        if (osAllocMem(n * uint32_t(sizeof(CM_SAVED_PATCH)), cm::kTagService, &p) != OS_OK || !p)
            return CORE_ERR_OUT_OF_MEMORY;
        auto* saved = static_cast<CM_SAVED_PATCH*>(p);
        const int32_t committedDwords = int32_t(cm::dwordsWritten(*e));
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t index = e->committedPatchCount + i;
            const QV_PATCH_ENTRY& entry = e->patchList[index];
            const uint32_t allocIndex = e->patchAllocIndex[index];
            __SvcAllocation* a =
                allocIndex > 0 && allocIndex < e->allocListCount ? e->allocList[allocIndex].allocation : nullptr;
            CM_SAVED_PATCH& s = saved[i];
            s.allocation = a;
            s.flags = a && a->usage == 3 ? CM_ALLOCATION_WRITE : 0;
            s.slot = entry.slot;
            s.kind = entry.kind;
            if (entry.addressOffset == QV_PATCH_NO_OFFSET)
                s.offset = CM_NO_OFFSET;
            else
                s.offset = uint32_t(entry.addressOffset - (a ? a->baseOffset : 0));
            s.location = int32_t(entry.location / 4) - committedDwords;
        }
        *out = saved;
    }
    cm::truncateLists(service, *e, e->committedKernelCount, e->committedPatchCount, e->allocListCount,
                      e->syncListCount);
    return CORE_OK;
}

void cmRestorePatchList(__ServiceRec* service, uint32_t engine, CM_SAVED_PATCH* saved, uint32_t n) {
    __SvcEngineRec* e = cm::engine(service, engine);
    if (!e) {
        osFreeMem(saved);
        return;
    }
    cm::CurrentEngineScope scope(service, engine);
    if (!e->opened) cm::openBuffer(service, *e);
    // What the open hook registered belongs to the header, which is committed.
    e->committedKernelCount = e->kernelListCount;
    e->committedPatchCount = e->patchListCount;
    cm::restorePatches(service, *e, saved, n);
}

void cmAllocationTracking(__ServiceRec* service, uint32_t, uint32_t on) {
    if (!service) return;
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i) {
        __SvcEngineRec* e = cm::engine(service, i);
        if (!e) continue;
        e->tracking.enabled = on;
        if (on) e->tracking.needFullAddress3D = e->tracking.needFullAddressCs = 1;
    }
}

uint32_t cmNeedUpdateFullAddress(__ServiceRec* service, uint32_t, uint32_t n) {
    __SvcEngineRec* e = current(service);
    if (!e) return 0;
    const uint32_t need = e->tracking.needFullAddress3D || e->spaceLeftInDW < uint64_t(n) + 1;
    e->tracking.needFullAddress3D = 0;
    return need;
}

uint32_t cmNeedUpdateFullAddressCs(__ServiceRec* service, uint32_t, uint32_t n) {
    __SvcEngineRec* e = current(service);
    if (!e) return 0;
    const uint32_t need = e->tracking.needFullAddressCs || e->spaceLeftInDW < uint64_t(n) + 1;
    e->tracking.needFullAddressCs = 0;
    return need;
}

CIL2_AllocationState* cmGetAllocationState(__ServiceRec* service) {
    __SvcEngineRec* e = current(service);
    return e ? &e->tracking : nullptr;
}

uint32_t cmIsSameAllocation(__ServiceRec* service, const __SvcAllocation* allocation, uint32_t slot) {
    const __SvcEngineRec* e = current(service);
    if (!e) return 0;
    const CIL2_AllocationState& t = e->tracking;
    const uint32_t index = slot & CM_SLOT_INDEX_MASK;
    return t.enabled && t.table && index < t.tableSize && cmTrackedAllocation(t.table[index]) == allocation ? 1 : 0;
}

void cmClearAllocation(__ServiceRec* service, uint32_t engine, const __SvcAllocation* allocation) {
    __SvcEngineRec* e = cm::engine(service, engine);
    if (!e || !allocation || !e->tracking.table) return;
    if (placesOverflowed(allocation))
        clearIn(e->tracking, allocation);
    else
        clearPlaces(allocation, &e->tracking);
}

void cmSetAllocationTable(__ServiceRec* service, uint32_t engine, __SvcTrackedAllocation* table, uint32_t size) {
    if (!service || engine >= SVC_MAX_ENGINES) return;
    CIL2_AllocationState* t = &service->engine[engine].tracking;
    const std::lock_guard<std::mutex> hold(g_tablesLock);
    std::vector<CIL2_AllocationState*>& tables = installedTables();
    if (t->id != 0 && t->id <= tables.size() && tables[t->id - 1] == t) tables[t->id - 1] = nullptr;
    t->id = 0;
    t->table = table;
    t->tableSize = table ? size : 0;
    if (!table) return;
    // What the entries held before the table was installed was noted under
    // no id of it: it starts empty, so that every entry is noted as it is
    // written.
    for (uint32_t i = 0; i < size; ++i) __atomic_store_n(&table[i].allocation, nullptr, __ATOMIC_RELAXED);
    // The first empty place. An allocation's places may still name it for a
    // table removed before; such a word clears an entry of this table only
    // while the entry holds that same allocation, which its free must clear.
    const auto empty = std::find(tables.begin(), tables.end(), nullptr);
    t->id = uint32_t(empty - tables.begin()) + 1;
    if (empty == tables.end())
        tables.push_back(t);
    else
        *empty = t;
}

void cmForgetAllocation(const __SvcAllocation* allocation) {
    if (!allocation) return;
    const std::lock_guard<std::mutex> hold(g_tablesLock);
    if (!placesOverflowed(allocation)) {
        clearPlaces(allocation, nullptr);
        return;
    }
    for (CIL2_AllocationState* t : installedTables())
        if (t) clearIn(*t, allocation);
}

void cmTrackSlot(CIL2_AllocationState* state, uint32_t index, __SvcAllocation* allocation, uint64_t offset) {
    if (state && state->table && index < state->tableSize) cm::trackEntry(*state, index, allocation, offset);
}

uint32_t cmCheckAllocationState(__ServiceRec*, uint32_t, const __SvcAllocation* allocation) {
    return allocation ? allocation->usage : 0;
}

}  // extern "C"
