// The video-process device as far as the video devices reach it today, and
// the engines they call.
#include "Server/vpm/vpp/vpp_device.h"

#include "core/chip/hwm_flush.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"

namespace {

// Room the idle flush reserves on engine 0.
constexpr int64_t kIdleFlushDwords = 60;
constexpr uint32_t kEngine0Mask = 1;

}  // namespace

uint32_t CIL2VideoProcess9_v7q::Create(CIL2Server_v7q* server, const void* /*record*/) {
    server_ = server;
    return 0;
}

uint32_t CIL2VideoProcess9_v7q::Destroy() {
    server_ = nullptr;
    return 0;
}

uint32_t CIL2VideoProcess9_v7q::Reserved3() { return 0; }
uint32_t CIL2VideoProcess9_v7q::Slot4() { return 0; }
uint32_t CIL2VideoProcess9_v7q::Slot5() { return Slot4(); }
uint32_t CIL2VideoProcess9_v7q::VideoProcessBlt(const void* /*record*/) { return VPP_NOT_AVAILABLE; }
uint32_t CIL2VideoProcess9_v7q::VideoProcessBltQV(const void* /*parameters*/) { return VPP_NOT_AVAILABLE; }

uint32_t vpm9_Blt_v7q(CIL2Server_v7q* /*server*/, const VPP_BLT_REQUEST* /*request*/) { return VPP_NOT_AVAILABLE; }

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

uint32_t vpm9_PutBitDataStub(void* /*device*/, const void* /*record*/) { return 0; }

uint32_t VPPVideoCopy(CIL2Server_v7q* /*server*/, VPM9_MemMan_v7q* /*memMan*/, const void* /*context*/,
                      MM_ALLOCATION_V7Q* /*source*/, MM_ALLOCATION_V7Q* /*destination*/) {
    return VPP_NOT_AVAILABLE;
}

uint32_t VPPVideoClear(CIL2Server_v7q* /*server*/, VPM9_MemMan_v7q* /*memMan*/, MM_ALLOCATION_V7Q* /*allocation*/,
                       uint32_t /*unused*/) {
    return VPP_NOT_AVAILABLE;
}

uint32_t vpmi9_CreateTempResource_v7q(CIL2Server_v7q* /*server*/, VPM_TEMP_RESOURCE_REQUEST* request) {
    if (request && request->out) *request->out = nullptr;
    return VPP_NOT_AVAILABLE;
}

uint32_t vpmi9_SurfaceClass(const RM_RESOURCE_V7Q* /*resource*/, uint32_t /*unused*/) { return 0; }

uint32_t vpmi9_DumpResourceLinearToFile(CIL2Server_v7q* /*server*/, RM_RESOURCE_V7Q* /*resource*/, uint32_t /*unused*/,
                                        const char* /*fileName*/) {
    return VPP_NOT_AVAILABLE;
}

uint32_t vpmi9_DumpAllocationToFile(CIL2Server_v7q* /*server*/, void* /*resourceOrAllocation*/, uint32_t /*index*/,
                                    const char* /*fileName*/, uint32_t /*flag*/) {
    return VPP_NOT_AVAILABLE;
}
