// Upload buffers of a context binding: creation, space requests with their
// growth and restart, the auxiliary buffer and release.
#include "gl/hw/hw_upload_buffers.h"

#include <cstdlib>

#include "core/services/os.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_resource_views.h"

namespace {

constexpr uint32_t kUploadPlacement = 2;
constexpr uint32_t kLockRange = HW_LOCK_WRITE | HW_LOCK_RANGE;  // 6
constexpr uint32_t kLockWhole = HW_LOCK_WRITE | HW_LOCK_WHOLE;  // 10
constexpr uint32_t kLockAppend = kLockRange | HW_LOCK_APPEND;

// A buffer of the ring, once locked, keeps one lock of its own until it
// starts over or goes: a request's unlock then leaves the mapping in place,
// and the next request's lock finds it mapped, with nothing to submit or
// wait for (what it writes lies past everything handed to the GPU). Taken
// while the request's own lock stands, so it maps nothing anew.
void holdMapping(HwContext* hw, HwBuffer* b) {
    if (b->uploadHeld) return;
    HwBufferLockRequest hold{b, kLockAppend, nullptr};
    if (hwBufferLock(hw, &hold)) b->uploadHeld = 1;
}

void dropMapping(HwContext* hw, HwBuffer* b) {
    if (!b->uploadHeld) return;
    HwBufferLockRequest unlock{b, 0, nullptr};
    hwBufferUnlock(hw, &unlock);
    b->uploadHeld = 0;
}

// A dynamic buffer of size bytes with storage, or null.
HwBuffer* newBuffer(HwContext* hw, uint32_t size, uint8_t usage, uint8_t kind, uint32_t placement) {
    void* memory = nullptr;
    if (osAllocMem(sizeof(HwBuffer), coreTag("UPLD"), &memory) != OS_OK || !memory) return nullptr;
    auto* record = static_cast<HwBuffer*>(memory);
    *record = HwBuffer{};
    record->size = size;
    record->usage = usage;
    record->kind = kind;
    record->placement = placement;
    if (!hwBufferCreateResource(hw, &record)) {
        osFreeMem(record);
        return nullptr;
    }
    return record;
}

HwBuffer* newLike(HwContext* hw, const HwBuffer* old, uint32_t size) {
    return newBuffer(hw, size, old->usage, old->kind, old->placement);
}

void release(HwContext* hw, HwBuffer** slot) {
    if (*slot) hwBufferDestroyResource(hw, slot);
    *slot = nullptr;
}

// Without a context: the resource goes through the device's own part.
void releaseOnDevice(HwPart* part, HwBuffer** slot) {
    if (!*slot) return;
    HwResourceBlock* block = (*slot)->resource;
    if (block && block->shareCount)
        --block->shareCount;
    else
        hwDestroyResourceBlock(part, block);
    osFreeMem(*slot);
    *slot = nullptr;
}

bool doubleBuffered(const HwContext* hw) {
    const GLDevice* device = hw ? hw->part.device : nullptr;
    return device && device->hw && device->hw->doubleBufferedUpload;
}

}  // namespace

bool hwCreateUploadBuffers(GLContext*, HwContext* hw, void** out) {
    if (!out || !hw) return false;
    auto* set = static_cast<HwUploadBuffers*>(calloc(1, sizeof(HwUploadBuffers)));
    if (!set) return false;
    bool ok;
    if (doubleBuffered(hw)) {
        set->first = newBuffer(hw, kHwUploadPairBytes, HW_BUFFER_USAGE_VERTEX, HW_BUFFER_DYNAMIC, kUploadPlacement);
        set->second =
            set->first ? newBuffer(hw, kHwUploadPairBytes, HW_BUFFER_USAGE_VERTEX, HW_BUFFER_DYNAMIC, kUploadPlacement)
                       : nullptr;
        set->current = set->first;
        ok = set->first && set->second;
    } else {
        set->current = newBuffer(hw, kHwUploadBytes, HW_BUFFER_USAGE_VERTEX, HW_BUFFER_DYNAMIC, kUploadPlacement);
        ok = set->current != nullptr;
    }
    if (ok) {
        set->indexUpload = newBuffer(hw, kHwUploadBytes, HW_BUFFER_USAGE_INDEX, HW_BUFFER_DYNAMIC, kUploadPlacement);
        ok = set->indexUpload != nullptr;
    }
    if (!ok) {
        release(hw, &set->first);
        release(hw, &set->second);
        if (!doubleBuffered(hw)) release(hw, &set->current);
        release(hw, &set->indexUpload);
        free(set);
        return false;
    }
    *out = set;
    return true;
}

int hwUploadClientData(GLContext*, HwContext* hw, HwUploadRequest* request, uint8_t vertexSet) {
    auto* set = hw ? static_cast<HwUploadBuffers*>(hw->part.uploadBuffers) : nullptr;
    if (!set || !request || !request->slot || !*request->slot) return 0;
    // In 64 bits: a request near 4 GiB must not wrap to a small buffer the
    // caller then writes past.
    const uint64_t rounded = (uint64_t(request->size) + 3) & ~uint64_t(3);
    const uint64_t grown = 2 * rounded;
    if (rounded > UINT32_MAX) return 0;
    const auto c = uint32_t(rounded);
    HwBuffer* old = *request->slot;
    if (old->size < c) {
        if (grown > UINT32_MAX) return 0;
        const auto size = uint32_t(grown);
        if (vertexSet && doubleBuffered(hw)) {
            HwBuffer* first = newLike(hw, old, size);
            HwBuffer* second = first ? newLike(hw, old, size) : nullptr;
            if (!second) {
                release(hw, &first);
                return 0;
            }
            release(hw, &set->first);
            release(hw, &set->second);
            set->current = set->first = first;
            set->second = second;
        } else if (vertexSet) {
            HwBuffer* fresh = newLike(hw, old, size);
            if (!fresh) return 0;
            release(hw, &set->current);
            set->current = fresh;
        } else {
            HwBuffer* fresh = newLike(hw, old, size);
            if (!fresh) return 0;
            release(hw, request->slot);
            *request->slot = fresh;
        }
    }
    HwBuffer* b = *request->slot;
    HwBufferLockRequest lock{b, 0, nullptr};
    if (c < b->remaining) {
        lock.lockWord = kLockAppend;
        if (!hwBufferLock(hw, &lock)) return 0;
        holdMapping(hw, b);
        request->offset = b->nextOffset;
        request->pointer = static_cast<uint8_t*>(lock.pointer) + b->nextOffset;
        b->nextOffset += c;
        b->remaining -= c;
    } else {
        // What is left does not hold the request: the buffer starts over.
        // Earlier draws may still read it, so the held mapping goes and the
        // whole-buffer lock settles with them first.
        dropMapping(hw, b);
        lock.lockWord = kLockWhole;
        if (!hwBufferLock(hw, &lock)) return 0;
        holdMapping(hw, b);
        request->offset = 0;
        request->pointer = lock.pointer;
        b->nextOffset = c;
        b->remaining = b->size - c;
    }
    return 1;
}

void hwUploadFinish(HwContext* hw, HwBuffer* buffer) {
    HwBufferLockRequest unlock{buffer, 0, nullptr};
    if (hw && buffer) hwBufferUnlock(hw, &unlock);
}

int hwEnsureUploadSpace(HwContext* hw, uint32_t size) {
    auto* set = hw ? static_cast<HwUploadBuffers*>(hw->part.uploadBuffers) : nullptr;
    if (!set) return 0;
    if (set->auxiliary && set->auxiliary->size >= size) return 1;
    release(hw, &set->auxiliary);
    set->auxiliary = newBuffer(hw, size, HW_BUFFER_USAGE_VERTEX, HW_BUFFER_DYNAMIC, kUploadPlacement);
    return set->auxiliary ? 1 : 0;
}

void hwFreeUploadBuffers(GLDevice* device, HwUploadBuffers* set) {
    if (!set) return;
    HwPart* part = device && device->hw ? &device->hw->part : nullptr;
    if (set->first) {
        releaseOnDevice(part, &set->first);
        releaseOnDevice(part, &set->second);
        set->current = nullptr;
    } else {
        releaseOnDevice(part, &set->current);
    }
    releaseOnDevice(part, &set->indexUpload);
    releaseOnDevice(part, &set->spare0);
    releaseOnDevice(part, &set->spare1);
    releaseOnDevice(part, &set->auxiliary);
    free(set);
}
