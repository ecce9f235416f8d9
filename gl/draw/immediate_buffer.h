// The driver-owned vertex memory the draw submission reads: the buffer that
// collects the vertices between glBegin and glEnd, the vertex-cache records
// and the vertex blocks a display list compiles. The immediate mode, the
// vertex cache and the display lists fill them; until those exist nothing
// is ever collected and the cache is never switched on.
#pragma once

#include <cstdint>

struct GLContext;

constexpr int kImmediateAttribs = 32;
constexpr int kImmediateEdgeFlagAttrib = 6;

// The vertices of one glBegin/glEnd batch, interleaved in 32-bit words.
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

// The next record of the vertex cache for a batch, or null; the cache is
// never switched on yet, so there is none.
VcacheRecord* vcacheNewRecord(GLContext* context);
// Starts a new immediate-mode batch (flags 0).
void immResetBatch(GLContext* context, uint32_t flags);
// Re-derives the attributes the programs in use read and re-selects the
// immediate-mode array paths.
void immValidateDrawPaths(GLContext* context);
