// The scaler and super-resolution stages (not built yet).
#include "Server/vpm/vpp/vpp_scaling.h"

#include "Server/vpm/vpp/vpp_blt.h"

uint32_t SetVPPScaling(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* /*blit*/) { return VPP_ERR_FAILED; }
uint32_t SetVPPSR(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* /*blit*/) { return VPP_ERR_FAILED; }
