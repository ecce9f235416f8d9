// Internal fences and waits: how the hardware manager orders the GPU's
// pipelines (3D draw, compute, copy and cache blocks) against each other.
//
// A fence packet advances one of the chip's fence channels when a pipeline
// block passes it; a wait pair stalls until a channel reaches a value. Sync
// codes name the synchronisation points: their low byte picks a sync unit,
// and the sync-unit table gives the unit's channel, pipeline block and fence
// type. The server keeps, per channel, the last value allocated, sent and
// waited for, so that a wait is written only when it can still matter; and
// each resource keeps the fence values of its last readers and writer, so a
// later access waits only for the units it conflicts with.
//
// Writers take the server and an optional caller write pointer (see
// hwm_cmd_writer.h).
#pragma once

#include <array>
#include <cstdint>

#include "core/services/core_types.h"

struct CIL2Server_v7q;

// ---- Sync codes.
// Bits 0-7 sync unit, 16-23 identity only, 24-27 access kind (1 write,
// 0 read), 28-31 class (3 unit-to-unit, anything else a resource).
constexpr uint32_t hwmSyncUnit(uint32_t code) { return code & 0xFF; }
constexpr bool hwmSyncIsWrite(uint32_t code) { return ((code >> 24) & 0xF) == 1; }
constexpr bool hwmSyncIsUnitClass(uint32_t code) { return (code >> 28) == 3; }

enum : uint32_t {
    HWM_SYNC_3D_PIPE = 0x31B10002,         // unit 2
    HWM_SYNC_COMPUTE_PIPE = 0x31B20006,    // unit 6
    HWM_SYNC_3D_BACK = 0x31B30008,         // unit 8
    HWM_SYNC_3D_OUTPUT = 0x31B4000C,       // unit 12
    HWM_SYNC_CONTEXT_SWITCH = 0x30A50002,  // unit 2
    HWM_SYNC_COPY_READ = 0x01110007,       // unit 7
    HWM_SYNC_L2 = 0x011A000E,              // unit 14
    HWM_SYNC_DSIG_BUFFER = 0x218C000D,     // unit 13
    HWM_SYNC_QUERY_RESULT = 0x218E000D,    // unit 13
};

constexpr uint32_t HWM_SYNC_UNITS = 16;
constexpr uint32_t HWM_FENCE_CHANNELS = 7;  // channels 0-6 carry counted fences
constexpr uint32_t HWM_CHANNEL_3D = 0;      // the two pipes that interlock
constexpr uint32_t HWM_CHANNEL_COMPUTE = 3;
constexpr uint32_t HWM_CHANNEL_DRAIN = 8;    // fixed values, never counted
constexpr uint32_t HWM_CHANNEL_CAPTURE = 7;  // counter capture completion only

struct HWM_SYNC_UNIT_INFO {
    uint8_t channel;
    uint8_t block;  // pipeline block
    uint8_t fenceType;
};

// The chip's sync units. Channel 0 is the 3D draw pipe, channel 3 compute.
inline constexpr std::array<HWM_SYNC_UNIT_INFO, HWM_SYNC_UNITS> kHwmSyncUnits = {{
    {2, 1, 0},  // 0
    {0, 3, 0},  // 1
    {0, 3, 0},  // 2
    {4, 2, 1},  // 3
    {2, 1, 0},  // 4
    {3, 4, 1},  // 5
    {3, 4, 1},  // 6
    {1, 5, 0},  // 7
    {4, 2, 1},  // 8
    {4, 2, 1},  // 9
    {4, 2, 1},  // 10
    {2, 1, 0},  // 11
    {2, 1, 0},  // 12
    {5, 0, 0},  // 13
    {6, 7, 1},  // 14
    {5, 0, 0},  // 15
}};

// Blocks that run ahead inside a tile-based pass: a wait behind them needs
// the pass kicked off first, or it would wait for work not yet started.
constexpr bool hwmIsKickoffBlock(uint32_t block) { return block == 1 || block == 2 || block == 4 || block == 6; }

// Whether an access by unit `next` must wait for an earlier touch by unit
// `prev`. Units that feed the same in-order stage need not wait for each other.
constexpr bool hwmNeedWait(uint32_t prev, uint32_t next) {
    if (next == 15) return false;
    if (prev == 0 && (next == 8 || next == 10 || next == 12)) return false;
    if ((prev == 3 || prev == 4 || prev == 8 || prev == 10) && (next == 8 || next == 10)) return false;
    if (prev == 12 && next == 12) return false;
    return true;
}

// ---- Command words.
constexpr uint32_t hwmFencePacketHeader(uint32_t block, uint32_t type, uint32_t channel) {
    return 8u << 28 | (block & 0xF) << 24 | (type & 0x3) << 22 | (channel & 0x1F) << 7 | 1;
}
constexpr uint32_t HWM_WAIT_DRAIN_BIT = 1u << 18;
constexpr uint32_t hwmWaitWord0(uint32_t channel, uint32_t value) {
    return 0x20080000u | (channel & 0x1F) << 22 | (value & 0xFFFF);
}
constexpr uint32_t hwmWaitWord1(uint32_t channel, uint32_t value) {
    return 0x20000000u | (channel & 0x1F) << 22 | (value & 0xFFFF);
}
static_assert(hwmFencePacketHeader(3, 0, 0) == 0x83000001);
static_assert(hwmFencePacketHeader(4, 1, 3) == 0x84400181);
static_assert((hwmWaitWord0(8, 4) | HWM_WAIT_DRAIN_BIT) == 0x220C0004);

// ---- Records.

// A resource's fence bookkeeping (the resource record points at it).
struct HWM_SYNC_RESOURCE_V7Q {
    uint32_t drawRead;      // bound for reading by the current draw: units 0, 1
    uint32_t computeRead;   // by the current dispatch: units 3, 4, 5
    uint32_t drawWrite;     // unit 8
    uint32_t computeWrite;  // unit 12
    uint32_t hasFences;     // some value below is live
    uint32_t readerMask;
    uint32_t readerValue[HWM_SYNC_UNITS];
    uint32_t writerValue;
    uint32_t writerUnit;
    uint32_t writerValid;
};

// A fence or wait request of the caller. For unit-to-unit codes `value` is
// the fence value; for resource codes `resource` names the resource's record.
struct HWM_SYNC_FENCE_V7Q {
    union {
        uint64_t value;
        HWM_SYNC_RESOURCE_V7Q* resource;
    };
    uint32_t code;
    uint32_t requestMask;  // units with a recorded fence not yet written
};

// Post-draw values: the fence values of the last post-draw fences.
enum : uint32_t {
    HWM_PD_DRAW_READ0,     // unit 0
    HWM_PD_DRAW_READ1,     // unit 1
    HWM_PD_COMPUTE_READ3,  // unit 3
    HWM_PD_COMPUTE_READ4,  // unit 4
    HWM_PD_COMPUTE_READ5,  // unit 5
    HWM_PD_DRAW_WRITE,     // unit 8
    HWM_PD_COMPUTE_WRITE,  // unit 12
    HWM_PD_COUNT,
};

// The server's fence bookkeeping; all zero at creation, never reset.
struct HWM_FENCE_STATE_V7Q {
    uint32_t counter[HWM_FENCE_CHANNELS];   // last value allocated per channel
    uint32_t sent[HWM_FENCE_CHANNELS];      // last value written as a fence
    uint32_t waited[HWM_FENCE_CHANNELS];    // highest value a wait was written for
    uint32_t baseline[HWM_FENCE_CHANNELS];  // sent values at the last notification
    uint32_t postDraw[HWM_PD_COUNT];
    uint32_t pendingMask;                  // units with a pending wait
    uint32_t pending[HWM_FENCE_CHANNELS];  // pending wait value per channel
    HWM_SYNC_FENCE_V7Q ownRequest;         // used by the post-draw and post-dispatch fences
};

extern "C" {

CORE_STATUS hwmSendInternalFenceWaitPair_v7q(CIL2Server_v7q* server, uint32_t code, uint32_t** pos);
void hwmUpdateInternalFence_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence);
void hwmSendInternalFenceReq_v7q(CIL2Server_v7q* server, uint32_t* requestMask, uint32_t** pos);
void hwmUpdateAndSendInternalFence_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos);
void hwmSendInternalFence_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos);
// 0 = wait recorded, CORE_ERR_FAILED = nothing to wait for, 1 = unit above 15.
CORE_STATUS hwmUpdateInternalWait_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence);
void hwmSendInternalWait_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos);
CORE_STATUS hwmSendInternalWaitReq_v7q(CIL2Server_v7q* server, uint32_t** pos);
CORE_STATUS hwmUpdateAndSendInternalWait_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos);
CORE_STATUS hwmiUpdateInternalWaitForResource_v7q(CIL2Server_v7q* server, HWM_SYNC_RESOURCE_V7Q* resource,
                                                  uint32_t code);

void hwmSendPostDrawFence_v7q(CIL2Server_v7q* server, uint32_t** pos, int draw, int compute);
void hwmSendPostDrawFence_v7q_opt(CIL2Server_v7q* server, uint32_t** pos, int draw, int dispatch, int channel1);
uint32_t hwmSendPostDispatchFence_v7q(CIL2Server_v7q* server, uint32_t** pos);

void hwmUpdateReadFenceToUnboundResource(CIL2Server_v7q* server, HWM_SYNC_RESOURCE_V7Q* resource, int compute);
void hwmUpdateWriteFenceToUnboundResource(CIL2Server_v7q* server, HWM_SYNC_RESOURCE_V7Q* resource, int compute);
// 1 when a value recorded for the resource is newer than the caller's
// per-channel values, else 0.
uint32_t hwmCheckingIfNeedFlushInvCache_v7q(CIL2Server_v7q* server, const HWM_SYNC_RESOURCE_V7Q* resource,
                                            const uint32_t values[HWM_FENCE_CHANNELS]);

void hwmSendPostFlushDSigBufferFence_v7q(CIL2Server_v7q* server, uint32_t** pos);
void hwmSendPreClearDSigBufferWait_v7q(CIL2Server_v7q* server, uint32_t** pos);
CORE_STATUS hwmSyncForContextSwitch_v7q(CIL2Server_v7q* server, uint32_t code, uint32_t** pos);

}  // extern "C"
