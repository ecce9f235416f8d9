// The hardware initialisation stream: what a hardware context sends once,
// on its first make-current, behind the core's initial state. The GL rules
// the chip does not default to (rasterisation and line rules, the point
// size, the API mode of the units) are set here as masked writes, so that
// every bit outside the masks keeps what the core's state chose.
#include "gl/hw/hw_init_stream.h"

#include "core/chip/blt3d.h"
#include "core/chip/cmd_words.h"
#include "core/chip/stm_init.h"
#include "core/services/cm.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_stage_constants.h"

namespace {

// One masked write of the stream.
struct InitWrite {
    const HwRegister* reg;
    uint32_t value;
    uint32_t mask;
};

// In the order the chip receives them.
constexpr InitWrite kInitWrites[] = {
    // Zero_Det_Mode 1, Leading_Vtx 1, Force_Z_Gbc 0; bits 0, 5 and 22 set,
    // bits 24-26 cleared.
    {&hwreg::Tasfe_Ctrl, 0x00404023, 0x07C04023},
    // Rule_For_Triangle 0, Rule_For_A_Line 2, Rule_For_Point 1.
    {&hwreg::Tasfe_Ctrl_Misc, 0x30000000, 0x7E000000},
    {&hwreg::Pre_Setup_Ctrl, 0, 0x00200000},
    {&hwreg::Ps_Cfg, 1, 1},
    // Ogl_En.
    {&hwreg::Eu_Fe_Glb, 0x800, 0x800},
    // Zl1_Clip_En and Zl2_Clip_En set, bit 20 cleared.
    {&hwreg::Zs_Req_Ctrl, 0x000C0000, 0x001C0000},
    {&hwreg::Rast_Ctrl, 0, 0xE0},
    // Rule_For_Triangle 0, Rule_For_A_Line 2, Rule_For_Msaa_Line 2.
    {&hwreg::Sg_Ctrl, 0x28, 0x3F},
    // Rast_Rule 0, Rule_For_Msaa_Line 1, Rule_For_A_Line 1.
    {&hwreg::Iu_Ctrl, 0x05000000, 0x0FC00000},
    // Api_Version 0.
    {&hwreg::Iu_Ctrl_Ex, 0, 0xE00},
    // Api_Mode 3.
    {&hwreg::Tu_Si_Ctl, 0x600, 0xE00},
};

// The chip's own headers of the writes, from the register description.
static_assert(cmdRegWrite(hwreg::Point_Size) == 0x4202CC01);
static_assert(cmdRegWriteMasked(hwreg::Tasfe_Ctrl) == 0x42000202);
static_assert(cmdRegWriteMasked(hwreg::Tasfe_Ctrl_Misc) == 0x42000602);
static_assert(cmdRegWriteMasked(hwreg::Pre_Setup_Ctrl) == 0x42000A02);
static_assert(cmdRegWriteMasked(hwreg::Ps_Cfg) == 0x44800202);
static_assert(cmdRegWriteMasked(hwreg::Eu_Fe_Glb) == 0x41800A02);
static_assert(cmdRegWriteMasked(hwreg::Zs_Req_Ctrl) == 0x43012A02);
static_assert(cmdRegWriteMasked(hwreg::Rast_Ctrl) == 0x43012202);
static_assert(cmdRegWriteMasked(hwreg::Sg_Ctrl) == 0x43012602);
static_assert(cmdRegWriteMasked(hwreg::Iu_Ctrl) == 0x43800202);
static_assert(cmdRegWriteMasked(hwreg::Iu_Ctrl_Ex) == 0x43800602);
static_assert(cmdRegWriteMasked(hwreg::Tu_Si_Ctl) == 0x45004602);
// The point size (header and value), then three words per masked write.
static_assert(kHwInitStreamDwords == 2 + 3 * (sizeof kInitWrites / sizeof kInitWrites[0]));

// Reserves count dwords; null when the command manager refuses.
uint32_t* reserve(__ServiceRec* service, uint32_t count) {
    uint32_t* pos = nullptr;
    CMARG_GETSPACE get{int64_t(count), 1, 1, &pos, 0};
    return cmGetSpace(service, &get) == CORE_OK ? pos : nullptr;
}

bool release(__ServiceRec* service, const uint32_t* start, const uint32_t* end) {
    CMARG_RELEASESPACE release{0, int64_t(end - start)};
    return cmReleaseSpace(service, &release) == CORE_OK;
}

}  // namespace

uint32_t* hwWriteInitStream(uint32_t* pos) {
    *pos++ = cmdRegWrite(hwreg::Point_Size);
    *pos++ = 0;
    for (const InitWrite& w : kInitWrites) {
        *pos++ = cmdRegWriteMasked(*w.reg);
        *pos++ = w.value;
        *pos++ = w.mask;
    }
    return pos;
}

bool hwInitCoreState(HwPart* part) {
    __ServiceRec* service = part ? part->service : nullptr;
    if (!service || !part->serverUp) return false;
    CIL2Server_v7q* server = &part->server;
    uint32_t* pos = reserve(service, stmCalcInitHwCmdSize_v7q(server));
    if (!pos) return false;
    uint32_t* start = pos;
    stmInitHardware_v7q(server, &pos);
    return release(service, start, pos) && cmFlush(service, 0) == CORE_OK;
}

bool hwInitHardwareState(HwContext* hw) {
    HwPart* part = hw ? &hw->part : nullptr;
    __ServiceRec* service = part ? part->service : nullptr;
    if (!service || !part->serverUp) return false;
    CIL2Server_v7q* server = &part->server;
    uint32_t* pos = reserve(service, stmCalcInitHwCmdSize_v7q(server) + kHwInitStreamDwords);
    if (!pos) return false;
    uint32_t* start = pos;
    stmInitHardware_v7q(server, &pos);
    pos = hwWriteInitStream(pos);
    // Submitted at once: a context whose initial state the kernel refused
    // is not made current.
    if (!release(service, start, pos) || cmFlush(service, 0) != CORE_OK) return false;
    // The stages' constants go where the initial state put their windows.
    hwInitStageConstantBudget(hw);
    return rmInit3DBltContextState_v7q(server, nullptr) == CORE_OK;
}
