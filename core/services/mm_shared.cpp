// Records of buffers that another owner created and this client only uses.
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_resource.h"

namespace {

constexpr uint32_t kTagService = coreTag("DVYI");

}  // namespace

extern "C" {

__SvcAllocation* mmOpenSharedAllocation(__ServiceRec* service, uint32_t hKernel) {
    if (!hKernel || !svcGetBoFromHandle(service, hKernel)) return nullptr;
    void* p = nullptr;
    if (osAllocMem(sizeof(__SvcAllocation), kTagService, &p) != OS_OK) return nullptr;
    auto* a = static_cast<__SvcAllocation*>(p);
    a->id = a->hKernel = hKernel;
    for (int32_t& position : a->kernelPositions) position = -1;
    for (int32_t& position : a->allocListPositions) position = -1;
    a->pKernelPositions = a->kernelPositions;
    a->dmaBufFd = -1;
    a->writeStamp = mmFirstWriteStamp();
    return a;
}

void mmCloseSharedAllocation(__SvcAllocation* allocation) {
    // A drawable's buffer is re-emitted from the tracking tables after every
    // flush; its record must leave them before it goes.
    cmForgetAllocation(allocation);
    osFreeMem(allocation);
}

}  // extern "C"
