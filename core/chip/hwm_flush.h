// Pipe and cache flushes, drains and notifications: the command sequences
// that bring the GPU's pipelines and caches into a known state. Each
// sequence orders the cache operations behind internal fence/wait pairs
// (hwm_fence.h) so that no cache is flushed while a pipe still writes it.
#pragma once

#include <cstdint>

#include "core/chip/hw_cache_words.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;

// The server's prebuilt cache words (CIL2Server_v7q::hwCommandHeader), by
// their place in it.
enum : uint32_t {
    HWM_HDR_I6A,
    HWM_HDR_I6D,
    HWM_HDR_I6E,
    HWM_HDR_I6B,
    HWM_HDR_I6C,
    HWM_HDR_I8,
    HWM_HDR_I19,
    HWM_HDR_F6A,
    HWM_HDR_F6D,
    HWM_HDR_F6E,
    HWM_HDR_F6B,
    HWM_HDR_F6C,
    HWM_HDR_F8,
    HWM_HDR_F19,
    HWM_HDR_BLCF,
};

// Cache mask bits of hwmFlushInvCache_v7q.
enum : uint32_t {
    HWM_CACHE_MASK_FFC_A = 0x1,
    HWM_CACHE_MASK_FFC_B = 0x2,
    HWM_CACHE_MASK_DEPTH = 0x4,
    HWM_CACHE_MASK_UNIT8 = 0x8,
    HWM_CACHE_MASK_UNIT19 = 0x10,
    HWM_CACHE_MASK_ALL = 0x1F,
};

// HWM_NOTIFY_TYPE_V7Q
enum HWM_NOTIFY_TYPE_V7Q : uint32_t {
    HWM_NOTIFY_FENCE_BASELINE = 0,  // waits up to what was sent so far are not needed
    HWM_NOTIFY_END_OF_DRAW = 1,
};

// Blocks of hwmInvalidateBLC_byMask: the range splits into at most one
// aligned power-of-two block per bit of its 32-bit length on each side.
constexpr uint32_t HWM_BLC_BLOCK_DWORDS = 5;
constexpr uint32_t HWM_BLC_OWN_BLOCKS = 18;  // what an own reservation holds

extern "C" {

void hwmFlushPipe_v7q(CIL2Server_v7q* server, uint32_t** pos);
// The most dwords hwmFlushPipe_v7q writes, for writers that flush inside
// their own reservation.
uint32_t hwmFlushPipeSize(CIL2Server_v7q* server);
void hwmFlushInvCache_v7q(CIL2Server_v7q* server, uint32_t mask, uint32_t** pos, int noTbrWrap);
void hwmFlushInvL2Cache_v7q(CIL2Server_v7q* server, uint32_t** pos, int singleWord);
void hwmDrain3DPipe(CIL2Server_v7q* server, uint32_t** pos);
void hwmMultiGPCSync(CIL2Server_v7q* server, uint32_t** pos);
// start in 64 KB units, size in bytes.
void hwmInvalidateBLC_byMask(CIL2Server_v7q* server, uint32_t start, uint32_t size, uint32_t** pos);
// Dwords hwmInvalidateBLC_byMask writes for the range.
uint32_t hwmInvalidateBLCSize(uint32_t start, uint32_t size);
CORE_STATUS hwmNotify_v7q(CIL2Server_v7q* server, uint32_t type);
void hwmWaitChipIdle_v7q(CIL2Server_v7q* server, uint32_t unused);
CORE_STATUS hwmWaitAndQueryEngine_v7q(CIL2Server_v7q* server, uint32_t* engineStatus);
uint32_t hwmGetFFCtypeFromUsage(uint32_t usage);
void hwmEnableSecureMode_v7q(CIL2Server_v7q* server, uint32_t** pos);

}  // extern "C"
