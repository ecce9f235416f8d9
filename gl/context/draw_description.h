// The draw description: what the hardware draw reads of one draw (primitive,
// instances, the vertex binding layout and the index data). Array draws lay
// the bindings out from the vertex-array object; immediate-mode batches and
// display-list vertex blocks describe their own driver-owned memory as one
// binding. The context holds one description, rewritten by every draw.
#pragma once

#include <cstdint>

// One attribute fetched through a binding.
struct DrawStream {
    uint8_t bindingIndex;
    uint8_t attribIndex;  // 0-31; generic attributes are 16-31
    uint64_t offset;      // in the buffer, or the client pointer
    int32_t components;
    int32_t size;  // bytes of one element
    uint32_t type;
    uint8_t isLong;  // a 64-bit (glVertexAttribLPointer) attribute
    uint8_t normalized;
    uint8_t integer;
    uint32_t divisor;
};

constexpr int kDrawStreamsPerBinding = 32;
constexpr int kDrawBindings = 32;

// Attributes fetched from one buffer with one stride and divisor.
struct VertexBinding {
    DrawStream elements[kDrawStreamsPerBinding];
    uint32_t elementCount;
    uint32_t stride;
    uint32_t divisor;
    uint64_t base;  // 0 for buffer bindings, the first element's pointer for client memory
    void* buffer;   // hardware handle of the buffer, null for client memory
    uint32_t relativeOffsetBase;
    uint8_t bufferObject;  // read from a buffer object (whose storage, buffer, may not exist yet)
    void** bufferSlot;     // that buffer object's hardware slot; null for client memory
};

// Kinds of layout the description holds.
enum : int32_t {
    kDrawLayoutImmediate = 0,  // the glBegin/glEnd buffer or a vertex-cache batch
    kDrawLayoutBlock = 1,      // a display list's compiled vertex block
    kDrawLayoutArrays = 2,     // vertex arrays
};

struct DrawDescription {
    uint32_t primitive;
    int32_t instanceCount;
    uint32_t baseInstance;
    const int32_t* baseVertexPtr;
    const int32_t* firsts;
    const int32_t* counts;
    VertexBinding bindings[kDrawBindings];
    uint32_t bindingCount;
    int32_t layoutKind;
    uint8_t formatsDirect;
    uint32_t layoutAttribMask;
    const uint8_t* edgeFlags;
    const float* pointSizes;   // one point size per vertex, or null
    const void* vertexDataId;  // the vertex memory a stream set-up was made for
    // The index data.
    uint32_t indexType;
    const void* indices;
    void* indexBuffer;
    void** indexBufferSlot;  // the element buffer's hardware slot; null for client indices
    uint64_t* indexOffsets;  // one per sub-draw; kept by the context
    uint32_t indexOffsetCapacity;
    const int32_t* indexCountPtr;  // null: the draw is unindexed
    int32_t subDrawCount;
    int32_t first;
    int32_t last;
    // The element draw in progress: its element type and per-sub-draw offsets.
    uint32_t elementType;
    const uint64_t* elementOffsets;
};
