// Fences of the video devices: the fence table in a device's time-stamp
// allocation (written by the engine, read and waited on by the CPU), the
// separate fence submission, the two sync-slot escapes, and the fence
// values of kernel sync objects.
#include <cstring>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "core/services/escape_channel.h"
#include "core/services/svc_sync.h"

namespace {

constexpr uint32_t kFenceSubmissionDwords = 4096;
constexpr uint32_t kResetDwords = 256;
constexpr uint32_t kSignatureModePending = 2;

// Where a sync-slot selector points: the unit and slot to signal, and the core.
struct SlotRow {
    uint32_t unit, slot, core;
};
constexpr SlotRow kSelectors[] = {{0, 11, 0}, {1, 12, 0}, {0, 13, 1}, {1, 14, 1}, {0, 15, 1}, {0, 16, 1}};

// Reserves dwords on a video core's engine with its GPU selection; restores
// the selection found when nothing could be had.
uint32_t* reserve(__ServiceRec* service, uint32_t core, uint32_t dwords, uint32_t previousSelection) {
    cmSetGPUSelection(service, vcpSelectionOfCore(core));
    uint32_t* start = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = dwords;
    space.writePos = &start;
    if (coreFailed(cmGetSpace(service, &space)) || !start) {
        cmSetGPUSelection(service, previousSelection);
        return nullptr;
    }
    return start;
}

void commit(CIL2Server_v7q* server, uint32_t engine, const uint32_t* start, const uint32_t* end,
            uint32_t previousSelection) {
    const CMARG_RELEASESPACE release{engine, end - start};
    cmReleaseSpace(server->pService, &release);
    hwmWaitChipIdle_v7q(server, 0);
    cmSetGPUSelection(server->pService, previousSelection);
}

// Maps the fence table; null when it cannot be read.
const uint8_t* mapTable(VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* a) {
    void* cpu = nullptr;
    if (a && a->hAllocation) memMan->GetBuffer(a, &cpu, 1, 0, 0);
    return static_cast<const uint8_t*>(cpu);
}

uint64_t readEntry(const uint8_t* table, const MM_ALLOCATION_V7Q* a, uint32_t offset) {
    uint64_t value = 0;
    if (uint64_t(offset) + sizeof value <= a->desc.size) memcpy(&value, table + offset, sizeof value);
    return value;
}

uint32_t sendSlotEscape(CIL2Server_v7q* server, uint32_t code, uint32_t slot, uint32_t* result) {
    VCP_SYNC_SLOT_ESCAPE block{};
    block.code = code;
    block.slot = slot;
    // The record's last word carries the payload's size.
    CIL2ARG_ESCAPE escape{server->pService, 0, &block, sizeof block};
    if (CIL2Escape(&escape) != 0) return CORE_ERR_REFUSED;
    *result = block.result;
    return 0;
}

}  // namespace

uint32_t vpmi9_SubmitFenceWrite(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* r) {
    __ServiceRec* service = server->pService;
    const uint32_t selection = cmGetGPUSelection(service);
    const uint32_t core = r->videoCoreIndex == 1 ? 1 : 0;
    uint32_t* start = reserve(service, core, kFenceSubmissionDwords, selection);
    if (!start) return CORE_ERR_FAILED;
    uint32_t* cursor = start;
    memMan->EmitAddressWrites(&cursor, vcpEngineOfCore(core), 0);
    vpmi9_EmitFenceWrite(server, memMan, &cursor, r->queueIds[3], r->fenceBase, r->timeStampAllocation, 1);
    if (server->video.SignatureMode == kSignatureModePending) server->video.SignaturePending = 1;
    commit(server, vcpEngineOfCore(core), start, cursor, selection);
    return 0;
}

uint32_t vpmi9_WaitFenceValue(CIL2Server_v7q*, VPM9_MemMan_v7q* memMan, void*, uint32_t slot, uint64_t target,
                              MM_ALLOCATION_V7Q* a) {
    const uint8_t* table = mapTable(memMan, a);
    if (!table) return 0;
    const uint32_t offset = slot < 10 ? VCP_FENCE_ENTRY_BYTES * slot : 0;
    if (uint64_t(offset) + sizeof(uint64_t) <= a->desc.size) {
        // The engine writes the entry behind the CPU's back.
        const auto* entry = reinterpret_cast<const volatile uint64_t*>(table + offset);
        while (*entry < target) {}
    }
    memMan->ReleaseBuffer(a);
    return 0;
}

uint32_t vpmi9_ReadFenceValue(VPM9_MemMan_v7q* memMan, MM_ALLOCATION_V7Q* a, uint32_t slot, uint64_t* value) {
    const uint8_t* table = mapTable(memMan, a);
    if (!table) return 0;
    *value = readEntry(table, a, slot <= VCP_TIME_STAMP_SLOT ? VCP_FENCE_ENTRY_BYTES * slot : 0);
    memMan->ReleaseBuffer(a);
    return 0;
}

uint32_t vpmi9_EscapeVideoQuery(CIL2Server_v7q* server, uint32_t slot, uint32_t* value) {
    uint32_t result = 0;
    if (sendSlotEscape(server, VCP_ESCAPE_QUERY_SLOT, slot, &result) != 0) return CORE_ERR_REFUSED;
    *value = result;
    return 0;
}

uint32_t vpmi9_ResetSyncSlot(CIL2Server_v7q* server, uint32_t selector, uint32_t* value) {
    uint32_t result = 0;
    if (sendSlotEscape(server, VCP_ESCAPE_SELECT_SLOT, selector, &result) != 0) return CORE_ERR_REFUSED;
    *value = 0;
    const SlotRow& row = selector >= 1 && selector <= 5 ? kSelectors[selector] : kSelectors[0];
    __ServiceRec* service = server->pService;
    const uint32_t selection = cmGetGPUSelection(service);
    uint32_t* start = reserve(service, row.core, kResetDwords, selection);
    if (!start) return CORE_ERR_FAILED;
    memset(start, 0, kResetDwords * sizeof(uint32_t));
    uint32_t* cursor = start;
    *cursor++ = server->video.VideoCmdFlag ? vcpSemaphoreSignal(row.unit, row.slot) : vcpSemaphoreSignalNoCp(row.slot);
    *cursor++ = *value & 0xffff;
    commit(server, 0, start, cursor, selection);
    return 0;
}

uint32_t vpmi9_SurfaceBytesNV12(uint32_t w, uint32_t h) {
    auto align16 = [](uint32_t v) { return (v + 15) / 16 * 16; };
    auto ceil256 = [](uint32_t v) { return (v + 255) / 256; };
    return ceil256(align16(w)) * ceil256(align16(h / 2) + align16(h)) * 65536;
}

uint32_t vpmi9_SurfaceBytesW256(uint32_t w, uint32_t h) { return (h + 127) / 128 * ((w + 255) / 256) * 65536; }

uint32_t vpmi9_SurfaceBytesW128(uint32_t w, uint32_t h) { return (h + 127) / 128 * ((w + 127) / 128) * 65536; }

uint32_t vpmi9_GetSyncObjectFence(CIL2Server_v7q* server, uint32_t handle, uint64_t* value) {
    __SvcFenceValue rec{};
    rec.operation = SVC_FENCE_VALUE_GET;
    rec.handle = handle;
    svcFenceValue2(server->pService, &rec);
    *value = rec.value;
    return 0;
}

uint32_t vpmi9_SetSyncObjectFence(CIL2Server_v7q* server, uint32_t handle, uint64_t value) {
    __SvcFenceValue rec{};
    rec.operation = SVC_FENCE_VALUE_SET;
    rec.handle = handle;
    rec.value = value;
    svcFenceValue2(server->pService, &rec);
    return 0;
}
