#include "core/services/svc_stubs.h"

extern "C" {

int svcDeviceChanged(void*) { return 1; }
int svcGetPrimarySurface(__ServiceRec*, void*) { return 1; }
int svcNeedRestoreFrontBuffer(__ServiceRec*) { return 1; }
int svcNotifyClientCount(__ServiceRec*, uint32_t) { return 1; }
int svcSetQueuedLimit(__ServiceRec*, uint32_t) { return 1; }

int svcGetMsc(__ServiceRec*, uint64_t* msc) {
    if (msc) *msc = 0;
    return 0;
}
int svcWaitVsync(__ServiceRec*, void*) { return 0; }
int svcPresent(__ServiceRec*, __SvcPresentInfoRec*) { return 0; }
int svcCloseResource(__ServiceRec*, void*) { return 0; }
int svcSetDisplayMode(__ServiceRec*, uint32_t, uint32_t, uint32_t) { return 0; }
int svcSetExclusiveDisplay(__ServiceRec*, uint32_t) { return 0; }
int svcMapUnmapPageTable(__ServiceRec*, void*, uint32_t) { return 0; }
int svcHasCpuInvisibleSeg(__ServiceRec*) { return 0; }
int svcCreateSyncObject(__ServiceRec*, void*) { return 0; }
int svcQueryHybridMode(__ServiceRec*, void*) { return 0; }
int svcAllocPrimary(__ServiceRec*, void*) { return 0; }

CORE_STATUS svcQueryPageTableStatus(__ServiceRec*, void*) { return CORE_ERR_FAILED; }
CORE_STATUS svcPlayerCommand(__ServiceRec*, void*) { return CORE_ERR_FAILED; }

void __svcGetSurfaceByDrawableId(__ServiceRec*, uint32_t, void*) {}
void svcGetMonitorInfo(void*, void*) {}
void svcGetDeviceIdentifier(__ServiceRec*, void*) {}
void svcSwapLocalVid(void*, uint32_t) {}
void svcDestroySyncObject(__ServiceRec*, void*) {}
void svcGetDrawableShareData(__ServiceRec*, void*) {}

}  // extern "C"
