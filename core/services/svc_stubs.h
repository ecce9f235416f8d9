// Service operations that have no kernel behind them on this platform
// (display, present, page-table and player requests of other systems). Each
// answers as the callers expect and touches nothing.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"
#include "core/services/svc_service.h"

// A present request: what is shown, where, and how.
struct __SvcPresentInfoRec {
    uint32_t hSrcKernel;  // kernel handles of the source and the destination
    uint32_t hDstKernel;
    uint32_t screenWords[2];
    uint32_t width, height;
    const void* regionRects;  // the present region, when flagged
    uint32_t regionCount;
    uint32_t flags;  // SVC_PRESENT_*
    int32_t swapInterval;
    uint32_t monitorOverlap;
    const void* monitors;  // left, top, right, bottom per monitor
    uint32_t monitorCount;
};
enum : uint32_t {
    SVC_PRESENT_COPY = 0x1,
    SVC_PRESENT_FLIP = 0x4,
    SVC_PRESENT_SUBDEVICE = 0x20,
    SVC_PRESENT_REGION = 0x40,
};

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
