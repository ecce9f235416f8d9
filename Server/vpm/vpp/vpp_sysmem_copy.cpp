// The CPU copy that brings a system-memory source into video memory before
// the VPP reads it.
#include <algorithm>

#include "Server/vpm/common/qv_memory.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "core/chip/rm_lock.h"

namespace {

struct Mapping {
    uint8_t* cpu = nullptr;
    uint32_t pitch = 0;
};

CORE_STATUS mapSubresource(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t sub, uint8_t access, Mapping* out) {
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = r;
    lock.SubResource = sub;
    lock.AccessFlags = access;
    lock.pAddress = &address;
    lock.pRowPitch = &out->pitch;
    const CORE_STATUS status = rmLock_v7q(server, &lock);
    out->cpu = reinterpret_cast<uint8_t*>(uintptr_t(address));
    return status;
}

void unmapSubresource(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t sub) {
    RMARG_UNLOCK_V7Q unlock{};
    unlock.pResource = r;
    unlock.SubResource = sub;
    rmUnlock_v7q(server, &unlock);
}

}  // namespace

uint32_t vpmi9_CPUSysMemtoSurface(CIL2Server_v7q* server, RM_RESOURCE_V7Q* src, uint32_t srcSub, RM_RESOURCE_V7Q* dst,
                                  uint32_t dstSub) {
    if (!src || !dst || src->Format != dst->Format || vppTiled(src) || vppTiled(dst) || src->Width != dst->Width ||
        src->Height != dst->Height) {
        vpmi9_DebugPrintf(":VPP:e:vpmi9_CPUSysMemtoSurface: function parameter error.\n");
        return VPP_ERR_FAILED;
    }
    Mapping from, to;
    CORE_STATUS status = mapSubresource(server, src, srcSub, RM_LOCK_READ_ONLY, &from);
    if (coreFailed(status)) return status;
    status = mapSubresource(server, dst, dstSub, RM_LOCK_WRITE, &to);
    if (coreFailed(status)) {
        unmapSubresource(server, src, srcSub);
        return status;
    }
    // The 4:2:0 chroma rows follow the luma rows at the same pitch.
    const uint32_t rows = vppIs420(src->Format) ? src->Height * 3 / 2 : src->Height;
    const uint32_t bytes = std::min(from.pitch, to.pitch);
    for (uint32_t row = 0; row < rows; ++row)
        memory_copy(to.cpu + size_t(row) * to.pitch, from.cpu + size_t(row) * from.pitch, bytes);
    unmapSubresource(server, dst, dstSub);
    unmapSubresource(server, src, srcSub);
    return status;
}
