// Flattening a compiled chain into the list's block, replaying blocks, and
// glCallList, glCallLists and glListBase as commands and as list entries.
#include "gl/dlist/dlist_execute.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/dlist/display_list_names.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state.h"
#include "gl/dlist/dlist_vertex_block.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/immediate/vcache_flush.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/dlist/context_modules.h"

namespace {

constexpr uint32_t kHandlerBytes = sizeof(DlistExecHandler);
static_assert(kHandlerBytes == 8, "an entry starts with an 8-byte handler address");

DlistExecHandler handlerAt(const uint8_t* entry) {
    DlistExecHandler handler;
    memcpy(&handler, entry, sizeof handler);
    return handler;
}

uint32_t loadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The handler of an opcode a node may carry; null for none.
DlistExecHandler handlerOf(int16_t opcode) {
    if (opcode <= kDlNop || opcode >= kDlistOpcodeCount) return nullptr;
    return dlistOpcodeTable[opcode];
}

void stopVertexCache(GLContext* context) {
    if (context->beginEnd == kBeginEndVcachePending) vcacheFlushVertices(context);
    context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = 0;
}

// One list by name: nothing at the nesting limit, for a name without a
// list, or for an empty list.
void executeByName(GLContext* context, uint32_t list) {
    if (context->listNestingDepth >= int32_t(context->limits.maxListNesting)) return;
    NameTable* table = context->names.displayLists;
    const auto* record = table ? static_cast<DlistRecord*>(nameTableObject(context, table, list)) : nullptr;
    if (!record || !record->block) return;
    DlistRecord* outer = context->executingList;
    context->executingList = const_cast<DlistRecord*>(record);
    ++context->listNestingDepth;
    callListSimple(context, record);
    --context->listNestingDepth;
    context->executingList = outer;
}

// One entry of a flattened block: its first byte (the handler) and its size
// with the payload and, for a vertex block, the data joined to it.
struct EntrySpan {
    uint64_t at;
    uint64_t bytes;
    bool vertexBlock;
};

VertexBatch headerAt(const uint8_t* payload) {
    VertexBatch h;
    memcpy(&h, payload, sizeof h);
    return h;
}

// A quad strip and the quads block right after it join when their vertices
// have one layout and each is one part with no edge flags and no copies on
// the GPU yet.
bool joinable(const VertexBatch& strip, const VertexBatch& quads) {
    return strip.mode == GL_QUAD_STRIP && quads.mode == GL_QUADS && strip.stride && strip.stride == quads.stride &&
           strip.layoutCode == quads.layoutCode && strip.attribMask == quads.attribMask &&
           strip.slotMask == quads.slotMask && strip.subBlockCount <= 1 && quads.subBlockCount <= 1 &&
           !strip.edgeFlags && !quads.edgeFlags && !strip.gpuVertexCopy && !quads.gpuVertexCopy && !strip.gpuRecord &&
           !quads.gpuRecord && strip.slotOffsets && strip.slotSizes && quads.slotOffsets && quads.slotSizes;
}

// The strip's whole quads: (s - 2) / 2 of them.
uint32_t stripQuads(const VertexBatch& strip) { return strip.vertexCount >= 4 ? (strip.vertexCount - 2) / 2 : 0; }

// Workaround code 18 after flattening: each quad strip directly followed by
// a quads block of the same layout becomes one quads block, the strip's
// quads (vertices 2i, 2i + 1, 2i + 3, 2i + 2) first. The joined block's
// index list is made again for its vertices (the quads block's own list
// would index the strip's quads instead). Nothing changes when no pair
// joins or the new block cannot be allocated.
void mergeQuadStripBlocks(GLContext* context, DlistRecord* record, const std::vector<EntrySpan>& spans) {
    const uint8_t* old = record->block;
    std::vector<bool> joinsNext(spans.size(), false);
    uint32_t pairs = 0;
    uint64_t size = kHandlerBytes;  // the end marker
    for (size_t i = 0; i < spans.size(); ++i) {
        const EntrySpan& e = spans[i];
        if (e.vertexBlock && i + 1 < spans.size() && spans[i + 1].vertexBlock) {
            const VertexBatch strip = headerAt(old + e.at + kHandlerBytes);
            const VertexBatch quads = headerAt(old + spans[i + 1].at + kHandlerBytes);
            if (joinable(strip, quads)) {
                joinsNext[i] = true;
                ++pairs;
                size += kHandlerBytes + kVertexBatchHeaderBytes +
                        (uint64_t(quads.vertexCount) + 4ull * stripQuads(strip)) * strip.stride * 4;
                ++i;
                continue;
            }
        }
        size += e.bytes;
    }
    if (!pairs) return;
    const uint32_t oldReleases = record->releases ? record->releases->count : 0;
    uint8_t* block = static_cast<uint8_t*>(calloc(1, size_t(size)));
    const uint32_t newReleases = oldReleases >= pairs ? oldReleases - pairs : 0;
    DlistReleaseTable* releases =
        newReleases ? static_cast<DlistReleaseTable*>(
                          calloc(1, sizeof(DlistReleaseTable) + size_t(newReleases) * sizeof(DlistReleaseEntry)))
                    : nullptr;
    if (!block || (newReleases && !releases)) {
        free(block);
        free(releases);
        return;
    }
    // Old payload offsets and where they went; a dropped quads block maps
    // to nowhere.
    std::vector<std::pair<uint64_t, int64_t>> moved;
    uint8_t* cursor = block;
    for (size_t i = 0; i < spans.size(); ++i) {
        const EntrySpan& e = spans[i];
        if (!joinsNext[i]) {
            memcpy(cursor, old + e.at, size_t(e.bytes));
            moved.push_back({e.at + kHandlerBytes, int64_t(cursor - block) + kHandlerBytes});
            cursor += e.bytes;
            continue;
        }
        const EntrySpan& next = spans[i + 1];
        VertexBatch strip = headerAt(old + e.at + kHandlerBytes);
        VertexBatch h = headerAt(old + next.at + kHandlerBytes);
        const uint8_t* stripData = old + e.at + kHandlerBytes + kVertexBatchHeaderBytes;
        const uint8_t* quadsData = old + next.at + kHandlerBytes + kVertexBatchHeaderBytes;
        const size_t vertexBytes = size_t(h.stride) * 4;
        const uint32_t q = stripQuads(strip), m = h.vertexCount;
        memcpy(cursor, old + next.at, kHandlerBytes);
        uint8_t* header = cursor + kHandlerBytes;
        uint8_t* data = header + kVertexBatchHeaderBytes;
        for (uint32_t k = 0; k < q; ++k) {
            const uint32_t order[4] = {2 * k, 2 * k + 1, 2 * k + 3, 2 * k + 2};
            for (uint32_t j = 0; j < 4; ++j)
                memcpy(data + (4 * size_t(k) + j) * vertexBytes, stripData + order[j] * vertexBytes, vertexBytes);
        }
        memcpy(data + 4 * size_t(q) * vertexBytes, quadsData, size_t(m) * vertexBytes);
        // What the strip's header and the quads' index list owned goes; the
        // joined block keeps the quads' slot tables.
        free(strip.indices);
        free(strip.subBlockStarts);
        free(strip.subBlockCounts);
        free(strip.slotOffsets);
        free(strip.slotSizes);
        free(h.indices);
        free(h.subBlockStarts);
        free(h.subBlockCounts);
        h.indices = nullptr;
        h.subBlockStarts = nullptr;
        h.subBlockCounts = nullptr;
        h.indexCount = 0;
        h.vertexCount = m + 4 * q;
        h.subBlockCount = 1;
        for (int k = 0; k < 3; ++k) {
            h.bounds[2 * k] = std::min(h.bounds[2 * k], strip.bounds[2 * k]);
            h.bounds[2 * k + 1] = std::max(h.bounds[2 * k + 1], strip.bounds[2 * k + 1]);
        }
        memcpy(header, &h, sizeof h);
        dlistFlattenVertexNode(context, 0, h.vertexCount, 0, header, GL_QUADS, data);
        moved.push_back({e.at + kHandlerBytes, int64_t(header - block)});
        moved.push_back({next.at + kHandlerBytes, -1});
        cursor = data + size_t(h.vertexCount) * vertexBytes;
        ++i;
    }
    const DlistExecHandler end = dlistNopCallback;
    memcpy(cursor, &end, kHandlerBytes);
    uint32_t kept = 0;
    for (uint32_t r = 0; r < oldReleases && releases; ++r) {
        const DlistReleaseEntry& entry = record->releases->entries[r];
        const uint64_t offset = uint64_t(static_cast<uint8_t*>(entry.payload) - old);
        const auto found =
            std::find_if(moved.begin(), moved.end(), [offset](const auto& m) { return m.first == offset; });
        if (found == moved.end() || found->second < 0 || kept >= newReleases) continue;
        releases->entries[kept++] = {entry.release, entry.reset, block + found->second};
    }
    if (releases) releases->count = kept;
    free(record->block);
    free(record->releases);
    record->block = block;
    record->releases = releases;
}

bool listTypeKnown(uint32_t type) { return type >= GL_BYTE && type <= GL_4_BYTES; }

// Element i of a glCallLists array, before the list base is added.
uint32_t listElement(uint32_t type, const void* lists, int32_t i) {
    const auto* b = static_cast<const uint8_t*>(lists);
    switch (type) {
    case GL_BYTE: return uint32_t(int32_t(static_cast<const GLbyte*>(lists)[i]));
    case GL_UNSIGNED_BYTE: return b[i];
    case GL_SHORT: return uint32_t(int32_t(static_cast<const GLshort*>(lists)[i]));
    case GL_UNSIGNED_SHORT: return static_cast<const GLushort*>(lists)[i];
    case GL_INT: return uint32_t(static_cast<const GLint*>(lists)[i]);
    case GL_UNSIGNED_INT: return static_cast<const GLuint*>(lists)[i];
    case GL_FLOAT: {
        const float f = static_cast<const GLfloat*>(lists)[i];
        if (!(f > 0.0f)) return 0;  // negative and NaN
        if (f >= 4294967296.0f) return 0xFFFFFFFFu;
        return uint32_t(f);
    }
    case GL_2_BYTES: return uint32_t(b[2 * i]) << 8 | b[2 * i + 1];
    case GL_3_BYTES: return uint32_t(b[3 * i]) << 16 | uint32_t(b[3 * i + 1]) << 8 | b[3 * i + 2];
    case GL_4_BYTES:
        return uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 | b[4 * i + 3];
    default: return 0;
    }
}

}  // namespace

const uint8_t* dlistNopCallback(GLContext*, const uint8_t*) { return nullptr; }

DlistRecord* dlistNodeBlockAlloc(GLContext* context, uint64_t blockSize, uint32_t releaseCount, uint32_t name) {
    NameTable* table = context->names.displayLists;
    auto* record = table ? static_cast<DlistRecord*>(nameTableObject(context, table, name)) : nullptr;
    if (record && (record->block || record->releases)) {
        // The replaced list goes now; the new one is bound by glEndList.
        deleteDisplayList(context, record);
        dlistBindRecord(context, name, nullptr);
        record = nullptr;
    }
    const bool fresh = record == nullptr;
    if (fresh) record = static_cast<DlistRecord*>(calloc(1, sizeof(DlistRecord)));
    if (!record) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    if (releaseCount) {
        record->releases = static_cast<DlistReleaseTable*>(
            calloc(1, sizeof(DlistReleaseTable) + size_t(releaseCount) * sizeof(DlistReleaseEntry)));
        if (record->releases) record->releases->count = releaseCount;
    }
    record->name = name;
    if (blockSize) record->block = static_cast<uint8_t*>(calloc(1, size_t(blockSize)));
    if ((releaseCount && !record->releases) || (blockSize && !record->block)) {
        free(record->releases);
        free(record->block);
        record->releases = nullptr;
        record->block = nullptr;
        if (fresh) free(record);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    return record;
}

DlistRecord* dlist_finalize(GLContext* context, DlistCompileState* state) {
    uint64_t size = 0;
    uint32_t releases = 0;
    for (DlistNode* node = state->head; node; node = node->next) {
        if (node->opcode == kDlNop) continue;
        size += node->payloadSize + uint64_t(kHandlerBytes);
        if (node->release) ++releases;
    }
    DlistRecord* record =
        dlistNodeBlockAlloc(context, state->head ? size + kHandlerBytes : 0, releases, context->listName);
    if (!record) {
        DisplayListState* module = context->modules.displayLists;
        dlistReleaseChainBlocks(context, state);
        if (module && module->nodes) blockPoolReset(module->nodes);
        state->head = state->tail = state->lastVertexBlock = nullptr;
        context->listName = 0;
        return nullptr;
    }
    if (!state->head) return record;
    uint8_t* cursor = record->block;
    uint32_t release = 0;
    uint8_t* block = nullptr;  // the header of the block continuations join
    uint32_t blockStride = 0;
    uint32_t part = 0;
    uint32_t copied = 0;  // vertices of the block copied so far
    std::vector<EntrySpan> spans;
    const bool merge = context->workaroundCode == kWorkaroundNormalStrips;
    for (DlistNode* node = state->head; node; node = node->next) {
        if (node->opcode == kDlNop) continue;
        const uint8_t* payload = dlistNodePayload(node);
        if (node->opcode == kDlVertexBlockContinuation) {
            // Appended to the data of the block before it, with no handler.
            if (merge && !spans.empty()) spans.back().bytes += node->payloadSize;
            memcpy(cursor, payload, node->payloadSize);
            if (block && blockStride) {
                const uint32_t n = node->payloadSize / (blockStride * 4);
                dlistFlattenVertexNode(context, ++part, n, copied, block, node->mode, cursor);
                copied += n;
            }
            cursor += node->payloadSize;
            continue;
        }
        block = nullptr;
        if (merge)
            spans.push_back({uint64_t(cursor - record->block), kHandlerBytes + uint64_t(node->payloadSize),
                             node->opcode == kDlVertexBlock && node->payloadSize >= kVertexBatchHeaderBytes});
        DlistExecHandler handler = handlerOf(node->opcode);
        if (!handler) handler = dlExecNop;
        memcpy(cursor, &handler, kHandlerBytes);
        memcpy(cursor + kHandlerBytes, payload, node->payloadSize);
        if (node->release && release < releases)
            record->releases->entries[release++] = {node->release, node->reset, cursor + kHandlerBytes};
        if (node->opcode == kDlVertexBlock && node->payloadSize >= kVertexBatchHeaderBytes) {
            block = cursor + kHandlerBytes;
            const auto* header = reinterpret_cast<const VertexBatch*>(payload);
            blockStride = header->stride;
            part = 0;
            copied = blockStride ? (node->payloadSize - kVertexBatchHeaderBytes) / (blockStride * 4) : 0;
            dlistFlattenVertexNode(context, 0, copied, 0, block, node->mode, block + kVertexBatchHeaderBytes);
        }
        cursor += kHandlerBytes + node->payloadSize;
    }
    const DlistExecHandler end = dlistNopCallback;
    memcpy(cursor, &end, kHandlerBytes);
    if (merge && std::any_of(spans.begin(), spans.end(), [](const EntrySpan& e) { return e.vertexBlock; }))
        mergeQuadStripBlocks(context, record, spans);
    return record;
}

void callListSimple(GLContext* context, const DlistRecord* record) {
    const uint8_t* entry = record->block;
    while (entry) {
        const DlistExecHandler handler = handlerAt(entry);
        if (handler == dlistNopCallback) return;
        entry = handler(context, entry + kHandlerBytes);
    }
}

void dlistRearmVertexCache(GLContext* context) {
    const auto* draw = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    const auto* read = static_cast<const FramebufferObject*>(context->readFramebuffer);
    bool off = context->listMode != 0 || context->executingList != nullptr;
    if ((draw && draw->head.name) || (read && read->head.name)) off = true;
    if (draw) {
        const uint32_t first = draw->drawBuffers[0];
        if (first == GL_FRONT || first == GL_FRONT_LEFT || first == GL_FRONT_RIGHT || first == GL_LEFT ||
            first == GL_RIGHT || first == GL_FRONT_AND_BACK)
            off = true;
    }
    context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = off ? 0 : context->vertexCacheEnable;
}

// The commands of a list count as calls of their own: a draw the list ran
// is not the last thing before the next draw when more of the list followed.
void dlist_call_list(GLContext* context, uint32_t list) {
    stopVertexCache(context);
    executeByName(context, list);
    dlistRearmVertexCache(context);
    ++context->callSerial;
}

void dlist_call_lists(GLContext* context, int32_t n, uint32_t type, const void* lists) {
    stopVertexCache(context);
    if (context->listNestingDepth < int32_t(context->limits.maxListNesting)) {
        if (!listTypeKnown(type)) {
            if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        } else if (lists) {
            const uint32_t base = context->state.list.base;
            for (int32_t i = 0; i < n; ++i) executeByName(context, base + listElement(type, lists, i));
        }
    }
    dlistRearmVertexCache(context);
    ++context->callSerial;
}

// ---- The list commands while a list is compiled ----------------------------

void glCallList_save_body(GLContext* context, GLuint list) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        dlist_call_list(context, list);
        dlistKeepCompileCopy(context);
    }
    if (list == 0) return dlistSaveErrorInvalidValue(context);
    dlistRecord(context, kDlCallList, &list, sizeof list);
}

void glCallLists_save_body(GLContext* context, GLsizei n, GLenum type, const void* lists) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        dlist_call_lists(context, n, type, lists);
        dlistKeepCompileCopy(context);
    }
    if (n < 0) return dlistSaveErrorInvalidValue(context);
    if (!listTypeKnown(type)) return dlistSaveErrorInvalidEnum(context);
    // The count comes from the application: sized in 64 bits, a count the
    // pool cannot hold is refused before any element is read.
    DlistNode* node = dlist_alloc_node(context, 4 + 4 * uint64_t(uint32_t(n)));
    if (!node) return;
    node->opcode = kDlCallLists;
    uint8_t* payload = dlistNodePayload(node);
    const uint32_t count = uint32_t(n);
    memcpy(payload, &count, 4);
    for (int32_t i = 0; i < n && lists; ++i) {
        const uint32_t name = listElement(type, lists, i);
        memcpy(payload + 4 + 4 * size_t(i), &name, 4);
    }
    dlist_append_node(context, node);
}

void glListBase_save_body(GLContext* context, GLuint base) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        if (context->beginEnd == kBeginEndInside)
            glRecordErrorIn(context, kGLInvalidOperation);
        else
            implListBase(context, base);
    }
    dlistRecord(context, kDlListBase, &base, sizeof base);
}

// ---- Handlers ----------------------------------------------------------------

const uint8_t* dlExecNop(GLContext*, const uint8_t* payload) { return payload; }

const uint8_t* dlExecErrorInvalidValue(GLContext* context, const uint8_t* payload) {
    glRecordErrorIn(context, kGLInvalidValue);
    return payload;
}

const uint8_t* dlExecErrorInvalidEnum(GLContext* context, const uint8_t* payload) {
    glRecordErrorIn(context, kGLInvalidEnum);
    return payload;
}

const uint8_t* dlExecErrorBadNameOrRefused(GLContext* context, const uint8_t* payload) {
    glRecordErrorIn(context, context->beginEnd == kBeginEndInside ? kGLInvalidOperation : kGLInvalidEnum);
    return payload;
}

const uint8_t* dlExecEmptyArrayDraw(GLContext* context, const uint8_t* payload) {
    if (context->beginEnd == kBeginEndInside) glRecordErrorIn(context, kGLInvalidOperation);
    return payload;
}

const uint8_t* dlExecErrorInvalidOperation(GLContext* context, const uint8_t* payload) {
    glRecordErrorIn(context, kGLInvalidOperation);
    return payload;
}

const uint8_t* dlExecErrorTableTooLarge(GLContext* context, const uint8_t* payload) {
    glRecordErrorIn(context, GL_TABLE_TOO_LARGE);
    return payload;
}

const uint8_t* dlExecCallList(GLContext* context, const uint8_t* payload) {
    executeByName(context, loadU32(payload));
    return payload + 4;
}

const uint8_t* dlExecCallLists(GLContext* context, const uint8_t* payload) {
    const uint32_t count = loadU32(payload);
    if (context->listNestingDepth < int32_t(context->limits.maxListNesting)) {
        const uint32_t base = context->state.list.base;
        for (uint32_t i = 0; i < count; ++i) executeByName(context, base + loadU32(payload + 4 + 4 * size_t(i)));
    }
    return payload + 4 + 4 * size_t(count);
}

const uint8_t* dlExecListBase(GLContext* context, const uint8_t* payload) {
    if (context->beginEnd == kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return nullptr;
    }
    implListBase(context, loadU32(payload));
    return payload + 4;
}
