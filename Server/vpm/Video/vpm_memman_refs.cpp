// The allocation references of one video submission: slots, deferred
// references and the address writes the engine performs.
#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"

namespace {

struct SlotGroup {
    uint32_t group;
    uint32_t slots;
};

// Where the references of each video usage are kept while a submission is
// built; every other usage shares slot 0 of group 0.
SlotGroup slotGroupOf(uint32_t usage) {
    struct Row {
        uint32_t usage, group, slots;
    };
    static constexpr Row kRows[] = {
        {63, 8, 8},  {67, 0, 32}, {68, 1, 8}, {69, 2, 1},  {70, 3, 8},  {71, 4, 5},
        {72, 5, 20}, {73, 6, 5},  {74, 7, 2}, {75, 10, 1}, {76, 13, 1}, {77, 11, 1},
        {78, 12, 1}, {79, 14, 1}, {89, 8, 8}, {90, 9, 8},  {91, 15, 1},
    };
    for (const Row& r : kRows)
        if (r.usage == usage) return {r.group, r.slots};
    return {0, 1};
}

}  // namespace

uint32_t VPM9_MemMan_v7q::FindSlot(MM_ALLOCATION_V7Q* allocation, uint32_t usage) {
    const SlotGroup g = slotGroupOf(usage);
    MM_ALLOCATION_V7Q** group = slots[g.group];
    for (uint32_t i = 0; i < g.slots; ++i) {
        if (group[i] == allocation) return i;
        if (!group[i]) {
            group[i] = allocation;
            return i;
        }
    }
    // Every slot of the group holds another allocation: the one after them,
    // which a full group of 32 does not have room to record.
    if (g.slots < VPM_SLOTS_PER_GROUP && !group[g.slots]) group[g.slots] = allocation;
    return g.slots;
}

uint32_t VPM9_MemMan_v7q::AddAllocation(uint32_t* position, MM_ALLOCATION_V7Q* allocation, uint32_t usage,
                                        uint32_t write, uint32_t offset, uint32_t dwordIndex, uint32_t /*engine*/) {
    // Slot ids are per usage; an id the core has no slot base for is refused.
    if (usage >= MM_SLOT_KINDS) {
        vpmi9_DebugPrintf("AddAllocation:: usage %u is out of range!", usage);
        return 0;
    }
    const uint32_t slot = FindSlot(allocation, usage);
    // The references go to the engine selected for the submission.
    CMARG_ADDALLOCATION arg{};
    arg.allocation = allocation->hAllocation;
    arg.flags = write ? CM_ALLOCATION_WRITE : 0;
    arg.slot = SlotBase[usage] + slot;
    arg.kind = usage;
    arg.offset = offset == 0xFFFFFFFFu ? CM_NO_OFFSET : offset;
    arg.location = position + dwordIndex;
    cmAddAllocation(server->pService, &arg);
    return 0;
}

uint32_t VPM9_MemMan_v7q::DeferAllocation(uint32_t dwordIndex, MM_ALLOCATION_V7Q* allocation, uint32_t usage,
                                          uint32_t write, uint32_t offset) {
    if (deferredCount >= VPM_DEFERRED_REFERENCES) {
        vpmi9_DebugPrintf("DeferAllocation:: more than %u references in one submission!", VPM_DEFERRED_REFERENCES);
        return 0;
    }
    deferred[deferredCount++] = {dwordIndex, allocation, usage, write, offset};
    return 0;
}

uint32_t VPM9_MemMan_v7q::AddDeferredAllocations(uint32_t* position, uint32_t engine) {
    for (uint32_t i = 0; i < deferredCount; ++i) {
        const VPM_DEFERRED_REFERENCE& r = deferred[i];
        AddAllocation(position, r.allocation, r.usage, r.write, r.offset, r.dwordIndex, engine);
    }
    memset(slots, 0, sizeof slots);
    deferredCount = 0;
    return 0;
}

void vpmi9_EmitAllocationAddress(VPM9_MemMan_v7q* memMan, uint32_t** cursor, MM_ALLOCATION_V7Q* allocation,
                                 uint32_t usage, uint32_t write, uint32_t offset, uint32_t dwordIndex,
                                 uint32_t engine) {
    memMan->AddAllocation(*cursor, allocation, usage, write, offset, dwordIndex, engine);
    vpmAddressWords(allocation, offset, usage, *cursor);
    *cursor += 2;
}

uint32_t VPM9_MemMan_v7q::QueueAddressWrite(MM_ALLOCATION_V7Q* buffer, uint32_t byteOffset, MM_ALLOCATION_V7Q* a,
                                            uint32_t usage, uint32_t write, uint32_t offset) {
    if (addressWriteCount >= VPM_ADDRESS_WRITES) {
        vpmi9_DebugPrintf("QueueAddressWrite:: more than %u address writes in one submission!", VPM_ADDRESS_WRITES);
        return 0;
    }
    VPM_ADDRESS_WRITE& e = addressWrites[addressWriteCount++];
    e = {};
    e.buffer = buffer;
    e.byteOffset = byteOffset;
    e.a = a;
    e.usageA = usage;
    e.writeA = write;
    e.offsetA = offset;
    if (a) vpmAddressWords(a, offset, usage, e.wordsA);
    return 0;
}

uint32_t VPM9_MemMan_v7q::WriteAddressPair(uint32_t* cpuBuffer, uint32_t dwordBase, MM_ALLOCATION_V7Q* buffer,
                                           uint32_t dwordOffset, MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA,
                                           uint32_t offsetA, uint32_t /*unused*/, MM_ALLOCATION_V7Q* b, uint32_t usageB,
                                           uint32_t writeB, uint32_t offsetB) {
    const uint32_t index = dwordBase + dwordOffset;
    if (a) vpmAddressWords(a, offsetA, usageA, cpuBuffer + index);
    if (b) vpmAddressWords(b, offsetB, usageB, cpuBuffer + index + 2);
    const uint32_t queued = addressWriteCount;
    QueueAddressWrite(buffer, index * 4, a, usageA, writeA, offsetA);
    if (addressWriteCount == queued) return 0;  // the list is full
    VPM_ADDRESS_WRITE& e = addressWrites[addressWriteCount - 1];
    e.b = b;
    e.usageB = usageB;
    e.writeB = writeB;
    e.offsetB = offsetB;
    if (b) vpmAddressWords(b, offsetB, usageB, e.wordsB);
    return 0;
}

uint32_t VPM9_MemMan_v7q::EmitAddressWrites(uint32_t** cursor, uint32_t engine, uint32_t encode) {
    const uint32_t header = server->video.VideoCmdFlag && !encode ? VPM_CMD_MEMORY_WRITE_CP : VPM_CMD_MEMORY_WRITE;
    auto emit = [&](const VPM_ADDRESS_WRITE& e, MM_ALLOCATION_V7Q* target, uint32_t usage, uint32_t write,
                    uint32_t offset, uint32_t destination) {
        if (!target || !target->hAllocation) return;
        *(*cursor)++ = header;
        vpmi9_EmitAllocationAddress(this, cursor, e.buffer, VPM_USAGE_ADDRESS_BUFFER, 1, destination, 0, engine);
        vpmi9_EmitAllocationAddress(this, cursor, target, usage, write, offset, 0, engine);
    };
    for (uint32_t i = 0; i < addressWriteCount; ++i) {
        const VPM_ADDRESS_WRITE& e = addressWrites[i];
        emit(e, e.a, e.usageA, e.writeA, e.offsetA, e.byteOffset);
        emit(e, e.b, e.usageB, e.writeB, e.offsetB, e.byteOffset + 8);
    }
    addressWriteCount = 0;
    memset(slots, 0, sizeof slots);
    return 0;
}
