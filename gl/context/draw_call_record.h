// The description of the array or element draw being submitted: filled by
// the draw calls, read by the draw validation and the hardware draw path.
// The arrays it points to belong to the caller and live only for the call.
#pragma once

#include <cstdint>

struct DrawCallRecord {
    const int32_t* counts;        // element draws: index count of each draw; array draws: null
    const int32_t* firsts;        // array draws: first vertex of each; element draws: the range start, else null
    const int32_t* vertexCounts;  // array draws: vertex count of each; element draws: range length, else null
    const void* const* indices;   // element draws: index pointer or element-buffer offset of each draw
    uint32_t indexType;
    const int32_t* baseVertices;  // null: no base vertex
    int32_t baseInstance;
    int32_t drawCount;
    const void* indirect;  // offset into the draw-indirect binding, or a client pointer
    uint8_t isIndirect;
    int32_t indirectStride;
    uint8_t drawCountFromBuffer;  // the draw count is read from the parameter buffer
    intptr_t drawCountOffset;
};
