// The overlay device and the overlay surface fifo.
#include "Server/vpm/Video/vpm_overlay.h"

#include <new>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"

CIL2OverlayDevice9_v7q* NewCIL2OverlayDevice9_v7q(void) { return new (std::nothrow) CIL2OverlayDevice9_v7q; }

namespace {

// Formats the overlay shows as they are; with always-convert only the
// packed 4:2:2 ones.
bool showsAsItIs(uint32_t format, bool alwaysConvert) {
    switch (format) {
    case HSF_YUYV:
    case HSF_R8G8_B8G8_UNORM:
    case HSF_G8R8_G8B8_UNORM: return true;
    case HSF_R10G10B10A2_UNORM:
    case HSF_B10G10R10A2_UNORM:
    case HSF_B8G8R8A8_UNORM:
    case HSF_B8G8R8X8_UNORM: return !alwaysConvert;
    default: return false;
    }
}

uint32_t roundUp256(uint32_t v) { return (v + 255) & ~255u; }

}  // namespace

uint32_t OverlayGetResource(VPM_OVERLAY_FIFO* fifo, RM_RESOURCE_V7Q** out) {
    if (fifo->count == 0) {
        vpmi9_DebugPrintf("overlay getResource from poll fail!\n");
        *out = nullptr;
        return 0;
    }
    *out = fifo->entries[fifo->head];
    fifo->entries[fifo->head] = nullptr;
    fifo->head = (fifo->head + 1) % VPM_OVERLAY_SURFACES;
    --fifo->count;
    return 1;
}

uint32_t OverlayPutResource(VPM_OVERLAY_FIFO* fifo, RM_RESOURCE_V7Q* resource) {
    if (fifo->count > 2) {
        vpmi9_DebugPrintf("overlay put to fifo error.\n");
        return 0;
    }
    fifo->entries[(fifo->head + fifo->count) % VPM_OVERLAY_SURFACES] = resource;
    ++fifo->count;
    return 1;
}

void OverlayReleasePrevious(CIL2Server_v7q* server, VPM_OVERLAY_FIFO* fifo) {
    if (fifo->releaseState && fifo->previous) {
        vpmi9_DestroyTempResource_v7q(server, fifo->previous);
        fifo->previous = nullptr;
        fifo->releaseState = VPM_OVERLAY_RELEASE_NONE;
        return;
    }
    fifo->releaseState = fifo->previous ? VPM_OVERLAY_RELEASE_MARKED : VPM_OVERLAY_RELEASE_NONE;
}

void OverlayDrain(CIL2Server_v7q* server, VPM_OVERLAY_FIFO* fifo) {
    for (uint32_t i = 0; i < VPM_OVERLAY_SURFACES; ++i) {
        RM_RESOURCE_V7Q* surface = nullptr;
        if (OverlayGetResource(fifo, &surface) && surface != fifo->current)
            vpmi9_DestroyTempResource_v7q(server, surface);
    }
    if (fifo->previous && fifo->previous != fifo->current) {
        fifo->releaseState = VPM_OVERLAY_RELEASE;
        OverlayReleasePrevious(server, fifo);
    }
    fifo->previous = fifo->current;
    fifo->active = 0;
    fifo->current = nullptr;
}

void OverlayDrainIfActive(CIL2Server_v7q* server, VPM_OVERLAY_FIFO* fifo) {
    if (fifo->active) OverlayDrain(server, fifo);
}

uint32_t OverlayPresent(VPM_OVERLAY_FIFO* fifo, CIL2Server_v7q* server, RM_RESOURCE_V7Q* source, uint32_t subResource,
                        VPM_OVERLAY_PRESENT* present) {
    const int32_t* s = present->srcRect;
    const int32_t* d = present->dstRect;
    const uint32_t w = uint32_t(d[2] - d[0]), h = uint32_t(d[3] - d[1]);
    const uint32_t sw = uint32_t(s[2] - s[0]), sh = uint32_t(s[3] - s[1]);
    const bool scaling = w < sw || h < sh;
    const bool rotated = fifo->rotation > 1;
    uint32_t format = HSF_YUYV;
    if (showsAsItIs(source->Format, (fifo->flags & VPM_OVERLAY_ALWAYS_CONVERT) != 0)) {
        format = source->Format;
        if (!rotated && !scaling && !(present->sourceFlags & 4)) return 0;
    }
    const bool swaps = fifo->rotation == 2 || fifo->rotation == 4;
    uint32_t tw = roundUp256(w > sw ? w : sw), th = roundUp256(h > sh ? h : sh);
    if (swaps) {
        const uint32_t t = tw;
        tw = th;
        th = t;
    }
    if (fifo->filled && fifo->count) {
        const RM_RESOURCE_V7Q* head = fifo->entries[fifo->head];
        const uint32_t needW = scaling ? tw : sw, needH = scaling ? th : sh;
        if (head->Width < needW || head->Height < needH || head->Format != format) {
            OverlayDrain(server, fifo);
            fifo->filled = 0;
        }
    }
    if (!fifo->filled || fifo->count == 0) {
        for (uint32_t i = 0; i < VPM_OVERLAY_SURFACES && fifo->count < VPM_OVERLAY_SURFACES; ++i) {
            RM_RESOURCE_V7Q* surface = nullptr;
            VPP_TEMP_RESOURCE_ARG arg{};
            arg.format = format;
            arg.subResourceCount = 1;
            arg.width = tw;
            arg.height = th;
            arg.out = &surface;
            if (const uint32_t status = vpmi9_CreateTempResource_v7q(server, &arg)) return status;
            if (!OverlayPutResource(fifo, surface)) vpmi9_DestroyTempResource_v7q(server, surface);
        }
        fifo->filled = 1;
    }
    RM_RESOURCE_V7Q* surface = nullptr;
    if (!OverlayGetResource(fifo, &surface)) return 0x80000008;
    VPP_BLT_REQUEST blt{};
    blt.srcResource = source;
    blt.srcSubResource = subResource;
    blt.dstResource = surface;
    for (uint32_t k = 0; k < 4; ++k) blt.srcRect[k] = s[k];
    if (scaling) {
        for (uint32_t k = 0; k < 4; ++k) blt.dstRect[k] = d[k];
    } else {
        blt.dstRect[2] = int32_t(sw);
        blt.dstRect[3] = int32_t(sh);
    }
    blt.rotation = swaps ? 0 : int32_t(fifo->rotation);
    const uint32_t status = vpm9_Blt_v7q(server, &blt);
    OverlayPutResource(fifo, surface);
    if (fifo->current != surface) fifo->current = surface;
    fifo->active = 1;
    OverlayReleasePrevious(server, fifo);
    if (status == 0) {
        const MM_ALLOCATION_V7Q* allocation = vpmSubResourceAllocation(surface, 0);
        present->handle = allocation ? allocation->hAllocation : nullptr;
        if (scaling) {
            present->dstRect[0] = present->dstRect[1] = 0;
            present->dstRect[2] = int32_t(w);
            present->dstRect[3] = int32_t(h);
        }
    }
    return status;
}
