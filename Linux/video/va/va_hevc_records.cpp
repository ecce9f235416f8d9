// The HEVC convertor's record work that needs no context (va_hevc_records.h).
#include "Linux/video/va/va_hevc_records.h"

#include <cstring>
#include <initializer_list>

#include "Linux/video/common/qv_scan_orders.h"
#include "Linux/video/va/va_hevc_layouts.h"

namespace {

// The PCM fields a stream without PCM carries.
constexpr uint32_t kNoPcmTools = 7u << HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT | 7u << HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT |
                                 0u << HEVC_TOOL_PCM_MIN_SIZE_SHIFT | 2u << HEVC_TOOL_PCM_SIZE_DIFF_SHIFT;

constexpr uint32_t kSliceTypeB = 0, kSliceTypeI = 2;
constexpr uint32_t kMaxListEntries = 15;  // num_ref_idx_lX_active_minus1 is at most 14

uint32_t bits(uint32_t value, uint32_t shift) { return value << shift; }

// Ceil(Log2(n)): the bits of the values 0..n-1.
uint32_t ceilLog2(uint32_t n) {
    uint32_t bits = 0;
    while (bits < 32 && (uint64_t(1) << bits) < n) ++bits;
    return bits;
}

// A bit reader over a NAL unit as it lies in the bitstream: it drops the
// emulation prevention bytes (00 00 03) and never reads past the end; a
// read past it answers 0 and marks the reader overrun.
class NalBitReader {
public:
    NalBitReader(const uint8_t* data, uint32_t size) : data_(data), size_(data != nullptr ? size : 0) {}

    uint32_t bit() {
        if (bitInByte_ == 8 && !nextByte()) return 0;
        return (current_ >> (7 - bitInByte_++)) & 1;
    }
    uint32_t bits(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n && !overrun_; ++i) v = v << 1 | bit();
        return overrun_ ? 0 : v;
    }
    void skip(uint32_t n) {
        for (uint32_t i = 0; i < n && !overrun_; ++i) bit();
    }
    // ue(v); codes longer than 31 bits are refused as overrun.
    uint32_t ue() {
        uint32_t zeros = 0;
        while (!overrun_ && bit() == 0)
            if (++zeros > 31) overrun_ = true;
        if (overrun_) return 0;
        const uint64_t value = (uint64_t(1) << zeros) - 1 + bits(zeros);
        return overrun_ || value > UINT32_MAX ? 0 : uint32_t(value);
    }
    bool overrun() const { return overrun_; }

private:
    bool nextByte() {
        if (position_ >= size_) {
            overrun_ = true;
            return false;
        }
        uint8_t b = data_[position_++];
        if (zeros_ >= 2 && b == 3) {
            zeros_ = 0;
            if (position_ >= size_) {
                overrun_ = true;
                return false;
            }
            b = data_[position_++];
        }
        zeros_ = b == 0 ? zeros_ + 1 : 0;
        current_ = b;
        bitInByte_ = 0;
        return true;
    }

    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
    uint32_t zeros_ = 0;
    uint8_t current_ = 0;
    uint32_t bitInByte_ = 8;
    bool overrun_ = false;
};

}  // namespace

template <typename Layout>
void hevc_fill_picture_record(const Layout& va, DXVA_PicParams_HEVC* p) {
    const auto& pic = va.pic_fields.bits;
    const auto& slice = va.slice_parsing_fields.bits;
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
}

template void hevc_fill_picture_record(const VAPictureParameterBufferHEVC&, DXVA_PicParams_HEVC*);
template void hevc_fill_picture_record(const VAPictureParameterBufferHEVC_0x&, DXVA_PicParams_HEVC*);

void hevc_convert_scaling_lists(const VAIQMatrixBufferHEVC& va, bool layout1x, DXVA_Qmatrix_HEVC* out) {
    memcpy(out->ucScalingListDCCoefSizeID2, va.ScalingListDC16x16, sizeof out->ucScalingListDCCoefSizeID2);
    memcpy(out->ucScalingListDCCoefSizeID3, va.ScalingListDC32x32, sizeof out->ucScalingListDCCoefSizeID3);
    if (layout1x) {
        memcpy(out->ucScalingLists0, va.ScalingList4x4, sizeof out->ucScalingLists0);
        memcpy(out->ucScalingLists1, va.ScalingList8x8, sizeof out->ucScalingLists1);
        memcpy(out->ucScalingLists2, va.ScalingList16x16, sizeof out->ucScalingLists2);
        memcpy(out->ucScalingLists3, va.ScalingList32x32, sizeof out->ucScalingLists3);
        return;
    }
    for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 16; ++k) out->ucScalingLists0[l][kQvDiagonal4x4[k]] = va.ScalingList4x4[l][k];
    for (int l = 0; l < 6; ++l)
        for (int k = 0; k < 64; ++k) {
            out->ucScalingLists1[l][kQvDiagonal8x8[k]] = va.ScalingList8x8[l][k];
            out->ucScalingLists2[l][kQvDiagonal8x8[k]] = va.ScalingList16x16[l][k];
        }
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 64; ++k) out->ucScalingLists3[l][kQvDiagonal8x8[k]] = va.ScalingList32x32[l][k];
}

void hevc_finish_scaling_lists(const DXVA_PicParams_HEVC& p, DXVA_Qmatrix_HEVC* lists) {
    if (!p.tool(HEVC_TOOL_SCALING_LIST)) memset(lists, 16, sizeof *lists);
}

void hevc_note_first_slice(uint32_t sliceType, DXVA_PicParams_HEVC* p) {
    p->wFormatAndSequenceInfoFlags = uint16_t((p->wFormatAndSequenceInfoFlags & ~HEVC_FMT_NO_BI_PRED) |
                                              (sliceType != kSliceTypeB ? HEVC_FMT_NO_BI_PRED : 0));
    if (sliceType == kSliceTypeI) p->dwCodingSettingPicturePropertyFlags |= HEVC_PIC_INTRA;
}

uint32_t merge_ref_pic_lists(const uint8_t first[15], const uint8_t second[15]) {
    bool seen[15] = {};
    uint32_t count = 0;
    for (const uint8_t* list : {first, second})
        for (uint32_t i = 0; i < 15; ++i)
            if (list[i] < 15 && !seen[list[i]]) {
                seen[list[i]] = true;
                ++count;
            }
    return count;
}

void append_ref_indices(const uint8_t list[15], int32_t positions[16]) {
    uint32_t p = 0;
    for (uint32_t i = 0; i < 15; ++i) {
        if (list[i] >= 15) continue;
        while (p < 16 && positions[p] != -1) ++p;
        if (p == 16) return;
        positions[p] = list[i];
    }
}

int32_t hevc_parse_list_modifications(const HevcSliceHeaderInput& in, HevcListModifications* out) {
    *out = {};
    const DXVA_PicParams_HEVC& p = *in.record;
    const uint32_t numPicTotalCurr = merge_ref_pic_lists(in.lists[0], in.lists[1]);
    if (numPicTotalCurr <= 1) return HEVC_PARSE_UNUSED;
    NalBitReader r(in.bits, in.size);
    r.skip(25);  // start code, forbidden_zero_bit
    const uint32_t nalType = r.bits(6);
    if (r.overrun() || !(nalType <= 9 || (nalType >= 16 && nalType <= 21))) return HEVC_PARSE_NOT_A_SLICE;
    r.skip(9);  // nuh_layer_id, nuh_temporal_id_plus1
    const bool firstSegment = r.bit() != 0;
    if (nalType >= 16 && nalType <= 23) r.skip(1);  // no_output_of_prior_pics_flag
    r.ue();                                         // slice_pic_parameter_set_id
    if (!firstSegment) {
        bool dependent = false;
        if (p.tool(HEVC_TOOL_DEPENDENT_SLICES)) dependent = r.bit() != 0;
        const uint32_t ctbLog2 =
            (p.log2_min_luma_coding_block_size_minus3 + 3u + p.log2_diff_max_min_luma_coding_block_size) & 15;
        const uint32_t ctb = 1u << ctbLog2;
        const uint64_t ctbs = uint64_t((in.picWidth + ctb - 1) / ctb) * ((in.picHeight + ctb - 1) / ctb);
        r.skip(ceilLog2(uint32_t(ctbs)));  // slice_segment_address
        if (dependent) return HEVC_PARSE_UNUSED;
    }
    r.skip(p.tool(HEVC_TOOL_EXTRA_SLICE_HEADER_BITS_SHIFT, 3));
    const uint32_t sliceType = r.ue();
    if (p.tool(HEVC_TOOL_OUTPUT_FLAG_PRESENT)) r.skip(1);
    if (p.separate_colour_plane_flag()) r.skip(2);
    if (nalType == 19 || nalType == 20) return HEVC_PARSE_UNUSED;  // IDR: no references
    const uint32_t pocBits = p.log2_max_pic_order_cnt_lsb_minus4() + 4;
    r.skip(pocBits);
    if (r.bit()) {  // short_term_ref_pic_set_sps_flag
        if (p.num_short_term_ref_pic_sets == 0) return HEVC_PARSE_UNUSED;
        if (p.num_short_term_ref_pic_sets > 1) r.skip(ceilLog2(p.num_short_term_ref_pic_sets));
    } else {
        r.skip(in.stRpsBits);
    }
    if (p.tool(HEVC_TOOL_LONG_TERM_REFS)) {
        const uint32_t fromSps = p.num_long_term_ref_pics_sps != 0 ? r.ue() : 0;
        const uint64_t total = uint64_t(fromSps) + r.ue();
        for (uint64_t i = 0; i < total && !r.overrun(); ++i) {
            if (i < fromSps) {
                if (p.num_long_term_ref_pics_sps > 1) r.skip(ceilLog2(p.num_long_term_ref_pics_sps));
            } else {
                r.skip(pocBits + 1);  // poc_lsb_lt, used_by_curr_pic_lt_flag
            }
            if (r.bit()) r.ue();  // delta_poc_msb_present_flag, delta_poc_msb_cycle_lt
        }
    }
    if (p.tool(HEVC_TOOL_TEMPORAL_MVP)) r.skip(1);
    if (p.tool(HEVC_TOOL_SAO)) r.skip(p.chroma_format_idc() != 0 ? 2 : 1);
    if (r.overrun() || sliceType >= 2) return HEVC_PARSE_UNUSED;
    const bool bSlice = sliceType == 0;
    uint32_t counts[2] = {p.num_ref_idx_l0_default_active_minus1 + 1u,
                          bSlice ? p.num_ref_idx_l1_default_active_minus1 + 1u : 0};
    if (r.bit()) {  // num_ref_idx_active_override_flag
        counts[0] = r.ue() + 1;
        if (bSlice) counts[1] = r.ue() + 1;
    }
    // The stream names the counts: more than the lists hold is refused
    // before anything is read into them.
    if (r.overrun() || counts[0] > kMaxListEntries || counts[1] > kMaxListEntries) return HEVC_PARSE_UNUSED;
    if (!p.pic(HEVC_PIC_LISTS_MODIFICATION)) return HEVC_PARSE_OK;
    const uint32_t entryBits = ceilLog2(numPicTotalCurr);
    for (uint32_t l = 0; l < (bSlice ? 2u : 1u); ++l) {
        out->modified[l] = uint8_t(r.bit());
        if (out->modified[l] && counts[l] != 0) {
            for (uint32_t i = 0; i < counts[l]; ++i) out->entries[l][i] = r.bits(entryBits);
            out->count[l] = counts[l];
        }
    }
    if (r.overrun()) {
        *out = {};
        return HEVC_PARSE_UNUSED;
    }
    return HEVC_PARSE_OK;
}

uint32_t hevc_select_references(const uint8_t lists[2][15], const HevcListModifications* mods,
                                const uint32_t refIds[15], const int32_t refPocs[15], uint8_t order[15]) {
    int32_t positions[16];
    for (int32_t& e : positions) e = -1;
    for (uint32_t l = 0; l < 2; ++l)
        if (mods != nullptr && mods->modified[l])
            for (uint32_t i = 0; i < mods->count[l] && i < 15; ++i) positions[mods->entries[l][i] & 15] = lists[l][i];
    for (uint32_t l = 0; l < 2; ++l)
        if (mods == nullptr || !mods->modified[l]) append_ref_indices(lists[l], positions);
    uint32_t placed = 0;
    for (int32_t b : positions) {
        if (b < 0 || b > 14 || placed == 15) continue;
        bool known = false;
        for (uint32_t i = 0; i < placed && !known; ++i) known = refPocs[order[i]] == refPocs[b];
        if (!known) order[placed++] = uint8_t(b);
    }
    if (placed == 0)
        for (uint32_t k = 0; k < 15; ++k)
            if (refIds[k] != VA_INVALID_SURFACE) order[placed++] = uint8_t(k);
    return placed;
}

int32_t hevc_enter_reference(DXVA_PicParams_HEVC* p, uint32_t n, int32_t poc, uint32_t flags, uint32_t counts[3]) {
    if (n >= HEVC_REF_LIST_ENTRIES) return 1;
    p->PicOrderCntValList[n] = poc;
    uint8_t* sets[3] = {p->RefPicSetStCurrBefore, p->RefPicSetStCurrAfter, p->RefPicSetLtCurr};
    uint32_t set;
    switch (flags &
            (VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE | VA_PICTURE_HEVC_RPS_ST_CURR_AFTER | VA_PICTURE_HEVC_RPS_LT_CURR)) {
    case VA_PICTURE_HEVC_RPS_ST_CURR_BEFORE: set = 0; break;
    case VA_PICTURE_HEVC_RPS_ST_CURR_AFTER: set = 1; break;
    case VA_PICTURE_HEVC_RPS_LT_CURR: set = 2; break;
    default: p->RefPicList[n] = 0x80; return 0;  // listed, in no set
    }
    p->RefPicList[n] = set == 2 ? 0x80 : 0;
    // Each set holds eight positions.
    if (counts[set] >= HEVC_RPS_ENTRIES) return 1;
    sets[set][counts[set]++] = uint8_t(n);
    return 0;
}

void hevc_close_reference_list(DXVA_PicParams_HEVC* p, uint32_t placed) {
    p->ucNumDeltaPocsOfRefRpsIdx = uint8_t(placed);
    for (uint32_t n = placed; n < HEVC_REF_LIST_ENTRIES; ++n) {
        p->RefPicList[n] = 0xFF;
        p->PicOrderCntValList[n] = 0;
    }
}
