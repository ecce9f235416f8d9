// The draw-buffer set-up of a pass. Runs before the packet builder is
// chosen: it knows the vertex range, binds the vertex streams, and places
// the index, indirect and draw-count data the packets address.
#include "gl/draw/draw_vertex_setup.h"

#include <algorithm>
#include <cstring>

#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_call_record.h"
#include "gl/context/draw_description.h"
#include "gl/draw/draw_index_buffers.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_platform_copy.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/hw/hw_xfb_counters.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/transform_feedback_object.h"

uint32_t hwReadIndex(const uint8_t* p, uint32_t size) {
    if (size == 1) return *p;
    if (size == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

bool hwPrimitiveRestartOf(const GLContext* context, uint32_t indexSize, uint32_t* restartIndex) {
    const bool restart = context->state.enables.primitiveRestart || context->state.enables.primitiveRestartFixedIndex;
    *restartIndex = 0;
    if (context->state.enables.primitiveRestartFixedIndex)
        *restartIndex = indexSize == 1 ? 0xFF : indexSize == 2 ? 0xFFFF : 0xFFFFFFFFu;
    else if (const VertexArrayContext* v = vertexArraysOf(context))
        *restartIndex = v->defaultVertexArray.primitiveRestartIndex;
    return restart;
}

namespace {

constexpr uint32_t kGlUnsignedByte = 0x1401, kGlUnsignedShort = 0x1403, kGlUnsignedInt = 0x1405;
constexpr uint32_t kBoardInPlaceIndices = 18;

// The storage of an element buffer whose write stamp says when its indices
// last changed: null for a buffer without one, or one the CPU or another
// API may write unseen (mapped, exported).
const __SvcAllocation* stampedStorage(const HwBuffer* buffer) {
    if (buffer->mapped || (buffer->kind & HW_BUFFER_EXPORTED) || !buffer->resource) return nullptr;
    const RM_RESOURCE_V7Q* r = buffer->resource->resource;
    return r && r->pAllocation ? r->pAllocation->hAllocation : nullptr;
}

// The memo a single draw from a buffer object would keep: what the scan
// reads, and the storage's write stamp. False when the draw cannot use one.
bool indexRangeKey(const GLContext* context, const HwBuffer* buffer, HwIndexRangeMemo* key) {
    const DrawDescription& d = context->draw;
    if (d.subDrawCount != 1) return false;
    const __SvcAllocation* a = stampedStorage(buffer);
    if (!a) return false;
    *key = HwIndexRangeMemo{};
    key->allocation = a;
    key->writeStamp = a->writeStamp;
    key->offset = d.indexOffsets ? d.indexOffsets[0] : 0;
    key->count = d.indexCountPtr[0];
    key->indexType = d.indexType;
    key->baseVertex = d.baseVertexPtr ? d.baseVertexPtr[0] : 0;
    const uint32_t size = d.indexType == kGlUnsignedByte ? 1 : d.indexType == kGlUnsignedShort ? 2 : 4;
    key->restart = hwPrimitiveRestartOf(context, size, &key->restartIndex) ? 1 : 0;
    return true;
}

bool sameScan(const HwIndexRangeMemo& a, const HwIndexRangeMemo& b) {
    return a.allocation == b.allocation && a.writeStamp == b.writeStamp && a.offset == b.offset && a.count == b.count &&
           a.indexType == b.indexType && a.baseVertex == b.baseVertex && a.restart == b.restart &&
           (!a.restart || a.restartIndex == b.restartIndex);
}

}  // namespace

namespace {

// The vertex range of the indices, skipping restartIndex when restart.
bool scanIndexRange(int32_t drawCount, const uint8_t* base, const uint64_t* offsets, const int32_t* counts,
                    uint32_t indexType, bool restart, uint32_t restartIndex, uint32_t* start, uint32_t* end,
                    const int32_t* baseVertices) {
    const uint32_t size = indexType == kGlUnsignedByte ? 1 : indexType == kGlUnsignedShort ? 2 : 4;
    int64_t low = indexType == kGlUnsignedByte ? 0xFF : indexType == kGlUnsignedShort ? 0xFFFF : 0xFFFFFFFFll;
    int64_t high = 0;
    const bool known = indexType == kGlUnsignedByte || indexType == kGlUnsignedShort || indexType == kGlUnsignedInt;
    bool any = false;
    for (int32_t i = 0; known && base && counts && i < drawCount; ++i) {
        const uint8_t* p = base + (offsets ? offsets[i] : 0);
        const int64_t bias = baseVertices ? baseVertices[i] : 0;
        for (int32_t k = 0; k < counts[i]; ++k) {
            const uint32_t index = hwReadIndex(p + uint64_t(k) * size, size);
            if (restart && index == restartIndex) continue;
            const int64_t v = int64_t(index) + bias;
            low = std::min(low, v);
            high = std::max(high, v);
            any = true;
        }
    }
    // A range that leaves 32 bits draws nothing.
    if (any && (low < 0 || high + 1 > int64_t(UINT32_MAX))) return false;
    *start = uint32_t(known ? low : *start);
    *end = uint32_t(known ? high + 1 : *end + 1);
    return true;
}

}  // namespace

bool hwScanIndexRange(GLContext* context, int32_t drawCount, const uint8_t* base, const uint64_t* offsets,
                      const int32_t* counts, uint32_t indexType, uint32_t* start, uint32_t* end,
                      const int32_t* baseVertices) {
    const uint32_t size = indexType == kGlUnsignedByte ? 1 : indexType == kGlUnsignedShort ? 2 : 4;
    uint32_t restartIndex = 0;
    const bool restart = hwPrimitiveRestartOf(context, size, &restartIndex);
    return scanIndexRange(drawCount, base, offsets, counts, indexType, restart, restartIndex, start, end, baseVertices);
}

void hwNoteFeedbackSource(GLContext* context, HwContext* hw) {
    const TransformFeedbackState* x = context->modules.transformFeedback;
    const TransformFeedbackObject* source = x ? x->drawSource : nullptr;
    hw->draw.drawSourceFeedback = source ? static_cast<HwTransformFeedback*>(source->hardware) : nullptr;
    hw->draw.drawSourceStream = source ? x->drawSourceStream : 0;
}

void hwReadFeedbackVertexCount(GLContext* context, HwContext* hw) {
    HwTransformFeedback* record = hw->draw.drawSourceFeedback;
    DrawDescription& d = context->draw;
    const uint8_t* counters = nullptr;
    if (!record || !hwXfbLockCounters(context, record, &counters)) return;
    const uint32_t stream = hw->draw.drawSourceStream < kHwFeedbackBuffers ? hw->draw.drawSourceStream : 0;
    const uint32_t buffer = record->streamBuffer[stream] % kHwFeedbackBuffers;
    uint32_t written = 0;
    memcpy(&written, counters + buffer * kHwFeedbackCounterStride, sizeof written);
    hwXfbUnlockCounters(context, record);
    record->knownFilledSize = written;
    const uint32_t offset = record->buffers[buffer].offset, stride = record->words[buffer].stride;
    if (written > offset && stride != 0 && d.counts && !d.indexCountPtr) {
        // The count may not reach past what a 32-bit signed count holds.
        const uint32_t vertices = (written - offset) / stride;
        const_cast<int32_t*>(d.counts)[0] = int32_t(std::min<uint32_t>(vertices, INT32_MAX));
    }
}

void hwComputeVertexRange(GLContext* context, HwContext* hw) {
    DrawDescription& d = context->draw;
    hw->drawPath.rangeStorage = nullptr;
    if (d.first != 0 || d.last != 0) return;
    uint32_t start = 0, end = 0;
    if (!d.indexCountPtr) {
        if (!d.firsts || !d.counts) return;
        int64_t low = INT64_MAX, high = 0;
        for (int32_t i = 0; i < d.subDrawCount; ++i) {
            low = std::min<int64_t>(low, d.firsts[i]);
            high = std::max<int64_t>(high, int64_t(d.firsts[i]) + d.counts[i]);
        }
        if (d.subDrawCount <= 0 || low < 0 || high > int64_t(UINT32_MAX)) return;
        start = uint32_t(low);
        end = uint32_t(high);
    } else {
        HwBufferLockRequest lock{static_cast<HwBuffer*>(d.indexBuffer), HW_LOCK_READ, nullptr};
        const uint8_t* base = static_cast<const uint8_t*>(d.indices);
        // Indices in a buffer that nothing wrote since they were last
        // scanned give the range found then, without mapping the buffer.
        HwIndexRangeMemo key{};
        const bool keep = !base && lock.buffer && indexRangeKey(context, lock.buffer, &key);
        for (uint32_t m = 0; keep && m < kHwIndexRangeMemos; ++m) {
            const HwIndexRangeMemo& kept = lock.buffer->indexRanges[m];
            if (kept.valid && sameScan(kept, key)) {
                d.first = int32_t(kept.start);
                d.last = int32_t(kept.end);
                hw->drawPath.rangeStorage = key.allocation;
                hw->drawPath.rangeStamp = key.writeStamp;
                return;
            }
        }
        if (!base && lock.buffer) {
            if (!hwBufferLock(hw, &lock)) return;
            base = static_cast<const uint8_t*>(lock.pointer);
        }
        const bool ok = hwScanIndexRange(context, d.subDrawCount, base, d.indexOffsets, d.indexCountPtr, d.indexType,
                                         &start, &end, d.baseVertexPtr);
        // The same indices with primitive restart turned the other way, kept
        // beside: a client that switches restart on and off between draws
        // finds both ranges without mapping the buffer again.
        HwIndexRangeMemo other = key;
        bool otherOk = false;
        if (ok && keep && !context->state.enables.primitiveRestartFixedIndex) {
            other.restart = key.restart ? 0 : 1;
            other.restartIndex = 0;
            if (const VertexArrayContext* v = other.restart ? vertexArraysOf(context) : nullptr)
                other.restartIndex = v->defaultVertexArray.primitiveRestartIndex;
            otherOk = scanIndexRange(d.subDrawCount, base, d.indexOffsets, d.indexCountPtr, d.indexType,
                                     other.restart != 0, other.restartIndex, &other.start, &other.end, d.baseVertexPtr);
        }
        if (lock.pointer) {
            HwBufferLockRequest unlock{lock.buffer, 0, nullptr};
            hwBufferUnlock(hw, &unlock);
        }
        if (!ok) {
            hw->drawPath.indexSetupFailed = 1;
            return;
        }
        if (keep) {
            // The lock may have flushed: the stamp taken before still holds,
            // since a flush lists nothing as written.
            key.start = start;
            key.end = end;
            key.valid = 1;
            uint8_t& next = lock.buffer->indexRangeNext;
            lock.buffer->indexRanges[next % kHwIndexRangeMemos] = key;
            next = uint8_t((next + 1) % kHwIndexRangeMemos);
            if (otherOk) {
                other.valid = 1;
                lock.buffer->indexRanges[next % kHwIndexRangeMemos] = other;
                next = uint8_t((next + 1) % kHwIndexRangeMemos);
            }
            hw->drawPath.rangeStorage = key.allocation;
            hw->drawPath.rangeStamp = key.writeStamp;
        }
    }
    d.first = int32_t(start);
    d.last = int32_t(end);
}

// Hands the marked bindings and index buffer to the state emission's
// records and dirty set, and clears the marks. The set-up marks every
// binding and element it changes, so only the marked ones are copied: both
// records start zeroed and nothing else writes the emission's copies.
void hwPublishDrawBuffers(HwContext* hw) {
    static_assert(kHwInputBindings <= kHwVertexBuffers && kHwInputSlots <= kHwVertexElements,
                  "every binding and input slot has its place in the emission's records");
    HwVertexInputState& v = hw->drawPath.vertexInput;
    HwDrawState& d = hw->draw;
    for (uint32_t changed = uint32_t(v.bindingBufferDirty | v.bindingOffsetDirty | v.bindingStrideDirty); changed;
         changed &= changed - 1) {
        const uint32_t b = uint32_t(__builtin_ctz(changed));
        d.vertexBufferBindings[b].buffer = v.bindings[b].buffer;
        d.vertexBufferBindings[b].binding = v.bindings[b].stride;
        d.vertexBufferBase[b] = v.bindingOffsets[b];
    }
    d.vertexBufferCount = v.bindingCount;
    uint32_t count = d.vertexElementCount;
    if (v.elementDirty) {
        for (uint32_t changed = v.elementDirty; changed; changed &= changed - 1) {
            const uint32_t e = uint32_t(__builtin_ctz(changed));
            const HwVertexElementSlot& slot = v.elements[e];
            HwVertexElement& out = d.vertexElements[e];
            out.buffer = uint16_t(slot.descriptor & 0xFFFF);
            out.format = uint16_t((slot.descriptor >> 16 & 0x1FF) | ((slot.descriptor >> 31 & 1) ? 0x8000 : 0));
            out.offset = uint32_t(slot.descriptor >> 32);
            out.divisor = slot.stepWord;
        }
        // Up to the highest slot with a descriptor.
        count = v.describedElements ? 32 - uint32_t(__builtin_clz(v.describedElements)) : 0;
    }
    hw->dirty.vertexElementsDirty |= v.elementDirty;
    v.elementDirty = 0;
    if (count != d.vertexElementCount || (v.flaggedCountDirty & 1)) hw->dirty.vertexCountDirty |= 1;
    d.vertexElementCount = count;
    v.flaggedCountDirty = 0;
    hw->dirty.vertexBuffersDirty |= v.bindingBufferDirty;
    hw->dirty.vertexBufferWordsADirty |= v.bindingOffsetDirty;
    hw->dirty.vertexBufferWordsBDirty |= v.bindingStrideDirty;
    v.bindingBufferDirty = v.bindingOffsetDirty = v.bindingStrideDirty = 0;
    uint8_t& changes = hw->drawPath.drawBufferChanges;
    d.indexBufferBinding.buffer = hw->drawParams.indexBuffer;
    hw->dirty.indexBufferDirty |= changes & (kHwDrawBufferIndexChanged | kHwDrawBufferIndexSizeChanged);
    changes = 0;
    // Every bound vertex and index buffer was compared by this set-up, its
    // changed contents marked for emission: the mark is taken, and the next
    // draw emits the buffer again only when something writes it again.
    // Marks set from here on raise the count noted first.
    hw->drawReplay.bufferMarks = hwBufferChangeMarks();
    for (uint32_t b = 0; b < v.bindingCount && b < kHwInputBindings; ++b)
        if (HwBuffer* buffer = v.bindings[b].buffer) buffer->changed = 0;
    if (HwBuffer* buffer = hw->drawParams.indexBuffer) buffer->changed = 0;
}

bool hwSetupDrawInputsKeepingIndices(GLContext* context, HwContext* hw) {
    DrawDescription& d = context->draw;
    const HwDrawReplay& r = hw->drawReplay;
    const HwDrawParams& p = hw->drawParams;
    auto* buffer = static_cast<HwBuffer*>(d.indexBuffer);
    // Only an element buffer read in place at the draw's own offset holds
    // what the packet reads (an upload of the last draw's indices may be
    // overwritten since), and only one unwritten since its scan the range.
    if (!d.indexCountPtr || !buffer || d.indices || d.first != 0 || d.last != 0 || !r.rangeStorage ||
        hwBoardId(hw) == kBoardInPlaceIndices || p.indexBuffer != buffer || !p.indexOffsets ||
        p.indexOffsets[0] != d.indexOffsets[0] || p.indexBufferSize != buffer->size || buffer->changed)
        return false;
    const __SvcAllocation* storage = stampedStorage(buffer);
    if (storage != r.rangeStorage || storage->writeStamp != r.rangeStamp) return false;
    hw->drawPath.indexSetupFailed = 0;
    hw->drawPath.rangeStorage = r.rangeStorage;
    hw->drawPath.rangeStamp = r.rangeStamp;
    d.first = r.rangeFirst;
    d.last = r.rangeLast;
    hwNoteFeedbackSource(context, hw);
    hwSetupVertexInputs(context, hw);
    hw->drawParams.drawCount = d.subDrawCount;
    hwPublishDrawBuffers(hw);
    return true;
}

void hwSetupDrawBuffers(GLContext* context, HwContext* hw) {
    DrawDescription& d = context->draw;
    hw->drawPath.indexSetupFailed = 0;
    hwNoteFeedbackSource(context, hw);
    hwReadDrawCountFromBuffer(context, hw);
    hwReadIndirectRecords(context, hw);
    hwReadFeedbackVertexCount(context, hw);
    hwComputeVertexRange(context, hw);
    hwSetupVertexInputs(context, hw);

    const bool inPlaceBoard = hwBoardId(hw) == kBoardInPlaceIndices;
    // An element buffer without hardware storage yet: the board that reads
    // element buffers in place gets one made from the client indices.
    if (inPlaceBoard && d.indexCountPtr && !d.indexBuffer && d.indexBufferSlot) {
        HwBuffer* made = nullptr;
        if (hwUploadIndicesWithPlatformCopy(context, &made)) d.indexBuffer = *d.indexBufferSlot = made;
    }
    if (inPlaceBoard && d.indexCountPtr && d.indexBuffer) {
        hwSetupIndexBufferObject(context, hw);
    } else {
        // The indirect and parameter buffers were locked only while their
        // records were read: nothing is left mapped here.
        hwUploadClientIndices(context, hw);
        hwSetupIndirectBuffer(context, hw);
        hwSetupDrawCountBuffer(context, hw);
    }
    hw->drawParams.drawCount = d.subDrawCount;
    hwPublishDrawBuffers(hw);
}
