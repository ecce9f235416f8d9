// Picture translations by the records they write: VDPAU picture infos and
// bitstream buffers in, the picture parameters, matrices, slice entries and
// bitstream bytes the decode devices read out, and the surfaces registered
// with the codec device. The codec devices are the chip's own on the
// simulated GPU; nothing is executed here.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Linux/video/common/qv_scan_orders.h"
#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Linux/video/vdpau/vdpau_unit_fixture.h"
#include "Server/vpm/Video/vpm_dxva_h264.h"
#include "Server/vpm/Video/vpm_dxva_hevc.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/services/mm.h"

namespace {

using Bytes = std::vector<uint8_t>;

class VdpauTranslationTest : public VdpauUnitTest {
protected:
    template <class Decoder>
    void open(Decoder* decoder, uint32_t profile, uint32_t width, uint32_t height) {
        ASSERT_EQ(decoder->initialize_decoder(device_->qvdrv, width, height, 16, profile, qv_vdp_get_surface_handle),
                  0);
    }

    // The first bytes of the bitstream allocation the picture was given, as
    // the device reads them (its memory on the simulated GPU).
    static Bytes bitstream(qv_vdpau_decoder* decoder, uint32_t size) {
        VPM_RESOURCE_V7Q* r = decoder->bits_resource;
        if (r == nullptr || r->rm.AllocationCount == 0) return {};
        uint64_t room = 0;
        const auto* memory =
            static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(r->rm.pAllocation[0].hAllocation), &room));
        if (memory == nullptr || room < size) return {};
        return Bytes(memory, memory + size);
    }

    static RM_RESOURCE_V7Q* rm(vdpau_surface* s) { return &s->desc.resource->rm; }

    static int32_t render(qv_vdpau_decoder* decoder, uint32_t target, const void* info,
                          const std::vector<Bytes>& buffers) {
        std::vector<VdpBitstreamBuffer> list;
        for (const Bytes& b : buffers) list.push_back({VDP_BITSTREAM_BUFFER_VERSION, b.data(), uint32_t(b.size())});
        return decoder->render_picture(
            {target, static_cast<const VdpPictureInfo*>(info), uint32_t(list.size()), list.data()});
    }
};

// ---- H.264.

TEST_F(VdpauTranslationTest, H264PictureRecordMatricesAndReferences) {
    qv_vdpau_decoder_h264 decoder;
    open(&decoder, VDP_DECODER_PROFILE_H264_HIGH, 176, 144);
    vdpau_surface *t = nullptr, *r0 = nullptr, *r1 = nullptr;
    const uint32_t target = videoSurface(176, 144, &t);
    const uint32_t ref0 = videoSurface(176, 144, &r0);
    const uint32_t ref1 = videoSurface(176, 144, &r1);

    VdpPictureInfoH264 info{};
    info.slice_count = 1;
    info.field_order_cnt[0] = 4;
    info.field_order_cnt[1] = 5;
    info.is_reference = 1;
    info.frame_num = 7;
    info.num_ref_frames = 2;
    info.constrained_intra_pred_flag = 1;
    info.weighted_pred_flag = 1;
    info.weighted_bipred_idc = 2;
    info.frame_mbs_only_flag = 1;
    info.transform_8x8_mode_flag = 1;
    info.chroma_qp_index_offset = -2;
    info.second_chroma_qp_index_offset = -3;
    info.pic_init_qp_minus26 = -4;
    info.num_ref_idx_l0_active_minus1 = 3;
    info.num_ref_idx_l1_active_minus1 = 1;
    info.log2_max_frame_num_minus4 = 5;
    info.log2_max_pic_order_cnt_lsb_minus4 = 2;
    info.direct_8x8_inference_flag = 1;
    info.entropy_coding_mode_flag = 1;
    info.pic_order_present_flag = 1;
    info.deblocking_filter_control_present_flag = 1;
    info.redundant_pic_cnt_present_flag = 1;
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 16; ++k) info.scaling_lists_4x4[i][k] = uint8_t(16 * i + k);
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 64; ++k) info.scaling_lists_8x8[i][k] = uint8_t(64 * i + k);
    for (auto& ref : info.referenceFrames) ref.surface = VDP_INVALID_HANDLE;
    info.referenceFrames[0] = {ref0, VDP_FALSE, VDP_TRUE, VDP_TRUE, {10, 11}, 6};
    info.referenceFrames[1] = {ref1, VDP_TRUE, VDP_TRUE, VDP_FALSE, {20, 21}, 3};
    info.referenceFrames[3] = {0x1FFFFFF, VDP_FALSE, VDP_TRUE, VDP_TRUE, {30, 31}, 9};  // no such surface

    ASSERT_EQ(render(&decoder, target, &info, {{0, 0, 1, 0x65, 0x88, 0x84}}), 0);
    const auto& p = *reinterpret_cast<const DXVA_PicParams_H264*>(decoder.pfmt_buffer);
    EXPECT_EQ(p.wFrameWidthInMbsMinus1, 10);  // 176 / 16 - 1
    EXPECT_EQ(p.wFrameHeightInMbsMinus1, 8);  // 144 / 16 - 1
    EXPECT_EQ(p.CurrPic, 0);                  // a frame; the index names the target's only sub-resource
    EXPECT_EQ(p.num_ref_frames, 2);
    EXPECT_EQ(p.wBitFields, 0x7DD0);  // chroma 4:2:0 (0x10), RefPic (0x40), constrained intra (0x80),
                                      // weighted pred (0x100), bipred 2 (0x400), MbsConsecutive (0x800),
                                      // frame MBs only (0x1000), 8x8 transform (0x2000), MinLumaBipred8x8 (0x4000)
    EXPECT_EQ(p.CurrFieldOrderCnt[0], 4);
    EXPECT_EQ(p.CurrFieldOrderCnt[1], 5);
    EXPECT_EQ(p.chroma_qp_index_offset, -2);
    EXPECT_EQ(p.second_chroma_qp_index_offset, -3);
    EXPECT_EQ(p.ContinuationFlag, 1);
    EXPECT_EQ(p.pic_init_qp_minus26, -4);
    EXPECT_EQ(p.pic_init_qs_minus26, 0);
    EXPECT_EQ(p.num_ref_idx_l0_active_minus1, 3);
    EXPECT_EQ(p.num_ref_idx_l1_active_minus1, 1);
    EXPECT_EQ(p.frame_num, 7);
    EXPECT_EQ(p.log2_max_frame_num_minus4, 5);
    EXPECT_EQ(p.pic_order_cnt_type, 0);
    EXPECT_EQ(p.log2_max_pic_order_cnt_lsb_minus4, 2);
    EXPECT_EQ(p.direct_8x8_inference_flag, 1);
    EXPECT_EQ(p.entropy_coding_mode_flag, 1);
    EXPECT_EQ(p.pic_order_present_flag, 1);
    EXPECT_EQ(p.deblocking_filter_control_present_flag, 1);
    EXPECT_EQ(p.redundant_pic_cnt_present_flag, 1);
    EXPECT_EQ(p.StatusReportFeedbackNumber, 0u);
    // References by slot: registered ones carry the long-term mark only,
    // the others are unused entries with zero counts.
    const uint8_t wantList[16] = {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(p.RefFrameList, wantList, 16), 0);
    EXPECT_EQ(p.FieldOrderCntList[0][0], 10);
    EXPECT_EQ(p.FieldOrderCntList[0][1], 11);
    EXPECT_EQ(p.FieldOrderCntList[1][0], 20);
    EXPECT_EQ(p.FieldOrderCntList[1][1], 21);
    EXPECT_EQ(p.FieldOrderCntList[3][0], 0);
    EXPECT_EQ(p.FrameNumList[0], 6);
    EXPECT_EQ(p.FrameNumList[1], 3);
    EXPECT_EQ(p.FrameNumList[3], 0);
    EXPECT_EQ(p.UsedForReferenceFlags, 0x7u);  // slot 0 both fields, slot 1 the top field

    const auto* codec = static_cast<CIL2DecodeDevice*>(decoder.codec_device);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->renderTarget, rm(t));
    EXPECT_EQ(codec->referenceSurfaces[0], rm(r0));
    EXPECT_EQ(codec->referenceSurfaces[1], rm(r1));

    // The matrices in the zig-zag order of the scans.
    const auto& q = *reinterpret_cast<const DXVA_Qmatrix_H264*>(decoder.ivqm_buffer);
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 16; ++k) EXPECT_EQ(q.bScalingLists4x4[i][k], 16 * i + kQvZigzag4x4[k]) << i << "," << k;
    EXPECT_EQ(q.bScalingLists4x4[0][3], 8);  // the fourth step of the scan is raster position 8
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 64; ++k) EXPECT_EQ(q.bScalingLists8x8[i][k], 64 * i + kQvZigzag8x8[k]) << i << "," << k;
    EXPECT_EQ(q.bScalingLists8x8[1][2], 64 + 8);
    decoder.destroy();
}

TEST_F(VdpauTranslationTest, H264SlicesFromBufferBoundaries) {
    struct Case {
        const char* name;
        std::vector<Bytes> buffers;
        std::vector<DXVA_Slice_H264_Short> slices;
        uint32_t bits;                                  // BITS size: padded to 128
        std::vector<std::pair<uint32_t, Bytes>> bytes;  // bytes at an offset
    };
    const Bytes zeros(120, 0);
    const Case cases[] = {
        {"leading data dropped, a slice split over two buffers, a second slice on the next 128",
         {{0xAB, 0xCD}, {0, 0, 1, 0x65, 0xAA, 0xBB}, {0xCC, 0xDD}, {0, 0, 1, 0x41, 0xEE}},
         {{0, 8, 0}, {128, 5, 0}},
         256,
         {{0, {0, 0, 1, 0x65, 0xAA, 0xBB, 0xCC, 0xDD}}, {8, zeros}, {128, {0, 0, 1, 0x41, 0xEE, 0, 0, 0}}}},
        {"a slice of exactly 128 bytes: the next one follows without a gap",
         {Bytes(128, 0x11), {0, 0, 1}, Bytes(125, 0x22), {0, 0, 1, 0x01}},
         {{0, 128, 0}, {128, 4, 0}},
         256,
         {{0, {0, 0, 1, 0x22}}, {128, {0, 0, 1, 0x01, 0}}}},
        {"no start code anywhere: no slice", {{0x65, 0x88}, {0x12}}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv_vdpau_decoder_h264 decoder;
        open(&decoder, VDP_DECODER_PROFILE_H264_MAIN, 64, 64);
        const uint32_t target = videoSurface(64, 64);
        VdpPictureInfoH264 info{};
        for (auto& ref : info.referenceFrames) ref.surface = VDP_INVALID_HANDLE;
        ASSERT_EQ(render(&decoder, target, &info, c.buffers), 0);
        EXPECT_EQ(decoder.buffers[0].size, c.bits);
        EXPECT_EQ(decoder.buffers[0].data, decoder.bits_resource);
        ASSERT_EQ(decoder.buffers[1].size, c.slices.size() * 10);
        const auto* got = reinterpret_cast<const DXVA_Slice_H264_Short*>(decoder.slct_buffer);
        for (size_t i = 0; i < c.slices.size(); ++i) {
            EXPECT_EQ(uint32_t(got[i].BSNALunitDataLocation), uint32_t(c.slices[i].BSNALunitDataLocation)) << i;
            EXPECT_EQ(uint32_t(got[i].SliceBytesInBuffer), uint32_t(c.slices[i].SliceBytesInBuffer)) << i;
            EXPECT_EQ(uint32_t(got[i].wBadSliceChopping), 0u) << i;
        }
        if (c.bits) {
            const Bytes data = bitstream(&decoder, c.bits);
            ASSERT_EQ(data.size(), c.bits);
            for (const auto& [offset, want] : c.bytes)
                EXPECT_EQ(Bytes(data.begin() + offset, data.begin() + offset + want.size()), want) << offset;
        }
        decoder.destroy();
    }
}

TEST_F(VdpauTranslationTest, H264PicturesThatAreRefused) {
    qv_vdpau_decoder_h264 decoder;
    open(&decoder, VDP_DECODER_PROFILE_H264_HIGH, 64, 64);
    const uint32_t target = videoSurface(64, 64);
    VdpPictureInfoH264 info{};
    for (auto& ref : info.referenceFrames) ref.surface = VDP_INVALID_HANDLE;
    EXPECT_EQ(render(&decoder, target, nullptr, {{0, 0, 1, 0x65}}), -1);            // "input invalid!"
    EXPECT_EQ(render(&decoder, target, &info, {}), -1);                             // "no bitstream!"
    EXPECT_EQ(render(&decoder, VDP_INVALID_HANDLE, &info, {{0, 0, 1, 0x65}}), -1);  // no index for no surface

    // 65 slices: the picture is refused, the allocation released, and no
    // buffer size describes a part of it.
    std::vector<Bytes> many(65, Bytes{0, 0, 1, 0x41, 0x9A});
    decoder.buffers[0].size = 0xDEAD;
    decoder.buffers[1].size = 0xBEEF;
    EXPECT_EQ(render(&decoder, target, &info, many), -1);
    EXPECT_EQ(decoder.buffers[0].size, 0xDEADu);
    EXPECT_EQ(decoder.buffers[1].size, 0xBEEFu);
    many.pop_back();  // 64 go
    EXPECT_EQ(render(&decoder, target, &info, many), 0);
    EXPECT_EQ(decoder.buffers[1].size, 640u);
    EXPECT_EQ(decoder.buffers[0].size, 64u * 128);

    // An interlaced picture without a target is refused before any layout
    // is read or the height raised.
    info.field_pic_flag = 1;
    EXPECT_EQ(render(&decoder, VDP_INVALID_HANDLE, &info, {{0, 0, 1, 0x65}}), -1);
    EXPECT_EQ(decoder.height, 64);
    decoder.destroy();
}

TEST_F(VdpauTranslationTest, H264FieldPicturesRaiseTheHeightTo1088) {
    qv_vdpau_decoder_h264 decoder;
    open(&decoder, VDP_DECODER_PROFILE_H264_HIGH, 1920, 1080);
    vdpau_surface* t = nullptr;
    const uint32_t target = videoSurface(1920, 1080, &t);
    VdpPictureInfoH264 info{};
    for (auto& ref : info.referenceFrames) ref.surface = VDP_INVALID_HANDLE;
    info.field_pic_flag = 1;
    info.bottom_field_flag = 1;
    ASSERT_EQ(render(&decoder, target, &info, {{0, 0, 1, 0x65, 0x88}}), 0);
    EXPECT_EQ(decoder.height, 1088);  // kept for later pictures and the decoder's parameters
    const auto& p = *reinterpret_cast<const DXVA_PicParams_H264*>(decoder.pfmt_buffer);
    EXPECT_EQ(p.wFrameHeightInMbsMinus1, 67);
    EXPECT_EQ(p.CurrPic, 0x80);  // the bottom field
    EXPECT_EQ(p.wBitFields & DXVA_H264_FIELD_PIC, DXVA_H264_FIELD_PIC);
    EXPECT_EQ(t->top_field_first, 0);
    // The target was re-checked for the field height in its own layout.
    EXPECT_GE(t->desc.height, 1080u);
    EXPECT_EQ(static_cast<CIL2DecodeDevice*>(decoder.codec_device)->renderTarget, rm(t));
    // A second field picture keeps the height.
    info.bottom_field_flag = 0;
    ASSERT_EQ(render(&decoder, target, &info, {{0, 0, 1, 0x65, 0x88}}), 0);
    EXPECT_EQ(decoder.height, 1088);
    decoder.destroy();
}

// ---- HEVC.

VdpPictureInfoHEVC hevcPicture(uint32_t width, uint32_t height) {
    VdpPictureInfoHEVC info{};
    info.chroma_format_idc = 1;
    info.pic_width_in_luma_samples = width;
    info.pic_height_in_luma_samples = height;
    info.log2_diff_max_min_luma_coding_block_size = 1;
    info.log2_diff_max_min_transform_block_size = 3;
    for (auto& r : info.RefPics) r = VDP_INVALID_HANDLE;
    return info;
}

TEST_F(VdpauTranslationTest, HevcPictureRecordAndReferenceSets) {
    qv_vdpau_decoder_hevc decoder;
    open(&decoder, VDP_DECODER_PROFILE_HEVC_MAIN, 176, 144);
    vdpau_surface *t = nullptr, *r0 = nullptr, *r2 = nullptr, *r3 = nullptr;
    const uint32_t target = videoSurface(176, 144, &t);
    VdpPictureInfoHEVC info = hevcPicture(176, 144);
    info.RefPics[0] = videoSurface(176, 144, &r0);
    info.RefPics[2] = videoSurface(176, 144, &r2);
    info.RefPics[3] = videoSurface(176, 144, &r3);
    info.PicOrderCntVal[0] = 4;
    info.PicOrderCntVal[1] = 2;  // RefPics[1] names no picture
    info.PicOrderCntVal[2] = 16;
    info.PicOrderCntVal[3] = -3;
    info.NumPocStCurrBefore = 2;
    info.RefPicSetStCurrBefore[0] = 1;
    info.RefPicSetStCurrBefore[1] = 0;
    info.NumPocStCurrAfter = 1;
    info.RefPicSetStCurrAfter[0] = 2;
    info.NumPocLtCurr = 1;
    info.RefPicSetLtCurr[0] = 3;
    info.log2_max_pic_order_cnt_lsb_minus4 = 4;
    info.sps_max_dec_pic_buffering_minus1 = 4;
    info.max_transform_hierarchy_depth_inter = 1;
    info.max_transform_hierarchy_depth_intra = 2;
    info.NumDeltaPocsOfRefRpsIdx = 3;
    info.num_short_term_ref_pic_sets = 2;
    info.num_ref_idx_l0_default_active_minus1 = 1;
    info.init_qp_minus26 = -2;
    info.amp_enabled_flag = 1;
    info.sample_adaptive_offset_enabled_flag = 1;
    info.sps_temporal_mvp_enabled_flag = 1;
    info.strong_intra_smoothing_enabled_flag = 1;
    info.num_extra_slice_header_bits = 2;
    info.sign_data_hiding_enabled_flag = 1;
    info.cabac_init_present_flag = 1;
    info.cu_qp_delta_enabled_flag = 1;
    info.pps_loop_filter_across_slices_enabled_flag = 1;
    info.deblocking_filter_override_enabled_flag = 1;
    info.pps_cb_qp_offset = -1;
    info.pps_cr_qp_offset = 2;
    info.pps_beta_offset_div2 = 3;
    info.pps_tc_offset_div2 = -2;
    info.diff_cu_qp_delta_depth = 1;
    info.column_width_minus1[0] = 7;
    info.row_height_minus1[20] = 9;
    info.CurrPicOrderCntVal = 8;

    const Bytes first{0, 0, 1, 0x02, 0x01, 0xD0}, second{0, 0, 1, 0x02, 0x01, 0x20, 0x77};
    ASSERT_EQ(render(&decoder, target, &info, {first, {0x55}, second}), 0);
    const auto& p = *reinterpret_cast<const DXVA_PicParams_HEVC*>(decoder.pfmt_buffer);
    EXPECT_EQ(p.PicWidthInMinCbsY, 22);                // 176 / 8
    EXPECT_EQ(p.PicHeightInMinCbsY, 18);               // 144 / 8
    EXPECT_EQ(p.wFormatAndSequenceInfoFlags, 0x0801);  // chroma 1, log2_max_poc_lsb_minus4 4 << 9
    EXPECT_EQ(p.CurrPic, 0);
    EXPECT_EQ(p.sps_max_dec_pic_buffering_minus1, 4);
    EXPECT_EQ(p.log2_diff_max_min_luma_coding_block_size, 1);
    EXPECT_EQ(p.log2_diff_max_min_transform_block_size, 3);
    EXPECT_EQ(p.max_transform_hierarchy_depth_inter, 1);
    EXPECT_EQ(p.max_transform_hierarchy_depth_intra, 2);
    EXPECT_EQ(p.ucNumDeltaPocsOfRefRpsIdx, 3);
    EXPECT_EQ(p.num_short_term_ref_pic_sets, 2);
    EXPECT_EQ(p.num_ref_idx_l0_default_active_minus1, 1);
    EXPECT_EQ(p.init_qp_minus26, -2);
    EXPECT_EQ(p.dwCodingParamToolFlags, 0x068C8776u);           // AMP (1), SAO (2), PCM fields of a stream without PCM:
                                                                // luma 7 (4-7), chroma 7 (8-11), size diff 2 (14-15);
                                                                // temporal MVP (18), strong intra (19), 2 extra header
                                                                // bits (22-24), sign hiding (25), CABAC init (26)
    EXPECT_EQ(p.dwCodingSettingPicturePropertyFlags, 0x1C04u);  // cu_qp_delta (2), loop filter across tiles
                                                                // without tiles (10), across slices (11),
                                                                // deblocking override (12)
    EXPECT_EQ(p.pps_cb_qp_offset, -1);
    EXPECT_EQ(p.pps_cr_qp_offset, 2);
    EXPECT_EQ(p.column_width_minus1[0], 7);
    EXPECT_EQ(p.row_height_minus1[20], 9);
    EXPECT_EQ(p.diff_cu_qp_delta_depth, 1);
    EXPECT_EQ(p.pps_beta_offset_div2, 3);
    EXPECT_EQ(p.pps_tc_offset_div2, -2);
    EXPECT_EQ(p.CurrPicOrderCntVal, 8);
    // Positions in set order: before (RefPics 1, then 0), after (2), long-term (3).
    const int32_t wantPoc[4] = {2, 4, 16, -3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.PicOrderCntValList[i], wantPoc[i]) << i;
    const uint8_t wantList[16] = {0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // the reserved byte too
    EXPECT_EQ(memcmp(p.RefPicList, wantList, 16), 0);
    const uint8_t wantBefore[8] = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // position 0 has no picture
    const uint8_t wantAfter[8] = {2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t wantLt[8] = {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(p.RefPicSetStCurrBefore, wantBefore, 8), 0);
    EXPECT_EQ(memcmp(p.RefPicSetStCurrAfter, wantAfter, 8), 0);
    EXPECT_EQ(memcmp(p.RefPicSetLtCurr, wantLt, 8), 0);
    const auto* codec = static_cast<CIL2DecodeDevice*>(decoder.codec_device);
    EXPECT_EQ(codec->renderTarget, rm(t));
    EXPECT_EQ(codec->referenceSurfaces[1], rm(r0));
    EXPECT_EQ(codec->referenceSurfaces[2], rm(r2));
    EXPECT_EQ(codec->referenceSurfaces[3], rm(r3));

    // Slice segments one after the other, without padding.
    EXPECT_EQ(decoder.buffers[0].size, 14u);
    ASSERT_EQ(decoder.buffers[1].size, 20u);
    const auto* slices = reinterpret_cast<const DXVA_Slice_HEVC_Short*>(decoder.slct_buffer);
    EXPECT_EQ(uint32_t(slices[0].BSNALunitDataLocation), 0u);
    EXPECT_EQ(uint32_t(slices[0].SliceBytesInBuffer), 7u);
    EXPECT_EQ(uint32_t(slices[1].BSNALunitDataLocation), 7u);
    EXPECT_EQ(uint32_t(slices[1].SliceBytesInBuffer), 7u);
    EXPECT_EQ(bitstream(&decoder, 14), (Bytes{0, 0, 1, 0x02, 0x01, 0xD0, 0x55, 0, 0, 1, 0x02, 0x01, 0x20, 0x77}));

    // Without scaling lists the matrix record is 1,000 bytes of 16.
    const auto& q = *reinterpret_cast<const DXVA_Qmatrix_HEVC*>(decoder.ivqm_buffer);
    EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&q), reinterpret_cast<const uint8_t*>(&q) + 1000),
              Bytes(1000, 16));
    // With them, each list lands at the raster positions of the up-right
    // diagonal scan, the DC values as they are.
    info.scaling_list_enabled_flag = 1;
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 16; ++k) info.ScalingList4x4[i][k] = uint8_t(k + 1);
        for (int k = 0; k < 64; ++k) {
            info.ScalingList8x8[i][k] = uint8_t(k + 1);
            info.ScalingList16x16[i][k] = uint8_t(k + 2);
        }
        info.ScalingListDCCoeff16x16[i] = uint8_t(100 + i);
    }
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 64; ++k) info.ScalingList32x32[i][k] = uint8_t(k + 3);
        info.ScalingListDCCoeff32x32[i] = uint8_t(200 + i);
    }
    ASSERT_EQ(render(&decoder, target, &info, {first}), 0);
    EXPECT_EQ(p.dwCodingParamToolFlags & HEVC_TOOL_SCALING_LIST, HEVC_TOOL_SCALING_LIST);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(q.ucScalingLists0[5][kQvDiagonal4x4[k]], k + 1) << k;
    EXPECT_EQ(q.ucScalingLists0[0][4], 2);  // the second step of the scan is raster position 4
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(q.ucScalingLists1[0][kQvDiagonal8x8[k]], k + 1) << k;
        EXPECT_EQ(q.ucScalingLists2[3][kQvDiagonal8x8[k]], k + 2) << k;
        EXPECT_EQ(q.ucScalingLists3[1][kQvDiagonal8x8[k]], k + 3) << k;
    }
    EXPECT_EQ(q.ucScalingListDCCoefSizeID2[5], 105);
    EXPECT_EQ(q.ucScalingListDCCoefSizeID3[1], 201);
    decoder.destroy();
}

TEST_F(VdpauTranslationTest, HevcReferenceSetLimits) {
    struct Case {
        uint8_t before, after, longTerm;
        int32_t want;
    };
    const Case cases[] = {
        {9, 0, 0, -1},                  // more than a set's 8 entries
        {0, 10, 0, -1},                 // "NumPocStCurrAfter  (10) is too bigger than limitation (9)!"
        {0, 0, 10, -1}, {8, 8, 0, -1},  // 16 positions: past the reference list
        {5, 5, 6, -1},  {8, 7, 0, 0},   // 15 fit
        {5, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.before) << "/" << int(c.after) << "/" << int(c.longTerm));
        qv_vdpau_decoder_hevc decoder;
        open(&decoder, VDP_DECODER_PROFILE_HEVC_MAIN, 64, 64);
        const uint32_t target = videoSurface(64, 64);
        VdpPictureInfoHEVC info = hevcPicture(64, 64);
        info.RefPics[0] = videoSurface(64, 64);
        info.NumPocStCurrBefore = c.before;
        info.NumPocStCurrAfter = c.after;
        info.NumPocLtCurr = c.longTerm;
        EXPECT_EQ(render(&decoder, target, &info, {{0, 0, 1, 0x26, 0x01}}), c.want);
        // A refused picture touched nothing: no codec device was made.
        EXPECT_EQ(decoder.codec_device == nullptr, c.want != 0);
        decoder.destroy();
    }

    // An after-set entry without a picture cannot be registered.
    qv_vdpau_decoder_hevc decoder;
    open(&decoder, VDP_DECODER_PROFILE_HEVC_MAIN, 64, 64);
    const uint32_t target = videoSurface(64, 64);
    VdpPictureInfoHEVC info = hevcPicture(64, 64);
    info.NumPocStCurrAfter = 1;
    info.RefPicSetStCurrAfter[0] = 4;
    EXPECT_EQ(render(&decoder, target, &info, {{0, 0, 1, 0x26, 0x01}}), -1);  // "set_render_target failed!"
    decoder.destroy();
}

}  // namespace
