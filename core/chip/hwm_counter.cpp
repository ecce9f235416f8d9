// Counter captures around draws, counter records, MIU counter saving and
// signatures.
#include "core/chip/hwm_counter.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/chip/cmd_words.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_extfence.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/hwm_query.h"
#include "core/chip/rm_tbr.h"
#include "core/services/escape_channel.h"
#include "core/services/os.h"
#include "core/chip/hwm_escape.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kCaptureDoneDwords = 4;
constexpr uint32_t kPacketDwords = 3;
constexpr uint32_t kListCapacity = 20;
constexpr uint32_t kNoItem = ~0u;

// Time-stamp captures: CMU and GPC counter groups of 40 counters each, and
// the bridge counters from the time stamp on.
constexpr uint32_t kGroupCounters = 40;
constexpr const HwRegister& kBridge = hwreg::Csp_Time_Stamp;
constexpr uint32_t kBridgeDwords = 98;

// SILA: one packet of 640 counters.
constexpr uint32_t kSilaCounters = 640;
constexpr uint32_t kSilaItemBytes = 5120;
constexpr uint32_t kSilaEndOffset = 2560;
constexpr uint32_t kSilaDwords = 67;

// MIU: one packet per memory interface unit, in the order MIU 0, 1, 2.
constexpr uint32_t kMiuOffsets[3] = {256, 512, 0};
constexpr uint32_t kMiuCounters = 4;
constexpr uint32_t kMiuClearBytes = 16384;
constexpr uint32_t kMiuEndOffset = 65536;
constexpr uint32_t kMiuDwords = 67;
constexpr uint32_t kMiuSnapshotBytes = 3 * 32 * 8;
constexpr uint32_t kMiuSnapshotEndOffset = 128;
constexpr uint32_t kMiuSnapshotDwords = 89;
constexpr uint32_t kMiuCounterWords = 32;  // per MIU

// Counter records: four bridge counters, then a CMU group at byte 16.
constexpr uint32_t kCounterItemBytes = (kGroupCounters + 4) * 8;
constexpr uint32_t kCounterDumpDwords = 161;

// Signatures: 55 register pairs, each behind eight idle dwords.
constexpr uint32_t kSignaturePairs = 55;
constexpr uint32_t kSignatureGroupDwords = 11;
constexpr uint32_t kSignatureDwords = 671;
constexpr uint32_t kSignatureModeTriggered = 2;
constexpr uint32_t kPerDrawSignatureBytes = 1u << 20;
constexpr uint32_t kPerDrawSignatureWrite = cmdRegWrite(hwreg::Draw_Signature);
constexpr uint32_t kFrameEndWrite = cmdRegWrite(hwreg::Csp_Frame_End);
static_assert(kPerDrawSignatureWrite == 0x43004001 && kFrameEndWrite == 0x40009801);
constexpr char kScriptLog[] = "SDLLog.out";

static_assert(cmdRegStore(hwreg::Miu_Counters, kMiuCounters) == 0x3B800202 &&
              cmdRegStoreSource(hwreg::Miu_Counters) == 0x00800000);
static_assert(cmdRegStore(hwreg::Miu_Snapshot_Counters, 4 * kMiuCounterWords) == 0x3B800002 + (kMiuCounterWords << 9));
static_assert(cmdRegStoreSource(hwreg::Cmu_Counters) == 87u << 19 && cmdRegStoreSource(kBridge) == 41u << 19 &&
              cmdRegStore(hwreg::Gpc_Counters, kGroupCounters) == 0x3C001402 &&
              cmdRegStoreSource(hwreg::Gpc_Counters.at(2)) == 80u << 19 &&
              cmdRegStoreSource(hwreg::Csp_Signature.at(54)) == (127u + 108) << 19);

// MIU counter saving: one control register per MIU, read and written back
// through the escapes that reach registers.
constexpr uint32_t kMiuControlRegisters[3] = {0xD290, 0xE290, 0xF290};
constexpr uint32_t kMiuSaveEnable = 0x80080000;
constexpr uint32_t kEscapeRegisterWrite = 30;
constexpr uint32_t kEscapeRegisterRead = 31;

HWM_COUNTER_STATE_V7Q& cs(CIL2Server_v7q* server) { return server->counters; }

HWM_ALLOC_POOL_V7Q* pool(CIL2Server_v7q* server, uint32_t which) { return server->pPool[which]; }

// Takes an item and clears its first `clear` bytes. False when there is no
// pool or no item.
bool takeItem(CIL2Server_v7q* server, uint32_t which, uint32_t driverId, uint32_t clear, uint32_t* block,
              uint32_t* item) {
    HWM_ALLOC_POOL_V7Q* p = pool(server, which);
    if (!p || coreFailed(hwmAllocPoolNew_v7q(server, p, block, item, driverId))) return false;
    void* cpu = nullptr;
    hwmAllocPoolGetData_v7q(server, p, *block, *item, &cpu);
    if (cpu) std::memset(cpu, 0, clear);
    return true;
}

MM_ALLOCATION_V7Q* itemAt(CIL2Server_v7q* server, uint32_t which, uint32_t block, uint32_t item, uint32_t* offset) {
    MM_ALLOCATION_V7Q* allocation = nullptr;
    *offset = 0;
    if (pool(server, which)) hwmAllocPoolGetAt_v7q(server, pool(server, which), block, item, &allocation, offset);
    return allocation;
}

void putCounterMode(uint32_t** pos, uint32_t mode, uint32_t fourth) {
    uint32_t* p = *pos;
    p[0] = HWM_COUNTER_MODE_WRITE;
    p[1] = (mode & 0xF) << 2;
    p[2] = 60;
    p[3] = fourth;
    p[4] = p[5] = p[6] = 0;
    *pos = p + HWM_COUNTER_MODE_DWORDS;
}

void putCopy(CIL2Server_v7q* server, uint32_t** pos, uint32_t header, uint32_t registerWord,
             const MM_ALLOCATION_V7Q* allocation, uint64_t offset, uint32_t kind) {
    *(*pos)++ = header;
    hwmPutAddress(server, pos, allocation, offset, kind, true);
    *(*pos)++ = registerWord;
}

// Stores `count` registers from r at the address.
void putStore(CIL2Server_v7q* server, uint32_t** pos, const HwRegister& r, uint32_t count,
              const MM_ALLOCATION_V7Q* allocation, uint64_t offset, uint32_t kind = HWM_PATCH_KIND_QUERY) {
    putCopy(server, pos, cmdRegStore(r, count), cmdRegStoreSource(r), allocation, offset, kind);
}

// The capture channel is used only here: every capture fences value 1 and
// waits for it, so the copies are done before the commands that follow.
void putCaptureDone(uint32_t** pos) {
    uint32_t* p = *pos;
    p[0] = HWM_CAPTURE_DONE_FENCE;
    p[1] = 1;
    p[2] = HWM_CAPTURE_DONE_WAIT0;
    p[3] = HWM_CAPTURE_DONE_WAIT1;
    *pos = p + kCaptureDoneDwords;
}

// Own room for a capture that flushes the pipe first: the flush may need more
// than the capture's nominal size leaves.
uint32_t captureDwords(CIL2Server_v7q* server, uint32_t nominal, uint32_t body) {
    const uint32_t need = hwmFlushPipeSize(server) + body;
    return need > nominal ? need : nominal;
}

// A pipe flush inside a tile pass ends the pass; the capture starts it again.
void flushKeepingTilePass(CIL2Server_v7q* server, uint32_t** pos) {
    const uint32_t path = server->renderPath;
    hwmFlushPipe_v7q(server, pos);
    if (rmTbrActive(path)) {
        rmInsertTBRBeginCmd_v7q(server, pos);
        server->renderPath = path;
    }
}

struct GpcCaptures {
    bool gpc1, gpc2;
};

GpcCaptures gpcCaptures(uint32_t sliceMask) {
    const bool g0 = sliceMask & 0xF, g1 = (sliceMask >> 4) & 0xF, g2 = (sliceMask >> 8) & 0xF;
    const uint32_t emptyOfFirstTwo = uint32_t(!g0) + uint32_t(!g1);
    return {(!g2 && emptyOfFirstTwo == 0) || (g2 && emptyOfFirstTwo < 2), g2 && emptyOfFirstTwo == 0};
}

template <class Record>
Record* appendRecord(UTL_ARRAYLIST*& list) {
    if (!list) list = utlArrayListCreate(sizeof(Record), kListCapacity);
    if (!list) return nullptr;
    const int32_t index = utlArrayListNew(list);
    if (index < 0) return nullptr;
    utlArrayListAdd(list, index, 1);
    return static_cast<Record*>(utlArrayListGetAt(list, index));
}

void beginRecord(CIL2Server_v7q* server, uint32_t drawType, uint32_t block, uint32_t item) {
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    c.captureValid = 1;
    c.captureBlock = block;
    c.captureItem = item;
    c.pendingFrame = c.frameNumber;
    c.pendingDraw = c.nextDrawNumber;
    c.pendingType = drawType;
    c.pendingLine = c.drawLine;
    c.pendingVsId = c.vsId;
    c.pendingPsId = c.psId;
    c.pendingGsId = c.gsId;
}

void endRecord(CIL2Server_v7q* server) {
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    if (HWM_DRAW_RECORD_V7Q* r = appendRecord<HWM_DRAW_RECORD_V7Q>(server->pDrawList)) {
        r->block = c.captureBlock;
        r->item = c.captureItem;
        r->frameNumber = c.pendingFrame;
        r->drawNumber = c.pendingDraw;
        r->drawType = c.pendingType;
        r->drawLine = c.pendingLine;
        r->vsSegmentExponent = c.vsSegmentExponent;
        r->psSegmentExponent = c.psSegmentExponent;
        r->psMode = c.psMode;
        r->drawInfo = c.drawInfo;
        r->vsId = c.pendingVsId;
        r->psId = c.pendingPsId;
        r->gsId = c.pendingGsId;
    }
    c.captureValid = 0;
    ++c.nextDrawNumber;
}

// Time-stamp captures: the draw form with every GPC group in use, and the
// video form, whose smaller item holds the CMU and GPC 0 groups and which can
// be ordered against the video engine through an external fence.
struct BridgeKind {
    uint32_t itemBytes;
    uint32_t endWord;  // where the end capture repeats the layout
    uint32_t nominalDwords;
    bool video;
};
constexpr BridgeKind kDrawBridge{HWM_TS_ITEM_BYTES, HWM_TS_END_WORD, kBridgeDwords, false};
constexpr BridgeKind kVideoBridge{(2 * kGroupCounters + HWM_TS_BRIDGE_COUNT) * 8,
                                  2 * kGroupCounters + HWM_TS_BRIDGE_COUNT, 105, true};
constexpr uint32_t kVideoFenceCounterMode = 2;

struct VideoFence {
    uint64_t value;
    MM_ALLOCATION_V7Q* allocation;  // null: no fence
    uint32_t slot;
};

// The order of the groups differs between begin and end.
void bridgeCapture(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos, bool begin, const BridgeKind& kind,
                   const VideoFence& fence) {
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    if (begin) {
        uint32_t block = 0, item = 0;
        if (!takeItem(server, HWM_POOL_TIMESTAMP, HWM_DRIVERID_ITEM, kind.itemBytes, &block, &item)) return;
        beginRecord(server, drawType, block, item);
    } else if (!c.captureValid) {
        return;  // the begin took no item: nothing to complete
    } else if (fence.allocation) {
        // The video engine has reached the begin once its fence is back.
        hwmWaitExternalFence_v7q(server, pos, fence.value, fence.allocation, fence.slot);
    }
    uint32_t offset = 0;
    const MM_ALLOCATION_V7Q* a = itemAt(server, HWM_POOL_TIMESTAMP, c.captureBlock, c.captureItem, &offset);
    if (!a) return;
    const uint32_t tbrBegin = rmTbrActive(server->renderPath) ? rmInsertTBRBeginCmd_v7q(server, nullptr) : 0;
    const uint32_t fenceDwords = fence.allocation && begin ? HWM_EXTFENCE64_DWORDS : 0;
    HwmCmdSpace space(
        server, pos,
        captureDwords(server, kind.nominalDwords, HWM_COUNTER_MODE_DWORDS + 5 * kPacketDwords + fenceDwords) + tbrBegin,
        2, 6);
    if (!space.ok()) return;
    uint32_t** p = space.pos();
    flushKeepingTilePass(server, p);
    putCounterMode(p, fence.allocation ? kVideoFenceCounterMode : server->options.ILACounterMode, 3);
    const GpcCaptures gpcs = kind.video ? GpcCaptures{false, false} : gpcCaptures(server->sliceMask);
    const uint32_t base = begin ? 0u : kind.endWord;
    auto at = [&](uint32_t word) { return uint64_t(offset) + 4 * (base + word); };
    auto groups = [&] {
        putStore(server, p, hwreg::Cmu_Counters, kGroupCounters, a, at(HWM_TS_CMU_WORD));
        putStore(server, p, hwreg::Gpc_Counters.at(0), kGroupCounters, a, at(HWM_TS_GPC0_WORD));
        if (gpcs.gpc1) putStore(server, p, hwreg::Gpc_Counters.at(1), kGroupCounters, a, at(HWM_TS_GPC1_WORD));
        if (gpcs.gpc2) putStore(server, p, hwreg::Gpc_Counters.at(2), kGroupCounters, a, at(HWM_TS_GPC2_WORD));
    };
    auto bridge = [&] { putStore(server, p, kBridge, HWM_TS_BRIDGE_COUNT, a, at(HWM_TS_BRIDGE_WORD)); };
    if (begin) {
        groups();
        bridge();
        if (fence.allocation) hwmSendExternalFence_v7q(server, p, fence.value, fence.allocation, fence.slot);
    } else {
        bridge();
        groups();
    }
    const bool own = space.own();
    space.commit(true);
    if (!begin) endRecord(server);
    if (fence.allocation && own && server->pService) cmFlush(server->pService, 0);
}

// SILA and MIU captures: begin takes the item and captures at its start, end
// captures into the same item further on and completes the record.
void listCapture(CIL2Server_v7q* server, uint32_t drawType, int begin, uint32_t** pos, bool miu) {
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    const uint32_t which = miu ? HWM_POOL_MIU_COUNTER_LIST : HWM_POOL_SILA_LIST;
    if (begin) {
        uint32_t block = 0, item = 0;
        if (!takeItem(server, which, miu ? HWM_DRIVERID_MIU : HWM_DRIVERID_ITEM, miu ? kMiuClearBytes : kSilaItemBytes,
                      &block, &item))
            return;
        beginRecord(server, drawType, block, item);
    } else if (!c.captureValid) {
        return;
    }
    uint32_t offset = 0;
    const MM_ALLOCATION_V7Q* a = itemAt(server, which, c.captureBlock, c.captureItem, &offset);
    if (!a) return;
    const uint32_t packets = miu ? 3 : 1;
    HwmCmdSpace space(
        server, pos,
        captureDwords(server, miu ? kMiuDwords : kSilaDwords, packets * kPacketDwords + kCaptureDoneDwords), 1,
        packets);
    if (!space.ok()) return;
    uint32_t** p = space.pos();
    hwmFlushPipe_v7q(server, p);
    const uint64_t at = uint64_t(offset) + (begin ? 0 : miu ? kMiuEndOffset : kSilaEndOffset);
    if (miu) {
        for (uint32_t miuOffset : kMiuOffsets)
            putStore(server, p, hwreg::Miu_Counters, kMiuCounters, a, at + miuOffset, HWM_PATCH_KIND_MIU);
    } else {
        putStore(server, p, hwreg::Sila_Counters, kSilaCounters, a, at);
    }
    putCaptureDone(p);
    space.commit(true);
    if (!begin) endRecord(server);
}

// MIU snapshot around a draw, into the MIU snapshot pool.
void miuSnapshot(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos, bool begin) {
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    if (begin) {
        uint32_t block = 0, item = 0;
        if (!takeItem(server, HWM_POOL_MIU_SNAPSHOT, HWM_DRIVERID_MIU, kMiuSnapshotBytes, &block, &item)) return;
        c.miuValid = 1;
        c.miuBlock = block;
        c.miuItem = item;
        c.miuFrame = c.frameNumber;
        c.miuDraw = c.nextDrawNumber;
        c.miuType = drawType;
    } else if (!c.miuValid) {
        return;
    }
    uint32_t offset = 0;
    const MM_ALLOCATION_V7Q* a = itemAt(server, HWM_POOL_MIU_SNAPSHOT, c.miuBlock, c.miuItem, &offset);
    if (!a) return;
    HwmCmdSpace space(server, pos, captureDwords(server, kMiuSnapshotDwords, 3 * kPacketDwords + kCaptureDoneDwords), 1,
                      3);
    if (!space.ok()) return;
    uint32_t** p = space.pos();
    hwmFlushPipe_v7q(server, p);
    const uint32_t words = server->pHWCaps ? server->pHWCaps->word[HWCAPS_MIU_COUNTER_WORDS] : kMiuCounterWords;
    const uint64_t at = uint64_t(offset) + (begin ? 0 : kMiuSnapshotEndOffset);
    // Four registers per counter word.
    for (uint32_t miuOffset : kMiuOffsets)
        putStore(server, p, hwreg::Miu_Snapshot_Counters, 4 * (words & 0x7FF), a, at + miuOffset, HWM_PATCH_KIND_MIU);
    putCaptureDone(p);
    space.commit(true);
    if (!begin) {
        if (HWM_MIU_RECORD_V7Q* r = appendRecord<HWM_MIU_RECORD_V7Q>(server->pMiuSnapshotList)) {
            r->block = c.miuBlock;
            r->item = c.miuItem;
            r->frameNumber = c.miuFrame;
            r->drawNumber = c.miuDraw;
            r->drawType = c.miuType;
        }
        c.miuValid = 0;
    }
}

void saveMiuCounters(CIL2Server_v7q* server, bool enable) {
    if (!server || !server->pService) return;
    for (uint32_t reg : kMiuControlRegisters) {
        uint32_t offset = reg;
        uint32_t value = 0;
        if (coreFailed(hwmChipEscape(server, kEscapeRegisterRead, &offset, sizeof offset, &value, sizeof value)))
            continue;
        uint32_t write[2] = {reg, enable ? value | kMiuSaveEnable : value & ~kMiuSaveEnable};
        hwmChipEscape(server, kEscapeRegisterWrite, write, sizeof write, nullptr, 0);
    }
}

}  // namespace

extern "C" {

void hwmBeginTimeStamp_v7q(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos) {
    if (!server) return;
    switch (server->options.ILACounterMode) {
    case HWM_COUNTER_MODE_SILA: hwmDumpSILA_v7q(server, drawType, 1, pos); return;
    case HWM_COUNTER_MODE_MIU: hwmDumpMIUCounter_v7q(server, drawType, 1, pos); return;
    default: break;
    }
    if (server->options.EnableMiuDump) hwmBeginDumpMiuCounter_v7q(server, drawType, pos);
    bridgeCapture(server, drawType, pos, true, kDrawBridge, VideoFence{});
}

void hwmEndTimeStamp_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return;
    switch (server->options.ILACounterMode) {
    case HWM_COUNTER_MODE_SILA: hwmDumpSILA_v7q(server, cs(server).pendingType, 0, pos); return;
    case HWM_COUNTER_MODE_MIU: hwmDumpMIUCounter_v7q(server, cs(server).pendingType, 0, pos); return;
    default: break;
    }
    if (server->options.EnableMiuDump) hwmEndDumpMiuCounter_v7q(server, pos);
    bridgeCapture(server, 0, pos, false, kDrawBridge, VideoFence{});
}

void hwmBeginTimeStamp_v7q_video(CIL2Server_v7q* server, uint32_t drawType, uint32_t unused, uint32_t** pos,
                                 uint64_t fenceValue, MM_ALLOCATION_V7Q* fenceAllocation, uint32_t fenceSlot) {
    (void)unused;
    if (!server) return;
    if (server->options.ILACounterMode == HWM_COUNTER_MODE_SILA) {
        hwmDumpSILA_v7q(server, drawType, 1, pos);
        return;
    }
    bridgeCapture(server, drawType, pos, true, kVideoBridge, VideoFence{fenceValue, fenceAllocation, fenceSlot});
}

void hwmEndTimeStamp_v7q_video(CIL2Server_v7q* server, uint32_t** pos, uint64_t fenceValue,
                               MM_ALLOCATION_V7Q* fenceAllocation, uint32_t fenceSlot) {
    if (!server) return;
    if (server->options.ILACounterMode == HWM_COUNTER_MODE_SILA) {
        hwmDumpSILA_v7q(server, cs(server).pendingType, 0, pos);
        return;
    }
    bridgeCapture(server, 0, pos, false, kVideoBridge, VideoFence{fenceValue, fenceAllocation, fenceSlot});
}

void hwmDumpSILA_v7q(CIL2Server_v7q* server, uint32_t drawType, int begin, uint32_t** pos) {
    if (server) listCapture(server, drawType, begin, pos, false);
}

void hwmDumpMIUCounter_v7q(CIL2Server_v7q* server, uint32_t drawType, int begin, uint32_t** pos) {
    if (server) listCapture(server, drawType, begin, pos, true);
}

void hwmBeginDumpMiuCounter_v7q(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos) {
    if (server) miuSnapshot(server, drawType, pos, true);
}

void hwmEndDumpMiuCounter_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (server) miuSnapshot(server, 0, pos, false);
}

void hwmEnableHWSaveMiuCounter_v7q(CIL2Server_v7q* server) { saveMiuCounters(server, true); }

void hwmDisableHWSaveMiuCounter_v7q(CIL2Server_v7q* server) { saveMiuCounters(server, false); }

CORE_STATUS hwmCreateCounter_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter) {
    if (!server || !counter) return CORE_ERR_REFUSED;
    HWM_ALLOC_POOL_V7Q* p = pool(server, HWM_POOL_TIMESTAMP);
    if (!p) return CORE_ERR_REFUSED;
    const CORE_STATUS status =
        hwmAllocPoolNew_v7q(server, p, &counter->blockIndex, &counter->itemIndex, HWM_DRIVERID_ITEM);
    if (coreFailed(status)) return status;
    void* cpu = nullptr;
    hwmAllocPoolGetData_v7q(server, p, counter->blockIndex, counter->itemIndex, &cpu);
    if (cpu) std::memset(cpu, 0, kCounterItemBytes);
    counter->ready = 0;
    return status;
}

CORE_STATUS hwmDestoryCounter_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter) {
    if (server && counter && pool(server, HWM_POOL_TIMESTAMP))
        hwmAllocPoolDelete_v7q(server, pool(server, HWM_POOL_TIMESTAMP), counter->blockIndex, counter->itemIndex);
    return CORE_OK;
}

CORE_STATUS hwmCounterDump_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter, uint32_t** pos) {
    if (!server || !counter) return CORE_ERR_FAILED;
    uint32_t offset = 0;
    const MM_ALLOCATION_V7Q* a = itemAt(server, HWM_POOL_TIMESTAMP, counter->blockIndex, counter->itemIndex, &offset);
    if (!a) return CORE_ERR_FAILED;
    HwmCmdSpace space(server, pos, kCounterDumpDwords, 1, 2);
    if (!space.ok()) return CORE_ERR_FAILED;
    uint32_t** p = space.pos();
    hwmFlushPipe_v7q(server, p);
    putCounterMode(p, counter->select, 0);
    putStore(server, p, kBridge, 4, a, offset);
    putStore(server, p, hwreg::Cmu_Counters, kGroupCounters, a, uint64_t(offset) + 16);
    counter->ready = 0;
    space.commit(true);
    return CORE_OK;
}

CORE_STATUS hwmCounterGetData_v7q(CIL2Server_v7q* server, HWM_COUNTER_V7Q* counter) {
    if (!server || !counter || counter->ready || !counter->pValues) return CORE_OK;
    HWM_ALLOC_POOL_V7Q* p = pool(server, HWM_POOL_TIMESTAMP);
    if (!p) return CORE_OK;
    void* cpu = nullptr;
    hwmAllocPoolGetData_v7q(server, p, counter->blockIndex, counter->itemIndex, &cpu);
    if (!cpu) return CORE_OK;
    std::memcpy(counter->pValues, cpu, HWM_COUNTER_VALUE_WORDS * sizeof(uint32_t));
    counter->ready = 1;
    hwmAllocPoolReleaseData_v7q(server, p, counter->blockIndex, counter->itemIndex, &cpu, 1);
    return CORE_OK;
}

void hwmIssueSignature_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return;
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    if (c.signatureMode == kSignatureModeTriggered) {
        if (c.signatureTrigger)
            c.signatureTrigger = 0;
        else if (server->apiKind != CIL2_API_VIDEO)
            return;
    }
    uint32_t block = 0, item = 0;
    HWM_ALLOC_POOL_V7Q* p = pool(server, HWM_POOL_SIGNATURE);
    if (!p || coreFailed(hwmAllocPoolNew_v7q(server, p, &block, &item, HWM_DRIVERID_ITEM))) return;
    uint32_t offset = 0;
    const MM_ALLOCATION_V7Q* a = itemAt(server, HWM_POOL_SIGNATURE, block, item, &offset);
    if (!a) return;
    HwmCmdSpace space(server, pos, captureDwords(server, kSignatureDwords, kSignaturePairs * kSignatureGroupDwords), 1,
                      kSignaturePairs);
    if (!space.ok()) {
        hwmAllocPoolDelete_v7q(server, p, block, item);
        return;
    }
    uint32_t** w = space.pos();
    hwmFlushPipe_v7q(server, w);
    for (uint32_t pair = 0; pair < kSignaturePairs; ++pair) {
        std::memset(*w, 0, 8 * sizeof(uint32_t));
        *w += 8;
        putStore(server, w, hwreg::Csp_Signature.at(pair), 2, a, uint64_t(offset) + 8 * pair, HWM_PATCH_KIND_SIGNATURE);
    }
    space.commit(true);
    if (HWM_SIGNATURE_RECORD_V7Q* r = appendRecord<HWM_SIGNATURE_RECORD_V7Q>(server->pSignatureList)) {
        r->block = block;
        r->item = item;
    }
}

uint32_t hwmIssuePerDrawSignature_v7q(CIL2Server_v7q* server, uint32_t drawType, uint32_t** pos) {
    if (!server) return 0;
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    MM_ALLOCATION_V7Q& buffer = server->perDrawSignature;
    if (!c.perDrawSignatureSetUp) {
        if (!buffer.hAllocation) {
            MMARG_ALLOC_V7Q arg{};
            arg.size = kPerDrawSignatureBytes;
            arg.flagsA = 0x80;
            arg.pool = 4;
            arg.usage = HWM_DRIVERID_PER_DRAW_SIGNATURE;
            arg.allocation = &buffer;
            arg.range = MM_RANGE_NONE;
            mmAlloc_v7q(server, &arg);
        }
        // Without the buffer the GPU would be told to write to address 0.
        if (buffer.hAllocation) {
            HwmCmdSpace space(server, pos, 2, 1, 1);
            if (space.ok()) {
                space.put(kPerDrawSignatureWrite);
                uint32_t* at = space.at();
                hwmPutAddress(server, space.pos(), &buffer, 0, HWM_PATCH_KIND_DRAW_SIGNATURE, true);
                *at = uint32_t(buffer.desc.gpuAddress >> 8);
                space.commit(true);
                c.perDrawSignatureSetUp = 1;
            }
        }
    }
    if (HWM_SIGNATURE_RECORD_V7Q* r = appendRecord<HWM_SIGNATURE_RECORD_V7Q>(server->pSignatureList)) {
        r->block = kNoItem;
        r->item = kNoItem;
        r->drawType = drawType;
        r->drawNumber = c.nextDrawNumber;
        r->drawLine = c.drawLine;
        r->pBuffer = &buffer;
    }
    return ++c.nextDrawNumber;
}

void hwmSendFrameEndCommand_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server) return;
    HWM_COUNTER_STATE_V7Q& c = cs(server);
    HwmCmdSpace space(server, pos, kSignatureDwords);
    if (!space.ok()) return;
    space.put(kFrameEndWrite);
    space.put(c.scriptNumber);
    space.commit(true);
    const uint32_t number = c.scriptNumber++;
    // The simulation host's script log, kept only while the host keeps it.
    if (access(kScriptLog, F_OK) != 0) {
        c.scriptNumber = 0;
        return;
    }
    char line[512];
    const char* name = server->cmodelDump.SCRIPTNAME;
    const int n = std::snprintf(line, sizeof line, "SCRIPT_NUMBER:%d  SCRIPT_NAME:%.*s\r\n", int(number),
                                int(sizeof server->cmodelDump.SCRIPTNAME), name);
    if (n > 0) osDumpDataFile(kScriptLog, line, uint32_t(n < int(sizeof line) ? n : int(sizeof line) - 1), 1);
}

}  // extern "C"
