// The HEVC records the front ends write and the HEVC decode device reads:
// the picture parameters (this driver's own 232-byte layout), the short
// slice entry and the scaling lists (the layout of libva's HEVC matrix
// buffer without its reserved tail). Little-endian, packed.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Bits of DXVA_PicParams_HEVC::wFormatAndSequenceInfoFlags.
enum : uint16_t {
    HEVC_FMT_CHROMA_FORMAT_MASK = 3u,  // bits 0-1
    HEVC_FMT_SEPARATE_COLOUR_PLANE = 1u << 2,
    HEVC_FMT_BIT_DEPTH_LUMA_SHIFT = 3,    // three bits
    HEVC_FMT_BIT_DEPTH_CHROMA_SHIFT = 6,  // three bits
    HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT = 9,  // four bits
    HEVC_FMT_NO_PIC_REORDERING = 1u << 13,
    HEVC_FMT_NO_BI_PRED = 1u << 14,
    HEVC_FMT_BIT15 = 1u << 15,  // passed to the engine as it is
};

// Bits of DXVA_PicParams_HEVC::dwCodingParamToolFlags.
enum : uint32_t {
    HEVC_TOOL_SCALING_LIST = 1u << 0,
    HEVC_TOOL_AMP = 1u << 1,
    HEVC_TOOL_SAO = 1u << 2,
    HEVC_TOOL_PCM = 1u << 3,
    HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT = 4,    // four bits, minus 1
    HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT = 8,  // four bits, minus 1
    HEVC_TOOL_PCM_MIN_SIZE_SHIFT = 12,     // two bits, log2 minus 3
    HEVC_TOOL_PCM_SIZE_DIFF_SHIFT = 14,    // two bits
    HEVC_TOOL_PCM_LOOP_FILTER_DISABLED = 1u << 16,
    HEVC_TOOL_LONG_TERM_REFS = 1u << 17,
    HEVC_TOOL_TEMPORAL_MVP = 1u << 18,
    HEVC_TOOL_STRONG_INTRA_SMOOTHING = 1u << 19,
    HEVC_TOOL_DEPENDENT_SLICES = 1u << 20,
    HEVC_TOOL_OUTPUT_FLAG_PRESENT = 1u << 21,
    HEVC_TOOL_EXTRA_SLICE_HEADER_BITS_SHIFT = 22,  // three bits
    HEVC_TOOL_SIGN_DATA_HIDING = 1u << 25,
    HEVC_TOOL_CABAC_INIT_PRESENT = 1u << 26,
};

// Bits of DXVA_PicParams_HEVC::dwCodingSettingPicturePropertyFlags.
enum : uint32_t {
    HEVC_PIC_CONSTRAINED_INTRA_PRED = 1u << 0,
    HEVC_PIC_TRANSFORM_SKIP = 1u << 1,
    HEVC_PIC_CU_QP_DELTA = 1u << 2,
    HEVC_PIC_SLICE_CHROMA_QP_OFFSETS = 1u << 3,
    HEVC_PIC_WEIGHTED_PRED = 1u << 4,
    HEVC_PIC_WEIGHTED_BIPRED = 1u << 5,
    HEVC_PIC_TRANSQUANT_BYPASS = 1u << 6,
    HEVC_PIC_TILES = 1u << 7,
    HEVC_PIC_ENTROPY_CODING_SYNC = 1u << 8,
    HEVC_PIC_UNIFORM_SPACING = 1u << 9,
    HEVC_PIC_LOOP_FILTER_ACROSS_TILES = 1u << 10,
    HEVC_PIC_LOOP_FILTER_ACROSS_SLICES = 1u << 11,
    HEVC_PIC_DEBLOCKING_OVERRIDE = 1u << 12,
    HEVC_PIC_DEBLOCKING_DISABLED = 1u << 13,
    HEVC_PIC_LISTS_MODIFICATION = 1u << 14,
    HEVC_PIC_SLICE_HEADER_EXTENSION = 1u << 15,
    HEVC_PIC_IRAP = 1u << 16,
    HEVC_PIC_IDR = 1u << 17,
    HEVC_PIC_INTRA = 1u << 18,
};

constexpr uint8_t HEVC_UNUSED_INDEX = 127;  // the 7-bit index of an unused RefPicList entry
constexpr uint32_t HEVC_REF_LIST_ENTRIES = 16;
constexpr uint32_t HEVC_RPS_ENTRIES = 8;

struct DXVA_PicParams_HEVC {
    uint16_t PicWidthInMinCbsY;
    uint16_t PicHeightInMinCbsY;
    uint16_t wFormatAndSequenceInfoFlags;
    uint8_t CurrPic;  // bits 0-6 picture index, bit 7 a flag the engine keeps
    uint8_t sps_max_dec_pic_buffering_minus1;
    uint8_t log2_min_luma_coding_block_size_minus3;
    uint8_t log2_diff_max_min_luma_coding_block_size;
    uint8_t log2_min_transform_block_size_minus2;
    uint8_t log2_diff_max_min_transform_block_size;
    uint8_t max_transform_hierarchy_depth_inter;
    uint8_t max_transform_hierarchy_depth_intra;
    // The device reads the size of the reference picture set's delta list
    // here; the VA front end, which is given no such value, stores the
    // number of reference entries it placed.
    uint8_t ucNumDeltaPocsOfRefRpsIdx;
    uint8_t num_short_term_ref_pic_sets;
    uint8_t num_long_term_ref_pics_sps;
    uint8_t num_ref_idx_l0_default_active_minus1;
    uint8_t num_ref_idx_l1_default_active_minus1;
    int8_t init_qp_minus26;
    uint32_t dwCodingParamToolFlags;
    uint32_t dwCodingSettingPicturePropertyFlags;
    int8_t pps_cb_qp_offset;
    int8_t pps_cr_qp_offset;
    uint8_t num_tile_columns_minus1;
    uint8_t num_tile_rows_minus1;
    uint16_t column_width_minus1[19];
    uint16_t row_height_minus1[21];
    uint8_t diff_cu_qp_delta_depth;
    int8_t pps_beta_offset_div2;
    int8_t pps_tc_offset_div2;
    uint8_t log2_parallel_merge_level_minus2;
    int32_t CurrPicOrderCntVal;
    uint8_t RefPicList[HEVC_REF_LIST_ENTRIES];  // bits 0-6 index (127 unused), bit 7 long-term
    int32_t PicOrderCntValList[HEVC_REF_LIST_ENTRIES];
    uint8_t RefPicSetStCurrBefore[HEVC_RPS_ENTRIES];  // positions in RefPicList, 0xFF ends the set
    uint8_t RefPicSetStCurrAfter[HEVC_RPS_ENTRIES];
    uint8_t RefPicSetLtCurr[HEVC_RPS_ENTRIES];
    uint8_t Reserved[8];

    uint32_t format(uint32_t shift, uint32_t bits) const {
        return (wFormatAndSequenceInfoFlags >> shift) & ((1u << bits) - 1);
    }
    uint32_t chroma_format_idc() const { return wFormatAndSequenceInfoFlags & HEVC_FMT_CHROMA_FORMAT_MASK; }
    uint32_t separate_colour_plane_flag() const { return format(2, 1); }
    uint32_t bit_depth_luma_minus8() const { return format(HEVC_FMT_BIT_DEPTH_LUMA_SHIFT, 3); }
    uint32_t bit_depth_chroma_minus8() const { return format(HEVC_FMT_BIT_DEPTH_CHROMA_SHIFT, 3); }
    uint32_t log2_max_pic_order_cnt_lsb_minus4() const { return format(HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT, 4); }
    uint32_t tool(uint32_t shift, uint32_t bits) const {
        return (dwCodingParamToolFlags >> shift) & ((1u << bits) - 1);
    }
    bool tool(uint32_t bit) const { return (dwCodingParamToolFlags & bit) != 0; }
    bool pic(uint32_t bit) const { return (dwCodingSettingPicturePropertyFlags & bit) != 0; }
};

struct DXVA_Slice_HEVC_Short {
    uint32_t BSNALunitDataLocation;  // byte offset of the slice's NAL unit in the bitstream
    uint32_t SliceBytesInBuffer;
    uint16_t wBadSliceChopping;
};

struct DXVA_Qmatrix_HEVC {
    uint8_t ucScalingLists0[6][16];  // 4x4
    uint8_t ucScalingLists1[6][64];  // 8x8
    uint8_t ucScalingLists2[6][64];  // 16x16
    uint8_t ucScalingLists3[2][64];  // 32x32
    uint8_t ucScalingListDCCoefSizeID2[6];
    uint8_t ucScalingListDCCoefSizeID3[2];
};

#pragma pack(pop)

static_assert(sizeof(DXVA_PicParams_HEVC) == 232, "HEVC picture parameters");
static_assert(offsetof(DXVA_PicParams_HEVC, wFormatAndSequenceInfoFlags) == 4, "format word");
static_assert(offsetof(DXVA_PicParams_HEVC, CurrPic) == 6, "CurrPic");
static_assert(offsetof(DXVA_PicParams_HEVC, sps_max_dec_pic_buffering_minus1) == 7, "sps_max_dec_pic_buffering");
static_assert(offsetof(DXVA_PicParams_HEVC, log2_min_luma_coding_block_size_minus3) == 8, "min CB size");
static_assert(offsetof(DXVA_PicParams_HEVC, log2_diff_max_min_luma_coding_block_size) == 9, "CTB size");
static_assert(offsetof(DXVA_PicParams_HEVC, log2_min_transform_block_size_minus2) == 10, "min TB size");
static_assert(offsetof(DXVA_PicParams_HEVC, log2_diff_max_min_transform_block_size) == 11, "max TB size");
static_assert(offsetof(DXVA_PicParams_HEVC, max_transform_hierarchy_depth_inter) == 12, "inter depth");
static_assert(offsetof(DXVA_PicParams_HEVC, max_transform_hierarchy_depth_intra) == 13, "intra depth");
static_assert(offsetof(DXVA_PicParams_HEVC, ucNumDeltaPocsOfRefRpsIdx) == 14, "byte 14");
static_assert(offsetof(DXVA_PicParams_HEVC, num_short_term_ref_pic_sets) == 15, "short-term sets");
static_assert(offsetof(DXVA_PicParams_HEVC, num_long_term_ref_pics_sps) == 16, "long-term pictures");
static_assert(offsetof(DXVA_PicParams_HEVC, num_ref_idx_l0_default_active_minus1) == 17, "l0 default");
static_assert(offsetof(DXVA_PicParams_HEVC, num_ref_idx_l1_default_active_minus1) == 18, "l1 default");
static_assert(offsetof(DXVA_PicParams_HEVC, init_qp_minus26) == 19, "init_qp_minus26");
static_assert(offsetof(DXVA_PicParams_HEVC, dwCodingParamToolFlags) == 20, "coding tool flags");
static_assert(offsetof(DXVA_PicParams_HEVC, dwCodingSettingPicturePropertyFlags) == 24, "picture flags");
static_assert(offsetof(DXVA_PicParams_HEVC, pps_cb_qp_offset) == 28, "pps_cb_qp_offset");
static_assert(offsetof(DXVA_PicParams_HEVC, pps_cr_qp_offset) == 29, "pps_cr_qp_offset");
static_assert(offsetof(DXVA_PicParams_HEVC, num_tile_columns_minus1) == 30, "tile columns");
static_assert(offsetof(DXVA_PicParams_HEVC, num_tile_rows_minus1) == 31, "tile rows");
static_assert(offsetof(DXVA_PicParams_HEVC, column_width_minus1) == 32, "column widths");
static_assert(offsetof(DXVA_PicParams_HEVC, row_height_minus1) == 70, "row heights");
static_assert(offsetof(DXVA_PicParams_HEVC, diff_cu_qp_delta_depth) == 112, "diff_cu_qp_delta_depth");
static_assert(offsetof(DXVA_PicParams_HEVC, pps_beta_offset_div2) == 113, "beta offset");
static_assert(offsetof(DXVA_PicParams_HEVC, pps_tc_offset_div2) == 114, "tc offset");
static_assert(offsetof(DXVA_PicParams_HEVC, log2_parallel_merge_level_minus2) == 115, "merge level");
static_assert(offsetof(DXVA_PicParams_HEVC, CurrPicOrderCntVal) == 116, "current order count");
static_assert(offsetof(DXVA_PicParams_HEVC, RefPicList) == 120, "reference list");
static_assert(offsetof(DXVA_PicParams_HEVC, PicOrderCntValList) == 136, "reference order counts");
static_assert(offsetof(DXVA_PicParams_HEVC, RefPicSetStCurrBefore) == 200, "StCurrBefore");
static_assert(offsetof(DXVA_PicParams_HEVC, RefPicSetStCurrAfter) == 208, "StCurrAfter");
static_assert(offsetof(DXVA_PicParams_HEVC, RefPicSetLtCurr) == 216, "LtCurr");
static_assert(sizeof(DXVA_Slice_HEVC_Short) == 10, "HEVC short slice entry");
static_assert(offsetof(DXVA_Slice_HEVC_Short, SliceBytesInBuffer) == 4, "slice bytes");
static_assert(sizeof(DXVA_Qmatrix_HEVC) == 1000, "HEVC scaling lists");
static_assert(offsetof(DXVA_Qmatrix_HEVC, ucScalingLists1) == 96, "8x8 lists");
static_assert(offsetof(DXVA_Qmatrix_HEVC, ucScalingLists2) == 480, "16x16 lists");
static_assert(offsetof(DXVA_Qmatrix_HEVC, ucScalingLists3) == 864, "32x32 lists");
static_assert(offsetof(DXVA_Qmatrix_HEVC, ucScalingListDCCoefSizeID2) == 992, "16x16 DC");
static_assert(offsetof(DXVA_Qmatrix_HEVC, ucScalingListDCCoefSizeID3) == 998, "32x32 DC");
