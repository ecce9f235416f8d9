// GL sync objects and barriers on the chip. A fence is a kernel sync object
// that the command stream signals once the work before it is done; when the
// kernel gives no address to signal through, the context is flushed, the
// chip waited idle and the object signalled from the CPU, so the fence is
// already signalled when glFenceSync returns.
#include "gl/hw/hw_sync.h"

#include <cstdlib>

#include "core/chip/hwm_flush.h"
#include "core/services/cm.h"
#include "core/services/kinterface.h"
#include "core/services/svc_sync.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/objects/sync_object.h"

namespace {

constexpr uint64_t kSyncObjectType = 3;
constexpr uint32_t kServerWaitMode = 1;  // the wait is only queued on the GPU

void flushPipe(HwContext* hw) {
    CIL2Server_v7q* server = &hw->part.server;
    if (!hwCmdGetSpace(hw, hwmFlushPipeSize(server))) return;
    hwmFlushPipe_v7q(server, &hw->cmdCur);
    hwCmdCommit(hw);
}

}  // namespace

int hwSyncInsertSignal(GLContext*, HwContext* hw, uint32_t handle, uint64_t signalAddress, uint64_t signalValue) {
    if (!hw || !hw->part.service) return 0;
    flushPipe(hw);
    if (!hwCmdGetSpace(hw, kHwSyncSignalDwords)) return 0;
    uint32_t* w = hw->cmdCur;
    w[0] = kHwSyncSignalCommand;
    w[1] = uint32_t(signalAddress);
    w[2] = uint32_t(signalAddress >> 32);
    w[3] = uint32_t(signalValue);
    w[4] = uint32_t(signalValue >> 32);
    // The submission patches and tracks the signal at the position after
    // the address words.
    cmAddSyncObject2(hw->part.service, handle, &w[3], signalValue);
    hw->cmdCur = w + kHwSyncSignalDwords;
    hwCmdCommit(hw);
    return 1;
}

int hwFenceSyncCreate(GLContext* context, SyncObject* sync) {
    HwContext* hw = hwctxOf(context);
    if (!hw || !sync || sync->type != kGlSyncFence || !hw->part.service) return 0;
    auto* record = static_cast<HwSync*>(calloc(1, sizeof(HwSync)));
    if (!record) return 0;
    __SvcCreateSyncObjectInfoRec create{kSyncObjectType, 0, 0};
    if (svcCreateSyncObject2(hw->part.service, &create) != 1) {
        free(record);
        return 0;
    }
    record->handle = create.handle;
    record->signalAddress = create.value;
    record->signalValue = 1;
    record->fd = -1;
    bool signalled = false;
    if (record->signalAddress) {
        signalled = hwSyncInsertSignal(context, hw, record->handle, record->signalAddress, record->signalValue) != 0;
    } else {
        hwFlushAndWaitIdle(&hw->part);
        const __SvcSignalSyncObjectInfoRec signal{1, record->handle};
        signalled = svcSignalSyncObject2(hw->part.service, &signal) == 0;
    }
    // A fence nothing will ever signal would leave its waiters waiting for
    // good: the kernel object goes and the creation fails, so the GL side
    // reports it and keeps no object.
    if (!signalled) {
        const __SvcDestroySyncObjectInfoRec destroy{record->handle};
        svcDestroySyncObject2(hw->part.service, &destroy);
        free(record);
        return 0;
    }
    sync->hwSync = record;
    return 1;
}

int hwSyncDestroy(GLContext* context, SyncObject* sync) {
    HwContext* hw = hwctxOf(context);
    auto* record = static_cast<HwSync*>(sync ? sync->hwSync : nullptr);
    if (!record) return 1;
    if (hw && hw->part.service && record->handle) {
        const __SvcDestroySyncObjectInfoRec destroy{record->handle};
        svcDestroySyncObject2(hw->part.service, &destroy);
    }
    free(record);
    sync->hwSync = nullptr;
    return 1;
}

uint32_t hwSyncWaitStatus(uint32_t kernelStatus) {
    switch (kernelStatus) {
    case QV_WAIT_STATUS_SIGNALED: return kGlConditionSatisfied;
    case QV_WAIT_STATUS_TIMEOUT: return kGlTimeoutExpired;
    default: return kGlWaitFailed;
    }
}

uint32_t hwSyncWait(GLContext* context, SyncObject* sync, uint32_t, uint64_t timeout, int serverWait) {
    HwContext* hw = hwctxOf(context);
    auto* record = static_cast<HwSync*>(sync ? sync->hwSync : nullptr);
    if (!hw || !record || !hw->part.service) return kGlWaitFailed;
    cmFlush(hw->part.service, 0);
    __SvcWaitSyncObjectInfoRec wait{};
    wait.count = 1;
    wait.mode = serverWait ? kServerWaitMode : 0;
    wait.handles[0] = record->handle;
    wait.values[0] = record->signalValue;
    wait.timeout = timeout;
    svcWaitSyncObject2(hw->part.service, &wait);
    return hwSyncWaitStatus(wait.status);
}

intptr_t hwTextureBarrier(GLContext* context) {
    if (HwContext* hw = hwctxOf(context)) flushPipe(hw);
    return 0;
}

void hwMemoryBarrierByRegion(GLContext* context, uint32_t) {
    // Whatever the barrier bits, the whole pipe is flushed, and copies of
    // buffers are made again.
    hwBufferContentsMayChange();
    if (HwContext* hw = hwctxOf(context)) flushPipe(hw);
}

void hwMemoryBarrier(GLContext* context, uint32_t bits) { hwMemoryBarrierByRegion(context, bits); }

void hwFillSyncHooks(DriverHookTable* t) {
    t->FenceSync = hwFenceSyncCreate;
    t->DeleteSync = hwSyncDestroy;
    t->ClientWaitSync = hwSyncWait;
    t->TextureBarrier = hwTextureBarrier;
    t->MemoryBarrier = hwMemoryBarrier;
    t->MemoryBarrierByRegion = hwMemoryBarrierByRegion;
}
