// Post-state internal syncs.
#include "core/chip/stm_post_sync.h"

#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"

namespace {

// Records the access `code` of the resource: a wait for the accesses it
// conflicts with, and the fence later accesses will wait for.
void syncResource(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, const RM_RESOURCE_V7Q* resource, uint32_t code) {
    if (!resource) return;
    HWM_SYNC_FENCE_V7Q& fence = server->stmSyncFence;
    wait->resource = resource->pSyncInfo;
    wait->code = code;
    fence.resource = resource->pSyncInfo;
    fence.code = code;
    hwmUpdateInternalWait_v7q(server, wait);
    hwmUpdateInternalFence_v7q(server, &fence);
}

void syncView(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, const RM_VIEW_V7Q* view, uint32_t code) {
    if (view) syncResource(server, wait, view->pResource, code);
}

// Walks the mask lowest bit first and clears each bit it takes; bits past
// the bound slots are cleared without a sync.
template <class Mask, class Fn>
void consume(Mask& mask, uint32_t slots, Fn&& fn) {
    while (mask) {
        const uint32_t bit = uint32_t(__builtin_ctz(uint32_t(mask)));
        mask = Mask(mask & (mask - 1));
        if (bit < slots) fn(bit);
    }
}

bool valid(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, const void* arg) { return server && wait && arg; }

// Shader-resource views of one stage, one code per view (or two).
void syncStageViews(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_STAGE_V7Q& stage, uint32_t codeA,
                    uint32_t codeB) {
    for (uint32_t w = 0; w < STM_SYNC_SRV_WORDS; ++w)
        consume(stage.srvMask[w], 32, [&](uint32_t b) {
            const RM_VIEW_V7Q* view = stage.srv[32 * w + b];
            syncView(server, wait, view, codeA);
            if (codeB) syncView(server, wait, view, codeB);
        });
}

uint32_t viewCode(const STM_POSTSYNC_STAGE_V7Q& stage) {
    return stage.flag ? uint32_t(STM_SYNC_VIEW_FLAGGED) : uint32_t(STM_SYNC_VIEW);
}

}  // namespace

extern "C" {

void stmiInternalSync_Ib(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, RM_RESOURCE_V7Q* ib, uint32_t flag) {
    if (!server || !wait) return;
    syncResource(server, wait, ib, flag ? uint32_t(STM_SYNC_IB) : 0u);
}

void stmiInternalSync_ShaderCb(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, uint32_t* mask,
                               RM_RESOURCE_V7Q* const* cb, uint32_t code) {
    if (!valid(server, wait, mask) || !cb) return;
    consume(*mask, STM_SYNC_CB_SLOTS, [&](uint32_t b) { syncResource(server, wait, cb[b], code); });
}

void stmiInternalSync_ShaderTex(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, uint32_t* mask,
                                RM_VIEW_V7Q* const* views, uint32_t code) {
    if (!valid(server, wait, mask) || !views) return;
    for (uint32_t w = 0; w < STM_SYNC_SRV_WORDS; ++w)
        consume(mask[w], 32, [&](uint32_t b) { syncView(server, wait, views[32 * w + b], code); });
}

void stmiInternalSync_Vs(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg)) return;
    STM_POSTSYNC_STAGE_V7Q& vs = arg->stage[STM_SYNC_STAGE_VS];
    const uint32_t vbCode = vs.flag ? STM_SYNC_VB_FLAGGED : STM_SYNC_VB;
    consume(arg->vbMask, STM_SYNC_VB_SLOTS, [&](uint32_t b) { syncResource(server, wait, arg->vb[b], vbCode); });
    syncStageViews(server, wait, vs, viewCode(vs), 0);
}

void stmiInternalSync_Hs(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg) || server->apiVersion <= 11) return;
    STM_POSTSYNC_STAGE_V7Q& hs = arg->stage[STM_SYNC_STAGE_HS];
    syncStageViews(server, wait, hs, viewCode(hs), 0);
}

void stmiInternalSync_Ds(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg) || server->apiVersion <= 11) return;
    STM_POSTSYNC_STAGE_V7Q& ds = arg->stage[STM_SYNC_STAGE_DS];
    syncStageViews(server, wait, ds, viewCode(ds), 0);
}

void stmiInternalSync_Gs(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg)) return;
    STM_POSTSYNC_STAGE_V7Q& gs = arg->stage[STM_SYNC_STAGE_GS];
    syncStageViews(server, wait, gs, viewCode(gs), 0);
}

void stmiInternalSync_Ps(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg)) return;
    STM_POSTSYNC_STAGE_V7Q& ps = arg->stage[STM_SYNC_STAGE_PS];
    if (ps.flag)
        syncStageViews(server, wait, ps, STM_SYNC_PS_VIEW_FLAGGED, 0);
    else
        syncStageViews(server, wait, ps, STM_SYNC_PS_VIEW_A, STM_SYNC_PS_VIEW_B);
}

void stmiInternalSync_Sto(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg)) return;
    consume(arg->soMask, STM_SYNC_SO_SLOTS, [&](uint32_t b) { syncResource(server, wait, arg->so[b], STM_SYNC_SO); });
}

void stmiInternalSync_Om(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg)) return;
    consume(arg->rtMask, STM_SYNC_RT_SLOTS, [&](uint32_t b) { syncView(server, wait, arg->rt[b], STM_SYNC_RT); });
}

void stmiInternalSync_Uav(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, uint32_t* mask, RM_VIEW_V7Q* const* views,
                          uint32_t flag) {
    if (!valid(server, wait, mask) || !views) return;
    const uint32_t code = flag ? STM_SYNC_UAV_FLAGGED : STM_SYNC_UAV;
    consume(*mask, STM_SYNC_UAV_SLOTS, [&](uint32_t b) { syncView(server, wait, views[b], code); });
}

void stmiInternalSync_DepthStencil(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!valid(server, wait, arg) || !arg->depthFlag) return;
    // Z-cull that tests depth or stencil reads them in the output stage.
    const STM_ZLX_STATEKEY_V7Q& key = server->zlx.current;
    syncResource(server, wait, arg->depth, (key.w[0] & 0x20) ? STM_SYNC_DEPTH_ZCULL : STM_SYNC_DEPTH);
    syncResource(server, wait, arg->stencil, (key.w[1] & 0x70) ? STM_SYNC_STENCIL_ZCULL : STM_SYNC_STENCIL);
}

void stmSendPostStateInternalSync(CIL2Server_v7q* server, uint32_t** pos, STM_POSTSYNC_UPDATE_ARG_V7Q* arg) {
    if (!server || !arg) return;
    HWM_SYNC_FENCE_V7Q* wait = &server->stmSyncWait;
    stmiInternalSync_Ib(server, wait, arg->ib, arg->ibFlag);
    stmiInternalSync_Vs(server, wait, arg);
    stmiInternalSync_Hs(server, wait, arg);
    stmiInternalSync_Ds(server, wait, arg);
    stmiInternalSync_Gs(server, wait, arg);
    stmiInternalSync_Ps(server, wait, arg);
    stmiInternalSync_Sto(server, wait, arg);
    stmiInternalSync_Om(server, wait, arg);
    stmiInternalSync_DepthStencil(server, wait, arg);
    stmiInternalSync_Uav(server, wait, &arg->uavMask[0], arg->uav, 1);
    stmiInternalSync_Uav(server, wait, &arg->uavMask[1], arg->uav, 0);
    hwmSendInternalWaitReq_v7q(server, pos);
}

}  // extern "C"
