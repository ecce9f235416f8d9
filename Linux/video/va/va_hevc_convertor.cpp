// HEVC decode convertor: the picture record, slices, scaling lists and the
// bitstream. The reference list of the record is rebuilt at the end of the
// picture (va_hevc_reflists.cpp).
#include "Linux/video/va/va_hevc_convertor.h"

#include <cstring>

#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_hevc_layouts.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_hevc.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// Record positions in the context's array.
constexpr int32_t kPfmt = 1, kSlct = 2, kIvqm = 3;

// Raster position of each step of the up-right diagonal scans.
constexpr uint8_t kDiagonal4x4[16] = {0, 4, 1, 8, 5, 2, 12, 9, 6, 3, 13, 10, 7, 14, 11, 15};
constexpr uint8_t kDiagonal8x8[64] = {
    0,  8,  1,  16, 9,  2,  24, 17, 10, 3,  32, 25, 18, 11, 4,  40, 33, 26, 19, 12, 5,  48,
    41, 34, 27, 20, 13, 6,  56, 49, 42, 35, 28, 21, 14, 7,  57, 50, 43, 36, 29, 22, 15, 58,
    51, 44, 37, 30, 23, 59, 52, 45, 38, 31, 60, 53, 46, 39, 61, 54, 47, 62, 55, 63,
};

// The PCM fields a stream without PCM carries.
constexpr uint32_t kNoPcmTools = 7u << HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT | 7u << HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT |
                                 0u << HEVC_TOOL_PCM_MIN_SIZE_SHIFT | 2u << HEVC_TOOL_PCM_SIZE_DIFF_SHIFT;

constexpr uint32_t kSliceTypeB = 0, kSliceTypeI = 2;

DXVA_PicParams_HEVC* pictureRecord(va_context* context) {
    return static_cast<DXVA_PicParams_HEVC*>(get_codec_buffer(context, kPfmt));
}

qv_surface_object* surfaceOf(va_context* context, uint32_t id) {
    if (id == VA_INVALID_SURFACE) return nullptr;
    return reinterpret_cast<qv_surface_object*>(
        qv_object_lookup(context->driver, QV_OBJECT_SURFACE, static_cast<int32_t>(id)));
}

uint32_t slctCapacity(va_context* context) {
    return context->codec_buffers->capacity[kSlct] / uint32_t(sizeof(DXVA_Slice_HEVC_Short));
}

uint32_t bits(uint32_t value, uint32_t shift) { return value << shift; }

}  // namespace

HEVCVPMConvertorVLD::HEVCVPMConvertorVLD() {
    max_width = 4096;
    max_height = 2304;
}

int32_t HEVCVPMConvertorVLD::BeginPicture(va_context*) {
    collect_bits = 1;
    modified_l0 = modified_l1 = 0;
    count_st_before = count_st_after = count_lt = 0;
    return 0;
}

template <typename Layout>
int32_t HEVCVPMConvertorVLD::ConvertPFMTLayout(va_context* context, const Layout& va) {
    if (va.CurrPic.picture_id != context->render_target) {
        qv_log_error("invalid surface: %x-%x!" QV_AT, va.CurrPic.picture_id, context->render_target, QV_WHERE);
        return -1;
    }
    const auto& pic = va.pic_fields.bits;
    const auto& slice = va.slice_parsing_fields.bits;
    DXVA_PicParams_HEVC* p = pictureRecord(context);
    memset(p->RefPicList, 0xFF, sizeof p->RefPicList);
    memset(p->RefPicSetStCurrBefore, 0xFF, sizeof p->RefPicSetStCurrBefore);
    memset(p->RefPicSetStCurrAfter, 0xFF, sizeof p->RefPicSetStCurrAfter);
    memset(p->RefPicSetLtCurr, 0xFF, sizeof p->RefPicSetLtCurr);

    const uint32_t minCb = 1u << ((va.log2_min_luma_coding_block_size_minus3 + 3) & 15);
    p->PicWidthInMinCbsY = uint16_t((va.pic_width_in_luma_samples + minCb - 1) / minCb);
    p->PicHeightInMinCbsY = uint16_t((va.pic_height_in_luma_samples + minCb - 1) / minCb);
    p->wFormatAndSequenceInfoFlags =
        uint16_t(bits(pic.chroma_format_idc, 0) | bits(pic.separate_colour_plane_flag, 2) |
                 bits(va.bit_depth_luma_minus8 & 7u, HEVC_FMT_BIT_DEPTH_LUMA_SHIFT) |
                 bits(va.bit_depth_chroma_minus8 & 7u, HEVC_FMT_BIT_DEPTH_CHROMA_SHIFT) |
                 bits(va.log2_max_pic_order_cnt_lsb_minus4 & 15u, HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT) |
                 bits(pic.NoPicReorderingFlag, 13) | bits(pic.NoBiPredFlag, 14));
    p->CurrPic = 0;
    p->sps_max_dec_pic_buffering_minus1 = va.sps_max_dec_pic_buffering_minus1;
    p->log2_min_luma_coding_block_size_minus3 = va.log2_min_luma_coding_block_size_minus3;
    p->log2_diff_max_min_luma_coding_block_size = va.log2_diff_max_min_luma_coding_block_size;
    p->log2_min_transform_block_size_minus2 = va.log2_min_transform_block_size_minus2;
    p->log2_diff_max_min_transform_block_size = va.log2_diff_max_min_transform_block_size;
    p->max_transform_hierarchy_depth_inter = va.max_transform_hierarchy_depth_inter;
    p->max_transform_hierarchy_depth_intra = va.max_transform_hierarchy_depth_intra;
    p->num_short_term_ref_pic_sets = va.num_short_term_ref_pic_sets;
    p->num_long_term_ref_pics_sps = va.num_long_term_ref_pic_sps;
    p->num_ref_idx_l0_default_active_minus1 = va.num_ref_idx_l0_default_active_minus1;
    p->num_ref_idx_l1_default_active_minus1 = va.num_ref_idx_l1_default_active_minus1;
    p->init_qp_minus26 = va.init_qp_minus26;

    uint32_t tools = bits(pic.scaling_list_enabled_flag, 0) | bits(pic.amp_enabled_flag, 1) |
                     bits(slice.sample_adaptive_offset_enabled_flag, 2) | bits(pic.pcm_enabled_flag, 3) |
                     bits(pic.pcm_loop_filter_disabled_flag, 16) | bits(slice.long_term_ref_pics_present_flag, 17) |
                     bits(slice.sps_temporal_mvp_enabled_flag, 18) | bits(pic.strong_intra_smoothing_enabled_flag, 19) |
                     bits(slice.dependent_slice_segments_enabled_flag, 20) | bits(slice.output_flag_present_flag, 21) |
                     bits(va.num_extra_slice_header_bits & 7u, HEVC_TOOL_EXTRA_SLICE_HEADER_BITS_SHIFT) |
                     bits(pic.sign_data_hiding_enabled_flag, 25) | bits(slice.cabac_init_present_flag, 26);
    if (pic.pcm_enabled_flag)
        tools |= bits(va.pcm_sample_bit_depth_luma_minus1 & 15u, HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT) |
                 bits(va.pcm_sample_bit_depth_chroma_minus1 & 15u, HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT) |
                 bits(va.log2_min_pcm_luma_coding_block_size_minus3 & 3u, HEVC_TOOL_PCM_MIN_SIZE_SHIFT) |
                 bits(va.log2_diff_max_min_pcm_luma_coding_block_size & 3u, HEVC_TOOL_PCM_SIZE_DIFF_SHIFT);
    else
        tools |= kNoPcmTools;
    p->dwCodingParamToolFlags = tools;

    const uint32_t columns = va.num_tile_columns_minus1 < 19 ? va.num_tile_columns_minus1 : 19;
    const uint32_t rows = va.num_tile_rows_minus1 < 21 ? va.num_tile_rows_minus1 : 21;
    bool uniform = pic.tiles_enabled_flag != 0;
    for (uint32_t i = 0; i < columns && uniform; ++i) uniform = va.column_width_minus1[i] == 0;
    for (uint32_t i = 0; i < rows && uniform; ++i) uniform = va.row_height_minus1[i] == 0;
    // IntraPicFlag comes from the first slice (ConvertSLCT), which may run
    // before or after this: its bit is kept.
    p->dwCodingSettingPicturePropertyFlags =
        (p->dwCodingSettingPicturePropertyFlags & HEVC_PIC_INTRA) | bits(pic.constrained_intra_pred_flag, 0) |
        bits(pic.transform_skip_enabled_flag, 1) | bits(pic.cu_qp_delta_enabled_flag, 2) |
        bits(slice.pps_slice_chroma_qp_offsets_present_flag, 3) | bits(pic.weighted_pred_flag, 4) |
        bits(pic.weighted_bipred_flag, 5) | bits(pic.transquant_bypass_enabled_flag, 6) |
        bits(pic.tiles_enabled_flag, 7) | bits(pic.entropy_coding_sync_enabled_flag, 8) | bits(uniform, 9) |
        bits(pic.loop_filter_across_tiles_enabled_flag, 10) | bits(pic.pps_loop_filter_across_slices_enabled_flag, 11) |
        bits(slice.deblocking_filter_override_enabled_flag, 12) | bits(slice.pps_disable_deblocking_filter_flag, 13) |
        bits(slice.lists_modification_present_flag, 14) | bits(slice.slice_segment_header_extension_present_flag, 15) |
        bits(slice.RapPicFlag, 16) | bits(slice.IdrPicFlag, 17);
    p->pps_cb_qp_offset = va.pps_cb_qp_offset;
    p->pps_cr_qp_offset = va.pps_cr_qp_offset;
    p->num_tile_columns_minus1 = va.num_tile_columns_minus1;
    p->num_tile_rows_minus1 = va.num_tile_rows_minus1;
    if (pic.tiles_enabled_flag) {
        for (uint32_t i = 0; i < columns; ++i) p->column_width_minus1[i] = va.column_width_minus1[i];
        for (uint32_t i = 0; i < rows; ++i) p->row_height_minus1[i] = va.row_height_minus1[i];
    }
    p->diff_cu_qp_delta_depth = va.diff_cu_qp_delta_depth;
    p->pps_beta_offset_div2 = va.pps_beta_offset_div2;
    p->pps_tc_offset_div2 = va.pps_tc_offset_div2;
    p->log2_parallel_merge_level_minus2 = va.log2_parallel_merge_level_minus2;
    p->CurrPicOrderCntVal = va.CurrPic.pic_order_cnt;

    pic_width = va.pic_width_in_luma_samples;
    pic_height = va.pic_height_in_luma_samples;
    st_rps_bits = va.st_rps_bits;
    for (uint32_t k = 0; k < 15; ++k) {
        ref_ids[k] = va.ReferenceFrames[k].picture_id;
        ref_pocs[k] = uint32_t(va.ReferenceFrames[k].pic_order_cnt);
        ref_flags[k] = va.ReferenceFrames[k].flags;
    }

    qv_surface_object* target = surfaceOf(context, context->render_target);
    qvdrv_surface* decode = target != nullptr ? qv_decode_surface(target) : nullptr;
    if (decode == nullptr) {
        qv_log_error("invalid surface: %x-%x!" QV_AT, va.CurrPic.picture_id, context->render_target, QV_WHERE);
        return -1;
    }
    // References are bound at the end of the picture, at their list
    // positions.
    CodecSurfaceSet set{};
    set.context = context;
    set.entries[0] = {QV_ROLE_TARGET, 0, 0, target};
    set.check_surface = 1;
    set.check.target = decode;
    set.check.buffer_width = decode->width;
    set.check.buffer_height = decode->height;
    set.check.buffer_format =
        qv_fourcc_to_qvdrv_format(va.bit_depth_luma_minus8 != 0 ? VA_FOURCC_P010 : VA_FOURCC_NV12);
    set.check.want_video = 1;
    set.check.want_linear = decode->linear_layout;
    set.check.align = 16;
    set.check.vpp_device = context->driver->vpp_device;
    const int32_t status = PrepareCodec(&set);
    if (status != 0) {
        qv_log_error("PrepareCodecResource failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

int32_t HEVCVPMConvertorVLD::ConvertPFMT(va_context* context, qv_buffer_object* buffer) {
    const bool layout1x = qv_va_layout_1x(context->driver);
    const size_t needed = layout1x ? sizeof(VAPictureParameterBufferHEVC) : sizeof(VAPictureParameterBufferHEVC_0x);
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < needed) {
        qv_log_error("invalid picture parameter buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    if (layout1x) return ConvertPFMTLayout(context, *static_cast<const VAPictureParameterBufferHEVC*>(buffer->data));
    return ConvertPFMTLayout(context, *static_cast<const VAPictureParameterBufferHEVC_0x*>(buffer->data));
}

template <typename Layout>
int32_t HEVCVPMConvertorVLD::ConvertSLCTLayout(va_context* context, qv_buffer_object* buffer) {
    const uint64_t count = buffer->num_elements;
    if (count == 0) return 0;
    if (buffer->data == nullptr || count * sizeof(Layout) > uint64_t(uint32_t(buffer->data_size))) {
        qv_log_error("invalid slice parameter buffer: %d elements in %d bytes!" QV_AT, int32_t(count),
                     buffer->data_size, QV_WHERE);
        return -1;
    }
    auto* slct = static_cast<DXVA_Slice_HEVC_Short*>(get_codec_buffer(context, kSlct));
    const uint32_t room = slctCapacity(context);
    const auto* elements = static_cast<const Layout*>(buffer->data);
    for (uint64_t e = 0; e < count; ++e) {
        if (slice_count == 0) {
            memcpy(slice_ref_lists, elements[e].RefPicList, sizeof slice_ref_lists);
            DXVA_PicParams_HEVC* p = pictureRecord(context);
            const uint32_t type = elements[e].LongSliceFlags.fields.slice_type;
            p->wFormatAndSequenceInfoFlags = uint16_t((p->wFormatAndSequenceInfoFlags & ~HEVC_FMT_NO_BI_PRED) |
                                                      (type != kSliceTypeB ? HEVC_FMT_NO_BI_PRED : 0));
            if (type == kSliceTypeI) p->dwCodingSettingPicturePropertyFlags |= HEVC_PIC_INTRA;
        }
        // Slices beyond the block are counted, not written: the picture then
        // fails on its slice limit.
        if (uint32_t(slice_count) < room)
            slct[slice_count] = {elements[e].slice_data_offset, elements[e].slice_data_size, 0};
        ++slice_count;
    }
    return 0;
}

int32_t HEVCVPMConvertorVLD::ConvertSLCT(va_context* context, qv_buffer_object* buffer) {
    if (qv_va_layout_1x(context->driver)) return ConvertSLCTLayout<VASliceParameterBufferHEVC>(context, buffer);
    return ConvertSLCTLayout<VASliceParameterBufferHEVC_0x>(context, buffer);
}

int32_t HEVCVPMConvertorVLD::ConvertIVQM(va_context* context, qv_buffer_object* buffer) {
    constexpr size_t kLists = sizeof(DXVA_Qmatrix_HEVC);
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < kLists) {
        qv_log_error("invalid matrix buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    const auto* va = static_cast<const VAIQMatrixBufferHEVC*>(buffer->data);
    auto* out = static_cast<DXVA_Qmatrix_HEVC*>(get_codec_buffer(context, kIvqm));
    memcpy(out->ucScalingListDCCoefSizeID2, va->ScalingListDC16x16, sizeof out->ucScalingListDCCoefSizeID2);
    memcpy(out->ucScalingListDCCoefSizeID3, va->ScalingListDC32x32, sizeof out->ucScalingListDCCoefSizeID3);
    if (qv_va_layout_1x(context->driver)) {
        memcpy(out->ucScalingLists0, va->ScalingList4x4, sizeof out->ucScalingLists0);
        memcpy(out->ucScalingLists1, va->ScalingList8x8, sizeof out->ucScalingLists1);
        memcpy(out->ucScalingLists2, va->ScalingList16x16, sizeof out->ucScalingLists2);
        memcpy(out->ucScalingLists3, va->ScalingList32x32, sizeof out->ucScalingLists3);
        return 0;
    }
    // Displays before VA 1.0 give the lists in scan order: put them back in
    // raster order.
    for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 16; ++k) out->ucScalingLists0[l][kDiagonal4x4[k]] = va->ScalingList4x4[l][k];
    for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 64; ++k) {
            out->ucScalingLists1[l][kDiagonal8x8[k]] = va->ScalingList8x8[l][k];
            out->ucScalingLists2[l][kDiagonal8x8[k]] = va->ScalingList16x16[l][k];
        }
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 64; ++k) out->ucScalingLists3[l][kDiagonal8x8[k]] = va->ScalingList32x32[l][k];
    return 0;
}

int32_t HEVCVPMConvertorVLD::EndPicture(va_context* context) {
    DXVA_PicParams_HEVC* p = pictureRecord(context);
    if (!p->tool(HEVC_TOOL_SCALING_LIST)) memset(get_codec_buffer(context, kIvqm), 16, sizeof(DXVA_Qmatrix_HEVC));
    auto* slct = static_cast<DXVA_Slice_HEVC_Short*>(get_codec_buffer(context, kSlct));
    const uint32_t count =
        uint32_t(slice_count) < slctCapacity(context) ? uint32_t(slice_count) : slctCapacity(context);
    uint64_t cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t location = slct[i].BSNALunitDataLocation, bytes = slct[i].SliceBytesInBuffer;
        if (WriteCollectedSlice(context, &location, &bytes, &cursor, 1, true) != 0) return -1;
        slct[i].BSNALunitDataLocation = location;
        slct[i].SliceBytesInBuffer = bytes;
    }
    staging_length = 0;
    set_codec_buffer_size(context, kSlct, uint32_t(slice_count) * uint32_t(sizeof(DXVA_Slice_HEVC_Short)));
    return RebuildReferenceList(context);
}
