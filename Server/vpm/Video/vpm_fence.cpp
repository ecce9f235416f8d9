// The access fence of a shared allocation, written on the video-processing
// engine.
#include "Server/vpm/Video/vpm_fence.h"

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/rm_resource.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kVppEngine = 9;
constexpr uint32_t kVppEngineMask = 1u << kVppEngine;
constexpr uint32_t kFenceDwords = 20;
constexpr uint32_t kFenceWriteKind = 4;

}  // namespace

void vpmFenceAllocation(CIL2Server_v7q* server, VPM_FENCE_ALLOCATION_REQUEST* request) {
    request->engineUsed = kVppEngine;
    MM_ALLOCATION_V7Q* allocation = vpmSubResourceAllocation(request->resource, request->subResource);
    if (!allocation || !vpmAllocationNeedSync(allocation)) return;
    if (request->engine != 1 && request->engine != 2) {
        vpmi9_DebugPrintf("unsupported engine: %d!\r\n", request->engine);
        return;
    }
    // Bits 0 and 1 of the access code change places for the core.
    const uint32_t access = (request->access & ~3u) | (request->access & 1) << 1 | (request->access & 2) >> 1;
    vpmWaitAllocationAccessFinished(server, allocation, access);

    __ServiceRec* service = server->pService;
    const uint32_t selection = cmGetGPUSelection(service);
    cmSetGPUSelection(service, kVppEngineMask);
    uint32_t* start = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = kFenceDwords;
    space.writePos = &start;
    if (coreFailed(cmGetSpace(service, &space))) {
        vpmi9_DebugPrintf("cmGetSpace failed!\r\n");
        cmSetGPUSelection(service, selection);
        return;
    }
    uint32_t* cursor = start;
    vpmInsertAllocationAccessFinishedPoint(server, &cursor, kFenceWriteKind, allocation, access);
    const uint32_t written = uint32_t(cursor - start);
    if (written > kFenceDwords)
        vpmi9_DebugPrintf("NOTE: command size: %d < command buffer size: %d\r\n", kFenceDwords, written);
    const CMARG_RELEASESPACE release{kVppEngine, written};
    cmReleaseSpace(service, &release);
    cmFlush(service, kVppEngine);
    hwmWaitChipIdle_v7q(server, 0);
    cmSetGPUSelection(service, selection);
}
