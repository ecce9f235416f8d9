// The memory manager's chip layer: allocations described by usage and
// resource (allocation type, pool, alignment, priority and memory
// attributes) and made, freed, locked and synchronised through the core
// services' memory manager (core/services/mm.h). Resources and every
// internal buffer of the chip layer allocate through mmAlloc_v7q.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;

// Request of mmAlloc_v7q / mmCreateAllocationDesc_v7q.
enum : uint8_t {
    // flags byte A
    MM_V7Q_A_ATTRIBUTE = 0x01,    // the attribute bit of the memory attributes
    MM_V7Q_A_CPU_VISIBLE = 0x02,  // without a resource: CPU-visible placement
    MM_V7Q_A_KEEP_POOL = 0x08,    // keep the requested pool for types 0, 3, 5, 6
    MM_V7Q_A_COPIED = 0xD0,       // bits 4, 6 and 7: passed on in the descriptor's flag byte 63
    // flags byte B
    MM_V7Q_B_ACCESS_CLASS = 0x01,  // without a resource: the access class
    MM_V7Q_B_KERNEL_FENCE = 0x02,  // without a resource: the kernel fences the allocation
};

struct MM_ALLOCATION_V7Q;

struct MMARG_ALLOC_V7Q {
    uint32_t size;  // bytes
    uint8_t flagsA;
    uint8_t flagsB;
    uint32_t pool;                  // requested pool (1 system, 2 local, 4 non-local, 6 video)
    uint32_t usage;                 // usage id 1-107, 0 = derive from the resource
    RM_RESOURCE_V7Q* resource;      // may be null
    MM_ALLOCATION_V7Q* allocation;  // record to fill; null = the resource's own record
    int32_t range;                  // range number, MM_RANGE_NONE = none
};
constexpr int32_t MM_RANGE_NONE = 255;

// Segment bits of MM_ALLOCATION_V7Q::segmentFlags.
enum : uint32_t {
    MM_V7Q_IN_SEGMENT_0 = 0x1,  // placed in the server's first special segment
    MM_V7Q_IN_SEGMENT_1 = 0x2,  // in the second
};

// A GPU allocation of the chip layer, embedded in its owner's record. A
// cleared record is an allocation not made (hAllocation null).
struct MM_ALLOCATION_V7Q {
    MM_ALLOCATION_DESC desc;       // as allocated: GPU address at byte 0, size at 28
    __SvcAllocation* hAllocation;  // the memory manager's handle
    uint32_t usage;
    RM_RESOURCE_V7Q* pResource;
    uint32_t segmentFlags;  // MM_V7Q_IN_SEGMENT_*
    uint64_t kernelWord;    // returned by the kernel when the descriptor asks for it
    // Lock state kept by the resource lock path.
    void* pCpuAddress;
    uint32_t BLSlotIndex;  // compression slot, -1 = none
    uint8_t LockCount;
    uint8_t stateBits;
    // A register-script job's fence value, read back by the script path.
    uint32_t scriptFenceWord;
};

// Allocation types, alignments and priorities by usage (read-only tables).
uint32_t mmGetAllocationType_v7q(uint32_t usage, const RM_RESOURCE_V7Q* resource);
uint32_t mmGetAllocationAlignment_v7q(uint32_t type, const RM_RESOURCE_V7Q* resource);
uint32_t mmGetAllocationPriority_v7q(uint32_t type);

extern "C" {

CORE_STATUS mmAlloc_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg);
// Frees the record's allocation (if any) and clears its handle.
CORE_STATUS mmFree_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q* allocation);
CORE_STATUS mmLock_v7q(CIL2Server_v7q* server, MMARG_LOCK* arg);
CORE_STATUS mmUnlock_v7q(CIL2Server_v7q* server, MMARG_UNLOCK* arg);
// Locks and unlocks each record that holds an allocation, so that the CPU
// sees what the GPU wrote; stops at the first failure.
CORE_STATUS mmSync_v7q(CIL2Server_v7q* server, MM_ALLOCATION_V7Q** allocations, uint32_t count);
CORE_STATUS mmInit_v7q(CIL2Server_v7q* server);
uint32_t mmCreateFence_v7q(CIL2Server_v7q* server, void* arg);
uint32_t mmSendFence_v7q(CIL2Server_v7q* server, void* arg);
uint32_t mmIsFenceBack_v7q(CIL2Server_v7q* server, void* arg);
uint32_t mmGetCurrentFence_v7q(CIL2Server_v7q* server, void* arg);
uint32_t mmDestroyFence_v7q(CIL2Server_v7q* server, void* arg);

// Fills a cleared descriptor for the request; 0, or CORE_ERR_OUT_OF_MEMORY
// when the size rounded to the alignment does not fit 32 bits.
CORE_STATUS mmCreateAllocationDesc_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg, MM_ALLOCATION_DESC* desc);
uint32_t mmGetAllocationPoolType_v7q(CIL2Server_v7q* server, MMARG_ALLOC_V7Q* arg, uint32_t type);

}  // extern "C"
