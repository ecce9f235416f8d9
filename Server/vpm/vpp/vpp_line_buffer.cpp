// The line-buffer and slice stages (not built yet).
#include "Server/vpm/vpp/vpp_line_buffer.h"

#include "Server/vpm/vpp/vpp_blt.h"

uint32_t SetVPPLineBuffer(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* /*blit*/) { return VPP_ERR_FAILED; }
uint32_t SetVPPMultiPass(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* /*blit*/) { return VPP_ERR_FAILED; }
