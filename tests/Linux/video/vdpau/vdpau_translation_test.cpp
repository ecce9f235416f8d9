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
#include "Linux/video/vdpau/vdpau_translation.h"
#include "Linux/video/vdpau/vdpau_unit_fixture.h"
#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_device.h"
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

namespace {

// ---- The parts without a device: MPEG-1/2, VC-1, MPEG-4 part 2.

// Writes bit fields most significant bit first; bytes() pads the last byte
// with zeros.
class BitWriter {
public:
    BitWriter& put(uint32_t bits, uint32_t value) {
        for (uint32_t i = bits; i-- > 0;) {
            if (count_ % 8 == 0) data_.push_back(0);
            if ((value >> i) & 1u) data_.back() |= uint8_t(0x80u >> (count_ % 8));
            ++count_;
        }
        return *this;
    }
    BitWriter& bytes(const Bytes& b) {
        for (uint8_t v : b) put(8, v);
        return *this;
    }
    uint32_t bitCount() const { return count_; }
    Bytes bytes() const { return data_; }

private:
    Bytes data_;
    uint32_t count_ = 0;
};

VdpBitstreamBuffer bufferOf(const Bytes& b) { return {VDP_BITSTREAM_BUFFER_VERSION, b.data(), uint32_t(b.size())}; }

// Runs a copy into a destination of exactly the room asked for, so that a
// write past it is seen by AddressSanitizer.
template <class Copy>
int32_t copyExactly(uint64_t room, Bytes* out, bitstream_copy* copy, Copy run) {
    out->assign(size_t(room), 0xEE);
    *copy = {out->data(), room, 0, 0};
    return run(copy);
}

TEST(VdpauMpeg2, PictureParametersAndMatrices) {
    VdpPictureInfoMPEG1Or2 info{};
    info.picture_structure = 3;
    info.picture_coding_type = 3;  // B
    info.intra_dc_precision = 2;
    info.frame_pred_frame_dct = 1;
    info.concealment_motion_vectors = 1;
    info.q_scale_type = 1;
    info.intra_vlc_format = 1;
    info.alternate_scan = 1;
    info.top_field_first = 1;
    info.f_code[0][0] = 1;
    info.f_code[0][1] = 2;
    info.f_code[1][0] = 3;
    info.f_code[1][1] = 4;
    for (int k = 0; k < 64; ++k) {
        info.intra_quantizer_matrix[k] = uint8_t(k + 1);
        info.non_intra_quantizer_matrix[k] = uint8_t(100 + k);
    }
    DXVA_PictureParameters p{};
    DXVA_QmatrixData q{};
    uint32_t parity = 1;
    mpeg2_fill_records(info, 720, 576, &parity, &p, &q);
    EXPECT_EQ(p.wPicWidthInMBminus1, 44);   // 720 / 16 - 1
    EXPECT_EQ(p.wPicHeightInMBminus1, 35);  // 576 / 16 - 1
    EXPECT_EQ(p.bMacroblockWidthMinus1, 15);
    EXPECT_EQ(p.bMacroblockHeightMinus1, 15);
    EXPECT_EQ(p.bBlockWidthMinus1, 7);
    EXPECT_EQ(p.bBlockHeightMinus1, 7);
    EXPECT_EQ(p.bBPPminus1, 7);
    EXPECT_EQ(p.bPicStructure, 3);
    EXPECT_EQ(p.bSecondField, 0);
    EXPECT_EQ(parity, 0u);  // a frame resets the field pairing
    EXPECT_EQ(p.bPicIntra, 0);
    EXPECT_EQ(p.bPicBackwardPrediction, 1);
    EXPECT_EQ(p.bChromaFormat, 1);
    EXPECT_EQ(p.bPicScanFixed, 1);
    EXPECT_EQ(p.bPicScanMethod, 1);
    EXPECT_EQ(uint32_t(p.wBitstreamFcodes), 0x1234u);
    EXPECT_EQ(uint32_t(p.wBitstreamPCEelements), 0xBFC8u);  // precision 2 (14-15), structure 3 (12-13), top field
                                                            // first (11), frame pred (10), concealment (9), q scale
                                                            // (8), intra VLC (7), alternate scan (6), progressive (3)
    EXPECT_EQ(q.bNewQmatrix[0], 1);
    EXPECT_EQ(q.bNewQmatrix[1], 1);
    EXPECT_EQ(q.bNewQmatrix[2], 0);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(uint32_t(q.Qmatrix[0][k]), kQvZigzag8x8[k] + 1u) << k;
        EXPECT_EQ(uint32_t(q.Qmatrix[1][k]), kQvZigzag8x8[k] + 100u) << k;
        EXPECT_EQ(uint32_t(q.Qmatrix[2][k]), 0u) << k;
    }

    // Field pictures: the height counts one field; pairs alternate the
    // second-field mark until a frame resets it.
    struct Step {
        uint8_t structure;
        uint8_t second;
        uint16_t heightMinus1;
    };
    const Step steps[] = {{1, 0, 17}, {2, 1, 17}, {2, 0, 17}, {1, 1, 17}, {1, 0, 17}, {3, 0, 35}, {2, 0, 17}};
    parity = 0;
    for (const Step& s : steps) {
        info.picture_structure = s.structure;
        DXVA_PictureParameters field{};
        mpeg2_fill_records(info, 720, 576, &parity, &field, &q);
        EXPECT_EQ(field.bSecondField, s.second) << int(s.structure);
        EXPECT_EQ(field.wPicHeightInMBminus1, s.heightMinus1);
        EXPECT_EQ(uint32_t(field.wBitstreamPCEelements) >> 12 & 3u, s.structure);
    }
}

// A slice: start code of the row, quantiser, optional extra information,
// the macroblock address increment's codes, then data bytes.
Bytes mpeg2Slice(uint8_t row, uint32_t quant, std::vector<std::pair<uint32_t, uint32_t>> codes, bool extra = false) {
    BitWriter w;
    w.put(24, 1).put(8, row + 1u).put(5, quant);
    if (extra) w.put(1, 1).put(8, 0x5A);
    w.put(1, 0);
    for (const auto& [bits, value] : codes) w.put(bits, value);
    w.put(3, 0x5).bytes({0xC3, 0x81});
    return w.bytes();
}

TEST(VdpauMpeg2, SlicesFoundInTheData) {
    // Row 0 from macroblock 0 ('1'), row 0 again from 4 ('0010' = 5), row 2
    // with extra information from 35 (escape + '010' = 3, 33 + 3 - 1).
    const Bytes a = mpeg2Slice(0, 8, {{1, 1}});
    const Bytes b = mpeg2Slice(0, 2, {{4, 2}});
    const Bytes c = mpeg2Slice(2, 1, {{11, 0x8}, {3, 2}}, true);
    Bytes first = {0, 0, 1, 0x00, 0x12, 0x34};  // a picture header before the slices is not copied
    first.insert(first.end(), a.begin(), a.end());
    first.insert(first.end(), b.begin(), b.end());
    const VdpBitstreamBuffer buffers[] = {bufferOf(first), bufferOf(c)};
    vdpau_bit_reader reader{};
    DXVA_SliceInfo slices[4] = {};
    Bytes out;
    bitstream_copy copy{};
    ASSERT_EQ(copyExactly(mpeg2_slices_room(buffers, 2), &out, &copy,
                          [&](bitstream_copy* c2) { return mpeg2_copy_slices(buffers, 2, 64, &reader, slices, c2); }),
              0);
    ASSERT_EQ(copy.entries, 3u);
    const uint32_t total = uint32_t(a.size() + b.size() + c.size());
    EXPECT_EQ(copy.written, 128u);
    struct Want {
        uint16_t h, v;
        uint32_t location, bits;
        uint16_t mbOffset, count, quant;
    };
    const Want want[] = {
        {0, 0, 0, uint32_t(a.size() * 8), 38, 4, 8},                                // ends where the next begins
        {4, 0, uint32_t(a.size()), uint32_t(b.size() * 8), 38, 60, 2},              // to the end of its row
        {35, 2, uint32_t(a.size() + b.size()), uint32_t(c.size() * 8), 47, 29, 1},  // after 9 bits of extra data
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(uint32_t(slices[i].wHorizontalPosition), want[i].h) << i;
        EXPECT_EQ(uint32_t(slices[i].wVerticalPosition), want[i].v) << i;
        EXPECT_EQ(uint32_t(slices[i].dwSliceDataLocation), want[i].location) << i;
        EXPECT_EQ(uint32_t(slices[i].dwSliceBitsInBuffer), want[i].bits) << i;
        EXPECT_EQ(uint32_t(slices[i].wMBbitOffset), want[i].mbOffset) << i;
        EXPECT_EQ(uint32_t(slices[i].wNumberMBsInSlice), want[i].count) << i;
        EXPECT_EQ(uint32_t(slices[i].wQuantizerScaleCode), want[i].quant) << i;
        EXPECT_EQ(uint32_t(slices[i].bStartCodeBitOffset), 0u) << i;
    }
    EXPECT_EQ(Bytes(out.begin(), out.begin() + a.size()), a);
    EXPECT_EQ(Bytes(out.begin() + a.size() + b.size(), out.begin() + total), c);
    EXPECT_EQ(Bytes(out.begin() + total, out.begin() + 128), Bytes(128 - total, 0));  // the padding
}

TEST(VdpauMpeg2, StreamsThatCannotBeDescribedAreRefused) {
    const Bytes good = mpeg2Slice(0, 8, {{1, 1}});
    struct Case {
        const char* name;
        std::vector<Bytes> buffers;
    };
    std::vector<Bytes> many(701, good);
    Bytes cut = good;
    cut.resize(4);  // the header ends before the quantiser
    BitWriter noCode;
    noCode.put(24, 1).put(8, 1).put(5, 8).put(1, 0).put(11, 0).put(8, 0xFF);  // no increment begins with 11 zeros
    BitWriter escapesOnly;
    escapesOnly.put(24, 1).put(8, 1).put(5, 8).put(1, 0).put(11, 0x8).put(11, 0x8);  // the data ends after escapes
    const Case cases[] = {
        {"no slice at all", {{0, 0, 1, 0x00, 0x10}, {0, 0, 1, 0xB3, 1, 2}}},
        {"a 701st slice", many},
        {"a header cut by the end of the data", {cut}},
        {"an address increment no code describes", {noCode.bytes()}},
        {"an address increment cut by the end of the data", {escapesOnly.bytes()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VdpBitstreamBuffer> buffers;
        for (const Bytes& b : c.buffers) buffers.push_back(bufferOf(b));
        vdpau_bit_reader reader{};
        std::vector<DXVA_SliceInfo> slices(VDPAU_MAX_MPEG2_SLICES);
        Bytes out;
        bitstream_copy copy{};
        const uint32_t n = uint32_t(buffers.size());
        EXPECT_EQ(copyExactly(mpeg2_slices_room(buffers.data(), n), &out, &copy,
                              [&](bitstream_copy* c2) {
                                  return mpeg2_copy_slices(buffers.data(), n, 45, &reader, slices.data(), c2);
                              }),
                  -1);
    }
    // 700 fit.
    std::vector<VdpBitstreamBuffer> buffers(700, bufferOf(good));
    vdpau_bit_reader reader{};
    std::vector<DXVA_SliceInfo> slices(VDPAU_MAX_MPEG2_SLICES);
    Bytes out;
    bitstream_copy copy{};
    EXPECT_EQ(copyExactly(mpeg2_slices_room(buffers.data(), 700), &out, &copy,
                          [&](bitstream_copy* c2) {
                              return mpeg2_copy_slices(buffers.data(), 700, 45, &reader, slices.data(), c2);
                          }),
              0);
    EXPECT_EQ(copy.entries, 700u);
}

TEST(VdpauVc1, PictureParametersByProfile) {
    VdpPictureInfoVC1 info{};
    info.picture_type = 3;
    info.panscan_flag = 1;
    info.loopfilter = 1;
    info.dquant = 2;
    info.vstransform = 1;
    info.quantizer = 3;
    info.syncmarker = 1;
    info.maxbframes = 5;
    info.postprocflag = 1;
    info.interlace = 1;
    info.finterpflag = 1;
    info.extended_dmv = 1;
    info.range_mapy_flag = 1;
    info.range_mapy = 6;
    info.range_mapuv = 3;
    info.overlap = 1;
    struct Case {
        uint32_t profile;
        uint16_t width, height;  // record words
        uint8_t averaging;
    };
    const Case cases[] = {
        {VDP_DECODER_PROFILE_VC1_SIMPLE, 19, 14, 0x80},  // macroblocks minus 1
        {VDP_DECODER_PROFILE_VC1_MAIN, 19, 14, 0x84},
        {VDP_DECODER_PROFILE_VC1_ADVANCED, 319, 239, 0x08},  // pixels minus 1
    };
    for (const Case& c : cases) {
        DXVA_PictureParameters p{};
        vc1_fill_record(info, c.profile, 320, 240, &p);
        EXPECT_EQ(p.wPicWidthInMBminus1, c.width) << c.profile;
        EXPECT_EQ(p.wPicHeightInMBminus1, c.height) << c.profile;
        EXPECT_EQ(p.bBidirectionalAveragingMode, c.averaging) << c.profile;
        EXPECT_EQ(p.bPicStructure, 3);
        EXPECT_EQ(p.bChromaFormat, 1);
        EXPECT_EQ(p.bPicIntra, 0);
        EXPECT_EQ(p.bPicBackwardPrediction, 1);
        EXPECT_EQ(p.bPicSpatialResid8, 0xA5);    // panscan (7), loop filter (5), dquant 2 (1-2), vstransform (0)
        EXPECT_EQ(p.bPicOverflowBlocks, 0xD5);   // quantizer 3 (6-7), sync marker (4), 5 B-frames (0-2)
        EXPECT_EQ(p.bPicDeblockConfined, 0xAD);  // postproc (7), interlace (5), finterp (3), always (2), ext DMV (0)
        EXPECT_EQ(p.bPicOBMC, 0xE3);             // range map Y flag (7), Y 6 (4-6), UV 3 (0-2)
        EXPECT_EQ(p.bPicDeblocked, 0x42);        // overlap (6), always (1)
        EXPECT_EQ(p.bPicExtrapolation, 2);       // interlaced
    }
}

TEST(VdpauVc1, OneSliceBehindTheFrameStartCode) {
    const Bytes payload = {0x3F, 0x11, 0x22};
    const Bytes withCode = {0, 0, 1, 0x0D, 0x3F};
    struct Case {
        uint32_t profile;
        std::vector<Bytes> buffers;
        Bytes want;
    };
    const Case cases[] = {
        {VDP_DECODER_PROFILE_VC1_ADVANCED, {payload, {0x44}}, {0, 0, 1, 0x0D, 0x3F, 0x11, 0x22, 0x44}},
        {VDP_DECODER_PROFILE_VC1_ADVANCED, {withCode}, withCode},             // already there
        {VDP_DECODER_PROFILE_VC1_ADVANCED, {{0, 0}}, {0, 0, 1, 0x0D, 0, 0}},  // shorter than a start code
        {VDP_DECODER_PROFILE_VC1_MAIN, {payload}, payload},                   // no start codes outside advanced
    };
    for (const Case& c : cases) {
        std::vector<VdpBitstreamBuffer> buffers;
        for (const Bytes& b : c.buffers) buffers.push_back(bufferOf(b));
        DXVA_SliceInfo slice{};
        Bytes out;
        bitstream_copy copy{};
        const uint32_t n = uint32_t(buffers.size());
        ASSERT_EQ(copyExactly(vc1_bitstream_room(buffers.data(), n), &out, &copy,
                              [&](bitstream_copy* c2) {
                                  return vc1_copy_bitstream(buffers.data(), n, c.profile, 320, 240, &slice, c2);
                              }),
                  0);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.want.size()), c.want);
        EXPECT_EQ(Bytes(out.begin() + c.want.size(), out.begin() + 128), Bytes(128 - c.want.size(), 0));
        EXPECT_EQ(copy.written, 128u);
        EXPECT_EQ(copy.entries, 1u);
        EXPECT_EQ(uint32_t(slice.dwSliceBitsInBuffer), 1024u);  // the padded size
        EXPECT_EQ(uint32_t(slice.dwSliceDataLocation), 0u);
        EXPECT_EQ(uint32_t(slice.wNumberMBsInSlice), 300u);  // 20 x 15
        EXPECT_EQ(uint32_t(slice.wQuantizerScaleCode), 1u);
    }
}

VdpPictureInfoMPEG4Part2 mpeg4Picture() {
    VdpPictureInfoMPEG4Part2 info{};
    info.forward_reference = info.backward_reference = VDP_INVALID_HANDLE;
    info.vop_time_increment_resolution = 30;  // 5 bits of time increment
    info.vop_coding_type = 1;                 // P
    info.vop_fcode_forward = 2;
    info.vop_fcode_backward = 1;
    return info;
}

// A P-VOP: header fields, first macroblock bits, then a resync marker of
// zeros + 1 at the next byte with macroblock 40, quantiser 9.
struct Mpeg4Stream {
    Bytes data;
    uint32_t firstBit;   // the first macroblock of the VOP
    uint32_t secondBit;  // the first macroblock after the marker
};
Mpeg4Stream mpeg4Stream(uint32_t markerZeros, bool interlaced, bool extension) {
    BitWriter w;
    w.put(24, 1).put(8, 0xB6);
    w.put(2, 1);                                // vop_coding_type P
    w.put(2, 2);                                // modulo_time_base '10'
    w.put(1, 1).put(5, 7).put(1, 1).put(1, 1);  // marker, time increment, marker, vop_coded
    w.put(1, 0);                                // vop_rounding_type
    w.put(3, 2);                                // intra_dc_vlc_thr
    if (interlaced) w.put(2, 3);                // top_field_first, alternate_vertical_scan_flag
    w.put(5, 6);                                // vop_quant
    w.put(3, 2);                                // vop_fcode_forward
    Mpeg4Stream s;
    s.firstBit = w.bitCount();
    w.bytes({0xA5, 0x5A, 0xFF});
    while (w.bitCount() % 8) w.put(1, 1);
    w.put(markerZeros, 0).put(1, 1);
    w.put(7, 40).put(5, 9).put(1, extension ? 1 : 0);
    if (extension) w.put(2, 2).put(1, 1).put(5, 3).put(1, 1).put(2, 1).put(3, 0).put(3, 2);
    s.secondBit = w.bitCount();
    w.bytes({0x81, 0x42, 0x24, 0x18, 0xFF});
    s.data = w.bytes();
    return s;
}

TEST(VdpauMpeg4, PictureParametersAndMatrices) {
    VdpPictureInfoMPEG4Part2 info = mpeg4Picture();
    info.trd[0] = 3;
    info.trb[0] = 1;
    info.trd[1] = 4;
    info.trb[1] = -2;
    info.rounding_control = 1;
    info.interlaced = 1;
    info.quarter_sample = 1;
    info.alternate_vertical_scan_flag = 1;
    DXVA_PicParams_MPEG4Part2 p{};
    DXVA_QmatrixData_MPEG4Part2 q{};
    mpeg4_fill_records(info, 176, 144, &p, &q);
    EXPECT_EQ(p.wPicWidth, 176);
    EXPECT_EQ(p.wPicHeight, 144);
    EXPECT_EQ(p.bMacroblockWidthMinus1, 15);
    EXPECT_EQ(p.bBPPminus1, 7);
    EXPECT_EQ(p.bPicStructure, 3);
    EXPECT_EQ(p.bRcontrol, 1);
    EXPECT_EQ(p.TRD, 3);
    EXPECT_EQ(p.TRB, 1);
    EXPECT_EQ(p.TRD2, 8);  // the second field's, doubled
    EXPECT_EQ(p.TRB2, -4);
    EXPECT_EQ(p.bFlags, 0xCA);  // interlaced (1), quarter sample (3), alternate vertical scan (6), always (7)
    // quant_type 0: the default matrices.
    EXPECT_EQ(Bytes(q.bIntraMatrix, q.bIntraMatrix + 8), (Bytes{8, 17, 18, 19, 21, 23, 25, 27}));
    EXPECT_EQ(q.bIntraMatrix[63], 45);
    EXPECT_EQ(Bytes(q.bNonIntraMatrix, q.bNonIntraMatrix + 8), (Bytes{16, 17, 18, 19, 20, 21, 22, 23}));
    EXPECT_EQ(q.bNonIntraMatrix[63], 33);
    info.quant_type = 1;
    for (int k = 0; k < 64; ++k) {
        info.intra_quantizer_matrix[k] = uint8_t(k);
        info.non_intra_quantizer_matrix[k] = uint8_t(200 - k);
    }
    mpeg4_fill_records(info, 176, 144, &p, &q);
    EXPECT_EQ(p.bFlags & MPEG4_PIC_QUANT_TYPE, MPEG4_PIC_QUANT_TYPE);
    EXPECT_EQ(Bytes(q.bIntraMatrix, q.bIntraMatrix + 64),
              Bytes(info.intra_quantizer_matrix, info.intra_quantizer_matrix + 64));
    EXPECT_EQ(q.bNonIntraMatrix[5], 195);
}

TEST(VdpauMpeg4, VideoPacketsAtResyncMarkers) {
    const mpeg4_geometry geometry{11, 99, 7};  // 176 x 144
    const VdpPictureInfoMPEG4Part2 info = mpeg4Picture();
    struct Case {
        const char* name;
        uint32_t markerZeros;
        bool interlaced, extension;
        uint32_t packets;
    };
    const Case cases[] = {
        {"P-VOP, f code 2: 17 zeros and a one is a marker", 17, false, false, 2},
        {"16 zeros are an I-VOP's marker, not this one's", 16, false, false, 1},
        {"interlaced: two more header bits before the quantiser", 17, true, false, 2},
        {"a header extension in the packet header", 17, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mpeg4Stream s = mpeg4Stream(c.markerZeros, c.interlaced, c.extension);
        VdpPictureInfoMPEG4Part2 picture = info;
        picture.interlaced = c.interlaced;
        vdpau_bit_reader reader{};
        std::vector<DXVA_VideoPacket_MPEG4Part2> packets(VDPAU_MAX_MPEG4_PACKETS);
        uint32_t count = 0;
        ASSERT_EQ(mpeg4_parse_packets(s.data.data(), uint32_t(s.data.size()), picture, true, false, geometry, &reader,
                                      packets.data(), &count),
                  0);
        ASSERT_EQ(count, c.packets);
        const auto& first = packets[0];
        EXPECT_EQ(uint32_t(first.wMacroblockX), 0u);
        EXPECT_EQ(uint32_t(first.wMacroblockY), 0u);
        EXPECT_EQ(uint32_t(first.dwPacketDataLocation), s.firstBit / 8);
        EXPECT_EQ(uint32_t(first.bMBBitOffset), s.firstBit % 8);
        EXPECT_EQ(uint32_t(first.wQuantizerScale), 6u);
        EXPECT_EQ(uint32_t(first.wVopWord), 0x252u);  // threshold 2, f codes 2 and 1 (3-5, 6-8), P (9-10)
        if (c.packets == 1) {
            EXPECT_EQ(uint32_t(first.wNumberMBsInPacket), 99u);
            EXPECT_EQ(uint32_t(first.dwPacketBitsInBuffer), (uint32_t(s.data.size()) - s.firstBit / 8) * 8);
            continue;
        }
        const auto& second = packets[1];
        EXPECT_EQ(uint32_t(first.wNumberMBsInPacket), 40u);
        EXPECT_EQ(uint32_t(first.dwPacketBitsInBuffer), (s.secondBit / 8 - s.firstBit / 8) * 8);
        EXPECT_EQ(uint32_t(second.wMacroblockX), 7u);  // 40 = 3 x 11 + 7
        EXPECT_EQ(uint32_t(second.wMacroblockY), 3u);
        EXPECT_EQ(uint32_t(second.dwPacketDataLocation), s.secondBit / 8);
        EXPECT_EQ(uint32_t(second.bMBBitOffset), s.secondBit % 8);
        EXPECT_EQ(uint32_t(second.wQuantizerScale), 9u);
        EXPECT_EQ(uint32_t(second.wNumberMBsInPacket), 59u);
        EXPECT_EQ(uint32_t(second.dwPacketBitsInBuffer), (uint32_t(s.data.size()) - s.secondBit / 8) * 8);
        EXPECT_EQ(uint32_t(second.wVopWord), 0x252u);
        EXPECT_EQ(Bytes(second.Reserved1, second.Reserved1 + 16), Bytes(16, 0));
    }
}

TEST(VdpauMpeg4, StreamsThatCannotBeDescribedAreRefused) {
    const mpeg4_geometry geometry{11, 99, 7};
    const VdpPictureInfoMPEG4Part2 info = mpeg4Picture();
    const Mpeg4Stream s = mpeg4Stream(17, false, false);
    Bytes cutVop(s.data.begin(), s.data.begin() + 6);  // ends inside the VOP header
    // A marker whose packet header announces an extension the data ends in.
    BitWriter cutPacket;
    cutPacket.put(24, 1).put(8, 0xB6).put(2, 1).put(2, 0).put(8, 0xFF).put(3, 0).put(5, 6).put(3, 2).put(8, 0xAA);
    while (cutPacket.bitCount() % 8) cutPacket.put(1, 1);
    cutPacket.put(17, 0).put(1, 1).put(7, 40).put(5, 9).put(1, 1).put(1, 1);
    BitWriter many;
    many.put(24, 1).put(8, 0xB6).put(2, 1).put(2, 0).put(8, 0xFF).put(3, 0).put(5, 6).put(3, 2).put(8, 0xAA);
    for (int i = 0; i < 300; ++i) {
        while (many.bitCount() % 8) many.put(1, 1);
        many.put(17, 0).put(1, 1).put(7, 1).put(5, 9).put(1, 0).put(16, 0xFFFF);
    }
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"no VOP", {0, 0, 1, 0xB5, 0x11, 0x22, 0x33}},
        {"a VOP header cut by the end of the data", cutVop},
        {"a packet header cut by the end of the data", cutPacket.bytes()},
        {"a 301st packet", many.bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vdpau_bit_reader reader{};
        std::vector<DXVA_VideoPacket_MPEG4Part2> packets(VDPAU_MAX_MPEG4_PACKETS);
        uint32_t count = 0;
        EXPECT_EQ(mpeg4_parse_packets(c.data.data(), uint32_t(c.data.size()), info, true, false, geometry, &reader,
                                      packets.data(), &count),
                  -1);
    }
}

// ---- Through the decoders.

TEST_F(VdpauTranslationTest, Mpeg4PicturesReachTheirDeviceAndTwoVc1SlicesAreRefused) {
    // The first MPEG-4 part 2 picture makes the MPEG-4 decode device and
    // each picture is one submission; nothing is left behind (the
    // fixture's leak check).
    qv_vdpau_decoder_mpeg4 decoder;
    open(&decoder, VDP_DECODER_PROFILE_MPEG4_PART2_ASP, 176, 144);
    const uint32_t target = videoSurface(176, 144);
    const Mpeg4Stream s = mpeg4Stream(17, false, false);
    VdpPictureInfoMPEG4Part2 info = mpeg4Picture();
    EXPECT_EQ(render(&decoder, target, &info, {s.data}), 0);
    auto* device = static_cast<CIL2DecodeDevice*>(decoder.codec_device);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->deviceType, 22u);
    // The stream's macroblocks are filler: the GPU's decode engine stops
    // each picture, and the execution says so.
    stops.expect({"picture block word 66: a P-VOP without a forward reference"});
    EXPECT_EQ(decoder.decode_execute(target), -1);
    EXPECT_EQ(render(&decoder, target, &info, {s.data}), 0);
    EXPECT_EQ(decoder.decode_execute(target), -1);
    // Without a reference the header has no rounding type and no f code (4
    // bits fewer) and the 17 zero bits are no resync marker: one packet from
    // the VOP's first macroblock to the end of the data.
    const VCPCommandRecord* r = device->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_MPEG4);
    EXPECT_EQ(r->commandCount, 1u);
    EXPECT_EQ(r->commandOffset[0], (s.firstBit - 4) / 8);
    EXPECT_EQ(r->commandSize[0], s.data.size() - (s.firstBit - 4) / 8);
    decoder.destroy();

    // VC-1 with two slices is refused before anything else.
    qv_vdpau_decoder_vc1 vc1;
    open(&vc1, VDP_DECODER_PROFILE_VC1_ADVANCED, 64, 64);
    VdpPictureInfoVC1 picture{};
    picture.forward_reference = picture.backward_reference = VDP_INVALID_HANDLE;
    picture.slice_count = 2;
    EXPECT_EQ(render(&vc1, videoSurface(64, 64), &picture, {{0, 0, 1, 0x0D, 0x12}}), -1);  // "not support multi-slice!"
    EXPECT_EQ(vc1.codec_device, nullptr);
    vc1.destroy();
}

}  // namespace
