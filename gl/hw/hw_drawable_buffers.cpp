// Drawable buffers on the GPU: one resource (two for a colour pair) with its
// render-target (or depth-stencil) and shader-resource views, made over the
// loader's buffer when the drawable layer names one.
#include "gl/context/hw_drawable_buffers.h"

#include <cstdlib>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/chip/mm_chip.h"
#include "core/services/os.h"
#include "core/services/svc_resource.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_drawable_buffers.h"

namespace {

// Drawable buffers are placed in the drawable class's memory pool.
constexpr uint32_t kDrawablePool = 2;
constexpr uint64_t kColorUsage = RM_USAGE_RENDER_TARGET | RM_USAGE_SHADER_RESOURCE;
constexpr uint64_t kDepthUsage = RM_USAGE_DEPTH | RM_USAGE_SHADER_RESOURCE;
constexpr uint64_t kStencilUsage = RM_USAGE_STENCIL;
// Buffers the display or another process reads keep linear rows.
constexpr uint64_t kSharedUsage = RM_USAGE_PREFER_LINEAR;
constexpr uint32_t kResourceTag = coreTag("DVY0");

// What one resource of a buffer is made of.
struct SurfaceDesc {
    _RESOURCE_DIMENSION dimension = RESOURCE_DIMENSION_2D;
    uint32_t width = 1, height = 1;
    uint32_t levels = 1, faces = 1;
    uint32_t samples = 0;
    uint64_t usage = kColorUsage;
    Hw_Surf_Format format = HSF_UNKNOWN;
    int32_t owner = 0;
};

struct SharedOpen {
    __SvcOpenResourceRec rec{};
    __SvcAllocation* allocation = nullptr;
};

void freeView(RM_VIEW_V7Q*& view) {
    osFreeMem(view);
    view = nullptr;
}

void freeResource(CIL2Server_v7q* server, RM_RESOURCE_V7Q*& resource) {
    if (!resource) return;
    rmDestroyResource_v7q(server, resource);
    osFreeMem(resource);
    resource = nullptr;
}

RM_RESOURCE_V7Q* makeResource(CIL2Server_v7q* server, const SurfaceDesc& d, const SharedOpen* shared) {
    RMARG_CALC_V7Q calc{};
    calc.Flags = shared ? uint64_t(RM_FLAG_IMPORTED) : 0;
    calc.Usage = d.usage;
    calc.SubResourceCount = d.faces * d.levels;
    calc.Depth = 1;
    calc.Dimension = d.dimension;
    calc.Format = d.format;
    calc.bMultipleSubresources = calc.SubResourceCount > 1;
    const uint32_t bytes = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* memory = nullptr;
    if (bytes == 0 || osAllocMem(bytes, kResourceTag, &memory) != OS_OK || !memory) return nullptr;
    auto* r = static_cast<RM_RESOURCE_V7Q*>(memory);
    r->Pool = kDrawablePool;
    r->Dimension = d.dimension;
    r->Width = d.width;
    r->Height = d.height;
    r->Depth = 1;
    r->MipLevels = d.levels;
    r->ArraySize = d.faces;
    r->SubResourceCount = d.faces * d.levels;
    r->SampleCount = d.samples ? d.samples : 1;
    r->ClientWord = uint32_t(d.owner);
    r->Flags = calc.Flags | (d.samples > 1 ? uint64_t(RM_FLAG_MULTISAMPLE) : 0);
    r->Usage = d.usage;
    r->Format = d.format;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    MM_ALLOCATION_V7Q described{};
    RM_IMPORTED_ALLOCATION_V7Q import{};
    if (shared) {
        described.desc = *shared->rec.info->desc;
        import = {shared->allocation, &described};
        create.ImportCount = 1;
        create.pImports = &import;
    }
    if (rmCreateResource_v7q(server, &create) != CORE_OK) {
        freeResource(server, r);
        return nullptr;
    }
    return r;
}

using ViewMaker = CORE_STATUS (*)(CIL2Server_v7q*, RM_CREATEVIEW_ARG_V7Q*);

RM_VIEW_V7Q* makeView(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t bytes, ViewMaker make, uint32_t dimension,
                      uint32_t firstSubresource, uint32_t mips, uint32_t slices) {
    void* memory = nullptr;
    if (osAllocMem(bytes, kResourceTag, &memory) != OS_OK || !memory) return nullptr;
    auto* v = static_cast<RM_VIEW_V7Q*>(memory);
    v->pResource = r;
    v->ViewDimension = dimension;
    v->FirstSubresource = firstSubresource;
    v->MipCount = mips;
    v->ArrayCount = slices;
    v->Format = r->Format;
    RM_CREATEVIEW_ARG_V7Q arg{};
    arg.pView = v;
    if (make(server, &arg) != CORE_OK) freeView(v);
    return v;
}

RM_VIEW_V7Q* renderTargetView(CIL2Server_v7q* s, RM_RESOURCE_V7Q* r, uint32_t subresource = 0) {
    return makeView(s, r, rmCalcPrivateRenderTargetViewSize_v7q(), rmCreateRenderTargetView_v7q, RESOURCE_DIMENSION_2D,
                    subresource, 1, 1);
}

RM_VIEW_V7Q* depthStencilView(CIL2Server_v7q* s, RM_RESOURCE_V7Q* r) {
    return makeView(s, r, rmCalcPrivateDepthStencilViewSize_v7q(), rmCreateDepthStencilView_v7q, RESOURCE_DIMENSION_2D,
                    0, 1, 1);
}

RM_VIEW_V7Q* shaderResourceView(CIL2Server_v7q* s, RM_RESOURCE_V7Q* r, uint32_t dimension) {
    return makeView(s, r, rmCalcPrivateShaderResourceViewSize_v7q(), rmCreateShaderResourceView_v7q, dimension, 0,
                    r->MipLevels, dimension == RESOURCE_DIMENSION_CUBE ? 1 : r->ArraySize);
}

// No hardware context of the device may keep a view of the buffer once it
// is gone.
void forgetViews(const GLDevice* device, const HwDrawableResources* set) {
    std::vector<RM_VIEW_V7Q*> views{set->renderTarget, set->shaderResource, set->secondRenderTarget,
                                    set->secondShaderResource};
    if (set->faceLevelViews)
        views.insert(views.end(), set->faceLevelViews, set->faceLevelViews + set->faceCount * set->levelCount);
    hwfboForgetViews(device, views.data(), uint32_t(views.size()));
}

void freeResources(HwPart* part, HwDrawableResources* set) {
    if (!set) return;
    CIL2Server_v7q* server = &part->server;
    forgetViews(part->device, set);
    if (set->faceLevelViews) {
        for (uint32_t i = 0; i < set->faceCount * set->levelCount; ++i) freeView(set->faceLevelViews[i]);
        free(set->faceLevelViews);
        set->renderTarget = nullptr;  // the last of the array
    }
    freeView(set->renderTarget);
    freeView(set->shaderResource);
    freeView(set->secondRenderTarget);
    freeView(set->secondShaderResource);
    freeResource(server, set->resource);
    freeResource(server, set->second);
    if (set->sharedAllocation) mmCloseSharedAllocation(set->sharedAllocation);
    free(set);
}

_RESOURCE_DIMENSION dimensionOfTextureKind(uint16_t kind) {
    switch (kind) {
    case kHwTextureKind3D: return RESOURCE_DIMENSION_3D;
    case kHwTextureKindCube: return RESOURCE_DIMENSION_CUBE;
    default: return RESOURCE_DIMENSION_2D;
    }
}

// Opens the loader's buffer of a request; false when it is not this
// device's.
bool openShared(__ServiceRec* service, uint32_t name, SharedOpen* open) {
    open->rec.hKernel = name;
    if (svcOpenResource(service, &open->rec) != CORE_OK) return false;
    open->allocation = mmOpenSharedAllocation(service, open->rec.info->hKernel);
    if (!open->allocation) {
        svcFreeOpenResourceInfo(service, open->rec.info);
        return false;
    }
    return true;
}

// Builds the resources of a request; null on failure (nothing left).
HwDrawableResources* build(HwPart* part, const HwDrawableBufferRequest& q, int32_t owner) {
    CIL2Server_v7q* server = &part->server;
    auto* set = static_cast<HwDrawableResources*>(calloc(1, sizeof(HwDrawableResources)));
    if (!set) return nullptr;
    set->device = q.device;
    const DrawableBuffer& b = *q.buffer;
    SurfaceDesc d;
    d.width = uint32_t(b.width > 0 ? b.width : 1);
    d.height = uint32_t(b.height > 0 ? b.height : 1);
    d.samples = q.sampleBuffers && q.samples >= 2 ? q.samples : 0;
    d.format = hwDrawableSurfaceFormat(b.formatIndex);
    d.owner = owner;
    SharedOpen open;
    const SharedOpen* shared = nullptr;
    if (q.loaderName && q.kind != kHwBufferDepth && q.kind != kHwBufferStencil && q.kind != kHwBufferColorPair) {
        if (!openShared(part->service, q.loaderName, &open)) {
            free(set);
            return nullptr;
        }
        set->sharedAllocation = open.allocation;
        shared = &open;
    }
    bool ok = false;
    switch (q.kind) {
    case kHwBufferPrimaryColor:
    case kHwBufferColor:
    case kHwBufferColorPair:
        if (q.display) d.usage |= kSharedUsage;
        set->resource = makeResource(server, d, shared);
        ok = set->resource && (set->renderTarget = renderTargetView(server, set->resource)) &&
             (set->shaderResource = shaderResourceView(server, set->resource, RESOURCE_DIMENSION_2D));
        if (ok && q.kind == kHwBufferColorPair) {
            set->second = makeResource(server, d, nullptr);
            ok = set->second && (set->secondRenderTarget = renderTargetView(server, set->second)) &&
                 (set->secondShaderResource = shaderResourceView(server, set->second, RESOURCE_DIMENSION_2D));
        }
        break;
    case kHwBufferDepth:
        d.usage = kDepthUsage;
        set->resource = makeResource(server, d, nullptr);
        ok = set->resource && (set->renderTarget = depthStencilView(server, set->resource)) &&
             (set->shaderResource = shaderResourceView(server, set->resource, RESOURCE_DIMENSION_2D));
        break;
    case kHwBufferStencil:
        d.usage = kStencilUsage;
        set->resource = makeResource(server, d, nullptr);
        ok = set->resource && (set->renderTarget = depthStencilView(server, set->resource));
        break;
    case kHwBufferTextureColor: {
        d.dimension = dimensionOfTextureKind(q.textureKind);
        d.levels = q.levelCount ? q.levelCount : 1;
        d.faces = q.textureKind == kHwTextureKindCube ? 6 : 1;
        set->resource = makeResource(server, d, shared);
        set->levelCount = d.levels;
        set->faceCount = d.faces;
        set->faceLevelViews = static_cast<RM_VIEW_V7Q**>(calloc(d.faces * d.levels, sizeof(RM_VIEW_V7Q*)));
        ok = set->resource && set->faceLevelViews;
        for (uint32_t f = 0; ok && f < d.faces; ++f)
            for (uint32_t l = 0; ok && l < d.levels; ++l) {
                RM_VIEW_V7Q* v = renderTargetView(server, set->resource, f * d.levels + l);
                set->faceLevelViews[f * d.levels + l] = v;
                ok = v != nullptr;
            }
        ok = ok && (set->shaderResource = shaderResourceView(server, set->resource, d.dimension));
        break;
    }
    default: break;
    }
    if (shared) svcFreeOpenResourceInfo(part->service, open.rec.info);
    if (!ok) {
        freeResources(part, set);
        return nullptr;
    }
    return set;
}

class DeviceLock {
public:
    explicit DeviceLock(GLDevice* device) : hw_(device ? device->hw : nullptr) {
        if (hw_) pthread_mutex_lock(&hw_->deviceLock.mutex);
    }
    ~DeviceLock() {
        if (hw_) pthread_mutex_unlock(&hw_->deviceLock.mutex);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    GLDeviceHw* hw_;
};

bool makesResources(uint32_t kind) {
    switch (kind) {
    case kHwBufferPrimaryColor:
    case kHwBufferColor:
    case kHwBufferDepth:
    case kHwBufferStencil:
    case kHwBufferTextureColor:
    case kHwBufferColorPair: return true;
    default: return false;
    }
}

}  // namespace

HwPart* hwDrawablePart(GLDevice* device) {
    return device && device->hw && device->hw->part.serverUp ? &device->hw->part : nullptr;
}

int hwCreateDrawableBuffers(GLContext*, HwDrawableBufferRequest* request, int32_t* owner) {
    if (!request || !request->buffer) return 0;
    if (!makesResources(request->kind)) return 1;
    HwPart* part = hwDrawablePart(request->device);
    if (!part) return 0;
    DeviceLock lock(request->device);
    HwDrawableResources* set = build(part, *request, owner ? *owner : 0);
    hwFlushAndWaitIdle(part);
    if (!set) return 0;
    request->buffer->resources = set;
    return 1;
}

void hwDestroyDrawableBuffers(GLContext*, const HwDrawableBufferRelease* release) {
    if (!release || !release->buffer || !release->buffer->resources) return;
    HwPart* part = hwDrawablePart(release->device);
    if (!part) return;
    DeviceLock lock(release->device);
    HwDrawableResources* resources = release->buffer->resources;
    release->buffer->resources = nullptr;
    if (resources->textureHolds > 0) {
        // A texture still samples it: it goes with the texture's let-go.
        resources->released = 1;
        return;
    }
    freeResources(part, resources);
}

void hwDrawableResourcesHold(HwDrawableResources* resources) {
    if (!resources) return;
    DeviceLock lock(resources->device);
    ++resources->textureHolds;
}

void hwDrawableResourcesDrop(HwDrawableResources* resources) {
    if (!resources) return;
    GLDevice* device = resources->device;
    DeviceLock lock(device);
    if (resources->textureHolds > 0) --resources->textureHolds;
    if (resources->textureHolds > 0 || !resources->released) return;
    if (HwPart* part = hwDrawablePart(device)) freeResources(part, resources);
}

int hwCreateDrawableSurface(GLDevice* device, int32_t width, int32_t height, uint32_t formatIndex, uint32_t,
                            RM_RESOURCE_V7Q** out) {
    HwPart* part = hwDrawablePart(device);
    if (!part || !out || width <= 0 || height <= 0) return 0;
    SurfaceDesc d;
    d.width = uint32_t(width);
    d.height = uint32_t(height);
    d.format = hwDrawableSurfaceFormat(formatIndex);
    *out = makeResource(&part->server, d, nullptr);
    return *out ? 1 : 0;
}

int hwDestroyDrawableSurface(GLDevice* device, RM_RESOURCE_V7Q* surface) {
    HwPart* part = hwDrawablePart(device);
    if (!part || !surface) return 0;
    freeResource(&part->server, surface);
    return 1;
}

bool hwDrawableOwnsView(const HwDrawableResources* set, const RM_VIEW_V7Q* view) {
    if (!set || !view) return false;
    if (view == set->renderTarget || view == set->shaderResource || view == set->secondRenderTarget ||
        view == set->secondShaderResource)
        return true;
    if (set->faceLevelViews)
        for (uint32_t i = 0; i < set->faceCount * set->levelCount; ++i)
            if (set->faceLevelViews[i] == view) return true;
    return false;
}
