// The driver-owned vertex memory the draw submission reads: the buffer that
// collects the vertices between glBegin and glEnd with its vertex layout and
// Begin/End state, the vertex-cache records and the vertex blocks a display
// list compiles. The per-attribute entries of the immediate mode fill the
// buffer through the operations below; the vertex cache records and
// replays the batches of a compatibility context while it is on.
#pragma once

#include <cstdint>

#include "gl/dispatch/dispatch_table.h"

struct GLContext;
struct VertexCacheEntry;
struct VcPageNode;
struct VcacheCachedBatch;

constexpr int kImmediateAttribs = 32;
constexpr int kImmediateEdgeFlagAttrib = 6;

// Sizes of the buffer's areas: 8190 vertices of 64 words, three 16-bit
// indices per vertex and one edge flag for each of the 8191 vertices a batch
// holds before it wraps. A batch wraps once its vertex count passes 8190 or
// its position slot passes the limit, 1024 bytes before the end: room for
// two more of the widest vertex (every attribute at once, 111 words).
constexpr uint32_t kImmMaxVertices = 8190;
constexpr uint32_t kImmMaxVertexWords = 128;
constexpr uint32_t kImmVertexAreaBytes = 0x1FFE00;
constexpr uint32_t kImmVertexAreaLimitBytes = 0x1FFA00;
constexpr uint32_t kImmIndexAreaBytes = 3 * 2 * kImmMaxVertices;
constexpr uint32_t kImmEdgeFlagAreaBytes = kImmMaxVertices + 1;
static_assert(2 * kImmMaxVertexWords * 4 <= kImmVertexAreaBytes - kImmVertexAreaLimitBytes);
// Line batches join a following strip or loop through the index area only
// while this few vertices are pending.
constexpr uint32_t kImmJoinLimit = 199;

// The vertices of one glBegin/glEnd batch, interleaved in 32-bit words. The
// context's copy (VertexArrayContext::immediate) describes the batch being
// drawn; the record made at the first make-current owns the three areas.
struct ImmediateBuffer {
    uint32_t vertexCount;
    uint32_t vertexSize;  // words per vertex
    const void* vertices;
    uint32_t attribMask;  // bit 6: the edge flag, kept in edgeFlags
    const uint8_t* edgeFlags;
    uint8_t attribOffset[kImmediateAttribs];  // words from the vertex start
    uint8_t attribSize[kImmediateAttribs];    // words
    uint32_t attribCount;
    uint32_t mode;       // the glBegin mode
    int32_t indexCount;  // generated 16-bit indices; 0 draws unindexed
    const uint16_t* indices;
    const void* memoryId;  // identity of the vertex memory
    uint32_t* vertexArea;
    uint16_t* indexArea;
    uint8_t* edgeFlagArea;
    // With the vertex cache: the command stream, the page-word hash's
    // buckets and the 32 last-entry page-word slots.
    VertexCacheEntry* streamArea;
    VcPageNode** pageBucketArea;
    uint64_t** lastPageWordArea;
};

// One attribute slot of the batch's vertex layout (32 of them, in the
// context's layout array).
struct AttribSlot {
    uint32_t* first;  // this attribute in vertex 0 (the edge-flag slot: the edge-flag area)
    uint32_t* last;   // in the last vertex written; first minus one stride before any
    uint32_t offset;  // words from the start of a vertex
    uint32_t count;   // vertices that hold it; slot 0: the batch's vertex count
    uint32_t components;
    uint32_t reserved;
};
static_assert(sizeof(AttribSlot) == 32);

// The immediate-mode part of the context. The Begin/End state is
// GLContext::beginEnd, the program input mask programInputMask (stale while
// drawPathsStale), the pending current-state bits pendingStateFlags.
struct ImmediateState {
    uint32_t indexCount;      // 16-bit indices in the index area
    uint32_t primitiveStart;  // vertex at which the open (or last) primitive began
    uint32_t enabledAttribMask;
    uint32_t presentSlotMask;  // slots holding data; bit 6: edge flags kept
    uint32_t savedPresentSlotMask;
    uint32_t presentSlotCount;  // edge flags not counted
    uint64_t layoutSignature;   // six bits a slot, in the order the slots were added
    uint64_t batchKinds;        // attribute kinds of the batch's layout
    uint64_t primitiveKinds;    // batchKinds when the open primitive began
    uint64_t vertexKinds;       // kinds given since the last vertex
    uint8_t buildIndices;       // the batch is drawn through the index area
    uint8_t joinPrimitives;     // primitives of other modes may join the batch
    uint32_t insideDispatchOffset;
    DispatchTable* insideTable;
    uint32_t batchMode;      // the mode the batch is drawn with
    uint32_t primitiveMode;  // the mode of the last glBegin
    uint32_t* vertexBase;
    uint32_t* ownVertexArea;
    uint32_t* vertexAreaLimit;
    uint32_t* vertexWrite;
    uint32_t* primitiveDataStart;  // vertexWrite at the last glBegin; null outside
    uint16_t* ownIndexArea;
    uint16_t* indexArea;
    uint8_t* edgeFlags;     // the edge-flag area
    uint32_t vertexStride;  // words
    AttribSlot* layout;
    // The vertex cache: vcacheMode, set at creation while the cache is on,
    // makes the context record its batches into a command stream.
    uint8_t vcacheMode;
    uint8_t vcacheBatchCacheable;  // the batch may become a cached batch
    uint8_t vcacheReplaying;       // a cached batch is being compared
    uint8_t vcacheKeepRecording;   // a glBegin flushes the batch it continues from
    uint8_t vcOnCacheThread;       // counted among the current contexts of the thread that may replay
    VertexCacheEntry* vcStreamBase;
    VertexCacheEntry* vcBatchStart;  // the recorded batch's first entry, or the cached batch's
    VertexCacheEntry* vcStreamCursor;
    VcPageNode** vcPageBuckets;
    VcPageNode* vcPageNodes;  // every node of the page-word set, newest first
    uint64_t** vcLastPageWord;
    VcacheCachedBatch* vcBatches;    // the cached batches, newest first
    VcacheCachedBatch* vcSelected;   // the one being replayed
    VcacheCachedBatch* vcLastDrawn;  // the kept batch drawn last, if the last drawn was one
    // Frame statistics: the frame counter, the last frame in which no batch
    // was fingerprinted or kept, the batches fingerprinted or kept in this
    // frame, this frame's flags and those of the frames before it
    // (kVcFrameReplayed: a kept batch was drawn from its copy).
    uint32_t vcFrame;
    uint32_t vcQuietFrame;
    uint32_t vcFrameRecords;
    uint32_t vcFrameFlags;
    uint32_t vcPastFrameFlags;
    // A material change between glBegin and glEnd with lighting on: the
    // glEnd entry of the inside table that the hand-over replaced (null
    // while none is under way), and the vertex count the last hand-over
    // left in the batch (the vertices it carried over).
    DispatchEntry materialSavedEnd;
    uint32_t materialMark;
    // Material changes between glBegin and glEnd while a program reads the
    // material: held until the primitive ends (the program sees the
    // material of glBegin throughout), in the order they came.
    struct DeferredMaterial {
        uint32_t face, pname;
        float values[4];
    } deferredMaterials[16];
    uint32_t deferredMaterialCount;
};

// Attribute kinds: bit numbers of the kind set. The kind fixes the slot and
// the components stored.
constexpr uint32_t kImmKindCount = 52;
struct ImmKindInfo {
    uint8_t slot;
    uint8_t components;
};

// A record of the vertex cache: the GPU copies of a batch and the stream
// set-up the hardware made for them (its first word non-zero once made).
struct VcacheRecord {
    void* vertexBuffer;  // hardware handles; null when absent
    void* indexBuffer;
    uint32_t* streamSetup;
};

// The vertex cache's batch in progress as the state setters see it.
struct VcacheBatchState {
    uint8_t active;
    uint32_t mode;  // its glBegin mode
    uint8_t fill;   // recorded with both polygon faces filled
};

// One unindexed piece of a compiled block.
struct DlistSubDraw {
    int32_t count;
    const void* vertices;
    int32_t vertexCount;
};

// A display list's compiled vertex block.
struct DlistVertexBlock {
    uint32_t primitive;
    int32_t indexCount;  // generated indices; below 1: none
    const uint16_t* indices;
    void* gpuVertexBuffer;  // used while the vertex cache is on
    void* gpuIndexBuffer;
    uint32_t* streamSetup;  // first word non-zero once the hardware set streams up
    int32_t subDrawCount;   // not 1: the pieces below, else the one array
    const DlistSubDraw* subDraws;
    const void* vertices;
    int32_t vertexCount;
    uint32_t attribMask;
    uint8_t attribOffset[kImmediateAttribs];
    uint8_t attribSize[kImmediateAttribs];
    uint32_t attribCount;
    uint32_t vertexSize;  // words
    const uint8_t* edgeFlags;
    int32_t instanceCount;
    uint32_t baseInstance;
    int32_t firstVertex;
    int32_t baseVertex;
    const void* memoryId;
};
