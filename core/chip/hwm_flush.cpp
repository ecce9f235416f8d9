// Pipe and cache flushes, drains, BLC range invalidation and notifications.
#include "core/chip/hwm_flush.h"

#include <initializer_list>

#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_tbr.h"
#include "core/services/escape_channel.h"
#include "core/chip/hwm_escape.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kFlushPipeDwords = 100;
// Seven fence/wait pairs, ten cache words, two more pairs and the tail.
constexpr uint32_t kFlushPipeMostDwords = 7 * 4 + 10 + 28;
constexpr uint32_t kFlushInvCacheDwords = 16;
constexpr uint32_t kL2Dwords = 2;
constexpr uint32_t kDrainDwords = 12;
constexpr uint32_t kMultiGPCSyncDwords = 32;
constexpr uint32_t kQueryEngineSubCode = 24;

void pairs(CIL2Server_v7q* server, uint32_t** pos, std::initializer_list<uint32_t> codes) {
    for (uint32_t code : codes) hwmSendInternalFenceWaitPair_v7q(server, code, pos);
}

void words(uint32_t** pos, std::initializer_list<uint32_t> list) {
    uint32_t* p = *pos;
    for (uint32_t w : list) *p++ = w;
    *pos = p;
}

uint32_t header(const CIL2Server_v7q* server, uint32_t slot) { return server->hwCommandHeader[slot]; }

// A whole-address-space BLC operation: the word, base 0, and masks that
// match every address.
void blcAll(uint32_t** pos, uint32_t word) { words(pos, {word, 0, 0, 0, 0}); }

// BLC ranges are in 512-byte units; the start argument is in 64 KB units.
constexpr uint32_t kBlcStartShift = 7;
constexpr uint32_t kBlcUnitShift = 9;
constexpr uint64_t kBlcSpace = uint64_t(1) << 32;

struct BlcRange {
    uint64_t start, end, split;  // [start, split) grows up to an aligned split, [split, end) follows it
};

// False for an empty range or one outside the BLC address space.
bool blcRange(uint32_t start, uint32_t size, BlcRange* r) {
    const uint64_t s = uint64_t(start) << kBlcStartShift;
    const uint64_t length = ((uint64_t(size) >> kBlcUnitShift) + 127) & ~uint64_t(127);
    const uint64_t e = s + length;
    if (length == 0 || e > kBlcSpace) return false;
    const uint64_t diff = s ^ e;
    const uint32_t h = 63 - uint32_t(__builtin_clzll(diff));
    r->start = s;
    r->end = e;
    r->split = e & ~((uint64_t(1) << h) - 1);
    return true;
}

}  // namespace

extern "C" {

void hwmFlushPipe_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return;
    HwmCmdSpace space(server, pos, rmInsertTBREndCmd_v7q(server, nullptr) + kFlushPipeDwords);
    if (!space.ok()) return;
    uint32_t** p = space.pos();
    if (rmTbrActive(server->renderPath)) rmInsertTBREndCmd_v7q(server, p);
    if (server->pHWMInfo && server->pHWMInfo->flushPipeOff) {
        space.commit(true);
        return;
    }
    if (server->subKind == CIL2_SUBKIND_OPENCL) {
        pairs(server, p, {HWM_SYNC_3D_PIPE, HWM_SYNC_COMPUTE_PIPE});
        words(p, {HWM_CACHE_UNIT8_B_FLUSH, HWM_CACHE_UNIT8_B_INVALIDATE, HWM_CACHE_UNIT10, HWM_CACHE_UNIT3});
    } else {
        pairs(server, p,
              {HWM_SYNC_3D_BACK, HWM_SYNC_3D_OUTPUT, HWM_SYNC_COPY_READ, HWM_SYNC_3D_PIPE, HWM_SYNC_COMPUTE_PIPE});
        words(p, {header(server, HWM_HDR_F6A), header(server, HWM_HDR_I6A), HWM_CACHE_UNIT8_FLUSH,
                  HWM_CACHE_UNIT8_INVALIDATE, HWM_CACHE_UAV_FLUSH, HWM_CACHE_UAV_INVALIDATE, HWM_CACHE_UNIT10,
                  HWM_CACHE_UNIT20, HWM_CACHE_UNIT3, HWM_CACHE_UNIT9});
        pairs(server, p, {HWM_SYNC_3D_BACK, HWM_SYNC_3D_OUTPUT});
    }
    pairs(server, p, {HWM_SYNC_3D_PIPE, HWM_SYNC_COMPUTE_PIPE});
    words(p, {HWM_CACHE_L2_FLUSH, HWM_CACHE_L2_INVALIDATE});
    pairs(server, p, {HWM_SYNC_L2});
    blcAll(p, HWM_CACHE_BLC_FLUSH);
    blcAll(p, HWM_CACHE_BLC_INVALIDATE);
    pairs(server, p, {HWM_SYNC_DSIG_BUFFER});
    space.commit(true);
}

uint32_t hwmFlushPipeSize(CIL2Server_v7q* server) {
    return rmInsertTBREndCmd_v7q(server, nullptr) + kFlushPipeMostDwords;
}

void hwmFlushInvCache_v7q(CIL2Server_v7q* server, uint32_t mask, uint32_t** pos, int noTbrWrap) {
    if (!server || (mask & HWM_CACHE_MASK_ALL) == 0) return;
    HwmCmdSpace space(
        server, pos,
        rmInsertTBRBeginCmd_v7q(server, nullptr) + rmInsertTBREndCmd_v7q(server, nullptr) + kFlushInvCacheDwords);
    if (!space.ok()) return;
    uint32_t** p = space.pos();
    // Inside a tile pass the caches of the pass's own targets can only be
    // flushed between passes.
    const bool wrap = rmTbrActive(server->renderPath) && !noTbrWrap && rmTbrStatus(server) == RM_TBR_STATUS_DRAWING &&
                      (mask == 1 || mask == 2 || mask == 4 || mask == 31);
    if (wrap) rmInsertTBREndCmd_v7q(server, p);
    if (mask & (HWM_CACHE_MASK_FFC_A | HWM_CACHE_MASK_FFC_B))
        words(p, {header(server, HWM_HDR_F6B), header(server, HWM_HDR_I6B), header(server, HWM_HDR_F6C),
                  header(server, HWM_HDR_I6C)});
    if (mask & HWM_CACHE_MASK_UNIT8) words(p, {header(server, HWM_HDR_F8), header(server, HWM_HDR_I8)});
    if (mask & HWM_CACHE_MASK_UNIT19) words(p, {header(server, HWM_HDR_F19), header(server, HWM_HDR_I19)});
    if (mask & HWM_CACHE_MASK_DEPTH) {
        if (server->cacheWordSelector == 0)
            words(p, {header(server, HWM_HDR_F6D), header(server, HWM_HDR_I6D)});
        else
            words(p, {header(server, HWM_HDR_F6A), header(server, HWM_HDR_I6A)});
    }
    if (wrap) rmInsertTBRBeginCmd_v7q(server, p);
    space.commit(true);
}

void hwmFlushInvL2Cache_v7q(CIL2Server_v7q* server, uint32_t** pos, int singleWord) {
    if (!server) return;
    HwmCmdSpace space(server, pos, kL2Dwords);
    if (!space.ok()) return;
    if (singleWord)
        space.put(HWM_CACHE_L2_FLUSH_INVALIDATE);
    else
        words(space.pos(), {HWM_CACHE_L2_FLUSH, HWM_CACHE_L2_INVALIDATE});
    space.commit(true);
}

void hwmDrain3DPipe(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return;
    HwmCmdSpace space(server, pos, kDrainDwords);
    if (!space.ok()) return;
    // The drain channel is not counted: each block fences a fixed value on
    // it and waits for that value at once.
    const uint32_t d = HWM_WAIT_DRAIN_BIT;
    const uint32_t c = HWM_CHANNEL_DRAIN;
    struct Step {
        uint32_t block, type, value;
    };
    static constexpr Step kSteps[] = {{3, 0, 4}, {4, 1, 8}, {2, 1, 1}};
    for (const Step& s : kSteps)
        words(space.pos(), {hwmFencePacketHeader(s.block, s.type, c), s.value, hwmWaitWord0(c, s.value) | d,
                            hwmWaitWord1(c, s.value) | d});
    space.commit(true);
}

void hwmMultiGPCSync(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return;
    HwmCmdSpace space(server, pos, kMultiGPCSyncDwords);
    if (!space.ok()) return;
    uint32_t** p = space.pos();
    pairs(server, p, {HWM_SYNC_3D_BACK, HWM_SYNC_3D_OUTPUT, HWM_SYNC_3D_PIPE, HWM_SYNC_COMPUTE_PIPE});
    words(p, {header(server, HWM_HDR_F6A), header(server, HWM_HDR_I6A)});
    pairs(server, p, {HWM_SYNC_3D_BACK, HWM_SYNC_3D_OUTPUT});
    space.commit(true);
}

uint32_t hwmInvalidateBLCSize(uint32_t start, uint32_t size) {
    BlcRange r;
    if (!blcRange(start, size, &r)) return 0;
    const uint32_t blocks =
        uint32_t(__builtin_popcountll(r.end - r.split)) + uint32_t(__builtin_popcountll(r.split - r.start));
    return blocks * HWM_BLC_BLOCK_DWORDS;
}

void hwmInvalidateBLC_byMask(CIL2Server_v7q* server, uint32_t start, uint32_t size, uint32_t** pos) {
    if (!server) return;
    BlcRange r;
    if (!blcRange(start, size, &r)) return;
    HwmCmdSpace space(server, pos, hwmInvalidateBLCSize(start, size));
    if (!space.ok()) return;
    // Every block is aligned to its own size, so its mask selects it alone.
    auto block = [&](uint64_t base, uint32_t bit) {
        words(space.pos(), {HWM_CACHE_BLC_INVALIDATE, uint32_t(base), 0, uint32_t(~uint64_t(0) << bit), 0xFFFFFFFF});
    };
    uint64_t base = r.split;
    for (uint64_t upper = r.end - r.split; upper;) {
        const uint32_t bit = 63 - uint32_t(__builtin_clzll(upper));
        block(base, bit);
        base += uint64_t(1) << bit;
        upper &= ~(uint64_t(1) << bit);
    }
    base = r.start;
    for (uint64_t lower = r.split - r.start; lower; lower &= lower - 1) {
        const uint32_t bit = uint32_t(__builtin_ctzll(lower));
        block(base, bit);
        base += uint64_t(1) << bit;
    }
    space.commit(true);
}

CORE_STATUS hwmNotify_v7q(CIL2Server_v7q* server, uint32_t type) {
    if (!server) return CORE_OK;
    if (type == HWM_NOTIFY_FENCE_BASELINE) {
        HWM_FENCE_STATE_V7Q& f = server->hwmFence;
        for (uint32_t c = 0; c < HWM_FENCE_CHANNELS; ++c) f.baseline[c] = f.sent[c];
    } else if (type == HWM_NOTIFY_END_OF_DRAW) {
        if (server->options.KickOffPerDraw && server->pService) cmFlush(server->pService, 0);
        if (server->options.FlushPipePerDraw) hwmFlushPipe_v7q(server, nullptr);
    }
    return CORE_OK;
}

void hwmWaitChipIdle_v7q(CIL2Server_v7q* server, uint32_t unused) {
    (void)unused;
    if (server && server->pService) cmFlush(server->pService, 0);
}

CORE_STATUS hwmWaitAndQueryEngine_v7q(CIL2Server_v7q* server, uint32_t* engineStatus) {
    if (!server || !engineStatus) return CORE_ERR_REFUSED;
    if (server->pService) cmFlush(server->pService, 0);
    // The escape layer serves no engine query on this platform and leaves the
    // output alone; what it reports is that everything has been handed to
    // the kernel, so the caller reads idle rather than a stale word.
    *engineStatus = 0;
    return hwmChipEscape(server, kQueryEngineSubCode, nullptr, 0, engineStatus, sizeof *engineStatus);
}

uint32_t hwmGetFFCtypeFromUsage(uint32_t usage) {
    if (usage == 48) return 0;
    if (usage == 49 || usage == 50) return 1;
    return 2;
}

void hwmEnableSecureMode_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    // The chip has no secure mode to switch to.
    (void)server;
    (void)pos;
}

}  // extern "C"
