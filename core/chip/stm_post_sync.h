// Ordering a draw against earlier work on what it reads and writes: after
// the GL hardware layer has written a draw's state, each bound resource gets
// an internal wait (for the earlier accesses it conflicts with) and an
// internal fence (so later accesses can wait for this one), per pipeline
// stage. The waits are written at once; the fences go out after the draw.
#pragma once

#include <cstdint>

#include "core/chip/hwm_fence.h"

struct CIL2Server_v7q;
struct RM_RESOURCE_V7Q;
struct RM_VIEW_V7Q;

// Bindings of one draw.
constexpr uint32_t STM_SYNC_STAGES = 5;  // vertex, hull, domain, geometry, pixel
constexpr uint32_t STM_SYNC_CB_SLOTS = 32;
constexpr uint32_t STM_SYNC_SRV_WORDS = 4;  // 128 shader-resource views
constexpr uint32_t STM_SYNC_SRV_SLOTS = 32 * STM_SYNC_SRV_WORDS;
constexpr uint32_t STM_SYNC_VB_SLOTS = 16;
constexpr uint32_t STM_SYNC_SO_SLOTS = 32;
constexpr uint32_t STM_SYNC_RT_SLOTS = 8;
constexpr uint32_t STM_SYNC_UAV_SLOTS = 32;

enum : uint32_t {
    STM_SYNC_STAGE_VS,
    STM_SYNC_STAGE_HS,
    STM_SYNC_STAGE_DS,
    STM_SYNC_STAGE_GS,
    STM_SYNC_STAGE_PS,
};

struct STM_POSTSYNC_STAGE_V7Q {
    uint32_t cbMask;
    RM_RESOURCE_V7Q* cb[STM_SYNC_CB_SLOTS];
    uint32_t srvMask[STM_SYNC_SRV_WORDS];  // bit b of word w: view 32 w + b
    RM_VIEW_V7Q* srv[STM_SYNC_SRV_SLOTS];
    uint32_t flag;
};

// The masks are consumed: each bit processed is cleared.
struct STM_POSTSYNC_UPDATE_ARG_V7Q {
    RM_RESOURCE_V7Q* ib;
    uint32_t ibFlag;
    STM_POSTSYNC_STAGE_V7Q stage[STM_SYNC_STAGES];
    uint16_t vbMask;
    RM_RESOURCE_V7Q* vb[STM_SYNC_VB_SLOTS];
    uint32_t soMask;
    RM_RESOURCE_V7Q* so[STM_SYNC_SO_SLOTS];
    uint8_t rtMask;
    RM_VIEW_V7Q* rt[STM_SYNC_RT_SLOTS];
    uint32_t depthFlag;
    RM_RESOURCE_V7Q* depth;
    RM_RESOURCE_V7Q* stencil;
    uint32_t uavMask[2];
    RM_VIEW_V7Q* uav[STM_SYNC_UAV_SLOTS];
};

// Sync codes of the draw's accesses.
enum : uint32_t {
    STM_SYNC_IB = 0x40001,
    STM_SYNC_VB_FLAGGED = 0x50001,
    STM_SYNC_VB = 0x10000,
    STM_SYNC_VIEW_FLAGGED = 0x70001,
    STM_SYNC_VIEW = 0x30000,
    STM_SYNC_PS_VIEW_FLAGGED = 0xD0005,
    STM_SYNC_PS_VIEW_A = 0xA0003,
    STM_SYNC_PS_VIEW_B = 0xB0004,
    STM_SYNC_SO = 0x1110007,
    STM_SYNC_RT = 0x1130008,
    STM_SYNC_UAV_FLAGGED = 0x1100002,
    STM_SYNC_UAV = 0x1120006,
    STM_SYNC_DEPTH_ZCULL = 0x114000C,
    STM_SYNC_DEPTH = 0xE000B,
    STM_SYNC_STENCIL_ZCULL = 0x115000C,
    STM_SYNC_STENCIL = 0xF000B,
};

extern "C" {

// Each records a wait in `wait` and a fence in the server's state fence
// record for every resource it syncs.
void stmiInternalSync_Ib(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, RM_RESOURCE_V7Q* ib, uint32_t flag);
void stmiInternalSync_ShaderCb(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, uint32_t* mask,
                               RM_RESOURCE_V7Q* const* cb, uint32_t code);
void stmiInternalSync_ShaderTex(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, uint32_t* mask,
                                RM_VIEW_V7Q* const* views, uint32_t code);
void stmiInternalSync_Vs(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);
void stmiInternalSync_Hs(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);
void stmiInternalSync_Ds(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);
void stmiInternalSync_Gs(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);
void stmiInternalSync_Ps(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);
void stmiInternalSync_Sto(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);
void stmiInternalSync_Om(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);
void stmiInternalSync_Uav(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, uint32_t* mask, RM_VIEW_V7Q* const* views,
                          uint32_t flag);
void stmiInternalSync_DepthStencil(CIL2Server_v7q* server, HWM_SYNC_FENCE_V7Q* wait, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);

// All of the draw's syncs in pipeline order, then the waits they asked for.
void stmSendPostStateInternalSync(CIL2Server_v7q* server, uint32_t** pos, STM_POSTSYNC_UPDATE_ARG_V7Q* arg);

}  // extern "C"
