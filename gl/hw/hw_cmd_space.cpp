// Command space of a hardware context: direct and temporary reservations,
// the copy-out of a draw's temporary space, the commit, and the drop of a
// draw whose state would not fit.
#include "gl/hw/hw_cmd_space.h"

#include <cstring>

#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/services/svc_device.h"
#include "core/services/svc_service.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_stage_constants.h"

namespace {

constexpr uint32_t kTempSpaceDwords = kHwStagingBytes / 4;
// List entries a draw built in the temporary space may add: the buffer's
// lists keep room for them (a draw names a few dozen allocations).
constexpr uint32_t kTempSpaceKernelEntries = 256, kTempSpacePatchEntries = 1024;

CIL2Server_v7q* serverOf(HwContext* hw) { return hw->part.serverUp ? &hw->part.server : nullptr; }

void clearSpace(HwContext* hw) {
    hw->cmdBegin = hw->cmdCur = hw->cmdEnd = nullptr;
    hw->cmdReservedIndex = 0;
    hw->cmdDropped = 0;
}

bool tileBasedRendering(const CIL2Server_v7q* server) {
    return server && server->options.EnableTBR && server->options.EnableTBRPerDrawMode;
}

// Forgets the allocation and patch entries a dropped draw recorded: their
// address dwords never reach the buffer.
void forgetPendingPatches(__ServiceRec* service) {
    if (service->currentEngine >= SVC_MAX_ENGINES) return;
    const __SvcEngineRec& e = service->engine[service->currentEngine];
    if (e.patchListCount <= e.committedPatchCount) return;
    CM_SAVED_PATCH* saved = nullptr;
    if (cmSavePatchList(service, service->currentEngine, &saved, e.patchListCount - e.committedPatchCount) == CORE_OK)
        osFreeMem(saved);
}

}  // namespace

bool hwCmdGetSpace(HwContext* hw, uint32_t count) {
    if (!hw || !hw->part.service) return false;
    hwSettleConstantWindows(hw, false);
    clearSpace(hw);
    CMARG_GETSPACE get{int64_t(count), 0, 0, &hw->cmdBegin, 0};
    if (cmGetSpace(hw->part.service, &get) != CORE_OK || !hw->cmdBegin) {
        clearSpace(hw);
        return false;
    }
    hw->cmdCur = hw->cmdBegin;
    hw->cmdEnd = hw->cmdBegin + count;
    if (CIL2Server_v7q* server = serverOf(hw)) server->tempSpaceFlags[0] = server->tempSpaceFlags[1] = 0;
    return true;
}

bool hwCmdGetTempSpace(HwContext* hw) {
    if (!hw || !hw->part.service) return false;
    hwSettleConstantWindows(hw, false);
    clearSpace(hw);
    CMARG_GETSPACE get{0, kTempSpaceKernelEntries, kTempSpacePatchEntries, &hw->cmdBegin, 0};
    if (cmGetTempSpace(hw->part.service, &get) != CORE_OK || !hw->cmdBegin) {
        clearSpace(hw);
        return false;
    }
    hw->cmdCur = hw->cmdBegin;
    hw->cmdEnd = hw->cmdBegin + kTempSpaceDwords;
    CIL2Server_v7q* server = serverOf(hw);
    if (tileBasedRendering(server)) {
        memset(hw->cmdBegin, 0, kHwTbrHeadDwords * 4);
        hw->cmdCur += kHwTbrHeadDwords;
    }
    if (server) server->tempSpaceFlags[0] = server->tempSpaceFlags[1] = 1;
    return true;
}

bool hwCmdBeginDraw(HwContext* hw) {
    if (g_DontUseTmpCmdBuffer != 0) return hwCmdGetSpace(hw, g_dwExtraCmdBufferSizeInDW);
    return hwCmdGetTempSpace(hw);
}

bool hwCmdRoom(HwContext* hw, uint32_t count) {
    if (!hw || !hw->cmdCur || hw->cmdDropped) return false;
    if (uint64_t(hw->cmdEnd - hw->cmdCur) >= count) return true;
    hw->cmdDropped = 1;
    return false;
}

uint32_t hwCmdWritten(const HwContext* hw) { return hw && hw->cmdBegin ? uint32_t(hw->cmdCur - hw->cmdBegin) : 0; }

bool hwCmdCopyTempSpace(HwContext* hw, uint32_t extra) {
    if (!hw || !hw->cmdBegin) return false;
    __ServiceRec* service = hw->part.service;
    CIL2Server_v7q* server = serverOf(hw);
    uint32_t* temp = hw->cmdBegin;
    const uint32_t n = hwCmdWritten(hw);
    CMARG_RELEASESPACE none{0, 0};
    if (hw->cmdDropped) {
        hwSettleConstantWindows(hw, false);
        forgetPendingPatches(service);
        cmReleaseTempSpace(service, &none);
        clearSpace(hw);
        return false;
    }
    CMARG_GETSPACE get{int64_t(n) + extra, 0, 0, &hw->cmdBegin, 0};
    if (cmGetSpace(service, &get) != CORE_OK || !hw->cmdBegin) {
        hwSettleConstantWindows(hw, false);
        forgetPendingPatches(service);
        cmReleaseTempSpace(service, &none);
        clearSpace(hw);
        return false;
    }
    if (server && server->tbrDecision == 2 && server->tbrBufferState == 3) temp[0] = kHwTbrRestartWord;
    memcpy(hw->cmdBegin, temp, size_t(n) * 4);
    hw->cmdCur = hw->cmdBegin + n;
    hw->cmdEnd = hw->cmdCur + extra;
    cmReleaseTempSpace(service, &none);
    if (server) {
        server->tempSpaceFlags[1] = 0;
        server->tbrBufferState = server->tbr.status[server->tbr.statusSelector & 1];
        if (server->tbrDecision == 1 && (server->renderPath == 1 || server->renderPath == 2)) server->tbrDecision = 2;
    }
    return true;
}

void hwCmdCommit(HwContext* hw) {
    if (!hw) return;
    __ServiceRec* service = hw->part.service;
    if (hw->cmdBegin && service) {
        const bool temporary = serverOf(hw) && serverOf(hw)->tempSpaceFlags[1];
        if (hw->cmdDropped) forgetPendingPatches(service);
        // The stages' constant copies of these words stand once they land.
        hwSettleConstantWindows(hw, !hw->cmdDropped && !temporary);
        CMARG_RELEASESPACE release{0, hw->cmdDropped ? 0 : int64_t(hw->cmdCur - hw->cmdBegin)};
        // Temporary space never copied out holds nothing of the real buffer.
        if (temporary) {
            if (!hw->cmdDropped) forgetPendingPatches(service);
            CMARG_RELEASESPACE none{0, 0};
            cmReleaseTempSpace(service, &none);
            if (CIL2Server_v7q* server = serverOf(hw)) server->tempSpaceFlags[1] = 0;
        } else {
            cmReleaseSpace(service, &release);
        }
    }
    clearSpace(hw);
}

bool hwNeedFullAddressUpdate(HwContext* hw, uint32_t count) {
    return hw && hw->part.service && cmNeedUpdateFullAddress(hw->part.service, 0, count) != 0;
}
