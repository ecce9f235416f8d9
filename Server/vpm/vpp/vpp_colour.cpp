// The colour stages (not built yet).
#include "Server/vpm/vpp/vpp_colour.h"

#include "Server/vpm/vpp/vpp_blt.h"

uint32_t CalcCCSpace(uint32_t /*hwFormat*/, int32_t /*colorSpace*/, int32_t /*transfer*/, uint32_t* /*colorClass*/,
                     uint32_t* /*outTransfer*/) {
    return VPP_ERR_FAILED;
}
uint32_t SetVPPCSC(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* /*blit*/) { return VPP_ERR_FAILED; }
uint32_t SetVPPCCM(Vpp_Global_regs* /*regs*/, VPP_BLT_INFO* /*blit*/) { return VPP_ERR_FAILED; }
