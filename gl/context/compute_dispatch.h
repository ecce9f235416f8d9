// The GL side of a compute dispatch: what the dispatch was called with, for
// the hardware layer to read while its hook runs.
#pragma once

#include <cstdint>

struct BufferObject;

struct ComputeDispatchRecord {
    uint32_t isIndirect;
    BufferObject* indirectBuffer;  // the GL_DISPATCH_INDIRECT_BUFFER binding at the call
    int64_t indirectOffset;
};
