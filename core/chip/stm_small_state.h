// Small 3D state writers and predicates that the GL hardware layer and the
// blits call while they build a draw's state: quad mode, alpha to coverage,
// FFC configuration, interpolation modes, allocations programmed into
// register writes, blend destination use, sample masks, format predicates,
// the used GPCs and a few bookkeeping operations.
//
// Writers take the server and the caller's write pointer, append there and
// advance it; stmSetFfcConfig_v7q also accepts a null pointer and then
// reserves its own space.
#pragma once

#include <cstdint>

#include "core/chip/hw_format_table.h"
#include "core/chip/stm_records.h"

struct CIL2Server_v7q;
struct CIL2_AllocationState;

// Driver ids whose addresses take two dwords in a register write.
constexpr bool stmIsTwoWordAddress(uint32_t driverId) {
    return driverId == 40 || driverId == 12 || driverId == 17 || driverId == 22 || driverId == 27 || driverId == 5 ||
           driverId == 7;
}

extern "C" {

// ---- Writers.
void stmUpdateQuad2X2Mode(CIL2Server_v7q* server, const STM_OM_STATE_V7Q* om, const STM_PSHADER_V7Q* ps,
                          uint32_t** pos);
void stmUpdateOmA2CState(CIL2Server_v7q* server, const STM_OM_STATE_V7Q* om, const STM_PSHADER_V7Q* ps, uint32_t** pos);
void stmSetFfcConfig_v7q(CIL2Server_v7q* server, uint32_t index, uint32_t** pos, uint32_t flush);
void stmUpdateIuIntpMode_v7q(CIL2Server_v7q* server, const STM_PSHADER_V7Q* ps, const STM_OM_STATE_V7Q* om,
                             uint32_t** pos);
void stmUpdatePmUavSlot_v7q(CIL2Server_v7q* server, uint32_t** pos);

// Writes the register write of `count` allocation entries at `header`: the
// entries come from the allocation tracking table from slot
// SlotBase[driverId] + firstIndex. Returns the pointer past the words, or
// `header` itself when no entry holds an allocation (nothing written).
uint32_t* stmProgramAllocation_v7q(CIL2Server_v7q* server, const CIL2_AllocationState* states, uint32_t* header,
                                   uint32_t block, uint32_t reg, uint32_t driverId, uint32_t firstIndex, uint32_t count,
                                   uint32_t access);

// ---- Bookkeeping.
void stmUpdateFfcUavEnable(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* instance);
// The last Z-cull instance written (entry index + 1, 0 = none); writes nothing.
uint32_t stmUpdateFfcConfig_v7q(CIL2Server_v7q* server, const STM_OM_STATE_V7Q* om, uint32_t** pos);
void stmDirtyShareDirtyMask(CIL2Server_v7q* server);
void TBRSetStatus(CIL2Server_v7q* server, uint32_t status);
// Builds the named buffer for the kernel's dump and gives it up again:
// nothing leaves the process. 1 when it cannot be allocated, else 0.
uint32_t stmDumpBufferEscape_v7q(CIL2Server_v7q* server, const void* data, uint32_t length, const char* name);

// ---- Predicates.
uint32_t stmGetMsaaMaskByMsaaMode(uint32_t mode);
uint32_t stmNeedEUBlendPatch_v7q(uint32_t format, const CIL2Server_v7q* server);
uint32_t stmIsFp32PerChannelFormat_v7q(uint32_t format);
// 1 UNORM, 2 SNORM, else 0.
uint32_t stmIsUnormOrSnormFormat_v7q(uint32_t format);
// Bit g set when GPC g has a slice (four slice bits per GPC).
void stmGetGpcUsedMask(const CIL2Server_v7q* server, uint32_t* mask);
// GPCs in use; a chip without slice bits counts as GPC 0 alone.
uint32_t stmGpcCount(const CIL2Server_v7q* server);

// ---- Blend destination use.
// One entry byte for a colour and an alpha factor set; bits 0-1 mark a
// set that leaves the destination as it is, bits 2-3 the uses of it.
uint8_t stmUpdateOmBlendStateDRwEntry_v7q(uint32_t s, uint32_t d, uint32_t op, uint32_t sa, uint32_t da, uint32_t opa);
// Three entries: the factors as given, with 14/15 as 1/2, and as 2/1.
void stmUpdateOmBlendStateDRw_v7q(uint32_t s, uint32_t d, uint32_t op, uint32_t sa, uint32_t da, uint32_t opa,
                                  uint8_t* record);

}  // extern "C"
