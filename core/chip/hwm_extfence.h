// External fences: commands that make the GPU write a 32-bit or 64-bit value
// into an allocation when it reaches them, so that the CPU, another engine
// or another process sharing the allocation can see how far the GPU got;
// and the CPU-side wait on such a value. The writers append at the caller's
// write pointer (they reserve nothing).
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;

// 64-bit write: header, address low (patched), high address byte, value low, value high.
constexpr uint32_t HWM_EXTFENCE64_HEADER = 0x80000064;
constexpr uint32_t HWM_EXTFENCE64_DWORDS = 5;
// 32-bit write: header, address low (patched), high address byte, value.
constexpr uint32_t HWM_EXTFENCE32_HEADER = 0x80000043;
constexpr uint32_t HWM_EXTFENCE32_DWORDS = 4;
// Fence slots of an allocation lie this many bytes apart.
constexpr uint32_t HWM_EXTFENCE_SLOT_BYTES = 32;
// The dummy fences written before an auto clear.
constexpr uint32_t HWM_DUMMY_FENCE_GROUPS = 3;
constexpr uint32_t HWM_DUMMY_FENCES_PER_GROUP = 10;
constexpr uint32_t HWM_DUMMY_FENCE_GROUP_BYTES = 2048;
constexpr uint32_t HWM_DUMMY_FENCE_DWORDS = HWM_DUMMY_FENCE_GROUPS * HWM_DUMMY_FENCES_PER_GROUP * HWM_EXTFENCE64_DWORDS;

extern "C" {

// Each returns 0 and advances *pos by the dwords written; a missing write
// pointer or allocation writes nothing and gives CORE_ERR_REFUSED.
CORE_STATUS hwmSendExternalFence_v7q(CIL2Server_v7q* server, uint32_t** pos, uint64_t value,
                                     MM_ALLOCATION_V7Q* allocation, uint32_t slot);
CORE_STATUS hwmSendExternalFence64_v7q(CIL2Server_v7q* server, uint32_t** pos, uint64_t value,
                                       MM_ALLOCATION_V7Q* allocation, uint32_t offset);
CORE_STATUS hwmSendExternalFence32_v7q(CIL2Server_v7q* server, uint32_t** pos, uint32_t value,
                                       MM_ALLOCATION_V7Q* allocation, uint32_t offset);
// Polls the slot until it holds at least target. 0, or 1 when the allocation
// cannot be mapped (or its slot lies outside it).
CORE_STATUS hwmWaitExternalFence_v7q(CIL2Server_v7q* server, uint32_t** pos, uint64_t target,
                                     MM_ALLOCATION_V7Q* allocation, uint32_t slot);
void hwmSendDummyExtFenceBeforeAutoClear(CIL2Server_v7q* server, uint32_t** pos);

}  // extern "C"
