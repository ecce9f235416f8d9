// The last look at a register image the register-script run built: the
// corrections the engine needs and the two configurations it cannot run.
#include <cstdio>

#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"

uint32_t VPPRegCheck(Vpp_Global_regs* regs, bool di, bool keep) {
    const uint32_t clLeft = regs->get(gb_cl_left);
    const uint32_t clRight = regs->get(gb_cl_right);
    const uint32_t clTop = regs->get(gb_cl_top);
    const uint32_t clBottom = regs->get(gb_cl_bottom);
    const uint32_t ds24Y = regs->get(gb_ds_24_y);
    const uint32_t lbufSize = regs->get(gb_lbuf_size);
    const uint32_t rotation = regs->get(gb_rotation_mode);
    const uint32_t srcTile = regs->get(gb_src_tile);
    const uint32_t srcFmt = regs->get(gb_src_fmt);
    const uint32_t dstFmt = regs->get(gb_scl_dst_fmt);

    // Quarter turns read the source's columns as lines.
    const uint32_t lines = ((rotation & 1) ? clRight - clLeft + 1 : clBottom - clTop + 1) >> ds24Y;
    if (di && lines < 10)
        std::fprintf(stderr, "!!ERROR!! Source height must larger than or equal to 10 for DI and DNS!!\n");

    // The compressor runs only for a compressed destination, unless the
    // caller keeps it; blending into a compressed destination needs it.
    if (regs->get(gb_cpt_en) && !regs->get(gb_scl_dst_compress_en) && !keep) regs->set(gb_cpt_en, 0);
    if (regs->get(gb_scl_dst_compress_en) && regs->get(gb_mob_blending_en)) regs->set(gb_cpt_en, 1);
    if (regs->get(gb_fixcolor_mode) == 2 && regs->get(gb_cpt_en)) regs->set(gb_fixcolor_mode, 0);

    if (di && (((srcFmt == 5 || srcFmt == 6) && srcTile) || (srcFmt == 14 && !srcTile))) {
        std::fprintf(stderr, "Don't support YUV422 tile src + HQVPP mode!\n");
        return VPP_ERR_FAILED;
    }
    if ((dstFmt == 7 || dstFmt == 8 || dstFmt == 14) && regs->get(gb_signat_sel_io) == 3)
        regs->set(gb_signat_sel_io, 0);
    if (di && lbufSize < 32) {
        std::fprintf(stderr, "Clip width or slice width can't less than 32 in HQVPP mode!\n");
        return VPP_ERR_FAILED;
    }
    return 0;
}
