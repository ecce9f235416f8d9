// The allocation manager: sub-allocates small GPU allocations out of larger
// pool allocations so that the kernel sees few, large objects.
//
// Each pool is one kernel allocation whose address range a fence heap
// manages: a freed piece becomes reusable only once every engine that used
// it has passed the fence recorded at the flush that last named it. Pools are
// grouped in rings by kind (memory attributes and priority); a request that
// fits no pool of its kind packs the ring, then adds a pool. A discarding
// lock of a busy piece gets a fresh piece instead of waiting (a replacement
// chain, dropped once the newest piece's fence is saved). The manager also
// keeps a list of resources with their allocations.
//
// Road: the memory manager calls the mmi* glue (mm_pool.cpp) inside the
// manager's critical section; am_manager.cpp holds the manager and its
// pools, am_allocation.cpp allocation and destruction, am_lock.cpp locks,
// maps and waits, am_resource.cpp the resource list. The am operations take
// no lock of their own.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/services/kinterface.h"
#include "core/services/os.h"
#include "core/services/suballoc_fence_heap.h"
#include "core/services/suballoc_memory_array.h"
#include "core/services/utl_array_list.h"
#include "core/services/utl_link_list.h"

struct __ServiceRec;
struct MMARG_ALLOC;
struct MMARG_FREE;
struct MMARG_LOCK;
struct MMARG_UNLOCK;

// Pool kinds: 0-7 by memory attributes and priority, 8 the reserved video
// memory, 9 no pool (a kernel allocation of its own).
constexpr uint32_t AM_POOL_KINDS = 9;
constexpr uint32_t AM_KIND_RESERVED = 8;
constexpr uint32_t AM_KIND_UNMANAGED = 9;

constexpr uint32_t AM_MIN_POOL_SIZE = 0x4000;
constexpr uint32_t AM_MAX_POOL_SIZE = 0x400000;  // larger requests get an allocation of their own
constexpr uint32_t AM_POOL_GRANULARITY = 4096;
constexpr uint32_t AM_MAX_LIST = 51;  // allocations per destroy request

// Lock flags (AM_LOCK_ARG::flags; the memory manager's lock byte L as is).
enum : uint8_t {
    AM_LOCK_NO_WAIT = 0x04,
    AM_LOCK_ACCEPT_BUSY = 0x08,
    AM_LOCK_DISCARD = 0x80,  // the lock may replace the allocation
};
constexpr uint8_t AM_LOCK2_FREE_AT_ONCE = 0x01;  // AM_LOCK_ARG::flags2
constexpr uint8_t AM_POOL_LOCK_FLAGS = 0x0C;     // pools map without waiting: their pieces carry their own fences

// ---- Kernel side: how the manager gets and maps its kernel allocations.
// Context is the manager's context. Each returns 0 or a negative status.
struct AM_KM_LOCK {
    uint32_t hAllocation;  // in; out: the handle now standing for the allocation
    uint32_t flags;        // AM_LOCK_* (pools: AM_POOL_LOCK_FLAGS)
    uint64_t cpuAddress;   // out
};
struct AM_KM_OPERATIONS {
    // A descriptor for a pool of the given kind and size, like the request
    // that made the pool necessary.
    using CreateAllocationDescFn = CORE_STATUS(void* context, uint32_t kind, uint32_t size,
                                               const MM_ALLOCATION_DESC* request, MM_ALLOCATION_DESC* out);
    CreateAllocationDescFn* createAllocationDesc;
    CORE_STATUS (*createAllocation)(void* context, MM_ALLOCATION_DESC* desc, uint32_t* hAllocation);
    CORE_STATUS (*destroyAllocation)(void* context, uint32_t hAllocation);
    CORE_STATUS (*lockAllocation)(void* context, AM_KM_LOCK* lock);
    CORE_STATUS (*unlockAllocation)(void* context, uint32_t hAllocation);
    // Optional (null: pools of kinds 5 and 6 are not kept, unmanaged
    // allocations cannot be mapped or synchronised).
    CORE_STATUS (*mapAllocation)(void* context, AM_KM_LOCK* lock);
    CORE_STATUS (*unmapAllocation)(void* context, uint32_t hAllocation);
    CORE_STATUS (*syncAllocation)(void* context, uint32_t hAllocation);
};

struct AM_CREATE_ARG {
    AM_KM_OPERATIONS operations;
    PFN_UTL_FENCE_VALUE fenceValue;  // handed to every fence heap
    PFN_UTL_ACTIVE_DEVICE activeDevice;
    uint64_t reservedBase;  // reserved video-memory range (size 0: none)
    uint32_t reservedSize;
    uint64_t reservedGpuAddress;
};

// ---- Records.

// One pool allocation (tag "DVY ").
struct AM_ALLOCATION_POOL {
    CIL2_LINKLIST_NODE ring;
    UTL_FENCE_HEAP* heap;
    uint32_t kind;
    uint32_t size;
    uint32_t hAllocation;  // the pool's kernel allocation (0 for the reserved pool)
    uint32_t mapCount;
    uint64_t cpuBase;  // while mapped
    uint32_t mapCount2;
    uint64_t mapWords[2];
    int32_t positions[8];  // kernel-list positions, shared by every piece of the pool
    uint64_t gpuAddress;
};

// Replacement count and the descriptor as requested, shared by a node and
// the nodes that replaced it.
struct AM_DESC_COPY {
    uint32_t replacements;
    uint32_t reserved;
    MM_ALLOCATION_DESC desc;
};

// One allocation: an element of the manager's node list, id = its index.
struct AM_ALLOCATION_NODE {
    UTL_ARRAYLIST_LINK links;
    uint32_t kind;
    uint32_t hAllocation;  // the pool's kernel handle, or its own for kind 9
    uint32_t offset;       // inside the pool allocation
    uint32_t lockCount;
    uint64_t cpuAddress;  // while locked
    UTL_FENCE_HEAP_PIECE* piece;
    AM_ALLOCATION_POOL* pool;
    uint32_t mapCount;
    uint32_t size;
    uint32_t alignment;
    int32_t resource;          // 0 = none
    int32_t resourcePosition;  // entry in the resource's list
    AM_DESC_COPY* descCopy;
    int32_t nextInChain;  // the node it replaced, 0 = end
};

// One resource: an element of the manager's resource list.
struct AM_RESOURCE {
    UTL_ARRAYLIST_LINK links;
    UTL_ARRAYLIST* allocations;  // elements AM_RESOURCE_ENTRY
};
struct AM_RESOURCE_ENTRY {
    UTL_ARRAYLIST_LINK links;
    int32_t id;
};

struct AM_MANAGER {
    void* context;
    UTL_ARRAYLIST* nodes;      // index 0 reserved
    UTL_ARRAYLIST* resources;  // index 0 reserved
    UTL_MEMORY_ARRAY* descCopies;
    CIL2_LINKLIST_NODE rings[AM_POOL_KINDS];
    uint32_t ringPresent;  // bit per kind
    uint32_t largestRequest[AM_POOL_KINDS];
    OS_CRITICAL_SECTION lock;
    AM_KM_OPERATIONS operations;
    PFN_UTL_FENCE_VALUE fenceValue;
    PFN_UTL_ACTIVE_DEVICE activeDevice;
    uint64_t reservedBase;
    uint32_t reservedSize;
    uint64_t reservedGpuAddress;
    AM_ALLOCATION_POOL* reservedPool;
    uint32_t destroyCount;
    uint32_t packCalls;
};

// ---- Arguments.

enum : uint8_t {
    AM_ALLOC_UNMANAGED = 0x01,
    AM_ALLOC_RESERVED = 0x02,  // reserved video memory wanted
};

struct AM_ALLOC_ARG {
    MM_ALLOCATION_DESC* desc;     // its GPU address is filled in
    int32_t id;                   // out
    uint32_t hAllocation;         // out
    uint32_t offset;              // out
    uint32_t poolSize;            // out
    int32_t* positions;           // out: the pool's kernel-list positions, or null
    uint32_t reserved;            // out: placed in reserved memory
    uint64_t reservedGpuAddress;  // out: its GPU address there
    uint8_t flags;                // AM_ALLOC_*
};

struct AM_LOCK_ARG {
    int32_t id;            // in/out: a replacing lock hands back the new node
    uint32_t hAllocation;  // out
    uint32_t offset;       // out
    int32_t* positions;    // out
    uint64_t cpuAddress;   // out
    uint32_t reserved;     // out: the piece lies in reserved memory
    uint8_t flags;         // AM_LOCK_*
    uint8_t flags2;        // AM_LOCK2_*
};

struct AM_ALLOCATION_INFO {
    uint32_t hAllocation;
    uint32_t offset;
    int32_t* positions;
};

extern "C" {

// ---- Manager. Statuses: 0 or a negative status word.
CORE_STATUS amCreateAllocationManager(void* context, const AM_CREATE_ARG* arg, AM_MANAGER** manager);
void amDestroyAllocationManager(void* context, AM_MANAGER* manager);
// Every 64th call packs the pools of kinds 0-4.
void amPackAllocation(void* context, AM_MANAGER* manager);
uint32_t amiGetAllocationPoolIndex(const AM_MANAGER* manager, const MM_ALLOCATION_DESC* desc, uint8_t flags);
// Releases the pieces whose fences have passed; destroys pools left empty.
void amiPackAllocationPool(void* context, AM_MANAGER* manager, uint32_t kind);

// ---- Allocations.
CORE_STATUS amCreateAllocation(void* context, AM_MANAGER* manager, AM_ALLOC_ARG* arg);
CORE_STATUS amDestroyAllocation(void* context, AM_MANAGER* manager, int32_t id);
void amSaveFenceID(void* context, AM_MANAGER* manager, int32_t id, uint64_t value, uint32_t engine);
void amSaveFenceIDGDI(void* context, AM_MANAGER* manager, int32_t id, uint64_t value);
CORE_STATUS amGetAllocationInfo(AM_MANAGER* manager, int32_t id, AM_ALLOCATION_INFO* info);
uint32_t amGetAllocationSize(AM_MANAGER* manager, int32_t id);
uint32_t amIsAllocationUnManaged(AM_MANAGER* manager, int32_t id);

// ---- Locks. CORE_ERR_STILL_BUSY: busy and not allowed to wait, too many
// replacements, or a wait of about 30 s that did not end.
CORE_STATUS amLockAllocation(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg);
CORE_STATUS amUnlockAllocation(void* context, AM_MANAGER* manager, int32_t id);
CORE_STATUS amMapAllocation(void* context, AM_MANAGER* manager, AM_LOCK_ARG* arg);
CORE_STATUS amUnMapAllocation(void* context, AM_MANAGER* manager, int32_t id);
CORE_STATUS amSyncAllocation(void* context, AM_MANAGER* manager, int32_t id);

// ---- Resources.
CORE_STATUS amCreateResource(void* context, AM_MANAGER* manager, int32_t* id);
CORE_STATUS amAddAllocationToResource(void* context, AM_MANAGER* manager, int32_t resource, int32_t id);
CORE_STATUS amRemoveAllocationFromResource(void* context, AM_MANAGER* manager, int32_t resource, int32_t id);
// *count in: room in ids; out: the allocations (CORE_ERR_OUT_OF_MEMORY when
// there is not room for all, *count then tells how many).
CORE_STATUS amGetAllocationListInResource(void* context, AM_MANAGER* manager, int32_t resource, uint32_t* count,
                                          int32_t* ids);
int32_t amGetResourceForAllocation(AM_MANAGER* manager, int32_t id);
// CORE_ERR_FAILED while the resource still holds allocations.
CORE_STATUS amDestroyResource(void* context, AM_MANAGER* manager, int32_t resource);

// ---- Memory-manager glue: allocation requests of a device that has a
// manager, each inside the manager's critical section.
struct MM_AM_CREATE_RESULT {
    struct Entry {
        int32_t id;
        uint32_t hAllocation;
        uint32_t offset;
        int32_t* positions;
        uint32_t reserved;
        uint64_t reservedGpuAddress;
    } entries[AM_MAX_LIST];
    uint32_t resource;  // the manager's resource id of the request's resource
};
struct MM_AM_LOCK_RESULT {
    uint32_t id;
    uint64_t cpuAddress;
};
CORE_STATUS mmiCreateAmAllocation(__ServiceRec* service, const MMARG_ALLOC* alloc, MM_AM_CREATE_RESULT* ret);
// A resource (every allocation the manager lists for it) or a list of ids.
CORE_STATUS mmiDestroyAmAllocation(__ServiceRec* service, uint32_t resource, uint32_t count, const uint32_t* ids);
CORE_STATUS mmiLockAmAllocation(__ServiceRec* service, MMARG_LOCK* lock, MM_AM_LOCK_RESULT* ret);
CORE_STATUS mmiUnlockAmAllocation(__ServiceRec* service, const MMARG_UNLOCK* unlock);

}  // extern "C"
