// Records of the service layer, the core's only road to the kernel driver:
// the device record of an opened GPU, the service record of one device
// context with its per-engine blocks, and the client hooks the command
// manager calls around each flush.
//
// The client allocates the service record zeroed, sets the engine count, the
// engines it wants, the device record and its hooks, and lets
// svcCreateContext fill the engine blocks. Everything hanging off a service
// record is used from one thread at a time.
#pragma once

#include <cstdint>

#include "core/services/cm.h"
#include "core/services/core_types.h"
#include "core/services/kinterface.h"
#include "core/services/utl_link_list.h"

struct AM_MANAGER;
struct __ServiceRec;

constexpr uint32_t SVC_MAX_ENGINES = 40;
// Engine masks are 32-bit: engines from 32 on can be counted but never
// selected or created.
constexpr uint32_t SVC_MAX_MASKED_ENGINES = 32;
constexpr uint32_t SVC_MAX_SUBDEVICES = 4;
constexpr uint32_t SVC_NAME_LENGTH = 32;

// Client kinds of __SvcCreateDeviceInfoRec.
enum : uint32_t {
    SVC_CLIENT_GL = 0x1000,
    SVC_CLIENT_OPENCL = 0x2000,  // the command manager calls the extra OpenCL hooks
    SVC_CLIENT_VIDEO = 0x8000,
};

// Context priorities of svcBindServiceGPUContext.
enum __SvcGPUContextPriorityEnum : uint32_t {
    SVC_GPU_CONTEXT_PRIORITY_HIGH = 0x3101,
    SVC_GPU_CONTEXT_PRIORITY_NORMAL = 0x3102,
    SVC_GPU_CONTEXT_PRIORITY_LOW = 0x3103,
};

// One sub-device as enumeration hands it to the client.
struct __SvcEnumSubDeviceInfoRec {
    int32_t index;
    uint32_t reserved;              // 0
    char name[SVC_NAME_LENGTH];     // empty
    char pciName[SVC_NAME_LENGTH];  // "%04x:%02x:%02x.%d", or empty for a device given by fd
};

// The device record of one opened GPU (cleared by svcDestroyDevice). Clients
// embed it at the head of their own device records; the reserved words are
// theirs.
struct __SvcDeviceInfoRec {
    uint32_t deviceIndex;
    uint32_t created;     // 1 once svcCreateDevice succeeded
    uint32_t clientKind;  // SVC_CLIENT_*
    uint32_t kernelDeviceValid;
    uint32_t hDevice;  // kernel device handle
    uint64_t reserved0;
    uint32_t adapterWord;  // the adapter information's word at byte 120
    uint64_t reserved1[2];
    char pciName[SVC_NAME_LENGTH + 1];
    int32_t fd;             // render node
    uint32_t openedByCore;  // the core opened fd and closes it
    uint64_t reserved2;
    AM_MANAGER* allocationManager;  // set by mmCreateAllocationManager
    uint32_t reserved3;
    QV_BUFMGR* hBufmgr;
};

// What the client asks svcCreateDevice for.
struct __SvcCreateDeviceInfoRec {
    uint32_t clientKind;  // SVC_CLIENT_*
    uint32_t deviceIndex;
    char name[SVC_NAME_LENGTH];
    char pciName[SVC_NAME_LENGTH];  // names the sysfs folder when fd is -1
    __SvcDeviceInfoRec* device;     // filled
    QV_ADAPTER_INFO* adapterInfo;   // filled by the kernel
    int32_t fd;                     // -1: the core opens the device's render node
};

// Capacities of an engine block's buffers and lists.
constexpr uint32_t SVC_CMD_BUFFER_DWORDS = 0x4000;
constexpr uint32_t SVC_KERNEL_LIST_ENTRIES = 4096;
constexpr uint32_t SVC_PATCH_LIST_ENTRIES = 16384;
constexpr uint32_t SVC_ALLOC_LIST_ENTRIES = 4096;
constexpr uint32_t SVC_SYNC_LIST_ENTRIES = 256;

// One engine of a service record: its kernel context, command buffer and
// lists. svcCreateContext sets it up; the command manager owns it afterwards.
struct __SvcEngineRec {
    uint32_t hContext;  // kernel context
    uint32_t* cmdBuffer;
    uint32_t* writePos;
    uint32_t sizeInDW;
    uint32_t spaceLeftInDW;
    uint32_t requestedInDW;  // dwords asked for by the last reservation

    QV_ALLOCATION_LIST_ENTRY* kernelList;  // entry 0 is never used
    uint32_t kernelListCapacity;
    uint32_t kernelListCount;
    uint32_t kernelListFree;

    QV_PATCH_ENTRY* patchList;
    uint32_t patchListCapacity;
    uint32_t patchListCount;
    uint32_t patchListFree;

    __SvcAllocListEntry* allocList;  // entry 0 is never used
    uint32_t allocListCount;
    uint32_t* patchAllocIndex;  // allocation-list index of each patch entry

    QV_SYNC_ENTRY* syncList;
    uint32_t syncListCapacity;
    uint32_t syncListCount;
    uint32_t syncListFree;

    // Reservation and flush bookkeeping of the command manager.
    uint32_t* patchBase;  // where patch offsets are measured from
    uint32_t committedKernelCount;
    uint32_t committedPatchCount;
    uint32_t dwordsInBuffer;
    uint32_t opened;  // the open hook has written the buffer's header
    void* tempSpace;  // set by the client
    uint32_t tempSpaceInUse;
    uint32_t splitPoint;
    uint32_t contentWord[2];
    uint32_t openCLOnly;
    CIL2_LINKLIST_NODE singleFreeList;  // resource frees deferred to after submission
    CIL2_LINKLIST_NODE batchFreeList;   // allocation frees deferred and batched
    uint32_t otherEngineCount;          // engines selected together with this one
    uint32_t otherEngines[SVC_MAX_ENGINES - 1];
    void* miuRegTable;
    uint32_t miuRegCount;
    uint32_t miuDump;
    CIL2_AllocationState tracking;
    void* client;  // the client's per-engine record
    uint32_t endWord;
};

// Open or close request handed to the client's buffer hook.
struct __SvcCmdBufferHookRec {
    uint32_t kind;    // 0 open, 1 close
    uint64_t dwords;  // in: space left; out: dwords written
    uint64_t writePos;
};

// Client hooks of the command manager.
typedef uint64_t (*SVC_CURRENT_FENCE_HOOK)(__ServiceRec* service, void* fenceRecord, uint32_t engineId);
typedef uint32_t (*SVC_SEND_FENCE_HOOK)(__ServiceRec* service, void* fenceRecord, uint64_t value, uint32_t zero,
                                        uint32_t contentWord, uint32_t** writePos);
typedef uint32_t (*SVC_BUFFER_HOOK)(__ServiceRec* service, __SvcCmdBufferHookRec* rec);  // 0 = failure
// Called (null, null) for the dwords each buffer keeps for the client's
// trailer, and (client context, write position) to write that trailer.
typedef uint32_t (*SVC_RESERVE_HOOK)(void* clientContext, uint32_t** writePos);
typedef void (*SVC_SERVICE_HOOK)(__ServiceRec* service);
// The record that now stands for the engine's device; the fence heaps skip
// fence values saved for a device the engine no longer belongs to.
typedef void* (*SVC_ACTIVE_DEVICE_HOOK)(__ServiceRec* service, uint32_t engine);
// Resets one engine's command buffer for a client that keeps per-engine
// records of its own beside the buffer (the video layer sizes its allocation
// lists there); without one the client takes cmReset.
typedef void (*SVC_ENGINE_RESET_HOOK)(__ServiceRec* service, uint32_t engine);

// The service record of one device context (allocated zeroed by the client).
struct __ServiceRec {
    uint32_t listSlot;      // 0-3: slot of the cached list positions; larger: search
    uint32_t singleEngine;  // priority selection always takes the default engine
    uint32_t engineCount;   // at most SVC_MAX_ENGINES
    uint32_t engineMask;    // in: engines wanted (0 = all); out: engines created
    __SvcEngineRec engine[SVC_MAX_ENGINES];
    uint32_t defaultEngine;
    uint32_t highPriorityEngine;
    uint32_t selectedMask;
    uint32_t lastSelectedMask;
    uint32_t currentEngine;
    uint32_t clearedByCreate[2];

    void* clientContext;  // handed to the client hooks
    void* fenceRecord[SVC_MAX_ENGINES];
    uint64_t fenceCounter[SVC_MAX_ENGINES];

    SVC_CURRENT_FENCE_HOOK currentFenceHook;
    SVC_SEND_FENCE_HOOK sendFenceHook;
    SVC_BUFFER_HOOK bufferHook;
    SVC_RESERVE_HOOK reserveHook;
    SVC_SERVICE_HOOK preSubmitHook;
    SVC_SERVICE_HOOK openCLHook[3];           // client kind 0x2000: before the header is finished, two after the reset
    SVC_ACTIVE_DEVICE_HOOK activeDeviceHook;  // null: the record itself stays the device
    SVC_ENGINE_RESET_HOOK engineResetHook;    // null: cmReset
    uint32_t hwPatching;
    uint32_t contentFlag;
    uint32_t insideReservation;

    __SvcDeviceInfoRec* device;
};

// Helpers shared by the service layer's units. Each tolerates a record that
// is missing its device or names an engine it does not have.
namespace svc {

inline __SvcDeviceInfoRec* device(const __ServiceRec* service) { return service ? service->device : nullptr; }

inline uint32_t engineBit(uint32_t engine) { return engine < SVC_MAX_MASKED_ENGINES ? 1u << engine : 0u; }

// Kernel context of the current engine (0 when the index is out of range).
inline uint32_t currentContext(const __ServiceRec* service) {
    return service->currentEngine < SVC_MAX_ENGINES ? service->engine[service->currentEngine].hContext : 0;
}

}  // namespace svc
