// The vertex cache's kept batches and their replay: keeping a batch drawn
// twice with one fingerprint, selecting the batch expected next at each
// batch reset, the glBegin and glEnd of a replay, drawing a kept batch from
// its copy, and handing a replay that departs from its batch back to
// recording.
//
// A replay that departs is recorded again from the kept copy: the matched
// commands go through the recording set's own paths, with the values and
// data addresses the stream names, so the context's areas, stream and
// layout are exactly what recording them first hand would have left.
#include "gl/immediate/vcache_batches.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/dispatch_setup.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/immediate/imm_begin_end.h"
#include "gl/immediate/vcache_fast_entries.h"
#include "gl/immediate/vcache_record_entries.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/context/pending_values.h"
#include "gl/immediate/dispatch_setup.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kSlotEdgeFlag = 6;
constexpr uint32_t kLastMode = 13;

void freeCopies(GLContext* context, VcacheCachedBatch* b) {
    if (context->hooks.FreeVcacheRecord && b->hw.vertexBuffer)
        context->hooks.FreeVcacheRecord(context, b->hw.vertexBuffer);
    if (context->hooks.FreeVcacheRecord && b->hw.indexBuffer)
        context->hooks.FreeVcacheRecord(context, b->hw.indexBuffer);
    free(b->stream);
    free(b->values);
    free(b->indices);
    b->hw = VcacheRecord{};
    b->stream = nullptr;
    b->values = nullptr;
    b->indices = nullptr;
    b->streamCount = 0;
}

void noteDrawn(ImmediateState& s, VcacheCachedBatch* b) {
    if (s.vcLastDrawn && b) s.vcLastDrawn->successor = b;
    s.vcLastDrawn = b;
}

DispatchEntry liveBegin(GLContext* context) { return context->dispatch.dispatchCompat.slots[glslot::glBegin]; }
void setLiveBegin(GLContext* context, glsig::glBegin* entry) {
    context->dispatch.dispatchCompat.slots[glslot::glBegin] = reinterpret_cast<DispatchEntry>(entry);
}

void selectRecording(GLContext* context) {
    ImmediateState& s = context->imm;
    s.vcacheReplaying = 0;
    s.vcSelected = nullptr;
    s.vcBatchStart = s.vcStreamCursor = s.vcStreamBase;
    vcReplayCursor = s.vcBatchStart;
    vcRecordedValues = s.vertexBase;
    s.insideTable = &context->dispatch.dispatchBegin;
    s.insideDispatchOffset = dispatchOffsetOf(context, s.insideTable);
    if (liveBegin(context) == reinterpret_cast<DispatchEntry>(vcacheBeginReplay)) setLiveBegin(context, vcacheBegin);
}

void selectReplay(GLContext* context, VcacheCachedBatch* b) {
    ImmediateState& s = context->imm;
    s.vcacheReplaying = 1;
    s.vcSelected = b;
    s.vertexBase = s.vertexWrite = b->values;
    s.indexArea = b->indices;
    s.vertexStride = b->vertexSize;
    s.batchKinds = b->kinds;
    s.presentSlotMask = b->slotMask;
    s.presentSlotCount = b->slotCount;
    s.layoutSignature = b->format;
    s.batchMode = s.primitiveMode = b->mode;
    s.buildIndices = b->indexCount != 0;
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot) {
        if (!(b->slotMask >> slot & 1)) continue;
        s.layout[slot].offset = b->offset[slot];
        s.layout[slot].components = b->components[slot];
    }
    immRepointSlots(context, 0);
    s.vcBatchStart = s.vcStreamCursor = b->stream;
    vcReplayCursor = b->stream;
    vcRecordedValues = b->values;
    s.insideTable = &context->dispatch.dispatchReplay;
    s.insideDispatchOffset = dispatchOffsetOf(context, s.insideTable);
    setLiveBegin(context, vcacheBeginReplay);
}

// The words the copy must hold: every vertex, and every value an entry
// names (an attribute given after the last vertex lies past them).
uint32_t valueWordsOf(const ImmediateState& s, const VertexCacheEntry* first, const VertexCacheEntry* end) {
    uint32_t words = s.layout[0].count * s.vertexStride;
    for (const VertexCacheEntry* e = first; e < end; ++e) {
        if (!(e->opcode & kVcOpAttrib)) continue;
        const uint32_t width = e->opcode == kVcOpNormalPosition ? 7 : 4;
        words = std::max(words, uint32_t(e->valueIndex) + width);
    }
    return std::min<uint32_t>(words, kImmVertexAreaBytes / 4);
}

// The recorded batch becomes the kept copy of `b`.
bool keep(GLContext* context, VcacheCachedBatch* b) {
    ImmediateState& s = context->imm;
    const uint32_t n = s.layout[0].count;
    freeCopies(context, b);
    vcacheAppendMarker(context, kVcOpEndOfBatch, n * s.vertexStride);
    const VertexCacheEntry* first = s.vcBatchStart;
    const uint32_t entries = uint32_t(s.vcStreamCursor - first);
    const uint32_t words = valueWordsOf(s, first, s.vcStreamCursor);
    b->stream = static_cast<VertexCacheEntry*>(malloc(entries * sizeof(VertexCacheEntry)));
    b->values = static_cast<uint32_t*>(malloc(size_t(words) * 4 + 4));
    b->indices = static_cast<uint16_t*>(malloc(size_t(s.indexCount) * 2 + 2));
    if (!b->stream || !b->values || !b->indices) {
        freeCopies(context, b);
        return false;
    }
    memcpy(b->stream, first, entries * sizeof(VertexCacheEntry));
    b->streamCount = entries;
    memcpy(b->values, s.vertexBase, size_t(words) * 4);
    if (s.indexCount && s.indexArea) memcpy(b->indices, s.indexArea, size_t(s.indexCount) * 2);
    b->vertexSize = s.vertexStride;
    b->slotMask = s.presentSlotMask;
    b->slotCount = s.presentSlotCount;
    b->kinds = s.batchKinds;
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot) {
        b->offset[slot] = s.layout[slot].offset;
        b->components[slot] = s.layout[slot].components;
    }
    b->state = kVcBatchComplete;
    b->frame = s.vcFrame;
    return true;
}

// A kept batch is replayed from the frame after the one that kept it on,
// and never with edge flags in its layout (they live outside the vertex).
bool replayable(const ImmediateState& s, const VcacheCachedBatch* b) {
    return b->state == kVcBatchComplete && b->frame != s.vcFrame && !(b->slotMask >> kSlotEdgeFlag & 1);
}

void reissueBegin(GLContext* context, uint32_t mode) {
    if (DispatchTable* t = vcacheReissueTable(context))
        reinterpret_cast<glsig::glBegin*>(t->slots[glslot::glBegin])(mode);
}
void reissueEnd(GLContext* context) {
    if (DispatchTable* t = vcacheReissueTable(context)) reinterpret_cast<glsig::glEnd*>(t->slots[glslot::glEnd])();
}

// glBegin(mode) against the entry under the cursor. Empty primitives of
// another mode in the kept batch are passed over.
void compareBegin(GLContext* context, uint32_t mode) {
    ImmediateState& s = context->imm;
    const uint32_t opcode = kVcOpBegin + mode;
    for (;;) {
        const VertexCacheEntry* e = vcReplayCursor;
        if (e->opcode == opcode) {
            ++vcReplayCursor;
            context->beginEnd = kBeginEndInside;
            s.primitiveMode = mode;
            context->dispatch.dispatchOffset = s.insideDispatchOffset;
            return;
        }
        if (e->opcode == kVcOpEndOfBatch) {
            vcacheEndOfBatch(context, opcode);
            return reissueBegin(context, mode);
        }
        if (e->opcode >= kVcOpBegin && e->opcode < kVcOpEnd && e[1].opcode == kVcOpEnd) {
            vcReplayCursor += 2;
            continue;
        }
        vcacheMismatchFlush(context, opcode);
        return reissueBegin(context, mode);
    }
}

// One matched command recorded again from the kept copy.
void recordAgain(GLContext* context, const VertexCacheEntry& e, const uint32_t* values) {
    const uint32_t op = e.opcode;
    if (op >= kVcOpBegin && op < kVcOpEnd) return vcacheBegin_body(context, op - kVcOpBegin);
    if (op == kVcOpEnd) return vcacheEnd_body(context);
    if (!(op & kVcOpAttrib)) return;
    const auto* value = reinterpret_cast<const float*>(values + e.valueIndex);
    if (op == kVcOpPosition) return vcacheRecordVertex(context, value, e.data);
    if (op == kVcOpNormalPosition) {
        vcacheRecordNormal(context, value, e.data);
        return vcacheRecordVertex(context, value + 3, e.data);
    }
    const uint32_t code = op - kVcOpAttrib;
    if (code < kImmKindCount && op != kVcOpEdgeFlag) vcacheRecordAttribCode(context, code, value, e.data);
}

}  // namespace

// ---- Selection ----------------------------------------------------------------

void vcacheSelectBatch(GLContext* context, uint32_t useCache) {
    ImmediateState& s = context->imm;
    if (!s.vcacheMode || !s.vcStreamBase) return;
    VcacheCachedBatch* next = useCache && s.vcLastDrawn ? s.vcLastDrawn->successor : nullptr;
    if (next && replayable(s, next))
        selectReplay(context, next);
    else
        selectRecording(context);
    s.vcacheBatchCacheable = context->vertexCacheFlags[0];
}

VcacheRecord* vcacheNewRecord(GLContext* context) {
    ImmediateState& s = context->imm;
    if (!s.vcacheMode || !s.vcStreamBase || !s.layout) return nullptr;
    if (s.vcacheReplaying) {
        s.vcFrameFlags |= kVcFrameReplayed;
        noteDrawn(s, s.vcSelected);
        return s.vcSelected ? &s.vcSelected->hw : nullptr;
    }
    const uint32_t n = s.layout[0].count;
    // Edge flags live outside the vertex: such a batch is never kept.
    if (!s.vcacheBatchCacheable || n < kVcMinBatchVertices || (s.presentSlotMask >> kSlotEdgeFlag & 1)) {
        noteDrawn(s, nullptr);
        return nullptr;
    }
    const uint32_t firstWord = s.vertexBase[0];
    const uint32_t lastWord = s.vertexBase[n * s.vertexStride - 1];
    VcacheCachedBatch* b = s.vcBatches;
    uint32_t count = 0;
    for (; b; b = b->next, ++count)
        if (b->mode == s.batchMode && b->vertexCount == n && b->indexCount == s.indexCount &&
            b->format == s.layoutSignature && b->firstWord == firstWord && b->lastWord == lastWord)
            break;
    if (!b) {
        if (count >= kVcMaxBatches) return nullptr;
        b = static_cast<VcacheCachedBatch*>(calloc(1, sizeof(VcacheCachedBatch)));
        if (!b) return nullptr;
        b->mode = s.batchMode;
        b->vertexCount = n;
        b->indexCount = s.indexCount;
        b->format = s.layoutSignature;
        b->firstWord = firstWord;
        b->lastWord = lastWord;
        b->state = kVcBatchSeen;
        ++s.vcFrameRecords;
        b->next = s.vcBatches;
        s.vcBatches = b;
        noteDrawn(s, b);
        return nullptr;
    }
    // The second draw of the same fingerprint keeps the batch.
    ++s.vcFrameRecords;
    if (!keep(context, b)) b->state = kVcBatchSeen;
    noteDrawn(s, b);
    return b->state == kVcBatchComplete ? &b->hw : nullptr;
}

// ---- Replay's glBegin and glEnd ---------------------------------------------------

void vcacheBeginReplay_body(GLContext* context, GLenum mode) {
    ImmediateState& s = context->imm;
    if (mode > kLastMode) return glRecordErrorIn(context, kGLInvalidEnum);
    if (context->beginEnd == kBeginEndVcachePending || context->beginEnd == kBeginEndListVerticesPending)
        flushPendingVertices(context);
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    if (!s.vcacheReplaying) return reissueBegin(context, mode);
    immSetEnabledAttribMask(context, mode);
    compareBegin(context, mode);
}

void vcacheBeginCompare_body(GLContext* context, GLenum mode) {
    if (mode > kLastMode) return glRecordErrorIn(context, kGLInvalidEnum);
    if (!context->imm.vcacheReplaying) return reissueBegin(context, mode);
    compareBegin(context, mode);
}

void vcacheEndCompare_body(GLContext* context) {
    if (!context->imm.vcacheReplaying) return reissueEnd(context);
    const VertexCacheEntry* e = vcReplayCursor;
    if (e->opcode == kVcOpEnd && context->beginEnd == kBeginEndInside) {
        ++vcReplayCursor;
        context->beginEnd = kBeginEndVcachePending;
        return;
    }
    if (e->opcode == kVcOpEndOfBatch)
        vcacheEndOfBatch(context, kVcOpEnd);
    else
        vcacheMismatchFlush(context, kVcOpEnd);
    reissueEnd(context);
}

// ---- Leaving a replay ---------------------------------------------------------------

void vcacheMismatchFlush(GLContext* context, uint32_t) {
    ImmediateState& s = context->imm;
    if (!s.vcacheReplaying || !s.vcSelected) return;
    const VcacheCachedBatch* b = s.vcSelected;
    const VertexCacheEntry* first = s.vcBatchStart;
    const VertexCacheEntry* matched = vcReplayCursor;
    // A colour or normal kept pending during the replay stays pending; the
    // matched primitives are recorded without it, as they were.
    const uint16_t pending = context->pendingStateFlags & (kPendingNormal | kPendingColor);
    context->pendingStateFlags &= uint16_t(~pending);
    context->beginEnd = kBeginEndOutside;
    immResetBatch(context, 0);
    for (const VertexCacheEntry* e = first; e < matched && e->opcode != kVcOpEndOfBatch; ++e)
        recordAgain(context, *e, b->values);
    context->pendingStateFlags |= pending;
    vcacheFollowReplaySpecialisation(context);
}

void vcacheEndOfBatch(GLContext* context, uint32_t) {
    ImmediateState& s = context->imm;
    VcacheCachedBatch* b = s.vcSelected;
    if (!s.vcacheReplaying || !b) return;
    s.layout[0].count = b->vertexCount;
    s.indexCount = b->indexCount;
    immRepointSlots(context, b->vertexCount);
    immDrawBatch(context);
    immStoreCurrentAttribs(context);
    if (context->beginEnd != kBeginEndInside) context->beginEnd = kBeginEndOutside;
    immResetBatch(context, context->vertexCacheFlags[0]);
}

bool vcacheDrawKeptIfSame(GLContext* context, VcacheCachedBatch* b) {
    ImmediateState& s = context->imm;
    if (!b || !replayable(s, b) || s.vcacheReplaying || context->beginEnd != kBeginEndVcachePending) return false;
    const uint32_t n = s.layout[0].count;
    if (n != b->vertexCount || uint32_t(s.indexCount) != b->indexCount || s.vertexStride != b->vertexSize ||
        s.layoutSignature != b->format || s.presentSlotMask != b->slotMask || s.batchMode != b->mode)
        return false;
    if (memcmp(s.vertexBase, b->values, size_t(n) * s.vertexStride * 4) != 0) return false;
    if (s.indexCount && memcmp(s.indexArea, b->indices, size_t(s.indexCount) * 2) != 0) return false;
    // Its draw entries' page words have been seen again.
    for (uint32_t i = 0; i < b->streamCount; ++i)
        if (b->stream[i].opcode >= kVcOpDrawArray0 && b->stream[i].opcode <= kVcOpDrawArrayLast &&
            b->stream[i].pageWord)
            *b->stream[i].pageWord &= 0x00000000FFFFFFBFull;
    selectReplay(context, b);
    vcReplayCursor = b->stream + b->streamCount - 1;  // its end-of-batch entry
    vcacheEndOfBatch(context, 0);
    return true;
}

DispatchTable* vcacheReissueTable(GLContext* context) {
    if (context->beginEnd == kBeginEndInside && context->imm.insideTable) return context->imm.insideTable;
    return &context->dispatch.dispatchCompat;
}

// ---- Teardown --------------------------------------------------------------------------

void vcacheFreeRecords(GLContext* context) {
    ImmediateState& s = context->imm;
    // A replay in progress loses its copy: the batch goes back to the
    // context's own (empty) areas.
    if (s.vcacheReplaying) {
        s.vcacheReplaying = 0;
        s.vertexBase = s.vertexWrite = s.ownVertexArea;
        s.indexArea = s.ownIndexArea;
        s.indexCount = 0;
        if (s.layout) s.layout[0].count = 0;
        if (context->beginEnd == kBeginEndVcachePending) context->beginEnd = kBeginEndOutside;
        selectRecording(context);
    }
    for (VcacheCachedBatch* b = s.vcBatches; b;) {
        VcacheCachedBatch* next = b->next;
        freeCopies(context, b);
        free(b);
        b = next;
    }
    s.vcBatches = s.vcSelected = s.vcLastDrawn = nullptr;
}

bool vcacheFrameEnd(GLContext* context) {
    ImmediateState& s = context->imm;
    bool off = false;
    if (!s.vcFrameRecords)
        s.vcQuietFrame = s.vcFrame;
    else if (s.vcacheMode && context->vertexCacheFlags[0] && s.vcFrame - s.vcQuietFrame > 3 &&
             !((s.vcPastFrameFlags | s.vcFrameFlags) & kVcFrameReplayed))
        off = true;
    s.vcFrameRecords = 0;
    // The counter starts again before it wraps.
    if (s.vcFrame >= 0xFFFFFFFEu) s.vcFrame = s.vcQuietFrame = 0;
    ++s.vcFrame;
    s.vcPastFrameFlags |= s.vcFrameFlags;
    s.vcFrameFlags = 0;
    return off;
}

void vcacheReset(GLContext* context) {
    ImmediateState& s = context->imm;
    vcacheFreeRecords(context);
    vcachePurgePageWords(context);
    s.vcStreamBase = s.vcBatchStart = s.vcStreamCursor = nullptr;
    s.vcPageBuckets = nullptr;
    s.vcLastPageWord = nullptr;
}

void vcacheForgetSeenBatches(GLContext* context) {
    ImmediateState& s = context->imm;
    if (!s.vcacheMode || !s.vcStreamBase) return;
    // Kept batches stay; a batch seen only once is dropped, and no batch's
    // successor names one that is gone.
    for (VcacheCachedBatch* b = s.vcBatches; b; b = b->next)
        if (b->successor && b->successor->state == kVcBatchSeen) b->successor = nullptr;
    if (s.vcLastDrawn && s.vcLastDrawn->state == kVcBatchSeen) s.vcLastDrawn = nullptr;
    VcacheCachedBatch** link = &s.vcBatches;
    while (VcacheCachedBatch* b = *link) {
        if (b->state != kVcBatchSeen) {
            link = &b->next;
            continue;
        }
        *link = b->next;
        freeCopies(context, b);
        free(b);
    }
}
