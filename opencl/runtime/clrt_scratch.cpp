// Private (scratch) memory of a dispatch: the level, slot size and count, and
// the total a queue's scratch buffer needs for the per-work-item size a
// kernel asks for, spread over the GPU's cluster groups.
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"
#include "opencl/runtime/clrt_platform.h"

extern "C" {

cl_int clrtScratchLayout(uint32_t bytesPerItem, uint32_t threadMode, uint32_t clusterMask, int vmMode,
                         ClrtScratchLayout* out) {
    *out = ClrtScratchLayout{};
    if (bytesPerItem == 0) return CL_SUCCESS;
    const uint64_t dwords = (uint64_t(bytesPerItem) + 3) / 4;
    const uint64_t perThread = dwords * (threadMode ? 64 : 32);
    uint32_t h = 0;
    while ((perThread >> (h + 1)) != 0) ++h;
    if ((dwords & (dwords - 1)) != 0) ++h;
    uint32_t level;
    uint64_t capacity, unit;
    if (h <= 12) {
        level = 0;
        capacity = 0x8000;
        unit = 0x40000;
    } else if (h <= 20) {
        level = h - 13;
        capacity = uint64_t(0x8000) << level;
        unit = uint64_t(0x40000) << level;
    } else {
        level = 8;
        capacity = 0x410000;
        unit = 0x2080000;
    }
    if (dwords > capacity / 4) return CL_OUT_OF_RESOURCES;

    // Three 4-bit cluster groups: how many hold a cluster, and how many the
    // last of them holds.
    uint64_t groups = 0, lastBits = 0;
    for (uint32_t g = 0; g < 3; ++g) {
        const uint32_t bits = (clusterMask >> (4 * g)) & 0xF;
        if (!bits) continue;
        ++groups;
        lastBits = uint64_t(__builtin_popcount(bits));
    }
    uint64_t perGroup = groups < 2 ? lastBits : 4;
    uint64_t waves = 8;
    uint64_t total = unit * waves * perGroup * groups;
    // A virtual machine maps at most 256 MiB of it.
    while (vmMode && total > 0x0FFFFFFF) {
        if (waves > 2)
            waves /= 2;
        else if (groups > 1)
            --groups;
        else if (perGroup > 1)
            --perGroup;
        else
            break;
        total = unit * waves * perGroup * groups;
    }
    out->level = level;
    out->dwordsPerItem = uint32_t(dwords);
    out->waves = uint32_t(waves);
    out->slotSize = level == 8 ? 0x20800 : uint32_t(0x400) << level;
    out->slotCount = uint32_t(total / out->slotSize);
    out->totalBytes = (total + 63) / 64 * 64;
    return CL_SUCCESS;
}

cl_int clrtAllocScratch(ClDeviceQueue* queue, uint32_t bytesPerItem, uint32_t threadMode) {
    CIL2Server_v7q* server = queue->server;
    ClrtScratchLayout layout{};
    if (const cl_int status = clrtScratchLayout(bytesPerItem, threadMode, server->sliceMask, clrtIsVmiMode(), &layout))
        return status;
    if (layout.totalBytes == 0) return CL_SUCCESS;
    if (layout.totalBytes > UINT32_MAX) return CL_OUT_OF_RESOURCES;
    if (!queue->scratch.hAllocation || queue->scratchBytes < layout.totalBytes) {
        if (queue->scratch.hAllocation) mmFree_v7q(server, &queue->scratch);
        queue->scratchBytes = 0;
        MMARG_ALLOC_V7Q arg{};
        arg.size = uint32_t(layout.totalBytes);
        arg.pool = 2;
        arg.usage = 35;
        arg.allocation = &queue->scratch;
        arg.range = MM_RANGE_NONE;
        if (mmAlloc_v7q(server, &arg) != CORE_OK) {
            queue->scratch = MM_ALLOCATION_V7Q{};
            return CL_OUT_OF_HOST_MEMORY;
        }
        queue->scratchBytes = layout.totalBytes;
    }
    queue->scratchBytesPerItem = bytesPerItem;
    queue->scratchLevel = layout.level;
    queue->scratchDwordsPerItem = layout.dwordsPerItem;
    queue->scratchSlotSize = layout.slotSize;
    queue->scratchSlotCount = layout.slotCount;
    queue->scratchWaves = layout.waves;
    queue->scratchFactor = layout.waves;
    queue->scratchSizeCode = layout.level;
    return CL_SUCCESS;
}

}  // extern "C"
