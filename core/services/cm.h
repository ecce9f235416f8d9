// The command manager: per-engine command buffers of a service record, their
// allocation, patch and sync lists, reservations, split points and the flush
// that closes and submits them.
//
// A command writer reserves space on the current engine (cmGetSpace), writes
// dwords, registers every GPU address dword it wrote (cmAddAllocation) and
// commits what it wrote (cmReleaseSpace). The kernel patches the real
// addresses in at submission, from the patch list. cmFlush closes every engine
// that holds commands (client trailer, fence, closing commands, end marker,
// length), submits it and starts a fresh buffer, carrying entries of an
// unfinished reservation over into it.
//
// Everything hanging off a service record is used from one thread at a time.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct __ServiceRec;
struct __SvcAllocation;

// One allocation-list entry of an engine block (entry 0 is never used).
struct __SvcAllocListEntry {
    __SvcAllocation* allocation;
    uint32_t id;
    uint32_t reserved;
    int32_t* kernelPositions;  // the allocation's cached kernel-list positions
    uint64_t reserved2;
};
static_assert(sizeof(__SvcAllocListEntry) == 32, "svcCreateContext sizes the list by entries of 32 bytes");

// One entry of the allocation-tracking table, indexed by patch slot.
struct __SvcTrackedAllocation {
    __SvcAllocation* allocation;
    uint64_t offset;
    uint64_t reserved;
};

// The allocation an entry holds. A free on another thread (through another
// context of a share group) clears the entries naming its allocation in
// every installed table while the owner writes its own, so the field is
// only read and written as a whole word; the owner alone touches the rest.
inline __SvcAllocation* cmTrackedAllocation(const __SvcTrackedAllocation& entry) {
    return __atomic_load_n(&entry.allocation, __ATOMIC_RELAXED);
}

// Allocation tracking of one engine: which allocation each patch slot holds,
// so that unchanged state need not be re-emitted. The client sets up the
// table; the need-full-address flags tell it when a fresh buffer needs every
// address written again.
struct CIL2_AllocationState {
    __SvcTrackedAllocation* table;  // set up by the client
    uint32_t tableSize;
    uint32_t enabled;
    uint32_t needFullAddress3D;
    uint32_t needFullAddressCs;
    uint32_t id;  // given by cmSetAllocationTable while the table is installed, else 0
};

// Registration of one GPU address dword written into the command stream.
struct CMARG_ADDALLOCATION {
    __SvcAllocation* allocation;  // null only for cmFreeSlot
    uint8_t flags;                // CM_ALLOCATION_*
    uint32_t slot;                // low 24 bits index the tracking table; all 32 bits go to the kernel
    uint32_t kind;                // patch kind word, handed to the kernel unchanged
    uint64_t offset;              // inside the allocation, or CM_NO_OFFSET
    void* location;               // the address dword in the command stream
};
enum : uint8_t {
    CM_ALLOCATION_WRITE = 0x01,  // the commands write the allocation
};
constexpr uint64_t CM_NO_OFFSET = ~uint64_t(0);
constexpr uint32_t CM_SLOT_INDEX_MASK = 0x00FFFFFFu;

// A reservation on the current engine.
struct CMARG_GETSPACE {
    int64_t dwords;          // dwords the writer will write at most
    uint32_t kernelEntries;  // kernel-list entries it may add
    uint32_t patchEntries;   // patch entries it will add
    uint32_t** writePos;     // receives the write position (null when refused)
    uint8_t flags;           // CM_SPACE_*
};
enum : uint8_t {
    // Recorded into the buffer's header when the content flag is enabled.
    CM_SPACE_CONTENT_0 = 0x02,
    CM_SPACE_CONTENT_1 = 0x08,
};

// The commit of a reservation.
struct CMARG_RELEASESPACE {
    uint32_t engine;  // handed on to a flush on release
    int64_t dwords;   // dwords written
};

// A patch entry of an unfinished reservation, carried over a flush into the
// fresh buffer (tag "DVYI", n at a time).
struct CM_SAVED_PATCH {
    uint64_t reserved;            // 0
    __SvcAllocation* allocation;  // null for a free slot
    uint32_t flags;               // CM_ALLOCATION_WRITE when the allocation was written
    uint32_t slot;
    uint32_t kind;
    uint32_t reserved2;
    uint64_t offset;   // the caller's offset, or CM_NO_OFFSET
    int32_t location;  // dwords from the committed write position
    uint32_t reserved3;
};

// Dwords every buffer keeps free for the core's closing work (fence, closing
// commands, end marker), besides the client's trailer.
constexpr uint32_t CM_CORE_RESERVE_DWORDS = 13;
// Allocations freed with one kernel call after a flush.
constexpr uint32_t CM_FREE_BATCH = 51;
// The fourth header dword carries the command length in bytes in bits 3-22,
// and with the content flag enabled the two content bits in bits 0 and 30.
constexpr uint32_t CM_HEADER_LENGTH_DWORD = 3;
constexpr uint32_t CM_HEADER_LENGTH_SHIFT = 3;
constexpr uint32_t CM_HEADER_LENGTH_MASK = 0xFFFFFu << CM_HEADER_LENGTH_SHIFT;
constexpr uint32_t CM_HEADER_CONTENT_0 = 1u << 0;
constexpr uint32_t CM_HEADER_CONTENT_1 = 1u << 30;

// Client kind whose extra hooks the flush calls (the OpenCL driver).
constexpr uint32_t CM_CLIENT_OPENCL = 0x2000;

// The engine-flush hook a simulation host installs.
typedef uint32_t (*PFN_CMODEL_FLUSH_ENGINE)(__ServiceRec* service, uint32_t engine);

extern "C" {

// ---- Process-wide switches.
extern uint32_t bFlushOnRelease;  // flush at every release
// Holds the fence counters still and marks each submission with
// QV_SUBMIT_FLAG_FENCE_HELD.
extern uint32_t g_cmHoldFenceCounters;
// Installed by a simulation host; null on hardware.
CORE_EXPORT extern PFN_CMODEL_FLUSH_ENGINE pfnCModelFlushEngine;
// The simulator's further hook words beside pfnCModelFlushEngine and
// pfnGetCModelInfo: a device's adapter gives the first, the two after it
// are cleared. Null on hardware; nothing in the core calls them.
CORE_EXPORT extern void* pCModelHookWords[3];

// ---- Engine selection and small switches.

// Bit i selects engine i for the reservations that follow; a changed
// selection flushes the previous one at the next reservation.
void cmSetGPUSelection(__ServiceRec* service, uint32_t mask);
uint32_t cmGetGPUSelection(__ServiceRec* service);
uint32_t cmGetCmdBufferSize(__ServiceRec* service, uint32_t engine);  // dwords; 0 for no such engine
void cmContentFlagEnable(__ServiceRec* service, uint32_t unused, uint32_t on);
void cmHwPatchingEnable(__ServiceRec* service, uint32_t unused, uint32_t on);
void cmClearOpenCLOnlyFlags(__ServiceRec* service);
void cmSetOpenCLOnlyFlags(__ServiceRec* service);
void cmEnableMiuDump(__ServiceRec* service);
void cmSetMiuRegTable(__ServiceRec* service, void* items, uint32_t count);
uint32_t cmPresent(__ServiceRec* service, void* arg);  // clients present themselves: 0
void cmMerge(__ServiceRec* service, void* arg);

// ---- Reservations.

// Reserves space on the current engine, flushing engines that lack room
// first. 0 with the write position; CORE_ERR_FAILED with a null position
// when no created engine is selected, the need exceeds an empty buffer, or
// the client's hook cannot open the buffer.
CORE_STATUS cmGetSpace(__ServiceRec* service, CMARG_GETSPACE* arg);
// Commits the dwords written; may flush. CORE_ERR_FAILED (nothing committed)
// when more dwords are claimed than the buffer has left.
CORE_STATUS cmReleaseSpace(__ServiceRec* service, const CMARG_RELEASESPACE* arg);
// Hands out the client's temporary command space: patch entries recorded
// meanwhile count as if it continued the buffer at the write position.
// CORE_ERR_FAILED with a null position when there is none.
CORE_STATUS cmGetTempSpace(__ServiceRec* service, CMARG_GETSPACE* arg);
CORE_STATUS cmReleaseTempSpace(__ServiceRec* service, const CMARG_RELEASESPACE* arg);
// Marks the current end of the recorded commands on the current engine.
void cmAddSplitPoint(__ServiceRec* service, uint32_t unused);

// ---- Allocation, patch and sync lists (current engine).

// Lists the allocation once per buffer and records a patch of the dword at
// the location. 0, or CORE_ERR_FAILED (nothing recorded) for a null
// allocation, a full list or a location outside the buffer.
CORE_STATUS cmAddAllocation(__ServiceRec* service, const CMARG_ADDALLOCATION* arg);
// Records a patch entry that names no allocation.
CORE_STATUS cmFreeSlot(__ServiceRec* service, const CMARG_ADDALLOCATION* arg);
// Signals the sync object with value once the commands up to location are
// done. CORE_ERR_FAILED when the sync list is full or the location is not in
// the buffer.
CORE_STATUS cmAddSyncObject2(__ServiceRec* service, uint32_t handle, void* location, uint64_t value);

// The kernel patches addresses here; hardware patching keeps no lists.
void cmAddAllocationHwPatch(__ServiceRec* service, const CMARG_ADDALLOCATION* arg);
void cmFreeSlotHwPatch(__ServiceRec* service, const CMARG_ADDALLOCATION* arg);
uint32_t cmSaveAllocationListHwPatch(__ServiceRec* service, uint32_t engine, void** out, uint32_t n);  // 0
void cmRestoreAllocationListHwPatch(__ServiceRec* service, uint32_t engine, void* saved, uint32_t n);

// Saves the engine's n patch entries past the last release (a new array in
// *out, freed by cmRestorePatchList) and rolls the lists back to the last
// release. 0 or CORE_ERR_OUT_OF_MEMORY (nothing changed).
CORE_STATUS cmSavePatchList(__ServiceRec* service, uint32_t engine, CM_SAVED_PATCH** out, uint32_t n);
// Re-adds saved entries to the engine's fresh buffer, opening it first, and
// frees the array.
void cmRestorePatchList(__ServiceRec* service, uint32_t engine, CM_SAVED_PATCH* saved, uint32_t n);

// ---- Allocation tracking.
void cmAllocationTracking(__ServiceRec* service, uint32_t unused, uint32_t on);
// Non-zero (and the flag cleared) when every address must be written again:
// a fresh buffer, or fewer than n + 1 dwords left.
uint32_t cmNeedUpdateFullAddress(__ServiceRec* service, uint32_t unused, uint32_t n);
uint32_t cmNeedUpdateFullAddressCs(__ServiceRec* service, uint32_t unused, uint32_t n);
CIL2_AllocationState* cmGetAllocationState(__ServiceRec* service);  // null without a current engine
uint32_t cmIsSameAllocation(__ServiceRec* service, const __SvcAllocation* allocation, uint32_t slot);
// Forgets the allocation in the engine's tracking table (before it is freed).
void cmClearAllocation(__ServiceRec* service, uint32_t engine, const __SvcAllocation* allocation);
// Installs the engine's tracking table (a null table removes it). Installed
// tables are known process-wide, so that a freed allocation leaves every one
// of them: objects shared between contexts are freed through whichever
// context deletes them, while another context's table may still name them.
// The table must stay installed no longer than it and the service live; it
// is emptied when installed.
void cmSetAllocationTable(__ServiceRec* service, uint32_t engine, __SvcTrackedAllocation* table, uint32_t size);
// Forgets the allocation in every installed tracking table (before its
// record is freed).
void cmForgetAllocation(const __SvcAllocation* allocation);

// Puts the allocation (or nothing) into entry index of the table and notes
// the entry in the allocation's record, which is where a free looks: every
// write of a tracking entry goes through here.
void cmTrackSlot(CIL2_AllocationState* state, uint32_t index, __SvcAllocation* allocation, uint64_t offset);

// The allocation's usage since the last submission (0 unused, 1 read, 3 written).
uint32_t cmCheckAllocationState(__ServiceRec* service, uint32_t unused, const __SvcAllocation* allocation);

// ---- Flush and submission.

// Empties an engine's buffer and lists.
void cmReset(__ServiceRec* service, uint32_t engine);
// Closes and submits every engine that holds commands (the engine argument
// does not narrow it), then runs the deferred frees. 0; CORE_ERR_FAILED when
// a submission failed or a buffer could not be closed; else a failed free's
// status.
CORE_STATUS cmFlush(__ServiceRec* service, uint32_t engine);
// Submits the engine's buffer as it stands. 0 or CORE_ERR_FAILED.
CORE_STATUS __svcRender(__ServiceRec* service, uint32_t engine);
CORE_STATUS __svcFlushEngine(__ServiceRec* service, uint32_t engine);  // not on this platform: 0
// The simulation host's engine flush, or 1 without one.
uint32_t cmCModelFlushEngine(__ServiceRec* service, uint32_t engine);

}  // extern "C"
