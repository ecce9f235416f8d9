// libva's HEVC decode structures as displays initialised before VA 1.0
// pass them: VA 1.0 appended reserved words to the picture records and the
// parameter buffers, which moves every field after ReferenceFrames and
// makes slice parameter elements larger. The installed headers give the
// VA 1.x layouts; the older ones are written out here with the same field
// names, so one conversion serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <va/va.h>

struct VAPictureHEVC_0x {
    VASurfaceID picture_id;
    int32_t pic_order_cnt;
    uint32_t flags;
};

struct VAPictureParameterBufferHEVC_0x {
    VAPictureHEVC_0x CurrPic;
    VAPictureHEVC_0x ReferenceFrames[15];
    uint16_t pic_width_in_luma_samples;
    uint16_t pic_height_in_luma_samples;
    decltype(VAPictureParameterBufferHEVC::pic_fields) pic_fields;
    uint8_t sps_max_dec_pic_buffering_minus1;
    uint8_t bit_depth_luma_minus8;
    uint8_t bit_depth_chroma_minus8;
    uint8_t pcm_sample_bit_depth_luma_minus1;
    uint8_t pcm_sample_bit_depth_chroma_minus1;
    uint8_t log2_min_luma_coding_block_size_minus3;
    uint8_t log2_diff_max_min_luma_coding_block_size;
    uint8_t log2_min_transform_block_size_minus2;
    uint8_t log2_diff_max_min_transform_block_size;
    uint8_t log2_min_pcm_luma_coding_block_size_minus3;
    uint8_t log2_diff_max_min_pcm_luma_coding_block_size;
    uint8_t max_transform_hierarchy_depth_intra;
    uint8_t max_transform_hierarchy_depth_inter;
    int8_t init_qp_minus26;
    uint8_t diff_cu_qp_delta_depth;
    int8_t pps_cb_qp_offset;
    int8_t pps_cr_qp_offset;
    uint8_t log2_parallel_merge_level_minus2;
    uint8_t num_tile_columns_minus1;
    uint8_t num_tile_rows_minus1;
    uint16_t column_width_minus1[19];
    uint16_t row_height_minus1[21];
    decltype(VAPictureParameterBufferHEVC::slice_parsing_fields) slice_parsing_fields;
    uint8_t log2_max_pic_order_cnt_lsb_minus4;
    uint8_t num_short_term_ref_pic_sets;
    uint8_t num_long_term_ref_pic_sps;
    uint8_t num_ref_idx_l0_default_active_minus1;
    uint8_t num_ref_idx_l1_default_active_minus1;
    int8_t pps_beta_offset_div2;
    int8_t pps_tc_offset_div2;
    uint8_t num_extra_slice_header_bits;
    uint32_t st_rps_bits;
};

// The fields the convertor reads; the element is 248 bytes long.
struct VASliceParameterBufferHEVC_0x {
    uint32_t slice_data_size;
    uint32_t slice_data_offset;
    uint32_t slice_data_flag;
    uint32_t slice_data_byte_offset;
    uint32_t slice_segment_address;
    uint8_t RefPicList[2][15];
    decltype(VASliceParameterBufferHEVC::LongSliceFlags) LongSliceFlags;
    uint8_t rest[248 - 56];
};

static_assert(sizeof(VAPictureHEVC_0x) == 12, "pre-1.0 VAPictureHEVC");
static_assert(sizeof(VAPictureHEVC) == 28, "VA 1.x VAPictureHEVC");
static_assert(offsetof(VAPictureParameterBufferHEVC, pic_width_in_luma_samples) -
                      offsetof(VAPictureParameterBufferHEVC_0x, pic_width_in_luma_samples) ==
                  256,
              "VA 1.0 moved the fields after ReferenceFrames by 256 bytes");
static_assert(offsetof(VAPictureParameterBufferHEVC, st_rps_bits) -
                      offsetof(VAPictureParameterBufferHEVC_0x, st_rps_bits) ==
                  256,
              "st_rps_bits moved with them");
static_assert(sizeof(VASliceParameterBufferHEVC_0x) == 248, "pre-1.0 slice parameter element");
static_assert(sizeof(VASliceParameterBufferHEVC) == 264, "VA 1.x slice parameter element");
static_assert(offsetof(VASliceParameterBufferHEVC, LongSliceFlags) ==
                  offsetof(VASliceParameterBufferHEVC_0x, LongSliceFlags),
              "the slice head is the same in both layouts");
