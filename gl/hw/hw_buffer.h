// Buffer objects on the GPU: the hardware record of a GL buffer object, the
// core resource that holds its bytes, and the hooks behind glBufferData,
// glBufferSubData, the maps, the copies and the vertex-binding count.
//
// Every operation that makes new storage replaces the HwBuffer by a fresh
// copy of itself, so its address changes: such operations hand the new
// record back through the pointer they were given.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/chip/rm_resource.h"
#include "gl/hw/hw_resource_views.h"

struct GLContext;
struct HwContext;
struct BufferObject;
struct DriverHookTable;

// Usage bits of a buffer's last binding.
enum : uint8_t {
    HW_BUFFER_USAGE_VERTEX = 0x01,
    HW_BUFFER_USAGE_INDEX = 0x02,
    HW_BUFFER_USAGE_UNIFORM = 0x04,
    HW_BUFFER_USAGE_PIXEL = 0x08,
    HW_BUFFER_USAGE_FEEDBACK = 0x10,  // transform feedback or query results
    HW_BUFFER_USAGE_COPY = 0x40,
};
// Bits of HwBuffer::kind.
enum : uint8_t {
    HW_BUFFER_DYNAMIC = 0x01,
    HW_BUFFER_CLIENT_COPY = 0x02,      // made and filled from client memory in one go
    HW_BUFFER_SHADER_WRITABLE = 0x04,  // atomic-counter or shader-storage binding
    HW_BUFFER_EXPORTED = 0x08,         // its memory was handed to another API, which writes it unseen
};

// A vertex range found by scanning a draw's indices in a buffer, with what
// the scan read: a draw that reads the same indices while the buffer was
// written neither by the CPU nor by the GPU reuses it.
struct HwIndexRangeMemo {
    const void* allocation;  // the storage whose write stamp was taken
    uint64_t writeStamp;
    uint64_t offset;
    int32_t count;
    uint32_t indexType;
    int32_t baseVertex;
    uint32_t restartIndex;
    uint8_t restart;
    uint8_t valid;
    uint32_t start;
    uint32_t end;
};

constexpr uint32_t kHwIndexRangeMemos = 4;

struct HwBuffer {
    HwResourceBlock* resource;  // null until the buffer has storage
    uint32_t size;              // bytes asked for; a pixel buffer's resource is larger
    uint8_t usage;
    uint8_t kind;
    uint8_t changed;  // contents may have changed: vertex streams reading it are emitted again
    uint32_t nextOffset;
    uint32_t remaining;
    uint32_t placement;  // 1..4
    uint8_t mapped;
    uint8_t persistent;  // mapped with GL_MAP_PERSISTENT_BIT
    // An upload buffer holds one lock of its own between requests, so that
    // its mapping outlives each request's unlock (see hw_upload_buffers.cpp).
    uint8_t uploadHeld;
    // The last few scans of the buffer's indices (a client that switches
    // between restart on and off, or between two ranges, finds each kept),
    // the next to be replaced at indexRangeNext.
    HwIndexRangeMemo indexRanges[kHwIndexRangeMemos];
    uint8_t indexRangeNext;
};

// Raised whenever the CPU may have changed some buffer's contents (in any
// context: buffers are shared) and by every draw or dispatch that writes
// memory: a copy the GPU made from a buffer holds its bytes while this
// stands and the allocation's write stamp with it.
extern std::atomic<uint32_t> g_hwBufferContentsEpoch;
// Buffers mapped persistently now, and whether a buffer was ever handed to
// another API: either can be written unseen, so no copy of a buffer stays good.
extern std::atomic<uint32_t> g_persistentMaps;
extern std::atomic<uint8_t> g_hwBuffersShared;
// Raised whenever some buffer's changed mark is set (in any context): a
// draw that finds it where its set-up left it knows that every buffer that
// set-up took the marks of is still unmarked.
extern std::atomic<uint64_t> g_hwBufferChangeMarks;
inline uint64_t hwBufferChangeMarks() { return g_hwBufferChangeMarks.load(std::memory_order_relaxed); }
inline void hwMarkBufferChanged(HwBuffer* record) {
    record->changed = 1;
    g_hwBufferChangeMarks.fetch_add(1, std::memory_order_relaxed);
}
inline void hwBufferContentsMayChange() { g_hwBufferContentsEpoch.fetch_add(1, std::memory_order_relaxed); }
inline uint32_t hwBufferContentsEpoch() { return g_hwBufferContentsEpoch.load(std::memory_order_relaxed); }
inline bool hwBuffersWrittenUnseen() {
    return g_persistentMaps.load(std::memory_order_relaxed) != 0 || g_hwBuffersShared.load(std::memory_order_relaxed);
}

// The contents may have changed: streams reading the buffer are emitted
// again, and a vertex range found in it is scanned again.
inline void hwBufferContentsChanged(HwBuffer* record) {
    hwBufferContentsMayChange();
    hwMarkBufferChanged(record);
    for (HwIndexRangeMemo& m : record->indexRanges) m.valid = 0;
}

// Pixel buffers get whole blocks of this many bytes, plus one.
constexpr uint32_t kHwPixelBufferBlock = 0x1E000;
// The core's byte-granular raw format.
constexpr uint32_t kHwBufferFormat = 178;

// Bits of the lock word, with the values of the GL map-access bits.
enum : uint32_t {
    HW_LOCK_READ = 1,
    HW_LOCK_WRITE = 2,
    HW_LOCK_RANGE = 4,
    HW_LOCK_WHOLE = 8,
    // The driver's own: the range locked lies past everything the buffer
    // has handed the GPU (the upload ring's free part), so no command
    // queued or running reads it and the lock need not submit them first.
    // Never passed on to the resource lock.
    HW_LOCK_APPEND = 0x100,
};

struct HwBufferLockRequest {
    HwBuffer* buffer;
    uint32_t lockWord;
    void* pointer;  // filled by the lock
};

// Core memory-pool code of a placement class.
uint32_t hwMemoryPoolCode(uint32_t placement);
// Bytes of the resource for a buffer of size bytes and these usage bits;
// false when it does not fit 32 bits.
bool hwBufferResourceWidth(uint64_t size, uint8_t usage, uint32_t* width);
int hwBufferCreateResource(HwContext* hw, HwBuffer** record);
int hwBufferRecreateResource(HwContext* hw, HwBuffer** record);
void hwBufferDestroyResource(HwContext* hw, HwBuffer** record);
int hwBufferLock(HwContext* hw, HwBufferLockRequest* request);
void hwBufferUnlock(HwContext* hw, HwBufferLockRequest* request);
int hwBufferUploadByBlit(HwContext* hw, HwBuffer* record, uint32_t offset, uint32_t size, const void* source);
// A buffer resource of size bytes in GPU memory that no buffer object owns,
// for copies the GPU makes through it; null when it cannot be made. It goes
// with hwResourceRelease.
HwResourceBlock* hwCreateScratchBuffer(HwContext* hw, uint32_t size);
// Releases a resource holder: a shared one loses a holder, the last one is
// destroyed and freed.
void hwResourceRelease(HwContext* hw, HwResourceBlock* block);
// The stages' constant ranges read from the resource are loaded again by
// the next draw: the CPU or the GPU gave it new contents.
void hwReloadConstantsFrom(HwContext* hw, const RM_RESOURCE_V7Q* resource);
// While any buffer of the process is mapped persistently the client writes
// it with no call the driver sees: every draw and dispatch loads the
// constants read from buffers again.
void hwReloadConstantsOfMappedBuffers(HwContext* hw);

// Hooks.
void hwBufferCreate(GLContext* context, BufferObject* object, uint32_t binding);
void hwVertexBufferBindingChanged(GLContext* context, BufferObject* object, uint32_t binding);
void hwVertexBufferUnbound(GLContext* context, BufferObject* object, uint32_t binding);
int hwBufferData(GLContext* context, BufferObject* object, uint32_t binding, const void* data);
int hwBufferSubData(GLContext* context, BufferObject* object, uint32_t binding, int64_t offset, int64_t size,
                    const void* data);
void* hwBufferMap(GLContext* context, BufferObject* object);
int hwBufferUnmap(GLContext* context, BufferObject* object);
void hwBufferDelete(GLContext* context, BufferObject* object);
void hwGetBufferSubData(GLContext* context, BufferObject* object, int64_t offset, int64_t size, void* destination);
int hwCopyBufferSubData(GLContext* context, BufferObject* source, BufferObject* destination, int64_t readOffset,
                        int64_t writeOffset, int64_t size);
void* hwMapBufferRange(GLContext* context, BufferObject* object);
void hwFlushMappedBufferRange(GLContext* context, BufferObject* object);

// Writes the buffer hooks into the table.
void hwFillBufferHooks(DriverHookTable* table);
