// The deinterlacer of a VPP pass: motion-adaptive deinterlacing and film
// detection with their tuning, the scene-change window, and the trim of the
// source clip to what the scaler reads.
#include <algorithm>

#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_stages.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/chip/rm_resource.h"

namespace {

// Tuning of the deinterlacer and the film detector (3:2 and 2:2 cadences).
// Every other field of the two groups stays 0.
constexpr VppFieldValue kDeinterlaceTuning[] = {
    {gb_di_intra_th, 26},
    {gb_di_force_eela_th, 8000},
    {gb_di_scroll_th, 64000},
    {gb_point_degree_var_k, 46},
    {gb_sobel_th, 80},
    {gb_sobel_force_value, 200},
    {gb_di_feather_edge_cnt_x1, 30},
    {gb_di_feather_edge_cnt_y1, 7},
    {gb_di_iad_md_x1, 38400},
    {gb_di_iad_md_x2, 3200},
    {gb_di_iad_md_y1, 19200},
    {gb_di_iad_md_k, 512},
    {gb_point_degree_var_x1, 450},
    {gb_point_degree_var_x2, 1800},
    {gb_point_degree_var_y1, 20},
    {gb_di_enable_staticflag, 1},
    {gb_di_feather_edge_cnt_k, 64},
    {gb_di_feather_edge_cnt_x2, 20},
    {gb_edge_flag_th, 160},
    {gb_di_intra_diff_th, 6400},
    {gb_use_mv_judge, 1},
    {gb_use_allmv, 1},
    {gb_mv_diff_th, 1},
    {gb_direction_judge_th, 80},
    {gb_fd_bad_merge_th_1, 400},
    {gb_fd_bad_merge_th_2, 2},
    {gb_di_md_area_th0, 1600},
    {gb_di_md_area_th1, 3200},
    {gb_di_md_area_coef0, 4},
    {gb_di_md_area_coef1, 8},
    {gb_di_md_adj_coef0, 64},
    {gb_di_md_adj_coef1, 24},
    {gb_di_iad_ave_adj_th0, 240},
    {gb_di_iad_ave_adj_th1, 20},
    {gb_di_iad_ave_adj_val, 7680},
    {gb_di_iad_ave_adj_coef, 8},
    {gb_di_mtd_featherdetect_en, 1},
    {gb_di_iad_line_md_x1, 38400},
    {gb_di_iad_line_md_x2, 9600},
    {gb_di_mtd_featherpara, 5},
    {gb_di_iad_line_md_y1, 1280},
    {gb_di_iad_line_md_k, 34},
    {gb_md_th, 6000},
    {gb_di_sr_rev_diff_th, 240},
    {gb_di_mtd_edgevalthr, 11},
    {gb_di_mtd_staticpara, 15},
    {gb_di_mtd_maxminthr, 2},
    {gb_di_sr_grad_th, 760},
    {gb_di_mtd_md_th, 40},
    {gb_di_sr_line_diff_th, 400},
    {gb_di_iad_md_ave_th, 640},
    {gb_md_low_th, 3200},
    {gb_di_blend_coef, 2},
    {gb_fd_md_th, 80},
    {gb_2v2_th_delta, 80},
    {gb_2v2_th_ratio, 10},
    {gb_2v2_sad_counter_th, 8},
    {gb_2v2_md_failed_counter_th, 2},
    {gb_lcid_diff_th, 32},
    {gb_2v2_count_mode, 1},
    {gb_fd_md_th2, 60},
    {gb_fd_counter_th, 3},
    {gb_fd_detect_counter_initial, 10},
    {gb_fd_strong_counter_initial, 4},
    {gb_2v2_failed_counter_th, 8},
    {gb_2v2_md_succeed_counter_th, 16},
    {gb_2v2_sad_succeed_counter_th, 16},
    {gb_2v2_sad_failed_range, 2},
    {gb_2v2_frame_cnt_th, 100},
    {gb_2v2_failed_counter_th2, 16},
    {gb_fd_2v2_sad_clr_th_1, 100},
    {gb_fd_2v2_sad_clr_th_2, 3},
    {gb_fd_2v2_sad_clr_th_3, 7},
    {gb_fd_bad_copy_th_1, 10},
    {gb_fd_bad_copy_th_2, 100},
    {gb_fd_bad_copy_th_3, 2},
    {gb_fd_bad_copy_th_4, 4},
    {gb_fd_quit_2v2_th_1, 300},
    {gb_fd_quit_2v2_th_2, 4},
    {gb_fd_quit_2v2_th_3, 10},
    {gb_fd_quit_2v2_th_4, 200},
    {gb_fd_quit_2v2_th_5, 4},
    {gb_fd_2v2_md_th_3, 7},
    {gb_fd_2v2_md_th_5, 3},
    {gb_fd_2v2_md_th_1, 300},
    {gb_fd_2v2_md_th_2, 1500},
    {gb_fd_2v2_md_th_4, 10},
    {gb_fd_sc_quit_2v2_th, 2},
};

// Scene changes are judged on the middle half of the picture: the
// threshold is about 27% of the clip's pixels inside that band.
void setSceneChange(Vpp_Global_regs* regs, const VPP_BLT_INFO* b) {
    const uint32_t lx = regs->get(gb_ds_24_x);
    const uint32_t ly = regs->get(gb_ds_24_y);
    const uint32_t h = b->srcResource->Height >> ly;
    const uint32_t top = h / 4;
    const uint32_t bottom = (3 * h / 4) | 1;
    regs->set(gb_scene_change_top, top);
    regs->set(gb_scene_change_bottom, bottom);
    const int64_t clipTop = regs->get(gb_cl_top) >> ly;
    const int64_t clipBottom = regs->get(gb_cl_bottom) >> ly;
    const int64_t inTop = std::max<int64_t>(clipTop, top);
    const int64_t inBottom = std::min<int64_t>(clipBottom, bottom);
    const int64_t rows = inTop <= inBottom ? inBottom - inTop + 1 : clipBottom - clipTop + 1;
    const int64_t width = (int64_t(regs->get(gb_cl_right)) - regs->get(gb_cl_left) + 1) >> lx;
    regs->set(gb_scene_change_th, uint64_t(rows * width * 138 / 512));
}

}  // namespace

uint32_t SetVPPDI(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    const VPP_INTERNAL* in = blit->internal;
    if (!in || !blit->srcResource) return VPP_ERR_FAILED;
    regs->setAll(kDeinterlaceTuning);
    setSceneChange(regs, blit);
    if (in->diMotionBuffer) regs->set(gb_mtd_col_hist_base, VPPAllocAddr256(in->diMotionBuffer));
    const uint32_t di = uint32_t(blit->diEnable);
    regs->set(gb_di_en, di);
    regs->set(gb_mtd_en, di);
    regs->set(gb_hqvpp_mode, di);
    regs->set(gb_fd_en, uint32_t(blit->hqvppRequest));
    regs->set(gb_di_force_lcid, uint32_t(in->diWarmUp));
    regs->set(gb_top_field_first, uint32_t(blit->fieldOrder));
    // A new history resets the film detector and the tone mapper together.
    regs->set(gb_reset_hqvpp, uint32_t(in->firstFrame));
    regs->set(gb_reset_hdr, uint32_t(in->firstFrame));
    regs->set(gb_vpp_fd_index, in->diContextIndex);
    regs->set(gb_two_frame_out_en, blit->dst2Resource && blit->twoFrameOutput ? 1 : 0);
    regs->set(gb_single_sel_oth, 0);
    return VPP_OK;
}

namespace {

// Horizontal scaling modes of gb_en_hscl.
constexpr uint32_t kScaleUp = 2;
constexpr uint32_t kScaleDown = 3;

// Source columns the horizontal scaler reads for the destination width,
// from its ratio R and initial phase E.
int64_t columnsRead(const Vpp_Global_regs* regs, uint32_t mode, int64_t w) {
    const int64_t r = regs->get(gb_sd_width_ratio);
    const int64_t e = regs->get(gb_hs_error);
    const int64_t d = regs->get(gb_scl_dst_width);
    if (mode == kScaleUp) return std::min(((e - 0x4000 + (d - 1) * r) >> 15) + 2, w);
    if (regs->get(gb_scl_mode)) {
        const int64_t t = e + 0x400 + (d - 1) * r;
        return std::min((t >> 11) + 1 + ((t & 0x7ff) != 0x400 ? 1 : 0), w);
    }
    // Bilinear: never past the columns the source has.
    return std::min(std::max((e + r * d + 2047) / 2048, d + 1), w);
}

}  // namespace

uint32_t SetVPPDIClip(Vpp_Global_regs* regs, VPP_BLT_INFO* blit) {
    if (blit->diEnable != 1) return VPP_OK;
    const uint32_t mode = regs->get(gb_en_hscl);
    if (mode != kScaleUp && mode != kScaleDown) return VPP_OK;
    const bool rotated = regs->get(gb_rotation_mode) & 1;
    const uint32_t lx = regs->get(gb_ds_24_x);
    const int64_t lo = regs->get(rotated ? gb_cl_top : gb_cl_left);
    const int64_t hi = regs->get(rotated ? gb_cl_bottom : gb_cl_right);
    const int64_t w = (hi - lo + 1) >> lx;
    int64_t n = columnsRead(regs, mode, w);
    if (n == w) return VPP_OK;
    if (VPPYuvClass(regs->get(gb_src_fmt)) != 0) n = (n + 1) & ~int64_t(1);
    n <<= lx;
    if (rotated)
        regs->set(gb_cl_top, uint64_t(hi + 1 - n));
    else
        regs->set(gb_cl_right, uint64_t(lo - 1 + n));
    return VPP_OK;
}
