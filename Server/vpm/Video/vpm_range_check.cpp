// The memory range check's list and table.
#include "Server/vpm/Video/vpm_range_check.h"

#include <cstring>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kRangeTag = coreTag("DVY9");
constexpr uint64_t kAddressMask = 0xFF'FFFF'FFFFull;
constexpr uint32_t kWholeLayout = 32;

uint64_t kernelField(const MM_ALLOCATION_V7Q* allocation) { return uint64_t(allocation->kernelWord) & 0x3FFFF; }

uint32_t appendNode(VPM9_MemMan_v7q* memMan, uint64_t start, uint32_t size, uint32_t clientMask) {
    if (!memMan || !memMan->rangeList) return 1;
    void* memory = nullptr;
    if (osAllocMem(sizeof(VPM_RANGE_NODE), kRangeTag, &memory) != 0 || !memory) return 1;
    auto* node = static_cast<VPM_RANGE_NODE*>(memory);
    node->rangeStart = start;
    node->rangeSize = size;
    node->clientMask = clientMask;
    // The sentinel is the tail: a new node goes in front of it.
    utlLinkListInsertAfter(memMan->rangeList, &node->link);
    return 0;
}

}  // namespace

uint32_t vpmi9_RangeCheckEnabled(const CIL2Server_v7q* server) {
    return server ? server->options.VideoMEMRANGECHECK & 1 : 0;
}
uint32_t vpmi9_RangeCheckMode2(const CIL2Server_v7q* server) {
    return server ? (server->options.VideoMEMRANGECHECK >> 1) & 1 : 0;
}
uint32_t vpmi9_RangeCheckOffsetMode(const CIL2Server_v7q* server) {
    return server ? (server->options.VideoMEMRANGECHECK >> 2) & 1 : 0;
}
uint32_t vpmi9_VideoSigModeBit9(const CIL2Server_v7q* server) {
    return server ? (server->options.VideoSigMode >> 9) & 1 : 0;
}

void vpmi9_SetAddressMode(VPM9_MemMan_v7q* memMan, uint32_t mode, uint32_t segment) {
    if (!memMan) return;
    memMan->addressMode = mode;
    memMan->segmentValue = segment;
}

void vpmi9_AddSegmentRanges(VPM9_MemMan_v7q* memMan, const uint32_t pairs[10]) {
    if (!memMan || !pairs) return;
    for (uint32_t i = 0; i < 5 && memMan->segmentRangeCount < VPM_SEGMENT_RANGES; ++i)
        if (pairs[2 * i] || pairs[2 * i + 1])
            memMan->segmentRanges[memMan->segmentRangeCount++] = {pairs[2 * i], pairs[2 * i + 1]};
}

void vpmi9_RangeStart(VPM9_MemMan_v7q* memMan, uint64_t* start, const MM_ALLOCATION_V7Q* allocation,
                      uint32_t bufferType) {
    if (!start) return;
    *start = 0;
    if (!memMan || !allocation) return;
    uint64_t value = allocation->desc.gpuAddress & kAddressMask;
    if (bufferType != kWholeLayout) value = (value + memMan->GetAllocationOffset(bufferType, 0)) & kAddressMask;
    const uint8_t segment = uint8_t(memMan->segmentValue);
    if (memMan->addressMode == 2) {
        value = (value & 0xFFFF'FFFFull) | uint64_t(segment) << 32;
    } else if (memMan->addressMode == 5 && segment != 0) {
        bool inside = false;
        for (uint32_t i = 0; i < memMan->segmentRangeCount && i < VPM_SEGMENT_RANGES; ++i) {
            const VPM_SEGMENT_RANGE& r = memMan->segmentRanges[i];
            // The ranges are 32-bit: the address's low word is looked up.
            const uint32_t low = uint32_t(value);
            if (low >= r.start && uint64_t(low) < uint64_t(r.start) + r.size) inside = true;
        }
        if (!inside) {
            uint32_t low = uint32_t(value);
            if (low >= 4096) low -= 4096;
            value = low | uint64_t(segment) << 32;
        }
    } else if (memMan->addressMode == 5) {
        value &= 0xFFFF'FFFFull;
    }
    *start = ((value + 31) / 32) | kernelField(allocation) << 40;
}

uint32_t vpmi9_AddAllocationRange(VPM9_MemMan_v7q* memMan, const MM_ALLOCATION_V7Q* allocation, uint32_t clientMask) {
    if (!memMan || !allocation || !allocation->hAllocation) return 1;
    uint64_t start = 0;
    vpmi9_RangeStart(memMan, &start, allocation, kWholeLayout);
    return appendNode(memMan, start, allocation->desc.size, clientMask);
}

uint32_t vpmi9_AddAddressRange(VPM9_MemMan_v7q* memMan, uint64_t address, uint32_t size, uint32_t clientMask) {
    if (address == 0) return 1;
    return appendNode(memMan, ((address & kAddressMask) + 31) / 32, size, clientMask);
}

uint32_t vpmi9_AddSubBufferRange(VPM9_MemMan_v7q*, uint32_t, const MM_ALLOCATION_V7Q*, uint32_t, uint32_t) { return 1; }

uint32_t vpmi9_FillRangeTable(VPM9_MemMan_v7q* memMan, uint8_t* table, uint32_t tableBytes) {
    if (!memMan || !memMan->rangeList) return 0;
    if (table) memset(table, 0, tableBytes);
    const uint32_t room = table && tableBytes > VPM_RANGE_ENTRIES_OFFSET
                              ? (tableBytes - VPM_RANGE_ENTRIES_OFFSET) / VPM_RANGE_ENTRY_BYTES
                              : 0;
    uint32_t written = 0;
    bool dropped = false;
    CIL2_LINKLIST_NODE* head = memMan->rangeList;
    for (CIL2_LINKLIST_NODE* link = head->next; link && link != head;) {
        CIL2_LINKLIST_NODE* next = link->next;
        auto* node = reinterpret_cast<VPM_RANGE_NODE*>(link);
        const uint32_t r = written;
        if (r < room) {
            VPM_RANGE_ENTRY entry{uint32_t(node->rangeStart), uint32_t(node->rangeStart >> 32), node->rangeSize, 0};
            memcpy(table + VPM_RANGE_ENTRIES_OFFSET + r * VPM_RANGE_ENTRY_BYTES, &entry, sizeof entry);
            for (uint32_t c = 0; c < VPM_RANGE_CLIENTS; ++c) {
                if (!(node->clientMask >> c & 1)) continue;
                uint8_t* client = table + c * VPM_RANGE_CLIENT_ENTRY_BYTES;
                if (client[0] >= VPM_RANGES_PER_CLIENT) {
                    dropped = true;
                    continue;
                }
                client[1 + client[0]] = uint8_t(r);
                ++client[0];
            }
            ++written;
        } else {
            dropped = true;
        }
        utlLinkListDelete(link);
        osFreeMem(node);
        link = next;
    }
    if (dropped && table) vpmi9_DebugPrintf("WriteRangeTable: more ranges than the table holds, the rest left out\n");
    return written;
}

uint32_t vpmi9_WriteRangeTable(VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* table) {
    if (!memMan) return 1;
    void* cpu = nullptr;
    if (table && table->hAllocation) memMan->GetBuffer(table, &cpu, 0, 0, 0);
    vpmi9_FillRangeTable(memMan, static_cast<uint8_t*>(cpu), cpu ? table->desc.size : 0);
    if (!cpu) return 1;
    memMan->ReleaseBuffer(table);
    return 0;
}
