// The engines the video devices call directly: the idle flush, raw copies
// and fills and the put-bits step.
#include "Server/vpm/vpp/vpp_device.h"

#include "core/chip/hwm_flush.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"

namespace {

// Room the idle flush reserves on engine 0.
constexpr int64_t kIdleFlushDwords = 60;
constexpr uint32_t kEngine0Mask = 1;

}  // namespace

uint32_t vpm9_FlushAndWaitIdle(CIL2Server_v7q* server, uint32_t /*unused*/) {
    __ServiceRec* service = server->pService;
    const uint32_t selection = cmGetGPUSelection(service);
    cmSetGPUSelection(service, kEngine0Mask);
    uint32_t* writePos = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = kIdleFlushDwords;
    space.writePos = &writePos;
    if (coreFailed(cmGetSpace(service, &space))) {
        // The caller's selection comes back even when nothing could be sent.
        cmSetGPUSelection(service, selection);
        return VPP_NOT_AVAILABLE;
    }
    const CMARG_RELEASESPACE release{0, 0};
    const bool released = !coreFailed(cmReleaseSpace(service, &release));
    const bool submitted = !coreFailed(cmFlush(service, 0)) && released;
    hwmWaitChipIdle_v7q(server, 0);
    cmSetGPUSelection(service, selection);
    // A refused submission is no flush: the caller must not go on as if
    // the engines were idle with its work done.
    return submitted ? 0 : VPP_NOT_AVAILABLE;
}

uint32_t vpm9_PutBitDataStub(void* /*device*/, const VPP_PUTBITS_RECORD* /*record*/) { return 0; }
