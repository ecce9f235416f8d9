// What the 2D engine's units share: the register-write headers of its
// blocks, the patch-slot kinds of its address words, and the steps every
// copy sequence takes (the copy unit defines them).
#pragma once

#include <cstdint>

#include "core/chip/blt_2d.h"
#include "core/chip/cmd_words.h"

struct HWM_SYNC_FENCE_V7Q;

namespace blt2d {

// Patch-slot kinds of the 2D engine's address words.
constexpr uint32_t kSlotSrc = 1;
constexpr uint32_t kSlotDst = 2;
constexpr uint32_t kSlotFreed = 52;

// Register-write headers of the blocks; target 0 is the destination, target 1
// the source.
constexpr uint32_t kDstLayout = cmdRegWrite(hwreg::Rt_Addr, 3);
constexpr uint32_t kDstFormat = cmdRegWrite(hwreg::Rt_Fmt, 3);
constexpr uint32_t kSrcLayout = cmdRegWrite(hwreg::Rt_Addr.at(1), 3);
constexpr uint32_t kSrcFormat = cmdRegWrite(hwreg::Rt_Fmt.at(1), 3);
constexpr uint32_t kRastCtrl = cmdRegWrite(hwreg::Rast_Ctrl);
constexpr uint32_t kZsReqCtrl = cmdRegWrite(hwreg::Zs_Req_Ctrl);
constexpr uint32_t kFfCC = cmdRegWrite(hwreg::Ff_0xCC);
constexpr uint32_t kTasfeCtrl = cmdRegWrite(hwreg::Tasfe_Ctrl);
constexpr uint32_t kTasfeCtrlMisc = cmdRegWrite(hwreg::Tasfe_Ctrl_Misc);
constexpr uint32_t kResolutionCtrl = cmdRegWrite(hwreg::Resolution_Ctrl);
constexpr uint32_t kIuCtrlEx = cmdRegWriteMasked(hwreg::Iu_Ctrl_Ex);
constexpr uint32_t kFf05 = cmdRegWrite(hwreg::Ff_0x05);
constexpr uint32_t kFillRegs = cmdRegWrite(hwreg::Fill_Color, 3);
constexpr uint32_t kFfGlbCtrl = cmdRegWrite(hwreg::Ff_Glb_Ctrl);
static_assert(kDstLayout == 0x43006003 && kDstFormat == 0x4300c003 && kSrcLayout == 0x43006c03 &&
              kSrcFormat == 0x4300cc03 && kRastCtrl == 0x43012001 && kZsReqCtrl == 0x43012801 && kFfCC == 0x43033001 &&
              kTasfeCtrl == 0x42000001 && kTasfeCtrlMisc == 0x42000401 && kResolutionCtrl == 0x43001001 &&
              kIuCtrlEx == 0x43800602 && kFf05 == 0x43001401 && kFillRegs == 0x4302cc03 && kFfGlbCtrl == 0x43000001);

// The allocation of a subresource, or null.
MM_ALLOCATION_V7Q* allocationOf(RM_RESOURCE_V7Q* r, uint32_t sub);
// Hardware resource type of render-target words, as the views write it.
uint32_t typeCode(const RM_RESOURCE_V7Q* r);
// The 2D engine's code of a surface format; 0 for none.
uint32_t format2D(int32_t f);
// Where the client's 3D pipe registers go while the engine runs.
MM_ALLOCATION_V7Q* saveArea(CIL2Server_v7q* server);
// Dwords the end of a tile pass takes.
uint32_t tbrEndDwords(CIL2Server_v7q* server);
void syncFence(RM_RESOURCE_V7Q* r, uint32_t code, HWM_SYNC_FENCE_V7Q* f);
// The fixed-function pipe drains before the 2D engine takes over when the
// draws moved its state on since the last drain (or every time when asked).
void drainIfStateMoved(CIL2Server_v7q* server, uint32_t** pos);
// The end of a whole request: fences behind its copies (a system-memory
// source has none), a split point, and the end-of-draw notice when the
// request had its own space. Hands result back.
CORE_STATUS endRequest(CIL2Server_v7q* server, bool srcSystem, HWM_SYNC_FENCE_V7Q& srcSync, HWM_SYNC_FENCE_V7Q& dstSync,
                       uint32_t** cmd, CORE_STATUS result);
// The waits behind the pipes that end every copy.
void waitPrefix(CIL2Server_v7q* server, uint32_t** pos);

}  // namespace blt2d
