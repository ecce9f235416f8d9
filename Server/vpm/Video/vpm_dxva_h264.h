// The H.264 records the VA front end writes and the H.264 decode device
// reads: picture parameters, the short slice entry and the scaling lists, in
// the DXVA layouts for H.264 decoding (little-endian, packed as the DXVA
// headers pack them).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// A picture entry: bits 0-6 the picture index, bit 7 the bottom field
// (CurrPic) or the long-term mark (RefFrameList). 0xFF is an unused entry.
using DXVA_PicEntry_H264 = uint8_t;

// Bits of DXVA_PicParams_H264::wBitFields.
enum : uint16_t {
    DXVA_H264_FIELD_PIC = 1u << 0,
    DXVA_H264_MBAFF_FRAME = 1u << 1,
    DXVA_H264_RESIDUAL_COLOUR_TRANSFORM = 1u << 2,
    DXVA_H264_SP_FOR_SWITCH = 1u << 3,
    DXVA_H264_CHROMA_FORMAT_SHIFT = 4,  // two bits
    DXVA_H264_REF_PIC = 1u << 6,
    DXVA_H264_CONSTRAINED_INTRA_PRED = 1u << 7,
    DXVA_H264_WEIGHTED_PRED = 1u << 8,
    DXVA_H264_WEIGHTED_BIPRED_SHIFT = 9,  // two bits
    DXVA_H264_MBS_CONSECUTIVE = 1u << 11,
    DXVA_H264_FRAME_MBS_ONLY = 1u << 12,
    DXVA_H264_TRANSFORM_8X8 = 1u << 13,
    DXVA_H264_MIN_LUMA_BIPRED_8X8 = 1u << 14,
    DXVA_H264_INTRA_PIC = 1u << 15,
};

struct DXVA_PicParams_H264 {
    uint16_t wFrameWidthInMbsMinus1;
    uint16_t wFrameHeightInMbsMinus1;
    DXVA_PicEntry_H264 CurrPic;
    uint8_t num_ref_frames;
    uint16_t wBitFields;
    uint8_t bit_depth_luma_minus8;
    uint8_t bit_depth_chroma_minus8;
    uint16_t Reserved16Bits;
    uint32_t StatusReportFeedbackNumber;
    DXVA_PicEntry_H264 RefFrameList[16];
    int32_t CurrFieldOrderCnt[2];
    int32_t FieldOrderCntList[16][2];
    int8_t pic_init_qs_minus26;
    int8_t chroma_qp_index_offset;
    int8_t second_chroma_qp_index_offset;
    uint8_t ContinuationFlag;
    int8_t pic_init_qp_minus26;
    uint8_t num_ref_idx_l0_active_minus1;
    uint8_t num_ref_idx_l1_active_minus1;
    uint8_t Reserved8BitsA;
    uint16_t FrameNumList[16];
    uint32_t UsedForReferenceFlags;
    uint16_t NonExistingFrameFlags;
    uint16_t frame_num;
    uint8_t log2_max_frame_num_minus4;
    uint8_t pic_order_cnt_type;
    uint8_t log2_max_pic_order_cnt_lsb_minus4;
    uint8_t delta_pic_order_always_zero_flag;
    uint8_t direct_8x8_inference_flag;
    uint8_t entropy_coding_mode_flag;
    uint8_t pic_order_present_flag;
    uint8_t num_slice_groups_minus1;
    uint8_t slice_group_map_type;
    uint8_t deblocking_filter_control_present_flag;
    uint8_t redundant_pic_cnt_present_flag;
    uint8_t Reserved8BitsB;
    uint16_t slice_group_change_rate_minus1;
    uint8_t SliceGroupMap[810];

    bool field_pic() const { return wBitFields & DXVA_H264_FIELD_PIC; }
    bool mbaff_frame() const { return wBitFields & DXVA_H264_MBAFF_FRAME; }
    uint32_t chroma_format_idc() const { return (wBitFields >> DXVA_H264_CHROMA_FORMAT_SHIFT) & 3u; }
    uint32_t weighted_bipred_idc() const { return (wBitFields >> DXVA_H264_WEIGHTED_BIPRED_SHIFT) & 3u; }
    bool flag(uint16_t bit) const { return (wBitFields & bit) != 0; }
};

struct DXVA_Slice_H264_Short {
    uint32_t BSNALunitDataLocation;  // byte offset of the slice's NAL unit in the bitstream
    uint32_t SliceBytesInBuffer;
    uint16_t wBadSliceChopping;
};

struct DXVA_Qmatrix_H264 {
    uint8_t bScalingLists4x4[6][16];
    uint8_t bScalingLists8x8[2][64];
};

#pragma pack(pop)

static_assert(sizeof(DXVA_PicParams_H264) == 1040, "DXVA H.264 picture parameters");
static_assert(offsetof(DXVA_PicParams_H264, wBitFields) == 6, "flag word");
static_assert(offsetof(DXVA_PicParams_H264, RefFrameList) == 16, "RefFrameList");
static_assert(offsetof(DXVA_PicParams_H264, CurrFieldOrderCnt) == 32, "CurrFieldOrderCnt");
static_assert(offsetof(DXVA_PicParams_H264, FieldOrderCntList) == 40, "FieldOrderCntList");
static_assert(offsetof(DXVA_PicParams_H264, pic_init_qs_minus26) == 168, "pic_init_qs_minus26");
static_assert(offsetof(DXVA_PicParams_H264, num_ref_idx_l0_active_minus1) == 173, "num_ref_idx_l0");
static_assert(offsetof(DXVA_PicParams_H264, FrameNumList) == 176, "FrameNumList");
static_assert(offsetof(DXVA_PicParams_H264, UsedForReferenceFlags) == 208, "UsedForReferenceFlags");
static_assert(offsetof(DXVA_PicParams_H264, frame_num) == 214, "frame_num");
static_assert(offsetof(DXVA_PicParams_H264, log2_max_frame_num_minus4) == 216, "log2_max_frame_num_minus4");
static_assert(offsetof(DXVA_PicParams_H264, entropy_coding_mode_flag) == 221, "entropy_coding_mode_flag");
static_assert(offsetof(DXVA_PicParams_H264, deblocking_filter_control_present_flag) == 225, "deblocking flag");
static_assert(offsetof(DXVA_PicParams_H264, slice_group_change_rate_minus1) == 228, "slice group rate");
static_assert(offsetof(DXVA_PicParams_H264, SliceGroupMap) == 230, "slice group map");
static_assert(sizeof(DXVA_Slice_H264_Short) == 10, "DXVA H.264 short slice entry");
static_assert(sizeof(DXVA_Qmatrix_H264) == 224, "DXVA H.264 scaling lists");

constexpr uint8_t DXVA_H264_UNUSED_INDEX = 127;  // the 7-bit index of an unused RefFrameList entry
