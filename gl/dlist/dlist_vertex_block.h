// Compiled vertex blocks: runs of glBegin, attributes, vertices and glEnd
// recorded in a list, turned at glEndList into one interleaved array that
// replays as one draw.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLContext;
struct DlistCompileState;
struct DlistNode;

// The header of a compiled vertex block, followed in the payload by the
// vertex data of the block and of the continuations joined to it. In a
// flattened list the header may lie on a 4-byte boundary: it is copied out
// and back, never read in place.
struct VertexBatch {
    uint8_t** subBlockStarts;  // per sub-block, its first vertex; built when flattened
    uint32_t* subBlockCounts;  // per sub-block, its vertex count
    uint16_t* indices;
    void* gpuIndexCopy;  // the draw path's; released through FreeVcacheRecord
    uint8_t* edgeFlags;  // one byte per vertex, or null
    void* gpuVertexCopy;
    void* gpuRecord;  // released through FreeVcacheBatch
    uint32_t indexCount;
    uint32_t reserved0;
    uint64_t layoutCode;  // six bits per attribute, the first added highest
    uint64_t attribMask;
    uint32_t slotMask;
    uint32_t mode;
    uint32_t attribCount;
    uint32_t vertexCount;
    uint32_t subBlockCount;
    uint32_t stride;        // words per vertex
    float bounds[6];        // minimum x, maximum x, minimum y, maximum y, minimum z, maximum z
    int32_t* slotOffsets;   // 32 entries, words from the vertex start
    uint32_t* slotSizes;    // 32 entries, words
    uint32_t arrayCapture;  // 1: captured from a vertex-array draw
    uint32_t reserved1[3];
};
static_assert(sizeof(VertexBatch) == 160, "the block's header size");
static_assert(offsetof(VertexBatch, layoutCode) == 64 && offsetof(VertexBatch, bounds) == 104 &&
                  offsetof(VertexBatch, arrayCapture) == 144,
              "header fields at their offsets");

constexpr uint32_t kVertexBatchHeaderBytes = sizeof(VertexBatch);

// The application-workaround code whose lists have their normals and quad
// strips rewritten before the conversion and their quad strips joined to
// the quads after them once flattened.
constexpr int32_t kWorkaroundNormalStrips = 18;
constexpr uint32_t kVertexBlockMaxJoined = 65528;

// What every vertex of a new block holds and where.
struct VertexBlockShape {
    uint64_t layoutCode;
    uint64_t attribMask;
    uint32_t slotMask;
    uint32_t attribCount;
    uint32_t stride;         // words per vertex
    const int32_t* offsets;  // 32 entries
    const uint32_t* sizes;   // 32 entries
};
// Appends a block node of the shape with room for dataBytes of vertex data
// after its header (and edgeFlagBytes of edge flags when not zero); the
// header is filled, its bounds empty and its sub-block count zero. Null when
// something could not be allocated (the error is recorded).
DlistNode* dlistNewVertexBlock(GLContext* context, uint32_t mode, const VertexBlockShape& shape, uint64_t dataBytes,
                               uint32_t edgeFlagBytes);

// Builds the index list and the sub-block tables of part `part` of a block
// (n vertices starting at vertex `first`) once it is copied into the
// flattened list; `header` is the block's header there, `data` the part's
// first vertex.
void dlistFlattenVertexNode(GLContext* context, uint32_t part, uint32_t n, uint32_t first, uint8_t* header,
                            uint32_t mode, uint8_t* data);

// Frees what a block owns (the release function of its node).
void dlistReleaseVertexBlock(GLContext* context, void* payload);
// Offers a block with GPU copies back to the hardware layer when the
// context's lists are reset.
void dlistResetVertexBlock(GLContext* context, void* payload);
// Workaround code 18, before the conversion: a normal given just before
// glBegin repeated after the next glBegin, and quad strips at the places the
// application draws them rewritten as quads.
void dlistRewriteNormalsAndStrips(GLContext* context, DlistCompileState* state);
// Workaround code 27: true when the chain holds a 2D map node after its
// first node; the meshes from that node to the next PopMatrix are then one
// block of evaluated quads when they can be, and the chain is not converted
// further.
bool dlistCompileEvaluatorList(GLContext* context, DlistCompileState* state);
// Releases the blocks of a chain that was never flattened.
void dlistReleaseChainBlocks(GLContext* context, DlistCompileState* state);
