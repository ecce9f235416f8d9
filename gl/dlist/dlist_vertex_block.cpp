// Compiled vertex blocks: the conversion at glEndList of recorded
// primitives into interleaved vertex arrays, the index lists and sub-block
// tables built when a list is flattened, and the replay of a block as one
// draw that leaves the current attributes as the commands would have.
#include "gl/dlist/dlist_vertex_block.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/dlist/dlist_conversions.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/immediate_buffer.h"
#include "gl/fixedfunc/lighting_state.h"
#include "gl/state/draw_submit.h"
#include "gl/context/state_mark.h"

namespace {

constexpr uint32_t kSlots = 32;
constexpr uint32_t kEdgeFlagSlot = 6;
constexpr uint32_t kColorSlot = 3;
constexpr uint32_t kLastMode = 13;  // GL_TRIANGLE_STRIP_ADJACENCY
// A block that gets an index list numbers its vertices in 16 bits.
constexpr uint32_t kIndexedVertexLimit = 65536;
constexpr uint64_t kPositionBits = 7;
// Application-workaround codes with a rewrite of their own.
constexpr int32_t kWorkaroundEvaluatedMeshes = 27;

// The fewest vertices that draw anything, per primitive mode.
constexpr uint32_t kLeastCount[kLastMode + 1] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3, 4, 4, 6, 6};

// The slot and size of each attribute bit.
uint32_t slotOfBit(uint32_t bit) {
    if (bit <= 2) return 0;
    if (bit <= 5) return kColorSlot;
    if (bit == 6) return 2;
    if (bit <= 30) return 8 + (bit - 7) % 8;
    if (bit == 31) return kEdgeFlagSlot;
    if (bit == 32) return 4;
    if (bit == 33) return 5;
    return 16 + (bit - 34);
}
uint32_t sizeOfBit(uint32_t bit) {
    static constexpr uint8_t kFirst[7] = {2, 3, 4, 3, 4, 1, 3};
    if (bit <= 6) return kFirst[bit];
    if (bit <= 14) return 2;
    if (bit <= 22) return 3;
    if (bit <= 30) return 4;
    if (bit == 31) return 0;
    if (bit == 32) return 3;
    if (bit == 33) return 1;
    return 4;
}
uint64_t bitsOfSlot(uint32_t slot) {
    uint64_t bits = 0;
    for (uint32_t bit = 0; bit < 50; ++bit)
        if (slotOfBit(bit) == slot) bits |= uint64_t(1) << bit;
    return bits;
}

uint32_t loadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

enum class NodeKind { Other, Attribute, Vertex, Unfit };

// What a recorded node gives a vertex: its attribute bit, layout code, slot,
// size and the words of its value.
struct Given {
    uint32_t bit;
    uint32_t code;
    uint32_t slot;
    uint32_t size;
    uint32_t words[4];
};

NodeKind classify(DlistNode* node, Given* g) {
    const uint8_t* p = dlistNodePayload(node);
    uint32_t bit;
    uint32_t code;
    const uint8_t* values = p;
    switch (node->opcode) {
    case kDlColor3fv: bit = code = 3; break;
    case kDlColor4fv: bit = 4, code = 2; break;  // recorded colours take code 2
    case kDlColor4ubv: bit = code = 5; break;
    case kDlNormal3fv: bit = code = 6; break;
    case kDlTexCoord2fv: bit = code = 7; break;
    case kDlTexCoord3fv: bit = code = 15; break;
    case kDlTexCoord4fv: bit = code = 23; break;
    case kDlFogCoordf: bit = code = 33; break;
    case kDlSecondaryColor3fv: bit = code = 32; break;
    case kDlMultiTexCoord2fv:
    case kDlMultiTexCoord3fv:
    case kDlMultiTexCoord4fv: {
        // The target is stored unchecked: a unit without a slot in a block
        // keeps its primitive as recorded.
        const uint32_t unit = loadU32(p) - GL_TEXTURE0;
        if (unit >= 8) return NodeKind::Unfit;
        bit = code = (node->opcode == kDlMultiTexCoord2fv ? 7 : node->opcode == kDlMultiTexCoord3fv ? 15 : 23) + unit;
        values = p + 4;
        break;
    }
    case kDlVertexAttrib4fv: {
        // Generic attribute 0 is the position: a primitive given by it has
        // no vertex nodes to convert and stays as recorded.
        const uint32_t index = loadU32(p);
        if (index == 0 || index >= 16) return NodeKind::Unfit;
        bit = code = 34 + index;
        values = p + 4;
        break;
    }
    case kDlVertex2fv: bit = code = 0; break;
    case kDlVertex3fv: bit = code = 1; break;
    case kDlVertex4fv: bit = code = 2; break;
    default: return NodeKind::Other;
    }
    g->bit = bit;
    g->code = code;
    g->slot = slotOfBit(bit);
    g->size = sizeOfBit(bit);
    memset(g->words, 0, sizeof g->words);
    memcpy(g->words, values, 4 * size_t(g->size));
    return bit <= 2 ? NodeKind::Vertex : NodeKind::Attribute;
}

// The values the list itself has set so far, per slot.
struct Known {
    uint32_t words[kSlots][4];
    uint64_t mask;
    void set(uint32_t slot, uint64_t bit, const uint32_t* values, uint32_t size) {
        memcpy(words[slot], values, 4 * size_t(size));
        // A slot holds one value: only the form that gave it stays known,
        // so a packed colour is never taken for three floats.
        mask = (mask & ~bitsOfSlot(slot)) | bit;
    }
};

struct Layout {
    uint64_t code;
    uint64_t attribMask;
    uint32_t slotMask;
    uint32_t attribCount;
    uint32_t stride;
    int32_t offsets[kSlots];
    uint32_t sizes[kSlots];
    bool add(uint32_t bit, uint32_t code, uint32_t slot, uint32_t size) {
        if (slotMask >> slot & 1) return false;
        this->code = this->code * 64 + code;
        attribMask |= uint64_t(1) << bit;
        slotMask |= 1u << slot;
        offsets[slot] = int32_t(stride);
        sizes[slot] = size;
        stride += size;
        ++attribCount;
        return true;
    }
};

void emptyBounds(float* b) {
    b[0] = b[2] = b[4] = 3.4028235e38f;
    b[1] = b[3] = b[5] = -3.4028235e38f;
}

void widen(float* b, const Given& v) {
    float x, y, z = 0.0f;
    memcpy(&x, &v.words[0], 4);
    memcpy(&y, &v.words[1], 4);
    if (v.size >= 3) memcpy(&z, &v.words[2], 4);
    if (v.size == 4) {
        float w;
        memcpy(&w, &v.words[3], 4);
        const float r = 1.0f / w;
        x *= r, y *= r, z *= r;
    }
    b[0] = x < b[0] ? x : b[0];
    b[1] = x > b[1] ? x : b[1];
    b[2] = y < b[2] ? y : b[2];
    b[3] = y > b[3] ? y : b[3];
    if (v.size == 2) {
        b[4] = b[5] = 0.0f;
    } else {
        b[4] = z < b[4] ? z : b[4];
        b[5] = z > b[5] ? z : b[5];
    }
}

bool lineMode(uint32_t mode) { return mode == GL_LINES || mode == GL_LINE_LOOP || mode == GL_LINE_STRIP; }
bool indexedMode(uint32_t mode) {
    return mode != GL_POINTS && mode != GL_LINES && mode != GL_TRIANGLES && mode != GL_QUADS;
}

void insertAfter(DlistCompileState* state, DlistNode* at, DlistNode* node) {
    node->next = at->next;
    at->next = node;
    if (state->tail == at) state->tail = node;
}

// One attempt at turning the primitive that starts at a Begin node into a
// block. Returns the node the scan goes on with; `stop` is set when the
// conversion must end.
struct Converter {
    GLContext* context;
    DlistCompileState* state;
    Known known{};
    DlistNode* lastInserted = nullptr;
    VertexBatch* lastBlock = nullptr;  // the block of lastInserted
    bool stop = false;

    DlistNode* attempt(DlistNode* begin);
    void write(DlistNode* begin, DlistNode* end, uint32_t n, VertexBatch* header, uint8_t* data);
};

DlistNode* Converter::attempt(DlistNode* begin) {
    const uint32_t mode = loadU32(dlistNodePayload(begin));
    if (mode > kLastMode) return begin->next;
    Layout layout{};
    Given g;
    DlistNode* node = begin->next;
    // Up to the first vertex.
    for (;; node = node->next) {
        if (!node) return nullptr;
        const NodeKind kind = classify(node, &g);
        if (kind == NodeKind::Attribute) {
            if (!layout.add(g.bit, g.code, g.slot, g.size)) return node->next;
            continue;
        }
        if (node->opcode == kDlEnd) {
            begin->opcode = kDlNop;
            node->opcode = kDlNop;
            return node->next;
        }
        if (kind != NodeKind::Vertex) return node->next;
        layout.add(g.bit, g.code, 0, g.size);
        break;
    }
    uint32_t n = 1;
    uint64_t given = 0;
    Given pending[kSlots];
    uint32_t pendingSlots = 0;
    DlistNode* end = nullptr;
    for (node = node->next; node; node = node->next) {
        const NodeKind kind = classify(node, &g);
        if (kind == NodeKind::Attribute) {
            given |= uint64_t(1) << g.bit;
            pending[g.slot] = g;
            pendingSlots |= 1u << g.slot;
            continue;
        }
        if (kind == NodeKind::Vertex) {
            given |= uint64_t(1) << g.bit;
            for (uint64_t lacking = given & ~layout.attribMask; lacking; lacking &= lacking - 1) {
                const uint32_t bit = uint32_t(__builtin_ctzll(lacking));
                if (!(known.mask >> bit & 1) || (uint64_t(1) << bit & kPositionBits)) return node->next;
                const Given* from = nullptr;
                for (uint32_t s = pendingSlots; s; s &= s - 1)
                    if (pending[__builtin_ctz(s)].bit == bit) from = &pending[__builtin_ctz(s)];
                if (!from || !layout.add(bit, from->code, from->slot, from->size)) return node->next;
            }
            if (mode == GL_TRIANGLES && n >= kVertexBlockMaxJoined) {
                // The attempt ends after whole triangles; the next vertex
                // starts a new one.
                DlistNode* close = dlist_alloc_node(context, 0);
                DlistNode* reopen = close ? dlist_alloc_node(context, 4) : nullptr;
                if (!reopen) {
                    stop = true;
                    return nullptr;
                }
                close->opcode = kDlEnd;
                reopen->opcode = kDlBegin;
                const uint32_t triangles = GL_TRIANGLES;
                memcpy(dlistNodePayload(reopen), &triangles, 4);
                insertAfter(state, node, close);
                insertAfter(state, close, reopen);
            }
            if (indexedMode(mode) && n >= kIndexedVertexLimit) return node->next;
            ++n;
            given = 0;
            pendingSlots = 0;
            continue;
        }
        if (node->opcode == kDlEnd) {
            end = node;
            break;
        }
        return node->next;
    }
    if (!end) return nullptr;
    if (given) return end->next;
    if (n < kLeastCount[mode]) {
        for (DlistNode* at = begin; at != end->next; at = at->next) at->opcode = kDlNop;
        return end->next;
    }
    switch (mode) {
    case GL_LINES:
    case GL_QUAD_STRIP: n -= n % 2; break;
    case GL_TRIANGLES: n -= n % 3; break;
    case GL_QUADS: n -= n % 4; break;
    default: break;
    }

    // Joining the block inserted just before, or a block of its own.
    const uint64_t bytes = uint64_t(layout.stride) * 4 * n;
    VertexBatch* header = nullptr;
    DlistNode* inserted = nullptr;
    uint8_t* data = nullptr;
    VertexBatch* last = lastBlock;
    if (last && lastInserted->next == begin && last->vertexCount + n <= kVertexBlockMaxJoined &&
        last->attribMask == layout.attribMask && (last->mode == mode || (lineMode(last->mode) && lineMode(mode)))) {
        inserted = dlist_alloc_node(context, bytes);
        if (!inserted) {
            stop = true;
            return nullptr;
        }
        inserted->opcode = kDlVertexBlockContinuation;
        inserted->mode = mode;
        if (last->mode != mode) last->mode = GL_LINE_STRIP;
        header = last;
        data = dlistNodePayload(inserted);
    } else {
        const VertexBlockShape shape{layout.code,   layout.attribMask, layout.slotMask, layout.attribCount,
                                     layout.stride, layout.offsets,    layout.sizes};
        inserted = dlistNewVertexBlock(context, mode, shape, bytes, 0);
        if (!inserted) {
            stop = true;
            return nullptr;
        }
        header = reinterpret_cast<VertexBatch*>(dlistNodePayload(inserted));
        data = dlistNodePayload(inserted) + kVertexBatchHeaderBytes;
    }
    write(begin, end, n, header, data);
    if (inserted->opcode == kDlVertexBlockContinuation)
        ++header->subBlockCount;
    else
        header->subBlockCount = 1;
    header->vertexCount += n;
    insertAfter(state, end, inserted);
    lastInserted = inserted;
    lastBlock = header;
    return inserted->next;
}

void Converter::write(DlistNode* begin, DlistNode* end, uint32_t n, VertexBatch* header, uint8_t* data) {
    const uint32_t stride = header->stride;
    auto* words = reinterpret_cast<uint32_t*>(data);
    uint32_t given[kSlots][4];
    uint32_t givenSlots = 0;
    uint32_t written = 0;
    Given g;
    for (DlistNode* node = begin;; node = node->next) {
        const NodeKind kind = written < n ? classify(node, &g) : NodeKind::Other;
        if (kind == NodeKind::Attribute) {
            memcpy(given[g.slot], g.words, sizeof g.words);
            givenSlots |= 1u << g.slot;
        } else if (kind == NodeKind::Vertex) {
            uint32_t* vertex = words + size_t(written) * stride;
            for (uint32_t slots = header->slotMask & ~1u; slots; slots &= slots - 1) {
                const uint32_t slot = uint32_t(__builtin_ctz(slots));
                const uint32_t size = header->slotSizes[slot];
                const uint32_t* from = (givenSlots >> slot & 1) ? given[slot]
                                       : written                ? vertex - stride + header->slotOffsets[slot]
                                                                : known.words[slot];
                memcpy(vertex + header->slotOffsets[slot], from, 4 * size_t(size));
            }
            memcpy(vertex + header->slotOffsets[0], g.words, 4 * size_t(g.size));
            widen(header->bounds, g);
            givenSlots = 0;
            ++written;
        }
        node->opcode = kDlNop;
        if (node == end) break;
    }
    // What the list has set from here on is what the last vertex holds.
    const uint32_t* lastVertex = words + size_t(n - 1) * stride;
    for (uint32_t slots = header->slotMask & ~(1u | 1u << kEdgeFlagSlot); slots; slots &= slots - 1) {
        const uint32_t slot = uint32_t(__builtin_ctz(slots));
        known.set(slot, header->attribMask & bitsOfSlot(slot), lastVertex + header->slotOffsets[slot],
                  header->slotSizes[slot]);
    }
}

VertexBatch loadHeader(const void* at) {
    VertexBatch h;
    memcpy(&h, at, sizeof h);
    return h;
}

uint16_t currentBitOf(uint32_t slot) {
    switch (slot) {
    case 2: return CURRENT_NORMAL;
    case 3: return CURRENT_COLOR;
    case 4: return CURRENT_SECONDARY_COLOR;
    case 5: return CURRENT_FOG_COORD;
    default: return slot >= 8 && slot < 16 ? uint16_t(CURRENT_TEX_COORD0 << (slot - 8)) : uint16_t(0);
    }
}

}  // namespace

DlistNode* dlistNewVertexBlock(GLContext* context, uint32_t mode, const VertexBlockShape& shape, uint64_t dataBytes,
                               uint32_t edgeFlagBytes) {
    auto* offsets = static_cast<int32_t*>(calloc(kSlots, sizeof(int32_t)));
    auto* sizes = static_cast<uint32_t*>(calloc(kSlots, sizeof(uint32_t)));
    auto* edges = edgeFlagBytes ? static_cast<uint8_t*>(malloc(edgeFlagBytes)) : nullptr;
    const bool tables = offsets && sizes && (edges || !edgeFlagBytes);
    DlistNode* node = tables ? dlist_alloc_node(context, kVertexBatchHeaderBytes + dataBytes) : nullptr;
    if (!node) {
        if (!tables) glRecordErrorIn(context, kGLOutOfMemory);
        free(offsets);
        free(sizes);
        free(edges);
        return nullptr;
    }
    node->opcode = kDlVertexBlock;
    node->mode = mode;
    node->release = dlistReleaseVertexBlock;
    node->reset = dlistResetVertexBlock;
    auto* header = reinterpret_cast<VertexBatch*>(dlistNodePayload(node));
    memset(header, 0, sizeof *header);
    memcpy(offsets, shape.offsets, kSlots * sizeof(int32_t));
    memcpy(sizes, shape.sizes, kSlots * sizeof(uint32_t));
    header->slotOffsets = offsets;
    header->slotSizes = sizes;
    header->edgeFlags = edges;
    header->layoutCode = shape.layoutCode;
    header->attribMask = shape.attribMask;
    header->slotMask = shape.slotMask;
    header->mode = mode;
    header->attribCount = shape.attribCount;
    header->stride = shape.stride;
    emptyBounds(header->bounds);
    return node;
}

void dlistCloseVertexData(GLContext* context, DlistCompileState* state) {
    if (context->workaroundCode == kWorkaroundNormalStrips) dlistRewriteNormalsAndStrips(context, state);
    if (context->workaroundCode == kWorkaroundEvaluatedMeshes && dlistCompileEvaluatorList(context, state)) return;
    Converter c{context, state};
    DlistNode* node = state->head;
    while (node && !c.stop) {
        Given g;
        if (node->opcode == kDlBegin) {
            node = c.attempt(node);
            continue;
        }
        if (classify(node, &g) == NodeKind::Attribute) c.known.set(g.slot, uint64_t(1) << g.bit, g.words, g.size);
        node = node->next;
    }
}

void dlistFlattenVertexNode(GLContext* context, uint32_t part, uint32_t n, uint32_t first, uint8_t* header,
                            uint32_t mode, uint8_t* data) {
    VertexBatch h = loadHeader(header);
    // A block of more vertices than 16-bit indices number (a single part
    // captured from arrays) draws as one array of its mode.
    if (!indexedMode(h.mode) || (h.vertexCount > kIndexedVertexLimit && h.subBlockCount == 1)) {
        h.subBlockCount = 1;
        memcpy(header, &h, sizeof h);
        return;
    }
    const bool tables = h.mode > GL_LINE_STRIP && h.subBlockCount > 1;
    if (part == 0) {
        h.indexCount = 0;
        h.indices = static_cast<uint16_t*>(malloc(3 * size_t(h.vertexCount) * sizeof(uint16_t) + 2));
        if (tables) {
            h.subBlockStarts = static_cast<uint8_t**>(calloc(h.subBlockCount, sizeof(uint8_t*)));
            h.subBlockCounts = static_cast<uint32_t*>(calloc(h.subBlockCount, sizeof(uint32_t)));
        }
        if (!h.indices || (tables && (!h.subBlockStarts || !h.subBlockCounts))) {
            glRecordErrorIn(context, kGLOutOfMemory);
            free(h.indices);
            h.indices = nullptr;
        }
    }
    if (tables && h.subBlockStarts && h.subBlockCounts && part < h.subBlockCount) {
        h.subBlockStarts[part] = data;
        h.subBlockCounts[part] = n;
    }
    uint16_t* out = h.indices;
    const size_t room = 3 * size_t(h.vertexCount);
    if (out && mode <= kLastMode && n >= kLeastCount[mode]) {
        size_t k = h.indexCount;
        auto put = [&](uint32_t i) {
            if (k < room) out[k++] = uint16_t(i);
        };
        const uint32_t a = first;
        switch (mode) {
        case GL_LINES:
            for (uint32_t v = 0; v + 1 < n; v += 2) put(a + v), put(a + v + 1);
            break;
        case GL_LINE_LOOP:
            for (uint32_t v = 0; v + 1 < n; ++v) put(a + v), put(a + v + 1);
            put(a + n - 1), put(a);
            break;
        case GL_LINE_STRIP:
            for (uint32_t v = 0; v + 1 < n; ++v) put(a + v), put(a + v + 1);
            break;
        case GL_TRIANGLE_STRIP:
            put(a), put(a + 1), put(a + 2);
            for (uint32_t h2 = 3; h2 < n; ++h2) {
                const uint32_t v = a + h2;
                if (h2 & 1)
                    put(v - 1), put(v - 2), put(v);
                else
                    put(v - 2), put(v - 1), put(v);
            }
            break;
        case GL_TRIANGLE_FAN:
            put(a), put(a + 1), put(a + 2);
            for (uint32_t v = a + 3; v < a + n; ++v) put(a), put(v - 1), put(v);
            break;
        case GL_QUAD_STRIP:
            for (uint32_t q = a; q - a + 3 < n; q += 2) put(q), put(q + 1), put(q + 3), put(q + 2), put(q), put(q + 3);
            break;
        case GL_POLYGON:
            put(a + 1), put(a + 2), put(a);
            for (uint32_t v = a + 3; v < a + n; ++v) put(v - 1), put(v), put(a);
            break;
        default: break;
        }
        h.indexCount = uint32_t(k);
    }
    memcpy(header, &h, sizeof h);
}

void dlistReleaseVertexBlock(GLContext* context, void* payload) {
    VertexBatch h = loadHeader(payload);
    free(h.subBlockStarts);
    free(h.subBlockCounts);
    free(h.indices);
    free(h.edgeFlags);
    if (h.gpuIndexCopy && context->hooks.FreeVcacheRecord) context->hooks.FreeVcacheRecord(context, h.gpuIndexCopy);
    if (h.gpuVertexCopy && context->hooks.FreeVcacheRecord) context->hooks.FreeVcacheRecord(context, h.gpuVertexCopy);
    if (h.gpuRecord && context->hooks.FreeVcacheBatch) context->hooks.FreeVcacheBatch(context, h.gpuRecord);
    free(h.slotSizes);
    free(h.slotOffsets);
    h.subBlockStarts = nullptr;
    h.subBlockCounts = nullptr;
    h.indices = nullptr;
    h.edgeFlags = nullptr;
    h.gpuIndexCopy = h.gpuVertexCopy = h.gpuRecord = nullptr;
    h.slotSizes = nullptr;
    h.slotOffsets = nullptr;
    memcpy(payload, &h, sizeof h);
}

void dlistResetVertexBlock(GLContext* context, void* payload) {
    const VertexBatch h = loadHeader(payload);
    if ((h.gpuIndexCopy || h.gpuVertexCopy) && context->hooks.CanCacheVertices) {
        // The hook takes the context; the block and the flag travel with it
        // in the hardware layer's own calling form.
        context->hooks.CanCacheVertices(context);
    }
}

void dlistReleaseChainBlocks(GLContext* context, DlistCompileState* state) {
    for (DlistNode* node = state->head; node; node = node->next)
        if (node->opcode == kDlVertexBlock && node->release) node->release(context, dlistNodePayload(node));
}

const uint8_t* dlExecVertexBlock(GLContext* context, const uint8_t* payload) {
    const VertexBatch h = loadHeader(payload);
    const uint8_t* data = payload + kVertexBatchHeaderBytes;
    const uint8_t* next = data + size_t(h.stride) * 4 * h.vertexCount;
    if (!h.vertexCount || !h.slotOffsets || !h.slotSizes) return next;
    // A block is a whole primitive (a glBegin/glEnd pair or an array draw):
    // between the caller's glBegin and glEnd it is refused as the command it
    // was compiled from would be, and the rest of the list goes on.
    if (context->beginEnd == kBeginEndInside) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return next;
    }

    DlistVertexBlock block{};
    block.primitive = h.mode;
    block.indexCount = h.indices ? int32_t(h.indexCount) : 0;
    block.indices = h.indices;
    block.gpuVertexBuffer = h.gpuVertexCopy;
    block.gpuIndexBuffer = h.gpuIndexCopy;
    block.streamSetup = static_cast<uint32_t*>(h.gpuRecord);
    std::vector<DlistSubDraw> pieces;
    if (h.subBlockCount > 1 && h.subBlockStarts && h.subBlockCounts) {
        pieces.resize(h.subBlockCount);
        for (uint32_t i = 0; i < h.subBlockCount; ++i)
            pieces[i] = {int32_t(h.subBlockCounts[i]), h.subBlockStarts[i], int32_t(h.subBlockCounts[i])};
        block.subDrawCount = int32_t(h.subBlockCount);
        block.subDraws = pieces.data();
    } else {
        block.subDrawCount = 1;
    }
    block.vertices = data;
    block.vertexCount = int32_t(h.vertexCount);
    block.attribMask = h.slotMask;
    for (uint32_t s = 0; s < kSlots && s < uint32_t(kImmediateAttribs); ++s) {
        block.attribOffset[s] = uint8_t(h.slotOffsets[s]);
        block.attribSize[s] = uint8_t(h.slotSizes[s]);
    }
    block.attribCount = h.attribCount;
    block.vertexSize = h.stride;
    block.edgeFlags = h.edgeFlags;
    block.instanceCount = 1;
    block.memoryId = payload;
    drawPendingVertices(context, &block);

    // The current attributes as the block's last vertex left them.
    CurrentAttribSlot* current = context->state.current.attribs;
    if (!current) return next;
    const uint8_t* lastVertex = data + size_t(h.vertexCount - 1) * h.stride * 4;
    for (uint32_t slots = h.slotMask & ~(1u | 1u << kEdgeFlagSlot); slots; slots &= slots - 1) {
        const uint32_t slot = uint32_t(__builtin_ctz(slots));
        const uint8_t* at = lastVertex + size_t(h.slotOffsets[slot]) * 4;
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const uint32_t size = h.slotSizes[slot];
        if (slot == kColorSlot && size == 1) {
            for (int c = 0; c < 4; ++c) v[c] = dlconv::normalized(at[c]);
        } else {
            memcpy(v, at, 4 * size_t(size < 4 ? size : 4));
        }
        if (memcmp(&current[slot], v, sizeof v) != 0) {
            memcpy(&current[slot], v, sizeof v);
            stateMark(context, DIRTY_CURRENT_VALUES, &StateDirtySet::currentBits, currentBitOf(slot));
        }
    }
    if ((h.slotMask >> kEdgeFlagSlot & 1) && h.edgeFlags)
        reinterpret_cast<uint8_t*>(&current[kEdgeFlagSlot])[0] = h.edgeFlags[h.vertexCount - 1];
    const LightingState& lighting = context->state.lighting;
    if ((h.slotMask >> kColorSlot & 1) && context->state.enables.colorMaterialEnable)
        materialSetParam(context, lighting.colorMaterialFace, lighting.colorMaterialMode, &current[kColorSlot].x);
    return next;
}
