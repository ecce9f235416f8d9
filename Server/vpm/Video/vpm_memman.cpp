// The video memory manager: allocations with the video pool policy, the
// buffer layout of a device, and the allocation references of one
// submission.
#include "Server/vpm/Video/vpm_memman.h"

#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"
#include "core/services/utl_link_list.h"

namespace {

constexpr uint32_t kMemManTag = coreTag("DVY0");

// Flag byte A of the video allocation requests.
constexpr uint8_t kAllocCpuVisible = 0x40;
constexpr uint8_t kAllocNonLocalOrCached = 0x80;  // non-local placement; for CPU-visible memory: cached
// Flag byte B: the caller's flag.
constexpr uint8_t kAllocCallerFlag = 0x02;

// Pools of the core.
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;

// Above this the CPU-visible total is reported (the allocation still goes ahead).
constexpr uint32_t kCpuVisibleBudget = 0x7EC0000;

// Lock flags of GetBuffer. A read-only mapping asks for nothing more: the
// core reads bit 7 as "the lock may replace the allocation", which would
// hand a reader fresh memory instead of the data.
constexpr uint8_t kLockPlain = 0x10;
constexpr uint8_t kLockNoOverwrite = 0x1C;

uint32_t kernelField(const MM_ALLOCATION_V7Q* allocation) { return uint32_t(allocation->kernelWord) & 0x3FFFF; }

void freeRangeList(CIL2_LINKLIST_NODE* head) {
    if (!head) return;
    for (CIL2_LINKLIST_NODE* node = head->next; node && node != head;) {
        CIL2_LINKLIST_NODE* next = node->next;
        osFreeMem(node);
        node = next;
    }
    osFreeMem(head);
}

}  // namespace

void vpmAddressWords(const MM_ALLOCATION_V7Q* allocation, uint64_t offset, uint32_t usage, uint32_t words[2]) {
    const uint64_t address = (allocation->desc.gpuAddress & 0xFF'FFFF'FFFFull) + offset;
    words[0] = uint32_t(address);
    words[1] = uint32_t(address >> 32) & 0xFF;
    words[1] |= kernelField(allocation) << 8;
    if (usage == VPM_USAGE_CONTEXT) words[0] >>= 8;
}

uint32_t VPM9_MemMan_v7q::Init(CIL2Server_v7q* s, uint32_t flagWord, uint32_t w, uint32_t h, uint32_t fourthWord) {
    server = s;
    flags = flagWord;
    width = w;
    height = h;
    fourth = fourthWord;
    surfaceType = s ? s->video.VideoSurfType : 0;
    void* writes = nullptr;
    void* refs = nullptr;
    void* head = nullptr;
    if (osAllocMem(VPM_ADDRESS_WRITES * sizeof(VPM_ADDRESS_WRITE), kMemManTag, &writes) != OS_OK ||
        osAllocMem(VPM_DEFERRED_REFERENCES * sizeof(VPM_DEFERRED_REFERENCE), kMemManTag, &refs) != OS_OK ||
        osAllocMem(sizeof(CIL2_LINKLIST_NODE), kMemManTag, &head) != OS_OK) {
        osFreeMem(writes);
        osFreeMem(refs);
        osFreeMem(head);
        return 1;
    }
    addressWrites = static_cast<VPM_ADDRESS_WRITE*>(writes);
    deferred = static_cast<VPM_DEFERRED_REFERENCE*>(refs);
    rangeList = static_cast<CIL2_LINKLIST_NODE*>(head);
    rangeList->prev = rangeList->next = rangeList;
    addressWriteCount = deferredCount = 0;
    memset(slots, 0, sizeof slots);
    for (VPM_BUFFER_LAYOUT& entry : layout) entry = {1, 0, 0, 0};
    addressMode = segmentValue = segmentRangeCount = 0;
    memset(segmentRanges, 0, sizeof segmentRanges);
    cpuVisibleBytes = 0;
    return 0;
}

uint32_t VPM9_MemMan_v7q::Destroy() {
    osFreeMem(addressWrites);
    osFreeMem(deferred);
    freeRangeList(rangeList);
    addressWrites = nullptr;
    deferred = nullptr;
    rangeList = nullptr;
    addressWriteCount = deferredCount = 0;
    return 0;
}

CORE_STATUS VPM9_MemMan_v7q::CreateAllocation(MM_ALLOCATION_V7Q* allocation, uint32_t size, uint32_t pool,
                                              uint32_t cpuVisible, uint32_t cached, uint32_t flag) {
    if (allocation->hAllocation) return CORE_OK;
    MMARG_ALLOC_V7Q arg{};
    arg.size = size;
    arg.usage = VPM_USAGE_VIDEO_MEMORY;
    arg.allocation = allocation;
    arg.range = MM_RANGE_NONE;
    if (flag) arg.flagsB |= kAllocCallerFlag;
    if (surfaceType == 0) {
        arg.pool = pool;
        if (pool == kPoolNonLocal) arg.flagsA |= kAllocNonLocalOrCached;
    } else if (surfaceType == 1) {
        arg.pool = kPoolNonLocal;
        arg.flagsA |= kAllocNonLocalOrCached;
    } else {
        arg.pool = kPoolLocal;
    }
    if (cpuVisible) {
        arg.pool = kPoolLocal;
        arg.flagsA =
            uint8_t((arg.flagsA & ~kAllocNonLocalOrCached) | kAllocCpuVisible | (cached ? kAllocNonLocalOrCached : 0));
        cpuVisibleBytes += size;
        if (cpuVisibleBytes > kCpuVisibleBudget) vpmi9_DebugPrintf("CPU visible memory size is larger than 128M");
    }
    const CORE_STATUS status = vpmAlloc_v7q(server, &arg);
    if (coreFailed(status)) {
        if (cpuVisible) cpuVisibleBytes -= size;
        vpmi9_DebugPrintf("VPM9_MemMan_v7q::CreateAllocation failed!");
    }
    return status;
}

uint32_t VPM9_MemMan_v7q::DestroyAllocation(MM_ALLOCATION_V7Q* allocation) {
    if (!allocation->hAllocation) return 0;
    if (allocation->desc.flagBytes[3] & kAllocCpuVisible) {
        // The descriptor holds the size rounded to its alignment.
        const uint32_t size = allocation->desc.size;
        cpuVisibleBytes -= size < cpuVisibleBytes ? size : cpuVisibleBytes;
    }
    vpmFree_v7q(server, allocation);
    memset(allocation, 0, sizeof *allocation);
    return 0;
}

uint32_t VPM9_MemMan_v7q::GetBuffer(MM_ALLOCATION_V7Q* allocation, void** cpu, uint32_t /*read*/, uint32_t /*tag*/,
                                    uint32_t noOverwrite) {
    MMARG_LOCK lock{};
    lock.allocation = allocation->hAllocation;
    lock.flagsL = noOverwrite ? kLockNoOverwrite : kLockPlain;
    *cpu = nullptr;
    if (!allocation->hAllocation || coreFailed(mmLock(server->pService, &lock))) {
        vpmi9_DebugPrintf("VPM9_MemMan_v7q::GetBuffer failed!");
        return 0;
    }
    *cpu = reinterpret_cast<void*>(uintptr_t(lock.cpuAddress));
    return 0;
}

uint32_t VPM9_MemMan_v7q::ReleaseBuffer(MM_ALLOCATION_V7Q* allocation) {
    __SvcAllocation* handle = allocation->hAllocation;
    MMARG_UNLOCK unlock{1, &handle};
    if (handle) mmUnlock(server->pService, &unlock);
    return 0;
}
