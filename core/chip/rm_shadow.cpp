// Companions of a resource: linear and tiled shadows, the single-sample
// pixel plane, the resolves that fill it, and the CPU copies between a
// texture and a buffer.
#include "core/chip/rm_shadow.h"

#include <algorithm>
#include <cstring>

#include "core/chip/blt3d.h"
#include "core/chip/blt_2d.h"
#include "core/chip/blt_cpu.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/rm_view.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kTagResource = coreTag("DVY0");
constexpr uint8_t kRequestOneSubresource = RM_CREATE_ONE_SUBRESOURCE;
constexpr uint8_t kRequestNoStencil = RM_CREATE_NO_STENCIL;

bool hasSubresource(const RM_RESOURCE_V7Q* r, uint32_t sub) {
    return r && r->pSubResourceInfo && sub < r->SubResourceCount;
}

// A zeroed record of the private size a resource of this description needs.
RM_RESOURCE_V7Q* newRecord(CIL2Server_v7q* server, const RMARG_CALC_V7Q& calc) {
    const uint32_t size = rmCalcPrivateResourceSize_v7q(server, &calc);
    void* memory = nullptr;
    if (!size || osAllocMem(size, kTagResource, &memory) != OS_OK || !memory) return nullptr;
    return static_cast<RM_RESOURCE_V7Q*>(memory);
}

RMARG_CALC_V7Q calcOf(const RM_RESOURCE_V7Q& r) {
    RMARG_CALC_V7Q calc{};
    calc.Flags = r.Flags;
    calc.Usage = r.Usage;
    calc.MiscFlags = r.MiscFlags;
    calc.SubResourceCount = r.SubResourceCount;
    calc.Depth = r.Depth;
    calc.Dimension = r.Dimension;
    calc.Format = r.Format;
    calc.bMultipleSubresources = r.SubResourceCount > 1 ? 1 : 0;
    return calc;
}

// Makes `child` from its description head; on failure the record is gone.
CORE_STATUS createChild(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, RM_RESOURCE_V7Q* child) {
    request->pResource = child;
    const CORE_STATUS status = rmCreateResource_v7q(server, request);
    if (coreFailed(status)) {
        rmDestroyResource_v7q(server, child);
        osFreeMem(child);
        request->pResource = nullptr;
    }
    return status;
}

bool hasStencilPart(const RM_RESOURCE_V7Q* r) {
    return (r->ppStencilResource && *r->ppStencilResource && *r->ppStencilResource != r) ||
           (r->Usage & RM_USAGE_PACKED_DS);
}
RM_RESOURCE_V7Q* stencilPlane(RM_RESOURCE_V7Q* r) {
    return r->ppStencilResource && *r->ppStencilResource ? *r->ppStencilResource : r;
}

CORE_STATUS cpuCopy(CIL2Server_v7q* server, const RMARG_BLT_V7Q& blt, uint32_t** cmd) {
    RMARG_BLT_V7Q prepared{};
    CORE_STATUS status = rmiPrepareCpuBlt_v7q(server, &prepared, &blt, cmd);
    if (coreFailed(status)) return status;
    status = blt.pSrc->Dimension == RESOURCE_DIMENSION_3D ? rmiVolCpuBlt_v7q(server, &prepared, cmd)
                                                          : rmiCpuBlt_v7q(server, &prepared, cmd);
    const CORE_STATUS endup = rmiEndupCpuBlt_v7q(server, &prepared, &blt, 1, cmd);
    return coreFailed(status) ? status : endup;
}

bool cpuAllowed(CIL2Server_v7q* server, const RMARG_BLT_V7Q& blt) {
    return rmiCanCpuBlt_v7q(server, &blt) && rmIsCpuVisible(blt.pSrc) && rmIsCpuVisible(blt.pDst) &&
           rmiNeedCpuBlt_v7q(server, &blt);
}

CORE_STATUS passes3D(CIL2Server_v7q* server, const RMARG_BLT_V7Q& blt, uint32_t** cmd, bool everySlice) {
    RMARG_BLT_V7Q prepared{};
    CORE_STATUS status = rmiPrepare3DBlt_v7q(server, &prepared, &blt, cmd);
    if (coreFailed(status)) return status;
    const int32_t slices = everySlice ? std::max(blt.dstBox.back - blt.dstBox.front, 1) : 1;
    for (int32_t k = 0; k < slices; ++k) {
        prepared.srcSlice = uint32_t(blt.srcBox.front + k);
        prepared.dstSlice = uint32_t(blt.dstBox.front + k);
        status = rmi3DBlt_v7q(server, &prepared, cmd);
        if (coreFailed(status)) return status;
    }
    const CORE_STATUS endup = rmiEndup3DBlt_v7q(server, &prepared, &blt, cmd);
    return coreFailed(status) ? status : endup;
}

// One plane's copy by the first engine that takes it.
CORE_STATUS copyPlane(CIL2Server_v7q* server, const RMARG_BLT_V7Q& blt, uint32_t** cmd, bool everySlice) {
    if (cpuAllowed(server, blt)) return cpuCopy(server, blt, cmd);
    if (rmiCan2dBlt_v7q(server, &blt) && !rmInSystemPool(blt.pDst)) {
        RMARG_BLT_V7Q copy = blt;
        return rmi2dBlt_v7q(server, &copy, cmd);
    }
    if (rmiCan3dBlt_v7q(server, &blt) && !rmInSystemPool(blt.pSrc) && !rmInSystemPool(blt.pDst))
        return passes3D(server, blt, cmd, everySlice);
    return cpuCopy(server, blt, cmd);
}

// The whole-resource copy the texture-buffer synchronisations make.
struct LockedPair {
    CIL2Server_v7q* server;
    RM_RESOURCE_V7Q* src;
    RM_RESOURCE_V7Q* dst;
    uint64_t srcAddress = 0, dstAddress = 0;
    bool srcLocked = false, dstLocked = false;

    CORE_STATUS lock() {
        CORE_STATUS status = lockOne(src, RM_LOCK_READ_ONLY, &srcAddress);
        if (coreFailed(status)) return status;
        srcLocked = true;
        status = lockOne(dst, RM_LOCK_WRITE, &dstAddress);
        if (coreFailed(status)) return status;
        dstLocked = true;
        return CORE_OK;
    }
    ~LockedPair() {
        if (dstLocked) unlockOne(dst, RM_LOCK_WRITE);
        if (srcLocked) unlockOne(src, RM_LOCK_READ_ONLY);
    }

    CORE_STATUS lockOne(RM_RESOURCE_V7Q* r, uint8_t access, uint64_t* address) {
        RMARG_LOCK_V7Q arg{};
        arg.pResource = r;
        arg.SubResource = 0;
        arg.AccessFlags = access;
        arg.ModeFlags = rmIsCpuVisible(r) ? RM_LOCK_MODE_DIRECT : 0;
        arg.pAddress = address;
        const CORE_STATUS status = rmLock_v7q(server, &arg);
        if (!coreFailed(status) && !*address) return CORE_ERR_FAILED;
        return status;
    }
    void unlockOne(RM_RESOURCE_V7Q* r, uint8_t access) {
        RMARG_UNLOCK_V7Q arg{};
        arg.pResource = r;
        arg.SubResource = 0;
        arg.AccessFlags = access;
        arg.ModeFlags = rmIsCpuVisible(r) ? RM_UNLOCK_MODE_DIRECT : 0;
        rmUnlock_v7q(server, &arg);
    }
};

// Moves bytes between the texture and the buffer in the direction asked.
struct Mover {
    uint8_t* texture;
    uint8_t* buffer;
    bool toBuffer;
    void move(uint64_t textureOffset, uint64_t bufferOffset, uint64_t bytes) const {
        if (toBuffer)
            std::memcpy(buffer + bufferOffset, texture + textureOffset, bytes);
        else
            std::memcpy(texture + textureOffset, buffer + bufferOffset, bytes);
    }
};

CORE_STATUS syncTextureAndBuffer(CIL2Server_v7q* server, RM_RESOURCE_V7Q* texture, RM_RESOURCE_V7Q* buffer,
                                 uint32_t offset, bool toBuffer) {
    if (!server || !texture || !buffer || !hasSubresource(texture, 0)) return CORE_ERR_FAILED;
    LockedPair locks{server, toBuffer ? texture : buffer, toBuffer ? buffer : texture};
    const CORE_STATUS status = locks.lock();
    if (coreFailed(status)) return status;
    uint8_t* tex = reinterpret_cast<uint8_t*>(uintptr_t(toBuffer ? locks.srcAddress : locks.dstAddress));
    uint8_t* buf = reinterpret_cast<uint8_t*>(uintptr_t(toBuffer ? locks.dstAddress : locks.srcAddress));
    if (offset >= buffer->Width) return CORE_OK;
    const Mover mover{tex, buf + offset, toBuffer};
    // Nothing goes past the buffer's end.
    const uint64_t room = buffer->Width - offset;
    const uint32_t bits = texture->BitCount;
    const RM_SUBRESOURCEINFO_V7Q& s0 = texture->pSubResourceInfo[0];
    const uint64_t rowBytes = uint64_t(texture->Width) * bits / 8;

    switch (texture->Dimension) {
    case RESOURCE_DIMENSION_2D: {
        if ((uint64_t(texture->Width) * bits) % 2048 == 0) {
            mover.move(0, 0, std::min(room, rowBytes * texture->Height));
            break;
        }
        const uint64_t texturePitch = uint64_t(s0.PitchInPixels) * bits / 8;
        for (uint32_t y = 0; y < texture->Height; ++y) {
            const uint64_t at = uint64_t(y) * s0.RowBytes;
            if (at >= room) break;
            mover.move(y * texturePitch, at, std::min(rowBytes, room - at));
        }
        break;
    }
    case RESOURCE_DIMENSION_2D_ARRAY: {
        if (bits != 8 && bits != 16 && bits != 32) break;
        const uint32_t pixel = bits / 8;
        const uint32_t mips = texture->MipLevels ? texture->MipLevels : 1;
        uint64_t at = 0;
        for (uint32_t slice = 0; slice < texture->ArraySize; ++slice) {
            const uint32_t index = slice * mips;
            if (!hasSubresource(texture, index)) break;
            const RM_SUBRESOURCEINFO_V7Q& s = texture->pSubResourceInfo[index];
            if (!s.pSliceInfo || !s.SliceCount) continue;
            const RM_SLICEINFO_V7Q& sl = s.pSliceInfo[0];
            for (uint32_t y = 0; y < s.Height; ++y) {
                for (uint32_t x = 0; x < s.Width; ++x, at += pixel) {
                    if (at + pixel > room) return CORE_OK;
                    const uint64_t t =
                        uint64_t(sl.SliceOffset) + rmiCalcAddrOffset_v7q(server, texture, &s, &sl, bits, x, y, 0);
                    mover.move(t, at, pixel);
                }
            }
        }
        break;
    }
    default: {
        if (bits != 8 && bits != 16 && bits != 32) break;
        const uint32_t pixel = bits / 8;
        uint64_t at = 0;
        for (uint32_t z = 0; z < s0.SliceCount && s0.pSliceInfo; ++z) {
            const RM_SLICEINFO_V7Q& sl = s0.pSliceInfo[z];
            for (uint32_t y = 0; y < s0.Height; ++y) {
                for (uint32_t x = 0; x < s0.Width; ++x, at += pixel) {
                    if (at + pixel > room) return CORE_OK;
                    const uint32_t t = rmiCal4KByteSwizzleOffset(
                        server, texture,
                        sl.SliceOffset + rmiCalcAddrOffset_v7q(server, texture, &s0, &sl, bits, x, y, 0));
                    mover.move(t, at, pixel);
                }
            }
        }
        break;
    }
    }
    return CORE_OK;
}

}  // namespace

extern "C" {

CORE_STATUS rmGetShadowResource_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t sync,
                                    uint32_t** cmd) {
    if (!server || !request || !request->pMasterResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* master = request->pMasterResource;
    const uint8_t flags = request->RequestFlags;
    RM_RESOURCE_V7Q** slot = (flags & RM_SHADOW_SECOND_SLOT_FLAGS) ? &master->pShadowEx : &master->pShadow;

    if (!*slot) {
        RM_RESOURCE_V7Q head{};
        std::memcpy(&head, master, RM_DESCRIPTION_HEAD_SIZE);
        head.pOwner = nullptr;
        head.Pool = RM_POOL_INTERNAL;
        if (master->Usage & RM_USAGE_SHARED_LAYOUT) head.ArraySize = master->SubResourceCount;
        if (flags & kRequestOneSubresource) head.MipLevels = head.SubResourceCount = 1;
        head.Flags = (master->Flags & (RM_FLAG_MULTISAMPLE | RM_FLAG_NONPOW2_MIPMAPPED)) |
                     uint64_t(request->ShadowKind & 3) << RM_FLAG_SHADOW_KIND_SHIFT;
        head.Usage = (flags & kRequestNoStencil)
                         ? RM_USAGE_PACKED_DS
                         : master->Usage & (RM_USAGE_DEPTH | RM_USAGE_STENCIL | RM_USAGE_PACKED_DS);
        if (master->Flags & RM_FLAG_VIDEO) head.Usage |= master->Usage & RM_USAGE_UNCOMPRESSED;
        if (rmInSystemPool(master)) {
            // System memory is read through the CPU cache: the shadow's cache mode 1.
            head.MiscFlags = (head.MiscFlags & ~(3ull << RM_MISC_CACHE_MODE_SHIFT)) | 1ull << RM_MISC_CACHE_MODE_SHIFT;
        }
        RM_RESOURCE_V7Q* shadow = newRecord(server, calcOf(head));
        if (!shadow) return CORE_ERR_OUT_OF_MEMORY;
        std::memcpy(shadow, &head, RM_DESCRIPTION_HEAD_SIZE);
        const CORE_STATUS status = createChild(server, request, shadow);
        if (coreFailed(status)) return status;
        shadow->pMaster = master;
        *slot = shadow;
    }
    RM_RESOURCE_V7Q* shadow = *slot;
    request->pResource = shadow;
    if (!sync) return CORE_OK;

    // The shadow is filled from the master on every synchronised request:
    // the master may have changed since the last one.
    const uint32_t sub = uint32_t(request->SyncSubresource);
    if (!hasSubresource(master, sub)) return CORE_ERR_FAILED;
    const RM_SUBRESOURCEINFO_V7Q& info = master->pSubResourceInfo[sub];
    RMARG_BLT_V7Q blt{};
    blt.pSrc = master;
    blt.pDst = shadow;
    blt.srcSubresource = sub;
    blt.dstSubresource = shadow->SubResourceCount == 1 ? 0 : sub;
    blt.subresourceCount = 1;
    blt.srcBox = CIL2_BOX{0, 0, int32_t(info.Width), int32_t(info.Height), 0, int32_t(info.Depth)};
    if (request->pBltArg) {
        const RMARG_BLT_V7Q* given = static_cast<const RMARG_BLT_V7Q*>(request->pBltArg);
        blt.srcBox.front = given->srcBox.front;
        blt.srcBox.back = given->srcBox.back;
    }
    blt.dstBox = blt.srcBox;
    blt.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    return rmiSyncShadowWithMasterResource_v7q(server, &blt, cmd);
}

CORE_STATUS rmiSyncShadowWithMasterResource_v7q(CIL2Server_v7q* server, RMARG_BLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pSrc || !arg->pDst) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    rmBltLeaveCaches(server, src, dst, cmd);

    RMARG_BLT_V7Q blt = *arg;
    blt.pathFlags |= RM_BLT_PATH_NO_SHADOW;

    if (src->Dimension == RESOURCE_DIMENSION_BUFFER && dst->Dimension == RESOURCE_DIMENSION_BUFFER) {
        RMARG_BUFFERBLT_V7Q buf{};
        buf.pSrc = src;
        buf.pDst = dst;
        buf.srcSubresource = blt.srcSubresource;
        buf.dstSubresource = blt.dstSubresource;
        buf.size = src->Width;
        return rmiCanBuf2dBlt_v7q(server, &buf) ? rmiBuf2dBlt_v7q(server, &buf, cmd)
                                                : rmiBufferCpuBlt_v7q(server, &buf, cmd);
    }

    CORE_STATUS status = copyPlane(server, blt, cmd, true);
    if (coreFailed(status)) return status;
    if (!hasStencilPart(src) || !hasStencilPart(dst)) return status;
    // The stencil planes follow the main ones.
    RMARG_BLT_V7Q stencil = blt;
    stencil.pSrc = stencilPlane(src);
    stencil.pDst = stencilPlane(dst);
    if (stencil.pSrc == src && stencil.pDst == dst) return status;
    return copyPlane(server, stencil, cmd, false);
}

CORE_STATUS rmGetPixelPlane_v7q(CIL2Server_v7q* server, RMARG_CREATERESOURCE_V7Q* request, uint32_t** /*cmd*/) {
    if (!server || !request || !request->pMasterResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* master = request->pMasterResource;
    if (!master->pPixelPlane) {
        RM_RESOURCE_V7Q head{};
        std::memcpy(&head, master, RM_DESCRIPTION_HEAD_SIZE);
        head.pOwner = nullptr;
        head.SampleCount = head.SampleQuality = 0;
        head.Flags &= ~(RM_FLAG_MULTISAMPLE | RM_FLAG_TILE_ALIGNED);
        if (master->Flags & RM_FLAG_VIDEO)
            head.Usage = (head.Usage & ~RM_USAGE_UNCOMPRESSED) | (master->Usage & RM_USAGE_UNCOMPRESSED);
        RM_RESOURCE_V7Q* plane = newRecord(server, calcOf(head));
        if (!plane) return CORE_ERR_OUT_OF_MEMORY;
        std::memcpy(plane, &head, RM_DESCRIPTION_HEAD_SIZE);
        RMARG_CREATERESOURCE_V7Q create{};
        const CORE_STATUS status = createChild(server, &create, plane);
        if (coreFailed(status)) return status;
        master->pPixelPlane = plane;
        plane->pMaster = master;
    }
    request->pResource = master->pPixelPlane;
    return CORE_OK;
}

CORE_STATUS rmiMsaaResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* source, RM_RESOURCE_V7Q* destination,
                                          uint32_t subresource, uint32_t** cmd) {
    if (!server || !hasSubresource(source, subresource) || !hasSubresource(destination, subresource))
        return CORE_ERR_FAILED;
    if (!rmInSystemPool(source))
        rmResourceCacheUsageSwitch_New(server, source, RM_CACHE_USAGE_SHADER_RESOURCE, 0, 0, cmd);
    if (!rmInSystemPool(destination))
        rmResourceCacheUsageSwitch_New(server, destination, RM_CACHE_USAGE_BLT, 0, 0, cmd);
    rmHandlePendingCaches(server, cmd, RM_USAGE_SWITCH_SWITCHED);
    const auto boxOf = [&](const RM_RESOURCE_V7Q* r) {
        const RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[subresource];
        return CIL2_BOX{0, 0, int32_t(s.Width), int32_t(s.Height), 0, 1};
    };
    const auto formatOf = [](const RM_RESOURCE_V7Q* r) {
        return (r->Flags & RM_FLAG_USE_MAPPED_FORMAT) ? rmGetHwSurfFormatMappedDstFormat_v7q(r->Format)
                                                      : uint32_t(r->Format);
    };
    RMARG_BLT_V7Q blt{};
    blt.pSrc = source;
    blt.pDst = destination;
    blt.srcSubresource = blt.dstSubresource = subresource;
    blt.subresourceCount = 1;
    blt.srcBox = boxOf(source);
    blt.dstBox = boxOf(destination);
    blt.sampleFlags = RM_BLT_SAMPLE_RESOLVE_SOURCE;
    blt.srcFormat = int32_t(formatOf(source));
    blt.dstFormat = formatOf(destination);
    rmi3DBlt_v7q(server, &blt, cmd);
    return CORE_OK;
}

CORE_STATUS rmiHwCompressResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                                uint32_t** cmd) {
    if (!server || !hasSubresource(resource, subresource)) return CORE_ERR_FAILED;
    const RM_SUBRESOURCEINFO_V7Q& s = resource->pSubResourceInfo[subresource];
    RMARG_BLT_V7Q blt{};
    blt.pSrc = blt.pDst = resource;
    blt.srcSubresource = blt.dstSubresource = subresource;
    blt.subresourceCount = 1;
    blt.srcBox = CIL2_BOX{0, 0, int32_t(s.Width), int32_t(s.Height), 0, int32_t(s.Depth)};
    blt.dstBox = blt.srcBox;
    blt.sampleFlags = RM_BLT_SAMPLE_COMPRESS_RESOLVE;
    return rmi2dBlt_v7q(server, &blt, cmd);
}

CORE_STATUS rmiResolveRtDsSubresource_v7q(CIL2Server_v7q* server, const RMARG_RESOLVE_V7Q* resolve,
                                          RM_RESOURCE_V7Q* destination, uint32_t** cmd) {
    if (!server || !resolve || !resolve->pResource) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* r = resolve->pResource;
    if (resolve->Flags & RM_RESOLVE_COMPRESSION)
        return rmiHwCompressResolveSubresource_v7q(server, r, resolve->SubResource, cmd);
    if (!(resolve->Flags & RM_RESOLVE_MULTISAMPLE)) return CORE_OK;
    if (!destination) {
        RMARG_CREATERESOURCE_V7Q request{};
        request.pMasterResource = r;
        const CORE_STATUS status = rmGetPixelPlane_v7q(server, &request, cmd);
        if (coreFailed(status)) return status;
        destination = request.pResource;
    }
    return rmiMsaaResolveSubresource_v7q(server, r, destination, resolve->SubResource, cmd);
}

CORE_STATUS rmResolveSubresource_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* resource, uint32_t subresource,
                                     RM_RESOURCE_V7Q* destination, uint32_t** cmd, MSAA_RESOLVE_ARG* /*msaa*/) {
    if (!server || !hasSubresource(resource, subresource)) return CORE_ERR_FAILED;
    RMARG_RESOLVE_V7Q resolve{};
    resolve.pResource = resource;
    resolve.SubResource = subresource;
    if (resource->MsaaMode != HW_MSAA_1X && resource->Dimension != RESOURCE_DIMENSION_3D) {
        RM_SUBRESOURCEINFO_V7Q& s = resource->pSubResourceInfo[subresource];
        // Resolved since the last write: the pixel plane is current.
        if (s.SubFlags & RM_SUB_RESOLVED) return CORE_OK;
        s.SubFlags |= RM_SUB_RESOLVED;
        // A draw into the target ends the mark.
        rmRememberBoundTargetMarks(server, resource);
        resolve.Flags = RM_RESOLVE_MULTISAMPLE;
    } else if (resource->HwCompressFormat != 0) {
        resolve.Flags = RM_RESOLVE_COMPRESSION;
    } else {
        return CORE_OK;
    }
    return rmiResolveRtDsSubresource_v7q(server, &resolve, destination, cmd);
}

CORE_STATUS rmCreateTextureFromBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* /*buffer*/, uint32_t size,
                                          uint32_t format, uint32_t rowBytes, uint32_t rows, uint32_t dimension,
                                          RM_RESOURCE_V7Q** out) {
    if (!server || !out) return CORE_ERR_FAILED;
    const uint32_t bits = format < HSF_FORMAT_COUNT ? BitCountTable[format] : 0;
    const uint64_t pitch = (uint64_t(rowBytes) + 255) & ~uint64_t(255);
    if (!bits || !pitch) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q head{};
    head.Depth = head.ArraySize = head.SubResourceCount = 1;
    const auto ceilDiv = [](uint64_t a, uint64_t b) { return (a + b - 1) / b; };
    switch (dimension) {
    case RESOURCE_DIMENSION_2D:
        head.Flags = RM_FLAG_KEEP_LINEAR;
        rows = uint32_t(ceilDiv(size, pitch));
        break;
    case RESOURCE_DIMENSION_3D:
        if (!rows) return CORE_ERR_FAILED;
        head.Depth = uint32_t(ceilDiv(size, pitch * rows));
        break;
    case RESOURCE_DIMENSION_2D_ARRAY:
        if (!rows) return CORE_ERR_FAILED;
        head.ArraySize = head.SubResourceCount = uint32_t(ceilDiv(size, pitch * rows));
        head.Flags = RM_FLAG_KEEP_LINEAR;
        break;
    default: return CORE_OK;  // no texture of that kind over a buffer
    }
    head.Dimension = _RESOURCE_DIMENSION(dimension);
    head.Width = uint32_t(ceilDiv(uint64_t(rowBytes) * 8, bits));
    head.Height = rows;
    head.Pool = RM_POOL_SYSTEM;
    head.MipLevels = 1;
    head.BitCount = bits;
    head.Format = Hw_Surf_Format(format);
    RM_RESOURCE_V7Q* texture = newRecord(server, calcOf(head));
    if (!texture) return CORE_ERR_OUT_OF_MEMORY;
    std::memcpy(texture, &head, sizeof head);
    RMARG_CREATERESOURCE_V7Q create{};
    const CORE_STATUS status = createChild(server, &create, texture);
    if (!coreFailed(status)) *out = texture;
    return status;
}

CORE_STATUS rmSyncTextureToBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* texture, RM_RESOURCE_V7Q* buffer,
                                      uint32_t offset, uint32_t** /*cmd*/) {
    return syncTextureAndBuffer(server, texture, buffer, offset, true);
}

CORE_STATUS rmSyncTextureFromBuffer_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* buffer, RM_RESOURCE_V7Q* texture,
                                        uint32_t offset, uint32_t** /*cmd*/) {
    return syncTextureAndBuffer(server, texture, buffer, offset, false);
}

}  // extern "C"

extern "C" CORE_STATUS rmiGetLinearShadow_v7q(CIL2Server_v7q* server, RM_RESOURCE_V7Q* master, uint32_t sub,
                                              uint32_t sync, uint32_t** cmd, RM_RESOURCE_V7Q** out) {
    return rmGetShadowOfKind(server, master, sub, RM_SHADOW_KIND_LINEAR, 0, sync, cmd, out);
}

CORE_STATUS rmGetShadowOfKind(CIL2Server_v7q* server, RM_RESOURCE_V7Q* master, uint32_t sub, uint32_t kind,
                              uint8_t flags, uint32_t sync, uint32_t** cmd, RM_RESOURCE_V7Q** out) {
    RMARG_CREATERESOURCE_V7Q req{};
    req.pMasterResource = master;
    req.SyncSubresource = sub;
    req.ShadowKind = kind;
    req.RequestFlags = flags;
    const CORE_STATUS st = rmGetShadowResource_v7q(server, &req, sync, cmd);
    if (coreFailed(st)) return st;
    if (!req.pResource) return CORE_ERR_FAILED;
    *out = req.pResource;
    return CORE_OK;
}
