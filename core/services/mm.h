// The memory manager: every GPU allocation of the core goes through it.
//
// Two layers:
//   - mmAlloc / mmFree / mmLock / mmUnlock own the allocation record
//     (__SvcAllocation), link allocations to their resource, defer frees of
//     allocations still named by unsubmitted commands (the command manager
//     finishes them after its flush), and create allocations either in the
//     kernel (service layer) or from the device's allocation manager
//     (am_manager.h) when it has one.
//   - The chip layer (mm*_v7q, core/chip/mm_chip.h) turns a usage request
//     into an allocation descriptor: allocation type, pool, alignment,
//     priority and memory attributes. Resources and every internal buffer of
//     the chip layer allocate through mmAlloc_v7q. What the two share is
//     declared here: the private-data marker, the fence hooks and the patch
//     slots of the command words.
//
// The descriptor handed to the kernel is part of the kernel-interface
// boundary (kinterface.h). Everything hanging off a service record is used
// from one thread at a time.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/services/kinterface.h"
#include "core/services/utl_link_list.h"

struct __ServiceRec;
struct __SvcResource;
struct CIL2Server_v7q;
struct __SvcWaitAllocationIdleInfoRec;

// ---------------------------------------------------------------------------
// Allocation records.

// The tracking-table entries an allocation's record notes (see trackedAt).
constexpr uint32_t MM_TRACKED_PLACES = 6;

// One GPU allocation (tag "DVYI", zero-filled when made).
struct __SvcAllocation {
    CIL2_LINKLIST_NODE link;  // in its resource's list, or an engine's batch-free list
    uint32_t hasCpuPointer;
    uint64_t cpuPointer;
    uint32_t id;  // the kernel handle for kernel allocations, the node id for pooled ones
    __SvcResource* resource;
    int32_t kernelPositions[4];  // kernel-list position per list slot, -1 = none
    uint32_t usage;              // 0 unused, 1 read, 3 written since the last submission
    uint32_t descWord;
    uint32_t fromPool;  // made by the allocation manager; only these get fence ids saved
    uint32_t poolWords[2];
    uint32_t hKernel;               // the pool's kernel handle for pooled allocations
    uint32_t baseOffset;            // inside the pool allocation
    int32_t* pKernelPositions;      // normally kernelPositions; a pool's positions for pooled pieces
    int32_t allocListPositions[4];  // allocation-list position per list slot, -1 = none
    int32_t dmaBufFd;               // -1 = not a shared dma-buf
    uint32_t hSyncObject;           // 0 = none
    uint64_t callbackWord;          // handed to the client's access callback
    uint64_t fenceValue;            // last fence value of the sync object
    uint32_t extraReferences;       // frees are skipped while above 0
    uint32_t reserved;              // placed in the reserved video-memory range
    uint64_t reservedAddress;       // its GPU address there
    // Counts the command-buffer entries that write it and the CPU locks
    // that may; starts at mmFirstWriteStamp(), so a record made where a
    // freed one lay never answers a stamp the freed one had.
    uint64_t writeStamp;
    // Where the tracking tables hold it, so that a free clears those entries
    // without scanning every table: words of the table's id and the slot,
    // each claimed once (0 = free); trackedOverflow once they ran out.
    uint64_t trackedAt[MM_TRACKED_PLACES];
    uint32_t trackedOverflow;
    // Handed out as a name or a file descriptor: another API or process may
    // write it with commands of its own, which move no stamp here.
    uint32_t exported;
};

// The memory manager's record of a client resource: the allocations made for
// it, and the word that names it to the kernel (or to the allocation manager,
// whose resource ids start at 1). A zeroed record is a resource without
// allocations.
struct __SvcResource {
    uint32_t resourceWord;
    CIL2_LINKLIST_NODE allocations;  // circular list of __SvcAllocation::link
};

// ---------------------------------------------------------------------------
// Argument records of the memory manager.

// One entry of an allocation request (48 bytes).
struct MMARG_ALLOC_ENTRY {
    uint32_t firstWord;  // handed to the kernel (bit 0: return the descriptor's 64-bit word)
    uint64_t word;
    MM_ALLOCATION_DESC* desc;
    uint32_t word24;            // the descriptor's size
    __SvcAllocation* existing;  // already made, or null; the new record comes back here
};

enum : uint32_t {
    MM_ALLOC_FLAG_RESERVED = 0x1,  // MMARG_ALLOC::flags: place in reserved video memory when there is some
};

// Allocation request; handed to the kernel through __svcCreateAllocation.
struct MMARG_ALLOC {
    __SvcResource* resource;  // may be null
    uint64_t privateData;     // handed to the kernel unchanged
    uint32_t privateSize;     // handed to the kernel unchanged
    uint32_t count;
    MMARG_ALLOC_ENTRY* entries;
    uint32_t flags;      // MM_ALLOC_FLAG_*
    uint32_t forcePool;  // non-zero: never from the allocation manager's pools
};

// Free request: every allocation of a resource, or a list of allocations.
struct MMARG_FREE {
    __SvcResource* resource;  // null: free the list
    uint32_t count;
    __SvcAllocation** allocations;
};

// Lock flags byte L of MMARG_LOCK. The allocation manager reads bits 2, 3
// and 7; the service layer turns the others into its map request.
enum : uint8_t {
    MM_LOCK_L_NO_WAIT = 0x04,      // busy: fail with CORE_ERR_STILL_BUSY rather than wait
    MM_LOCK_L_ACCEPT_BUSY = 0x08,  // busy: map anyway
    MM_LOCK_L_SYNC = 0x10,         // a plain lock (mmSync_v7q, chip-layer locks)
    MM_LOCK_L_REPLACE = 0x80,      // the lock may replace the allocation
};
// Byte M: bit 0 drops a replaced piece at once instead of after the next flush.
constexpr uint8_t MM_LOCK_M_FREE_AT_ONCE = 0x01;

struct MMARG_LOCK {
    __SvcAllocation* allocation;
    uint64_t cpuAddress;  // out
    uint32_t replaced;    // out: the lock gave the allocation new memory (new id)
    uint8_t flagsL;
    uint8_t flagsM;
};

struct MMARG_UNLOCK {
    uint32_t count;
    __SvcAllocation** allocations;
};

// A resource free deferred to the engine's next flush (tag "DVYI"): it sits
// on the engine's single-free list until cmFlush unlinks it, hands `request`
// to mmFree and releases the record. The resource's allocations move into the
// record's own resource, so the client may drop its resource record at once.
// An allocation whose own free is deferred is threaded on the engine's
// batch-free list by its `link`.
struct MM_DEFERRED_FREE {
    CIL2_LINKLIST_NODE link;
    MMARG_FREE request;  // request.resource == &resource
    __SvcResource resource;
};

// Both deferred-free lists are circular around the engine block's head; a
// zeroed head is an empty list.
inline bool mmDeferredListEmpty(const CIL2_LINKLIST_NODE* head) { return head->next == nullptr || head->next == head; }
inline MM_DEFERRED_FREE* mmDeferredFreeOf(CIL2_LINKLIST_NODE* node) {
    return reinterpret_cast<MM_DEFERRED_FREE*>(node);
}
inline __SvcAllocation* mmAllocationOf(CIL2_LINKLIST_NODE* node) { return reinterpret_cast<__SvcAllocation*>(node); }

// ---------------------------------------------------------------------------
// Shared with the chip layer.

// The 8 bytes of private data every chip-layer allocation hands the kernel
// hold this marker (resources without their own private data use it too).
constexpr uint64_t MM_PRIVATE_DATA_MARKER = 0x37514D56u;  // "VMQ7" in memory order

// Fence callbacks of the chip layer handed to mmInitalize.
typedef uint32_t (*MM_V7Q_FENCE_CALLBACK)(CIL2Server_v7q* server, void* arg);
struct MM_V7Q_FENCE_CALLBACKS {
    MM_V7Q_FENCE_CALLBACK createFence;
    MM_V7Q_FENCE_CALLBACK sendFence;
    MM_V7Q_FENCE_CALLBACK isFenceBack;
    MM_V7Q_FENCE_CALLBACK getCurrentFence;
    MM_V7Q_FENCE_CALLBACK destroyFence;
};

// First tracking-table index of each patch-slot kind (mmInitSlotID_v7q).
constexpr uint32_t MM_SLOT_KINDS = 111;
extern "C" uint32_t SlotBase[MM_SLOT_KINDS];
// Entries of a tracking table that holds every slot of every kind.
constexpr uint32_t MM_TRACKED_SLOTS = 1676;

extern "C" {

// ---- Memory manager. Statuses: 0 or a negative status word.

// Creates the allocations of every entry that has no record yet; the new
// records come back in the entries. At most QV_MAX_ALLOCATIONS_PER_CALL
// entries (more: CORE_ERR_REFUSED).
CORE_STATUS mmAlloc(__ServiceRec* service, MMARG_ALLOC* arg);
// Frees, or defers to the next flush of the engine what an engine's
// unsubmitted buffer still names. 0 when nothing was destroyed.
CORE_STATUS mmFree(__ServiceRec* service, MMARG_FREE* arg);
// mmFree of what a deferred free holds: its allocations left the tracking
// tables when the free was asked for (no writer names a freed allocation
// again), so they are not looked for there once more.
CORE_STATUS mmFreeDeferred(__ServiceRec* service, MMARG_FREE* arg);
// A holder besides the owner: while it holds, a free of the allocation (of
// its resource or of the allocation alone) only gives back one reference. A
// resource freed meanwhile no longer lists the allocation, so the last
// holder's release destroys it. The release answers CORE_ERR_FAILED for an
// allocation nobody holds that a resource still owns.
void mmTakeReference(__SvcAllocation* allocation);
// The write stamp a new allocation record starts at: a range of 2^32 of its
// own, apart from every other record's of the process.
uint64_t mmFirstWriteStamp(void);
CORE_STATUS mmReleaseReference(__ServiceRec* service, __SvcAllocation* allocation);
CORE_STATUS mmLock(__ServiceRec* service, MMARG_LOCK* arg);
CORE_STATUS mmUnlock(__ServiceRec* service, MMARG_UNLOCK* arg);
CORE_STATUS mmWaitAllocationIdle(__ServiceRec* service, const __SvcWaitAllocationIdleInfoRec* arg);

// Gives the service's device an allocation manager; 1, or 0 on failure.
int mmCreateAllocationManager(__ServiceRec* service);
void mmDestroyAllocationManager(__ServiceRec* service);

// Fences through the client's hooks (engine id = engine + 40 x list slot).
// mmSendFence returns what the send-fence hook returns (0 without a hook).
uint32_t mmSendFence(__ServiceRec* service, uint64_t value, uint32_t** writePos, uint32_t engineId,
                     uint32_t contentWord);
uint64_t mmGetCurrentFence(void* service, uint32_t engineId);
// Records the flush's fence value on a pooled allocation (others need none).
void mmSaveFenceID(__ServiceRec* service, __SvcAllocation* allocation, uint64_t value, uint32_t engineId,
                   uint32_t allocationId);
// The device now active on an engine, as the service record's callback
// (activeDeviceHook) answers; without one the record itself.
void* mmGetActiveDevice(void* record, uint32_t engineId);

uint32_t mmGetKMHandle(const __SvcAllocation* allocation);
// A record for a buffer another owner created, known by its kernel handle
// (tag "DVYI"): commands may name it and it may be locked; null when the
// handle names no buffer on the service's device. mmCloseSharedAllocation
// gives the record back once no unsubmitted command names it, and leaves
// the buffer to its owner.
__SvcAllocation* mmOpenSharedAllocation(__ServiceRec* service, uint32_t hKernel);
void mmCloseSharedAllocation(__SvcAllocation* allocation);
uint64_t mmGetReservedPhyAddr(const __SvcAllocation* allocation);
uint64_t mmGetAllocationPhysicalAddress(const __SvcAllocation* allocation);
uint32_t mmGetAllocationRTHandle(__ServiceRec* service, const __SvcAllocation* allocation, uint32_t unused);
// Interface escape 44 for the allocation's kernel handle: *a = its first
// output word (0 when the escape fails), *b = the base offset. The escape's
// status.
CORE_STATUS mmGetAllocationPatchInfo(__ServiceRec* service, const __SvcAllocation* allocation, uint32_t* a,
                                     uint32_t* b);

// Hooks of a memory-manager back end this platform does not have: each does
// nothing and returns 0.
CORE_STATUS mmInitalize(__ServiceRec* service, const MM_V7Q_FENCE_CALLBACKS* callbacks, CIL2Server_v7q* server);
CORE_STATUS mmInitalizeDc(__ServiceRec* service);
CORE_STATUS mmDestroy(__ServiceRec* service);
CORE_STATUS mmDestroyDc(__ServiceRec* service);
CORE_STATUS mmMap(__ServiceRec* service, void* arg);
CORE_STATUS mmUnMap(__ServiceRec* service, void* arg);
CORE_STATUS mmSync(__ServiceRec* service, void* arg);
CORE_STATUS mmRegisterEvent(__ServiceRec* service, void* arg);
CORE_STATUS mmUpdateEvent(__ServiceRec* service, void* arg);
CORE_STATUS mmRemoveEvent(__ServiceRec* service, void* arg);

// ---- Command words the chip layer patches.

void mmInitSlotID_v7q(void);
// Merges a GPU address into a command dword by command kind.
uint32_t program_allocation_v7q_helper(uint32_t dword, uint32_t kind, uint64_t address);

}  // extern "C"
