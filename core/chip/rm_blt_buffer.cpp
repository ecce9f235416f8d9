// Buffer copies of the blit front end: the choice between external-fence
// writes, the 2D engine and the CPU, and the UAV structure-counter copy.
#include <algorithm>
#include <cstring>

#include "core/chip/blt_2d.h"
#include "core/chip/blt_cpu.h"
#include "core/chip/compute_context.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/chip/hwm_extfence.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_shadow.h"
#include "core/chip/rm_view.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

bool tiledStructured(const RM_RESOURCE_V7Q* r) { return rmIsTiled(r) && (r->Flags & RM_FLAG_STRUCTURED); }

// Both buffers live where the CPU reaches them as fast as the GPU would.
bool systemMemoryPair(const RM_RESOURCE_V7Q* s, const RM_RESOURCE_V7Q* d) {
    return (rmInSystemPool(s) && rmInSystemPool(d)) || (rmCpuFastPlacement(s) && rmInSystemPool(d)) ||
           (rmCpuFastPlacement(d) && rmInSystemPool(s)) || (rmIsCpuVisible(s) && rmInSystemPool(d));
}

bool buf2dPossible(CIL2Server_v7q* server, const RMARG_BUFFERBLT_V7Q* a) {
    const RM_RESOURCE_V7Q* s = a->pSrc;
    const RM_RESOURCE_V7Q* d = a->pDst;
    if (tiledStructured(s) != tiledStructured(d)) return false;
    if (s->Format != d->Format) return false;
    if (((s->Usage | d->Usage) & (RM_USAGE_NO_CPU_VISIBLE | RM_USAGE_HEAD_AS_PRIVATE_DATA)) || a->gpuOnly) return true;
    if (server->options.UseCPUBlt && !hwFormatIsTwoPlane(s->Format)) return false;
    return !systemMemoryPair(s, d);
}

void destroyShadow(CIL2Server_v7q* server, RM_RESOURCE_V7Q* master, RM_RESOURCE_V7Q* shadow) {
    rmDestroyResource_v7q(server, shadow);
    osFreeMem(shadow);
    if (master->pShadow == shadow) master->pShadow = nullptr;
}

// The immediate stores ordered behind the destination's earlier users and
// ahead of its later ones.
struct ExFenceSync {
    HWM_SYNC_FENCE_V7Q fence{};
    ExFenceSync(CIL2Server_v7q* server, RM_RESOURCE_V7Q* r, uint32_t** pos) {
        rmResourceCacheUsageSwitch(server, r, RM_CACHE_USAGE_CMD_STREAM, 0, 0, pos, 0, 0);
        fence.resource = r->pSyncInfo;
        fence.code = RM_BLT_SYNC_IMMEDIATE;
        hwmUpdateAndSendInternalWait_v7q(server, &fence, pos);
    }
    void close(CIL2Server_v7q* server, uint32_t** pos) {
        hwmSendInternalFenceWaitPair_v7q(server, RM_BLT_SYNC_IMMEDIATE, pos);
        hwmUpdateInternalFence_v7q(server, &fence);
        hwmSendInternalFenceReq_v7q(server, &fence.requestMask, pos);
    }
};

}  // namespace

extern "C" {

uint32_t rmiCanBuf2dBlt_v7q(CIL2Server_v7q* server, const RMARG_BUFFERBLT_V7Q* a) {
    if (!server || !a || !a->pSrc || !a->pDst) return 0;
    return (buf2dPossible(server, a) || a->force2D) ? 1 : 0;
}

uint32_t rmiCanExFenceBlt_v7q(CIL2Server_v7q* server, const RMARG_BUFFERBLT_V7Q* a) {
    if (!server || !a || !a->pSrc || !a->pDst) return 0;
    const RM_RESOURCE_V7Q* s = a->pSrc;
    if (!(s->Usage & RM_USAGE_SMALL_BUFFER) || !(a->pDst->Usage & RM_USAGE_SMALL_BUFFER)) return 0;
    if (rmiCanBuf2dBlt_v7q(server, a) || !rmInSystemPool(s)) return 0;
    return s->Width % 4 == 0 && s->Width <= RM_EXFENCE_BLT_MAX_BYTES;
}

CORE_STATUS rmiExFenceBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* a, uint32_t** cmd) {
    if (!server || !a || !a->pSrc || !a->pDst || !a->pDst->pAllocation) return CORE_ERR_FAILED;
    RM_RESOURCE_V7Q* src = a->pSrc;
    RM_RESOURCE_V7Q* dst = a->pDst;
    if (a->srcOffset > src->Width || a->dstOffset > dst->Width) return CORE_ERR_FAILED;
    uint64_t address = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = src;
    lock.SubResource = a->srcSubresource;
    lock.AccessFlags = RM_LOCK_READ_ONLY;
    lock.ModeFlags = rmIsCpuVisible(src) ? RM_LOCK_MODE_DIRECT : 0;
    lock.pAddress = &address;
    CORE_STATUS st = rmLock_v7q(server, &lock);
    if (coreFailed(st)) return st;
    RMARG_UNLOCK_V7Q unlock{src, a->srcSubresource, RM_LOCK_READ_ONLY, lock.ModeFlags, 0};
    if (!address) {
        rmUnlock_v7q(server, &unlock);
        return CORE_ERR_FAILED;
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(uintptr_t(address)) + a->srcOffset;
    const uint32_t word = src->Width % 8 == 0 ? 8 : 4;
    // The whole source goes, as far as both buffers reach from their offsets.
    const uint32_t bytes = std::min(src->Width - a->srcOffset, dst->Width - a->dstOffset);
    const uint32_t count = bytes / word;
    {
        HwmCmdSpace space(server, cmd, count * 7 + 10, 2, count + 4);
        if (!space.ok()) {
            rmUnlock_v7q(server, &unlock);
            return CORE_ERR_FAILED;
        }
        ExFenceSync sync(server, dst, space.pos());
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t at = a->dstOffset + i * word;
            if (word == 8) {
                uint64_t v;
                std::memcpy(&v, data + uint64_t(i) * 8, 8);
                hwmSendExternalFence64_v7q(server, space.pos(), v, &dst->pAllocation[0], at);
            } else {
                uint32_t v;
                std::memcpy(&v, data + uint64_t(i) * 4, 4);
                hwmSendExternalFence32_v7q(server, space.pos(), v, &dst->pAllocation[0], at);
            }
        }
        sync.close(server, space.pos());
        space.commit();
    }
    return rmUnlock_v7q(server, &unlock);
}

CORE_STATUS rmUpdateResImmExFence32(CIL2Server_v7q* server, uint32_t** cmd, uint32_t value,
                                    MM_ALLOCATION_V7Q* allocation, uint32_t offset) {
    if (!server || !allocation || !server->pUavCounterBuffer) return CORE_ERR_FAILED;
    HwmCmdSpace space(server, cmd, 128, 2, 8);
    if (!space.ok()) return CORE_ERR_FAILED;
    ExFenceSync sync(server, server->pUavCounterBuffer, space.pos());
    hwmSendExternalFence32_v7q(server, space.pos(), value, allocation, offset);
    sync.close(server, space.pos());
    space.commit();
    return CORE_OK;
}

CORE_STATUS rmiPrepareBuf2dBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared,
                                   const RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !prepared || !arg || !arg->pDst) return CORE_ERR_FAILED;
    *prepared = *arg;
    if (!rmInSystemPool(arg->pDst)) return CORE_OK;
    return rmiGetLinearShadow_v7q(server, arg->pDst, arg->dstSubresource, arg->size != arg->pDst->Width, cmd,
                                  &prepared->pDst);
}

CORE_STATUS rmiEndupBuf2dBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* prepared, const RMARG_BUFFERBLT_V7Q* arg,
                                 uint32_t** cmd) {
    if (!server || !prepared || !arg) return CORE_ERR_FAILED;
    if (prepared->pDst == arg->pDst) return CORE_OK;
    RMARG_BLT_V7Q sync{};
    sync.pSrc = prepared->pDst;
    sync.pDst = arg->pDst;
    sync.srcSubresource = sync.dstSubresource = arg->dstSubresource;
    sync.subresourceCount = 1;
    sync.srcBox = sync.dstBox = CIL2_BOX{0, 0, int32_t(arg->pDst->Width), 1, 0, 1};
    sync.copyMode = RM_BLT_COPY_ALLOW_REINTERPRET;
    const CORE_STATUS st = rmiSyncShadowWithMasterResource_v7q(server, &sync, cmd);
    destroyShadow(server, arg->pDst, prepared->pDst);
    return st;
}

CORE_STATUS rmBufferBlt_v7q(CIL2Server_v7q* server, RMARG_BUFFERBLT_V7Q* arg, uint32_t** cmd) {
    if (!server || !arg || !arg->pSrc || !arg->pDst) return CORE_OK;
    // Draws after the copy synchronise the GPCs again.
    server->gpcDrawSynced = 0;
    const uint32_t saved = server->cs.current;
    stmCsSwitchToContext_v7q(server, cmd, STM_CONTEXT_3D);
    RM_RESOURCE_V7Q* src = arg->pSrc;
    RM_RESOURCE_V7Q* dst = arg->pDst;
    if (pfnCModelFlushEngine && src->pShadow && (src->MiscFlags & (1ull << 55)) && dst != src->pShadow) {
        // The simulator keeps the source's data in its shadow.
        RMARG_BUFFERBLT_V7Q whole{};
        whole.pSrc = src->pShadow;
        whole.pDst = src;
        whole.size = src->Width;
        const uint64_t a = src->Flags, b = src->pShadow->Flags;
        src->Flags |= RM_FLAG_STRUCTURED;
        src->pShadow->Flags |= RM_FLAG_STRUCTURED;
        rmiBufferCpuBlt_v7q(server, &whole, cmd);
        src->Flags = a;
        src->pShadow->Flags = b;
    }
    rmBltLeaveCaches(server, src, dst, cmd);

    // A copy that did not land is the caller's to know: a buffer moving to
    // new storage keeps its old one rather than lose its contents.
    RMARG_BUFFERBLT_V7Q prepared{};
    CORE_STATUS copied = CORE_OK, ended = CORE_OK;
    if (rmiCanExFenceBlt_v7q(server, arg)) {
        copied = rmiExFenceBlt_v7q(server, arg, cmd);
    } else if (rmiCanBuf2dBlt_v7q(server, arg)) {
        if (coreFailed(rmiPrepareBuf2dBlt_v7q(server, &prepared, arg, cmd))) prepared = *arg;
        copied = rmiBuf2dBlt_v7q(server, &prepared, cmd);
        ended = rmiEndupBuf2dBlt_v7q(server, &prepared, arg, cmd);
    } else {
        // The copy runs on the substitutes the prepare step put in, so that
        // writing the destination's shadow back cannot undo it.
        if (coreFailed(rmiPrepareBufCpuBlt_v7q(server, &prepared, arg, cmd))) prepared = *arg;
        copied = rmiBufferCpuBlt_v7q(server, &prepared, cmd);
        ended = rmiEndupBufCpuBlt_v7q(server, &prepared, arg, 1, cmd);
    }
    stmCsSwitchToContext_v7q(server, cmd, saved);
    return coreFailed(copied) ? copied : coreFailed(ended) ? ended : CORE_OK;
}

CORE_STATUS rmStructCntBlt_v7q(CIL2Server_v7q* server, RMARG_STRUCTCNTBLT_V7Q* arg, uint32_t** cmd) {
    (void)cmd;
    if (!server || !arg || !arg->pDst || !arg->pDst->pAllocation || !arg->pView) return CORE_OK;
    const RM_UAV_COUNTER_V7Q* counter = rmViewCounter(arg->pView);
    if (!counter) return CORE_OK;
    const uint32_t offset = arg->dstOffsetX8 >> 3;
    if (counter->Marker == -1)
        return rmUpdateResImmExFence32(server, nullptr, counter->Value, &arg->pDst->pAllocation[0], offset);
    if (!server->pUavCounterBuffer) return CORE_OK;
    RMARG_BUFFERBLT_V7Q copy{};
    copy.pSrc = server->pUavCounterBuffer;
    copy.pDst = arg->pDst;
    copy.srcOffset = RM_UAV_COUNTER_BASE + 4 * counter->CounterIndex;
    copy.dstOffset = offset;
    copy.size = 4;
    return rmBufferBlt_v7q(server, &copy, nullptr);
}

}  // extern "C"
