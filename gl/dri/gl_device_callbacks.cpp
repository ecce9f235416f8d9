// Device callbacks of a GL device: hardware contexts, their bindings and
// limits come from the hardware context; drawables get the drawable
// operations, and the pixel format callbacks that nothing in the driver
// calls answer as having nothing; the page-table callback hands the map
// request to the core services.
#include "gl/dri/gl_device_callbacks.h"

#include "core/services/svc_stubs.h"

#include "gl/dri/context_caps.h"
#include "gl/hw/drawable_ops.h"
#include "gl/context/format_remap.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/dri/format_remap.h"
#include "gl/dri/hw_context.h"

namespace {

int freeObject(GLDevice* device, uint32_t, void* binding) {
    hwctxFreeDeviceObject(device, static_cast<HwContextBinding*>(binding));
    return 1;
}

int createHwContext(GLDevice*, GLContext* context) { return hwctxCreateAndFillHooks(context); }

int initDrawableOps(GLDevice*, void* drawable) { return drawableInitOps(static_cast<DrawableRecord*>(drawable), 0); }

int buildPixelFormats(GLDevice*, uint32_t) { return 0; }

int returnTrue() { return 1; }

int getPixelFormats(GLDevice*, uint32_t, int32_t, uint32_t, void*, int32_t) { return 0; }

int getDefaultPixelFormat(uint32_t, uint32_t, uint32_t, void*) { return 0; }

int unmapPageTable(GLDevice* device) {
    GLDeviceHw* hw = device ? device->hw : nullptr;
    if (!hw || !hw->gpuContext) return 0;
    return svcMapUnmapPageTable(hw->gpuContext, hw->pageTableRequest, 1);
}

uint32_t mapFormatIndex(uint32_t index) { return devMapFormatIndex(index); }

uint32_t mapRenderFormat(GLContext* context, void* part, uint32_t index) {
    return devMapRenderFormat(context, static_cast<HwPart*>(part), index);
}

}  // namespace

GLDeviceCallbacks devDefaultCallbacks() {
    return GLDeviceCallbacks{freeObject,        createHwContext, initDrawableOps, devFillLimits,         devSampleCaps,
                             buildPixelFormats, returnTrue,      getPixelFormats, getDefaultPixelFormat, unmapPageTable,
                             mapFormatIndex,    mapRenderFormat};
}
