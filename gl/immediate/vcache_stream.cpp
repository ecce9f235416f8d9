// The vertex cache's command stream: appending entries, page words and the
// page-word set, and the carrying of attributes a recorded vertex lacks.
#include "gl/immediate/vcache_stream.h"

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/gl_state_block.h"
#include "gl/immediate/immediate_buffer.h"

const uint32_t opcodeByRecord[32] = {
    kVcOpPosition, 0,    kVcOpNormal, kVcOpColor, kVcOpSecondaryColor,
    kVcOpFogCoord, 0,    0,  // records 0-7
    1047,          1048, 1049,        1050,       1051,
    1052,          1053, 1054,  // texture units 0-7
    1058,          1059, 1060,        1061,       1062,
    1063,          1064, 1065,  // generic 0-7
    1066,          1067, 1068,        1069,       1070,
    1071,          1072, 1073,  // generic 8-15
};

VertexCacheEntry* vcReplayCursor = nullptr;
const uint32_t* vcRecordedValues = nullptr;
uint64_t vcDefaultPageWord = 0x00000000FFFFFFF0ull;
ClientPageTable clientPageTable = {};

namespace {

constexpr uint32_t kPageBucketMask = kVcPageBuckets - 1;
constexpr uint64_t kPageWordRegistered = 0x00000000FFFFFFBFull;
constexpr uint32_t kKindPosition = 2, kKindColor = 4, kKindNormal = 6, kKindEdgeFlag = 31, kKindSecondary = 32;

uint64_t* lookupClientPage(const void* data) {
    const ClientPageTable& t = clientPageTable;
    if (!t.root) return nullptr;
    const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(data));
    uint64_t* second = t.root[(address & t.mask1) >> t.shift1];
    if (!second) return nullptr;
    uint64_t* slot = second + uint64_t((address & t.mask2) >> t.shift2) * t.stride;
    return *slot ? slot : nullptr;
}

// A full stream: the batch can no longer be kept, and the stream restarts
// so that recording stays inside the buffer.
void keepInside(ImmediateState& s) {
    if (s.vcStreamCursor < s.vcStreamBase + kVcStreamEntries) return;
    s.vcacheBatchCacheable = 0;
    s.vcBatchStart = s.vcStreamCursor = s.vcStreamBase;
}

const uint32_t* currentBlock(GLContext* context, uint32_t record) {
    static const CurrentAttribSlot kDefault{0, 0, 0, 1};
    const CurrentAttribSlot* attribs = context->state.current.attribs;
    return reinterpret_cast<const uint32_t*>(attribs ? &attribs[record] : &kDefault);
}

void carryOne(GLContext* context, uint32_t code) {
    ImmediateState& s = context->imm;
    const uint32_t record = immKindInfo(code).slot;
    AttribSlot& r = s.layout[record];
    const uint32_t* from = r.last >= s.ownVertexArea ? r.last : currentBlock(context, record);
    r.last += s.vertexStride;
    const uint32_t words = r.components < 4 ? r.components : 4;
    memmove(r.last, from, words * sizeof(uint32_t));
}

}  // namespace

bool vcacheRecording(const GLContext* context) {
    const ImmediateState& s = context->imm;
    return s.vcacheMode && s.vcStreamBase && !s.vcacheReplaying;
}

uint32_t vcacheValueIndex(const GLContext* context, const uint32_t* word) {
    return uint32_t(word - context->imm.vertexBase) & 0xFFFF;
}

VertexCacheEntry* vcacheAppendEntry(GLContext* context, uint32_t record, const void* data) {
    ImmediateState& s = context->imm;
    keepInside(s);
    VertexCacheEntry* e = s.vcStreamCursor++;
    e->opcode = uint16_t(opcodeByRecord[record & 31]);
    e->valueIndex = uint16_t(vcacheValueIndex(context, s.layout[record & 31].last));
    e->data = data;
    e->pageWord = nullptr;
    return e;
}

void vcacheAppendMarker(GLContext* context, uint16_t opcode, uint32_t valueIndex) {
    ImmediateState& s = context->imm;
    if (!vcacheRecording(context)) return;
    keepInside(s);
    VertexCacheEntry* e = s.vcStreamCursor++;
    e->opcode = opcode;
    e->valueIndex = uint16_t(valueIndex);
    e->data = nullptr;
    e->pageWord = nullptr;
}

void vcacheRewindToBegin(GLContext* context) {
    ImmediateState& s = context->imm;
    if (!vcacheRecording(context)) return;
    VertexCacheEntry* e = s.vcStreamCursor;
    while (e > s.vcBatchStart) {
        --e;
        if (e->opcode >= kVcOpBegin && e->opcode < kVcOpEnd) {
            s.vcStreamCursor = e;
            return;
        }
    }
    s.vcStreamCursor = s.vcBatchStart;
}

uint64_t* vcacheFindPageWord(GLContext* context, const void* data) {
    if (context->status & kCtxStatusNoClientMemoryTracking) return &vcDefaultPageWord;
    if (uint64_t* slot = lookupClientPage(data)) return slot;
    vcachePurgePageWords(context);
    // The device is asked to map the table, then the address looked up
    // once more.
    if (GLDevice* device = context->services.device; device && device->callbacks.unmapPageTable)
        device->callbacks.unmapPageTable(device);
    if (uint64_t* slot = lookupClientPage(data)) return slot;
    context->status |= kCtxStatusNoClientMemoryTracking;
    clientPageTable.root = nullptr;
    return &vcDefaultPageWord;
}

void vcacheRegisterPageWord(GLContext* context, uint32_t record, uint64_t* pageWord) {
    ImmediateState& s = context->imm;
    if (!s.vcLastPageWord || !s.vcPageBuckets) return;
    uint64_t*& last = s.vcLastPageWord[record & 31];
    if (last == pageWord) return;
    last = pageWord;
    const uint32_t bucket = uint32_t(reinterpret_cast<uintptr_t>(pageWord)) & kPageBucketMask;
    for (VcPageNode* n = s.vcPageBuckets[bucket]; n; n = n->bucketNext)
        if (n->pageWord == pageWord) return;
    auto* node = static_cast<VcPageNode*>(calloc(1, sizeof(VcPageNode)));
    // Without a node the word is simply not remembered: it keeps bit 6, so
    // a replay compares the values of entries naming it.
    if (!node) return;
    node->pageWord = pageWord;
    node->bucket = bucket;
    node->bucketNext = s.vcPageBuckets[bucket];
    s.vcPageBuckets[bucket] = node;
    node->listNext = s.vcPageNodes;
    s.vcPageNodes = node;
    *pageWord &= kPageWordRegistered;
}

VertexCacheEntry* vcacheRecordEntry(GLContext* context, uint32_t record, const void* data) {
    VertexCacheEntry* e = vcacheAppendEntry(context, record, data);
    e->pageWord = vcacheFindPageWord(context, data);
    vcacheRegisterPageWord(context, record, e->pageWord);
    return e;
}

void vcachePurgePageWords(GLContext* context) {
    ImmediateState& s = context->imm;
    for (VcPageNode* n = s.vcPageNodes; n;) {
        VcPageNode* next = n->listNext;
        if (s.vcPageBuckets) s.vcPageBuckets[n->bucket] = nullptr;
        free(n);
        n = next;
    }
    s.vcPageNodes = nullptr;
    if (s.vcLastPageWord) memset(s.vcLastPageWord, 0, 32 * sizeof(uint64_t*));
}

void vcacheCarryMissing(GLContext* context, uint64_t missing) {
    ImmediateState& s = context->imm;
    missing &= ~(1ull << kKindPosition);
    if (missing == 1ull << kKindNormal || missing == 1ull << kKindSecondary || missing == 1ull << kKindColor) {
        carryOne(context, uint32_t(__builtin_ctzll(missing)));
        return;
    }
    if (missing & (1ull << kKindEdgeFlag)) {
        const uint32_t n = s.layout[0].count;
        const auto* held = reinterpret_cast<const uint8_t*>(currentBlock(context, kImmediateEdgeFlagAttrib));
        if (s.edgeFlags && n <= kImmMaxVertices) s.edgeFlags[n] = n ? s.edgeFlags[n - 1] : held[0];
        missing &= ~(1ull << kKindEdgeFlag);
    }
    for (uint32_t code = 0; code < kImmKindCount; ++code)
        if (missing >> code & 1) carryOne(context, code);
}
