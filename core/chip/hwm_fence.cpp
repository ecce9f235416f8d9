// Internal fences and waits and the server's per-channel bookkeeping.
#include "core/chip/hwm_fence.h"

#include "core/chip/hwm_cmd_space.h"
#include "core/chip/rm_tbr.h"
#include "core/server/server_v7q.h"

namespace {

// The pipe state says which of the two interlocked pipes fenced last.
constexpr int32_t kPipe3D = 0;
constexpr int32_t kPipeCompute = 3;
constexpr uint32_t kUnit3DPipe = 2;
constexpr uint32_t kUnitComputePipe = 6;
// A wait this many fences behind its channel's counter would compare across
// the hardware's 16-bit wrap.
constexpr uint32_t kWaitWindow = 64;

HWM_FENCE_STATE_V7Q& fenceState(CIL2Server_v7q* server) { return server->hwmFence; }
const HWM_SYNC_UNIT_INFO& unitInfo(uint32_t unit) { return kHwmSyncUnits[unit]; }
uint32_t channelOf(uint32_t unit) { return kHwmSyncUnits[unit].channel; }

uint32_t kickoffSize(CIL2Server_v7q* server) { return rmInsertTBRForceKickoffCmd_v7q(server, nullptr); }

void putWaitPair(uint32_t** pos, uint32_t channel, uint32_t value) {
    uint32_t* p = *pos;
    p[0] = hwmWaitWord0(channel, value);
    p[1] = hwmWaitWord1(channel, value);
    *pos = p + 2;
}

void putFencePacket(uint32_t** pos, const HWM_SYNC_UNIT_INFO& info, uint32_t value) {
    uint32_t* p = *pos;
    p[0] = hwmFencePacketHeader(info.block, info.fenceType, info.channel);
    p[1] = value & 0xFFFF;
    *pos = p + 2;
}

// No wait is written for value 0 (nothing fenced) nor for a value ending in
// 0xFFFF, which its fence already waited for (see wrapGuard).
bool waitableValue(uint32_t unit, uint32_t x) { return x != 0 && (x & 0xFFFF) != 0xFFFF && unit < HWM_SYNC_UNITS; }

// A wait for value x of channel c can still matter: not yet passed by an
// earlier wait or notification, and not ahead of or too far behind the
// channel's counter.
bool waitMatters(const HWM_FENCE_STATE_V7Q& f, uint32_t c, uint32_t x) {
    return f.baseline[c] < x && f.waited[c] < x && x <= f.counter[c] && f.counter[c] < x + kWaitWindow;
}

// A wait for value x of unit's channel, written only when it can still
// matter.
void sendWait(CIL2Server_v7q* server, uint32_t** pos, uint32_t unit, uint32_t x) {
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    if (!waitableValue(unit, x)) return;
    f.pendingMask &= ~(1u << unit);
    const uint32_t c = channelOf(unit);
    if (!waitMatters(f, c, x)) return;
    if (rmTbrActive(server->renderPath) && hwmIsKickoffBlock(unitInfo(unit).block))
        rmInsertTBRForceKickoffCmd_v7q(server, pos);
    putWaitPair(pos, c, x);
    f.waited[c] = x;
}

// The pipe interlock: a fence of one pipe after work of the other first
// waits for that work, so the two pipes never overtake each other.
void pipeInterlock(CIL2Server_v7q* server, uint32_t** pos, uint32_t channel) {
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    if (channel == HWM_CHANNEL_3D) {
        if (server->pipeState == kPipeCompute) sendWait(server, pos, kUnitComputePipe, f.counter[HWM_CHANNEL_COMPUTE]);
        server->pipeState = kPipe3D;
    } else if (channel == HWM_CHANNEL_COMPUTE) {
        if (server->pipeState == kPipe3D) sendWait(server, pos, kUnit3DPipe, f.counter[HWM_CHANNEL_3D]);
        server->pipeState = kPipeCompute;
    }
}

// Only the low 16 bits reach the hardware: a value ending in 0xFFFF is
// waited for at once, so no later wait compares across the wrap.
void wrapGuard(CIL2Server_v7q* server, uint32_t** pos, uint32_t channel, uint32_t block, uint32_t value, bool kickoff) {
    if ((value & 0xFFFF) != 0xFFFF) return;
    if (kickoff && rmTbrActive(server->renderPath) && hwmIsKickoffBlock(block))
        rmInsertTBRForceKickoffCmd_v7q(server, pos);
    putWaitPair(pos, channel, 0xFFFF);
    fenceState(server).waited[channel] = value;
}

// One fence on the unit's channel; returns its value.
uint32_t writeFence(CIL2Server_v7q* server, uint32_t** pos, uint32_t unit) {
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    const HWM_SYNC_UNIT_INFO& info = unitInfo(unit);
    const uint32_t c = info.channel;
    const uint32_t v = ++f.counter[c];
    f.sent[c] = v;
    pipeInterlock(server, pos, c);
    putFencePacket(pos, info, v);
    wrapGuard(server, pos, c, info.block, v, true);
    return v;
}

// The fence values a later access to the resources of this draw or
// dispatch waits for (read by forEachReader and forEachPipeWriter).
void recordPostDrawFences(HWM_FENCE_STATE_V7Q& f) {
    uint32_t* pd = f.postDraw;
    pd[HWM_PD_DRAW_READ0] = f.counter[2];
    pd[HWM_PD_DRAW_READ1] = f.counter[0];
    pd[HWM_PD_COMPUTE_READ3] = f.counter[4];
    pd[HWM_PD_COMPUTE_READ4] = f.counter[2];
    pd[HWM_PD_COMPUTE_READ5] = f.counter[3];
    pd[HWM_PD_DRAW_WRITE] = f.counter[4];
    pd[HWM_PD_COMPUTE_WRITE] = f.counter[2];
}

CORE_STATUS nothingPending(const HWM_FENCE_STATE_V7Q& f) { return f.pendingMask ? CORE_OK : CORE_ERR_FAILED; }

// Visits the readers of r with the fence value each waits for: the units of
// its reader mask inside `mask`, then the draw and compute reads.
template <class Fn>
void forEachReader(const HWM_SYNC_RESOURCE_V7Q* r, const uint32_t* pd, uint32_t mask, Fn&& fn) {
    for (uint32_t m = r->readerMask & mask; m; m &= m - 1) {
        const uint32_t s = uint32_t(__builtin_ctz(m));
        fn(s, r->readerValue[s]);
    }
    if (r->drawRead) {
        fn(0, pd[HWM_PD_DRAW_READ0]);
        fn(1, pd[HWM_PD_DRAW_READ1]);
    }
    if (r->computeRead) {
        fn(3, pd[HWM_PD_COMPUTE_READ3]);
        fn(4, pd[HWM_PD_COMPUTE_READ4]);
        fn(5, pd[HWM_PD_COMPUTE_READ5]);
    }
}

// The same for the last draw and compute writes.
template <class Fn>
void forEachPipeWriter(const HWM_SYNC_RESOURCE_V7Q* r, const uint32_t* pd, Fn&& fn) {
    if (r->drawWrite) fn(8, pd[HWM_PD_DRAW_WRITE]);
    if (r->computeWrite) fn(12, pd[HWM_PD_COMPUTE_WRITE]);
}

}  // namespace

extern "C" {

CORE_STATUS hwmSendInternalFenceWaitPair_v7q(CIL2Server_v7q* server, uint32_t code, uint32_t** pos) {
    const uint32_t unit = hwmSyncUnit(code);
    if (unit >= HWM_SYNC_UNITS) return CORE_ERR_FAILED;
    HwmCmdSpace space(server, pos, kickoffSize(server) + 4);
    if (!space.ok()) return space.status();
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    const HWM_SYNC_UNIT_INFO& info = unitInfo(unit);
    const uint32_t c = info.channel;
    const uint32_t v = ++f.counter[c];
    f.sent[c] = v;
    putFencePacket(space.pos(), info, v);
    if (server->renderPath == RM_RENDER_PATH_TBR_PER_DRAW && hwmIsKickoffBlock(info.block))
        rmInsertTBRForceKickoffCmd_v7q(server, space.pos());
    putWaitPair(space.pos(), c, v);
    f.waited[c] = v;
    return CORE_OK;
}

void hwmUpdateInternalFence_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence) {
    if (!server || !fence) return;
    const uint32_t unit = hwmSyncUnit(fence->code);
    if (unit >= HWM_SYNC_UNITS) return;
    const uint32_t v = fenceState(server).counter[channelOf(unit)] + 1;
    if (hwmSyncIsUnitClass(fence->code)) {
        fence->value = v;
        fence->requestMask |= 1u << unit;
        return;
    }
    HWM_SYNC_RESOURCE_V7Q* r = fence->resource;
    if (!r) return;
    fence->requestMask |= 1u << unit;
    r->hasFences = 1;
    if (hwmSyncIsWrite(fence->code)) {
        r->writerValue = v;
        r->writerUnit = unit;
        r->writerValid = 1;
    } else {
        r->readerMask |= 1u << unit;
        r->readerValue[unit] = v;
    }
}

void hwmSendInternalFenceReq_v7q(CIL2Server_v7q* server, uint32_t* requestMask, uint32_t** pos) {
    if (!server || !requestMask) return;
    uint32_t mask = *requestMask & ((1u << HWM_SYNC_UNITS) - 1);
    *requestMask = 0;
    if (!mask) return;
    HwmCmdSpace space(server, pos, kickoffSize(server) + 42);
    if (!space.ok()) return;
    uint32_t channelsDone = 0;
    while (mask) {
        const uint32_t unit = uint32_t(__builtin_ctz(mask));
        mask &= mask - 1;
        const uint32_t c = channelOf(unit);
        if (channelsDone & (1u << c)) continue;  // one fence per channel covers every unit on it
        channelsDone |= 1u << c;
        writeFence(server, space.pos(), unit);
    }
}

void hwmUpdateAndSendInternalFence_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos) {
    if (!server || !fence) return;
    hwmUpdateInternalFence_v7q(server, fence);
    hwmSendInternalFenceReq_v7q(server, &fence->requestMask, pos);
}

void hwmSendInternalFence_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos) {
    if (!server || !fence) return;
    const uint32_t unit = hwmSyncUnit(fence->code);
    if (unit >= HWM_SYNC_UNITS) return;
    HwmCmdSpace space(server, pos, 3 * kickoffSize(server) + 6);
    if (!space.ok()) return;
    fenceState(server).ownRequest.requestMask &= ~(1u << unit);
    fence->value = writeFence(server, space.pos(), unit);
}

CORE_STATUS hwmiUpdateInternalWaitForResource_v7q(CIL2Server_v7q* server, HWM_SYNC_RESOURCE_V7Q* r, uint32_t code) {
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    const uint32_t w = hwmSyncUnit(code);
    if (w >= HWM_SYNC_UNITS) return 1;
    auto consider = [&](uint32_t s, uint32_t x) {
        const uint32_t c = channelOf(s);
        if ((!(f.pendingMask & (1u << s)) || f.pending[c] < x) && hwmNeedWait(s, w)) {
            f.pendingMask |= 1u << s;
            f.pending[c] = x;
        }
    };
    const uint32_t* pd = f.postDraw;
    if (hwmSyncIsWrite(code)) {
        // A write waits for every earlier reader.
        forEachReader(r, pd, ~0u, consider);
        r->readerMask = 0;
    }
    // Every access waits for the last writer.
    forEachPipeWriter(r, pd, consider);
    if (r->writerValid) {
        if (r->writerUnit >= HWM_SYNC_UNITS) return 1;
        consider(r->writerUnit, r->writerValue);
        r->writerValid = 0;
    }
    if (r->readerMask == 0) r->hasFences = 0;
    return nothingPending(f);
}

CORE_STATUS hwmUpdateInternalWait_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence) {
    if (!server || !fence) return CORE_ERR_FAILED;
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    if (fence->value == 0) return nothingPending(f);
    if (hwmSyncIsUnitClass(fence->code)) {
        const uint32_t unit = hwmSyncUnit(fence->code);
        if (unit >= HWM_SYNC_UNITS) return 1;
        const uint32_t c = channelOf(unit);
        const uint32_t x = uint32_t(fence->value);
        if ((f.pendingMask & (1u << unit)) && f.pending[c] >= x) return CORE_ERR_FAILED;
        f.pendingMask |= 1u << unit;
        f.pending[c] = x;
        return CORE_OK;
    }
    if (!fence->resource->hasFences) return nothingPending(f);
    return hwmiUpdateInternalWaitForResource_v7q(server, fence->resource, fence->code);
}

void hwmSendInternalWait_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos) {
    if (!server || !fence) return;
    const uint32_t x = uint32_t(fence->value);
    const uint32_t unit = hwmSyncUnit(fence->code);
    if (!waitableValue(unit, x)) return;
    HwmCmdSpace space(server, pos, kickoffSize(server) + 2);
    if (!space.ok()) return;
    sendWait(server, space.pos(), unit, x);
}

CORE_STATUS hwmSendInternalWaitReq_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return CORE_ERR_FAILED;
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    if (!f.pendingMask) return CORE_OK;
    HwmCmdSpace space(server, pos, kickoffSize(server) + 14);
    if (!space.ok()) return space.status();
    uint32_t channelsDone = 0;
    bool kickedOff = false;
    for (uint32_t m = f.pendingMask & ((1u << HWM_SYNC_UNITS) - 1); m; m &= m - 1) {
        const uint32_t unit = uint32_t(__builtin_ctz(m));
        const uint32_t c = channelOf(unit);
        if (channelsDone & (1u << c)) continue;
        const uint32_t x = f.pending[c];
        if (!waitMatters(f, c, x)) continue;
        if (!kickedOff && server->renderPath == RM_RENDER_PATH_TBR_PER_DRAW &&
            hwmIsKickoffBlock(unitInfo(unit).block)) {
            rmInsertTBRForceKickoffCmd_v7q(server, space.pos());
            kickedOff = true;
        }
        putWaitPair(space.pos(), c, x);
        f.waited[c] = x;
        channelsDone |= 1u << c;
    }
    f.pendingMask = 0;
    return CORE_OK;
}

CORE_STATUS hwmUpdateAndSendInternalWait_v7q(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* fence, uint32_t** pos) {
    const CORE_STATUS st = hwmUpdateInternalWait_v7q(server, fence);
    if (st != CORE_OK) return st;
    return hwmSendInternalWaitReq_v7q(server, pos);
}

void hwmSendPostDrawFence_v7q(CIL2Server_v7q* server, uint32_t** pos, int draw, int compute) {
    if (!server) return;
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    HWM_SYNC_FENCE_V7Q& own = f.ownRequest;
    if (draw) own.requestMask |= 1u << 2;
    own.code = HWM_SYNC_3D_OUTPUT;
    own.requestMask |= 1u << 8 | 1u << 12;
    if (compute) own.requestMask |= 1u << 6;
    hwmSendInternalFenceReq_v7q(server, &own.requestMask, pos);
    recordPostDrawFences(f);
}

void hwmSendPostDrawFence_v7q_opt(CIL2Server_v7q* server, uint32_t** pos, int draw, int dispatch, int channel1) {
    if (!server || !pos || !*pos) return;
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    // The draw path's own fence sequence: fixed units, no request records.
    auto fence = [&](uint32_t unit, bool kickoff) {
        const HWM_SYNC_UNIT_INFO& info = unitInfo(unit);
        const uint32_t c = info.channel;
        const uint32_t v = ++f.counter[c];
        pipeInterlock(server, pos, c);
        putFencePacket(pos, info, v);
        wrapGuard(server, pos, c, info.block, v, kickoff);
    };
    if (draw) fence(2, false);      // 0x83000001
    if (channel1) fence(7, false);  // 0x85000081
    if (dispatch) fence(6, true);   // 0x84400181
    fence(12, true);                // 0x81000101
    fence(8, true);                 // 0x82400201
    recordPostDrawFences(f);
}

uint32_t hwmSendPostDispatchFence_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return 0;
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    f.ownRequest.code = HWM_SYNC_3D_PIPE;
    hwmUpdateInternalFence_v7q(server, &f.ownRequest);
    hwmSendInternalFenceReq_v7q(server, &f.ownRequest.requestMask, pos);
    f.postDraw[HWM_PD_DRAW_READ1] = f.counter[0];
    return f.counter[0];
}

void hwmUpdateReadFenceToUnboundResource(CIL2Server_v7q* server, HWM_SYNC_RESOURCE_V7Q* r, int compute) {
    if (!server || !r) return;
    const uint32_t* pd = fenceState(server).postDraw;
    if (compute) {
        r->readerMask |= 1u << 3 | 1u << 4 | 1u << 5;
        r->readerValue[3] = pd[HWM_PD_COMPUTE_READ3];
        r->readerValue[4] = pd[HWM_PD_COMPUTE_READ4];
        r->readerValue[5] = pd[HWM_PD_COMPUTE_READ5];
    } else {
        r->readerMask |= 1u << 0 | 1u << 1;
        r->readerValue[0] = pd[HWM_PD_DRAW_READ0];
        r->readerValue[1] = pd[HWM_PD_DRAW_READ1];
    }
}

void hwmUpdateWriteFenceToUnboundResource(CIL2Server_v7q* server, HWM_SYNC_RESOURCE_V7Q* r, int compute) {
    if (!server || !r) return;
    const uint32_t* pd = fenceState(server).postDraw;
    r->writerUnit = compute ? 12 : 8;
    r->writerValue = pd[compute ? HWM_PD_COMPUTE_WRITE : HWM_PD_DRAW_WRITE];
    r->writerValid = 1;
}

uint32_t hwmCheckingIfNeedFlushInvCache_v7q(CIL2Server_v7q* server, const HWM_SYNC_RESOURCE_V7Q* r,
                                            const uint32_t values[HWM_FENCE_CHANNELS]) {
    if (!server || !r || !values) return 0;
    HWM_FENCE_STATE_V7Q& f = fenceState(server);
    const uint32_t* pd = f.postDraw;
    uint32_t collected = 0;
    auto add = [&](uint32_t unit, uint32_t x) {
        collected |= 1u << unit;
        f.pending[channelOf(unit)] = x;
    };
    forEachReader(r, pd, (1u << HWM_SYNC_UNITS) - 1, add);
    forEachPipeWriter(r, pd, add);
    if (r->writerValid && r->writerUnit < HWM_SYNC_UNITS) add(r->writerUnit, r->writerValue);
    f.pendingMask = 0;
    for (uint32_t m = collected; m; m &= m - 1) {
        const uint32_t c = channelOf(uint32_t(__builtin_ctz(m)));
        if (f.pending[c] > values[c]) return 1;
    }
    return 0;
}

void hwmSendPostFlushDSigBufferFence_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    HWM_SYNC_FENCE_V7Q fence{};
    fence.code = HWM_SYNC_DSIG_BUFFER;
    hwmSendInternalFence_v7q(server, &fence, pos);
}

void hwmSendPreClearDSigBufferWait_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    HWM_SYNC_FENCE_V7Q fence{};
    fence.code = HWM_SYNC_DSIG_BUFFER;
    hwmUpdateAndSendInternalWait_v7q(server, &fence, pos);
}

CORE_STATUS hwmSyncForContextSwitch_v7q(CIL2Server_v7q* server, uint32_t code, uint32_t** pos) {
    if (code != HWM_SYNC_CONTEXT_SWITCH) return CORE_OK;
    return hwmSendInternalFenceWaitPair_v7q(server, code, pos);
}

}  // extern "C"
