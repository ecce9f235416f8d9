// Per-thread scratch (private) memory of a hardware context's shaders: one
// allocation for the geometry-side stages (or compute) and one for the
// pixel stage, each sized for every hardware thread of every slice in use
// and only ever replaced by a larger one; the stages' requests; and the
// registers that describe them (per-stage sizes, a scratch descriptor in a
// storage-descriptor slot with that slot's binding words, the size codes
// and the global halving shift).
//
// Whoever binds a shader with a scratch need sets its stage's request and
// pending bit; the write then sizes, allocates and describes what is
// pending and clears the requests.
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
    kScratchStageRequests = 0x0F,
    kScratchPixelRequest = 0x10,
    kScratchHalvingChanged = 0x20,
};

// The two allocations.
enum : uint32_t {
    kScratchA = 0,  // stage slots 0-3
    kScratchB = 1,  // the pixel stage
};

// Units of the requests: bytes a thread for the stage slots, bytes a lane
// for the pixel stage.
constexpr uint32_t kScratchStageUnit = 128;
constexpr uint32_t kScratchPixelUnit = 4;
constexpr uint32_t kScratchRequestMask = 0x3FFF;

struct ScratchState {
    MM_ALLOCATION_V7Q allocation[2];  // A, B
    uint32_t total[2];                // bytes, as last computed
    uint32_t allocated[2];            // the largest total allocated so far
    uint8_t halvingCount;
    uint8_t sliceCount;
    uint8_t sizeCode[2];
    // Slots 0-3 in units of 128 bytes a thread, the pixel stage in units of
    // 4 bytes a lane (14 bits each).
    uint32_t requests[kScratchRequests];
    uint8_t slot[2];  // descriptor slots last written
    uint8_t requestFlags;
};

// The request of a stage whose invocations each use `bytes` of private
// memory: its 32-bit slots, which is the count in either unit (128 bytes a
// 32-lane thread, 4 bytes a lane). A need past the 14-bit field takes the
// field's largest value, which the sizing gives the chip's largest step.
uint32_t stmScratchRequest(uint32_t bytes);
// Sets a stage's request (slot 0-3, or kScratchStageSlots for the pixel
// stage) and marks it pending when it differs from the one last set.
void stmSetScratchRequest(ScratchState* scratch, uint32_t stage, uint32_t bytes);

// Words of a scratch descriptor and of a slot's binding words.
constexpr uint32_t kScratchDescriptorWords = 8;
constexpr uint32_t kScratchSlotWords = 11;
// Most words one write puts at the command pointer.
constexpr uint32_t kScratchStateMaxWords = 96;

// Writes the stages' scratch state for the bound instances (vertex, hull,
// domain, geometry, pixel, compute; the list may be null, as for a compute
// dispatch); always 0.
uint32_t stmEmitScratchMemoryState_v7q(CIL2Server_v7q* server, ScratchState* scratch, uint32_t** cmd,
                                       const STM_SHADER_INSTANCE_V7Q* const* instances);
// Sizes allocation A or B for a per-thread need of `bytes` and allocates it
// when it must grow.
void stmAllocScratchMemory_v7q(CIL2Server_v7q* server, ScratchState* scratch, uint32_t bytes, uint32_t which);
// The descriptor of B for a pixel instance, else of A.
void stmGetScratchParams_v7q(CIL2Server_v7q* server, uint32_t out[kScratchDescriptorWords], const ScratchState* scratch,
                             const STM_SHADER_INSTANCE_V7Q* instance);
// groups: the nonzero 4-bit groups of mask; bits: the set bits of its
// highest nonzero group.
void stmCountNibbles(uint32_t mask, uint32_t* groups, uint32_t* bits);
// The binding words of descriptor slot `slot` for A or B.
void stmBuildScratchSlotWords_v7q(uint32_t out[kScratchSlotWords], uint32_t slot, uint32_t which);
// A fresh command buffer lists only what is entered into it: the
// descriptors of the allocations that stand are written again with their
// addresses (A with the instance given, B with the pixel instance of the
// list or none).
void stmEmitScratchAddresses_v7q(CIL2Server_v7q* server, ScratchState* scratch, uint32_t** cmd,
                                 const STM_SHADER_INSTANCE_V7Q* instanceA, const STM_SHADER_INSTANCE_V7Q* pixel);
// Frees both allocations (the context goes).
void stmFreeScratchMemory_v7q(CIL2Server_v7q* server, ScratchState* scratch);
