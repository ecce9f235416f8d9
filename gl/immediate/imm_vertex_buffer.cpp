// The glBegin/glEnd vertex buffer: its areas, the vertex layout, the
// Begin/End state machine, primitives joined into one batch (through the
// index area when their modes differ), incomplete primitives trimmed at
// glEnd, the wrap of a full buffer and the hand-over of a batch to the draw
// path.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_table.h"
#include "gl/context/dispatch_setup.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/objects/vertex_array.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/immediate/imm_begin_end.h"
#include "gl/immediate/vcache_stream.h"
#include "gl/state/draw_submit.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_mark.h"
#include "gl/immediate/dispatch_setup.h"
#include "gl/immediate/immediate_buffer.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kSlotPosition = 0;
constexpr uint32_t kSlotEdgeFlag = 6;
constexpr uint32_t kEdgeFlagBit = 1u << kSlotEdgeFlag;
constexpr uint32_t kModeCount = 14;

// Per GL primitive mode: the fewest vertices of a primitive, whether glEnd
// draws the batch (a strip, loop or fan cannot take another primitive),
// whether edge flags apply.
struct ModeRow {
    uint8_t minimum;
    uint8_t drawnAtEnd;
    uint8_t edgeFlags;
};
constexpr ModeRow kModes[kModeCount] = {
    {1, 0, 0},  // points
    {2, 0, 0},  // lines
    {2, 1, 0},  // line loop
    {2, 1, 0},  // line strip
    {3, 0, 1},  // triangles
    {3, 1, 0},  // triangle strip
    {3, 1, 0},  // triangle fan
    {4, 0, 1},  // quads
    {4, 1, 0},  // quad strip
    {3, 1, 1},  // polygon
    {4, 1, 0},  // lines adjacency
    {4, 1, 0},  // line strip adjacency
    {6, 1, 1},  // triangles adjacency
    {6, 1, 0},  // triangle strip adjacency
};
const ModeRow& modeRow(uint32_t mode) { return kModes[mode < kModeCount ? mode : 0]; }

// Per slot: the layout code (0: none), the words a slot added in mid-batch
// takes, and the canonical kind entered when the layout is rebuilt.
struct SlotRow {
    uint16_t code;
    uint8_t width;
    uint8_t canonicalKind;  // kImmKindCount: none
};
constexpr uint8_t kNoKind = kImmKindCount;
constexpr SlotRow slotRow(uint32_t slot) {
    if (slot >= 16) return {uint16_t(1058 + slot - 16), 4, uint8_t(34 + slot - 16)};
    if (slot >= 8) return {uint16_t(1047 + slot - 8), 4, uint8_t(23 + slot - 8)};
    switch (slot) {
    case 0: return {1026, 4, 2};
    case 1: return {0, 4, 50};
    case 2: return {1030, 3, 6};
    case 3: return {1028, 4, 4};
    case 4: return {1056, 3, 32};
    case 5: return {1057, 1, 33};
    case 6: return {0, 1, 31};
    default: return {0, 0, kNoKind};
    }
}

ImmediateState& imm(GLContext* context) { return context->imm; }
uint32_t& vertexCount(GLContext* context) { return context->imm.layout[kSlotPosition].count; }

// The change mark of a slot's current value.
uint16_t currentBitOf(uint32_t slot) {
    switch (slot) {
    case 2: return CURRENT_NORMAL;
    case 3: return CURRENT_COLOR;
    case 4: return CURRENT_SECONDARY_COLOR;
    case 5: return CURRENT_FOG_COORD;
    default: return slot >= 8 && slot < 16 ? uint16_t(CURRENT_TEX_COORD0 << (slot - 8)) : uint16_t(0);
    }
}

uint32_t modeMask(uint32_t mode) { return modeRow(mode).edgeFlags ? ~0u : ~kEdgeFlagBit; }

const CurrentAttribSlot* currentValue(GLContext* context, uint32_t slot) {
    static const CurrentAttribSlot kDefault{0, 0, 0, 1};
    const CurrentAttribSlot* attribs = context->state.current.attribs;
    return attribs ? &attribs[slot] : &kDefault;
}
uint8_t currentEdgeFlag(GLContext* context) {
    const CurrentAttribSlot* v = currentValue(context, kSlotEdgeFlag);
    return reinterpret_cast<const uint8_t*>(v)[0];
}

void switchToInside(GLContext* context) {
    ImmediateState& s = imm(context);
    if (!s.insideTable) return;
    context->dispatch.dispatchOffset = s.insideDispatchOffset;
}
void switchToOwn(GLContext* context) {
    context->dispatch.dispatchOffset = dispatchOffsetOf(context, &context->dispatch.dispatchCompat);
}

void rebuildSignature(ImmediateState& s) {
    // Slots in the order they sit in the vertex.
    uint32_t order[kImmediateAttribs];
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot)
        if ((s.presentSlotMask >> slot & 1) && slot != kSlotEdgeFlag) order[n++] = slot;
    std::sort(order, order + n, [&](uint32_t a, uint32_t b) { return s.layout[a].offset < s.layout[b].offset; });
    s.layoutSignature = 0;
    for (uint32_t i = 0; i < n; ++i) s.layoutSignature = s.layoutSignature << 6 | (slotRow(order[i]).code & 0xFF);
}

// The batch as the draw path reads it, then the draw.
void drawBatch(GLContext* context) {
    ImmediateState& s = imm(context);
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (!arrays || !s.layout) return;
    ImmediateBuffer& b = arrays->immediate;
    b.vertexCount = vertexCount(context);
    b.vertexSize = s.vertexStride;
    b.vertices = s.vertexBase;
    b.attribMask = s.presentSlotMask;
    b.edgeFlags = (s.presentSlotMask & kEdgeFlagBit) ? s.edgeFlags : nullptr;
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot) {
        const bool present = (s.presentSlotMask >> slot & 1) && slot != kSlotEdgeFlag;
        b.attribOffset[slot] = present ? uint8_t(s.layout[slot].offset) : 0;
        b.attribSize[slot] = present ? uint8_t(s.layout[slot].components) : 0;
    }
    b.attribCount = s.presentSlotCount;
    b.mode = s.batchMode;
    b.indexCount = int32_t(s.indexCount);
    b.indices = s.indexArea;
    b.memoryId = s.vertexBase;
    context->consumedAttribMask = s.enabledAttribMask;
    drawImmediateBuffer(context);
}

// Every present slot (edge flags apart) pointed at vertex 0 of the area
// with `count` vertices.
void repointSlots(ImmediateState& s, uint32_t count) {
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot) {
        if (!(s.presentSlotMask >> slot & 1) || slot == kSlotEdgeFlag) continue;
        AttribSlot& a = s.layout[slot];
        a.first = s.vertexBase + a.offset;
        a.count = count;
        a.last = a.first + int64_t(count) * s.vertexStride - s.vertexStride;
    }
    if (s.presentSlotMask & kEdgeFlagBit) s.layout[kSlotEdgeFlag].count = count;
}

void appendIndex(ImmediateState& s, uint32_t v) {
    if (s.indexArea && s.indexCount < kImmIndexAreaBytes / 2) s.indexArea[s.indexCount++] = uint16_t(v);
}

void startFresh(GLContext* context, uint32_t mode) {
    ImmediateState& s = imm(context);
    context->beginEnd = kBeginEndInside;
    s.primitiveKinds = s.vertexKinds = 0;
    s.batchMode = s.primitiveMode = mode;
    s.primitiveDataStart = s.vertexWrite;
    immSetEnabledAttribMask(context, mode);
}

// The parked normal or colour against the value the pending vertices were
// collected with: a different one draws the batch first.
bool parkedValueDiffers(GLContext* context, uint32_t slot, uint32_t components) {
    const CurrentAttribSlot& parked = context->pendingCurrentAttribs[slot];
    const CurrentAttribSlot* used = currentValue(context, slot);
    return memcmp(&parked, used, components * sizeof(float)) != 0;
}

}  // namespace

ImmKindInfo immKindInfo(uint32_t kind) {
    if (kind <= 2) return {0, uint8_t(kind + 2)};
    if (kind == 3) return {3, 3};
    if (kind == 4) return {3, 4};
    if (kind == 5) return {3, 1};
    if (kind == 6) return {2, 3};
    if (kind <= 14) return {uint8_t(8 + kind - 7), 2};
    if (kind <= 22) return {uint8_t(8 + kind - 15), 3};
    if (kind <= 30) return {uint8_t(8 + kind - 23), 4};
    if (kind == 31) return {6, 0};
    if (kind == 32) return {4, 3};
    if (kind == 33) return {5, 1};
    if (kind <= 49) return {uint8_t(16 + kind - 34), 4};
    if (kind == 50) return {1, 0};
    return {0, 0};
}

// ---- Areas ------------------------------------------------------------------

int immAllocBuffers(GLContext* context, ImmediateBuffer** holder) {
    if (!holder) return 0;
    if (!*holder) *holder = static_cast<ImmediateBuffer*>(calloc(1, sizeof(ImmediateBuffer)));
    ImmediateBuffer* b = *holder;
    if (!b) return 0;
    // Areas still missing are made; the binding reports one that fails.
    if (!b->vertexArea) b->vertexArea = static_cast<uint32_t*>(calloc(1, kImmVertexAreaBytes));
    if (!b->indexArea) b->indexArea = static_cast<uint16_t*>(calloc(1, kImmIndexAreaBytes));
    if (!b->edgeFlagArea) b->edgeFlagArea = static_cast<uint8_t*>(calloc(1, kImmEdgeFlagAreaBytes));
    if (context && context->imm.vcacheMode) {
        if (!b->streamArea)
            b->streamArea = static_cast<VertexCacheEntry*>(calloc(kVcStreamEntries, sizeof(VertexCacheEntry)));
        if (!b->pageBucketArea)
            b->pageBucketArea = static_cast<VcPageNode**>(calloc(kVcPageBuckets, sizeof(VcPageNode*)));
        if (!b->lastPageWordArea) b->lastPageWordArea = static_cast<uint64_t**>(calloc(32, sizeof(uint64_t*)));
    }
    return 1;
}

int immBindBuffers(GLContext* context, ImmediateBuffer* buffer) {
    ImmediateState& s = imm(context);
    if (!s.layout && context->immediate.layout) s.layout = reinterpret_cast<AttribSlot*>(context->immediate.layout);
    if (buffer) {
        if (!s.ownVertexArea && buffer->vertexArea) {
            s.ownVertexArea = s.vertexBase = buffer->vertexArea;
            s.vertexAreaLimit = buffer->vertexArea + kImmVertexAreaLimitBytes / 4;
        }
        if (!s.ownIndexArea && buffer->indexArea) s.ownIndexArea = s.indexArea = buffer->indexArea;
        if (!s.edgeFlags && buffer->edgeFlagArea) s.edgeFlags = buffer->edgeFlagArea;
    }
    if (!s.ownVertexArea || !s.ownIndexArea || !s.edgeFlags || !s.layout) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    if (!s.layout[kSlotEdgeFlag].first) s.layout[kSlotEdgeFlag].first = reinterpret_cast<uint32_t*>(s.edgeFlags);
    if (s.vcacheMode && buffer && !s.vcStreamBase) {
        if (!buffer->streamArea || !buffer->pageBucketArea || !buffer->lastPageWordArea) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return 0;
        }
        s.vcStreamBase = s.vcBatchStart = buffer->streamArea;
        s.vcPageBuckets = buffer->pageBucketArea;
        s.vcLastPageWord = buffer->lastPageWordArea;
        s.vcacheBatchCacheable = 1;
        // A cache switched on after creation records from here on.
        if (context->vertexCacheFlags[0] && context->api == kApiCompat) {
            dispatchInstallImmediateSet(&context->dispatch.dispatchBegin, ImmediateSet::Recording);
            dispatchInstallLiveBegin(&context->dispatch.dispatchCompat, true);
        }
    }
    if (!s.vcacheReplaying) {
        s.insideTable = &context->dispatch.dispatchBegin;
        s.vcStreamCursor = s.vcBatchStart;
    }
    s.insideDispatchOffset = dispatchOffsetOf(context, s.insideTable);
    s.joinPrimitives = 1;
    if (context->beginEnd == kBeginEndOutside) {
        s.vertexWrite = s.vertexBase;
        if (!s.vertexStride) {
            // Every batch starts with the position.
            s.layout[kSlotPosition] = AttribSlot{s.vertexBase, s.vertexBase - 4, 0, 0, 4, 0};
            s.vertexStride = 4;
            s.batchKinds = 1ull << 2;
            immUpdateAttribMask(context);
        }
    }
    return 1;
}

int immFreeBuffers(ImmediateBuffer* buffer) {
    if (!buffer) return 1;
    free(buffer->vertexArea);
    free(buffer->indexArea);
    free(buffer->edgeFlagArea);
    free(buffer->streamArea);
    free(buffer->pageBucketArea);
    free(buffer->lastPageWordArea);
    free(buffer);
    return 1;
}

// ---- Masks --------------------------------------------------------------------

void immUpdateAttribMask(GLContext* context) {
    ImmediateState& s = imm(context);
    uint32_t mask = 0;
    for (uint32_t kind = 0; kind < kImmKindCount; ++kind)
        if (s.batchKinds >> kind & 1) mask |= 1u << immKindInfo(kind).slot;
    s.presentSlotMask = mask;
    if ((mask & kEdgeFlagBit) && s.layout) s.layout[kSlotEdgeFlag].count = vertexCount(context);
    s.presentSlotCount = uint32_t(__builtin_popcount(mask & ~kEdgeFlagBit));
}

void immSetEnabledAttribMask(GLContext* context, uint32_t mode) {
    ImmediateState& s = imm(context);
    // The attributes the vertex pipeline reads: worked out again when the
    // draw paths are stale, and at the first glBegin of the context.
    if (context->drawPathsStale || !context->programInputMask) {
        immValidateDrawPaths(context);
        context->drawPathsStale = 0;
    }
    s.buildIndices = 0;
    s.enabledAttribMask = context->programInputMask & modeMask(mode);
}

// ---- Begin and End --------------------------------------------------------------

void immBeginPrimitive(GLContext* context, uint32_t mode) {
    ImmediateState& s = imm(context);
    if (!s.layout || !s.vertexBase) return;
    bool fresh = true;
    switch (context->beginEnd) {
    case kBeginEndListVerticesPending: flushPendingVertices(context); break;
    case kBeginEndOutside:
        if (context->pendingStateFlags) commitPendingCurrentState(context);
        break;
    case kBeginEndInside: return;
    default: break;
    }
    if (context->beginEnd == kBeginEndVcachePending) {
        bool flush = false;
        if (context->pendingStateFlags & (kPendingMaskWord | 0x10)) {
            s.vcacheKeepRecording = 1;
            vcacheFlushVertices(context);
            s.vcacheKeepRecording = 0;
            commitPendingWriteMasks(context);
        } else {
            if ((context->pendingStateFlags & kPendingNormal) && !(s.batchKinds & (1ull << 6))) {
                if (parkedValueDiffers(context, 2, 3))
                    flush = true;
                else
                    context->pendingStateFlags &= uint16_t(~kPendingNormal);
            }
            if (!flush && (context->pendingStateFlags & kPendingColor) && !(s.batchKinds & 0x38ull)) {
                if (parkedValueDiffers(context, 3, 4))
                    flush = true;
                else
                    context->pendingStateFlags &= uint16_t(~kPendingColor);
            }
            if (!flush) {
                const uint32_t pending = vertexCount(context);
                if (mode == s.batchMode) {
                    fresh = false;
                } else if (s.joinPrimitives && s.batchMode == GL_LINES &&
                           (mode == GL_LINE_LOOP || mode == GL_LINE_STRIP) && pending <= kImmJoinLimit && s.indexArea) {
                    const uint32_t keep = s.primitiveStart;
                    s.primitiveStart = 0;
                    const uint32_t saved = s.batchMode;
                    s.batchMode = GL_LINES;
                    immBuildIndices(context);
                    s.batchMode = saved;
                    s.primitiveStart = keep;
                    s.buildIndices = 1;
                    s.batchMode = GL_LINE_STRIP;
                    fresh = false;
                } else if (s.joinPrimitives && (s.batchMode == GL_LINE_LOOP || s.batchMode == GL_LINE_STRIP) &&
                           mode >= GL_LINES && mode <= GL_LINE_STRIP && s.buildIndices) {
                    fresh = false;
                }
            }
            if (fresh) {
                // The batch this glBegin opens is recorded: the flush must
                // not select a kept batch for replay under it.
                s.vcacheKeepRecording = 1;
                vcacheFlushVertices(context);
                s.vcacheKeepRecording = 0;
            }
        }
    }
    if (fresh) {
        startFresh(context, mode);
    } else {
        s.primitiveDataStart = s.vertexWrite;
        context->beginEnd = kBeginEndInside;
        s.primitiveKinds = s.batchKinds;
        s.primitiveMode = mode;
    }
    s.primitiveStart = vertexCount(context);
    switchToInside(context);
}

void immEndPrimitive(GLContext* context) {
    ImmediateState& s = imm(context);
    if (!s.layout || !s.vertexBase) return;
    if (s.primitiveKinds) s.batchKinds = s.primitiveKinds;
    s.primitiveKinds = 0;
    bool flush;
    if (s.joinPrimitives) {
        immTrimPartialPrimitive(context);
        if (s.buildIndices) {
            immBuildIndices(context);
            flush = s.vertexKinds != 0;
        } else {
            flush = modeRow(s.batchMode).drawnAtEnd || s.vertexKinds != 0;
        }
    } else {
        flush = true;
    }
    const uint32_t wasState = context->beginEnd;
    if (flush) {
        context->beginEnd = kBeginEndOutside;
        vcacheFlushVertices(context);
    }
    s.primitiveDataStart = nullptr;
    s.vertexWrite = s.vertexBase + int64_t(s.vertexStride) * vertexCount(context);
    s.primitiveStart = vertexCount(context);
    if (!vertexCount(context)) s.layoutSignature = 0;
    switchToOwn(context);
    context->beginEnd = wasState == kBeginEndInside && vertexCount(context) ? kBeginEndVcachePending : kBeginEndOutside;
}

// ---- Trimming and indices --------------------------------------------------------

void immTrimPartialPrimitive(GLContext* context) {
    ImmediateState& s = imm(context);
    const uint32_t count = vertexCount(context);
    const uint32_t n = count - std::min(s.primitiveStart, count);
    uint32_t t = 0;
    if (n < modeRow(s.primitiveMode).minimum) {
        t = n;
    } else {
        switch (s.primitiveMode) {
        case GL_LINES:
        case GL_QUAD_STRIP: t = n % 2; break;
        case GL_TRIANGLES: t = n % 3; break;
        case GL_QUADS: t = n % 4; break;
        default: break;
        }
    }
    if (!t) return;
    immUpdateAttribMask(context);
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot) {
        if (!(s.presentSlotMask >> slot & 1) || slot == kSlotEdgeFlag) continue;
        AttribSlot& a = s.layout[slot];
        if (a.count <= count - t) continue;
        if (slot == kSlotPosition) {
            a.last -= int64_t(a.count - (count - t)) * s.vertexStride;
            a.count = count - t;
            continue;
        }
        // The last value given stays the current one, as if given after
        // the last vertex kept: it moves to the place of the next vertex.
        uint32_t* next = a.first + int64_t(count - t) * s.vertexStride;
        if (next != a.last) memmove(next, a.last, a.components * sizeof(uint32_t));
        a.last = next;
        a.count = count - t + 1;
    }
    vertexCount(context) = count - t;
    if (s.presentSlotMask & kEdgeFlagBit) s.layout[kSlotEdgeFlag].count = count - t;
}

void immBuildIndices(GLContext* context) {
    ImmediateState& s = imm(context);
    const uint32_t f = s.primitiveStart, e = vertexCount(context);
    if (e <= f) return;
    const uint32_t n = e - f;
    switch (s.buildIndices ? s.primitiveMode : s.batchMode) {
    case GL_LINES:
        for (uint32_t v = f; v + 1 < e; v += 2) appendIndex(s, v), appendIndex(s, v + 1);
        break;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
        if (n < 2) break;
        appendIndex(s, f), appendIndex(s, f + 1);
        for (uint32_t i = f + 2; i < e; ++i) appendIndex(s, i - 1), appendIndex(s, i);
        if ((s.buildIndices ? s.primitiveMode : s.batchMode) == GL_LINE_LOOP) appendIndex(s, e - 1), appendIndex(s, f);
        break;
    case GL_TRIANGLES:
        for (uint32_t v = f; v + 2 < e; v += 3) appendIndex(s, v), appendIndex(s, v + 1), appendIndex(s, v + 2);
        break;
    case GL_TRIANGLE_STRIP:
        if (n < 3) break;
        appendIndex(s, f), appendIndex(s, f + 1), appendIndex(s, f + 2);
        for (uint32_t k = 3; k < n; ++k) {
            if (k % 2)
                appendIndex(s, f + k - 1), appendIndex(s, f + k - 2), appendIndex(s, f + k);
            else
                appendIndex(s, f + k - 2), appendIndex(s, f + k - 1), appendIndex(s, f + k);
        }
        break;
    case GL_TRIANGLE_FAN:
        if (n < 3) break;
        appendIndex(s, f), appendIndex(s, f + 1), appendIndex(s, f + 2);
        for (uint32_t i = f + 3; i < e; ++i) appendIndex(s, f), appendIndex(s, i - 1), appendIndex(s, i);
        break;
    case GL_QUADS:
        for (uint32_t v = f; v + 3 < e; v += 4) {
            appendIndex(s, v), appendIndex(s, v + 1), appendIndex(s, v + 3);
            appendIndex(s, v + 1), appendIndex(s, v + 2), appendIndex(s, v + 3);
        }
        break;
    case GL_QUAD_STRIP:
        for (uint32_t v = f; n >= 4 && v + 3 < e; v += 2) {
            appendIndex(s, v), appendIndex(s, v + 1), appendIndex(s, v + 3);
            appendIndex(s, v + 2), appendIndex(s, v), appendIndex(s, v + 3);
        }
        break;
    case GL_POLYGON:
        if (n < 3) break;
        appendIndex(s, f + 1), appendIndex(s, f + 2), appendIndex(s, f);
        for (uint32_t i = f + 3; i < e; ++i) appendIndex(s, i - 1), appendIndex(s, i), appendIndex(s, f);
        break;
    default: break;
    }
}

// ---- Flush, reset, current values ---------------------------------------------------

void vcacheFlushVertices(GLContext* context) {
    ImmediateState& s = imm(context);
    if (!s.layout || !s.vertexBase) {
        if (context->beginEnd == kBeginEndVcachePending) context->beginEnd = kBeginEndOutside;
        return;
    }
    if (s.vcacheReplaying) {
        // A kept batch compared to its end is drawn from its copy; one
        // compared part-way is recorded again up to there and drawn below.
        if (vcReplayCursor && vcReplayCursor->opcode == kVcOpEndOfBatch) return vcacheEndOfBatch(context, 0);
        vcacheMismatchFlush(context, 0);
    }
    immUpdateAttribMask(context);
    if (vertexCount(context)) drawBatch(context);
    immStoreCurrentAttribs(context);
    immResetBatch(context, s.vcacheKeepRecording ? 0 : context->vertexCacheFlags[0]);
}

void immDrawBatch(GLContext* context) { drawBatch(context); }
void immRepointSlots(GLContext* context, uint32_t count) { repointSlots(imm(context), count); }

void immResetBatch(GLContext* context, uint32_t flags) {
    if (VertexArrayContext* arrays = context->modules.vertexArrays) arrays->vcacheBatch = VcacheBatchState{};
    ImmediateState& s = imm(context);
    if (!s.layout) return;
    s.savedPresentSlotMask = s.presentSlotMask;
    s.vertexBase = s.ownVertexArea;
    s.indexArea = s.ownIndexArea;
    s.layoutSignature = 0;
    if (s.insideTable) s.insideDispatchOffset = dispatchOffsetOf(context, s.insideTable);
    s.vertexWrite = s.vertexBase;
    s.indexCount = 0;
    s.primitiveStart = 0;
    s.primitiveKinds = 0;
    s.primitiveDataStart = nullptr;
    if (s.vertexBase) repointSlots(s, 0);
    s.layout[kSlotPosition].count = 0;
    s.layout[kSlotEdgeFlag].count = 0;
    vcacheSelectBatch(context, flags);
    if (context->beginEnd == kBeginEndInside) {
        s.primitiveDataStart = s.vertexWrite;
        switchToInside(context);
    } else {
        if (context->api == kApiCompat) switchToOwn(context);
        context->beginEnd = kBeginEndOutside;
    }
}

void immStoreCurrentAttribs(GLContext* context) {
    ImmediateState& s = imm(context);
    CurrentAttribSlot* attribs = context->state.current.attribs;
    if (!attribs || !s.layout) return;
    for (uint32_t slot = 1; slot < kImmediateAttribs; ++slot) {
        if (!(s.presentSlotMask >> slot & 1) || slot == kSlotEdgeFlag) continue;
        const AttribSlot& a = s.layout[slot];
        if (!a.count || a.components == 0) continue;
        float v[4] = {0, 0, 0, 1};
        memcpy(v, a.last, std::min<uint32_t>(a.components, 4) * sizeof(float));
        if (memcmp(&attribs[slot], v, sizeof v) != 0) {
            memcpy(&attribs[slot], v, sizeof v);
            stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, currentBitOf(slot));
        }
    }
    if ((s.presentSlotMask & kEdgeFlagBit) && s.layout[kSlotEdgeFlag].count)
        reinterpret_cast<uint8_t*>(&attribs[kSlotEdgeFlag])[0] = s.edgeFlags[s.layout[kSlotEdgeFlag].count - 1];
    const uint16_t pending = context->pendingStateFlags;
    if (pending & kPendingNormal) commitPendingColorNormal(context, kPendingNormal);
    if (pending & kPendingColor) commitPendingColorNormal(context, kPendingColor);
    const LightingState& lighting = context->state.lighting;
    if (context->state.enables.colorMaterialEnable && ((s.presentSlotMask & (1u << 3)) || (pending & kPendingColor)))
        materialSetParam(context, lighting.colorMaterialFace, lighting.colorMaterialMode, &attribs[3].x);
    context->pendingStateFlags &= uint16_t(~(kPendingNormal | kPendingColor));
}

void immRestoreCurrentAttribs(GLContext* context, const CurrentAttribSlot* saved) {
    CurrentAttribSlot* attribs = context->state.current.attribs;
    if (!attribs || !saved) return;
    for (uint32_t slot = 1; slot < kImmediateAttribs; ++slot) {
        if (memcmp(&attribs[slot], &saved[slot], sizeof saved[slot]) == 0) continue;
        attribs[slot] = saved[slot];
        if (slot != kSlotEdgeFlag)
            stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, currentBitOf(slot));
    }
}

void immFillMissingAttribs(GLContext* context) {
    ImmediateState& s = imm(context);
    const uint32_t count = vertexCount(context);
    for (uint32_t slot = 1; slot < kImmediateAttribs; ++slot) {
        if (!(s.enabledAttribMask >> slot & 1) || !(s.presentSlotMask >> slot & 1)) continue;
        AttribSlot& a = s.layout[slot];
        if (slot == kSlotEdgeFlag) {
            while (a.count <= count && a.count < kImmMaxVertices + 1) {
                s.edgeFlags[a.count] = a.count ? s.edgeFlags[a.count - 1] : currentEdgeFlag(context);
                ++a.count;
            }
            continue;
        }
        if (a.count > count) continue;
        uint32_t* target = a.first + int64_t(a.count) * s.vertexStride;
        const void* from = a.count ? static_cast<const void*>(a.last) : currentValue(context, slot);
        memcpy(target, from, a.components * sizeof(uint32_t));
        a.last = target;
        ++a.count;
    }
}

// ---- Wrap and layout changes -------------------------------------------------------

namespace {

// Draws the batch's complete primitives and starts a fresh batch with the
// vertices of the open primitive that its next vertices still need; with
// `assembled`, the values already given for the vertex being assembled
// follow them.
void handOverOpenPrimitive(GLContext* context, bool assembled) {
    ImmediateState& s = imm(context);
    // The stream of a wrapped batch does not end with its primitives: it is
    // drawn, never kept.
    s.vcacheBatchCacheable = 0;
    s.batchKinds = s.primitiveKinds ? s.primitiveKinds : s.batchKinds;
    immUpdateAttribMask(context);
    const uint32_t count = vertexCount(context);
    const uint32_t f = std::min(s.primitiveStart, count);
    const uint32_t n = count - f;
    uint32_t drawn = n;
    uint32_t carried[4];
    uint32_t carriedCount = 0;
    auto carry = [&](uint32_t v) {
        if (carriedCount < 4) carried[carriedCount++] = v;
    };
    switch (s.primitiveMode) {
    case GL_LINES:
        drawn = n - n % 2;
        if (n % 2) carry(count - 1);
        break;
    case GL_LINE_LOOP:
    case GL_LINE_STRIP:
        drawn = n == 1 ? 0 : n;
        if (n > 0) carry(count - 1);
        break;
    case GL_TRIANGLES:
        drawn = n - n % 3;
        for (uint32_t v = f + drawn; v < count; ++v) carry(v);
        break;
    case GL_TRIANGLE_STRIP:
    case GL_QUAD_STRIP:
        if (n <= 3) {
            drawn = 0;
            for (uint32_t v = f; v < count; ++v) carry(v);
        } else {
            drawn = n - n % 2;
            for (uint32_t v = count - (n % 2 ? 3 : 2); v < count; ++v) carry(v);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        drawn = n == 1 ? 0 : n;
        carry(f);
        if (n > 1) carry(count - 1);
        break;
    case GL_QUADS:
        drawn = n - n % 4;
        for (uint32_t v = f + drawn; v < count; ++v) carry(v);
        break;
    default: break;
    }
    // The carried vertices and their edge flags, before the draw reuses
    // nothing of the area: the copy goes to the start once it is drawn.
    const uint32_t stride = s.vertexStride;
    uint32_t saved[5 * kImmMaxVertexWords];
    uint8_t savedFlags[5] = {};
    for (uint32_t i = 0; i < carriedCount; ++i) {
        memcpy(saved + i * stride, s.vertexBase + int64_t(carried[i]) * stride, stride * sizeof(uint32_t));
        savedFlags[i] = s.edgeFlags[carried[i]];
    }
    // The vertex being assembled holds, past the last complete one, the
    // values given for it so far.
    uint32_t givenSlots = 0;
    if (assembled) {
        for (uint32_t kind = 0; kind < kImmKindCount; ++kind)
            if ((s.vertexKinds & s.primitiveKinds) >> kind & 1) givenSlots |= 1u << immKindInfo(kind).slot;
        givenSlots &= ~(1u << kSlotPosition);
        memcpy(saved + carriedCount * stride, s.vertexBase + int64_t(count) * stride, stride * sizeof(uint32_t));
        savedFlags[carriedCount] = s.edgeFlags[count];
    }
    const uint64_t signature = s.layoutSignature, primitiveKinds = s.primitiveKinds;
    vertexCount(context) = f + drawn;
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot)
        if ((s.presentSlotMask >> slot & 1) && slot != kSlotEdgeFlag)
            s.layout[slot].count = std::min(s.layout[slot].count, f + drawn);
    if (s.buildIndices && drawn >= modeRow(s.primitiveMode).minimum) immBuildIndices(context);
    if (vertexCount(context)) drawBatch(context);
    immStoreCurrentAttribs(context);
    immResetBatch(context, 0);
    s.batchMode = s.primitiveMode;
    s.buildIndices = 0;
    memcpy(s.vertexBase, saved, int64_t(carriedCount + (givenSlots ? 1 : 0)) * stride * sizeof(uint32_t));
    memcpy(s.edgeFlags, savedFlags, carriedCount + 1);
    s.primitiveDataStart = s.vertexBase;
    s.vertexWrite = s.vertexBase + int64_t(carriedCount) * stride;
    repointSlots(s, carriedCount);
    vertexCount(context) = carriedCount;
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot) {
        if (!(givenSlots >> slot & 1) || !(s.presentSlotMask >> slot & 1)) continue;
        AttribSlot& a = s.layout[slot];
        a.count = carriedCount + 1;
        if (slot != kSlotEdgeFlag) a.last = a.first + int64_t(carriedCount) * stride;
    }
    s.layoutSignature = signature;
    s.primitiveKinds = primitiveKinds;
    // Nothing carried over: the primitive goes on as if it had just begun,
    // laying out its next vertex afresh (an attribute it brings first must
    // not land on the old position's words).
    if (!carriedCount && !givenSlots) s.primitiveKinds = s.layoutSignature = s.vertexKinds = 0;
    context->beginEnd = kBeginEndInside;
    switchToInside(context);
}

}  // namespace

void immWrapPrimitive(GLContext* context) {
    ImmediateState& s = imm(context);
    if (!s.layout || !s.vertexBase) return;
    handOverOpenPrimitive(context, false);
    // What a material change handed over is drawn: the wrap carries over
    // from here.
    if (s.materialSavedEnd) s.materialMark = vertexCount(context);
}

void immHandOverForMaterialChange(GLContext* context) {
    ImmediateState& s = imm(context);
    if (!s.layout || !s.vertexBase || context->beginEnd != kBeginEndInside) return;
    const uint32_t count = vertexCount(context);
    // The vertices given since the last hand-over (or since glBegin).
    const uint32_t from = s.materialSavedEnd ? s.materialMark : std::min(s.primitiveStart, count);
    const uint32_t given = count > from ? count - from : 0;
    // Nothing new, and no earlier primitive of the batch to draw first.
    if (!given && (s.materialSavedEnd || !s.primitiveStart)) return;
    handOverOpenPrimitive(context, s.vertexKinds != 0);
    s.materialMark = vertexCount(context);
    if (!given || s.materialSavedEnd || !s.insideTable) return;
    DispatchEntry& end = s.insideTable->slots[glslot::glEnd];
    s.materialSavedEnd = end;
    end = reinterpret_cast<DispatchEntry>(immEndAfterMaterialChange);
}

void immFlushForLayoutChange(GLContext* context) {
    ImmediateState& s = imm(context);
    if (!s.layout || !s.vertexBase) return;
    // The batch drawn here ends before the open primitive's Begin entry.
    const bool recording = vcacheRecording(context);
    if (recording) vcacheRewindToBegin(context);
    // The values the vertex being assembled brought so far, before the
    // draw; their write pointers go back to the last complete vertex, which
    // is the one written back as current.
    const uint32_t count = vertexCount(context);
    const uint32_t stride = s.vertexStride;
    const uint64_t given = s.vertexKinds & s.primitiveKinds;
    uint32_t kindOf[kImmediateAttribs] = {};
    uint32_t values[kImmediateAttribs][4] = {};
    uint32_t givenSlots = 0;
    for (uint32_t kind = 0; kind < kImmKindCount; ++kind) {
        if (!(given >> kind & 1)) continue;
        const uint32_t slot = immKindInfo(kind).slot;
        if (slot == kSlotPosition || slot == kSlotEdgeFlag) continue;
        AttribSlot& a = s.layout[slot];
        memcpy(values[slot], a.last, std::min<uint32_t>(a.components, 4) * sizeof(uint32_t));
        kindOf[slot] = kind;
        givenSlots |= 1u << slot;
        a.last -= stride;
        if (a.count) --a.count;
    }
    const bool flagGiven = given >> 31 & 1;
    const uint8_t flag = flagGiven ? s.edgeFlags[count] : 0;
    if (flagGiven) s.layout[kSlotEdgeFlag].count = std::min(s.layout[kSlotEdgeFlag].count, count);
    if (s.primitiveKinds) s.batchKinds = s.primitiveKinds;
    immUpdateAttribMask(context);
    if (count) drawBatch(context);
    immStoreCurrentAttribs(context);
    immResetBatch(context, 0);
    // The fresh layout, in record order from the start of the area.
    uint64_t kinds = 0;
    uint32_t offset = 0;
    for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot) {
        if (slot == kSlotEdgeFlag && flagGiven) {
            kinds |= 1ull << 31;
            s.layoutSignature = s.layoutSignature * 64 + 31;
            s.edgeFlags[0] = flag;
            s.layout[kSlotEdgeFlag].count = 1;
        }
        if (!(givenSlots >> slot & 1)) continue;
        AttribSlot& a = s.layout[slot];
        a.offset = offset;
        a.first = a.last = s.vertexBase + offset;
        a.count = 1;
        memcpy(a.first, values[slot], std::min<uint32_t>(a.components, 4) * sizeof(uint32_t));
        offset += a.components;
        kinds |= 1ull << kindOf[slot];
        s.layoutSignature = s.layoutSignature * 64 + kindOf[slot];
    }
    s.primitiveKinds = s.batchKinds = kinds;
    immUpdateAttribMask(context);
    s.primitiveDataStart = s.vertexBase;
    s.vertexWrite = s.vertexBase + offset;
    // The new stream starts with the primitive's Begin and the attributes
    // laid out again, each naming its word of vertex 0.
    if (recording) {
        vcacheAppendMarker(context, uint16_t(kVcOpBegin + s.primitiveMode), 0);
        for (uint32_t slot = 0; slot < kImmediateAttribs; ++slot)
            if ((givenSlots >> slot & 1) && opcodeByRecord[slot])
                vcacheAppendMarker(context, uint16_t(opcodeByRecord[slot]), s.layout[slot].offset);
    }
}

void immAddAttribute(GLContext* context, uint32_t kind) {
    ImmediateState& s = imm(context);
    if (!s.layout || !s.vertexBase || kind >= kImmKindCount) return;
    const ImmKindInfo info = immKindInfo(kind);
    const uint32_t slot = info.slot;
    const uint32_t width = slotRow(slot).width;
    const uint32_t oldStride = s.vertexStride;
    // A vertex wider than kImmMaxVertexWords cannot be laid out; the edge
    // flag takes no room in the vertex.
    if (slot == kSlotEdgeFlag || (s.primitiveKinds >> kind & 1) || oldStride + width > kImmMaxVertexWords) return;
    // The re-laid primitive is not what the stream says: the batch is
    // drawn, never kept.
    const bool recording = vcacheRecording(context);
    if (recording) {
        vcacheRewindToBegin(context);
        s.vcacheBatchCacheable = 0;
    }
    const uint32_t count = vertexCount(context);
    const uint32_t f = std::min(s.primitiveStart, count);
    const uint32_t n = count - f;
    const uint32_t* start = s.primitiveDataStart ? s.primitiveDataStart : s.vertexBase + int64_t(f) * oldStride;
    const size_t savedWords = size_t(n + 1) * oldStride;
    auto* saved = static_cast<uint32_t*>(malloc(savedWords * sizeof(uint32_t) + 1));
    if (!saved) return;
    memcpy(saved, start, savedWords * sizeof(uint32_t));
    uint8_t* savedFlags = static_cast<uint8_t*>(malloc(n + 1));
    if (!savedFlags) {
        free(saved);
        return;
    }
    memcpy(savedFlags, s.edgeFlags + f, n + 1);
    uint32_t counts[kImmediateAttribs];
    for (uint32_t i = 0; i < kImmediateAttribs; ++i) counts[i] = s.layout[i].count;
    // The slots given for the vertex being assembled, and the layout the
    // reset below forgets.
    uint32_t givenSlots = 0;
    for (uint32_t k = 0; k < kImmKindCount; ++k)
        if (s.vertexKinds >> k & 1) givenSlots |= 1u << immKindInfo(k).slot;
    const uint64_t kinds = s.primitiveKinds | s.batchKinds | 1ull << kind;

    vertexCount(context) = f;
    for (uint32_t i = 0; i < kImmediateAttribs; ++i) s.layout[i].count = std::min(counts[i], f);
    immUpdateAttribMask(context);
    if (f) drawBatch(context);
    immStoreCurrentAttribs(context);
    immResetBatch(context, 0);

    AttribSlot& added = s.layout[slot];
    added.offset = oldStride;
    added.components = info.components ? info.components : width;
    s.vertexStride = oldStride + width;
    s.batchKinds = s.primitiveKinds = kinds;
    immUpdateAttribMask(context);
    context->beginEnd = kBeginEndInside;
    const CurrentAttribSlot* value = currentValue(context, slot);
    for (uint32_t v = 0; v <= n; ++v) {
        uint32_t* to = s.vertexBase + int64_t(v) * s.vertexStride;
        memcpy(to, saved + size_t(v) * oldStride, oldStride * sizeof(uint32_t));
        memcpy(to + oldStride, value, width * sizeof(uint32_t));
    }
    memcpy(s.edgeFlags, savedFlags, n + 1);
    free(saved);
    free(savedFlags);
    repointSlots(s, n);
    // The vertex being assembled keeps the values it was given.
    for (uint32_t i = 0; i < kImmediateAttribs; ++i) {
        if (i == slot || i == kSlotEdgeFlag || !(s.presentSlotMask >> i & 1)) continue;
        if (givenSlots >> i & 1) {
            s.layout[i].count = n + 1;
            s.layout[i].last = s.layout[i].first + int64_t(n) * s.vertexStride;
        }
    }
    if (s.presentSlotMask & kEdgeFlagBit) {
        AttribSlot& e = s.layout[kSlotEdgeFlag];
        e.count = std::min(counts[kSlotEdgeFlag] > f ? counts[kSlotEdgeFlag] - f : 0u, n + 1);
        while (e.count < n) {
            s.edgeFlags[e.count] = e.count ? s.edgeFlags[e.count - 1] : currentEdgeFlag(context);
            ++e.count;
        }
    }
    vertexCount(context) = n;
    s.layout[kSlotPosition].last = s.layout[kSlotPosition].first + int64_t(n) * s.vertexStride - s.vertexStride;
    s.primitiveStart = 0;
    s.primitiveDataStart = s.vertexBase;
    s.vertexWrite = s.vertexBase + int64_t(n) * s.vertexStride;
    rebuildSignature(s);
    if (recording) s.vcacheBatchCacheable = 0;
    switchToInside(context);
}
