// Index, indirect and draw-count buffers of a draw: what the draw packets
// address besides the vertex data. An element buffer is read in place when
// every draw's offset is a whole number of indices; otherwise, and for
// client indices, the indices go to the index upload buffer, rewritten from
// line loops with restart into strips on chips that cannot loop past a
// restart. Client indirect records go to the auxiliary upload buffer.
#include "gl/draw/draw_index_buffers.h"

#include <cstring>

#include "core/services/os.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_call_record.h"
#include "gl/context/draw_description.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/vertex_input_state.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_upload_buffers.h"
#include "gl/objects/buffer_object.h"

namespace {

constexpr uint32_t kGlLineLoop = 0x0002, kGlLineStrip = 0x0003;
constexpr uint32_t kGlUnsignedByte = 0x1401, kGlUnsignedShort = 0x1403, kGlUnsignedInt = 0x1405;
// A loop of more indices than this is rewritten when the chip needs it.
constexpr int32_t kLoopRewriteAbove = 8;
// Words of one indirect record: array draws four, element draws five.
constexpr uint32_t kArrayRecordWords = 4, kElementRecordWords = 5;
// The board that keeps element buffers in place without offsets.
constexpr uint32_t kBoardInPlaceIndices = 18;

struct IndexSizeRow {
    uint32_t type;
    uint32_t bytes;
};
constexpr IndexSizeRow kIndexSizes[] = {
    {0x1400, 1}, {0x1401, 1}, {0x1412, 1}, {0x1402, 2}, {0x1403, 2}, {0x140B, 2}, {0x8D61, 2}, {0x1404, 4}, {0x1405, 4},
    {0x1406, 4}, {0x140C, 4}, {0x140D, 4}, {0x140E, 4}, {0x140F, 4}, {0x1410, 4}, {0x1413, 4}, {0x1414, 4}, {0x140A, 8},
};

HwBuffer* hwBufferOf(const BufferObject* b) { return b ? static_cast<HwBuffer*>(b->hardware) : nullptr; }

bool restartEnabled(const GLContext* context) {
    return context->state.enables.primitiveRestart || context->state.enables.primitiveRestartFixedIndex;
}

uint32_t restartIndex(const GLContext* context, uint32_t type) {
    if (context->state.enables.primitiveRestartFixedIndex) {
        if (type == kGlUnsignedByte) return 0xFF;
        if (type == kGlUnsignedShort) return 0xFFFF;
        return 0xFFFFFFFFu;
    }
    const VertexArrayContext* arrays = vertexArraysOf(context);
    return arrays ? arrays->defaultVertexArray.primitiveRestartIndex : 0;
}

bool rewriteLoops(const GLContext* context, const HwContext* hw) {
    const DrawDescription& d = context->draw;
    const GLDeviceHw* device = hw->part.device ? hw->part.device->hw : nullptr;
    if (!device || !(device->drawCaps & kHwDrawCapLoopRestartRewrite)) return false;
    if (d.primitive != kGlLineLoop || !restartEnabled(context) || !d.indexCountPtr) return false;
    for (int32_t i = 0; i < d.subDrawCount; ++i)
        if (d.indexCountPtr[i] > kLoopRewriteAbove) return true;
    return false;
}

// The change byte's bit when a field takes a new value.
template <typename T>
void store(T& field, T value, uint8_t& changes, uint8_t bit) {
    if (field != value) changes |= bit;
    field = value;
}

void storeBuffer(HwBuffer*& field, HwBuffer* value, uint8_t& changes, uint8_t bit) {
    if (field != value || (value && value->changed)) changes |= bit;
    field = value;
}

// indexOffsets of the draw parameters: one entry per draw and one past the
// last (the upload writes where the next draw would start).
bool growIndexOffsets(HwContext* hw, uint32_t draws) {
    HwDrawPathState& p = hw->drawPath;
    const uint64_t need = uint64_t(draws) + 1;
    if (p.indexOffsets && need <= p.indexOffsetCapacity) return true;
    if (need * sizeof(uint32_t) > UINT32_MAX) return false;
    void* grown = nullptr;
    if (osAllocMem(uint32_t(need * sizeof(uint32_t)), coreTag("DVYI"), &grown) != 0 || !grown) return false;
    memset(grown, 0, size_t(need * sizeof(uint32_t)));
    // The draw parameters may still hold the array being replaced: they
    // must never be left pointing at freed memory, whatever the draw's
    // index set-up does next.
    if (hw->drawParams.indexOffsets == p.indexOffsets) hw->drawParams.indexOffsets = static_cast<uint32_t*>(grown);
    osFreeMem(p.indexOffsets);
    p.indexOffsets = static_cast<uint32_t*>(grown);
    p.indexOffsetCapacity = uint32_t(need);
    return true;
}

// A buffer object's bytes, locked for reading for the reader's life.
class BufferReader {
public:
    BufferReader(HwContext* hw, const BufferObject* b) : hw_(hw) {
        lock_.buffer = b ? static_cast<HwBuffer*>(b->hardware) : nullptr;
        lock_.lockWord = HW_LOCK_READ;
        if (lock_.buffer && hw && hwBufferLock(hw, &lock_) && lock_.pointer) {
            bytes_ = static_cast<const uint8_t*>(lock_.pointer);
            size_ = b->size > 0 ? uint64_t(b->size) : 0;
        }
    }
    ~BufferReader() {
        if (!bytes_) return;
        HwBufferLockRequest unlock{lock_.buffer, 0, nullptr};
        hwBufferUnlock(hw_, &unlock);
    }
    BufferReader(const BufferReader&) = delete;
    BufferReader& operator=(const BufferReader&) = delete;
    const uint8_t* bytes() const { return bytes_; }
    uint64_t size() const { return size_; }

private:
    HwContext* hw_;
    HwBufferLockRequest lock_{};
    const uint8_t* bytes_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace

uint32_t hwIndexElementSize(uint32_t type) {
    for (const IndexSizeRow& r : kIndexSizes)
        if (r.type == type) return r.bytes;
    return 0;
}

void hwReadDrawCountFromBuffer(GLContext* context, HwContext* hw) {
    DrawCallRecord& r = context->drawCall;
    if (!r.drawCountFromBuffer) return;
    const BufferReader reader(hw, boundBuffer(context, kBufferParameter));
    const uint8_t* base = reader.bytes();
    if (!base || r.drawCountOffset < 0 || uint64_t(r.drawCountOffset) + 4 > reader.size()) return;
    int32_t count = 0;
    memcpy(&count, base + r.drawCountOffset, sizeof count);
    DrawDescription& d = context->draw;
    if (count < d.subDrawCount) d.subDrawCount = count < 0 ? 0 : count;
}

void hwReadIndirectRecords(GLContext* context, HwContext* hw) {
    DrawCallRecord& r = context->drawCall;
    DrawDescription& d = context->draw;
    if (!r.isIndirect || d.subDrawCount <= 0) return;
    BufferObject* b = boundBuffer(context, kBufferDrawIndirect);
    const BufferReader reader(hw, b);
    const bool indexed = d.indexCountPtr != nullptr;
    const uint32_t words = indexed ? kElementRecordWords : kArrayRecordWords;
    const uint64_t stride = r.indirectStride > 0 ? uint64_t(r.indirectStride) : words * 4;
    const uint8_t* base;
    uint64_t limit;
    if (b) {
        const uint64_t offset = uintptr_t(r.indirect);
        base = reader.bytes();
        if (!base || offset >= reader.size()) return;
        base += offset;
        limit = reader.size() - offset;
    } else {
        base = static_cast<const uint8_t*>(r.indirect);
        limit = stride * uint64_t(d.subDrawCount);
    }
    if (!base) return;
    const uint32_t indexSize = hwIndexElementSize(d.indexType);
    // The draw path's own arrays for the call: writable although the record
    // hands them out read-only.
    auto* counts = const_cast<int32_t*>(indexed ? d.indexCountPtr : d.counts);
    auto* firsts = const_cast<int32_t*>(d.firsts);
    auto* baseVertices = const_cast<int32_t*>(d.baseVertexPtr);
    for (int32_t i = 0; i < d.subDrawCount; ++i) {
        const uint64_t at = stride * uint64_t(i);
        // Only records that lie inside the buffer are read.
        if (at + words * 4 > limit) break;
        uint32_t w[kElementRecordWords] = {};
        memcpy(w, base + at, words * 4);
        if (counts) counts[i] = int32_t(w[0]);
        d.instanceCount = int32_t(w[1]);
        if (indexed) {
            if (d.indexOffsets) d.indexOffsets[i] = uint64_t(w[2]) * indexSize;
            if (baseVertices) baseVertices[i] = int32_t(w[3]);
            r.baseInstance = int32_t(w[4]);
        } else {
            if (firsts) firsts[i] = int32_t(w[2]);
            r.baseInstance = int32_t(w[3]);
        }
        d.baseInstance = uint32_t(r.baseInstance);
    }
}

void hwConvertIndices(GLContext* context, const DrawDescription* d, const void* source, void* destination,
                      uint32_t count, uint32_t* outCount) {
    uint32_t written = 0;
    const uint32_t type = d->indexType;
    const uint32_t size = type == kGlUnsignedByte ? 1 : type == kGlUnsignedShort ? 2 : type == kGlUnsignedInt ? 4 : 0;
    if (!size || !source || !destination) {
        if (outCount) *outCount = 0;
        return;
    }
    const uint32_t mask = size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFFu;
    const uint32_t restart = restartIndex(context, type) & mask;
    auto read = [&](uint32_t i) {
        uint32_t v = 0;
        memcpy(&v, static_cast<const uint8_t*>(source) + uint64_t(i) * size, size);
        return v;
    };
    auto write = [&](uint32_t v) {
        memcpy(static_cast<uint8_t*>(destination) + uint64_t(written) * size, &v, size);
        ++written;
    };
    uint32_t runStart = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        if (i < count && read(i) != restart) continue;
        const uint32_t run = i - runStart;
        if (run == 2) {
            write(read(runStart));
            write(read(runStart + 1));
            write(restart);
        } else if (run >= 3) {
            for (uint32_t k = runStart; k < i; ++k) write(read(k));
            write(read(runStart));
            write(restart);
        }
        runStart = i + 1;
    }
    if (outCount) *outCount = written;
}

void hwCopyIndices(GLContext* context, const DrawDescription* d, void* destination, uint32_t position,
                   uint32_t elementSize, uint32_t byteLength, uint32_t drawIndex, uint32_t* convertCount) {
    HwContext* hw = hwctxOf(context);
    const uint64_t offset = d->indexOffsets ? d->indexOffsets[drawIndex] : 0;
    const uint8_t* source = nullptr;
    HwBufferLockRequest lock{};
    lock.lockWord = HW_LOCK_READ;
    if (d->indices) {
        source = static_cast<const uint8_t*>(d->indices) + offset;
    } else if (d->indexBuffer && hw) {
        lock.buffer = static_cast<HwBuffer*>(d->indexBuffer);
        if (!hwBufferLock(hw, &lock)) return;
        source = static_cast<const uint8_t*>(lock.pointer) + offset;
    }
    if (source) {
        uint8_t* to = static_cast<uint8_t*>(destination) + position;
        const GLDeviceHw* device = hw && hw->part.device ? hw->part.device->hw : nullptr;
        if (convertCount && device && (device->drawCaps & kHwDrawCapLoopRestartRewrite))
            hwConvertIndices(context, d, source, to, elementSize ? byteLength / elementSize : 0, convertCount);
        else
            memcpy(to, source, byteLength);
    }
    if (lock.buffer) {
        HwBufferLockRequest unlock{lock.buffer, 0, nullptr};
        hwBufferUnlock(hw, &unlock);
    }
}

void hwUploadClientIndices(GLContext* context, HwContext* hw) {
    DrawDescription& d = context->draw;
    HwDrawParams& p = hw->drawParams;
    uint8_t& changes = hw->drawPath.drawBufferChanges;
    if (!d.indexCountPtr) {
        if (p.indexBuffer) {
            p.indexBuffer = nullptr;
            changes &= uint8_t(~kHwDrawBufferIndexChanged);
        }
        return;
    }
    const uint32_t draws = d.subDrawCount > 0 ? uint32_t(d.subDrawCount) : 0;
    const uint32_t size = hwIndexElementSize(d.indexType);
    if (!size || !growIndexOffsets(hw, draws)) {
        hw->drawPath.indexSetupFailed = 1;
        return;
    }
    HwBuffer* buffer = static_cast<HwBuffer*>(d.indexBuffer);
    bool inPlace = false;
    if (buffer) {
        inPlace = true;
        for (uint32_t i = 0; i < draws; ++i)
            if (d.indexOffsets[i] % size) inPlace = false;
    }
    const bool convert = rewriteLoops(context, hw);
    if (convert) inPlace = false;
    uint32_t* offsets = hw->drawPath.indexOffsets;
    HwBuffer* chosen = nullptr;
    uint32_t bytes = 0;
    if (inPlace) {
        for (uint32_t i = 0; i < draws; ++i) offsets[i] = uint32_t(d.indexOffsets[i]);
        chosen = buffer;
        bytes = buffer->size;
    } else {
        hwReadDrawCountFromBuffer(context, hw);
        hwReadIndirectRecords(context, hw);
        const uint32_t n = d.subDrawCount > 0 ? uint32_t(d.subDrawCount) : 0;
        uint64_t total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t c = d.indexCountPtr[i];
            total += uint64_t(c > 0 ? c : 0) * size * (convert ? 2 : 1);
        }
        auto* set = static_cast<HwUploadBuffers*>(hw->part.uploadBuffers);
        HwUploadRequest request{set ? &set->indexUpload : nullptr, 0, 0, nullptr};
        // A request the upload buffer refuses, or that does not fit 32 bits,
        // sends nothing of the draw to the chip.
        if (!set || total == 0 || total > UINT32_MAX) {
            hw->drawPath.indexSetupFailed = total != 0 || !set;
            if (total == 0 && set) {
                for (uint32_t i = 0; i <= n; ++i) offsets[i] = 0;
            } else {
                return;
            }
        } else {
            request.size = uint32_t(total);
            if (!hwUploadClientData(context, hw, &request, 0) || !request.pointer) {
                hw->drawPath.indexSetupFailed = 1;
                return;
            }
            auto* counts = const_cast<int32_t*>(d.indexCountPtr);
            uint32_t position = 0;
            offsets[0] = request.offset;
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t count = counts[i] > 0 ? uint32_t(counts[i]) : 0;
                uint32_t converted = count;
                hwCopyIndices(context, &d, request.pointer, position, size, count * size, i,
                              convert ? &converted : nullptr);
                if (convert) counts[i] = int32_t(converted);
                position += size * (convert ? converted : count);
                offsets[i + 1] = request.offset + position;
            }
            hwUploadFinish(hw, *request.slot);
        }
        chosen = set ? set->indexUpload : nullptr;
        bytes = chosen ? chosen->size : 0;
        if (convert) {
            d.primitive = kGlLineStrip;
            hw->drawPath.drawDirty |= kHwDrawDirtyPrimitive;
        }
    }
    storeBuffer(p.indexBuffer, chosen, changes, kHwDrawBufferIndexChanged);
    p.indexSize = size;
    store(p.indexBufferSize, bytes, changes, kHwDrawBufferIndexSizeChanged);
    p.indexOffsets = offsets;
}

void hwSetupIndexBufferObject(GLContext* context, HwContext* hw) {
    DrawDescription& d = context->draw;
    HwDrawParams& p = hw->drawParams;
    uint8_t& changes = hw->drawPath.drawBufferChanges;
    if (!d.indexCountPtr) {
        if (p.indexBuffer) {
            p.indexBuffer = nullptr;
            changes &= uint8_t(~kHwDrawBufferIndexChanged);
        }
        return;
    }
    auto* buffer = static_cast<HwBuffer*>(d.indexBuffer);
    storeBuffer(p.indexBuffer, buffer, changes, kHwDrawBufferIndexChanged);
    p.indexSize = hwIndexElementSize(d.indexType);
    store(p.indexBufferSize, buffer ? buffer->size : 0u, changes, kHwDrawBufferIndexSizeChanged);
    // Each draw reads at its own offset (the chip is told every draw's).
    const uint32_t draws = d.subDrawCount > 0 ? uint32_t(d.subDrawCount) : 0;
    if (!d.indexOffsets) return;
    // Without room for every draw's offset the packet would read past the
    // shorter array: the draw is not sent.
    if (!growIndexOffsets(hw, draws)) {
        hw->drawPath.indexSetupFailed = 1;
        return;
    }
    for (uint32_t i = 0; i < draws; ++i) hw->drawPath.indexOffsets[i] = uint32_t(d.indexOffsets[i]);
    p.indexOffsets = hw->drawPath.indexOffsets;
}

void hwSetupIndirectBuffer(GLContext* context, HwContext* hw) {
    const DrawCallRecord& r = context->drawCall;
    HwDrawParams& p = hw->drawParams;
    uint8_t& changes = hw->drawPath.drawBufferChanges;
    if (!r.isIndirect) {
        if (p.indirectBuffer) {
            p.indirectBuffer = nullptr;
            changes = uint8_t((changes & 0xE3) | kHwDrawBufferIndirectOffsetChanged);
        }
        return;
    }
    HwBuffer* buffer = nullptr;
    uint32_t offset = 0;
    const uint32_t stride = r.indirectStride > 0 ? uint32_t(r.indirectStride) : 0;
    if (BufferObject* b = boundBuffer(context, kBufferDrawIndirect)) {
        buffer = hwBufferOf(b);
        offset = uint32_t(uintptr_t(r.indirect));
    } else {
        const int32_t draws = context->draw.subDrawCount;
        const uint64_t size = uint64_t(stride) * uint64_t(draws > 0 ? draws : 0);
        auto* set = static_cast<HwUploadBuffers*>(hw->part.uploadBuffers);
        // Client records: copied whole, the size computed without wrapping.
        if (!set || !r.indirect || size == 0 || size > UINT32_MAX || !hwEnsureUploadSpace(hw, uint32_t(size))) return;
        HwUploadRequest request{&set->auxiliary, uint32_t(size), 0, nullptr};
        if (!hwUploadClientData(context, hw, &request, 0) || !request.pointer) return;
        memcpy(request.pointer, r.indirect, size_t(size));
        hwUploadFinish(hw, *request.slot);
        buffer = set->auxiliary;
        offset = request.offset;
    }
    storeBuffer(p.indirectBuffer, buffer, changes, kHwDrawBufferIndirectChanged);
    store(p.indirectOffset, offset, changes, kHwDrawBufferIndirectOffsetChanged);
    store(p.indirectStride, stride, changes, kHwDrawBufferIndirectStrideChanged);
}

void hwSetupDrawCountBuffer(GLContext* context, HwContext* hw) {
    const DrawCallRecord& r = context->drawCall;
    HwDrawParams& p = hw->drawParams;
    if (r.drawCountFromBuffer) {
        p.drawCountBuffer = hwBufferOf(boundBuffer(context, kBufferParameter));
        p.drawCountOffset = uint32_t(r.drawCountOffset);
    } else {
        p.drawCountBuffer = nullptr;
        p.drawCountOffset = 0;
    }
}
