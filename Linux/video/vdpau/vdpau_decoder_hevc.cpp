// HEVC pictures: VdpPictureInfoHEVC into the 232-byte picture record and the
// scaling lists the HEVC decode device reads, the render target and the
// current reference sets registered with it, the slice segments copied into
// its bitstream allocation.
#include <cstring>

#include "Linux/video/common/qv_scan_orders.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_translation.h"
#include "Server/vpm/Video/vpm_dxva_hevc.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// The PCM fields of a stream without PCM.
constexpr uint32_t kNoPcmTools = 7u << HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT | 7u << HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT |
                                 0u << HEVC_TOOL_PCM_MIN_SIZE_SHIFT | 2u << HEVC_TOOL_PCM_SIZE_DIFF_SHIFT;
// RefPicList and PicOrderCntValList hold this many entries.
constexpr uint32_t kMaxReferences = 15;

uint32_t bit(uint32_t value, uint32_t mask) { return value ? mask : 0; }

uint16_t min_cbs(uint32_t samples, uint32_t min_cb) { return uint16_t((samples + min_cb - 1) / min_cb); }

// The set sizes the device takes: at most 9 reported (the front end's own
// limit), 8 in each set's list, 15 together in the reference list.
bool reference_sets_fit(const VdpPictureInfoHEVC* info) {
    if (info->NumPocStCurrBefore > 9) {
        qv_log_error("NumPocStCurrBefore (%d) is too bigger than limitation (9)!" QV_AT, info->NumPocStCurrBefore,
                     QV_WHERE);
        return false;
    }
    if (info->NumPocStCurrAfter > 9) {
        qv_log_error("NumPocStCurrAfter  (%d) is too bigger than limitation (9)!" QV_AT, info->NumPocStCurrAfter,
                     QV_WHERE);
        return false;
    }
    if (info->NumPocLtCurr > 9) {
        qv_log_error("NumPocLtCurr       (%d) is too bigger than limitation (9)!" QV_AT, info->NumPocLtCurr, QV_WHERE);
        return false;
    }
    const uint8_t counts[3] = {info->NumPocStCurrBefore, info->NumPocStCurrAfter, info->NumPocLtCurr};
    for (uint8_t count : counts) {
        if (count > HEVC_RPS_ENTRIES) {
            qv_log_error("a reference set of %d entries exceeds its %d!" QV_AT, count, int32_t(HEVC_RPS_ENTRIES),
                         QV_WHERE);
            return false;
        }
    }
    const uint32_t total = uint32_t(counts[0]) + counts[1] + counts[2];
    if (total > kMaxReferences) {
        qv_log_error("reference sets of %u entries exceed the %u of the reference list!" QV_AT, total, kMaxReferences,
                     QV_WHERE);
        return false;
    }
    return true;
}

uint32_t tool_flags(const VdpPictureInfoHEVC* info) {
    uint32_t tools =
        bit(info->scaling_list_enabled_flag, HEVC_TOOL_SCALING_LIST) | bit(info->amp_enabled_flag, HEVC_TOOL_AMP) |
        bit(info->sample_adaptive_offset_enabled_flag, HEVC_TOOL_SAO) | bit(info->pcm_enabled_flag, HEVC_TOOL_PCM) |
        bit(info->long_term_ref_pics_present_flag, HEVC_TOOL_LONG_TERM_REFS) |
        bit(info->sps_temporal_mvp_enabled_flag, HEVC_TOOL_TEMPORAL_MVP) |
        bit(info->strong_intra_smoothing_enabled_flag, HEVC_TOOL_STRONG_INTRA_SMOOTHING) |
        bit(info->dependent_slice_segments_enabled_flag, HEVC_TOOL_DEPENDENT_SLICES) |
        bit(info->output_flag_present_flag, HEVC_TOOL_OUTPUT_FLAG_PRESENT) |
        (info->num_extra_slice_header_bits & 7u) << HEVC_TOOL_EXTRA_SLICE_HEADER_BITS_SHIFT |
        bit(info->sign_data_hiding_enabled_flag, HEVC_TOOL_SIGN_DATA_HIDING) |
        bit(info->cabac_init_present_flag, HEVC_TOOL_CABAC_INIT_PRESENT);
    if (!info->pcm_enabled_flag) return tools | kNoPcmTools;
    return tools | (info->pcm_sample_bit_depth_luma_minus1 & 15u) << HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT |
           (info->pcm_sample_bit_depth_chroma_minus1 & 15u) << HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT |
           (info->log2_min_pcm_luma_coding_block_size_minus3 & 3u) << HEVC_TOOL_PCM_MIN_SIZE_SHIFT |
           (info->log2_diff_max_min_pcm_luma_coding_block_size & 3u) << HEVC_TOOL_PCM_SIZE_DIFF_SHIFT |
           bit(info->pcm_loop_filter_disabled_flag, HEVC_TOOL_PCM_LOOP_FILTER_DISABLED);
}

uint32_t picture_flags(const VdpPictureInfoHEVC* info) {
    return bit(info->constrained_intra_pred_flag, HEVC_PIC_CONSTRAINED_INTRA_PRED) |
           bit(info->transform_skip_enabled_flag, HEVC_PIC_TRANSFORM_SKIP) |
           bit(info->cu_qp_delta_enabled_flag, HEVC_PIC_CU_QP_DELTA) |
           bit(info->pps_slice_chroma_qp_offsets_present_flag, HEVC_PIC_SLICE_CHROMA_QP_OFFSETS) |
           bit(info->weighted_pred_flag, HEVC_PIC_WEIGHTED_PRED) |
           bit(info->weighted_bipred_flag, HEVC_PIC_WEIGHTED_BIPRED) |
           bit(info->transquant_bypass_enabled_flag, HEVC_PIC_TRANSQUANT_BYPASS) |
           bit(info->tiles_enabled_flag, HEVC_PIC_TILES) |
           bit(info->entropy_coding_sync_enabled_flag, HEVC_PIC_ENTROPY_CODING_SYNC) |
           bit(info->uniform_spacing_flag, HEVC_PIC_UNIFORM_SPACING) |
           bit(info->loop_filter_across_tiles_enabled_flag || !info->tiles_enabled_flag,
               HEVC_PIC_LOOP_FILTER_ACROSS_TILES) |
           bit(info->pps_loop_filter_across_slices_enabled_flag, HEVC_PIC_LOOP_FILTER_ACROSS_SLICES) |
           bit(info->deblocking_filter_override_enabled_flag, HEVC_PIC_DEBLOCKING_OVERRIDE) |
           bit(info->pps_deblocking_filter_disabled_flag, HEVC_PIC_DEBLOCKING_DISABLED) |
           bit(info->lists_modification_present_flag, HEVC_PIC_LISTS_MODIFICATION) |
           bit(info->slice_segment_header_extension_present_flag, HEVC_PIC_SLICE_HEADER_EXTENSION) |
           bit(info->RAPPicFlag, HEVC_PIC_IRAP) | bit(info->IDRPicFlag, HEVC_PIC_IDR) |
           bit(info->RAPPicFlag, HEVC_PIC_INTRA);
}

// The sequence and picture fields of the record (the reference sets are
// filled as they are registered).
void fill_parameters(DXVA_PicParams_HEVC* p, const VdpPictureInfoHEVC* info) {
    const uint32_t min_cb = 1u << (info->log2_min_luma_coding_block_size_minus3 + 3);
    p->PicWidthInMinCbsY = min_cbs(info->pic_width_in_luma_samples, min_cb);
    p->PicHeightInMinCbsY = min_cbs(info->pic_height_in_luma_samples, min_cb);
    p->wFormatAndSequenceInfoFlags =
        uint16_t((info->chroma_format_idc & 3u) | (info->separate_colour_plane_flag & 1u) << 2 |
                 (info->bit_depth_luma_minus8 & 7u) << HEVC_FMT_BIT_DEPTH_LUMA_SHIFT |
                 (info->bit_depth_chroma_minus8 & 7u) << HEVC_FMT_BIT_DEPTH_CHROMA_SHIFT |
                 (info->log2_max_pic_order_cnt_lsb_minus4 & 15u) << HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT |
                 bit(info->RAPPicFlag, HEVC_FMT_NO_BI_PRED));
    p->CurrPic = 0;
    p->sps_max_dec_pic_buffering_minus1 = info->sps_max_dec_pic_buffering_minus1;
    p->log2_min_luma_coding_block_size_minus3 = info->log2_min_luma_coding_block_size_minus3;
    p->log2_diff_max_min_luma_coding_block_size = info->log2_diff_max_min_luma_coding_block_size;
    p->log2_min_transform_block_size_minus2 = info->log2_min_transform_block_size_minus2;
    p->log2_diff_max_min_transform_block_size = info->log2_diff_max_min_transform_block_size;
    p->max_transform_hierarchy_depth_inter = info->max_transform_hierarchy_depth_inter;
    p->max_transform_hierarchy_depth_intra = info->max_transform_hierarchy_depth_intra;
    p->ucNumDeltaPocsOfRefRpsIdx = uint8_t(info->NumDeltaPocsOfRefRpsIdx);
    p->num_short_term_ref_pic_sets = info->num_short_term_ref_pic_sets;
    p->num_long_term_ref_pics_sps = info->num_long_term_ref_pics_sps;
    p->num_ref_idx_l0_default_active_minus1 = info->num_ref_idx_l0_default_active_minus1;
    p->num_ref_idx_l1_default_active_minus1 = info->num_ref_idx_l1_default_active_minus1;
    p->init_qp_minus26 = info->init_qp_minus26;
    p->dwCodingParamToolFlags = tool_flags(info);
    p->dwCodingSettingPicturePropertyFlags = picture_flags(info);
    p->pps_cb_qp_offset = info->pps_cb_qp_offset;
    p->pps_cr_qp_offset = info->pps_cr_qp_offset;
    p->num_tile_columns_minus1 = info->num_tile_columns_minus1;
    p->num_tile_rows_minus1 = info->num_tile_rows_minus1;
    memcpy(p->column_width_minus1, info->column_width_minus1, sizeof p->column_width_minus1);
    memcpy(p->row_height_minus1, info->row_height_minus1, sizeof p->row_height_minus1);
    p->diff_cu_qp_delta_depth = info->diff_cu_qp_delta_depth;
    p->pps_beta_offset_div2 = info->pps_beta_offset_div2;
    p->pps_tc_offset_div2 = info->pps_tc_offset_div2;
    p->log2_parallel_merge_level_minus2 = info->log2_parallel_merge_level_minus2;
    p->CurrPicOrderCntVal = info->CurrPicOrderCntVal;
}

// The scaling lists in the device's raster order, or the flat 16s.
void fill_scaling_lists(DXVA_Qmatrix_HEVC* q, const VdpPictureInfoHEVC* info) {
    if (!info->scaling_list_enabled_flag) {
        memset(q, 16, sizeof *q);
        return;
    }
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 16; ++k) q->ucScalingLists0[i][kQvDiagonal4x4[k]] = info->ScalingList4x4[i][k];
        for (int k = 0; k < 64; ++k) {
            q->ucScalingLists1[i][kQvDiagonal8x8[k]] = info->ScalingList8x8[i][k];
            q->ucScalingLists2[i][kQvDiagonal8x8[k]] = info->ScalingList16x16[i][k];
        }
    }
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 64; ++k) q->ucScalingLists3[i][kQvDiagonal8x8[k]] = info->ScalingList32x32[i][k];
    memcpy(q->ucScalingListDCCoefSizeID2, info->ScalingListDCCoeff16x16, 6);
    memcpy(q->ucScalingListDCCoefSizeID3, info->ScalingListDCCoeff32x32, 2);
}

}  // namespace

int32_t qv_vdpau_decoder_hevc::check_target(VdpVideoSurface handle, uint32_t bit_depth_luma_minus8) {
    decode_resource_request resources{};
    resources.target_handle = handle;
    const uint32_t index = get_surface_index(handle);
    if (index == 0xFFFFFFFF) {
        qv_log_error("get_surface_index failed!" QV_AT, QV_WHERE);
        return -1;
    }
    vdpau_surface* target = nullptr;
    surface_lookup(handle, &target);
    resources.slots[0] = {target, VDPAU_SURFACE_KIND_TARGET, index, 0};
    resources.check_target = 1;
    resources.check.target = &target->desc;
    resources.check.buffer_width = uint32_t(width);
    resources.check.buffer_height = uint32_t(height);
    resources.check.buffer_format = bit_depth_luma_minus8 ? QVDRV_FORMAT_P010 : QVDRV_FORMAT_NV12;
    resources.check.want_video = target->desc.video_layout;
    resources.check.want_linear = target->desc.linear_layout;
    resources.check.align = 16;
    if (check_decode_resource(&resources) != 0) {
        qv_log_error("check_decode_resource failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t qv_vdpau_decoder_hevc::register_reference_sets(const VdpPictureInfoHEVC* info, DXVA_PicParams_HEVC* p) {
    // The three current sets, in order, take consecutive list positions.
    struct Set {
        const uint8_t* entries;
        uint8_t count;
        uint8_t* out;
        bool short_term_before;
        uint8_t list_mark;
    };
    const Set sets[3] = {
        {info->RefPicSetStCurrBefore, info->NumPocStCurrBefore, p->RefPicSetStCurrBefore, true, 0},
        {info->RefPicSetStCurrAfter, info->NumPocStCurrAfter, p->RefPicSetStCurrAfter, false, 0},
        {info->RefPicSetLtCurr, info->NumPocLtCurr, p->RefPicSetLtCurr, false, 0x80},
    };
    uint32_t position = 0;
    for (const Set& set : sets) {
        uint32_t appended = 0;
        for (uint32_t e = 0; e < set.count; ++e, ++position) {
            const uint32_t r = set.entries[e] & 15u;
            p->PicOrderCntValList[position] = info->PicOrderCntVal[r];
            vdpau_surface* surface = nullptr;
            const bool valid = info->RefPics[r] != VDP_INVALID_HANDLE &&
                               surface_lookup(info->RefPics[r], &surface) == 0 && surface != nullptr;
            // Before-set entries without a picture keep their order count
            // only; the others are registered whatever the handle.
            if (set.short_term_before && !valid) continue;
            if (set_render_target(valid ? surface : nullptr, position, VDPAU_SURFACE_KIND_REFERENCE) != 0) {
                qv_log_error("set_render_target failed!" QV_AT, QV_WHERE);
                return -1;
            }
            p->RefPicList[position] = set.list_mark;
            set.out[appended++] = uint8_t(position);
        }
    }
    return 0;
}

int32_t qv_vdpau_decoder_hevc::render_picture(const render_picture_request& request) {
    const auto* info = picture_info_of<VdpPictureInfoHEVC>(request);
    // The set sizes are checked before anything is registered or written.
    if (info == nullptr || !reference_sets_fit(info)) return -1;
    auto* p = reinterpret_cast<DXVA_PicParams_HEVC*>(pfmt_buffer);
    memset(p, 0, sizeof *p);
    memset(p->RefPicList, 0xFF, sizeof p->RefPicList);
    memset(p->RefPicSetStCurrBefore, 0xFF, sizeof p->RefPicSetStCurrBefore);
    memset(p->RefPicSetStCurrAfter, 0xFF, sizeof p->RefPicSetStCurrAfter);
    memset(p->RefPicSetLtCurr, 0xFF, sizeof p->RefPicSetLtCurr);
    if (check_target(request.target, info->bit_depth_luma_minus8) != 0) return -1;
    if (register_reference_sets(info, p) != 0) return -1;
    fill_parameters(p, info);
    fill_scaling_lists(reinterpret_cast<DXVA_Qmatrix_HEVC*>(ivqm_buffer), info);

    const auto copy = [&](bitstream_copy* out) {
        return copy_start_code_slices(request.bitstream_buffers, request.bitstream_buffer_count, 1,
                                      reinterpret_cast<DXVA_Slice_H264_Short*>(slct_buffer), VDPAU_MAX_SHORT_SLICES,
                                      out);
    };
    return copy_into_bitstream(start_code_slices_room(request.bitstream_buffers, request.bitstream_buffer_count, 1),
                               uint32_t(sizeof(DXVA_Slice_H264_Short)), copy);
}
