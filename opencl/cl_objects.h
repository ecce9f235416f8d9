// The records the OpenCL API layer and the OpenCL runtime both read: the
// handle every application-visible object hides behind, the extension rows,
// the one platform, its devices and each device's table of operations.
//
// Platform and device ids are the addresses of ClPlatform and ClDevice; every
// other object id is the address of its ClObjectHandle. All three begin with
// the ICD dispatch pointer, which is how an ICD loader routes a call to this
// driver. Everything here is guarded by the global API mutex, except what
// platform start-up writes before the first call.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "core/gl/cl_gl_share.h"
#include "core/services/kinterface.h"
#include "core/services/svc_service.h"
#include "core/services/svc_svm.h"
#include "opencl/cl_headers.h"

struct ClContext;
struct ClCommandQueue;
struct ClMemObject;
struct ClSampler;
struct ClProgram;
struct ClKernel;
struct ClEvent;
struct ClDevice;
struct ClDeviceCore;
struct ClProgramDeviceEntry;
struct ClKernelArgs;
struct ClKernelAttributes;
struct ClDeviceQueue;
struct ClCommandRecord;

// ---- Handles.

// Object kinds, one bit each; a handle validates against a mask of kinds.
enum ClHandleType : uint32_t {
    CLI_TYPE_CONTEXT = 0x1,
    CLI_TYPE_QUEUE = 0x2,
    CLI_TYPE_BUFFER = 0x4,
    CLI_TYPE_IMAGE = 0x3A18,  // every image kind
    CLI_TYPE_SAMPLER = 0x20,
    CLI_TYPE_PROGRAM = 0x40,
    CLI_TYPE_KERNEL = 0x80,
    CLI_TYPE_EVENT = 0x100,
    CLI_TYPE_DEVICE = 0x400,  // a device that is not a root device
    CLI_TYPE_PIPE = 0x4000,
    CLI_TYPE_MEM = CLI_TYPE_BUFFER | CLI_TYPE_IMAGE | CLI_TYPE_PIPE,
};
static_assert(CLI_TYPE_MEM == 0x7A1C);

// "VYCL" in memory order.
constexpr uint32_t CLI_HANDLE_MAGIC = 0x4C435956;
constexpr uint32_t CLI_POOL_RECORDS = 1024;
constexpr uint32_t CLI_HEAP_SLOT = 0xFFFFFFFF;

struct ClObjectHandle {
    const cl_icd_dispatch* dispatch;  // first, for the ICD loader
    uint32_t magic;
    uint32_t poolSlot;  // 0..1023, or CLI_HEAP_SLOT
    uint32_t typeBits;
    int32_t liveCount;    // the application's references
    uint32_t refCount;    // all references
    uint32_t generation;  // times the record was handed out
    void (*destructor)(ClObjectHandle* handle);
    void* impl;
};
static_assert(offsetof(ClObjectHandle, dispatch) == 0, "the ICD loader reads the dispatch table first");

extern "C" {

int cliHandlePoolInit(void);
// A live handle (both counts 1), or null when no memory is left.
ClObjectHandle* cliHandleCreate(void* impl, uint32_t typeBits, void (*destructor)(ClObjectHandle*));
// Gives the record back; the last step of every destructor.
void cliHandleFree(ClObjectHandle* handle);
// 0 when handle is live and of a kind in mask, else cliErrorReturn(error).
cl_int cliHandleValidate(const void* handle, uint32_t mask, cl_int error);
cl_int cliHandleValidateList(cl_uint count, const void* const* handles, uint32_t mask, cl_int error);
// The live handle of a kind in mask whose address has the given low 32 bits.
ClObjectHandle* cliHandleFindByWord(uint32_t word, uint32_t mask);
cl_int cliHandleRetain(void* handle, uint32_t mask, cl_int error);
cl_int cliHandleRelease(void* handle, uint32_t mask, cl_int error);
// Internal references: the application's count stays as it is.
void cliHandleRetainInternal(ClObjectHandle* handle);
void cliHandleReleaseInternal(ClObjectHandle* handle);
// Releases every live handle (unload); 1.
int cliHandlePoolReleaseAll(void);
// Frees the heap records kept for stale-handle checks (after the above).
void cliHandlePoolFreeHeap(void);
// The pool record of a slot, for tests and diagnostics.
ClObjectHandle* cliHandlePoolRecord(uint32_t slot);

}  // extern "C"

// ---- Extensions.

struct ClExtension {
    uint32_t index;  // its row
    const char* name;
    uint32_t listed;  // named in extension strings
    uint32_t enabled;
};

enum ClExtensionRow : uint32_t {
    CL_EXT_VY_CORE = 0,
    CL_EXT_KHR_FP64 = 1,
    CL_EXT_KHR_FP16 = 13,
    CL_EXT_KHR_GL_SHARING = 14,
    CL_EXT_KHR_GL_EVENT = 16,
    CL_EXT_KHR_D3D10_SHARING = 17,
    CL_EXT_KHR_ICD = 18,
    CL_EXT_VY_PLAYER_COMMAND = 19,
    CL_EXT_VY_CREATE_IMAGE_LINEAR_TILED = 20,
    CL_EXT_COUNT = 22,  // the terminator's row
};
constexpr uint32_t CL_EXT_ROWS = CL_EXT_COUNT + 1;

extern "C" {
// The process-wide template; platform start-up sets its enabled flags, which
// clGetExtensionFunctionAddress reads.
extern ClExtension g_clExtensionTemplate[CL_EXT_ROWS];
}

// ---- The device operations. Every one runs under the API mutex when its
// calling entry holds it, and returns an OpenCL status unless said otherwise.

struct ClDeviceOps {
    cl_int (*CreateContext)(ClContext* context, uint32_t deviceIndex);
    cl_int (*DestroyContext)(ClContext* context, uint32_t deviceIndex);
    cl_int (*CreateCommandQueue)(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue);
    cl_int (*DestroyCommandQueue)(ClContext* context, uint32_t deviceIndex, ClCommandQueue* queue);
    cl_int (*Flush)(ClCommandQueue* queue);
    cl_int (*Finish)(ClCommandQueue* queue);
    cl_int (*CreateMemObject)(ClContext* context, uint32_t devicePosition, ClMemObject* mem);
    cl_int (*DestroyMemObject)(ClContext* context, uint32_t deviceIndex, ClMemObject* mem);
    cl_int (*ReadBuffer)(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, size_t offset, size_t size,
                         void* host, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*WriteBuffer)(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, size_t offset, size_t size,
                          const void* host, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*CopyBuffer)(ClCommandQueue* queue, cl_bool blocking, ClMemObject* source, ClMemObject* destination,
                         size_t sourceOffset, size_t destinationOffset, size_t size, cl_uint numEvents,
                         const cl_event* waitList, ClEvent* event);
    cl_int (*ReadBufferRect)(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, const size_t* bufferOrigin,
                             const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                             size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, void* host,
                             cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*WriteBufferRect)(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, const size_t* bufferOrigin,
                              const size_t* hostOrigin, const size_t* region, size_t bufferRowPitch,
                              size_t bufferSlicePitch, size_t hostRowPitch, size_t hostSlicePitch, const void* host,
                              cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*CopyBufferRect)(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination,
                             const size_t* sourceOrigin, const size_t* destinationOrigin, const size_t* region,
                             size_t sourceRowPitch, size_t sourceSlicePitch, size_t destinationRowPitch,
                             size_t destinationSlicePitch, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*ReadImage)(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                        const size_t* region, size_t rowPitch, size_t slicePitch, void* host, cl_uint numEvents,
                        const cl_event* waitList, ClEvent* event);
    cl_int (*WriteImage)(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                         const size_t* region, size_t rowPitch, size_t slicePitch, const void* host, cl_uint numEvents,
                         const cl_event* waitList, ClEvent* event);
    cl_int (*CopyImage)(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination,
                        const size_t* sourceOrigin, const size_t* destinationOrigin, const size_t* region,
                        cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    // region is the application's pointer: a first word of 0xFFFFFFFF names
    // the extended copy record.
    cl_int (*CopyImageToBuffer)(ClCommandQueue* queue, ClMemObject* image, ClMemObject* buffer,
                                const size_t* sourceOrigin, const size_t* region, size_t destinationOffset,
                                size_t byteCount, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*CopyBufferToImage)(ClCommandQueue* queue, ClMemObject* buffer, ClMemObject* image, size_t sourceOffset,
                                size_t byteCount, const size_t* destinationOrigin, const size_t* region,
                                cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*MapBuffer)(ClCommandQueue* queue, ClMemObject* buffer, cl_bool blocking, cl_map_flags flags, size_t offset,
                        size_t size, cl_uint numEvents, const cl_event* waitList, ClEvent* event, void** mapped,
                        void** deviceMapping);
    cl_int (*MapImage)(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, cl_map_flags flags,
                       const size_t* origin, const size_t* region, size_t* rowPitch, size_t* slicePitch,
                       cl_uint numEvents, const cl_event* waitList, ClEvent* event, void** mapped,
                       void** deviceMapping);
    cl_int (*UnmapMemObject)(ClCommandQueue* queue, ClMemObject* mem, void* mapped, cl_uint numEvents,
                             const cl_event* waitList, ClEvent* event);
    cl_int (*MigrateMemObjects)(ClCommandQueue* queue, ClMemObject* const* objects, cl_uint numEvents,
                                const cl_event* waitList, ClEvent* event);
    cl_int (*CreateSampler)(ClContext* context, uint32_t deviceIndex, ClSampler* sampler);
    cl_int (*DestroySampler)(ClContext* context, uint32_t deviceIndex, ClSampler* sampler);
    cl_int (*CreateProgram)(ClContext* context, uint32_t devicePosition, ClProgram* program);
    cl_int (*DestroyProgram)(ClContext* context, uint32_t devicePosition, ClProgram* program);
    cl_int (*CreateKernel)(ClContext* context, uint32_t deviceIndex, ClKernel* kernel);
    cl_int (*DestroyKernel)(ClContext* context, uint32_t deviceIndex, ClKernel* kernel);
    cl_int (*ChooseLocalWorkSize)(ClCommandQueue* queue, ClKernel* kernel, size_t localSizes[3]);
    cl_int (*EnqueueNDRange)(ClCommandQueue* queue, ClKernel* kernel, cl_uint workDim, const size_t offset[3],
                             const size_t global[3], const size_t local[3], cl_uint numEvents, const cl_event* waitList,
                             ClEvent* event);
    cl_int (*EnqueueNativeKernel)(ClCommandQueue* queue, void(CL_CALLBACK* function)(void*), void* args,
                                  size_t argsSize, cl_uint numMemObjects, const cl_mem* memList,
                                  const void** argsMemLocations, cl_uint numEvents, const cl_event* waitList,
                                  ClEvent* event);
    cl_int (*CreateEvent)(ClContext* context, uint32_t deviceIndex, ClEvent* event);
    cl_int (*CreateUserEvent)(ClContext* context, uint32_t deviceIndex, ClEvent* event);
    cl_int (*DestroyEvent)(ClContext* context, uint32_t deviceIndex, ClEvent* event);
    cl_int (*UpdateEventStatus)(ClEvent* event);
    cl_int (*GetEventProfilingInfo)(ClEvent* event, cl_profiling_info param, cl_ulong* value);
    cl_int (*FinishEvent)(ClEvent* event);
    cl_int (*WaitForEvent)(cl_event event);
    cl_int (*EnqueueMarker)(ClCommandQueue* queue, ClEvent* event);
    cl_int (*EnqueueWaitForEvents)(ClCommandQueue* queue, cl_uint numEvents, const cl_event* events);
    cl_int (*EnqueueBarrier)(ClCommandQueue* queue);
    cl_int (*CreateFromGLBuffer)(ClContext* context, uint32_t deviceIndex, ClMemObject* mem);
    cl_int (*CreateFromGLTexture)(ClContext* context, uint32_t deviceIndex, ClMemObject* mem);
    cl_int (*CreateFromGLRenderbuffer)(ClContext* context, uint32_t deviceIndex, ClMemObject* mem);
    cl_int (*AcquireGLObjects)(ClCommandQueue* queue, cl_uint numObjects, const cl_mem* objects, cl_uint numEvents,
                               const cl_event* waitList, ClEvent* event);
    cl_int (*ReleaseGLObjects)(ClCommandQueue* queue, cl_uint numObjects, const cl_mem* objects, cl_uint numEvents,
                               const cl_event* waitList, ClEvent* event);
    cl_int (*SetCommandQueueProperty)(ClCommandQueue* queue, cl_command_queue_properties properties, cl_bool enable);
    // Index of the format's row in the image-format table; 92 when none.
    uint32_t (*ImageFormatToIndex)(const cl_image_format* format);
    cl_int (*GetSupportedImageFormats)(ClContext* context, uint32_t devicePosition, cl_mem_flags flags,
                                       cl_mem_object_type imageType, cl_uint numEntries, cl_image_format* formats,
                                       cl_uint* count);
    // 1 or 0.
    cl_int (*IsImageFormatSupported)(ClContext* context, uint32_t devicePosition, cl_mem_flags flags,
                                     cl_mem_object_type imageType, const cl_image_format* format);
    cl_int (*GetBuildOptionsString)(ClProgram* program, uint32_t devicePosition, size_t* length, char* destination);
    void* reserved52;
    // The result goes back to the application unchanged.
    cl_int (*PlayerCommand)(void* queueOrDevice, uint32_t command, void* argument);
    // A compiler target code.
    uint32_t (*GetCompilerTarget)(ClDevice* device);
    cl_int (*WrapLibraryBinary)(ClProgram* program, uint32_t devicePosition, size_t innerLength, size_t* extra,
                                void* buffer);
    cl_int (*WrapProgramBinary)(ClProgram* program, uint32_t devicePosition, size_t innerLength, size_t* extra,
                                void* buffer);
    void* reserved57;
    cl_int (*SetKernelArg)(ClKernel* kernel, uint32_t entryIndex, cl_uint argIndex, size_t size, const void* value);
    void* reserved59;
    cl_int (*GetContextDeviceQueue)(ClCommandRecord* record);
    cl_int (*SetUserEventStatus)(ClEvent* event, uint32_t deviceIndex);
    cl_int (*CreateSubDevices)(ClDevice* device, const cl_device_partition_property* properties, cl_uint numDevices,
                               cl_device_id* outDevices, cl_uint* numDevicesRet);
    cl_int (*FillImage)(ClCommandQueue* queue, ClMemObject* image, const void* fillColor, const size_t* origin,
                        const size_t* region, cl_uint numEvents, const cl_event* waitList, ClEvent* event);
    cl_int (*EnqueueMarkerWithWaitList)(ClCommandQueue* queue, cl_uint numEvents, const cl_event* waitList,
                                        ClEvent* event);
    cl_int (*EnqueueBarrierWithWaitList)(ClCommandQueue* queue, cl_uint numEvents, const cl_event* waitList,
                                         ClEvent* event);
    // A record the caller frees with free(), or null.
    void* (*GetEventFenceInfo)(cl_event event);
    cl_int (*GetKernelSubGroupInfo)(ClKernel* kernel, uint32_t entryIndex, cl_kernel_sub_group_info param,
                                    const size_t* inputSizes, uint32_t dimensionCount, cl_ulong* value);
    cl_int (*EnqueueSVMFree)(ClCommandQueue* queue, ClMemObject* allocation, cl_uint numEvents,
                             const cl_event* waitList, ClEvent* event);
    cl_int (*SetKernelExecInfo)(ClKernel* kernel, uint32_t entryIndex, cl_kernel_exec_info param, size_t size,
                                const void* value);
    cl_int (*SetEventCallback)(cl_event event);
};
constexpr uint32_t CL_DEVICE_OPS_SLOTS = 71;
static_assert(sizeof(ClDeviceOps) == CL_DEVICE_OPS_SLOTS * sizeof(void*));
static_assert(offsetof(ClDeviceOps, ReadBuffer) == 8 * sizeof(void*));
static_assert(offsetof(ClDeviceOps, EnqueueNDRange) == 30 * sizeof(void*));
static_assert(offsetof(ClDeviceOps, ReleaseGLObjects) == 46 * sizeof(void*));
static_assert(offsetof(ClDeviceOps, PlayerCommand) == 53 * sizeof(void*));
static_assert(offsetof(ClDeviceOps, SetKernelArg) == 58 * sizeof(void*));
static_assert(offsetof(ClDeviceOps, CreateSubDevices) == 62 * sizeof(void*));
static_assert(offsetof(ClDeviceOps, SetEventCallback) == 70 * sizeof(void*));

// ---- Contexts, command queues and events.

// One device of a context: the id as given, the record its operations go to
// (the same unless sharing needs a private copy) and the device's own state.
struct ClContextDevice {
    cl_device_id id;
    ClDevice* device;
    void* state;
};
static_assert(sizeof(ClContextDevice) == 24);

struct ClDeviceMem;

// A context's record of one of its devices, kept in the device entry's
// state; the first word is read by everything that needs the device's
// internal queue.
struct ClContextDeviceRecord {
    ClDeviceQueue* internalQueue;
    ClDeviceMem* pipeInfo;  // pipe information: a 16-byte entry {capacity, 0} per pipe made
    uint32_t pipeCount;     // pipes made so far on the device; indices are never reused
};

struct ClContext {
    ClContextDevice* devices;
    uint32_t numDevices;
    cl_context_properties* properties;  // copy with its final 0, or null
    uint64_t propertiesSize;            // bytes of that copy
    void* glContext;
    void* eglDisplay;
    void* glShareHandle;
    ClGLInterface* glInterface;
    ClObjectHandle* handle;
};

// A node of a queue's lists.
struct ClHandleNode {
    ClObjectHandle* handle;
    ClHandleNode* next;
};

struct ClCommandQueue {
    ClDevice* device;
    uint32_t deviceIndex;
    ClContext* context;  // one internal reference on its handle
    uint64_t properties;
    uint32_t queueSize;
    ClHandleNode* submittedEvents;  // enqueued since the last flush, not retained
    ClHandleNode* heldObjects;      // one internal reference each, until a finish
    ClDeviceQueue* deviceQueue;
    ClObjectHandle* handle;
};

struct ClEventCallback {
    uint32_t type;  // CL_COMPLETE, CL_RUNNING or CL_SUBMITTED
    void(CL_CALLBACK* function)(cl_event event, cl_int status, void* userData);
    void* userData;
    uint32_t done;
    ClEventCallback* next;
};

constexpr uint32_t CLI_USER_EVENT_DEVICE = 0xFFFFFFFF;
constexpr uint32_t CLI_EVENT_CALLBACK_THREADS = 256;

struct ClEvent {
    ClContext* context;  // one internal reference
    uint32_t deviceIndex;
    ClCommandQueue* queue;  // one internal reference; null for a user event
    uint32_t commandType;
    int32_t status;
    ClEventCallback* callbacks;  // newest first
    ClObjectHandle* handle;
    void* waitRecord;  // user events only
    pthread_cond_t statusCond;
    pthread_mutex_t statusMutex;
    uint32_t callbackState;
    void* deviceEvent;  // the device's own state of the event
    // Callback threads, one per registration.
    uint32_t callbackThreadCount;
    uint32_t callbacksStarted;
    pthread_t callbackThreads[CLI_EVENT_CALLBACK_THREADS];
};

// The record behind a handle whose kind the caller has checked: every
// object id begins with its handle, which names the record.
template <typename Record>
inline Record* cliRecordOf(const void* handle) {
    return static_cast<Record*>(static_cast<const ClObjectHandle*>(handle)->impl);
}
inline ClContext* cliContextOf(const void* handle) { return cliRecordOf<ClContext>(handle); }
inline ClCommandQueue* cliQueueOf(const void* handle) { return cliRecordOf<ClCommandQueue>(handle); }
inline ClMemObject* cliMemOf(const void* handle) { return cliRecordOf<ClMemObject>(handle); }
inline ClSampler* cliSamplerOf(const void* handle) { return cliRecordOf<ClSampler>(handle); }
inline ClProgram* cliProgramOf(const void* handle) { return cliRecordOf<ClProgram>(handle); }
inline ClKernel* cliKernelOf(const void* handle) { return cliRecordOf<ClKernel>(handle); }

// What the API layer and the runtime both ask of an event.
inline ClEvent* cliEventOf(const void* handle) { return cliRecordOf<ClEvent>(handle); }
inline bool cliIsUserEvent(const ClEvent* event) { return event->commandType == CL_COMMAND_USER; }
// The device whose operations serve the event: its queue's, or the one of
// the context the event was made for.
inline ClDevice* cliEventDevice(const ClEvent* event) {
    if (event->queue) return event->queue->device;
    return event->context->devices[event->deviceIndex].device;
}
inline int32_t cliReadEventStatus(ClEvent* event) {
    pthread_mutex_lock(&event->statusMutex);
    const int32_t status = event->status;
    pthread_mutex_unlock(&event->statusMutex);
    return status;
}

// One live mapping of a memory object; the application's pointer finds it.
struct ClMapRecord {
    uint32_t deviceIndex;  // the mapping queue's device in the context
    uint32_t blocking;
    void* mappedPtr;
    void* deviceMapping;
    void* devicePtr;            // images: what the device's map gave
    uint64_t offsetOrRowPitch;  // buffers: offset; images: the device row pitch
    uint64_t sizeOrSlicePitch;  // buffers: size; images: the device slice pitch
    uint64_t origin[3];         // images
    uint64_t region[3];         // images
};

struct ClMemDestructorCallback {
    void(CL_CALLBACK* notify)(cl_mem memobj, void* userData);
    void* userData;
    ClMemDestructorCallback* next;
};

// One row of the process-wide image-format table: entry i has index i once
// the table is ordered at load.
struct ClImageFormatEntry {
    uint32_t index;
    uint32_t reserved;
    uint32_t bitsPerPixel;
    cl_channel_order channelOrder;
    cl_channel_type channelDataType;
    uint32_t sizeClass;  // bytes of one channel's class: 1, 2 or 4
};
static_assert(sizeof(ClImageFormatEntry) == 24);
constexpr uint32_t CLI_IMAGE_FORMAT_COUNT = 92;

// One slice and mip level of an image: where its host pixels are, the copy
// kept in the storage format (when the formats differ), its extent and both
// layouts.
struct ClImageLevel {
    void* data;
    void* converted;
    uint64_t width, height, depth;
    uint64_t rowPitch, slicePitch;
    uint64_t storageRowPitch, storageSlicePitch;
};

// A buffer, sub-buffer, image or pipe. Zeroed at creation; kind is the
// handle's type bit.
struct ClMemObject {
    ClContext* context;
    uint64_t flags;  // after defaults and inheritance
    void* hostPtr;
    uint32_t glObjectName;
    uint32_t glObjectType;
    uint32_t mapCount;
    ClMapRecord* maps;
    uint64_t size;
    ClMemDestructorCallback* destructorCallbacks;  // newest first
    void** deviceResources;                        // one per device of the context
    ClObjectHandle* handle;
    uint32_t kind;
    ClMemObject* associated;  // images made over another memory object
    uint32_t hostWritten;     // set by every command that writes the object
    uint32_t imagesOver;      // images made over this object that are alive
    // Writes counted for the images made over an object: a sub-buffer's
    // also count in its parent, and an image keeps the count of its object
    // (with the object's parent) it last took or gave back.
    uint64_t writeCount;
    uint64_t writesSeen;
    uint32_t isSvm;
    // Buffers.
    uint32_t isSubBuffer;
    ClMemObject* parent;  // one internal reference on its handle
    uint64_t origin;
    uint64_t bufferSize;  // every bounds check reads this
    // Pipes.
    uint32_t packetSize;
    uint32_t maxPackets;
    // Images.
    cl_image_format format;
    uint32_t elementSize;
    ClImageLevel** levels;  // sliceCount arrays of mipLevels levels
    uint32_t mipLevels;
    uint32_t sliceCount;
    uint32_t numSamples;
    const ClImageFormatEntry** formatEntries;  // one per device of the context
    uint32_t glTextureTarget;
    uint32_t glMipLevel;
    uint32_t glCubeFace;
    // The format the device keeps the pixels in: padding channels made
    // explicit (CL_Rx and CL_RGx as CL_RG, CL_RGBx as CL_RGB).
    cl_image_format storageFormat;
    uint32_t* storageFormatIndex;  // one per device of the context
    uint32_t storageElementSize;
    uint32_t externalWords[2];  // the two words behind an imported image's host pointer
};

// Every command that writes a memory object marks it here. Writes through a
// sub-buffer are writes of its parent too, and an image over a sub-buffer
// sees the parent's writes (the two share the bytes).
inline void cliMarkWritten(ClMemObject* mem) {
    mem->hostWritten = 1;
    ++mem->writeCount;
    if (mem->isSubBuffer && mem->parent) ++mem->parent->writeCount;
}
// The writesSeen of an image that has not taken its object yet (a new
// image over a buffer takes it before its first command).
constexpr uint64_t kCliWritesNeverSeen = ~uint64_t(0);
inline uint64_t cliWritesOf(const ClMemObject* mem) {
    return mem->writeCount + (mem->isSubBuffer && mem->parent ? mem->parent->writeCount : 0);
}

extern "C" {
// Queue lists, used by every enqueue entry.
cl_int cliQueueTrackEvent(ClCommandQueue* queue, ClObjectHandle* event);
cl_int cliQueueHoldObject(ClCommandQueue* queue, ClObjectHandle* handle);
cl_int cliQueueHoldList(ClCommandQueue* queue, cl_uint count, const void* const* handles);
void cliQueueMarkSubmitted(ClCommandQueue* queue);
void cliQueueReleaseHeld(ClCommandQueue* queue);
// Submits and finishes what the queue holds, then lets go of the held
// objects; the queue itself may go with its last held event.
// The device's finish status: CL_OUT_OF_RESOURCES once the GPU stopped the
// queue's work on a fault.
cl_int cliQueueFinishAndRelease(ClCommandQueue* queue);
// A user event of the queue's wait lists (or of the list given, a command's
// own) whose status is not set yet holds the commands behind it on the GPU:
// finishes, waits and blocking commands first wait, with the API mutex
// free, until every such event is set.
void cliQueueAwaitUserEvents(ClCommandQueue* queue, cl_uint count, const cl_event* list);
// The application's last reference to the queue: it finishes and lets go of
// what it holds, or, while a user event of its wait lists is unset, is
// flushed and kept until clSetUserEventStatus sets the last of them
// (cliQueueRunDeferred), so that the release never waits for the
// application's own later call.
void cliQueueReleasedByApplication(ClCommandQueue* queue);
// Finishes the queues kept by cliQueueReleasedByApplication that no unset
// user event holds any more.
void cliQueueRunDeferred(void);

bool cliContextHasDevice(const ClContext* context, cl_device_id device);
uint32_t cliContextDeviceIndex(const ClContext* context, cl_device_id device);

// Events of enqueued commands.
ClObjectHandle* cliEventCreate(ClCommandQueue* queue, cl_command_type type, cl_int* errcode);
cl_int cliEventRelease(ClObjectHandle* event);
void cliEventDestroy(ClObjectHandle* handle);
void cliContextDestroy(ClObjectHandle* handle);
void cliQueueDestroy(ClObjectHandle* handle);

// Memory objects. The common check of every memory creator, the sub-buffer
// checks and the destructor.
cl_int cliCheckMemObjectArgs(ClContext* context, cl_mem_object_type objectType, cl_mem_flags flags, size_t size,
                             const cl_image_format* format, size_t width, size_t height, size_t arraySize, size_t depth,
                             size_t rowPitch, size_t slicePitch, const void* hostPtr, cl_mem associated);
// Nonzero when a flag word sets two bits that exclude each other.
int cliMemFlagsConflict(cl_mem_flags flags);
int cliSubBufferFlagsCompatible(cl_mem_flags flags, cl_mem_flags parentFlags);
cl_int cliCheckSubBufferRegion(const ClMemObject* parent, cl_mem_flags flags, cl_buffer_create_type createType,
                               const void* info);
void cliMemObjectDestroy(ClObjectHandle* handle);
// clCreateBuffer's body, for callers that hold the API mutex already.
cl_mem cliCreateHostBuffer(cl_context context, cl_mem_flags flags, size_t size, void* hostPtr, cl_int* errcodeRet);
// A zeroed memory record with its per-device array (null when there is no
// memory), and its release before it has a handle.
ClMemObject* cliMemObjectNew(const ClContext* context);
void cliMemObjectFree(ClMemObject* mem);

// Programs: the destructor, the status, options and log a device entry's
// binary recorded (0, -42 or -6), the program's variables from a checked
// binary, and the completion the front end calls with each device's results.
void cliProgramDestroy(ClObjectHandle* handle);
cl_int cliProgramLoadBuildInfo(ClProgramDeviceEntry* entry);
void cliProgramLoadGlobals(ClProgram* program, const uint8_t* binary);
void cliProgramBuildDone(void* program, void* userData, uint32_t count, const cl_device_id* devices,
                         void* const* results, void* const* objects, const uint32_t* objectSizes, char* const* logs,
                         uint32_t mode);
void cliSamplerDestroy(ClObjectHandle* handle);
void cliKernelDestroy(ClObjectHandle* handle);

// Kernels: the description of a named kernel in a checked binary (0, -46 or
// -6), creation from a built program, the device-side kernel records of a
// device's binary, the argument and binding copies, and the checks of a
// launch before the device dispatches it.
cl_int cliKernelLoadFromBinary(const char* name, const ClDevice* device, const uint8_t* binary, ClKernelArgs* args,
                               ClKernelAttributes* attributes);
ClObjectHandle* cliKernelCreate(ClProgram* program, const char* name, cl_int* errcode);
cl_int cliProgramPrepareDeviceKernels(ClProgram* program, uint32_t entryIndex);
void cliKernelArgInfoFree(ClKernelArgs* args);
void cliKernelBindingFree(ClKernelAttributes* attributes);
cl_int cliEnqueueKernelCommon(cl_command_type type, cl_command_queue queue, cl_kernel kernel, cl_uint workDim,
                              const size_t* globalOffset, const size_t* globalSize, const size_t* localSize,
                              cl_uint numEvents, const cl_event* eventList, cl_event* event);
// A kernel record without a handle (the device-side kernels of a program):
// its descriptions and the record go.
void cliDeviceKernelFree(ClKernel* kernel);
}  // extern "C"

// ---- Samplers, programs and kernels.

struct ClSampler {
    ClContext* context;  // one internal reference
    uint32_t normalizedCoords;
    uint32_t addressingMode;  // CL_ADDRESS_NONE .. CL_ADDRESS_MIRRORED_REPEAT
    uint32_t filterMode;      // CL_FILTER_NEAREST or CL_FILTER_LINEAR
    void** deviceSamplers;    // one device state per device of the context
    ClObjectHandle* handle;
};

// A program-scope variable of a program's binary.
struct ClProgramGlobal {
    uint32_t size;
    uint32_t dataOffset;  // 0xFFFFFFFF: no initial data
    void* data;           // copy of the initial data, or null
    uint32_t relocated;   // a pointer variable's memory holds its target's address
    uint32_t isPointer;
    void* deviceResource;  // the device's storage of the variable
};

using ClProgramNotify = void(CL_CALLBACK*)(cl_program program, void* userData);

// Build state of a program on one of its devices. Every binary held here
// passed the binary check before it was stored.
struct ClProgramDeviceEntry {
    ClDevice* device;
    uint32_t deviceIndex;  // in the context
    uint8_t* binary;       // the device's program binary, options and log appended
    uint64_t binarySize;
    uint8_t* container;  // the container the application gave, unchanged
    uint64_t containerSize;
    uint8_t* objectData;  // compiled object, or the trailer of a given container
    uint32_t objectSize;
    char* buildOptions;
    char* buildLog;
    int32_t buildStatus;  // CL_BUILD_NONE, _IN_PROGRESS, _ERROR or _SUCCESS
    uint32_t objectKind;  // 0 none, 1 a compiled object is stored, 4 it could not be
    uint64_t globalVariableTotalSize;
    ClProgramNotify notify;
    void** deviceKernels;  // device-side records of kernels the device starts itself
    uint32_t deviceKernelsPrepared;
    void* deviceProgram;      // the device's own state of the program
    uint32_t awaitingResult;  // listed in the build, compile or link under way
};

struct ClProgram {
    ClContext* context;  // one internal reference
    ClProgramDeviceEntry* entries;
    uint32_t deviceCount;
    uint32_t kernelCount;
    uint32_t kernelNamesSize;  // CL_PROGRAM_KERNEL_NAMES with its NUL
    uint32_t binaryType;
    uint32_t fromSource;
    uint64_t sourceCount;
    char** sources;
    uint64_t attachedKernels;  // kernel objects alive; changed atomically
    ClObjectHandle* handle;
    uint32_t globalCount;
    uint32_t globalsLoaded;
    ClProgramGlobal* globals;
    // The notification of the build, compile or link under way: due once
    // every listed device has its result.
    uint32_t pendingResults;
    ClProgramNotify pendingNotify;
    void* pendingUserData;
    // A front end may complete after its call returned: the program keeps
    // one internal reference until then (asyncHold), let go by whichever of
    // the call and the completion finishes last (callInFlight tells).
    uint32_t asyncHold;
    uint32_t callInFlight;
    uint32_t notifyDue;  // every result arrived before a link's program had its handle
};

struct ClKernelArg {
    uint32_t index;
    uint32_t isSet;
    uint32_t svmValue;  // value holds a raw SVM pointer
    uint32_t qualifier;
    uint32_t isPointer;
    uint32_t basicType;
    uint64_t basicTypeSize;
    uint32_t isArray;
    uint64_t arraySize;
    uint64_t valueSize;  // 0 while unset
    uint64_t alignment;  // 0xFFFFFFFF: none
    uint64_t typeQualifier;
    void* value;  // bytes, or arraySize object handles
    char* argName;
    char* typeName;
};

struct ClKernelArgs {
    char* name;
    uint32_t count;
    ClKernelArg* args;
    uint32_t bufferArgCount;
    uint32_t readImageCount;
    uint32_t writeImageCount;
    uint32_t samplerCount;
    uint32_t pipeCount;
    uint64_t localArgTotal;
    uint32_t usesSvm;
    uint32_t kernelKind;  // the kernel section's kernel type
};

// What one device's binary says of a kernel.
struct ClKernelAttributes {
    uint8_t attrFlags;  // bit 0 required size, bit 1 size hint, bit 2 suggested size
    uint64_t reqdWorkGroupSize[3];
    uint64_t workGroupSizeHint[3];
    uint64_t maxWorkGroupSize[3];
    uint64_t localMemSize;
    uint64_t smEnable;
    uint64_t privateMemSize;
    uint64_t pmEnable;
    void* bindingInfo;  // copy of the kernel's binding section
    void* deviceState;
};

struct ClKernel {
    ClProgram* program;  // one internal reference
    ClKernelArgs* args;
    ClKernelAttributes* attributes;  // one per device entry of the program
    int32_t setArgCount;
    uint32_t localSizeGiven;
    uint32_t changedArgs;  // arguments to bind again; all of them past 32 arguments
    ClObjectHandle* handle;
    pthread_t workerThread;
    uint32_t hasWorkerThread;
};

// ---- Platform and devices.

struct ClPlatform {
    const cl_icd_dispatch* dispatch;  // stored at every clGetPlatformIDs
    int32_t reserved;
    const char* version;
    const char* profile;
    const char* name;
    const char* vendor;
    ClExtension extensions[CL_EXT_ROWS];
    ClDevice* devices;
    uint32_t deviceCount;
};
static_assert(offsetof(ClPlatform, dispatch) == 0);

// Core state of a device that opened; one per device.
struct ClDeviceCore {
    ClDevice* device;
    uint32_t chipVariant;  // 1..4
    uint32_t appId;
    QV_ADAPTER_INFO adapterInfo;
    uint8_t queueSlots[128];  // 1 = core queue slot in use
    ClDeviceQueue* internalQueue;
};

// One GPU. Each numeric field answers the device query named beside it.
struct ClDevice {
    const cl_icd_dispatch* dispatch;  // stored at every clGetDeviceIDs
    int32_t subDeviceIndex;
    int32_t contextOwned;  // 1: a context's private copy of the platform's device
    uint32_t deviceType;   // CL_DEVICE_TYPE (reported as 64 bits)
    uint32_t vendorId;
    uint32_t available;
    const char* name;
    const char* vendor;
    const char* driverVersion;
    const char* version;
    const char* openclCVersion;
    // The short form of openclCVersion ("2.0"), for the compiler front end.
    char openclCVersionShort[8];
    const char* profile;
    uint32_t maxComputeUnits;
    uint32_t reservedComputeWord;
    uint32_t maxWorkItemDimensions;
    uint64_t maxWorkItemSizes[3];
    uint64_t maxWorkGroupSize;
    uint32_t preferredVectorWidth[7];  // char, short, int, long, float, double, half
    uint32_t nativeVectorWidth[7];     // the same order
    uint32_t maxClockFrequency;
    uint32_t addressBits;
    uint32_t imageSupport;
    uint32_t maxReadImageArgs;
    uint32_t maxWriteImageArgs;
    uint32_t maxReadWriteImageArgs;
    uint64_t reservedImageWord;
    uint64_t image2dMaxWidth;
    uint64_t image2dMaxHeight;
    uint64_t image3dMaxWidth;
    uint64_t image3dMaxHeight;
    uint64_t image3dMaxDepth;
    uint64_t imageMaxArraySize;
    uint64_t imageMaxBufferSize;
    uint32_t maxSamplers;
    uint32_t imagePitchAlignment;
    uint32_t imageBaseAddressAlignment;
    uint32_t maxPipeArgs;
    uint32_t pipeMaxActiveReservations;
    uint32_t pipeMaxPacketSize;
    uint64_t maxParameterSize;
    uint32_t memBaseAddrAlign;
    uint32_t minDataTypeAlignSize;
    uint64_t halfFpConfig;
    uint64_t singleFpConfig;
    uint64_t doubleFpConfig;
    uint32_t globalMemCacheType;
    uint32_t globalMemCachelineSize;
    uint64_t globalMemCacheSize;
    uint64_t globalMemSize;
    uint64_t maxConstantBufferSize;
    uint32_t maxConstantArgs;
    uint32_t localMemType;
    uint64_t localMemSize;
    uint64_t maxMemAllocSize;
    uint32_t errorCorrectionSupport;
    uint32_t endianLittle;
    uint32_t compilerAvailable;
    uint32_t hostUnifiedMemory;
    uint64_t profilingTimerResolution;
    double timestampTickNs;  // GPU time-stamp tick; not a query
    uint64_t executionCapabilities;
    uint64_t queueProperties;  // host and on-device queues alike
    uint32_t queueOnDevicePreferredSize;
    uint32_t queueOnDeviceMaxSize;
    uint32_t maxOnDeviceQueues;
    uint32_t maxOnDeviceEvents;
    ClExtension extensions[CL_EXT_ROWS];
    const char* builtInKernels;
    uint32_t linkerAvailable;
    uint64_t parentDevice;
    uint32_t partitionMaxSubDevices;
    uint64_t partitionProperties;
    uint64_t partitionAffinityDomain;
    uint64_t partitionType;
    uint32_t referenceCount;
    uint32_t preferredInteropUserSync;
    uint64_t printfBufferSize;
    uint64_t svmCapabilities;
    uint64_t maxGlobalVariableSize;
    uint64_t globalVariablePreferredTotalSize;
    uint32_t preferredPlatformAtomicAlignment;
    uint32_t preferredGlobalAtomicAlignment;
    uint32_t preferredLocalAtomicAlignment;
    ClPlatform* platform;
    ClDeviceOps ops;
    __SvcDeviceInfoRec svcDevice;
    __SvcSvmRec* svm;        // the first device's SVM window and page table
    uint64_t svmNextOffset;  // the window's next free byte; only grows
    ClDeviceCore* core;      // null until the device opened
    int32_t processId;
    int32_t isRootDevice;
    int32_t forceOclTo3D;  // -1 unset, 0 or 1 from the Player file
};
static_assert(offsetof(ClDevice, dispatch) == 0);
