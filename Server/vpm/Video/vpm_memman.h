// The video memory manager: every decode, encode and video-process device
// embeds one. It is the video layer's front to the core memory manager:
// allocations with the video pool policy and the CPU-visible budget,
// mappings, the layout of a device's small buffers (buffer types 0..32)
// inside one allocation with renaming copies, and the allocation references
// of one submission, which the kickoff registers with the command buffer so
// that the GPU addresses are patched in.
//
// Address words. An allocation's GPU address goes into a command or an
// engine parameter block as two words: word 0 the address bits 0-31, word 1
// bits 0-7 the address bits 32-39 and bits 8-25 the allocation's 18-bit
// kernel field; a byte offset is added to the 64-bit address first. Usage
// 74 takes word 0 in 256-byte units. The engine rewrites registered words
// with the real addresses when the command runs.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/chip/mm_chip.h"

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;
struct RMARG_CREATERESOURCE_V7Q;
struct CIL2_LINKLIST_NODE;

constexpr uint32_t VPM_BUFFER_TYPES = 33;  // types 0..32; 32 completes the layout
constexpr uint32_t VPM_SLOT_GROUPS = 16;
constexpr uint32_t VPM_SLOTS_PER_GROUP = 32;
constexpr uint32_t VPM_ADDRESS_WRITES = 256;        // per submission
constexpr uint32_t VPM_DEFERRED_REFERENCES = 1024;  // per submission
constexpr uint32_t VPM_SEGMENT_RANGES = 250;

// Usage ids of the video allocations (patch kinds and slot groups).
enum : uint32_t {
    VPM_USAGE_NOTIFY = 54,  // the chip device's notify allocation
    VPM_USAGE_FIRST = 63,
    VPM_USAGE_VIDEO_MEMORY = 67,  // what CreateAllocation asks for
    VPM_USAGE_FENCE_WRITE = 69,
    VPM_USAGE_ADDRESS_BUFFER = 70,  // the buffer an address write lands in
    VPM_USAGE_CONTEXT = 74,         // addressed in 256-byte units
    VPM_USAGE_LAST = 91,
};

// The command that writes one 64-bit value (an allocation's address words)
// into memory, and the fence write of an access-finished point.
enum : uint32_t {
    VPM_CMD_MEMORY_WRITE_CP = 0x80000064,  // with the command processor (VideoCmdFlag) for decode work
    VPM_CMD_MEMORY_WRITE = 0x81000064,
    VPM_CMD_FENCE_WRITE = 0x89000064,
};

// One queued address write: the address words of A (and B, 8 bytes on) go
// into the buffer allocation at the byte offset when the kickoff runs.
struct VPM_ADDRESS_WRITE {
    MM_ALLOCATION_V7Q* buffer;
    uint32_t byteOffset;
    MM_ALLOCATION_V7Q* a;
    uint32_t usageA, writeA, offsetA;
    uint32_t wordsA[2];
    MM_ALLOCATION_V7Q* b;
    uint32_t usageB, writeB, offsetB;
    uint32_t wordsB[2];
};

// One reference registered at the kickoff's write position.
struct VPM_DEFERRED_REFERENCE {
    uint32_t dwordIndex;
    MM_ALLOCATION_V7Q* allocation;
    uint32_t usage;
    uint32_t write;
    uint32_t offset;
};

struct VPM_BUFFER_LAYOUT {
    uint32_t alignment;
    uint32_t offset;
    uint32_t copySize;  // per copy, rounded up to the alignment
    uint32_t copies;
};

struct VPM_SEGMENT_RANGE {
    uint32_t start;
    uint32_t size;
};

// The GPU address of an allocation plus a byte offset, as two words.
void vpmAddressWords(const MM_ALLOCATION_V7Q* allocation, uint64_t offset, uint32_t usage, uint32_t words[2]);

class VPM9_MemMan_v7q {
public:
    uint32_t Init(CIL2Server_v7q* server, uint32_t flags, uint32_t width, uint32_t height, uint32_t fourth);
    uint32_t Destroy();

    // 0 (also for a record that is already allocated), or the core's status.
    CORE_STATUS CreateAllocation(MM_ALLOCATION_V7Q* allocation, uint32_t size, uint32_t pool, uint32_t cpuVisible,
                                 uint32_t cached, uint32_t flag);
    uint32_t DestroyAllocation(MM_ALLOCATION_V7Q* allocation);
    // Maps the allocation; *cpu is null when that fails. Returns 0.
    uint32_t GetBuffer(MM_ALLOCATION_V7Q* allocation, void** cpu, uint32_t read, uint32_t tag, uint32_t noOverwrite);
    uint32_t ReleaseBuffer(MM_ALLOCATION_V7Q* allocation);

    // References of one submission.
    uint32_t DeferAllocation(uint32_t dwordIndex, MM_ALLOCATION_V7Q* allocation, uint32_t usage, uint32_t write,
                             uint32_t offset);
    uint32_t AddAllocation(uint32_t* position, MM_ALLOCATION_V7Q* allocation, uint32_t usage, uint32_t write,
                           uint32_t offset, uint32_t dwordIndex, uint32_t engine);
    uint32_t AddDeferredAllocations(uint32_t* position, uint32_t engine);
    // The slot AddAllocation would take for the allocation (and claims it).
    uint32_t FindSlot(MM_ALLOCATION_V7Q* allocation, uint32_t usage);

    // Address words written into a CPU buffer now and again by the engine.
    uint32_t WriteAddressPair(uint32_t* cpuBuffer, uint32_t dwordBase, MM_ALLOCATION_V7Q* buffer, uint32_t dwordOffset,
                              MM_ALLOCATION_V7Q* a, uint32_t usageA, uint32_t writeA, uint32_t offsetA, uint32_t unused,
                              MM_ALLOCATION_V7Q* b, uint32_t usageB, uint32_t writeB, uint32_t offsetB);
    uint32_t QueueAddressWrite(MM_ALLOCATION_V7Q* buffer, uint32_t byteOffset, MM_ALLOCATION_V7Q* a, uint32_t usage,
                               uint32_t write, uint32_t offset);
    // Writes the queued address writes at *cursor (5 dwords each) and empties
    // the queue and the slot table.
    uint32_t EmitAddressWrites(uint32_t** cursor, uint32_t engine, uint32_t encode);

    // Buffer layout; type 32 completes it and returns the total size.
    uint32_t SetBufferLayout(uint32_t type, uint32_t size, uint32_t alignment, uint32_t copies);
    uint32_t GetAllocationOffset(uint32_t type, uint32_t renamingIndex);
    uint32_t GetBufferSize(uint32_t type);

    // Read by the codec devices and the memory-range check.
    CIL2Server_v7q* server = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t flags = 0, fourth = 0;
    uint32_t addressWriteCount = 0;
    VPM_ADDRESS_WRITE* addressWrites = nullptr;
    uint32_t deferredCount = 0;
    VPM_DEFERRED_REFERENCE* deferred = nullptr;
    MM_ALLOCATION_V7Q* slots[VPM_SLOT_GROUPS][VPM_SLOTS_PER_GROUP] = {};
    VPM_BUFFER_LAYOUT layout[VPM_BUFFER_TYPES] = {};
    CIL2_LINKLIST_NODE* rangeList = nullptr;  // the memory-range check's list (sentinel node)
    uint32_t surfaceType = 0;
    uint32_t addressMode = 0, segmentValue = 0;
    VPM_SEGMENT_RANGE segmentRanges[VPM_SEGMENT_RANGES] = {};
    uint32_t segmentRangeCount = 0;
    uint32_t cpuVisibleBytes = 0;
};

// Out-of-line calls of the core for the video devices.
CORE_STATUS vpmAlloc_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg);
CORE_STATUS vpmFree_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation);
CORE_STATUS vpmCreateResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* arg);
CORE_STATUS vpmDestroyResource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource);

// Synchronisation of shared allocations.
int vpmAllocationNeedSync(const MM_ALLOCATION_V7Q* allocation);
CORE_STATUS vpmWaitAllocationAccessFinished(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation,
                                            uint32_t access);
// Marks the end of an access; when the core needs a fence write it lands at
// *cursor (5 dwords: VPM_CMD_FENCE_WRITE for kind 4, else
// VPM_CMD_MEMORY_WRITE; address and value, low words first).
CORE_STATUS vpmInsertAllocationAccessFinishedPoint(CIL2Server_v7q* server, uint32_t** cursor, uint32_t kind,
                                                   const MM_ALLOCATION_V7Q* allocation, uint32_t access);

// Appends the allocation's address words at *cursor, registered as
// AddAllocation does, and advances the cursor by 2.
void vpmi9_EmitAllocationAddress(VPM9_MemMan_v7q* memMan, uint32_t** cursor, MM_ALLOCATION_V7Q* allocation,
                                 uint32_t usage, uint32_t write, uint32_t offset, uint32_t dwordIndex, uint32_t engine);
