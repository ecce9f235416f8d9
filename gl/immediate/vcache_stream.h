// The vertex cache's command stream: one entry per immediate-mode command
// of a recorded batch, the page words that stand for the memory a value was
// taken from, and the operations every recording entry shares; they run for
// a context whose cache is on (ImmediateState::vcacheMode).
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;

// One recorded command. valueIndex counts 32-bit words from the batch's
// value base: for an attribute the first word of its stored value, for a
// Begin, End or draw end the write position, for the end of a batch the
// words the batch holds. A draw start keeps its first vertex and vertex
// count in the low words of data and pageWord.
struct VertexCacheEntry {
    uint16_t opcode;
    uint16_t valueIndex;
    const void* data;
    uint64_t* pageWord;
};
static_assert(sizeof(VertexCacheEntry) == 24);
static_assert(offsetof(VertexCacheEntry, valueIndex) == 2);
static_assert(offsetof(VertexCacheEntry, data) == 8);
static_assert(offsetof(VertexCacheEntry, pageWord) == 16);

// Opcodes.
enum : uint16_t {
    kVcOpBegin = 16,  // + GL primitive mode
    kVcOpEnd = 26,
    kVcOpEndOfBatch = 27,
    kVcOpDrawStart = 256,  // + mode
    kVcOpDrawEnd = 266,
    kVcOpDrawArray0 = 267,  // + the array's place among a recorded draw's arrays
    kVcOpDrawArrayLast = 279,
    kVcOpAttrib = 1024,  // + attribute code
    kVcOpPosition = 1026,
    kVcOpColor = 1028,
    kVcOpNormal = 1030,
    kVcOpTexCoord0 = 1047,
    kVcOpEdgeFlag = 1055,
    kVcOpSecondaryColor = 1056,
    kVcOpFogCoord = 1057,
    kVcOpGeneric0 = 1058,
    kVcOpNormalPosition = 1075,  // the normal, then the position three words on
};

// The stream buffer's entries and the page-word hash's buckets.
constexpr uint32_t kVcStreamEntries = 81900;
constexpr uint32_t kVcPageBuckets = 32768;
// A recorded batch wraps past this many value words, so that the words of
// one more vertex still fit the 16-bit value index.
constexpr uint32_t kVcMaxValueIndex = 65400;

// The opcode of an attribute record (0: never recorded).
extern const uint32_t opcodeByRecord[32];

// One page word the context's entries named since the last purge.
struct VcPageNode {
    VcPageNode* bucketNext;
    VcPageNode* listNext;
    uint32_t bucket;
    uint64_t* pageWord;
};

// Process-wide, unguarded: only one context of a process may record or
// replay at a time (the context layer switches the cache off for a context
// used from several threads). The replay cursor and value base of the batch
// being compared, the page word used when the client page table is not in
// use, and the client page table, which nothing in this driver fills.
extern VertexCacheEntry* vcReplayCursor;
extern const uint32_t* vcRecordedValues;
extern uint64_t vcDefaultPageWord;
struct ClientPageTable {
    uint64_t** root;
    uint32_t mask1, shift1;
    uint32_t mask2, shift2;
    uint32_t stride;  // in 64-bit words
};
extern ClientPageTable clientPageTable;

// The entry at the stream cursor, for the value just stored into record r
// (its write pointer): opcode, data and value index written, cursor moved.
VertexCacheEntry* vcacheAppendEntry(GLContext* context, uint32_t record, const void* data);
// The page word for a data address.
uint64_t* vcacheFindPageWord(GLContext* context, const void* data);
// Remembers the page word in record r's last-entry slot and the page-word
// set (clearing its bit 6 and upper half when it first enters the set).
void vcacheRegisterPageWord(GLContext* context, uint32_t record, uint64_t* pageWord);
// Append, find and register in one: what every recording entry does after
// it stored a value.
VertexCacheEntry* vcacheRecordEntry(GLContext* context, uint32_t record, const void* data);
// Empties the page-word set.
void vcachePurgePageWords(GLContext* context);
// Gives the vertex under construction the layout attributes (code bits) it
// was not given: the previous vertex's value, or the current one.
void vcacheCarryMissing(GLContext* context, uint64_t missing);
// Writes a Begin, End or end-of-batch entry at the cursor.
void vcacheAppendMarker(GLContext* context, uint16_t opcode, uint32_t valueIndex);
// Moves the cursor back to the open primitive's Begin entry (the batch's
// first entry when there is none).
void vcacheRewindToBegin(GLContext* context);
// The value index of a word of the batch's value area.
uint32_t vcacheValueIndex(const GLContext* context, const uint32_t* word);
// Whether the context records into a stream now.
bool vcacheRecording(const GLContext* context);
