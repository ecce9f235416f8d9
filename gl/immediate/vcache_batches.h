// The vertex cache's batches: a recorded batch drawn twice with the same
// fingerprint is kept (its command stream, value words and indices); the
// batch reset then selects it for replay, and the replay-compare entries
// compare the application's commands with it. A mismatch turns the matched
// part back into a recording in the context's own areas; the end of the
// kept batch draws it from its copy.
#pragma once

#include <cstdint>

#include "gl/context/immediate_buffer.h"

struct DispatchTable;
struct GLContext;
struct VertexCacheEntry;

// A kept batch. The draw path sees it through its first member.
struct VcacheCachedBatch {
    VcacheRecord hw;
    VcacheCachedBatch* next;       // every kept batch of the context
    VcacheCachedBatch* successor;  // the batch drawn after this one last time
    uint32_t state;                // kVcBatchSeen or kVcBatchComplete
    uint32_t frame;                // the frame in which it was kept: replayed only in a later one
    // The fingerprint.
    uint32_t mode, vertexCount, indexCount;
    uint64_t format;
    uint32_t firstWord, lastWord;
    // The layout.
    uint32_t vertexSize;
    uint32_t slotMask;
    uint32_t slotCount;
    uint64_t kinds;
    uint32_t offset[kImmediateAttribs];
    uint32_t components[kImmediateAttribs];
    // The copies.
    VertexCacheEntry* stream;  // through the end-of-batch entry
    uint32_t streamCount;
    uint32_t* values;
    uint16_t* indices;
};

enum : uint32_t {
    kVcBatchSeen = 1,      // fingerprint only
    kVcBatchComplete = 4,  // kept: may be replayed
};
// A batch needs this many vertices to be kept.
constexpr uint32_t kVcMinBatchVertices = 30;
// Kept batches per context.
constexpr uint32_t kVcMaxBatches = 256;

// The batch reset's choice: replay of the kept batch expected next (with
// useCache), else recording into the context's own areas.
void vcacheSelectBatch(GLContext* context, uint32_t useCache);
// The command does not match the one under the replay cursor: the matched
// commands are recorded again into the context's own areas, from the kept
// copy, and recording goes on from there; the caller then re-issues its
// command through vcacheReissueTable.
void vcacheMismatchFlush(GLContext* context, uint32_t opcode);
// The replay cursor stands on the end of the kept batch: it is drawn from
// its copy and the batch reset (which may select the next kept batch).
void vcacheEndOfBatch(GLContext* context, uint32_t opcode);
// The batch just recorded (pending, not drawn) holds the same vertices,
// layout and indices as the kept batch `b`: `b` is drawn from its copy in
// its place and true returned; else nothing changes.
bool vcacheDrawKeptIfSame(GLContext* context, VcacheCachedBatch* b);
// The copy through which the immediate mode issues a command of its own:
// the immediate-mode copy in force inside glBegin/glEnd, else the live one.
DispatchTable* vcacheReissueTable(GLContext* context);
// Frame flags of the statistics.
constexpr uint32_t kVcFrameReplayed = 0x8;
// A frame boundary: true when the cache has stopped paying off (batches
// were fingerprinted or kept in each of the last frames and no kept batch
// was ever drawn from its copy), so that the caller switches it off; the
// statistics move to the next frame.
bool vcacheFrameEnd(GLContext* context);
// Frees every kept batch and the page-word set; the stream is detached.
void vcacheReset(GLContext* context);
void vcacheFreeRecords(GLContext* context);
// A read of the whole framebuffer: the batches fingerprinted once and not
// kept are forgotten (a batch is kept only when drawn twice after it); the
// kept batches stay.
void vcacheForgetSeenBatches(GLContext* context);
