// The VC-1 convertor's record work: the picture record of each profile from
// hand-built VA picture parameters (sizes in macroblocks or pixels, the
// profile's averaging-mode bits, every flag byte), an unknown profile, and
// the field order.
#include <cstring>

#include <gtest/gtest.h>

#include "Linux/video/va/va_vc1_records.h"

namespace {

VAPictureParameterBufferVC1 vaPicture() {
    VAPictureParameterBufferVC1 va{};
    auto& seq = va.sequence_fields.bits;
    seq.pulldown = seq.interlace = seq.tfcntrflag = seq.finterpflag = seq.psf = 1;
    seq.multires = seq.syncmarker = seq.rangered = 1;
    seq.overlap = 1;
    seq.max_b_frames = 5;
    va.entrypoint_fields.bits.panscan_flag = 1;
    va.entrypoint_fields.bits.loopfilter = 1;
    va.fast_uvmc_flag = 1;
    va.reference_fields.bits.reference_distance_flag = 1;
    va.mv_fields.bits.extended_mv_flag = 1;
    va.mv_fields.bits.extended_dmv_flag = 1;
    va.pic_quantizer_fields.bits.dquant = 2;
    va.pic_quantizer_fields.bits.quantizer = 3;
    va.transform_fields.bits.variable_sized_transform_flag = 1;
    va.post_processing = 2;
    va.range_mapping_fields.bits.luma_flag = 1;
    va.range_mapping_fields.bits.luma = 5;
    va.range_mapping_fields.bits.chroma_flag = 1;
    va.range_mapping_fields.bits.chroma = 3;
    va.picture_fields.bits.picture_type = 2;  // B
    return va;
}

TEST(Vc1Records, PictureRecordOfEachProfile) {
    struct Case {
        VAProfile profile;
        uint8_t averaging;
        uint16_t width, height;
    };
    const Case cases[] = {
        {VAProfileVC1Simple, 0x80, 10, 8},  // 176 x 144 in macroblocks - 1
        {VAProfileVC1Main, 0x84, 10, 8},
        {VAProfileVC1Advanced, 0x08, 175, 143},  // in pixels - 1
    };
    for (const Case& c : cases) {
        DXVA_PictureParameters p{};
        ASSERT_EQ(vc1_fill_picture_record(vaPicture(), c.profile, 176, 144, &p), 0) << c.profile;
        EXPECT_EQ(uint32_t(p.bBidirectionalAveragingMode), c.averaging) << c.profile;
        EXPECT_EQ(uint32_t(p.wPicWidthInMBminus1), c.width) << c.profile;
        EXPECT_EQ(uint32_t(p.wPicHeightInMBminus1), c.height) << c.profile;
        EXPECT_EQ(uint32_t(p.bMacroblockWidthMinus1), 15u);
        EXPECT_EQ(uint32_t(p.bMacroblockHeightMinus1), 15u);
        EXPECT_EQ(uint32_t(p.bBlockWidthMinus1), 7u);
        EXPECT_EQ(uint32_t(p.bBlockHeightMinus1), 7u);
        EXPECT_EQ(uint32_t(p.bBPPminus1), 7u);
        EXPECT_EQ(uint32_t(p.bPicStructure), 3u);
        EXPECT_EQ(uint32_t(p.bSecondField), 0u);
        EXPECT_EQ(uint32_t(p.bPicIntra), 0u);
        EXPECT_EQ(uint32_t(p.bPicBackwardPrediction), 1u) << "picture type 2";
        EXPECT_EQ(uint32_t(p.bChromaFormat), 1u);
        EXPECT_EQ(uint32_t(p.bPicExtrapolation), 2u) << "interlace";
        EXPECT_EQ(uint32_t(p.bPicDeblocked), 66u) << "overlap";
        // panscan, refdist, loopfilter, fast UV MC, extended MV, dquant 2, VS transform.
        EXPECT_EQ(uint32_t(p.bPicSpatialResid8), 0x80u | 0x40u | 0x20u | 0x10u | 0x08u | 2u << 1 | 1u);
        // quantizer 3, multires, syncmarker, rangered, max B frames 5.
        EXPECT_EQ(uint32_t(p.bPicOverflowBlocks), 3u << 6 | 0x20u | 0x10u | 0x08u | 5u);
        // postprocessing, pulldown, interlace, tfcntr, finterp, 1, psf, extended DMV.
        EXPECT_EQ(uint32_t(p.bPicDeblockConfined), 0xFFu);
        EXPECT_EQ(uint32_t(p.bPicOBMC), 0x80u | 5u << 4 | 0x08u | 3u);
    }
    // Intra, progressive, no overlap.
    VAPictureParameterBufferVC1 va = vaPicture();
    va.picture_fields.bits.picture_type = 0;
    va.sequence_fields.bits.interlace = 0;
    va.sequence_fields.bits.overlap = 0;
    DXVA_PictureParameters p{};
    ASSERT_EQ(vc1_fill_picture_record(va, VAProfileVC1Main, 176, 144, &p), 0);
    EXPECT_EQ(uint32_t(p.bPicIntra), 1u);
    EXPECT_EQ(uint32_t(p.bPicBackwardPrediction), 0u);
    EXPECT_EQ(uint32_t(p.bPicExtrapolation), 1u);
    EXPECT_EQ(uint32_t(p.bPicDeblocked), 2u);
    // Another profile is refused with status 12, the record untouched.
    DXVA_PictureParameters untouched{};
    EXPECT_EQ(vc1_fill_picture_record(va, VAProfileMPEG2Main, 176, 144, &untouched), 12);
    EXPECT_EQ(uint32_t(untouched.bMacroblockWidthMinus1), 0u);
}

TEST(Vc1Records, FieldOrder) {
    VAPictureParameterBufferVC1 va{};
    EXPECT_EQ(vc1_field_order(va), 0);
    va.picture_fields.bits.frame_coding_mode = 2;
    EXPECT_EQ(vc1_field_order(va), 2);
    va.picture_fields.bits.top_field_first = 1;
    EXPECT_EQ(vc1_field_order(va), 1);
}

}  // namespace
