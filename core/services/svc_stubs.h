// Service operations that have no kernel behind them on this platform
// (display, present, page-table and player requests of other systems). Each
// answers as the callers expect and touches nothing.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/services/svc_service.h"

struct __SvcPresentInfoRec;

extern "C" {

// Answer 1.
int svcDeviceChanged(void* device);
int svcGetPrimarySurface(__ServiceRec* service, void* info);
int svcNeedRestoreFrontBuffer(__ServiceRec* service);
int svcNotifyClientCount(__ServiceRec* service, uint32_t count);
int svcSetQueuedLimit(__ServiceRec* service, uint32_t limit);

// Answer 0.
int svcGetMsc(__ServiceRec* service, uint64_t* msc);  // also writes 0 to *msc
int svcWaitVsync(__ServiceRec* service, void* info);
int svcPresent(__ServiceRec* service, __SvcPresentInfoRec* info);
int svcCloseResource(__ServiceRec* service, void* info);
int svcSetDisplayMode(__ServiceRec* service, uint32_t handle, uint32_t width, uint32_t height);
int svcSetExclusiveDisplay(__ServiceRec* service, uint32_t on);
int svcMapUnmapPageTable(__ServiceRec* service, void* info, uint32_t operation);
int svcHasCpuInvisibleSeg(__ServiceRec* service);
int svcCreateSyncObject(__ServiceRec* service, void* info);
int svcQueryHybridMode(__ServiceRec* service, void* info);
int svcAllocPrimary(__ServiceRec* service, void* info);

// Answer CORE_ERR_FAILED.
CORE_STATUS svcQueryPageTableStatus(__ServiceRec* service, void* info);
CORE_STATUS svcPlayerCommand(__ServiceRec* service, void* info);

// Do nothing.
void __svcGetSurfaceByDrawableId(__ServiceRec* service, uint32_t drawable, void* info);
void svcGetMonitorInfo(void* device, void* info);
void svcGetDeviceIdentifier(__ServiceRec* service, void* info);
void svcSwapLocalVid(void* device, uint32_t flag);
void svcDestroySyncObject(__ServiceRec* service, void* info);
void svcGetDrawableShareData(__ServiceRec* service, void* info);

}  // extern "C"
