// The device state of a kernel: per kernel and device, the shadow of its
// constant words, its resource slots with their dirty bits, the geometry
// last written, and the cache of compiled instances of the kernel, each with
// its own binding (read from the binary and checked against the records it
// indexes) and its own GPU memory for code and constant blocks.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>

#include "opencl/runtime/clrt_platform.h"

struct RM_VIEW_V7Q;
struct UTL_INSTANCE_CACHE;

constexpr uint32_t CLRT_NONE = 0xFFFFFFFFu;
// The register file the constant words live in, and the slots the dirty
// masks cover.
constexpr uint32_t CLRT_MAX_CONST_WORDS = 2048;
constexpr uint32_t CLRT_MAX_SAMPLER_SLOTS = 192;
constexpr uint32_t CLRT_MAX_TEXTURE_SLOTS = 224;
constexpr uint32_t CLRT_MAX_UAV_SLOTS = 128;
constexpr uint32_t CLRT_DIRTY_SAMPLER_WORD = 64;
constexpr uint32_t CLRT_DIRTY_TEXTURE_WORD = 70;
constexpr uint32_t CLRT_DIRTY_WORDS = 77;
// Promoted constant buffers land from this word on.
constexpr uint32_t CLRT_PROMOTED_FIRST_WORD = 64;
constexpr uint32_t CLRT_PROMOTED_CONST_WORDS = 320;
// Instances a kernel may have at once: the instance cache's own limit.
constexpr uint32_t CLRT_MAX_INSTANCES = 1024;

// Argument basic types and qualifiers as the binary describes them.
enum : uint32_t {
    CLRT_QUAL_GLOBAL = 0x1,
    CLRT_QUAL_CONSTANT = 0x2,
    CLRT_QUAL_LOCAL = 0x4,
    CLRT_QUAL_WRITE_ONLY = 0x20,
    CLRT_QUAL_READ_WRITE = 0x40,
    CLRT_TYPE_FIRST_IMAGE = 55,
    CLRT_TYPE_LAST_IMAGE = 62,
    CLRT_TYPE_PIPE = 63,
    CLRT_TYPE_SAMPLER = 64,
};

struct ClBufferArgInfo {
    uint32_t reserved;
    uint32_t tSharpHWFormat;
    uint32_t reserved2;
};

struct ClSamplerInfo {
    uint32_t normalizedCoords;
    uint32_t addressingMode;  // CL_ADDRESS_*
    uint32_t filterMode;      // CL_FILTER_*
    uint32_t bDeclaredByKernel;
    uint32_t argIndex;
    uint32_t sSharpIndex;
    uint32_t samplingImageNum;
    uint32_t* sampledImages;  // argument indices
};

struct ClWritableImage {
    uint64_t argIndex;
    uint32_t secondStorage;
};

struct ClImageInfo {
    uint32_t argIndex;
    uint32_t imageWidthCBNo;
    uint32_t imageHeightCBNo;
    uint32_t imageDepthCBNo;  // or the array size of an image array
    uint32_t imageChDataTypeCBNo;
    uint32_t imageChOrderCBNo;
    uint32_t imageRowPitchCBNo;
    uint32_t imageSlicePitchCBNo;
    uint32_t is_data_matrix;
    uint32_t is_compress;
};

struct ClPipeInfo {
    uint32_t pipeInfoIndexCBNo;
    uint32_t tSharpHWFormat;
};

struct ClPrintfInfo {
    int32_t prfDataUav;
    uint32_t prfFmtNum;
    uint32_t* sizes;
    char** formats;
    ClDeviceMem* buffer;  // made by each launch
    RM_VIEW_V7Q* view;
};

struct ClIcbInfo {
    uint64_t icbSize;
    uint64_t dataOffset;  // in the constant-block data
    uint32_t bPutIntoMemory;
    uint32_t icbRegNo;
    int32_t memIndex;
    uint32_t offset;  // of the initial data; CLRT_NONE: none
};

struct ClGlobalVarInfo {
    uint32_t gv_index;
    uint32_t gvBaseCBNo;
    uint32_t memIndex;
    uint32_t gvMemSize;
    uint32_t uSlotIndex;
    uint32_t tSlotIndex;
    uint32_t bFFCEn;
    uint32_t bL2CacheEn;
    uint32_t resourceType;
    uint32_t Format;
    uint32_t uPixelStride;
    uint32_t offset;
    ClProgramGlobal* program;
};

struct ClKernelBodyBinding {
    uint32_t bufferArgCount;
    ClBufferArgInfo* bufferArgs;
    ClSamplerInfo* samplerInfos;
    uint32_t samplerInfoNum;
    uint32_t writableImageCount;
    ClWritableImage* writableImages;
    uint32_t imageCount;
    ClImageInfo* imageInfos;
    uint32_t pipeCount;
    uint32_t pipeInfoUslotIndex;
    ClPipeInfo* pipeInfos;
    ClPrintfInfo* printfInfo;
    uint64_t totalIcbSize;
    uint8_t* icbData;
    int32_t icbInMemoryCount;
    uint32_t icbNum;
    ClIcbInfo* icbInfos;
    uint32_t gvNum;
    ClGlobalVarInfo* globalVars;
    uint32_t gvDataSize;
    uint32_t* queueInfo;  // 16 words, or null
    uint32_t uavSlotMap[4];
    uint64_t totalCBCnt;
    uint64_t uSharpNum;
    uint64_t totalCRFSize;
    uint64_t threadSize;
    uint32_t bDependencyCheckSeperate;
    uint64_t threadMode;
    uint64_t patternMode;
    uint32_t bUseBarrier;
    uint32_t euCacheTouched;  // always 0
    uint32_t bDenorm;
    uint32_t bUseFullSrf;
    uint32_t b1DGIDUsed;
    uint32_t euAsm;
    uint32_t SVMOffsetCBNo;
    uint64_t binarySize;
    uint8_t* code;
};

struct ClKernelArgBinding {
    uint32_t CBNo;
    uint32_t bPutIntoMemory;
    uint32_t offsetInMemory;
    uint32_t uResourceType;
    uint32_t bFFCEn;
    uint32_t bL2CacheEn;
    uint32_t tSlotIndex;
    uint32_t uSlotIndex;
    uint32_t bufferTransImage;
    uint32_t stride;
    uint32_t bTiled;
    ClBufferArgInfo* bufferArg;
    uint32_t memIndex;
    uint32_t samplerInfoIndex;
    ClSamplerInfo* samplerInfo;
    uint32_t writableImageIndex;
    ClImageInfo* imageInfo;
    ClPipeInfo* pipeInfo;
    uint32_t is_data_matrix;
    uint32_t is_compress;
    // Image transform words (uResourceType 4) or the UAV words.
    uint32_t uavType;    // imageWidthConst
    uint32_t uavFormat;  // imageWidthCBNo
    uint32_t uDataMode;  // imageHeightConst
    uint32_t uavStride;  // imageHeightCBNo; uavWidthConst/uPixelStride
    uint32_t imageFormatOrFirstElement;
    uint32_t uavHeightConst;
    uint32_t uavHeightCBNo;
};

// One per memory index: where a GPU address goes into the constant words.
struct ClConstAddressPatch {
    MM_ALLOCATION_V7Q* address;  // null: nothing to relocate
    uint64_t offset;
    uint32_t sizeOrValue;
    uint32_t constWord;
    uint64_t resolved;
    RM_RESOURCE_V7Q* resource;
};

struct ClSamplerSlot {
    uint64_t state[2];
    uint32_t needsBorder;
    MM_ALLOCATION_V7Q* border;
};

struct ClTextureSlot {
    ClMemObject* object;
    uint32_t generation;
    uint32_t slot;
    RM_VIEW_V7Q* descriptor;  // owned
    MM_ALLOCATION_V7Q* address;
    uint32_t offset;
    RM_RESOURCE_V7Q* resource;
};

struct ClUavSlot {
    ClMemObject* object;
    int32_t generation;
    uint32_t slot;
    RM_VIEW_V7Q* descriptor;  // owned copy
    int32_t offset;
    int32_t uavType;
    uint32_t uavFormat;
    uint32_t stride;
    uint32_t uDataMode;
    RM_RESOURCE_V7Q* resource;
};

// One compiled variant of a kernel, stored by value in the instance cache.
struct ClKernelInstance {
    ClKernelAttributes* info;
    ClKernelArgBinding* argBindings;
    ClKernelBodyBinding* bodyBinding;
    MM_ALLOCATION_V7Q* icbMemory;
    MM_ALLOCATION_V7Q* codeMemory;
    uint32_t key;
    uint32_t argCount;
};

struct ClInstanceNode {
    ClInstanceNode* next;
    uint32_t index;
};

enum : uint8_t {
    CLRT_FLAGS_A_ICB_COPIED = 1u << 1,
    CLRT_FLAGS_A_SHUFFLED = 1u << 3,
    CLRT_FLAGS_A_SECOND_STORAGE = 1u << 4,
    CLRT_FLAGS_A_PROMOTION = 1u << 5,
    CLRT_FLAGS_A_CONSTANT_ARGS = 1u << 6,
    CLRT_FLAGS_A_BUFFER_IMAGES = 1u << 7,
};
enum : uint8_t {
    CLRT_FLAGS_B_BUFFER_SAMPLING = 1u << 0,
    CLRT_FLAGS_B_TEXTURE_TWINS = 1u << 1,
    CLRT_FLAGS_B_DEVICE_ENQUEUE = 1u << 2,
    CLRT_FLAGS_B_GLOBALS = 1u << 3,
    CLRT_FLAGS_B_PRINTF = 1u << 4,
    CLRT_FLAGS_B_STAGED_UAVS = 1u << 5,
    CLRT_FLAGS_B_FENCED_IMAGES = 1u << 6,
    CLRT_FLAGS_B_NEW_INSTANCE = 1u << 7,
};
enum : uint8_t {
    CLRT_DIRTY_CONSTANTS = 1u << 0,
    CLRT_DIRTY_SAMPLERS = 1u << 1,
    CLRT_DIRTY_TEXTURES = 1u << 2,
    CLRT_DIRTY_UAVS = 1u << 3,
    CLRT_DIRTY_PRIVATE = 1u << 4,
    CLRT_DIRTY_CODE = 1u << 5,
};

struct ClKernelDeviceState {
    ClDeviceQueue* queue;
    ClKernelAttributes* info;
    ClKernelArgBinding* argBindings;
    ClKernelBodyBinding* bodyBinding;
    ClMemObject** fencedImages;
    uint32_t fencedImageCount;
    uint32_t* constWords;
    uint32_t constWordCapacity;
    ClConstAddressPatch* addressPatches;
    uint32_t memIndexCount;
    uint32_t addressPatchCapacity;
    uint32_t samplerSlotCount;
    ClSamplerSlot* samplerSlots;
    uint32_t samplerSlotCapacity;
    uint32_t textureSlotCount;
    ClTextureSlot* textureSlots;
    uint32_t textureSlotCapacity;
    uint32_t uavSlotCount;
    ClUavSlot* uavSlots;
    uint32_t uavSlotCapacity;
    uint32_t textureSlotsGrew;
    uint32_t uavSlotsGrew;
    MM_ALLOCATION_V7Q* icbMemory;
    MM_ALLOCATION_V7Q* codeMemory;
    uint32_t instance;  // index of the current instance in the cache
    uint8_t flagsA;
    uint8_t flagsB;
    uint32_t kernelSamplerMask;
    uint8_t dirty;
    uint32_t dirtyBits[CLRT_DIRTY_WORDS];
    uint64_t uavDirtyBits[4];
    uint32_t lastWorkDim;
    uint64_t lastGlobalOffset[3];
    uint64_t lastGlobalSize[3];
    uint64_t lastLocalSize[3];
    uint64_t lastGroupCount[3];
    uint64_t basePatternMode;
    uint8_t key[4];
    uint32_t previousKey;
    UTL_INSTANCE_CACHE* instanceCache;
    uint32_t baseKey;
    ClInstanceNode* instanceList;
    uint32_t instanceCount;
    uint32_t argCount;
    uint32_t promotionCursor;
};

extern "C" {

// The binding of an instance from its copy of the kernel's binding section:
// 0, -6, or -5 when a count, offset or slot of the binding does not fit the
// record it indexes (nothing is then dispatched with it).
cl_int clrtParseBindingInfo(ClKernel* kernel, uint32_t deviceIndex, ClKernelDeviceState* state,
                            ClKernelInstance* instance, int creating);
// The second binding layout, of kernels the device starts itself.
cl_int clrtParseBindingInfoType2(ClKernel* kernel, uint32_t deviceIndex, ClKernelDeviceState* state,
                                 ClKernelInstance* instance, int creating);
void clrtFreeBinding(ClKernelInstance* instance);

// The instance for the current arguments (the base instance when creating):
// null when none can be had.
ClKernelInstance* clrtLookupKernelInstance(ClCommandQueue* queue, ClDeviceQueue* deviceQueue, ClKernel* kernel,
                                           ClKernelDeviceState* state, uint32_t workDim, const uint64_t local[3],
                                           const uint64_t global[3], uint32_t deviceIndex, int creating);
ClKernelInstance* clrtCurrentInstance(ClKernelDeviceState* state);
uint32_t clrtComputeInstanceKey(ClDeviceQueue* deviceQueue, ClKernel* kernel, ClKernelDeviceState* state,
                                const uint64_t local[3], const uint64_t global[3], int creating);
cl_int clrtCreateInstanceMemory(ClDeviceQueue* deviceQueue, ClKernel* kernel, ClKernelDeviceState* state,
                                ClKernelInstance* instance);
cl_int clrtRecreateInstanceMemory(ClDeviceQueue* deviceQueue, ClKernel* kernel, ClKernelDeviceState* state,
                                  ClKernelInstance* instance);
cl_int clrtAllocDispatchArrays(ClDeviceQueue* deviceQueue, ClKernel* kernel, ClKernelDeviceState* state);
void clrtFreeDispatchArrays(ClKernel* kernel, ClKernelDeviceState* state);
void clrtDestroyKernelInstances(ClKernel* kernel, ClKernelDeviceState* state);
// Device-side enqueue. The queue buffers of a kernel with queue information
// bound into its UAV slots (a parent makes the queue's buffers when it has
// none; a child takes the queue's); the offset buffer filled with each
// program kernel's enqueue order; after a parent has run, every child launch
// it recorded replayed as a dispatch on the same queue (-5 for a record that
// does not fit its block, the program or the child, -6 when the buffer
// cannot be read); the arguments a record gives a child, from constant word
// 13; a time stamp of the GPU clock into the profiling buffer.
cl_int clrtSetupQueueBuffers(ClDeviceQueue* queue, ClKernel* kernel, ClKernelDeviceState* state);
cl_int clrtWriteOffsetBuffer(ClDeviceQueue* queue, ClKernel* kernel, uint32_t entryIndex);
cl_int clrtProcessDeviceEnqueue(ClCommandQueue* queue, ClKernel* parent, uint32_t entryIndex);
cl_int clrtWriteEnqueueArguments(ClKernelDeviceState* state, const uint32_t* words, uint32_t count);
cl_int clrtWriteEnqueueTimestamp(ClDeviceQueue* queue, ClDeviceMem* profiling, uint64_t offset);
// The program-scope variables of a launch: memory, slots and address words.
cl_int clrtSetupGlobalVariables(ClCommandQueue* queue, ClKernel* kernel, ClKernelDeviceState* state);
// Images made over another object (1D image buffers and 2D images) among
// the arguments that have a resource: 1 when one of them or its object was
// written since they were last made alike; the copies that make them alike,
// before a dispatch from the written object into the image, after it from a
// written image into its object.
int clrtTextureTwinsPending(const ClKernel* kernel, const ClKernelArgBinding* bindings);
cl_int clrtSyncTextureTwins(ClCommandQueue* queue, ClKernel* kernel, const ClKernelArgBinding* bindings, int before);
// The server's debugging settings around a launch: the simulator host's
// counters read before and after it, and the render signature after it.
void clrtBeginDispatchDebug(ClDeviceQueue* queue);
void clrtEndDispatchDebug(ClDeviceQueue* queue);
// Where a kernel's code is dumped for debugging: the switch, the folder and
// the file-name stem, and the dumps written so far.
struct ClKernelCodeDump {
    uint32_t enabled;
    char directory[256];
    char stem[256];
    uint32_t count;
};
// Writes the code, then four 0xFFFFFFFF words, to "<directory>/<stem>_CS.bin"
// when the switch is on: 1 when written, 0 when off or refused (a path that
// does not fit, a file that cannot be written). No tool is run on it.
int clrtDumpKernelCode(ClKernelCodeDump* settings, const uint8_t* code, uint64_t size);
// Image arguments over a shared buffer with its own fences: the list made
// again when arguments change (-6 without memory), the wait for the
// buffers' fences before the launch's commands, and a fence of the launch
// attached to each buffer and signalled by the GPU after them (-5 when the
// signal cannot be written).
cl_int clrtCollectFencedImages(ClKernel* kernel, ClKernelDeviceState* state);
void clrtWaitFencedImages(ClDeviceQueue* queue, const ClKernelDeviceState* state);
cl_int clrtSignalFencedImages(ClDeviceQueue* queue, const ClKernelDeviceState* state);
// The samplers a replayed child declares and, when it prints, its printf
// buffer for the record's global size.
cl_int clrtPrepareChildExtras(ClCommandQueue* queue, ClKernel* child, ClKernelDeviceState* state,
                              const uint64_t global[3]);
// One image argument of a replayed child bound to an image the parent was
// given (its argument record): texture slot or UAV, and its shape words;
// -5 when either argument is no image.
cl_int clrtBindChildImage(ClCommandQueue* queue, ClKernel* child, ClKernelDeviceState* state, uint32_t argument,
                          const ClKernelArg* image);

// A program-scope pointer variable's initial value names its target by the
// target's place among the program's variables and a byte offset into it
// (offsets up to the target's size). 0 when the value names no variable or
// the variable is too small to hold a pointer.
int clrtDecodeGlobalPointer(const ClProgram* program, const ClProgramGlobal* variable, uint32_t* target,
                            uint32_t* offset);
// Writes the command that stores target's GPU address plus offset into the
// variable's memory; -5 when the command space cannot be had.
cl_int clrtWriteGlobalPointer(ClDeviceQueue* queue, ClDeviceMem* variable, ClDeviceMem* target, uint32_t offset);
// The value of the non-pointer argument whose constant words hold word.
uint32_t clrtFindConstWordValue(const ClKernel* kernel, const ClKernelDeviceState* state, uint32_t word);

// The state of a kernel on the device entry of a queue's device; null for
// a device the kernel has none on.
ClKernelDeviceState* clrtKernelState(ClKernel* kernel, uint32_t entryIndex);
int32_t clrtKernelEntryForQueue(const ClKernel* kernel, const ClDevice* device);

// Dispatch command emission.
void clrtResetDispatchSlots(ClKernelDeviceState* state);
cl_int clrtCheckKernelChange(ClDeviceQueue* deviceQueue, ClKernel* kernel, ClKernelDeviceState* state);
cl_int clrtWriteNDRangeConstants(const uint32_t* localSizeGiven, ClKernelDeviceState* state, uint32_t workDim,
                                 const uint64_t offset[3], const uint64_t global[3], const uint64_t local[3]);
cl_int clrtEmitKernelState(ClDeviceQueue* deviceQueue, ClKernel* kernel, ClKernelDeviceState* state);
void clrtClearDirtyBits(ClKernelDeviceState* state);
void clrtMarkConstWords(ClKernelDeviceState* state, uint32_t first, uint32_t count);
// The register budget of a binding: the most threads a group may take (0
// when the binding's registers exceed what a thread may have).
uint32_t clrtThreadLimit(uint64_t totalCRFSize, uint64_t threadMode);

// An unordered-access view over a resource (type bit 4 a buffer view),
// null when the chip layer refuses it; the record is the caller's to free.
// Format CLRT_NONE views the bytes raw as HSF_R8_UINT.
RM_VIEW_V7Q* clrtCreateUnorderedAccessView(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t format,
                                           uint32_t typeBit, uint64_t byteOffset, uint64_t size, uint32_t ffc,
                                           uint32_t l2);

// The texture descriptor of a buffer: kinds 0 (raw), 1 (shuffled), 2
// (typed) and 6 (pipe); viewedBytes gives the element count. Null when the
// chip layer refuses it.
enum : uint32_t {
    CLRT_VIEW_RAW = 0,
    CLRT_VIEW_SHUFFLED = 1,
    CLRT_VIEW_TYPED = 2,
    CLRT_VIEW_PIPE = 6,
};
RM_VIEW_V7Q* clrtBufferViewDescriptor(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint64_t viewedBytes,
                                      uint32_t format, uint64_t firstElement, uint32_t stride, uint32_t kind);

}  // extern "C"

// The lines the printf records of a launch make: buffer holds size bytes,
// word 0 the bytes of records that follow it. Records, kinds and string
// indices are checked against the buffer and the kernel's string table; a
// record that does not fit ends the output.
std::string clrtFormatPrintfRecords(const uint8_t* buffer, uint64_t size, const ClPrintfInfo* info);

extern "C" {
// Prints the launch's printf records to standard output once the GPU has run
// it; -5 when the buffer cannot be read.
cl_int clrtPrintPrintfBuffer(ClDeviceQueue* queue, const ClKernelBodyBinding* body);

// The application whose printf output goes to a file, written by a thread
// of its own once the launch's event has completed.
constexpr uint32_t CLRT_APP_TEST_PRINTF = 94;

// What a printf thread needs, all of it its own: the launch's printf buffer
// (taken from the kernel, whose next launch makes a new one) and copies of
// the kernel's strings, so that neither the kernel nor its instance has to
// outlive the thread. The thread frees the record.
struct ClrtPrintfThreadStart {
    ClDeviceQueue* queue;
    ClEvent* event;
    ClDeviceEvent* deviceEvent;
    ClDeviceMem* buffer;
    ClPrintfInfo info;  // strings copied; buffer and view unused
};

// Starts the launch's printf thread and lists it with the event's worker
// threads, so that destroying the event joins it. 0 when no thread could be
// made; the record is then the caller's.
int clrtStartPrintfThread(ClrtPrintfThreadStart* record);
void* clrtPrintfThread(void* record);
// The file the printf thread writes: the first entry of "/tmp/" whose name
// begins with "tmpfile", opened for writing when it is a plain file of this
// user with one name (never followed through a link); null otherwise.
FILE* clrtOpenPrintfFile(void);
}  // extern "C"
