// The root of the OpenCL runtime: its settings, the one platform, one device
// per GPU with its core state, the values the device queries answer and the
// table of device operations.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/chip/hwm_query.h"
#include "core/chip/mm_chip.h"
#include "core/services/apm_user_setting.h"
#include "core/services/svc_service.h"
#include "opencl/cl_objects.h"

struct RM_RESOURCE_V7Q;
struct RM_CLEAR_ARG_V7Q;
struct RM_VIEW_V7Q;
struct RMARG_CALC_V7Q;
struct RM_PREALLOC_PACKED_INFO_V7Q;

// Read once at platform start-up, read without locks afterwards.
struct ClrtSettings {
    uint32_t vmiMode;              // "QVDW_OCL_VMI"
    uint32_t dumpCommandData;      // "QVDW_Dump_Command_Data"
    char chipImageDumpPath[4096];  // "QVSZ_ChipImage_Command_Dump_Path"
    uint64_t maxWorkGroupSize;     // "QVDW_OCL_MAX_WORK_GROUP_SIZE"; 0 means 512
    uint32_t fenceOverride;        // every GPU fence counts as reached
};

// Chip variants the device version and compiler target follow.
enum : uint32_t {
    CLRT_CHIP_VARIANT_1 = 1,
    CLRT_CHIP_VARIANT_2 = 2,
    CLRT_CHIP_VARIANT_3 = 3,
    CLRT_CHIP_VARIANT_4 = 4,
};

// The device side of a command queue, or of a device's internal queue. Each
// owns a core server over a service context of its own, so each has its own
// command buffers, allocation lists and kernel contexts.
constexpr uint32_t CLRT_COMPUTE_STATE1_DWORDS = 16;
constexpr uint32_t CLRT_COMPUTE_STATE2_DWORDS = 19;
constexpr uint32_t CLRT_LAST_THREAD_GROUP_VALUES = 5;
constexpr uint32_t CLRT_REG_WRITE_BYTES = 1024;

// The client record of one engine: the first engine's points at an array of
// entries of three 64-bit words; the others stay empty.
struct ClrtEngineRecord {
    uint64_t (*entries)[3];
    uint32_t count;
};

// A profiled event waiting for its submission (one reference on its handle).
struct ClrtPendingEvent {
    ClObjectHandle* event;
    ClrtPendingEvent* next;
};

// A wait the GPU keeps for an event of another command (of this queue or
// another), still pending when it was queued: the queue's command at
// `sequence` and those after it run once that command has. One internal
// reference on the event, let go of once the queue's work is seen done.
struct ClrtCrossWait {
    ClObjectHandle* event;
    uint64_t sequence;
    ClrtCrossWait* next;
};

// A staging resource over host memory whose transfer the GPU may not have
// carried out yet (a command behind a wait it has not passed): it goes once
// the queue fence reaches the value written after the transfer.
struct ClDeviceMem;
// A read's staging is GPU memory of its own: its rows (staging offset,
// host offset, bytes) go to the host memory then, before it goes.
struct ClrtPendingImageRead;
struct ClrtPendingStaging {
    ClDeviceMem* record;
    uint64_t fenceValue;
    ClrtPendingStaging* next;
    uint8_t* host;
    uint64_t (*rows)[3];
    uint64_t rowCount;
    // A read of an image: its staging is an image resource (record null).
    ClrtPendingImageRead* image;
    // Host memory under a write's staging that goes with it (the memory a
    // mapping owned, written back by its unmap).
    void* release;
};
// The staging of an image read: a resource of the region's shape in memory
// the CPU can map, whose layers (one subresource each) and depth slices go
// row by row to the host memory at the caller's pitches.
struct ClrtResourceBlock;
struct ClrtPendingImageRead {
    ClrtResourceBlock* block;
    uint64_t rowBytes, rowPitch, slicePitch;
    uint32_t height, depth, layers;
};

// The queue fence: 8 bytes of GPU memory the fence-write packet stores a
// 64-bit value into, and its CPU mapping (null while unmapped).
struct ClrtFence {
    MM_ALLOCATION_V7Q allocation;
    volatile uint64_t* cpu;
};

struct ClDeviceMem;
// The buffers a kernel that enqueues kernels binds: the enqueue buffer the
// GPU records child launches in, the profiling buffer of their time stamps
// and the offset buffer that places each kernel's records.
enum : uint32_t {
    CLRT_ENQUEUE_BUFFER = 0,
    CLRT_PROFILING_BUFFER = 1,
    CLRT_OFFSET_BUFFER = 2,
    CLRT_QUEUE_BUFFERS = 3,
};

struct ClDeviceQueue {
    ClCommandQueue* clQueue;  // null for the internal queue
    ClDeviceCore* core;
    __ServiceRec* service;
    CIL2Server_v7q* server;
    int32_t contextId;                  // of the hardware-context buffer; -1 without one
    MM_ALLOCATION_V7Q hwContextBuffer;  // 48 KiB, only when the queue drives the 3D pipe
    uint32_t hwContextRegistered;       // the kernel knows the buffer by contextId
    uint32_t computeState[CLRT_COMPUTE_STATE1_DWORDS];
    uint32_t computeState2[CLRT_COMPUTE_STATE2_DWORDS];
    uint64_t computeState2Tail;     // dwords 16 and 17 of block 2
    uint32_t computeState2Last;     // dword 18
    UTIL_CFG3D_SETTING appSetting;  // handed to the server; left zero
    uint64_t* appPatch;             // {server's patch data, 0}
    ClrtEngineRecord engineRecords[SVC_MAX_ENGINES];
    HWM_QUERY_V7Q* queries[2];
    MM_ALLOCATION_V7Q scratch;
    uint32_t scratchBytesPerItem;
    uint32_t scratchLevel;
    uint32_t scratchDwordsPerItem;
    uint32_t scratchSlotSize;
    uint32_t scratchSlotCount;
    uint32_t scratchWaves;
    uint32_t inOrder;    // 1 unless the queue runs out of order
    uint32_t profiling;  // 1 when profiling is on
    uint32_t pendingCount;
    ClrtPendingEvent* pendingEvents;
    MM_ALLOCATION_V7Q borderColour[2];
    int32_t lastThreadGroup[CLRT_LAST_THREAD_GROUP_VALUES];
    ClrtFence fence;
    uint8_t regWrites[CLRT_REG_WRITE_BYTES];
    uint8_t* regWriteCursor;
    uint64_t fenceCount;  // last value asked of the queue fence
    ClrtPendingStaging* pendingStaging;
    uint32_t health;  // 0 normal, 2 failed
    // Commands bracketed on the queue so far, and the first of them that a
    // user event set to an error holds up (0: none). The commands ahead of
    // that one ran: they keep the status their fences give when it fails.
    uint64_t commandSequence;
    uint64_t failedFrom;
    // The GPU-side waits of the queue's commands on other commands' events.
    ClrtCrossWait* crossWaits;
    // Submissions of the queue's kernel contexts the GPU stopped on a fault,
    // as the kernel last counted them; a new one fails the queue and makes
    // its finish answer CL_OUT_OF_RESOURCES.
    uint64_t faultsSeen;
    uint32_t faulted;
    int32_t slot;
    uint32_t initWord;  // 1 from creation until the server's first state is written
    uint32_t serverUp;  // InitServer_v7q succeeded
    // What each dispatch on the queue leaves for the next: the kernel last
    // dispatched (and its handle's generation), a full re-emission asked
    // for, the private memory bound, the last thread pattern, the internal
    // fence of the last dispatch, the state words a fresh command buffer
    // gets again, the 3D mode's sampler and texture slot bases, the
    // high-priority-ring word (bit 0 marks the dispatch packet), the word
    // the player command keeps for the packet, and the scratch slot factor
    // (8, 4 or 2) and size code of the private memory.
    ClObjectHandle* lastKernel;
    uint32_t lastKernelGeneration;
    uint32_t reloadKernel;
    uint64_t privateMemSize;
    uint32_t lastPattern;
    uint64_t savedFenceValue;
    uint32_t savedState[16];
    uint32_t samplerBase;
    uint32_t textureBase;
    uint32_t highPriorityRing;
    uint32_t dispatchWord;
    uint32_t scratchFactor;
    uint32_t scratchSizeCode;
    uint64_t scratchBytes;  // of the scratch allocation
    // Made by the first parent dispatched on the queue, kept for the next
    // ones and for their replayed children; freed with the queue.
    ClDeviceMem* queueBuffers[CLRT_QUEUE_BUFFERS];
};

constexpr uint32_t CLRT_QUEUE_FAILED = 2;

// The device memory of a memory object on one device: a header with the
// chip layer's resource right behind it (a sub-buffer names its parent's).
enum : uint8_t {
    CLRT_MEM_A_RUNTIME = 0x01,  // made by the runtime's buffer requests
    CLRT_MEM_A_IMAGE = 0x40,
    CLRT_MEM_A_KERNEL = 0x80,
};
enum : uint8_t {
    CLRT_MEM_HOST_VISIBLE = 0x01,
    CLRT_MEM_WRAPS = 0x02,  // the resource is caller memory (staging)
    CLRT_MEM_ALLOC_HOST = 0x04,
    CLRT_MEM_COPY_HOST = 0x08,
    CLRT_MEM_HOST_WRITE_ONLY = 0x10,
    CLRT_MEM_HOST_READ_ONLY = 0x20,
    CLRT_MEM_PRIVATE = 0x40,
};
// The driver-private memory flag.
constexpr uint64_t CLRT_MEM_PRIVATE_FLAG = 1ull << 21;
enum : uint32_t {
    CLRT_MEM_STAGING = 0,
    CLRT_MEM_GPU = 1,
    CLRT_MEM_HOST = 2,  // host-visible memory
};
struct ClDeviceMem {
    RM_RESOURCE_V7Q* resource;
    uint64_t offset;  // of the object in the resource (a sub-buffer's origin)
    uint64_t size;
    uint8_t flagsA;
    uint8_t flagsB;
    uint32_t valid;
    uint32_t kind;
    void* hostPtr;
    ClDeviceMem* viewOf;  // when set, locks and transfers use its resource
    void* shuffledShadow;
    void* textureTwin;
    void* owned[2];
    ClMemObject* aliasOf;  // the SVM allocation whose memory this record views (one internal reference)
    // A GL buffer while acquired: the reference its memory's import took on
    // this device's file (0 when none).
    uint32_t glImportHandle;
};

// A CPU lock of a record's resource: 1 read, 2 write; the mark flag sets
// `valid` once the lock succeeded (dropped in virtual-machine mode).
enum : uint32_t {
    CLRT_LOCK_READ = 0x1,
    CLRT_LOCK_WRITE = 0x2,
    CLRT_LOCK_MARK_VALID = 0x8,
};
struct ClrtLockRequest {
    ClDeviceMem* record;
    uint32_t flags;
    uint8_t* cpu;  // out
};

// The device side of an event. A command's event has two fences the GPU
// writes when it reaches the command (startTarget) and when the command's
// work is done (endTarget); an internal fence record uses only the end one.
// For a user event, waitingQueue is the last queue whose wait list held it
// (one internal reference on its handle).
constexpr uint32_t CLRT_PROFILING_QUERIES = 3;  // submit, start, end
// A kernel sync object: its handle, its GPU address (0: the kernel gave
// none), the last value signalled and the count of signals.
struct ClrtSyncRecord {
    uint32_t handle;
    uint64_t gpuAddress;
    uint64_t value;
    uint32_t counter;
};
// A user event's state on one device of its context: the queue its sync
// objects live on (the device's internal queue), the two objects, and the
// kernel-side wait a command queue started on one of them.
struct ClrtUserEventEntry {
    ClDeviceQueue* queue;
    ClrtSyncRecord* sync[2];
    uint32_t waitPending;
    uint32_t waitSyncIndex;
};
struct ClDeviceEvent {
    ClDeviceQueue* queue;
    ClrtFence startFence;
    ClrtFence endFence;
    uint64_t startTarget;
    uint64_t endTarget;
    uint64_t* profilingTimes;  // GPU ticks: queued, submitted, started, ended
    HWM_QUERY_V7Q* profilingQueries[CLRT_PROFILING_QUERIES];
    // Kernel sync objects; the second is signalled when the command ends.
    // Either may be missing when the kernel would not make it.
    ClrtSyncRecord* syncObjects[2];
    // User events: one entry per device of the context, and the number of
    // devices whose sync objects exist.
    ClrtUserEventEntry* userEntries;
    uint32_t syncDeviceCount;
    ClCommandQueue* waitingQueue;
    // Set once the end fence's packet is in the queue's commands: a command
    // that never got that far has nothing to wait for.
    uint32_t endWritten;
    // A command: its place among its queue's commands. A user event: the
    // place of the first command of its waiting queue that waits on it.
    uint64_t sequence;
};

// What an event's completion can be waited for by: kind 1 when a kernel sync
// object is described (its handle, counter, GPU address and value), else 0;
// always the end fence (its target, allocation and CPU address). The caller
// frees it with free().
struct ClrtEventFenceInfo {
    uint32_t kind;
    uint32_t syncHandle;
    uint32_t syncCounter;
    uint64_t syncGpuAddress;
    uint64_t syncValue;
    uint64_t endTarget;
    void* endFenceAllocation;
    uint64_t endFenceCpu;
};

// Internal fence records: a completion marker other work puts into a queue
// and waits for. Create (null when memory or the fence cannot be had),
// signal (the fence write into the queue's commands), wait (returns at once
// for null, a reached fence or a failed queue; else submits and polls),
// destroy.
extern "C" {
ClDeviceEvent* clrtCreateInternalFence(ClDeviceQueue* queue);
int clrtSignalInternalFence(ClDeviceEvent* record);
void clrtWaitInternalFence(ClDeviceEvent* record);
void clrtDestroyInternalFence(ClDeviceEvent* record);
}

// The least a command record carries to ask for its context's device queue.
struct ClCommandRecord {
    ClContext* context;
    uint32_t deviceIndex;
    ClDeviceQueue* deviceQueue;
};

extern "C" {

extern ClrtSettings g_clrtSettings;
extern ClPlatform g_clPlatform;

// 1 on success (also without a GPU), 0 when memory runs out.
int clrtPlatformInit(int32_t processId);
int clrtPlatformFini(void);
int clrtIsVmiMode(void);
void clrtReadRegistryOptions(void);
// Reads "Player_<pid>.txt" from the current directory into forceOclTo3D.
void clrtReadPlayerFile(ClDevice* device);
// The Player file's first line that sets the force-to-3D switch: 1 and the
// value (-1, 0 or 1), or 0 when no line does. Lines are read in pieces of
// at most 64 bytes.
int clrtParsePlayerFile(FILE* file, int32_t* value);

// 0, -2 when the core cannot open the GPU, -6 when memory runs out; 0 at
// once when the device is already open.
cl_int clrtDeviceCreate(ClDevice* device, const char* name, const char* pciName, int32_t subDeviceIndex);
cl_int clrtDeviceDestroy(ClDevice* device);
void clrtInstallDeviceOps(ClDevice* device);
uint32_t clrtGetChipVariant(const ClDeviceCore* core);
void clrtInitDeviceExtensions(ClDevice* device);
void clrtInitDeviceInfo(ClDevice* device, const ClDeviceCore* core);
void clrtSelectImageFormatTable(const ClDeviceCore* core);
int clrtSameAdapter(const ClDevice* a, const ClDevice* b);
// The bytes of an adapter description that name the adapter.
constexpr size_t CLRT_ADAPTER_INFO_BYTES = 240;
// A context's private copy of a platform device for GL sharing: the device
// record with a core of its own; the core still names the platform's device
// (whose core keeps the queue slots).
struct ClrtContextDevice {
    ClDevice device;
    ClDeviceCore core;
};
uint32_t clrtGetGpuClock(ClDevice* device);
// The GPU information value of the clock (MHz / 2).
uint32_t clrtQueryGpuInfo(ClDevice* device);

// The device side of a command queue; queue null makes the device's
// internal queue. -6 when no queue slot or no memory is left.
cl_int clrtCreateDeviceQueue(ClDevice* device, ClCommandQueue* queue, ClDeviceQueue** out);
void clrtDestroyDeviceQueue(ClDevice* device, ClCommandQueue* queue, ClDeviceQueue* deviceQueue);
// The lowest free queue slot of the device, now taken; -1 when all are.
int32_t clrtAllocQueueSlot(ClDeviceCore* core);
void clrtFreeQueueSlot(ClDeviceCore* core, int32_t slot);

// A queue's service context (kernel contexts, command buffers, the hooks
// below) and its server; 1 or 0. A failed server creation leaves what it got
// to clrtDestroyServer.
int clrtCreateServiceContext(ClDevice* device, ClDeviceQueue* queue, int32_t slot);
void clrtDestroyServiceContext(ClDeviceQueue* queue);
int clrtCreateServer(ClDeviceQueue* queue);
void clrtDestroyServer(ClDeviceQueue* queue);
// The GPU queries of a queue (null when none can be made).
HWM_QUERY_V7Q* clrtQueryCreate(ClDeviceQueue* queue);
void clrtQueryDestroy(ClDeviceQueue* queue, HWM_QUERY_V7Q* query);
int clrtQueryEnd(ClDeviceQueue* queue, HWM_QUERY_V7Q* query);
uint64_t clrtQueryGetData(ClDeviceQueue* queue, HWM_QUERY_V7Q* query);

// The queue fence: made mapped (1 or 0), its value, whether it holds at
// least target (always, with the fence override), and the packet that has
// the GPU store value into it: into the caller's space at *pos (advanced),
// or into space of its own when pos is null (1 or 0).
int clrtCreateFence(ClDeviceQueue* queue);
void clrtDestroyFence(ClDeviceQueue* queue);
// A fence of 8 bytes the GPU writes on the server (mapped once unless the
// pool settings map at every read), and its release.
int clrtCreateFenceRecord(CIL2Server_v7q* server, ClrtFence* fence);
void clrtDestroyFenceRecord(CIL2Server_v7q* server, ClrtFence* fence);
uint64_t clrtReadFence(CIL2Server_v7q* server, ClrtFence* fence);
int clrtFenceReached(CIL2Server_v7q* server, ClrtFence* fence, uint64_t target);
int clrtWriteFenceValue(CIL2Server_v7q* server, ClrtFence* fence, uint64_t value, uint32_t selector, uint32_t** pos);
// Dwords of that packet: header, address low and high, value low and high.
constexpr uint32_t CLRT_FENCE_PACKET_DWORDS = 5;
constexpr uint32_t CLRT_FENCE_PACKET_VALUE_DWORD = 3;
// Submits what the queue holds; 0 when the kernel refused it (the queue is
// then failed).
int clrtFlushAndWait(ClDeviceQueue* queue);
// A pipe flush and an internal fence with its wait.
int clrtQueueBarrier(ClDeviceQueue* queue);
// Reads the fence until it holds target, sleeping between reads after the
// first few; the one wait every fence of the runtime goes through.
void clrtSpinUntilFenceReached(CIL2Server_v7q* server, ClrtFence* fence, uint64_t target);
// The next fence value into the queue (1; 0 when there is no room for the
// packet, which fails the queue), and the wait until the GPU wrote it (a
// failed queue writes a barrier instead and does not wait).
int clrtQueueEmitFence(ClDeviceQueue* queue);
// A staging resource whose transfer is in the queue's commands: destroyed at
// once when the queue fails, else kept until the fence written after it is
// reached (clrtReclaimStagingBuffers). `release` (or null) is host memory
// under the staging that is freed with it.
void clrtRetireStagingBuffer(ClDeviceQueue* queue, ClDeviceMem* staging, void* release);
// A read's staging in GPU memory of its own (no host memory under it), and
// its retirement with the rows that go to the host memory once the read is
// done (`rows` is taken over; on failure everything is freed and the read
// is waited for and copied at once).
ClDeviceMem* clrtCreateReadStagingBuffer(ClDeviceQueue* queue, uint64_t length);
void clrtRetireReadStaging(ClDeviceQueue* queue, ClDeviceMem* staging, void* host, uint64_t (*rows)[3],
                           uint64_t rowCount);
// The same for a read of an image into staging of its own (`read` and its
// block are taken over).
void clrtRetireImageReadStaging(ClDeviceQueue* queue, ClrtPendingImageRead* read, void* host);
// Destroys the kept staging resources whose transfers are done (all of them
// with `all`, once the queue's work is finished or abandoned).
void clrtReclaimStagingBuffers(ClDeviceQueue* queue, int all);
void clrtQueueWaitFence(ClDeviceQueue* queue);
// The queue's GPU-side waits on other commands: a wait on a command that a
// failed queue will never run fails this queue from the waiting command on
// (1 when the queue is failed, by that or before); once the queue's work
// is seen done the waits are let go of.
int clrtQueueCheckWaitedQueues(ClDeviceQueue* queue);
void clrtReleaseCrossWaits(ClDeviceQueue* queue);
cl_int clrtFlush(ClCommandQueue* queue);
cl_int clrtFinish(ClCommandQueue* queue);

// Request kinds of the buffer hook, as the core's command buffers call it.
enum : uint32_t {
    CLRT_HOOK_OPEN = 0,         // a command buffer opens: its opening words
    CLRT_HOOK_END_OF_DRAW = 1,  // a buffer is closed for submission
    CLRT_HOOK_SIZE_QUERY = 2,   // entries of an engine's client record: one per slot the core tracks
};
uint32_t clrtHookAllocation(__ServiceRec* service, __SvcCmdBufferHookRec* request);
// Writes one pad dword on a compute queue; the core's buffers do not call it.
void clrtHookInsertPadDword(__ServiceRec* service, uint32_t engine);
void clrtHookStampSubmitTime(__ServiceRec* service);
void clrtHookMarkSubmitted(__ServiceRec* service);
void clrtHookQueueAfterSubmit(__ServiceRec* service);
// A profiled event waits for its submission (one reference held), and the
// list let go of without a submission.
cl_int clrtQueuePendingEvent(ClDeviceQueue* queue, ClObjectHandle* event);
void clrtDropPendingEvents(ClDeviceQueue* queue);

// The two compute-state blocks a compute-only queue writes at creation;
// debugWord is the server word only the chip layer's debug scripts set.
void clrtWriteComputeState(uint32_t* block1, uint32_t* block2, uint32_t debugWord);

// The private memory a dispatch needs for bytesPerItem per work-item;
// clusterMask holds three 4-bit cluster groups. Zero bytes give an empty
// layout (no buffer); -5 when a work-item needs more than the largest level.
struct ClrtScratchLayout {
    uint32_t level;
    uint32_t dwordsPerItem;
    uint32_t waves;
    uint32_t slotSize;
    uint32_t slotCount;
    uint64_t totalBytes;  // rounded up to 64 bytes
};
cl_int clrtScratchLayout(uint32_t bytesPerItem, uint32_t threadMode, uint32_t clusterMask, int vmMode,
                         ClrtScratchLayout* out);
// The queue's private memory for bytesPerItem per work-item (a buffer
// already large enough is kept): 0, -5 past the largest level, -6 when the
// buffer cannot be made.
cl_int clrtAllocScratch(ClDeviceQueue* queue, uint32_t bytesPerItem, uint32_t threadMode);

// Device operations of contexts and queues.
cl_int clrtCreateContext(ClContext* context, uint32_t deviceIndex);
cl_int clrtDestroyContext(ClContext* context, uint32_t deviceIndex);
cl_int clrtCreateCommandQueue(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue);
cl_int clrtDestroyCommandQueue(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue);
cl_int clrtSetCommandQueueProperty(ClCommandQueue* queue, cl_command_queue_properties properties, cl_bool enable);
cl_int clrtGetContextDeviceQueue(ClCommandRecord* record);

// Device operations of events.
cl_int clrtCreateEvent(ClContext* context, uint32_t deviceIndex, ClEvent* event);
cl_int clrtCreateUserEvent(ClContext* context, uint32_t deviceIndex, ClEvent* event);
cl_int clrtDestroyEvent(ClContext* context, uint32_t deviceIndex, ClEvent* event);
cl_int clrtUpdateEventStatus(ClEvent* event);
cl_int clrtFinishEvent(ClEvent* event);
cl_int clrtWaitForEvent(cl_event event);
cl_int clrtGetEventProfilingInfo(ClEvent* event, cl_profiling_info param, cl_ulong* value);
cl_int clrtEnqueueMarker(ClCommandQueue* queue, ClEvent* event);
cl_int clrtEnqueueWaitForEvents(ClCommandQueue* queue, cl_uint count, const cl_event* list);
cl_int clrtEnqueueBarrier(ClCommandQueue* queue);
void* clrtGetEventFenceInfo(cl_event handle);
// Kernel sync objects: creation and destruction (-59 when the kernel
// refuses), a signal (from the GPU with a GPU address, else after the
// queue's commands are submitted) and a wait without time-out (-59 when the
// kernel reports a failure).
cl_int clrtCreateSyncObject(ClDeviceQueue* queue, ClrtSyncRecord** out);
cl_int clrtDestroySyncObject(ClDeviceQueue* queue, ClrtSyncRecord* record);
cl_int clrtSignalSyncObject(ClDeviceQueue* queue, ClrtSyncRecord* record);
// The signal of a command's end sync object carried by the submission that
// holds `location` (a dword of the command's own packets): the kernel sets
// the value when the GPU runs that submission, however long a GPU-side wait
// holds it. -59 when the submission's sync list is full.
cl_int clrtListSyncSignal(ClDeviceQueue* queue, ClrtSyncRecord* record, uint32_t* location);
cl_int clrtWaitSyncObject(ClDeviceQueue* queue, const ClrtSyncRecord* record);
// The GPU's signal of a kernel fence at address with value, after a pipe
// flush; 0 when the command space cannot be had.
int clrtWriteFenceSignal(ClDeviceQueue* queue, uint64_t address, uint64_t value);
cl_int clrtEnqueueBarrierWithWaitList(ClCommandQueue* queue, cl_uint count, const cl_event* list, ClEvent* event);
cl_int clrtSetUserEventStatus(ClEvent* event, uint32_t deviceIndex);
cl_int clrtSetEventCallback(cl_event event);
// At the unload: lets every callback thread end (those still waiting for a
// status stop looking) and waits until none runs. The API mutex is free.
void clrtStopCallbackThreads(void);
// The GPU clock in ticks (0 until the GPU-information escape is built), and
// ticks in nanoseconds rounded up to the timer resolution.
uint64_t clrtQueryGpuTimestamp(ClDevice* device);
uint64_t clrtTicksToNs(const ClDevice* device, uint64_t ticks);

// Image formats. The driver numbers the formats it knows 0 to 91; 92 is no
// format. The map gives each index its hardware surface format (0 for none);
// platform start-up publishes it for the chip variants that have one.
constexpr uint32_t CLRT_NO_IMAGE_FORMAT = 92;
constexpr uint32_t CLRT_IMAGE_FORMAT_INDICES = 93;
extern const uint32_t* g_clrtHardwareFormatMap;
uint32_t clrtImageFormatToIndex(const cl_image_format* format);
cl_int clrtGetSupportedImageFormats(ClContext* context, uint32_t deviceIndex, cl_mem_flags flags,
                                    cl_mem_object_type imageType, cl_uint capacity, cl_image_format* formats,
                                    cl_uint* count);
// 1 or 0.
cl_int clrtIsImageFormatSupported(ClContext* context, uint32_t deviceIndex, cl_mem_flags flags,
                                  cl_mem_object_type imageType, const cl_image_format* format);
// 1, or 0 when the pair list names an index twice.
int clrtInitHardwareFormatMap(void);
// Float to half (toward zero, finite values saturate), and to n-bit signed
// and unsigned normalised integers (nearest, ties to even).
uint16_t clrtFloatToHalf(float x);
uint32_t clrtFloatToSnorm(uint32_t bits, float x);
uint32_t clrtFloatToUnorm(uint32_t bits, float x);
// The format under which a blit keeps an image's bits, and the format of an
// unordered-access view over a resource of the given format.
uint32_t clrtBitExactCopyFormat(uint32_t format);
uint32_t clrtUavViewFormat(uint32_t format);
// The view dimension of a memory-object type bit; 0 for none.
uint32_t clrtViewDimension(uint32_t memObjectTypeBit);
// The value and channel-write mask of the clear that fills the resource with
// a colour (four words, floats or integers as the format reads them).
void clrtPackFillValue(const RM_RESOURCE_V7Q* resource, uint64_t enableRG, uint64_t enableBA, const uint32_t colour[4],
                       RM_CLEAR_ARG_V7Q* clear);

// The values of a kernel's binding that shape its work-groups: thread mode
// (0: 32 work-items a thread, 1: 64), pattern mode, hand-written code flag
// and code size in bytes.
struct ClrtThreadShape {
    uint32_t threadMode;
    uint32_t patternMode;
    uint32_t euAsm;
    uint32_t binarySize;
};

// Work-group shape: 32 or 64 work-items a thread; the thread pattern (0 to
// 3) for a local size; the threads a group of that pattern takes; the local
// size the driver picks (left as it is for shapes without one); the local
// size x written for a dispatch; the sub-group queries (-30 for others).
uint32_t clrtThreadWidth(uint32_t threadMode);
uint32_t clrtChooseThreadPattern(const ClrtThreadShape* shape, const uint64_t local[3]);
uint32_t clrtThreadsPerGroup(const uint64_t local[3], uint32_t pattern, uint32_t threadMode);
void clrtDefaultLocalSize(const ClrtThreadShape* shape, size_t local[3]);
uint64_t clrtDispatchLocalSizeX(const ClrtThreadShape* shape, bool localSizeGiven, bool usesBarrier, uint64_t globalX,
                                uint64_t localX);
cl_int clrtSubGroupInfo(const ClrtThreadShape* shape, uint64_t param, const size_t* inputs, uint32_t inputCount,
                        cl_ulong* value);
cl_int clrtChooseLocalWorkSize(ClCommandQueue* queue, ClKernel* kernel, size_t localSizes[3]);
cl_int clrtGetKernelSubGroupInfo(ClKernel* kernel, uint32_t entryIndex, cl_kernel_sub_group_info param,
                                 const size_t* inputs, uint32_t inputCount, cl_ulong* value);

// The device storage of memory objects: buffers get their device memory;
// images and pipes are refused.
cl_int clrtCreateMemObject(ClContext* context, uint32_t devicePosition, ClMemObject* mem);
cl_int clrtDestroyMemObject(ClContext* context, uint32_t deviceIndex, ClMemObject* mem);

// Buffer device memory: the resource of a record (which is replaced by the
// enlarged one; 0, -4 or -6), staging records over caller memory, CPU
// locks (1 or 0), GPU copies (0, or -5 past 32-bit offsets, -6).
cl_int clrtCreateResourceForMem(CIL2Server_v7q* server, ClDeviceMem** record);
// A host-visible buffer of the runtime's own (printf, queue and variable
// storage) of exactly `bytes`: 0, or the creation's status with nothing made.
cl_int clrtCreateRuntimeBuffer(CIL2Server_v7q* server, uint64_t bytes, ClDeviceMem** out);
ClDeviceMem* clrtCreateStagingBuffer(ClDeviceQueue* queue, uint64_t length, const void* memory);
void clrtDestroyStagingBuffer(ClDeviceQueue* queue, ClDeviceMem* record);
int clrtLockResource(CIL2Server_v7q* server, ClrtLockRequest* request);
void clrtUnlockResource(CIL2Server_v7q* server, ClrtLockRequest* request);
cl_int clrtBufferBlt(CIL2Server_v7q* server, RM_RESOURCE_V7Q* source, RM_RESOURCE_V7Q* destination,
                     uint64_t sourceOffset, uint64_t destinationOffset, uint64_t length);
void clrtDestroyDeviceMem(CIL2Server_v7q* server, ClDeviceMem* record);
cl_int clrtCreateBufferResource(ClContext* context, uint32_t position, ClMemObject* mem);
void clrtDestroyBufferResource(ClContext* context, uint32_t position, ClMemObject* mem);
// The record of a buffer made from a GL buffer: no resource until the GL
// object is acquired, which attaches the GL buffer's own.
cl_int clrtCreateFromGLBuffer(ClContext* context, uint32_t position, ClMemObject* mem);
// A GL buffer's acquire takes the GL side's resource as the record's; its
// release forgets it.
cl_int clrtAcquireGLBuffer(ClCommandQueue* queue, ClMemObject* mem);
cl_int clrtReleaseGLBuffer(ClCommandQueue* queue, ClMemObject* mem);

// Pipes: a ring buffer per pipe and device, entered in the context's
// pipe-information buffer (16-byte entries {maximum packets + 1, 0}, as many
// as the device has pipe arguments). A pipe past those entries is refused
// with -5 before anything is made.
constexpr uint32_t CLRT_PIPE_INFO_ENTRY_BYTES = 16;
struct ClDevicePipe {
    RM_RESOURCE_V7Q* resource;  // right behind the record
    uint64_t bufferSize;        // packet size x (maximum packets + 1)
    uint32_t index;
    void* unused;
    void* uav;  // made by the first dispatch that binds the pipe
};
ClDeviceMem* clrtCreatePipeInfoBuffer(ClDeviceQueue* queue, uint32_t entries);
cl_int clrtCreatePipe(ClContext* context, uint32_t position, ClMemObject* mem);
void clrtDestroyPipe(ClContext* context, uint32_t position, ClMemObject* mem);

// A resource block: the list head and the pointer to the chip resource
// that sits right behind it, in one allocation.
struct ClrtResourceBlock {
    ClrtResourceBlock* next;
    ClrtResourceBlock* prev;
    RM_RESOURCE_V7Q* resource;
};
// Bytes of a block for the request: the chip layer's resource and the head.
uint32_t clrtResourceBlockSize(CIL2Server_v7q* server, const RMARG_CALC_V7Q* calc);
// A zeroed block for the request, or null; its resource is not made yet.
ClrtResourceBlock* clrtAllocResourceBlock(CIL2Server_v7q* server, const RMARG_CALC_V7Q* calc);
// Destroys the block's resource, then frees the block.
void clrtDestroyResourceBlock(CIL2Server_v7q* server, ClrtResourceBlock* block);

// The texture twin of a buffer on one device (`ClDeviceMem::textureTwin`):
// a linear texture the chip layer lays out like the buffer's bytes, under a
// head of its own, and the views a dispatch reads or writes it through,
// each made on first use. The type a kernel asks for gives the view's image
// type and the texture's dimension; a twin asked for with another format,
// type, row length or height is made again.
enum : uint32_t {
    CLRT_TWIN_2D = 1,
    CLRT_TWIN_3D = 2,
    CLRT_TWIN_2D_ARRAY = 3,
};
struct ClrtTextureTwin {
    ClrtResourceBlock block;  // its resource is the texture
    RM_VIEW_V7Q* srv;
    RM_VIEW_V7Q* uav;
    uint32_t format;  // hardware format
    uint32_t type;
    uint32_t rowBytes;
    uint32_t rows;
};
// The twin of d with the view asked for: 0, -4 when the chip layer refuses
// the texture or its view, -5 for a type, format or size no texture takes,
// -6 without memory.
cl_int clrtCreateTextureFromBuffer(CIL2Server_v7q* server, ClDeviceMem* d, uint32_t format, uint32_t type,
                                   uint32_t width, uint32_t height, ClrtTextureTwin** out);
cl_int clrtCreateUavFromBuffer(CIL2Server_v7q* server, ClDeviceMem* d, uint32_t format, uint32_t type, uint32_t width,
                               uint32_t height, uint32_t ffc, uint32_t l2, ClrtTextureTwin** out);
// CPU copies between the buffer (from its offset in its resource) and its
// twin; nothing without a twin.
cl_int clrtSyncTextureFromBuffer(CIL2Server_v7q* server, ClDeviceMem* d);
cl_int clrtSyncTextureToBuffer(CIL2Server_v7q* server, ClDeviceMem* d);
void clrtDestroyTextureTwin(CIL2Server_v7q* server, ClDeviceMem* d);

// The shuffled shadow of a buffer on one device (`ClDeviceMem::
// shuffledShadow`): rows of rowBytes bytes taken in groups of groupRows
// (64 for tall groups, else 32), each group stored column by column in
// elements of elementBytes (4 for wide elements, else 2); groupRows x
// groups x rowBytes bytes of host-visible memory. Kept while the three
// stay; the sync copies the buffer's bytes (from its offset) into the
// shadow or back on the CPU (-6 when either does not lock).
struct ClrtShuffledShadow {
    ClDeviceMem* memory;
    uint32_t rowBytes;
    uint32_t elementBytes;
    uint32_t groupRows;
};
cl_int clrtPrepareShuffledShadow(CIL2Server_v7q* server, ClDeviceMem* d, uint32_t rowBytes, int wideElements,
                                 int tallGroups, ClrtShuffledShadow** out);
cl_int clrtSyncShuffledShadow(CIL2Server_v7q* server, ClDeviceMem* d, int toShadow);
void clrtDestroyShuffledShadow(CIL2Server_v7q* server, ClDeviceMem* d);
// The shape of a staging resource over host memory.
struct ClrtStagingShape {
    uint32_t dimension;
    uint32_t format;
    uint32_t width, height, depth;
    uint32_t mips, layers;
};
// A system-pool resource over the host memory the subresources' packed infos
// name (mips x layers of them, level first); null when it cannot be made,
// with *error CL_OUT_OF_HOST_MEMORY for the block, else
// CL_MEM_OBJECT_ALLOCATION_FAILURE.
ClrtResourceBlock* clrtCreateHostStaging(CIL2Server_v7q* server, const ClrtStagingShape& shape,
                                         RM_PREALLOC_PACKED_INFO_V7Q* infos, int32_t* error);

// The render-target views of one level of one layer, one per depth slice.
struct ClrtRtvList {
    uint32_t width, height, depth;
    uint32_t reserved;
    uint32_t format;  // 92 as made
    RM_VIEW_V7Q** views;
};

// An image's storage on one device: its resource, the view kernels read it
// through, the render-target views fills clear, and the view a dispatch
// writes it through (made by the first dispatch that binds it).
struct ClDeviceImage {
    ClrtResourceBlock* resource;
    RM_VIEW_V7Q* srv;
    RM_VIEW_V7Q* extraViews[4];  // no operation sets them
    void* writableTwin;          // no operation makes one
    ClrtRtvList** rtvLists;      // per layer, one entry per mip level
    ClDeviceEvent* fence;        // internal fence record: creation waits for it after the upload
    RM_VIEW_V7Q* uav;
    // An image over a shared buffer's descriptor: the reference the import
    // took (0 when the descriptor named no buffer), and the record its
    // resource's memory is named by while it lives.
    uint32_t importHandle;
    __SvcAllocation* importedAllocation;
};

// Opening a shared buffer by its kernel handle for a resource made over it.
struct __SvcOpenResourceInfoRec;
struct ClrtSharedOpen {
    uint32_t handle;                 // in
    __SvcOpenResourceInfoRec* info;  // out: the buffer's description, freed by clrtFreeSharedOpen
    __SvcAllocation* allocation;     // out: closed with mmCloseSharedAllocation once no resource uses it
};
// 1 with both outputs set, or 0 (nothing held) when the handle names no
// buffer this device can open.
int clrtImportSharedResource(__ServiceRec* service, ClrtSharedOpen* request);
void clrtFreeSharedOpen(__ServiceRec* service, ClrtSharedOpen* request);
ClDeviceImage* clrtDeviceImageOf(const ClMemObject* image, uint32_t position);
cl_int clrtCreateImage(ClContext* context, uint32_t position, ClMemObject* image);
void clrtDestroyImage(ClContext* context, uint32_t position, ClMemObject* image);
// An image's render-target view lists, per layer and level, empty: 1, or 0
// (nothing left) when memory runs out.
int clrtAllocRtvLists(ClDeviceImage* record, const ClMemObject* image);
void clrtFreeRtvLists(ClDeviceImage* record, const ClMemObject* image);

// CL/GL sharing of textures and renderbuffers: their device records, the
// acquire that views the GL object's own resource and the release that
// drops the views (never the GL resource). Buffers go to the buffer code.
cl_int clrtCreateFromGLTexture(ClContext* context, uint32_t position, ClMemObject* image);
cl_int clrtCreateFromGLRenderbuffer(ClContext* context, uint32_t position, ClMemObject* image);
cl_int clrtAcquireGLObjects(ClCommandQueue* queue, cl_uint count, const cl_mem* objects, cl_uint numEvents,
                            const cl_event* waitList, ClEvent* event);
cl_int clrtReleaseGLObjects(ClCommandQueue* queue, cl_uint count, const cl_mem* objects, cl_uint numEvents,
                            const cl_event* waitList, ClEvent* event);
// The views of a GL image and the head over GL's resource; the record is
// left zeroed but for its view lists of a texture.
void clrtReleaseGLImageViews(ClDeviceImage* record, const ClMemObject* image);
RM_VIEW_V7Q* clrtCreateRenderTargetView(CIL2Server_v7q* server, ClrtResourceBlock* block, uint32_t format,
                                        uint32_t layer, uint32_t level, uint32_t firstSlice, uint32_t sliceCount,
                                        uint32_t lastWord);
RM_VIEW_V7Q* clrtCreateShaderResourceView(CIL2Server_v7q* server, ClrtResourceBlock* block, uint32_t format,
                                          uint32_t typeBit, uint32_t layers, uint32_t mipCount, RM_VIEW_V7Q* reuse,
                                          uint32_t spansArray);

// Image transfers: every data move is a blit between the image's resource
// and a staging resource over host memory, inside the command bracket.
cl_int clrtReadImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                     const size_t* region, size_t rowPitch, size_t slicePitch, void* host, cl_uint numEvents,
                     const cl_event* waitList, ClEvent* event);
cl_int clrtWriteImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                      const size_t* region, size_t rowPitch, size_t slicePitch, const void* host, cl_uint numEvents,
                      const cl_event* waitList, ClEvent* event);
cl_int clrtCopyImage(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination, const size_t* sourceOrigin,
                     const size_t* destinationOrigin, const size_t* region, cl_uint numEvents, const cl_event* waitList,
                     ClEvent* event);
cl_int clrtCopyImageToBuffer(ClCommandQueue* queue, ClMemObject* image, ClMemObject* buffer, const size_t* origin,
                             const size_t* region, size_t offset, size_t size, cl_uint numEvents,
                             const cl_event* waitList, ClEvent* event);
cl_int clrtCopyBufferToImage(ClCommandQueue* queue, ClMemObject* buffer, ClMemObject* image, size_t offset, size_t size,
                             const size_t* origin, const size_t* region, cl_uint numEvents, const cl_event* waitList,
                             ClEvent* event);
// A copy between the image's region and the buffer's rows (rowPitch apart
// from `offset`, 3D slices and 1D-array layers slicePitch apart), toBuffer
// 1 from the image, 0 into it: the 2D engine's row copies, queued on the GPU
// in the queue's order (nothing waits on the host). A row pitch of 0 copies
// nothing.
cl_int clrtCopyImageBufferRows(ClCommandQueue* queue, ClMemObject* image, ClMemObject* buffer, const size_t* origin,
                               const size_t* region, size_t offset, size_t rowPitch, size_t slicePitch, int toBuffer,
                               cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtMapImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, cl_map_flags flags,
                    const size_t* origin, const size_t* region, size_t* rowPitch, size_t* slicePitch, cl_uint numEvents,
                    const cl_event* waitList, ClEvent* event, void** mapped, void** deviceMapping);
cl_int clrtUnmapImage(ClCommandQueue* queue, ClMemObject* image, void* mapped, cl_uint numEvents,
                      const cl_event* waitList, ClEvent* event);
// Memory the image's mappings on the device at position own, given back
// when the image goes with its mappings still live.
void clrtFreeOwnedImageMappings(ClMemObject* image, uint32_t position);
cl_int clrtFillImage(ClCommandQueue* queue, ClMemObject* image, const void* fillColor, const size_t* origin,
                     const size_t* region, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
// The image commands of the device table: an image made over another
// object takes that object before the command and gives back what the
// command wrote into it right after, so that the two stay one data store.
cl_int clrtSyncedReadImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                           const size_t* region, size_t rowPitch, size_t slicePitch, void* host, cl_uint numEvents,
                           const cl_event* waitList, ClEvent* event);
cl_int clrtSyncedWriteImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                            const size_t* region, size_t rowPitch, size_t slicePitch, const void* host,
                            cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtSyncedFillImage(ClCommandQueue* queue, ClMemObject* image, const void* fillColor, const size_t* origin,
                           const size_t* region, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtSyncedCopyImage(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination,
                           const size_t* sourceOrigin, const size_t* destinationOrigin, const size_t* region,
                           cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtSyncedCopyImageToBuffer(ClCommandQueue* queue, ClMemObject* image, ClMemObject* buffer,
                                   const size_t* sourceOrigin, const size_t* region, size_t destinationOffset,
                                   size_t byteCount, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtSyncedCopyBufferToImage(ClCommandQueue* queue, ClMemObject* buffer, ClMemObject* image, size_t sourceOffset,
                                   size_t byteCount, const size_t* destinationOrigin, const size_t* region,
                                   cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtSyncedMapImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, cl_map_flags flags,
                          const size_t* origin, const size_t* region, size_t* rowPitch, size_t* slicePitch,
                          cl_uint numEvents, const cl_event* waitList, ClEvent* event, void** mapped,
                          void** deviceMapping);
cl_int clrtSyncedUnmapMemObject(ClCommandQueue* queue, ClMemObject* mem, void* mapped, cl_uint numEvents,
                                const cl_event* waitList, ClEvent* event);

// The bracket around every enqueued command: the wait list resolved and the
// event queued before it; after it, a blocking command waits for the queue's
// fence and an in-order queue gets a barrier.
cl_int clrtCommandBegin(ClCommandQueue* queue, ClDeviceQueue* deviceQueue, cl_bool blocking, cl_uint count,
                        const cl_event* list, ClEvent* event);
cl_int clrtCommandEnd(ClCommandQueue* queue, ClDeviceQueue* deviceQueue, cl_bool blocking, cl_uint count,
                      const cl_event* list, ClEvent* event);

// Buffer transfers.
cl_int clrtReadBuffer(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, size_t offset, size_t size,
                      void* host, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtWriteBuffer(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, size_t offset, size_t size,
                       const void* host, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtCopyBuffer(ClCommandQueue* queue, cl_bool blocking, ClMemObject* source, ClMemObject* destination,
                      size_t sourceOffset, size_t destinationOffset, size_t size, cl_uint numEvents,
                      const cl_event* waitList, ClEvent* event);
// A map gives the buffer's storage itself where the CPU reaches it as it is
// (the device mapping is then the locked resource, and its unmap copies
// nothing), else the application's memory (host-pointer and SVM buffers) or
// memory of its own, filled by a copy unless the map invalidates the range;
// the unmap of such a mapping writes it back (whatever its flags) and frees
// owned memory; a pointer no mapping gave is refused (-30).
cl_int clrtMapBuffer(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, cl_map_flags flags, size_t offset,
                     size_t size, cl_uint numEvents, const cl_event* waitList, ClEvent* event, void** mapped,
                     void** deviceMapping);
cl_int clrtUnmapBuffer(ClCommandQueue* queue, ClMemObject* buffer, void* mapped, cl_uint numEvents,
                       const cl_event* waitList, ClEvent* event);
cl_int clrtUnmapMemObject(ClCommandQueue* queue, ClMemObject* mem, void* mapped, cl_uint numEvents,
                          const cl_event* waitList, ClEvent* event);
// What mappings of a buffer on the device at position still hold when the
// buffer goes: the memory they own, the locks of mappings of the storage
// itself.
void clrtFreeOwnedMappings(ClContext* context, ClMemObject* buffer, uint32_t position);
// Migration: the command's bracket; nothing moves, the memory is shared.
cl_int clrtMigrateMemObjects(ClCommandQueue* queue, ClMemObject* const* objects, cl_uint numEvents,
                             const cl_event* waitList, ClEvent* event);
cl_int clrtReadBufferRect(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, const size_t* bufferOrigin,
                          const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                          size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, void* host,
                          cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtWriteBufferRect(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, const size_t* bufferOrigin,
                           const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                           size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, const void* host,
                           cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtCopyBufferRect(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination,
                          const size_t* sourceOrigin, const size_t* destinationOrigin, const size_t* region,
                          size_t sourceRowPitch, size_t sourceSlicePitch, size_t destinationRowPitch,
                          size_t destinationSlicePitch, cl_uint numEvents, const cl_event* waitList, ClEvent* event);

// Small kernel operations: native kernels are not supported (-5); the device
// keeps no state per argument (0); exec info with fine-grain system SVM needs
// nothing (0) and an SVM pointer list must lie in an SVM allocation of the
// context (-30 while none exist).
cl_int clrtEnqueueNativeKernel(ClCommandQueue* queue, void(CL_CALLBACK* function)(void*), void* args, size_t argsSize,
                               cl_uint numMemObjects, const cl_mem* memList, const void** argsMemLocations,
                               cl_uint numEvents, const cl_event* waitList, ClEvent* event);
cl_int clrtSetKernelArg(ClKernel* kernel, uint32_t entryIndex, cl_uint argIndex, size_t size, const void* value);
cl_int clrtSetKernelExecInfo(ClKernel* kernel, uint32_t entryIndex, cl_kernel_exec_info param, size_t size,
                             const void* value);

// Driver build options of a program on a device (ClBuildOptionFlags): bits
// of three bytes b0, b1, b2, with the crf number in bits 5 to 12.
enum : uint32_t {
    CLRT_OPT_CONTINUE_MODE = 1u << 0,
    CLRT_OPT_PPMODE_KICKOFF = 1u << 1,
    CLRT_OPT_CONSTANT_MEMORY = 1u << 2,
    CLRT_OPT_BUFFER_SAMPLE = 1u << 3,
    CLRT_OPT_GLOBAL_16BITS = 1u << 4,
    CLRT_OPT_CRF_SHIFT = 5,
    CLRT_OPT_INIT_FOR_HW_MATCH = 1u << 13,
    CLRT_OPT_FLAT_PATTERN = 1u << 14,
    CLRT_OPT_NO_1DGID_PATTERN = 1u << 15,
    CLRT_OPT_TILED_PATTERN = 1u << 16,
    CLRT_OPT_SVM_POINTER = 1u << 17,
    CLRT_OPT_GENERIC_ADDRESS = 1u << 18,
    CLRT_OPT_NATIVE_SIN_COS = 1u << 19,
    CLRT_OPT_DISABLE_L2 = 1u << 20,
};

// A device's state of a program: its option flags and the binary of the
// last rebuild with other options.
struct ClDeviceProgram {
    uint32_t optionFlags;
    uint8_t* binary;
    uint64_t binarySize;
};

// Programs: the driver's options (every program builds with at least the crf
// option), the device's program state, the containers, the rebuild for one
// device (1 on success or when nothing needs a rebuild, else 0) and its
// completion.
uint32_t clrtInitBuildOptionFlags(const ClDevice* device);
uint32_t clrtCrfNumber(uint32_t flags);
void clrtAppendDriverBuildOptions(uint32_t flags, char* string);
cl_int clrtCreateProgram(ClContext* context, uint32_t position, ClProgram* program);
cl_int clrtDestroyProgram(ClContext* context, uint32_t position, ClProgram* program);
cl_int clrtGetBuildOptionsString(ClProgram* program, uint32_t position, size_t* length, char* destination);
uint32_t clrtGetCompilerTarget(ClDevice* device);
// The container of an inner binary and a trailer, written over buffer.
cl_int clrtWrapBinary(size_t innerLength, const void* trailer, size_t trailerLength, size_t* extra, void* buffer);
cl_int clrtWrapProgramBinary(ClProgram* program, uint32_t position, size_t innerLength, size_t* extra, void* buffer);
cl_int clrtWrapLibraryBinary(ClProgram* program, uint32_t position, size_t innerLength, size_t* extra, void* buffer);
int clrtBuildProgram(ClProgram* program, uint32_t position, uint32_t flags);
void clrtCompilerResultCallback(void* program, void* startedFor, uint32_t count, const cl_device_id* devices,
                                void* const* binaries, void* const* objects, const uint32_t* objectSizes,
                                char* const* logs, uint32_t mode);

// Samplers and kernels until their device state is built: a sampler keeps a
// zeroed state, a kernel none, and a launch is refused with nothing written.
cl_int clrtCreateSampler(ClContext* context, uint32_t deviceIndex, ClSampler* sampler);
cl_int clrtDestroySampler(ClContext* context, uint32_t deviceIndex, ClSampler* sampler);
cl_int clrtCreateKernel(ClContext* context, uint32_t deviceIndex, ClKernel* kernel);
cl_int clrtDestroyKernel(ClContext* context, uint32_t deviceIndex, ClKernel* kernel);
cl_int clrtEnqueueNDRange(ClCommandQueue* queue, ClKernel* kernel, cl_uint workDim, const size_t offset[3],
                          const size_t global[3], const size_t local[3], cl_uint numEvents, const cl_event* waitList,
                          ClEvent* event);

// The operations a device answers until their objects exist.
cl_int clrtCreateSubDevices(ClDevice* device, const cl_device_partition_property* properties, cl_uint numDevices,
                            cl_device_id* outDevices, cl_uint* numDevicesRet);

}  // extern "C"

// The extension template back to its start-up rows.
void clrtResetExtensionTemplate();
// Fills the platform's rows from the template and its usable devices.
void clrtMergeExtensions(ClPlatform* platform);
