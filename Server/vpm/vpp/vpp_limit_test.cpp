// The last corrections of a VPP pass before its kick-off, and the one
// configuration the engine cannot run.
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_stages.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"

namespace {

// The adapters whose compressor cannot follow a sliced P010 destination
// report this in their adapter word.
constexpr uint32_t kSlicedP010CompressorFault = 1;

}  // namespace

uint32_t VPPLimitTest(Vpp_Global_regs* regs, VPP_BLT_INFO* blit, CIL2Server_v7q* server) {
    const VPP_INTERNAL* in = blit->internal;
    // The compressor runs for a compressed destination, and must run when
    // blending reads one back.
    if (regs->get(gb_cpt_en) && !regs->get(gb_scl_dst_compress_en) && !(in && in->compressionOverride))
        regs->set(gb_cpt_en, 0);
    if (regs->get(gb_scl_dst_compress_en) && regs->get(gb_mob_blending_en)) regs->set(gb_cpt_en, 1);
    const RM_RESOURCE_V7Q* dst = blit->sclDstResource;
    if (server && server->adapterWord == kSlicedP010CompressorFault && dst && dst->Format == HSF_P010 &&
        dst->HwCompressFormat != 0 && in && in->multiSlice)
        regs->set(gb_cpt_en, 0);
    if (regs->get(gb_fixcolor_mode) == 2 && regs->get(gb_cpt_en)) regs->set(gb_fixcolor_mode, 0);
    const uint32_t dstCode = regs->get(gb_scl_dst_fmt);
    if ((dstCode == 7 || dstCode == 8 || dstCode == 14) && regs->get(gb_signat_sel_io) == 3)
        regs->set(gb_signat_sel_io, 0);
    if (blit->diEnable && regs->get(gb_lbuf_size) < 32) {
        vpmi9_DebugPrintf(":VPP:e:Clip width or slice width can't less than 32 in HQVPP mode!\n");
        return VPP_ERR_FAILED;
    }
    return VPP_OK;
}
