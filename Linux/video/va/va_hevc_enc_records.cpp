// HEVC encode: fields, picture record, QP tables and stream headers.
#include "Linux/video/va/va_hevc_enc_records.h"

#include <cstring>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_bit_writer.h"
#include "Server/vpm/common/qv_log.h"

namespace {

// The fixed values of the headers.
constexpr uint32_t kProfileIdc = 2;
constexpr uint32_t kTierFlag = 1;
constexpr uint32_t kLevelIdc = 150;
constexpr uint32_t kMaxDecPicBufferingMinus1 = 4;
constexpr uint32_t kMaxNumReorderPics = 4;
constexpr uint32_t kMaxLatencyIncreasePlus1 = 4;
constexpr uint32_t kLog2MaxPocLsbMinus4 = 4;
constexpr uint32_t kLog2DiffMaxMinLumaCodingBlockSize = 3;
constexpr uint32_t kPcmSampleBitDepthMinus1 = 7;
constexpr uint32_t kLog2MinPcmLumaCodingBlockSizeMinus3 = 4;
constexpr uint32_t kLog2ParallelMergeLevelMinus2 = 1;
constexpr uint32_t kStartCode = 1;  // 00 00 00 01

// The twelve constant bytes of a picture record outside best-performance
// mode.
constexpr uint8_t kQualityBytes[12] = {0x8D, 0x80, 0x3C, 0x44, 0x29, 0xA1, 0x04, 0x47, 0xD5, 0xC1, 0x0C, 0x08};
// Bytes 100-112 of every picture record, u16 each.
constexpr uint16_t kRateWords[7] = {6000, 640, 1000, 100, 512, 20, 20};

void onlySupport(const char* name, uint32_t value, uint32_t supported) {
    if (value != supported) qv_log_debug("%s: %d! only support: %d!\n", name, int32_t(value), int32_t(supported));
}

void put16(uint8_t* r, uint32_t at, uint32_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}

uint32_t roundUp16(uint32_t v) { return (v + 15) & ~15u; }

// Start code and the two-byte NAL unit header: nuh_layer_id 0,
// nuh_temporal_id_plus1 1.
void nalHeader(BitWriter* w, uint32_t type) {
    w->PutBits(kStartCode, 32);
    w->PutBits(0, 1);  // forbidden_zero_bit
    w->PutBits(type, 6);
    w->PutBits(0, 6);
    w->PutBits(1, 3);
}

// The NAL unit's trailing bits, then its bytes into out behind what is
// there (at most room bytes): the count written.
uint32_t closeNal(BitWriter* w, uint8_t* out, uint32_t room) {
    w->PutTrailingBits();
    return w->GenerateRBSP(4, out, room);
}

}  // namespace

// Row 0 and row 1 by QP 0..51.
const uint16_t kQvHevcEncQpTables[2][52] = {
    {10,  10,   10,   10,   10,   10,   10,   10,   10,   20,   20,   20,   20,   30,   30,   40,  40,  50,
     60,  70,   80,   90,   110,  130,  150,  170,  200,  230,  270,  310,  360,  420,  490,  570, 660, 760,
     890, 1030, 1200, 1390, 1610, 1870, 2170, 2520, 2920, 3390, 3940, 4570, 5310, 6160, 7150, 8300},
    {50,   50,   50,   50,   50,   50,   50,   100,  100,  100,  100,  100,  150,  150,  150,  200,  200,  250,
     250,  300,  300,  350,  400,  450,  500,  550,  600,  700,  750,  850,  950,  1050, 1150, 1300, 1450, 1650,
     1800, 2050, 2250, 2500, 2800, 3150, 3500, 3900, 4350, 4850, 5400, 6050, 6750, 7500, 8400, 9350},
};
static_assert(sizeof kQvHevcEncQpTables == QV_HEVCE_LTBL_BYTES, "the QP tables fill the LTBL record");

int32_t qvHevcEncTakeSequence(HevcEncFields* f, const VAEncSequenceParameterBufferHEVC& s) {
    const auto& b = s.seq_fields.bits;
    f->pic_width = s.pic_width_in_luma_samples;
    f->pic_height = s.pic_height_in_luma_samples;
    f->coded_width = roundUp16(f->pic_width);
    f->coded_height = roundUp16(f->pic_height);
    f->pcm_enabled_flag = b.pcm_enabled_flag;
    f->log2_min_luma_coding_block_size_minus3 = s.log2_min_luma_coding_block_size_minus3;
    f->log2_min_transform_block_size_minus2 = s.log2_min_transform_block_size_minus2;
    f->log2_diff_max_min_transform_block_size = s.log2_diff_max_min_transform_block_size;
    f->max_transform_hierarchy_depth_inter = s.max_transform_hierarchy_depth_inter;
    f->max_transform_hierarchy_depth_intra = s.max_transform_hierarchy_depth_intra;
    f->log2_max_pcm_luma_coding_block_size_minus3 = s.log2_max_pcm_luma_coding_block_size_minus3;
    f->pcm_loop_filter_disabled_flag = b.pcm_loop_filter_disabled_flag;
    f->sample_adaptive_offset_enabled_flag = b.sample_adaptive_offset_enabled_flag;
    f->vui_parameters_present_flag = s.vui_parameters_present_flag != 0 ? 1 : 0;
    f->vui_timing_info_present_flag = s.vui_fields.bits.vui_timing_info_present_flag;
    f->vui_num_units_in_tick = s.vui_num_units_in_tick;
    f->vui_time_scale = s.vui_time_scale;
    onlySupport("scaling_list_enabled_flag", b.scaling_list_enabled_flag, 0);
    onlySupport("amp_enabled_flag", b.amp_enabled_flag, 0);
    onlySupport("strong_intra_smoothing_enabled_flag", b.strong_intra_smoothing_enabled_flag, 0);
    onlySupport("log2_diff_max_min_luma_coding_block_size", s.log2_diff_max_min_luma_coding_block_size,
                kLog2DiffMaxMinLumaCodingBlockSize);
    onlySupport("bit_depth_luma_minus8", b.bit_depth_luma_minus8, 0);
    onlySupport("bit_depth_chroma_minus8", b.bit_depth_chroma_minus8, 0);
    onlySupport("chroma_format_idc", b.chroma_format_idc, 1);
    onlySupport("pcm_sample_bit_depth_luma_minus1", s.pcm_sample_bit_depth_luma_minus1, kPcmSampleBitDepthMinus1);
    onlySupport("pcm_sample_bit_depth_chroma_minus1", s.pcm_sample_bit_depth_chroma_minus1, kPcmSampleBitDepthMinus1);
    onlySupport("log2_min_pcm_luma_coding_block_size_minus3", s.log2_min_pcm_luma_coding_block_size_minus3,
                kLog2MinPcmLumaCodingBlockSizeMinus3);
    onlySupport("vui_parameters_present_flag", s.vui_parameters_present_flag, 0);
    return s.intra_idr_period != 0 && s.intra_idr_period <= 0x7FFFFFFF ? int32_t(s.intra_idr_period) : 30;
}

void qvHevcEncTakePicture(HevcEncFields* f, const VAEncPictureParameterBufferHEVC& p) {
    const auto& b = p.pic_fields.bits;
    f->cu_qp_delta_enabled_flag = b.cu_qp_delta_enabled_flag;
    f->diff_cu_qp_delta_depth = p.diff_cu_qp_delta_depth;
    f->pps_cb_qp_offset = p.pps_cb_qp_offset;
    f->pps_cr_qp_offset = p.pps_cr_qp_offset;
    f->weighted_pred_flag = b.weighted_pred_flag;
    f->weighted_bipred_flag = b.weighted_bipred_flag;
    f->transquant_bypass_enabled_flag = b.transquant_bypass_enabled_flag;
    f->entropy_coding_sync_enabled_flag = b.entropy_coding_sync_enabled_flag;
    f->pps_loop_filter_across_slices_enabled_flag = b.pps_loop_filter_across_slices_enabled_flag;
    f->pic_init_qp = p.pic_init_qp;
    f->reconstructed = p.decoded_curr_pic.picture_id;
    f->coded_buf = p.coded_buf;
    onlySupport("dependent_slice_segments_enabled_flag", b.dependent_slice_segments_enabled_flag, 0);
    onlySupport("sign_data_hiding_enabled_flag", b.sign_data_hiding_enabled_flag, 0);
    onlySupport("transform_skip_enabled_flag", b.transform_skip_enabled_flag, 0);
    onlySupport("constrained_intra_pred_flag", b.constrained_intra_pred_flag, 0);
    onlySupport("scaling_list_data_present_flag", b.scaling_list_data_present_flag, 0);
    onlySupport("tiles_enabled_flag", b.tiles_enabled_flag, 0);
    onlySupport("log2_parallel_merge_level_minus2", p.log2_parallel_merge_level_minus2, kLog2ParallelMergeLevelMinus2);
}

void qvHevcEncTakeSlice(HevcEncFields* f, const VAEncSliceParameterBufferHEVC& s) {
    // B slices are coded as P slices.
    f->slice_type = s.slice_type == QV_HEVC_SLICE_B ? uint32_t(QV_HEVC_SLICE_P) : uint32_t(s.slice_type);
    f->slice_loop_filter_across_slices_enabled_flag = s.slice_fields.bits.slice_loop_filter_across_slices_enabled_flag;
    f->reference = s.ref_pic_list0[0].picture_id;
    onlySupport("slice_deblocking_filter_disabled_flag", s.slice_fields.bits.slice_deblocking_filter_disabled_flag, 1);
}

void qvHevcEncFillPicture(uint8_t* r, const HevcEncFields& f, bool intra, uint32_t sourceFormat, int32_t qp,
                          bool rateControl, bool bestPerformance) {
    memset(r, 0, QV_HEVCE_PFMT_BYTES);
    put16(r, 0, f.coded_width - 1);
    put16(r, 2, f.coded_height - 1);
    r[4] = intra ? QV_HEVC_SLICE_I : QV_HEVC_SLICE_P;
    r[7] = 1;
    r[40] = intra ? 0 : 1;
    r[44] = uint8_t((f.log2_min_luma_coding_block_size_minus3 & 3) | 3 << 2);
    r[45] =
        uint8_t((f.log2_min_transform_block_size_minus2 & 3) | (f.log2_diff_max_min_transform_block_size & 3) << 2 |
                (f.max_transform_hierarchy_depth_intra & 3) << 4 | (f.max_transform_hierarchy_depth_inter & 3) << 6);
    // The device controls the rate from the rate-control record, starting
    // from the middle of the QP range.
    r[QV_HEVCE_QP] = r[QV_HEVCE_QP + 1] = uint8_t(rateControl ? 26 : qp);
    r[48] = uint8_t((intra ? 3 : 2) | (f.pcm_enabled_flag & 1) << 2);
    r[49] = uint8_t(0x80 | (rateControl ? 0x40 : 0) | (sourceFormat == QVDRV_FORMAT_YUY2 ? 1 : 0));
    r[50] = bestPerformance ? 0 : 0x24;
    r[51] = uint8_t(0x06 | (sourceFormat == QVDRV_FORMAT_A8R8G8B8 ? 0x80 : 0));
    r[52] = uint8_t((f.slice_loop_filter_across_slices_enabled_flag & 1) | 0x02);
    r[64] = uint8_t(0x2A | (bestPerformance ? 0xC0 : 0));
    r[65] = uint8_t(1 | (bestPerformance ? 0 : 0x20));  // one slice
    r[67] = 1;
    r[69] = uint8_t(f.cu_qp_delta_enabled_flag & 1);
    r[70] = intra ? 255 : 0;
    put16(r, 72, 1);
    put16(r, 76, 1);
    put16(r, 78, 1);
    r[80] = 8;
    r[81] = 16;
    if (r[50] & 0x04) memcpy(r + 84, kQualityBytes, sizeof kQualityBytes);
    put16(r, 96, 6);
    r[98] = 0x02;
    for (uint32_t i = 0; i < 7; ++i) put16(r, 100 + 2 * i, kRateWords[i]);
}

void qvHevcEncWriteProfileTierLevel(BitWriter* w) {
    w->PutBits(0, 2);  // general_profile_space
    w->PutBits(kTierFlag, 1);
    w->PutBits(kProfileIdc, 5);
    w->PutBits(0xFFFFFFFF, 32);  // general_profile_compatibility_flag[32]
    w->PutBits(0, 1);            // general_progressive_source_flag
    w->PutBits(0, 1);            // general_interlaced_source_flag
    w->PutBits(1, 1);            // general_non_packed_constraint_flag
    w->PutBits(1, 1);            // general_frame_only_constraint_flag
    w->PutBits(0, 32);           // 44 reserved bits
    w->PutBits(0, 12);
    w->PutBits(kLevelIdc, 8);
}

uint32_t qvHevcEncWriteVpsSps(BitWriter* w, const HevcEncFields& f, uint8_t* out, uint32_t room) {
    nalHeader(w, QV_HEVC_NAL_VPS);
    w->PutBits(0, 4);        // vps_video_parameter_set_id
    w->PutBits(1, 1);        // vps_base_layer_internal_flag
    w->PutBits(1, 1);        // vps_base_layer_available_flag
    w->PutBits(0, 6);        // vps_max_layers_minus1
    w->PutBits(0, 3);        // vps_max_sub_layers_minus1
    w->PutBits(1, 1);        // vps_temporal_id_nesting_flag
    w->PutBits(0xFFFF, 16);  // vps_reserved_0xffff_16bits
    qvHevcEncWriteProfileTierLevel(w);
    w->PutBits(0, 1);  // vps_sub_layer_ordering_info_present_flag
    w->PutUE(kMaxDecPicBufferingMinus1);
    w->PutUE(kMaxNumReorderPics);
    w->PutUE(kMaxLatencyIncreasePlus1);
    w->PutBits(0, 6);  // vps_max_layer_id
    w->PutUE(0);       // vps_num_layer_sets_minus1
    w->PutBits(0, 1);  // vps_timing_info_present_flag
    w->PutBits(0, 1);  // vps_extension_flag
    const uint32_t vps = closeNal(w, out, room);
    if (vps == 0) return 0;

    nalHeader(w, QV_HEVC_NAL_SPS);
    w->PutBits(0, 4);  // sps_video_parameter_set_id
    w->PutBits(0, 3);  // sps_max_sub_layers_minus1
    w->PutBits(1, 1);  // sps_temporal_id_nesting_flag
    qvHevcEncWriteProfileTierLevel(w);
    w->PutUE(0);  // sps_seq_parameter_set_id
    w->PutUE(1);  // chroma_format_idc: 4:2:0
    w->PutUE(f.coded_width);
    w->PutUE(f.coded_height);
    const bool window = f.pic_width % 16 != 0 || f.pic_height % 16 != 0;
    w->PutBits(window ? 1 : 0, 1);  // conformance_window_flag
    if (window) {
        w->PutUE(0);
        w->PutUE((f.coded_width - f.pic_width) / 2);
        w->PutUE(0);
        w->PutUE((f.coded_height - f.pic_height) / 2);
    }
    w->PutUE(0);  // bit_depth_luma_minus8
    w->PutUE(0);  // bit_depth_chroma_minus8
    w->PutUE(kLog2MaxPocLsbMinus4);
    w->PutBits(0, 1);  // sps_sub_layer_ordering_info_present_flag
    w->PutUE(kMaxDecPicBufferingMinus1);
    w->PutUE(kMaxNumReorderPics);
    w->PutUE(kMaxLatencyIncreasePlus1);
    w->PutUE(f.log2_min_luma_coding_block_size_minus3);
    w->PutUE(kLog2DiffMaxMinLumaCodingBlockSize);
    w->PutUE(f.log2_min_transform_block_size_minus2);
    w->PutUE(f.log2_diff_max_min_transform_block_size);
    w->PutUE(f.max_transform_hierarchy_depth_inter);
    w->PutUE(f.max_transform_hierarchy_depth_intra);
    w->PutBits(0, 1);  // scaling_list_enabled_flag
    w->PutBits(0, 1);  // amp_enabled_flag
    w->PutBits(f.sample_adaptive_offset_enabled_flag, 1);
    w->PutBits(f.pcm_enabled_flag, 1);
    if (f.pcm_enabled_flag) {
        w->PutBits(kPcmSampleBitDepthMinus1, 4);
        w->PutBits(kPcmSampleBitDepthMinus1, 4);
        w->PutUE(kLog2MinPcmLumaCodingBlockSizeMinus3);
        // A maximum below the fixed minimum has no difference to code.
        const uint32_t max = f.log2_max_pcm_luma_coding_block_size_minus3;
        w->PutUE(max > kLog2MinPcmLumaCodingBlockSizeMinus3 ? max - kLog2MinPcmLumaCodingBlockSizeMinus3 : 0);
        w->PutBits(f.pcm_loop_filter_disabled_flag, 1);
    }
    // One short-term set: one picture before, used by the current one.
    w->PutUE(1);       // num_short_term_ref_pic_sets
    w->PutUE(1);       // num_negative_pics
    w->PutUE(0);       // num_positive_pics
    w->PutUE(0);       // delta_poc_s0_minus1
    w->PutBits(1, 1);  // used_by_curr_pic_s0_flag
    w->PutBits(0, 1);  // long_term_ref_pics_present_flag
    w->PutBits(1, 1);  // sps_temporal_mvp_enabled_flag
    w->PutBits(0, 1);  // strong_intra_smoothing_enabled_flag
    w->PutBits(f.vui_parameters_present_flag, 1);
    if (f.vui_parameters_present_flag) {
        // Aspect ratio, overscan, video signal type, chroma location,
        // neutral chroma, field sequence, frame-field information, default
        // display window.
        w->PutBits(0, 8);
        w->PutBits(f.vui_timing_info_present_flag, 1);
        if (f.vui_timing_info_present_flag) {
            w->PutBits(f.vui_num_units_in_tick, 32);
            w->PutBits(f.vui_time_scale, 32);
            w->PutBits(0, 1);  // vui_poc_proportional_to_timing_flag
            w->PutBits(0, 1);  // vui_hrd_parameters_present_flag
        }
        w->PutBits(0, 1);  // bitstream_restriction_flag
    }
    w->PutBits(0, 1);  // sps_extension_present_flag
    const uint32_t sps = closeNal(w, out + vps, room - vps);
    return sps == 0 ? 0 : vps + sps;
}

uint32_t qvHevcEncWritePps(BitWriter* w, const HevcEncFields& f, int32_t qp, uint8_t* out, uint32_t room) {
    nalHeader(w, QV_HEVC_NAL_PPS);
    w->PutUE(0);       // pps_pic_parameter_set_id
    w->PutUE(0);       // pps_seq_parameter_set_id
    w->PutBits(0, 1);  // dependent_slice_segments_enabled_flag
    w->PutBits(0, 1);  // output_flag_present_flag
    w->PutBits(0, 3);  // num_extra_slice_header_bits
    w->PutBits(f.sign_data_hiding, 1);
    w->PutBits(0, 1);  // cabac_init_present_flag
    w->PutUE(0);       // num_ref_idx_l0_default_active_minus1
    w->PutUE(0);       // num_ref_idx_l1_default_active_minus1
    w->PutSE(qp - 26);
    w->PutBits(0, 1);  // constrained_intra_pred_flag
    w->PutBits(0, 1);  // transform_skip_enabled_flag
    w->PutBits(f.cu_qp_delta_enabled_flag, 1);
    if (f.cu_qp_delta_enabled_flag) w->PutUE(f.diff_cu_qp_delta_depth);
    w->PutSE(f.pps_cb_qp_offset);
    w->PutSE(f.pps_cr_qp_offset);
    w->PutBits(0, 1);  // pps_slice_chroma_qp_offsets_present_flag
    w->PutBits(f.weighted_pred_flag, 1);
    w->PutBits(f.weighted_bipred_flag, 1);
    w->PutBits(f.transquant_bypass_enabled_flag, 1);
    w->PutBits(0, 1);  // tiles_enabled_flag
    w->PutBits(f.entropy_coding_sync_enabled_flag, 1);
    w->PutBits(f.pps_loop_filter_across_slices_enabled_flag, 1);
    w->PutBits(1, 1);  // deblocking_filter_control_present_flag
    w->PutBits(0, 1);  // deblocking_filter_override_enabled_flag
    w->PutBits(0, 1);  // pps_deblocking_filter_disabled_flag
    w->PutSE(0);       // pps_beta_offset_div2
    w->PutSE(0);       // pps_tc_offset_div2
    w->PutBits(0, 1);  // pps_scaling_list_data_present_flag
    w->PutBits(0, 1);  // lists_modification_present_flag
    w->PutUE(kLog2ParallelMergeLevelMinus2);
    w->PutBits(0, 1);  // slice_segment_header_extension_present_flag
    w->PutBits(0, 1);  // pps_extension_present_flag
    return closeNal(w, out, room);
}

uint32_t qvHevcEncWriteSliceNalHeader(BitWriter* w, uint32_t nalType, uint8_t* out, uint32_t room) {
    nalHeader(w, nalType);
    return w->GenerateRBSP(4, out, room);
}
