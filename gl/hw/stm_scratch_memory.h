// Per-thread scratch (private) memory of a hardware context's shaders: one
// allocation for the vertex-side stages (or compute) and one for the pixel
// stage, the stages' requests, and the descriptor slots last written. The
// draw's program state writes it first; what the write does with the
// requests (sizing, allocation, descriptors, size codes) belongs to the
// scratch-memory code, which writes nothing yet.
#pragma once

#include <cstdint>

#include "core/chip/mm_chip.h"

struct CIL2Server_v7q;
struct STM_SHADER_INSTANCE_V7Q;

// Stage slots of the requests: vertex (or compute), hull, domain,
// geometry, then the pixel stage's own.
constexpr uint32_t kScratchStageSlots = 4;
constexpr uint32_t kScratchRequests = kScratchStageSlots + 1;

// Request flags: bits 0-3 a stage slot's request pending, bit 4 the pixel
// request, bit 5 the halving count changed.
enum : uint8_t {
    kScratchPixelRequest = 0x10,
    kScratchHalvingChanged = 0x20,
};

struct ScratchState {
    MM_ALLOCATION_V7Q allocationA;  // stage slots 0-3
    MM_ALLOCATION_V7Q allocationB;  // the pixel stage
    uint32_t totalA, totalB;        // bytes, as last computed
    uint32_t allocatedA, allocatedB;
    uint8_t halvingCount;
    uint8_t sliceCount;
    uint8_t sizeCodeA, sizeCodeB;
    // Slots 0-3 in units of 128 bytes a thread, the pixel stage in units of
    // 4 bytes a lane (14 bits each).
    uint32_t requests[kScratchRequests];
    uint8_t slotA, slotB;  // descriptor slots last written
    uint8_t requestFlags;
};

// Writes the stages' scratch state for the bound instances (vertex, hull,
// domain, geometry, pixel, compute; the list may be null); 0.
uint32_t stmEmitScratchMemoryState_v7q(CIL2Server_v7q* server, ScratchState* scratch, uint32_t** cmd,
                                       const STM_SHADER_INSTANCE_V7Q* const* instances);
