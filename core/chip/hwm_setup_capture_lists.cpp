// The writers of the capture lists as far as teardown needs them: every
// captured record gives its pool item back and the list is destroyed, so a
// server leaves nothing behind whatever it captured.
#include "core/chip/hwm.h"
#include "core/services/server_v7q.h"

namespace {

// Gives back the pool item of every record of the list (whose elements begin
// with their links, then the block and item indices) and destroys the list.
template <typename Record>
void releaseList(CIL2Server_v7q* server, UTL_ARRAYLIST*& list, HWM_ALLOC_POOL_V7Q* pool) {
    if (!list) return;
    const int32_t head = utlArrayListGetHead(list);
    for (int32_t i = head; i >= 0;) {
        const auto* record = static_cast<const Record*>(utlArrayListGetAt(list, i));
        if (!record) break;
        if (pool) hwmAllocPoolDelete_v7q(server, pool, record->block, record->item);
        i = utlArrayListGetNext(list, i);
        if (i == head) break;
    }
    utlArrayListDestroy(list);
    list = nullptr;
}

}  // namespace

extern "C" {

void hwmDumpTimeStampList_v7q(CIL2Server_v7q* server) {
    if (!server) return;
    // The counter mode decides which pool the captures were taken from.
    uint32_t pool = HWM_POOL_TIMESTAMP;
    switch (server->options.ILACounterMode) {
    case HWM_COUNTER_MODE_SILA:
        pool = HWM_POOL_SILA_LIST;
        break;
    case HWM_COUNTER_MODE_MIU:
        pool = HWM_POOL_MIU_COUNTER_LIST;
        break;
    default:
        if (server->options.EnableMiuDump) hwmDumpMiuCounterList_v7q(server);
        break;
    }
    releaseList<HWM_DRAW_RECORD_V7Q>(server, server->pDrawList, server->pPool[pool]);
}

void hwmDumpMiuCounterList_v7q(CIL2Server_v7q* server) {
    if (!server) return;
    releaseList<HWM_MIU_RECORD_V7Q>(server, server->pMiuSnapshotList, server->pPool[HWM_POOL_MIU_SNAPSHOT]);
}

}  // extern "C"
