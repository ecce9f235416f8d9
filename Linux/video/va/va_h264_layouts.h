// libva's H.264 decode structures as displays initialised before VA 1.0
// pass them: VA 1.0 appended reserved words to the picture records and the
// parameter buffers, which moves every field after ReferenceFrames and
// makes slice parameter elements larger. The installed headers give the
// VA 1.x layouts; the older ones are written out here with the same field
// names, so one conversion serves both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <va/va.h>

struct VAPictureH264_0x {
    VASurfaceID picture_id;
    uint32_t frame_idx;
    uint32_t flags;
    int32_t TopFieldOrderCnt;
    int32_t BottomFieldOrderCnt;
};

struct VAPictureParameterBufferH264_0x {
    VAPictureH264_0x CurrPic;
    VAPictureH264_0x ReferenceFrames[16];
    uint16_t picture_width_in_mbs_minus1;
    uint16_t picture_height_in_mbs_minus1;
    uint8_t bit_depth_luma_minus8;
    uint8_t bit_depth_chroma_minus8;
    uint8_t num_ref_frames;
    decltype(VAPictureParameterBufferH264::seq_fields) seq_fields;
    uint8_t num_slice_groups_minus1;
    uint8_t slice_group_map_type;
    uint16_t slice_group_change_rate_minus1;
    int8_t pic_init_qp_minus26;
    int8_t pic_init_qs_minus26;
    int8_t chroma_qp_index_offset;
    int8_t second_chroma_qp_index_offset;
    decltype(VAPictureParameterBufferH264::pic_fields) pic_fields;
    uint16_t frame_num;
};

// The fields the convertor reads; the element is 2,088 bytes long.
struct VASliceParameterBufferH264_0x {
    uint32_t slice_data_size;
    uint32_t slice_data_offset;
    uint32_t slice_data_flag;
    uint16_t slice_data_bit_offset;
    uint16_t first_mb_in_slice;
    uint8_t slice_type;
    uint8_t direct_spatial_mv_pred_flag;
    uint8_t num_ref_idx_l0_active_minus1;
    uint8_t num_ref_idx_l1_active_minus1;
    uint8_t rest[2088 - 20];
};

static_assert(sizeof(VAPictureH264_0x) == 20, "pre-1.0 VAPictureH264");
static_assert(sizeof(VAPictureH264) == 36, "VA 1.x VAPictureH264");
static_assert(offsetof(VAPictureParameterBufferH264, picture_width_in_mbs_minus1) -
                      offsetof(VAPictureParameterBufferH264_0x, picture_width_in_mbs_minus1) ==
                  272,
              "VA 1.0 moved the fields after ReferenceFrames by 272 bytes");
static_assert(offsetof(VAPictureParameterBufferH264, frame_num) -
                      offsetof(VAPictureParameterBufferH264_0x, frame_num) ==
                  272,
              "frame_num moved with them");
static_assert(sizeof(VASliceParameterBufferH264_0x) == 2088, "pre-1.0 slice parameter element");
static_assert(sizeof(VASliceParameterBufferH264) == 3128, "VA 1.x slice parameter element");
static_assert(offsetof(VASliceParameterBufferH264, num_ref_idx_l1_active_minus1) ==
                  offsetof(VASliceParameterBufferH264_0x, num_ref_idx_l1_active_minus1),
              "the slice head is the same in both layouts");
