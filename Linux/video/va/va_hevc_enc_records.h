// HEVC encode: the record work without a context. The fields the encoder
// keeps from the sequence, picture and slice parameters; the encode
// device's picture record (PFMT, 124 bytes) and its QP tables (LTBL); and
// the stream headers the driver writes itself (VPS, SPS, PPS and the
// slice's NAL unit header), each closed into the bytes given.
#pragma once

#include <cstdint>

#include <va/va.h>
#include <va/va_enc_hevc.h>

class BitWriter;

constexpr uint32_t QV_HEVCE_PFMT_BYTES = 124;
constexpr uint32_t QV_HEVCE_LTBL_BYTES = 208;  // two tables of 52 u16, by QP

// Offsets of the HEVC encoder's picture record that the convertor writes
// after the device is bound.
enum : uint32_t {
    QV_HEVCE_QP = 46,
    QV_HEVCE_FRAME_NUMBER = 56,
    QV_HEVCE_ORDER_COUNT = 60,
};

// HEVC slice types and the NAL unit types of the driver's headers.
enum : uint32_t {
    QV_HEVC_SLICE_B = 0,
    QV_HEVC_SLICE_P = 1,
    QV_HEVC_SLICE_I = 2,
    QV_HEVC_NAL_TRAIL_R = 1,
    QV_HEVC_NAL_IDR_N_LP = 19,
    QV_HEVC_NAL_VPS = 32,
    QV_HEVC_NAL_SPS = 33,
    QV_HEVC_NAL_PPS = 34,
};

struct HevcEncFields {
    // Sequence.
    uint32_t pic_width = 0, pic_height = 0;
    uint32_t coded_width = 0, coded_height = 0;  // rounded up to multiples of 16
    uint32_t pcm_enabled_flag = 0;
    uint32_t log2_min_luma_coding_block_size_minus3 = 0;
    uint32_t log2_min_transform_block_size_minus2 = 0;
    uint32_t log2_diff_max_min_transform_block_size = 3;
    uint32_t max_transform_hierarchy_depth_inter = 3;
    uint32_t max_transform_hierarchy_depth_intra = 3;
    uint32_t log2_max_pcm_luma_coding_block_size_minus3 = 0;
    uint32_t pcm_loop_filter_disabled_flag = 0;
    uint32_t sample_adaptive_offset_enabled_flag = 0;
    uint32_t vui_parameters_present_flag = 0;
    uint32_t vui_timing_info_present_flag = 0;
    uint32_t vui_num_units_in_tick = 1;
    uint32_t vui_time_scale = 60;
    // Picture.
    uint32_t cu_qp_delta_enabled_flag = 0, diff_cu_qp_delta_depth = 0;
    int32_t pps_cb_qp_offset = 0, pps_cr_qp_offset = 0;
    uint32_t weighted_pred_flag = 0, weighted_bipred_flag = 0;
    uint32_t transquant_bypass_enabled_flag = 0;
    uint32_t entropy_coding_sync_enabled_flag = 0;
    uint32_t pps_loop_filter_across_slices_enabled_flag = 1;
    int32_t pic_init_qp = 26;
    uint32_t reconstructed = VA_INVALID_SURFACE;
    uint32_t coded_buf = VA_INVALID_ID;
    // Slice.
    uint32_t slice_type = QV_HEVC_SLICE_I;
    uint32_t slice_loop_filter_across_slices_enabled_flag = 0;
    uint32_t reference = VA_INVALID_SURFACE;
    // Per picture.
    uint32_t sign_data_hiding = 0;
};

// The parameter buffers into the fields. Sequence: returns the intra
// period (intra_idr_period, 30 when 0). Values outside what the encoder
// codes are logged at debug level and otherwise ignored.
int32_t qvHevcEncTakeSequence(HevcEncFields* f, const VAEncSequenceParameterBufferHEVC& s);
void qvHevcEncTakePicture(HevcEncFields* f, const VAEncPictureParameterBufferHEVC& p);
void qvHevcEncTakeSlice(HevcEncFields* f, const VAEncSliceParameterBufferHEVC& s);

// The picture record of a picture: everything but the frame numbers
// (bytes 56 and 60), which follow once the device is bound. qp: the
// picture QP; rateControl: the rate-control record was written.
void qvHevcEncFillPicture(uint8_t record[QV_HEVCE_PFMT_BYTES], const HevcEncFields& f, bool intra,
                          uint32_t sourceFormat, int32_t qp, bool rateControl, bool bestPerformance);
// The two QP tables of every picture.
extern const uint16_t kQvHevcEncQpTables[2][52];

// The headers, each NAL unit behind a start code with its emulation
// prevention bytes; the bytes written into out (at most room; 0 when they
// do not fit or the writer has no buffer).
void qvHevcEncWriteProfileTierLevel(BitWriter* w);
uint32_t qvHevcEncWriteVpsSps(BitWriter* w, const HevcEncFields& f, uint8_t* out, uint32_t room);
uint32_t qvHevcEncWritePps(BitWriter* w, const HevcEncFields& f, int32_t qp, uint8_t* out, uint32_t room);
uint32_t qvHevcEncWriteSliceNalHeader(BitWriter* w, uint32_t nalType, uint8_t* out, uint32_t room);
