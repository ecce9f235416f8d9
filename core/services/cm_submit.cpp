// Submission of one engine's closed buffer to the kernel driver, and the
// engine flushes a simulation host may install.
#include <cstring>

#include "core/services/cm_engine.h"
#include "core/services/os.h"

extern "C" {

PFN_CMODEL_FLUSH_ENGINE pfnCModelFlushEngine = nullptr;
void* pCModelHookWords[3] = {};

CORE_STATUS __svcRender(__ServiceRec* service, uint32_t engine) {
    __SvcEngineRec* e = cm::engine(service, engine);
    const __SvcDeviceInfoRec* dev = service ? service->device : nullptr;
    if (!e || !dev) {
        OS_PRINT(1, "%s():  fail!\n", "__svcRender");
        return CORE_ERR_FAILED;
    }
    const uint32_t length = cm::dwordsWritten(*e) * 4;
    const QV_COMMAND_BUFFER buffer{uint64_t(uintptr_t(e->cmdBuffer)), length, 0};
    QV_SUBMIT submit{};
    submit.context = e->hContext;
    submit.length = length;
    submit.allocationCount = e->kernelListCount;
    submit.patchCount = e->patchListCount;
    submit.syncCount = e->syncListCount;
    submit.flags = g_cmHoldFenceCounters ? QV_SUBMIT_FLAG_FENCE_HELD : 0;
    submit.bufferCount = 1;
    submit.allocationList = e->kernelList;
    submit.patchList = e->patchList;
    submit.syncList = e->syncList;
    submit.commandBuffer = &buffer;
    if (kinterface_v2tovi->qvRender(dev->fd, &submit) != 0) {
        OS_PRINT(1, "%s():  fail!\n", "__svcRender");
        return CORE_ERR_FAILED;
    }
    // The kernel has taken the buffer: its stale header must not pass for a
    // fresh one.
    std::memset(e->cmdBuffer, 0, 16);
    return CORE_OK;
}

CORE_STATUS __svcFlushEngine(__ServiceRec*, uint32_t) {
    OS_PRINT(1, "%s():  is not implemented inside Linux\n", "__svcFlushEngine");
    return CORE_OK;
}

uint32_t cmCModelFlushEngine(__ServiceRec* service, uint32_t engine) {
    return pfnCModelFlushEngine ? pfnCModelFlushEngine(service, engine) : 1;
}

}  // extern "C"
