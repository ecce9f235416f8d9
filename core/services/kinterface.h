// The boundary between the core and the kernel-interface library
// "libtovikinterface_v2". Everything the core hands to the kernel driver, or
// reads back from it, goes through the two operation tables declared at the
// end of this file and the records laid out here. The records are byte
// layouts shared with a separately built library: their sizes and the offsets
// either side relies on are pinned below and must not move.
//
// Conventions of the library: an operation returns 0 on success and non-zero
// on failure (qvGetPerfStatus: negative on failure). "fd" is the render-node
// descriptor the device was created on; "device" is the kernel device handle
// from qvCreateDevice; "context" a kernel context from qvCreateContext.
//
// Table slots that carry no operation hold a function that prints the slot's
// offset and returns an error, so a call through a wrong offset is noticed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/services/core_types.h"

// ---------------------------------------------------------------------------
// Adapter information: written by the query QV_QUERY_ADAPTER_INFO into the
// caller's record. The first 112 bytes are copied whole into the hardware
// manager's information record.

enum : uint32_t {
    // Flag bits of QV_ADAPTER_INFO::flags that resource creation tests.
    QV_ADAPTER_FLAG_ENLARGE_SMALL_BUFFERS = 0x04,
    QV_ADAPTER_FLAG_HOST_COPY_SMALL_BUFFERS = 0x08,
    QV_ADAPTER_FLAG_ENLARGED_MARK = 0x20,
};

struct QV_ADAPTER_INFO {
    uint16_t vendorId;         // 0: PCI vendor id (chip_ids.h)
    uint16_t deviceId;         // 2: PCI device id, also read as the board id
    uint32_t revision;         // 4
    uint8_t gpcShift;          // 8: GPC mask of chips with several GPCs = 1 << gpcShift
    uint8_t reserved9[31];     // 9
    uint32_t flags;            // 40: QV_ADAPTER_FLAG_*
    uint8_t reserved44[60];    // 44
    uint64_t videoMemorySize;  // 104: bytes
    uint32_t sliceMask;        // 112: four bits per GPC, GPC 0 lowest
    uint32_t reserved116;      // 116
    uint32_t adapterWord;      // 120: copied into the device record and the server head
    uint32_t flushPipeOff;     // 124: non-zero = pipe flushes write no flush sequence
    // 128: the simulator's hooks, as a simulation host's kernel reports
    // them; null on hardware. The OpenCL driver installs them process-wide.
    void* cModelFlushEngine;    // 128: becomes pfnCModelFlushEngine
    void* cModelInfo;           // 136: becomes pfnGetCModelInfo
    void* cModelHook3;          // 144: becomes the core's third hook word
    uint8_t reserved152[24];    // 152
    uint32_t keepDefaultHooks;  // 176: non-zero = GL contexts keep the default hook table
    uint8_t reserved180[12];    // 180
    uint32_t waitIdleOnFlush;   // 192: non-zero = a flush-and-wait also waits for the chip to idle
    uint32_t reserved196;       // 196
    uint32_t word200;           // 200: copied process-wide by the GL device
    uint32_t reserved204;       // 204
    uint32_t pageSwizzleKnown;  // 208: 0 = ask the kernel whether 4 KB page swizzle is supported
    uint32_t reserved212;       // 212
    uint64_t segmentDesc[2];    // 216: the two segment descriptions
    uint32_t segmentWord;       // 232: the word that follows them
    uint8_t reserved236[20];    // 236
};
static_assert(sizeof(QV_ADAPTER_INFO) == 256);
static_assert(offsetof(QV_ADAPTER_INFO, vendorId) == 0 && offsetof(QV_ADAPTER_INFO, deviceId) == 2);
static_assert(offsetof(QV_ADAPTER_INFO, gpcShift) == 8 && offsetof(QV_ADAPTER_INFO, flags) == 40);
static_assert(offsetof(QV_ADAPTER_INFO, videoMemorySize) == 104 && offsetof(QV_ADAPTER_INFO, sliceMask) == 112);
static_assert(offsetof(QV_ADAPTER_INFO, adapterWord) == 120 && offsetof(QV_ADAPTER_INFO, flushPipeOff) == 124);
static_assert(offsetof(QV_ADAPTER_INFO, cModelFlushEngine) == 128 && offsetof(QV_ADAPTER_INFO, cModelInfo) == 136 &&
              offsetof(QV_ADAPTER_INFO, cModelHook3) == 144);
static_assert(offsetof(QV_ADAPTER_INFO, keepDefaultHooks) == 176);
static_assert(offsetof(QV_ADAPTER_INFO, waitIdleOnFlush) == 192 && offsetof(QV_ADAPTER_INFO, word200) == 200 &&
              offsetof(QV_ADAPTER_INFO, pageSwizzleKnown) == 208);
static_assert(offsetof(QV_ADAPTER_INFO, segmentDesc) == 216 && offsetof(QV_ADAPTER_INFO, segmentWord) == 232);

// ---------------------------------------------------------------------------
// Information queries (qvQueryInfo). The record is cleared by the caller.

enum : uint32_t {
    QV_QUERY_CLOCK_RATE = 9,          // 32-bit result
    QV_QUERY_VENDOR_ID = 26,          // PCI vendor id
    QV_QUERY_DEVICE_ID = 27,          // PCI device id
    QV_QUERY_SEGMENT_FREE_SIZE = 29,  // argument: segment index; negative result = no such segment
    QV_QUERY_PAGE_SWIZZLE = 34,       // result: 1 = 4 KB page swizzle supported
    QV_QUERY_ALLOCATION_INFO = 39,    // argument: allocation handle, value: address of a QV_ALLOCATION_INFO
    QV_QUERY_GPU_TIMESTAMP = 41,      // 64-bit result
    QV_QUERY_ADAPTER_INFO = 49,       // value: address of a QV_ADAPTER_INFO to fill
    QV_QUERY_DEVICE_WORD = 50,        // 32-bit result
    QV_QUERY_GPU_COUNT = 51,          // 32-bit result
    QV_QUERY_REGISTER_WRITE = 55,     // argument: register, value: the word to write
    QV_QUERY_REGISTER_READ = 56,      // argument: register; result: its word
    // argument: kernel context; result: the context's submissions the GPU
    // stopped on a fault (instruction limit, unknown instruction, memory
    // fault), counted since the context was made
    QV_QUERY_CONTEXT_FAULTS = 57,
};

struct QV_QUERY_INFO {
    uint32_t type;      // QV_QUERY_*
    uint32_t argument;  // first argument
    uint64_t value;     // second argument in, result out
    uint8_t reserved[56];
};
static_assert(sizeof(QV_QUERY_INFO) == 72);
static_assert(offsetof(QV_QUERY_INFO, argument) == 4 && offsetof(QV_QUERY_INFO, value) == 8);

// The kernel's view of one allocation (QV_QUERY_ALLOCATION_INFO), cleared
// by the caller.
enum : uint8_t {
    QV_ALLOCATION_UNPAGABLE = 0x01,
    QV_ALLOCATION_TILED = 0x02,
    QV_ALLOCATION_SECURED = 0x04,
    QV_ALLOCATION_SNOOP = 0x08,
    QV_ALLOCATION_LOCAL = 0x10,
    QV_ALLOCATION_HAS_PAGES = 0x40,
    QV_ALLOCATION_CPU_VISIBLE = 0x80,
};
struct QV_ALLOCATION_INFO {
    uint32_t reserved0;
    uint32_t handle;     // 4
    uint32_t size;       // 8: bytes
    uint32_t alignment;  // 12
    uint32_t width;      // 16
    uint32_t height;     // 20
    uint8_t reserved24[16];
    uint32_t bitCount;   // 40: bits per element
    uint32_t pitch;      // 44
    uint8_t flags;       // 48: QV_ALLOCATION_*
    uint8_t forceClear;  // 49: bit 0
    uint8_t reserved50[2];
    uint32_t compression;  // 52: compression type code
    uint32_t hwFormat;     // 56: Hw_Surf_Format
    uint32_t segment;      // 60: memory segment, 1 to 5
    uint32_t reserved64;
    uint32_t blockSize;  // 68
    uint32_t reserved72;
    uint32_t slot;                // 76
    uint64_t gpuVirtualAddress;   // 80
    uint64_t cpuPhysicalAddress;  // 88
    uint8_t reserved96[16];
};
static_assert(sizeof(QV_ALLOCATION_INFO) == 112);
static_assert(offsetof(QV_ALLOCATION_INFO, size) == 8 && offsetof(QV_ALLOCATION_INFO, width) == 16 &&
              offsetof(QV_ALLOCATION_INFO, bitCount) == 40 && offsetof(QV_ALLOCATION_INFO, flags) == 48 &&
              offsetof(QV_ALLOCATION_INFO, compression) == 52 && offsetof(QV_ALLOCATION_INFO, segment) == 60 &&
              offsetof(QV_ALLOCATION_INFO, blockSize) == 68 && offsetof(QV_ALLOCATION_INFO, slot) == 76 &&
              offsetof(QV_ALLOCATION_INFO, gpuVirtualAddress) == 80 &&
              offsetof(QV_ALLOCATION_INFO, cpuPhysicalAddress) == 88);

// ---------------------------------------------------------------------------
// Device-level records.

struct QV_QUERY_SUBDEVICE_INDEX {
    uint32_t in[2];
    int32_t out[2];  // the caller presets both to -1
};
static_assert(sizeof(QV_QUERY_SUBDEVICE_INDEX) == 16);

struct QV_WAIT_ALLOCATION_IDLE {
    uint32_t flags;
    uint32_t hAllocation;
};
static_assert(sizeof(QV_WAIT_ALLOCATION_IDLE) == 8);

struct QV_CREATE_CONTEXT {
    uint32_t device;
    uint32_t engine;
    uint32_t context;  // out
};
static_assert(sizeof(QV_CREATE_CONTEXT) == 12);

struct QV_DESTROY_CONTEXT {
    uint32_t device;
    uint32_t context;
};
static_assert(sizeof(QV_DESTROY_CONTEXT) == 8);

// DI contexts: at most four per device; index is below 4 on success.
struct QV_DI_CONTEXT {
    uint32_t device;
    uint32_t deviceOrHandle;  // create: the device again; destroy: the handle
    uint32_t index;           // out (create)
    uint32_t handle;          // out (create), non-zero
};
static_assert(sizeof(QV_DI_CONTEXT) == 16);

struct QV_HW_CONTEXT_BUFFER {
    uint32_t device;
    uint32_t context;
    uint64_t buffer;
};
static_assert(sizeof(QV_HW_CONTEXT_BUFFER) == 16);

// Performance event: size is 24, 28 or 32 bytes (zero, one or two arguments).
struct QV_PERF_EVENT {
    uint32_t size;
    uint32_t code;
    uint32_t processId;
    uint32_t threadId;
    uint64_t time;  // CLOCK_MONOTONIC nanoseconds
    uint32_t args[2];
};
static_assert(sizeof(QV_PERF_EVENT) == 32 && offsetof(QV_PERF_EVENT, time) == 16 &&
              offsetof(QV_PERF_EVENT, args) == 24);

// ---------------------------------------------------------------------------
// Submission (qvRender).
//
// The command words of one engine buffer end with the end marker, written
// right after the last command and not counted in the length. The kernel
// patches GPU addresses into the words named by the patch list, and signals
// the sync objects of the sync list once the commands are done.

constexpr uint32_t QV_COMMAND_END_MARKER = 0x32425956u;  // "VYB2" in memory order

// Kernel allocation list entry. Entry 0 of the list is never used.
struct QV_ALLOCATION_LIST_ENTRY {
    uint32_t hAllocation;
    uint32_t flags;  // QV_ALLOCATION_WRITTEN
};
static_assert(sizeof(QV_ALLOCATION_LIST_ENTRY) == 8);
constexpr uint32_t QV_ALLOCATION_WRITTEN = 1;

// Patch list entry. An entry with kernelIndex 0 names no allocation (a slot
// the command writer leaves free); addressOffset QV_PATCH_NO_OFFSET means
// there is no address to patch. Neither kind is checked by the kernel.
// QV_PATCH_LIST_ONLY lists the allocation with the submission (it is made
// resident and its handle known to the kernel) without patching an address:
// the writer keeps only one dword at the location, not an address pair.
struct QV_PATCH_ENTRY {
    uint32_t kernelIndex;    // index into the kernel allocation list, 0 = none
    uint32_t slot;           // patch slot (low 24 bits) and its upper byte
    uint32_t kind;           // patch kind word
    uint32_t addressOffset;  // byte offset inside the allocation
    uint32_t location;       // byte offset of the patched word in the command buffer, multiple of 4
    uint32_t splitPoint;     // split-point offset when the entry was added
};
static_assert(sizeof(QV_PATCH_ENTRY) == 24);
constexpr uint32_t QV_PATCH_NO_OFFSET = 0xFFFFFFFFu;
constexpr uint32_t QV_PATCH_LIST_ONLY = 0xFFFFFFFEu;

// Sync list entry: the sync object reaches value when the commands up to
// location are done.
struct QV_SYNC_ENTRY {
    uint32_t hSyncObject;
    uint32_t location;  // byte offset in the command buffer, multiple of 4
    uint64_t value;
};
static_assert(sizeof(QV_SYNC_ENTRY) == 16);

struct QV_COMMAND_BUFFER {
    uint64_t address;  // CPU address of the first command word
    uint32_t length;   // bytes, without the end marker
    uint32_t reserved;
};
static_assert(offsetof(QV_COMMAND_BUFFER, length) == 8);

enum : uint8_t {
    QV_SUBMIT_FLAG_FENCE_HELD = 0x08,  // the fence counters were not advanced for this buffer
};

// The submit record. The sync list's entry count travels in the word at byte
// 16, right after the kernel-list and patch counts (0 = no sync entries).
struct QV_SUBMIT {
    uint32_t context;          // 0: kernel context of the engine
    uint32_t length;           // 4: command bytes (write position - buffer start, multiple of 4)
    uint32_t allocationCount;  // 8: kernel allocation list entries, entry 0 included
    uint32_t patchCount;       // 12
    uint32_t syncCount;        // 16
    uint8_t flags;             // 20: QV_SUBMIT_FLAG_*
    uint8_t reserved21[3];
    uint32_t bufferCount;  // 24: always 1
    uint32_t reserved28;
    const QV_ALLOCATION_LIST_ENTRY* allocationList;  // 32
    const QV_PATCH_ENTRY* patchList;                 // 40
    const QV_SYNC_ENTRY* syncList;                   // 48
    const QV_COMMAND_BUFFER* commandBuffer;          // 56
};
static_assert(sizeof(QV_SUBMIT) == 64);
static_assert(offsetof(QV_SUBMIT, length) == 4 && offsetof(QV_SUBMIT, allocationCount) == 8 &&
              offsetof(QV_SUBMIT, patchCount) == 12 && offsetof(QV_SUBMIT, syncCount) == 16 &&
              offsetof(QV_SUBMIT, flags) == 20 && offsetof(QV_SUBMIT, bufferCount) == 24);
static_assert(offsetof(QV_SUBMIT, allocationList) == 32 && offsetof(QV_SUBMIT, patchList) == 40 &&
              offsetof(QV_SUBMIT, syncList) == 48 && offsetof(QV_SUBMIT, commandBuffer) == 56);

// ---------------------------------------------------------------------------
// Sync objects and fence descriptors.

// Create: {device; out handle; type; out value}. Destroy and signal read
// {device, handle} only.
struct QV_SYNC_OBJECT {
    uint32_t device;
    uint32_t handle;
    uint64_t type;
    uint64_t value;
};
static_assert(sizeof(QV_SYNC_OBJECT) == 24 && offsetof(QV_SYNC_OBJECT, type) == 8 &&
              offsetof(QV_SYNC_OBJECT, value) == 16);

enum : uint32_t {
    QV_WAIT_STATUS_SIGNALED = 0,
    QV_WAIT_STATUS_TIMEOUT = 1,  // the object did not reach the value
};

struct QV_WAIT_SYNC_OBJECT {
    uint32_t context;
    uint32_t handle;
    uint64_t timeout;
    uint64_t value;
    uint32_t mode;
    uint32_t status;  // out: QV_WAIT_STATUS_*
};
static_assert(sizeof(QV_WAIT_SYNC_OBJECT) == 32 && offsetof(QV_WAIT_SYNC_OBJECT, timeout) == 8 &&
              offsetof(QV_WAIT_SYNC_OBJECT, value) == 16 && offsetof(QV_WAIT_SYNC_OBJECT, status) == 28);

enum : uint32_t {
    QV_FENCE_VALUE_SET = 1,
    QV_FENCE_VALUE_GET = 2,
};

struct QV_SYNC_OBJECT_FENCE_VALUE {
    uint32_t device;
    uint32_t operation;  // QV_FENCE_VALUE_*
    uint32_t handle;
    uint32_t kernelWord[2];  // out
    uint32_t passedWord;
    uint64_t value;  // in for set, out for get
};
static_assert(sizeof(QV_SYNC_OBJECT_FENCE_VALUE) == 32 && offsetof(QV_SYNC_OBJECT_FENCE_VALUE, kernelWord) == 12 &&
              offsetof(QV_SYNC_OBJECT_FENCE_VALUE, value) == 24);

struct QV_CREATE_FENCE_FD {
    uint32_t device;
    uint32_t context;
    uint64_t type;
    uint64_t value;   // out
    int32_t fenceFd;  // out; the caller owns it and closes it
    uint32_t handle;  // out
};
static_assert(sizeof(QV_CREATE_FENCE_FD) == 32 && offsetof(QV_CREATE_FENCE_FD, fenceFd) == 24);

struct QV_WAIT_FENCE_FD {
    uint32_t context;
    uint32_t word;
    int64_t timeout;
    uint32_t result;  // out
    uint32_t reserved;
};
static_assert(sizeof(QV_WAIT_FENCE_FD) == 24 && offsetof(QV_WAIT_FENCE_FD, result) == 16);

struct QV_BUFFER_FENCE {
    int32_t fenceFd;
};

// ---------------------------------------------------------------------------
// Escapes (qvEscape).

enum : uint32_t {
    QV_ESCAPE_CLASS_INTERFACE = 1,
    QV_ESCAPE_CLASS_CHIP = 2,
};

struct QV_ESCAPE {
    uint32_t code;      // chip sub-code or interface number
    uint32_t escClass;  // QV_ESCAPE_CLASS_*
    uint32_t device;
    uint32_t context;
    uint64_t reserved16;
    uint64_t input;      // chip: input pointer; interface: the two input words
    uint32_t inputSize;  // chip sub-codes 5 and 6
    uint32_t reserved36;
    uint64_t output;  // chip: output pointer; interface: the two output words (returned)
};
static_assert(sizeof(QV_ESCAPE) == 48 && offsetof(QV_ESCAPE, input) == 24 && offsetof(QV_ESCAPE, inputSize) == 32 &&
              offsetof(QV_ESCAPE, output) == 40);

// ---------------------------------------------------------------------------
// Allocations.

// The core's description of one allocation, handed to the kernel by pointer.
// The kernel writes the GPU address into gpuAddress and reads the rest.
struct MM_ALLOCATION_DESC {
    uint64_t gpuAddress;          // 0: out (also the 64-bit word returned on request)
    uint64_t word8;               // 8
    uint32_t reserved16;          // 16
    uint32_t word20;              // 20
    uint32_t alignment;           // 24
    uint32_t size;                // 28: rounded up to the alignment
    uint32_t reserved32;          // 32
    uint8_t memoryAttributes[8];  // 36: bytes 36-42 by pool and access class
    uint32_t attributeCode[2];    // 44, 48: bit (segment - 1) of the first marks the segment
    uint32_t word52;              // 52
    uint32_t replaceLimit;        // 56
    uint8_t flagBytes
        [6];  // 60-65: CPU access, compression, tiling, fence and resource bits; pool type in bits 7-9 of 64-65
    uint8_t reserved66[3];    // 66
    uint8_t requestFlags;     // 69: MM_DESC_REQUEST_*
    uint8_t reserved70[2];    // 70
    uint32_t format;          // 72
    uint8_t reserved76[8];    // 76
    uint32_t width;           // 84
    uint32_t height;          // 88
    uint32_t depth;           // 92
    uint8_t reserved96[8];    // 96
    uint32_t resource;        // 104
    uint32_t priority;        // 108
    uint32_t allocationType;  // 112
    uint32_t reserved116;     // 116
    uint64_t layout[5];       // 120
    uint32_t resource160;     // 160
    uint8_t reserved164[8];   // 164
    uint32_t syncObject;      // 172
    uint64_t word176;         // 176
    uint32_t compressFormat;  // 184
    uint8_t reserved188[12];  // 188
};
static_assert(sizeof(MM_ALLOCATION_DESC) == 200);
static_assert(offsetof(MM_ALLOCATION_DESC, word8) == 8 && offsetof(MM_ALLOCATION_DESC, word20) == 20 &&
              offsetof(MM_ALLOCATION_DESC, alignment) == 24 && offsetof(MM_ALLOCATION_DESC, size) == 28);
static_assert(offsetof(MM_ALLOCATION_DESC, memoryAttributes) == 36 &&
              offsetof(MM_ALLOCATION_DESC, attributeCode) == 44 && offsetof(MM_ALLOCATION_DESC, word52) == 52 &&
              offsetof(MM_ALLOCATION_DESC, replaceLimit) == 56);
static_assert(offsetof(MM_ALLOCATION_DESC, flagBytes) == 60 && offsetof(MM_ALLOCATION_DESC, requestFlags) == 69 &&
              offsetof(MM_ALLOCATION_DESC, format) == 72);
static_assert(offsetof(MM_ALLOCATION_DESC, width) == 84 && offsetof(MM_ALLOCATION_DESC, height) == 88 &&
              offsetof(MM_ALLOCATION_DESC, depth) == 92 && offsetof(MM_ALLOCATION_DESC, resource) == 104);
static_assert(offsetof(MM_ALLOCATION_DESC, priority) == 108 && offsetof(MM_ALLOCATION_DESC, allocationType) == 112 &&
              offsetof(MM_ALLOCATION_DESC, layout) == 120 && offsetof(MM_ALLOCATION_DESC, resource160) == 160);
static_assert(offsetof(MM_ALLOCATION_DESC, syncObject) == 172 && offsetof(MM_ALLOCATION_DESC, word176) == 176 &&
              offsetof(MM_ALLOCATION_DESC, compressFormat) == 184);

enum : uint8_t {
    // flagBytes[0]
    MM_DESC_CPU_VISIBLE = 0x01,
    // The surface is laid out in tiles: the kernel keeps it with the buffer
    // (QV_BO_TILED), and whoever opens the buffer reads it back here.
    MM_DESC_TILED = 0x80,
    // flagBytes[4]
    MM_DESC_BYTE64_BIT1 = 0x02,  // mirrors QV_BO_FLAG_BIT2
    // requestFlags
    MM_DESC_REQUEST_CPU_POINTER = 0x40,
    MM_DESC_REQUEST_RETURN_WORD = 0x80,
};

// One entry of the array handed to qvCreateAllocation (at most 51 per call).
struct QV_CREATE_ALLOCATION_DESC {
    uint32_t reserved0;
    uint32_t hAllocation;  // in: the caller's first word; out: the kernel handle
    uint64_t word;
    MM_ALLOCATION_DESC* desc;
    uint32_t word24;
    uint32_t descWord124;  // the descriptor's word at byte 124
    uint8_t flags;         // bit 0: bit 0 of the descriptor's byte 63
    uint8_t reserved33[7];
};
static_assert(sizeof(QV_CREATE_ALLOCATION_DESC) == 40);
static_assert(offsetof(QV_CREATE_ALLOCATION_DESC, hAllocation) == 4 && offsetof(QV_CREATE_ALLOCATION_DESC, word) == 8 &&
              offsetof(QV_CREATE_ALLOCATION_DESC, desc) == 16 && offsetof(QV_CREATE_ALLOCATION_DESC, word24) == 24 &&
              offsetof(QV_CREATE_ALLOCATION_DESC, descWord124) == 28 &&
              offsetof(QV_CREATE_ALLOCATION_DESC, flags) == 32);
constexpr uint32_t QV_MAX_ALLOCATIONS_PER_CALL = 51;

// ---------------------------------------------------------------------------
// Buffer objects: the library's record of one allocation as seen through a
// buffer manager. The core reads its fields; only the library writes them.

struct QV_BUFMGR;  // opaque: one per device descriptor

enum : uint8_t {
    // QV_BO::flags
    QV_BO_ADDRESS_VALID = 0x01,  // gpuAddress and address2 hold the allocation's addresses
    QV_BO_TILED = 0x02,          // the allocation's surface is tiled (MM_DESC_TILED at creation)
    QV_BO_FLAG_BIT2 = 0x04,
    QV_BO_CPU_VISIBLE = 0x10,
};

struct QV_BO {
    QV_BUFMGR* bufmgr;        // 0
    void* virt;               // 8: CPU address while mapped, else null
    uint64_t reserved16[2];   // 16
    uint32_t size;            // 32
    uint32_t width;           // 36
    uint32_t height;          // 40
    uint32_t alignment;       // 44
    uint32_t format;          // 48
    uint32_t compressFormat;  // 52
    uint32_t pitch;           // 56
    uint8_t flags;            // 60: QV_BO_*
    uint8_t reserved61[3];
    uint32_t resource;    // 64
    uint32_t depth;       // 68
    uint64_t gpuAddress;  // 72
    uint64_t address2;    // 80
    uint32_t handle;      // 88: kernel allocation handle
    uint32_t globalName;  // 92: name for qv_bo_create_from_name
    uint64_t reserved96;  // 96
    uint32_t syncObject;  // 104
    uint32_t reserved108;
    uint64_t word112;        // 112
    uint32_t kernelWord[4];  // 120, 124, 128, 132
    uint32_t reserved136;
    uint32_t infoWord;      // 140
    uint32_t bitsPerPixel;  // 144
    uint8_t reserved148[12];
};
static_assert(sizeof(QV_BO) == 160);
static_assert(offsetof(QV_BO, size) == 32 && offsetof(QV_BO, width) == 36 && offsetof(QV_BO, height) == 40 &&
              offsetof(QV_BO, alignment) == 44 && offsetof(QV_BO, format) == 48 &&
              offsetof(QV_BO, compressFormat) == 52);
static_assert(offsetof(QV_BO, flags) == 60 && offsetof(QV_BO, resource) == 64 && offsetof(QV_BO, depth) == 68 &&
              offsetof(QV_BO, gpuAddress) == 72 && offsetof(QV_BO, address2) == 80 && offsetof(QV_BO, handle) == 88);
static_assert(offsetof(QV_BO, syncObject) == 104 && offsetof(QV_BO, word112) == 112 &&
              offsetof(QV_BO, kernelWord) == 120 && offsetof(QV_BO, infoWord) == 140);

enum : uint8_t {
    // QV_BO_MAP::flags
    QV_BO_MAP_DONT_WAIT = 0x40,  // fail rather than wait for the GPU
    QV_BO_MAP_RETRIED = 0x80,    // second attempt after the caller flushed
};

struct QV_BO_MAP {
    uint8_t flags;
    uint8_t flags2;
    uint8_t reserved2[6];
    uint64_t address;  // out
    uint32_t pitch;    // out
    uint32_t reserved20;
};
static_assert(sizeof(QV_BO_MAP) == 24 && offsetof(QV_BO_MAP, address) == 8 && offsetof(QV_BO_MAP, pitch) == 16);

// ---------------------------------------------------------------------------
// The operation tables. Every slot is 8 bytes; callers reach an operation by
// its byte offset (given on each line).

using QV_RESERVED_OP = int (*)();

struct QV_KINTERFACE_V2 {
    int (*qvQuerySubDeviceIndex)(QV_QUERY_SUBDEVICE_INDEX* rec);        // 0
    QV_RESERVED_OP reserved8;                                           // 8
    int (*qvWaitAllocationIdle)(int fd, QV_WAIT_ALLOCATION_IDLE* rec);  // 16
    int (*qvQueryInfo)(int fd, QV_QUERY_INFO* rec);                     // 24
    int (*qvCreateDevice)(int fd, uint32_t* device);                    // 32
    int (*qvDestroyDevice)(int fd, uint32_t device);                    // 40
    QV_RESERVED_OP reserved48[3];                                       // 48
    int (*qvSendPerfEvent)(int fd, const QV_PERF_EVENT* event);         // 72
    int (*qvGetPerfStatus)(int fd, uint32_t status[2]);                 // 80: {profiling, MIU profiling}
    QV_RESERVED_OP reserved88[7];                                       // 88
    int (*qvCreateContext)(int fd, QV_CREATE_CONTEXT* rec);             // 144
    int (*qvDestroyContext)(int fd, QV_DESTROY_CONTEXT* rec);           // 152
    int (*qvRender)(int fd, QV_SUBMIT* submit);                         // 160
    int (*qvCreateSyncObject)(int fd, QV_SYNC_OBJECT* rec);             // 168
    int (*qvDestroySyncObject)(int fd, QV_SYNC_OBJECT* rec);            // 176
    int (*qvWaitSyncObject)(int fd, QV_WAIT_SYNC_OBJECT* rec, uint32_t context, uint32_t engine,
                            void* service);                                  // 184
    int (*qvSyncObjectFenceValue)(int fd, QV_SYNC_OBJECT_FENCE_VALUE* rec);  // 192
    int (*qvCreateFenceFd)(int fd, QV_CREATE_FENCE_FD* rec);                 // 200
    int (*qvWaitFenceFd)(int fenceFd, QV_WAIT_FENCE_FD* rec, uint32_t contextOrEngine,
                         uint32_t engine);  // 208
    // Signals a sync object once: its value advances by one. The object stays.
    int (*qvSignalSyncObject)(int fd, QV_SYNC_OBJECT* rec);                  // 216
    int (*qvCreateDiContext)(int fd, QV_DI_CONTEXT* rec, uint32_t flags);    // 224
    int (*qvDestroyDiContext)(int fd, QV_DI_CONTEXT* rec);                   // 232
    int (*qvGetBufferReadFenceFd)(int bufferFd, int* fenceFd);               // 240: -1 = none
    int (*qvSetBufferWriteFence)(int bufferFd, const QV_BUFFER_FENCE* rec);  // 248
    int (*qvGetBufferWriteFenceFd)(int bufferFd, int* fenceFd);              // 256: -1 = none
    int (*qvSetBufferReadFence)(int bufferFd, const QV_BUFFER_FENCE* rec);   // 264
    int (*qvAddHwCtxBuffer)(int fd, QV_HW_CONTEXT_BUFFER* rec, uint32_t context, uint32_t engine,
                            void* service);  // 272
    int (*qvRemoveHwCtxBuffer)(int fd, QV_HW_CONTEXT_BUFFER* rec, uint32_t context, uint32_t engine,
                               void* service);  // 280
    int (*qvEscape)(int fd, QV_ESCAPE* rec);    // 288
};
static_assert(sizeof(QV_KINTERFACE_V2) == 296);
static_assert(offsetof(QV_KINTERFACE_V2, qvWaitAllocationIdle) == 16 && offsetof(QV_KINTERFACE_V2, qvQueryInfo) == 24 &&
              offsetof(QV_KINTERFACE_V2, qvCreateDevice) == 32 && offsetof(QV_KINTERFACE_V2, qvDestroyDevice) == 40);
static_assert(offsetof(QV_KINTERFACE_V2, qvSendPerfEvent) == 72 && offsetof(QV_KINTERFACE_V2, qvGetPerfStatus) == 80);
static_assert(offsetof(QV_KINTERFACE_V2, qvCreateContext) == 144 &&
              offsetof(QV_KINTERFACE_V2, qvDestroyContext) == 152 && offsetof(QV_KINTERFACE_V2, qvRender) == 160);
static_assert(offsetof(QV_KINTERFACE_V2, qvCreateSyncObject) == 168 &&
              offsetof(QV_KINTERFACE_V2, qvDestroySyncObject) == 176 &&
              offsetof(QV_KINTERFACE_V2, qvWaitSyncObject) == 184 &&
              offsetof(QV_KINTERFACE_V2, qvSyncObjectFenceValue) == 192);
static_assert(offsetof(QV_KINTERFACE_V2, qvCreateFenceFd) == 200 && offsetof(QV_KINTERFACE_V2, qvWaitFenceFd) == 208 &&
              offsetof(QV_KINTERFACE_V2, qvSignalSyncObject) == 216);
static_assert(offsetof(QV_KINTERFACE_V2, qvCreateDiContext) == 224 &&
              offsetof(QV_KINTERFACE_V2, qvDestroyDiContext) == 232);
static_assert(offsetof(QV_KINTERFACE_V2, qvGetBufferReadFenceFd) == 240 &&
              offsetof(QV_KINTERFACE_V2, qvSetBufferWriteFence) == 248 &&
              offsetof(QV_KINTERFACE_V2, qvGetBufferWriteFenceFd) == 256 &&
              offsetof(QV_KINTERFACE_V2, qvSetBufferReadFence) == 264);
static_assert(offsetof(QV_KINTERFACE_V2, qvAddHwCtxBuffer) == 272 &&
              offsetof(QV_KINTERFACE_V2, qvRemoveHwCtxBuffer) == 280 && offsetof(QV_KINTERFACE_V2, qvEscape) == 288);

struct QV_BUFMGR_INTERFACE_V2 {
    QV_BUFMGR* (*qvBufmgrCreate)(int fd);                      // 0
    int (*qvBufmgrDestroy)(QV_BUFMGR* bufmgr);                 // 8
    QV_RESERVED_OP reserved16[2];                              // 16
    QV_BO* (*qvBoLookup)(QV_BUFMGR* bufmgr, uint32_t handle);  // 32: no reference taken
    QV_RESERVED_OP reserved40[2];                              // 40
    // Imports a dma-buf: takes a reference, released with qvBoPut.
    QV_BO* (*qv_bo_create_from_fd)(QV_BUFMGR* bufmgr, int dmabufFd, uint32_t width, uint32_t height, uint32_t pitch,
                                   uint32_t bitsPerPixel, uint32_t format);  // 56
    QV_RESERVED_OP reserved64;                                               // 64
    int (*qvBoQueryInfo)(QV_BO* bo);                                         // 72
    int (*qvBoPut)(QV_BO* bo);                                               // 80
    QV_RESERVED_OP reserved88;                                               // 88
    int (*qvBoMap)(QV_BO* bo, QV_BO_MAP* map);                               // 96
    int (*qvBoUnmap)(QV_BO* bo);                                             // 104
    int (*qvHandleToFd)(QV_BO* bo, int* dmabufFd);                           // 112: the caller closes the fd
    QV_RESERVED_OP reserved120[3];                                           // 120
    // Opens a buffer by its global name: takes a reference, released with qvBoPut.
    QV_BO* (*qv_bo_create_from_name)(QV_BUFMGR* bufmgr, uint32_t name, uint32_t width, uint32_t height, uint32_t pitch,
                                     uint32_t bitsPerPixel, uint32_t format);  // 144
    // Creates count allocations; with shared set and *resource 0 a resource
    // handle is made and written back.
    int (*qvCreateAllocation)(QV_BUFMGR* bufmgr, uint32_t device, uint32_t count, QV_CREATE_ALLOCATION_DESC* descs,
                              uint64_t privateData, uint32_t privateSize, uint32_t shared,
                              uint32_t* resource);  // 152
    int (*qvDestroyAllocation)(QV_BUFMGR* bufmgr, uint32_t device, uint32_t count, const uint32_t* handles,
                               uint32_t flags);  // 160
};
static_assert(sizeof(QV_BUFMGR_INTERFACE_V2) == 168);
static_assert(offsetof(QV_BUFMGR_INTERFACE_V2, qvBufmgrDestroy) == 8 &&
              offsetof(QV_BUFMGR_INTERFACE_V2, qvBoLookup) == 32 &&
              offsetof(QV_BUFMGR_INTERFACE_V2, qv_bo_create_from_fd) == 56);
static_assert(offsetof(QV_BUFMGR_INTERFACE_V2, qvBoQueryInfo) == 72 &&
              offsetof(QV_BUFMGR_INTERFACE_V2, qvBoPut) == 80 && offsetof(QV_BUFMGR_INTERFACE_V2, qvBoMap) == 96 &&
              offsetof(QV_BUFMGR_INTERFACE_V2, qvBoUnmap) == 104);
static_assert(offsetof(QV_BUFMGR_INTERFACE_V2, qvHandleToFd) == 112 &&
              offsetof(QV_BUFMGR_INTERFACE_V2, qv_bo_create_from_name) == 144 &&
              offsetof(QV_BUFMGR_INTERFACE_V2, qvCreateAllocation) == 152 &&
              offsetof(QV_BUFMGR_INTERFACE_V2, qvDestroyAllocation) == 160);

// The two tables, exported as data by the kernel-interface library and bound
// when the core is linked.
extern "C" {
CORE_EXPORT extern const QV_KINTERFACE_V2* kinterface_v2tovi;
CORE_EXPORT extern const QV_BUFMGR_INTERFACE_V2* bufmgr_interface_v2;
}
