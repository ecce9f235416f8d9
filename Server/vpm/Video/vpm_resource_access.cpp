// CPU access to video resources and what the front end asks about them.
#include "Server/vpm/Video/vpm_chip_device.h"
#include "core/chip/rm_lock.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"

namespace {

// Lock flags of a direct mapping: a plain lock, with the request's
// read-only and no-wait bits.
constexpr uint8_t kDirectLock = MM_LOCK_L_SYNC;

bool validSub(const VPM_RESOURCE_V7Q* r, uint32_t sub) {
    return r && sub < r->rm.SubResourceCount && r->rm.pSubResourceInfo;
}

MM_ALLOCATION_V7Q* allocationOf(VPM_RESOURCE_V7Q* r, uint32_t sub) { return vpmSubResourceAllocation(&r->rm, sub); }

}  // namespace

MM_ALLOCATION_V7Q* vpmSubResourceAllocation(RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!r || sub >= r->SubResourceCount || !r->pSubResourceInfo) return nullptr;
    const uint32_t index = (r->pSubResourceInfo[sub].SubFlags & RM_SUB_ALLOCATION_MASK) >> RM_SUB_ALLOCATION_SHIFT;
    return index < r->AllocationCount ? &r->pAllocation[index] : nullptr;
}

VPM_SURFACE_INFO* vpmSurfaceInfo(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!r || !r->pVideoInfo || sub >= r->SubResourceCount) return nullptr;
    return reinterpret_cast<VPM_SURFACE_INFO*>(static_cast<uint8_t*>(r->pVideoInfo) + size_t(sub) * RM_VIDEO_INFO_SIZE);
}

VPM_SURFACE_INFO* vpmSurfaceInfo(VPM_RESOURCE_V7Q* r, uint32_t sub) {
    return r ? vpmSurfaceInfo(&r->rm, sub) : nullptr;
}

uint32_t CIL2Device9_v7q::Lock(VPM_LOCK_ARG* arg) {
    if (!arg || !validSub(arg->resource, arg->subResource)) return CORE_ERR_REFUSED;
    VPM_RESOURCE_V7Q* r = arg->resource;
    if (r->usage & VPM_USAGE_DIRECT_MAP) {
        MM_ALLOCATION_V7Q* a = allocationOf(r, arg->subResource);
        if (!a || !a->hAllocation) return CORE_ERR_REFUSED;
        cmFlush(service_, 0);
        // Nested locks share the first one's mapping: the kernel counts each
        // map, and only the last Unlock unmaps.
        if (a->LockCount == 0) {
            MMARG_LOCK lock{};
            lock.allocation = a->hAllocation;
            lock.flagsL = uint8_t(kDirectLock | (arg->lockFlags & (VPM_LOCK_READ_ONLY | VPM_LOCK_NO_WAIT)));
            const CORE_STATUS status = mmLock(service_, &lock);
            if (coreFailed(status)) return status;
            a->stateBits |= RM_ALLOC_STATE_MAPPED;
            a->pCpuAddress = reinterpret_cast<void*>(uintptr_t(lock.cpuAddress));
        }
        ++a->LockCount;
        arg->cpu = a->pCpuAddress;
        arg->pitch = r->rm.pSubResourceInfo[arg->subResource].RowPitch;
        return 0;
    }
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = &r->rm;
    lock.SubResource = arg->subResource;
    lock.AccessFlags = uint8_t(arg->lockFlags);
    lock.pAddress = &address;
    lock.pRowPitch = &arg->pitch;
    lock.pSlicePitch = &arg->slicePitch;
    const CORE_STATUS status = rmLock_v7q(server_, &lock);
    arg->cpu = coreFailed(status) ? nullptr : reinterpret_cast<void*>(uintptr_t(address));
    return status;
}

uint32_t CIL2Device9_v7q::Unlock(VPM_UNLOCK_ARG* arg) {
    if (!arg || !validSub(arg->resource, arg->subResource)) return CORE_ERR_REFUSED;
    VPM_RESOURCE_V7Q* r = arg->resource;
    // The same road back as Lock took.
    if (r->usage & VPM_USAGE_DIRECT_MAP) {
        MM_ALLOCATION_V7Q* a = allocationOf(r, arg->subResource);
        if (!a || a->LockCount == 0) return 0;
        if (a->LockCount > 1) {
            --a->LockCount;
            return 0;
        }
        __SvcAllocation* handle = a->hAllocation;
        MMARG_UNLOCK unlock{1, &handle};
        const CORE_STATUS status = mmUnlock(service_, &unlock);
        a->stateBits &= uint8_t(~RM_ALLOC_STATE_MAPPED);
        a->LockCount = 0;
        a->pCpuAddress = nullptr;
        return status;
    }
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = &r->rm;
    unlock.SubResource = arg->subResource;
    return rmUnlock_v7q(server_, &unlock);
}

uint32_t CIL2Device9_v7q::GetResourcePitch(VPM_RESOURCE_PITCH_ARG* arg) {
    if (!arg || !validSub(arg->resource, arg->subResource)) return CORE_ERR_REFUSED;
    const RM_RESOURCE_V7Q* shadow = arg->resource->rm.pShadow;
    arg->pitch = shadow && shadow->pSubResourceInfo ? shadow->pSubResourceInfo[0].RowPitch
                                                    : arg->resource->rm.pSubResourceInfo[arg->subResource].RowPitch;
    return 0;
}

uint32_t CIL2Device9_v7q::GetResourceInfo(VPM_RESOURCE_INFO_ARG* arg) {
    if (!arg || !validSub(arg->resource, arg->subResource)) return CORE_ERR_REFUSED;
    VPM_RESOURCE_V7Q* r = arg->resource;
    const RM_SUBRESOURCEINFO_V7Q& sub = r->rm.pSubResourceInfo[arg->subResource];
    const MM_ALLOCATION_V7Q* a = allocationOf(r, arg->subResource);
    const VPM_SURFACE_INFO* surface = vpmSurfaceInfo(r, arg->subResource);
    VPM_RESOURCE_INFO& info = arg->info;
    info.kernelHandle = a && a->hAllocation ? mmGetKMHandle(a->hAllocation) : 0;
    info.pitch = sub.RowPitch;
    info.depth = r->rm.Depth;
    info.width = r->rm.Width;
    info.height = r->rm.Height;
    info.bytesPerPixel = r->rm.Width ? sub.RowBytes / r->rm.Width : 0;
    info.surfaceIndex = surface ? surface->surfaceIndex : -1;
    info.noVideoCreate = (r->requestFlags & VPM_CREATE_NO_VIDEO_CREATE) ? 1 : 0;
    info.notKind2 = (r->usage & VPM_USAGE_VIDEO_KIND_2) ? 0 : 1;
    info.notCompressed = (r->usage & VPM_USAGE_COMPRESSED) ? 0 : 1;
    info.format = r->format;
    return r->format;
}

uint32_t CIL2Device9_v7q::SetSurfaceIndex(VPM_SURFACE_INDEX_ARG* arg) {
    // Only video surfaces keep a surface index.
    VPM_SURFACE_INFO* surface =
        arg && arg->subResource >= 0 ? vpmSurfaceInfo(arg->resource, uint32_t(arg->subResource)) : nullptr;
    if (!surface) return CORE_ERR_REFUSED;
    surface->surfaceIndex = arg->value;
    return 0;
}
