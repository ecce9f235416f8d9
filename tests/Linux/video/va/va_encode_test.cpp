// H.264 encoding through the real libva on the simulated platform: the
// stream headers the driver writes at the start of each coded buffer (read
// back with a parser of the test), the jobs the simulated GPU receives per
// picture (with rate control the two kind-134 jobs around each picture),
// and the pictures the encoder refuses.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <va/va.h>
#include <va/va_enc_h264.h>

#include "h264_nal_reader.h"
#include "va_libva_fixture.h"

namespace {

using vatest::nalUnits;
using vatest::Reader;

constexpr int kWidth = 176, kHeight = 144;  // 11 x 9 macroblocks

// A slice NAL unit: the driver's NAL header byte, then the slice the
// engine writes: its header's first fields, and how many bytes it takes.
struct Slice {
    uint32_t nal, firstMb, type, pps, frameNumber;
    size_t bytes;
};
Slice sliceOf(const std::vector<uint8_t>& nal) {
    Reader r(nal);
    Slice s{};
    s.nal = r.u(8);
    s.firstMb = r.ue();
    s.type = r.ue();
    s.pps = r.ue();
    s.frameNumber = r.u(4);
    s.bytes = nal.size();
    return s;
}
// An intra slice of the whole picture holds every macroblock's 384 samples.
constexpr size_t kPcmBytes = 99 * 384;

class VaEncodeTest : public vatest::LibvaDisplay {
protected:
    void SetUp() override {
        LibvaDisplay::SetUp();
        setenv("VANTA_SIM_VIDEO_SUMMARY", dir_.file("summary").c_str(), 1);
        VAConfigAttrib rc{VAConfigAttribRateControl, VA_RC_CQP};
        ASSERT_EQ(vaCreateConfig(dpy, VAProfileH264High, VAEntrypointEncSlice, &rc, 1, &config), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, kWidth, kHeight, input, 2, nullptr, 0), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, kWidth, kHeight, recon, 3, nullptr, 0), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateContext(dpy, config, kWidth, kHeight, VA_PROGRESSIVE, recon, 3, &context), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaCreateBuffer(dpy, context, VAEncCodedBufferType, 64 * 1024, 1, nullptr, &coded), VA_STATUS_SUCCESS);
        seq.level_idc = 31;
        seq.intra_period = 30;
        seq.intra_idr_period = 30;
        seq.ip_period = 1;
        seq.max_num_ref_frames = 1;
        seq.picture_width_in_mbs = kWidth / 16;
        seq.picture_height_in_mbs = kHeight / 16;
        seq.seq_fields.bits.chroma_format_idc = 1;
        seq.seq_fields.bits.frame_mbs_only_flag = 1;
        seq.seq_fields.bits.direct_8x8_inference_flag = 1;
        seq.seq_fields.bits.log2_max_pic_order_cnt_lsb_minus4 = 8;
        seq.vui_parameters_present_flag = 1;
        seq.vui_fields.bits.timing_info_present_flag = 1;
        seq.num_units_in_tick = 1;
        seq.time_scale = 50;
        for (VAPictureH264& r : pic.ReferenceFrames) {
            r.picture_id = VA_INVALID_SURFACE;
            r.flags = VA_PICTURE_H264_INVALID;
        }
        pic.pic_init_qp = 30;
        pic.pic_fields.bits.deblocking_filter_control_present_flag = 1;
        pic.second_chroma_qp_index_offset = -2;
        slice.num_macroblocks = (kWidth / 16) * (kHeight / 16);
        for (VAPictureH264& r : slice.RefPicList0) r.picture_id = VA_INVALID_SURFACE;
        for (VAPictureH264& r : slice.RefPicList1) r.picture_id = VA_INVALID_SURFACE;
    }
    void TearDown() override {
        unsetenv("VANTA_SIM_VIDEO_SUMMARY");
        LibvaDisplay::TearDown();
    }

    void render(VABufferType type, unsigned size, const void* data) {
        VABufferID id = VA_INVALID_ID;
        ASSERT_EQ(vaCreateBuffer(dpy, context, type, size, 1, const_cast<void*>(data), &id), VA_STATUS_SUCCESS);
        ASSERT_EQ(vaRenderPicture(dpy, context, &id, 1), VA_STATUS_SUCCESS);
        buffers_.push_back(id);
    }

    template <class Block>
    void misc(VAEncMiscParameterType type, const Block& block) {
        std::vector<uint8_t> b(sizeof(VAEncMiscParameterBuffer) + sizeof block);
        const uint32_t t = type;
        memcpy(b.data(), &t, 4);
        memcpy(b.data() + offsetof(VAEncMiscParameterBuffer, data), &block, sizeof block);
        render(VAEncMiscParameterBufferType, unsigned(b.size()), b.data());
    }

    // Picture n (slice type 2 intra, 0 predicted from the previous one);
    // the sequence with the first. The status of vaEndPicture.
    VAStatus encode(int n, int sliceType, bool withSequence, bool rateControl = false) {
        EXPECT_EQ(vaBeginPicture(dpy, context, input[n % 2]), VA_STATUS_SUCCESS);
        if (withSequence) render(VAEncSequenceParameterBufferType, sizeof seq, &seq);
        if (rateControl) {
            VAEncMiscParameterRateControl rc{};
            rc.bits_per_second = 400000;
            misc(VAEncMiscParameterTypeRateControl, rc);
            VAEncMiscParameterFrameRate fr{};
            fr.framerate = 1 << 16 | 25;
            misc(VAEncMiscParameterTypeFrameRate, fr);
        }
        pic.CurrPic.picture_id = recon[n % 3];
        pic.coded_buf = coded;
        pic.pic_fields.bits.idr_pic_flag = sliceType == 2;
        render(VAEncPictureParameterBufferType, sizeof pic, &pic);
        slice.slice_type = uint8_t(sliceType);
        slice.RefPicList0[0].picture_id = sliceType == 2 ? VA_INVALID_SURFACE : recon[(n + 2) % 3];
        render(VAEncSliceParameterBufferType, sizeof slice, &slice);
        const VAStatus status = vaEndPicture(dpy, context);
        for (VABufferID id : buffers_) vaDestroyBuffer(dpy, id);
        buffers_.clear();
        return status;
    }

    std::vector<uint8_t> codedBytes() {
        EXPECT_EQ(vaSyncSurface(dpy, input[0]), VA_STATUS_SUCCESS);
        void* mapped = nullptr;
        EXPECT_EQ(vaMapBuffer(dpy, coded, &mapped), VA_STATUS_SUCCESS);
        std::vector<uint8_t> out;
        for (auto* s = static_cast<VACodedBufferSegment*>(mapped); s != nullptr;
             s = static_cast<VACodedBufferSegment*>(s->next))
            out.insert(out.end(), static_cast<uint8_t*>(s->buf), static_cast<uint8_t*>(s->buf) + s->size);
        EXPECT_EQ(vaUnmapBuffer(dpy, coded), VA_STATUS_SUCCESS);
        return out;
    }

    // The kinds of the video-engine jobs recorded since the last call.
    std::vector<int> jobKinds() {
        std::ifstream in(dir_.file("summary"));
        std::vector<int> kinds;
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            if (n++ < seen_) continue;
            int engine = 0, kind = 0;
            if (sscanf(line.c_str(), "engine=%d kind=%d", &engine, &kind) == 2 && engine != 9) kinds.push_back(kind);
        }
        seen_ = n;
        return kinds;
    }

    VAConfigID config = VA_INVALID_ID;
    VAContextID context = VA_INVALID_ID;
    VASurfaceID input[2] = {}, recon[3] = {};
    VABufferID coded = VA_INVALID_ID;
    VAEncSequenceParameterBufferH264 seq{};
    VAEncPictureParameterBufferH264 pic{};
    VAEncSliceParameterBufferH264 slice{};

private:
    vanta::test::TempDir dir_;
    std::vector<VABufferID> buffers_;
    int seen_ = 0;
};

TEST_F(VaEncodeTest, TheFirstPictureCarriesTheSequenceAndPictureParameterSets) {
    ASSERT_EQ(encode(0, 2, true), VA_STATUS_SUCCESS);
    const auto nals = nalUnits(codedBytes());
    ASSERT_EQ(nals.size(), 3u);

    Reader sps(nals[0]);
    EXPECT_EQ(sps.u(8), 0x47u);  // nal_ref_idc 2, SPS
    EXPECT_EQ(sps.u(8), 100u);   // profile_idc: High
    EXPECT_EQ(sps.u(8), 0u);     // constraint flags
    EXPECT_EQ(sps.u(8), 31u);    // level_idc
    EXPECT_EQ(sps.ue(), 0u);     // seq_parameter_set_id
    EXPECT_EQ(sps.ue(), 1u);     // chroma_format_idc 4:2:0
    EXPECT_EQ(sps.ue(), 0u);     // bit_depth_luma_minus8
    EXPECT_EQ(sps.ue(), 0u);     // bit_depth_chroma_minus8
    EXPECT_EQ(sps.u(2), 0u);     // transform bypass, no scaling matrix
    EXPECT_EQ(sps.ue(), 0u);     // log2_max_frame_num_minus4
    EXPECT_EQ(sps.ue(), 0u);     // pic_order_cnt_type
    EXPECT_EQ(sps.ue(), 8u);     // log2_max_pic_order_cnt_lsb_minus4
    EXPECT_EQ(sps.ue(), 1u);     // max_num_ref_frames
    EXPECT_EQ(sps.u(1), 0u);     // gaps_in_frame_num_value_allowed_flag
    EXPECT_EQ(sps.ue(), 10u);    // pic_width_in_mbs_minus1: 176 samples
    EXPECT_EQ(sps.ue(), 8u);     // pic_height_in_map_units_minus1: 144 samples
    EXPECT_EQ(sps.u(1), 1u);     // frame_mbs_only_flag
    EXPECT_EQ(sps.u(1), 1u);     // direct_8x8_inference_flag
    EXPECT_EQ(sps.u(1), 0u);     // frame_cropping_flag
    EXPECT_EQ(sps.u(1), 1u);     // vui_parameters_present_flag
    EXPECT_EQ(sps.u(4), 0u);     // aspect ratio, overscan, video signal, chroma location
    EXPECT_EQ(sps.u(1), 1u);     // timing_info_present_flag
    EXPECT_EQ(sps.u(32), 1u);    // num_units_in_tick
    EXPECT_EQ(sps.u(32), 50u);   // time_scale
    EXPECT_EQ(sps.u(1), 0u);     // fixed_frame_rate_flag
    EXPECT_EQ(sps.u(4), 0u);     // HRD, pic_struct, bitstream restriction
    EXPECT_TRUE(sps.trailing());

    Reader pps(nals[1]);
    EXPECT_EQ(pps.u(8), 0x48u);  // nal_ref_idc 2, PPS
    EXPECT_EQ(pps.ue(), 0u);     // pic_parameter_set_id
    EXPECT_EQ(pps.ue(), 0u);     // seq_parameter_set_id
    EXPECT_EQ(pps.u(2), 0u);     // CAVLC, no bottom-field order
    EXPECT_EQ(pps.ue(), 0u);     // num_slice_groups_minus1
    EXPECT_EQ(pps.ue(), 0u);     // num_ref_idx_l0_default_active_minus1
    EXPECT_EQ(pps.ue(), 0u);     // num_ref_idx_l1_default_active_minus1
    EXPECT_EQ(pps.u(3), 0u);     // weighted prediction off
    EXPECT_EQ(pps.se(), 4);      // pic_init_qp_minus26
    EXPECT_EQ(pps.se(), 0);      // pic_init_qs_minus26
    EXPECT_EQ(pps.se(), 0);      // chroma_qp_index_offset
    EXPECT_EQ(pps.u(1), 1u);     // deblocking_filter_control_present_flag
    EXPECT_EQ(pps.u(2), 0u);     // constrained intra, redundant_pic_cnt
    EXPECT_EQ(pps.u(1), 0u);     // transform_8x8_mode_flag: 11 macroblocks wide
    EXPECT_EQ(pps.u(1), 0u);     // pic_scaling_matrix_present_flag
    EXPECT_EQ(pps.se(), -2);     // second_chroma_qp_index_offset
    EXPECT_TRUE(pps.trailing());

    // The IDR slice: the driver's NAL unit header, the engine's I slice of
    // PCM macroblocks.
    const Slice idr = sliceOf(nals[2]);
    EXPECT_EQ(idr.nal, 0x45u);
    EXPECT_EQ(idr.firstMb, 0u);
    EXPECT_EQ(idr.type, 7u);
    EXPECT_EQ(idr.pps, 0u);
    EXPECT_EQ(idr.frameNumber, 0u);
    EXPECT_GT(idr.bytes, kPcmBytes);
    EXPECT_EQ(jobKinds(), std::vector<int>{128});
}

TEST_F(VaEncodeTest, LaterPicturesCarryOnlyTheirSliceWithoutRateControl) {
    ASSERT_EQ(encode(0, 2, true), VA_STATUS_SUCCESS);
    codedBytes();
    // A predicted picture, then an intra picture without a new sequence.
    // Each a slice alone: the predicted one's macroblocks all skipped (a
    // few bytes), frame numbers counting from the intra picture.
    struct Want {
        int source, sliceType;
        uint32_t nal, type, frameNumber;
        bool pcm;
    } const wants[] = {{1, 0, 0x41, 5, 1, false}, {2, 2, 0x45, 7, 0, true}, {3, 7, 0x45, 7, 0, true}};
    for (const Want& w : wants) {
        ASSERT_EQ(encode(w.source, w.sliceType, false), VA_STATUS_SUCCESS);
        const auto nals = nalUnits(codedBytes());
        ASSERT_EQ(nals.size(), 1u) << w.source;
        const Slice s = sliceOf(nals[0]);
        EXPECT_EQ(s.nal, w.nal) << w.source;
        EXPECT_EQ(s.type, w.type) << w.source;
        EXPECT_EQ(s.frameNumber, w.frameNumber) << w.source;
        if (w.pcm)
            EXPECT_GT(s.bytes, kPcmBytes) << w.source;
        else
            EXPECT_LT(s.bytes, 16u) << w.source;
    }
    EXPECT_EQ(jobKinds(), (std::vector<int>{128, 128, 128, 128}));
}

TEST_F(VaEncodeTest, WithRateControlEveryPictureHasThePpsAndTwoRateControlJobs) {
    ASSERT_EQ(encode(0, 2, true, true), VA_STATUS_SUCCESS);
    auto nals = nalUnits(codedBytes());
    ASSERT_EQ(nals.size(), 3u);
    EXPECT_EQ(nals[0][0], 0x47);
    EXPECT_EQ(nals[1][0], 0x48);
    ASSERT_EQ(encode(1, 0, false, true), VA_STATUS_SUCCESS);
    nals = nalUnits(codedBytes());
    ASSERT_EQ(nals.size(), 2u);
    EXPECT_EQ(nals[0][0], 0x48);
    EXPECT_EQ(sliceOf(nals[1]).nal, 0x41u);
    EXPECT_EQ(sliceOf(nals[1]).type, 5u);
    EXPECT_EQ(jobKinds(), (std::vector<int>{134, 128, 134, 134, 128, 134}));
}

TEST_F(VaEncodeTest, PicturesTheEncoderRefuses) {
    ASSERT_EQ(encode(0, 2, true), VA_STATUS_SUCCESS);
    codedBytes();
    // B slices.
    EXPECT_NE(encode(1, 1, false), VA_STATUS_SUCCESS);
    // A coded buffer id that names another buffer.
    VABufferID other = VA_INVALID_ID;
    ASSERT_EQ(vaCreateBuffer(dpy, context, VAEncPictureParameterBufferType, sizeof pic, 1, &pic, &other),
              VA_STATUS_SUCCESS);
    const VABufferID codedId = coded;
    coded = other;
    EXPECT_NE(encode(1, 0, false), VA_STATUS_SUCCESS);
    coded = codedId;
    vaDestroyBuffer(dpy, other);
    // A sequence larger than the context the device was made for.
    seq.picture_width_in_mbs = kWidth / 16 + 1;
    EXPECT_NE(encode(1, 2, true), VA_STATUS_SUCCESS);
    seq.picture_width_in_mbs = 0;
    EXPECT_NE(encode(1, 2, true), VA_STATUS_SUCCESS);
    EXPECT_EQ(jobKinds(), std::vector<int>{128}) << "nothing refused reached the engine";
}

}  // namespace
