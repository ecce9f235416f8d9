// The encoders' bit writer (fixed-width and Exp-Golomb fields read back by
// a reader of the test, emulation prevention, growth, the caller's room),
// their rate control (the parameters of CQP, CBR and VBR streams as they
// reach the device's rate-control record, the measured intra period), and
// the HEVC encoder's stream headers and picture record.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <va/va.h>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_bit_writer.h"
#include "Linux/video/va/va_hevc_enc_records.h"
#include "Linux/video/va/va_rate_control.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"
#include "h264_nal_reader.h"

namespace {

std::vector<uint8_t> rbsp(BitWriter& w, uint32_t start = 0, uint32_t room = 1u << 20) {
    std::vector<uint8_t> out(room);
    out.resize(w.GenerateRBSP(start, out.data(), room));
    return out;
}

std::string bitString(const std::vector<uint8_t>& bytes, uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += char('0' + ((bytes[i / 8] >> (7 - i % 8)) & 1));
    return s;
}

TEST(BitWriterTest, ExpGolombCodesAsTheStandardWritesThem) {
    struct Case {
        bool isSigned;
        int32_t value;
        const char* bits;
    };
    const Case cases[] = {
        {false, 0, "1"},
        {false, 1, "010"},
        {false, 8, "0001001"},
        {false, 255,
         "00000000"
         "100000000"},
        {true, -1, "011"},
        {true, 1, "010"},
        {true, 0, "1"},
        {true, -26, "00000110101"},
    };
    for (const Case& c : cases) {
        BitWriter w;
        ASSERT_TRUE(w.Init());
        if (c.isSigned)
            w.PutSE(c.value);
        else
            w.PutUE(uint32_t(c.value));
        const uint32_t n = uint32_t(w.bit_position);
        ASSERT_EQ(n, strlen(c.bits)) << c.value;
        EXPECT_EQ(bitString(rbsp(w), n), c.bits) << (c.isSigned ? "se " : "ue ") << c.value;
    }
}

TEST(BitWriterTest, FieldsAcrossWordsRoundTripThroughAReader) {
    BitWriter w;
    ASSERT_TRUE(w.Init());
    // Widths that straddle every word boundary, a full 32-bit word, and
    // values wider than their field (only the low bits count).
    w.PutBits(5, 3);
    w.PutBits(0xABCDE, 29);
    w.PutBits(0xDEADBEEF, 32);
    w.PutBits(0xFFFFFFFF, 7);
    w.PutUE(1000000);
    w.PutSE(-77);
    w.PutBits(1, 1);
    const std::vector<uint8_t> out = rbsp(w, 1u << 30);  // no escaping: the reader sees the raw bits
    vatest::Reader r(out);
    EXPECT_EQ(r.u(3), 5u);
    EXPECT_EQ(r.u(29), 0xABCDEu);
    EXPECT_EQ(r.u(32), 0xDEADBEEFu);
    EXPECT_EQ(r.u(7), 0x7Fu);
    EXPECT_EQ(r.ue(), 1000000u);
    EXPECT_EQ(r.se(), -77);
    EXPECT_EQ(r.u(1), 1u);
    EXPECT_EQ(w.bit_position, 0) << "GenerateRBSP starts the writer over";
}

TEST(BitWriterTest, EmulationPreventionAfterEveryTwoZeroBytesButNotInTheStartCode) {
    BitWriter w;
    ASSERT_TRUE(w.Init());
    w.PutBits(1, 32);  // 00 00 00 01
    w.PutBits(0x00000005, 32);
    w.PutBits(0x0000, 16);
    w.PutBits(0x80, 8);
    EXPECT_EQ(rbsp(w, 4), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 3, 0, 5, 0, 0, 3, 0x80}));
    // A partial byte is padded with zero bits.
    w.PutBits(1, 1);
    EXPECT_EQ(rbsp(w, 0), (std::vector<uint8_t>{0x80}));
}

TEST(BitWriterTest, AHeaderLargerThanTheBufferGrowsItAndTheRoomIsChecked) {
    BitWriter w;
    ASSERT_TRUE(w.Init());
    const uint32_t bytes = 3 * QV_BIT_WRITER_STEP + 10;
    for (uint32_t i = 0; i < bytes; ++i) w.PutBits(uint8_t(i | 1), 8);
    EXPECT_GT(w.capacity, bytes);
    const std::vector<uint8_t> out = rbsp(w);
    ASSERT_EQ(out.size(), bytes);
    for (uint32_t i = 0; i < bytes; ++i) ASSERT_EQ(out[i], uint8_t(i | 1)) << i;

    // Too little room: nothing is written (the coded buffer is not overrun).
    w.PutBits(0x12345678, 32);
    std::vector<uint8_t> small(3, 0xEE);
    EXPECT_EQ(w.GenerateRBSP(0, small.data(), 3), 0u);
    EXPECT_EQ(small, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE}));

    // A writer without a buffer writes nothing.
    BitWriter none;
    none.PutBits(1, 8);
    EXPECT_EQ(none.GenerateRBSP(0, small.data(), 3), 0u);
}

// One misc-parameter buffer as an application sends it.
template <class Block>
std::vector<uint8_t> misc(VAEncMiscParameterType type, const Block& block) {
    std::vector<uint8_t> out(sizeof(VAEncMiscParameterBuffer) + sizeof block);
    const uint32_t t = type;
    memcpy(out.data(), &t, 4);
    memcpy(out.data() + offsetof(VAEncMiscParameterBuffer, data), &block, sizeof block);
    return out;
}

std::vector<uint8_t> rateControlBuffer(uint32_t bits, uint32_t minQp) {
    VAEncMiscParameterRateControl rc{};
    rc.bits_per_second = bits;
    rc.min_qp = minQp;
    rc.initial_qp = 33;  // not used
    return misc(VAEncMiscParameterTypeRateControl, rc);
}

std::vector<uint8_t> frameRateBuffer(uint32_t numerator, uint32_t denominator) {
    VAEncMiscParameterFrameRate fr{};
    fr.framerate = denominator << 16 | numerator;
    return misc(VAEncMiscParameterTypeFrameRate, fr);
}

struct Stream {
    RateControl* rc = nullptr;
    int32_t intraPeriod = 30, frameInPeriod = 0, periodState = 0;
    ~Stream() { delete rc; }
    int32_t take(const std::vector<uint8_t>& b) { return qv_convert_misc(&rc, b.data(), uint32_t(b.size())); }
    RateControlPicture picture(int32_t kind, VPM_ENCODE_RC_RECORD* record) {
        RateControlPicture p{0, kind, 28, {0, 0}, 0};
        qv_update_rate_control(rc, {&intraPeriod, &frameInPeriod, &periodState}, &p, record);
        return p;
    }
};

TEST(EncodeRateControlTest, CqpCbrAndVbrParametersReachTheDevicesRecord) {
    struct Case {
        const char* mode;
        std::vector<std::vector<uint8_t>> buffers;  // the stream's misc-parameter buffers
        int32_t state;
        uint32_t bitRate, frameRate, minQp;
    };
    const Case cases[] = {
        // CQP: no misc parameters, no record, every picture at its own QP.
        {"CQP", {}, QV_RC_NONE, 0, 0, 0},
        // CBR of ffmpeg: the rate, then the frame rate 25/1.
        {"CBR", {rateControlBuffer(2000000, 0), frameRateBuffer(25, 1)}, QV_RC_WRITTEN, 2000000, 25, 10},
        // VBR with a minimum QP and 30000/1001 frames per second (whole frames).
        {"VBR", {rateControlBuffer(800000, 20), frameRateBuffer(30000, 1001)}, QV_RC_WRITTEN, 800000, 29, 20},
        // A frame rate with a zero part, or of 240 and more, is 25.
        {"zero denominator", {rateControlBuffer(300000, 0), frameRateBuffer(30, 0)}, QV_RC_WRITTEN, 300000, 25, 10},
        {"240 fps", {rateControlBuffer(300000, 0), frameRateBuffer(240, 1)}, QV_RC_WRITTEN, 300000, 25, 10},
        // Minimum QPs outside 11..34 are 10.
        {"min QP 35", {rateControlBuffer(300000, 35), frameRateBuffer(30, 1)}, QV_RC_WRITTEN, 300000, 30, 10},
        {"min QP 11", {rateControlBuffer(300000, 11), frameRateBuffer(30, 1)}, QV_RC_WRITTEN, 300000, 30, 11},
        // Only a frame rate: the default 500 kbit/s.
        {"frame rate only", {frameRateBuffer(50, 1)}, QV_RC_WRITTEN, 500000, 50, 10},
    };
    for (const Case& c : cases) {
        Stream s;
        for (const auto& b : c.buffers) ASSERT_EQ(s.take(b), 0) << c.mode;
        VPM_ENCODE_RC_RECORD record;
        memset(&record, 0xAB, sizeof record);
        const RateControlPicture p = s.picture(2, &record);
        EXPECT_EQ(p.state, c.state) << c.mode;
        EXPECT_EQ(p.qp[0], 28) << c.mode;
        EXPECT_EQ(p.qp[1], 28) << c.mode;
        if (c.state == QV_RC_NONE) {
            EXPECT_EQ(record.bitRate, 0xABABABABu) << c.mode << ": no record is written";
            continue;
        }
        EXPECT_EQ(record.bitRate, c.bitRate) << c.mode;
        EXPECT_EQ(record.bufferSize, 10000000u) << c.mode;
        EXPECT_EQ(record.frameRate, c.frameRate) << c.mode;
        EXPECT_EQ(record.initialQp, 28) << c.mode;
        EXPECT_EQ(record.minQp, c.minQp) << c.mode;
        EXPECT_EQ(record.maxQp, 35) << c.mode;
        EXPECT_EQ(record.intraPeriod, 30u) << c.mode;
        EXPECT_EQ(record.intraPeriodMinus1, 29u) << c.mode;
        EXPECT_EQ(record.measuringPeriod, 1) << c.mode;
        EXPECT_EQ(record.flags, 0) << c.mode;
    }
}

TEST(EncodeRateControlTest, TheIntraPeriodIsMeasuredBetweenTheFirstTwoIntraPictures) {
    Stream s;
    ASSERT_EQ(s.take(rateControlBuffer(1000000, 0)), 0);
    VPM_ENCODE_RC_RECORD record{};
    std::vector<uint32_t> periods;
    for (int frame = 0; frame < 40; ++frame) {
        s.picture(frame % 15 == 0 ? 2 : 1, &record);
        periods.push_back(record.intraPeriod);
    }
    // 30 (the sequence's) until the second intra picture, 15 from then on.
    for (int frame = 0; frame < 40; ++frame) EXPECT_EQ(periods[frame], frame < 15 ? 30u : 15u) << frame;
    EXPECT_EQ(record.measuringPeriod, 0);
}

TEST(EncodeRateControlTest, ResetWithTheSameRatesKeepsTheRestAndShortBuffersAreRefused) {
    RateControl rc;
    EXPECT_EQ(rc.bit_rate, 500000u);
    EXPECT_EQ(rc.fps, 25.0f);
    EXPECT_EQ(rc.min_qp, 10);
    rc.Reset(500000, 20, 25.0f);  // same bit and frame rate: nothing changes
    EXPECT_EQ(rc.min_qp, 10);
    rc.Reset(600000, 20, 25.0f);
    EXPECT_EQ(rc.min_qp, 20);

    Stream s;
    std::vector<uint8_t> shortBlock = rateControlBuffer(1000, 0);
    shortBlock.resize(offsetof(VAEncMiscParameterBuffer, data) + 8);  // ends before min_qp
    EXPECT_EQ(s.take(shortBlock), -1);
    EXPECT_EQ(s.take(std::vector<uint8_t>(2)), -1);
    // An unknown block is accepted and changes nothing.
    EXPECT_EQ(s.take(misc(VAEncMiscParameterTypeQualityLevel, VAEncMiscParameterBufferQualityLevel{})), 0);
    ASSERT_NE(s.rc, nullptr);
    EXPECT_EQ(s.rc->bit_rate, 500000u);
}

// An HEVC stream of 1920 x 1080 as ffmpeg's hevc_vaapi asks for it.
HevcEncFields hevc1080(int32_t* intraPeriod = nullptr) {
    VAEncSequenceParameterBufferHEVC s{};
    s.pic_width_in_luma_samples = 1920;
    s.pic_height_in_luma_samples = 1080;
    s.intra_idr_period = 0;
    s.seq_fields.bits.chroma_format_idc = 1;
    s.seq_fields.bits.pcm_enabled_flag = 1;
    s.log2_min_luma_coding_block_size_minus3 = 0;
    s.log2_diff_max_min_luma_coding_block_size = 3;
    s.log2_min_transform_block_size_minus2 = 0;
    s.log2_diff_max_min_transform_block_size = 3;
    s.max_transform_hierarchy_depth_inter = 2;
    s.max_transform_hierarchy_depth_intra = 1;
    s.log2_max_pcm_luma_coding_block_size_minus3 = 2;  // below the fixed minimum of 4
    s.vui_parameters_present_flag = 1;
    s.vui_fields.bits.vui_timing_info_present_flag = 1;
    s.vui_num_units_in_tick = 1;
    s.vui_time_scale = 50;
    HevcEncFields f;
    const int32_t period = qvHevcEncTakeSequence(&f, s);
    if (intraPeriod) *intraPeriod = period;
    VAEncPictureParameterBufferHEVC p{};
    p.pic_init_qp = 30;
    p.pic_fields.bits.cu_qp_delta_enabled_flag = 1;
    p.diff_cu_qp_delta_depth = 2;
    p.pps_cb_qp_offset = -1;
    p.pps_cr_qp_offset = 2;
    p.pic_fields.bits.pps_loop_filter_across_slices_enabled_flag = 1;
    qvHevcEncTakePicture(&f, p);
    return f;
}

// The profile_tier_level the driver writes: Main 10 in the high tier,
// level 5.0.
void expectProfileTierLevel(vatest::Reader& r) {
    EXPECT_EQ(r.u(2), 0u);            // general_profile_space
    EXPECT_EQ(r.u(1), 1u);            // general_tier_flag
    EXPECT_EQ(r.u(5), 2u);            // general_profile_idc
    EXPECT_EQ(r.u(32), 0xFFFFFFFFu);  // general_profile_compatibility_flag[32]
    EXPECT_EQ(r.u(4), 3u);            // progressive 0, interlaced 0, non-packed 1, frame-only 1
    EXPECT_EQ(r.u(32), 0u);           // 44 reserved bits
    EXPECT_EQ(r.u(12), 0u);
    EXPECT_EQ(r.u(8), 150u);  // general_level_idc
}

TEST(HevcEncodeHeadersTest, ParameterSetsOfA1080LineStream) {
    int32_t period = 0;
    HevcEncFields f = hevc1080(&period);
    EXPECT_EQ(period, 30) << "an IDR period of 0 is 30";
    f.sample_adaptive_offset_enabled_flag = 1;
    f.sign_data_hiding = 1;
    BitWriter w;
    ASSERT_TRUE(w.Init());
    std::vector<uint8_t> out(4096);
    uint32_t n = qvHevcEncWriteVpsSps(&w, f, out.data(), uint32_t(out.size()));
    n += qvHevcEncWritePps(&w, f, 30, out.data() + n, uint32_t(out.size()) - n);
    n += qvHevcEncWriteSliceNalHeader(&w, QV_HEVC_NAL_IDR_N_LP, out.data() + n, uint32_t(out.size()) - n);
    out.resize(n);
    const auto nals = vatest::nalUnits(out);
    ASSERT_EQ(nals.size(), 4u);

    vatest::Reader vps(nals[0]);
    EXPECT_EQ(vps.u(16), 0x4001u);  // VPS, layer 0, temporal id 0
    EXPECT_EQ(vps.u(4), 0u);        // vps_video_parameter_set_id
    EXPECT_EQ(vps.u(2), 3u);        // base layer internal and available
    EXPECT_EQ(vps.u(6), 0u);        // vps_max_layers_minus1
    EXPECT_EQ(vps.u(3), 0u);        // vps_max_sub_layers_minus1
    EXPECT_EQ(vps.u(1), 1u);        // vps_temporal_id_nesting_flag
    EXPECT_EQ(vps.u(16), 0xFFFFu);
    expectProfileTierLevel(vps);
    EXPECT_EQ(vps.u(1), 0u);  // vps_sub_layer_ordering_info_present_flag
    EXPECT_EQ(vps.ue(), 4u);  // max_dec_pic_buffering_minus1
    EXPECT_EQ(vps.ue(), 4u);  // max_num_reorder_pics
    EXPECT_EQ(vps.ue(), 4u);  // max_latency_increase_plus1
    EXPECT_EQ(vps.u(6), 0u);  // vps_max_layer_id
    EXPECT_EQ(vps.ue(), 0u);  // vps_num_layer_sets_minus1
    EXPECT_EQ(vps.u(2), 0u);  // no timing, no extension
    EXPECT_TRUE(vps.trailing());

    vatest::Reader sps(nals[1]);
    EXPECT_EQ(sps.u(16), 0x4201u);  // SPS
    EXPECT_EQ(sps.u(8), 0x01u);     // vps id 0, max sub layers 0, nesting 1
    expectProfileTierLevel(sps);
    EXPECT_EQ(sps.ue(), 0u);     // sps_seq_parameter_set_id
    EXPECT_EQ(sps.ue(), 1u);     // chroma_format_idc
    EXPECT_EQ(sps.ue(), 1920u);  // pic_width_in_luma_samples
    EXPECT_EQ(sps.ue(), 1088u);  // pic_height_in_luma_samples: coded in whole 16-row units
    EXPECT_EQ(sps.u(1), 1u);     // conformance_window_flag
    EXPECT_EQ(sps.ue(), 0u);
    EXPECT_EQ(sps.ue(), 0u);
    EXPECT_EQ(sps.ue(), 0u);
    EXPECT_EQ(sps.ue(), 4u);  // bottom: 8 rows in units of two
    EXPECT_EQ(sps.ue(), 0u);  // bit_depth_luma_minus8
    EXPECT_EQ(sps.ue(), 0u);  // bit_depth_chroma_minus8
    EXPECT_EQ(sps.ue(), 4u);  // log2_max_pic_order_cnt_lsb_minus4
    EXPECT_EQ(sps.u(1), 0u);  // sps_sub_layer_ordering_info_present_flag
    EXPECT_EQ(sps.ue(), 4u);
    EXPECT_EQ(sps.ue(), 4u);
    EXPECT_EQ(sps.ue(), 4u);
    EXPECT_EQ(sps.ue(), 0u);     // log2_min_luma_coding_block_size_minus3
    EXPECT_EQ(sps.ue(), 3u);     // log2_diff_max_min_luma_coding_block_size
    EXPECT_EQ(sps.ue(), 0u);     // log2_min_luma_transform_block_size_minus2
    EXPECT_EQ(sps.ue(), 3u);     // log2_diff_max_min_luma_transform_block_size
    EXPECT_EQ(sps.ue(), 2u);     // max_transform_hierarchy_depth_inter
    EXPECT_EQ(sps.ue(), 1u);     // max_transform_hierarchy_depth_intra
    EXPECT_EQ(sps.u(2), 0u);     // no scaling lists, no AMP
    EXPECT_EQ(sps.u(1), 1u);     // sample_adaptive_offset_enabled_flag
    EXPECT_EQ(sps.u(1), 1u);     // pcm_enabled_flag
    EXPECT_EQ(sps.u(8), 0x77u);  // PCM bit depths 8 and 8
    EXPECT_EQ(sps.ue(), 4u);     // log2_min_pcm_luma_coding_block_size_minus3
    EXPECT_EQ(sps.ue(), 0u) << "a maximum below the minimum has no difference, never a wrapped one";
    EXPECT_EQ(sps.u(1), 0u);  // pcm_loop_filter_disabled_flag
    EXPECT_EQ(sps.ue(), 1u);  // num_short_term_ref_pic_sets
    EXPECT_EQ(sps.ue(), 1u);  // num_negative_pics
    EXPECT_EQ(sps.ue(), 0u);  // num_positive_pics
    EXPECT_EQ(sps.ue(), 0u);  // delta_poc_s0_minus1
    EXPECT_EQ(sps.u(1), 1u);  // used_by_curr_pic_s0_flag
    EXPECT_EQ(sps.u(1), 0u);  // long_term_ref_pics_present_flag
    EXPECT_EQ(sps.u(1), 1u);  // sps_temporal_mvp_enabled_flag
    EXPECT_EQ(sps.u(1), 0u);  // strong_intra_smoothing_enabled_flag
    EXPECT_EQ(sps.u(1), 1u);  // vui_parameters_present_flag
    EXPECT_EQ(sps.u(8), 0u);  // the eight flags before the timing
    EXPECT_EQ(sps.u(1), 1u);  // vui_timing_info_present_flag
    EXPECT_EQ(sps.u(32), 1u);
    EXPECT_EQ(sps.u(32), 50u);
    EXPECT_EQ(sps.u(2), 0u);  // POC proportional to timing, HRD
    EXPECT_EQ(sps.u(1), 0u);  // bitstream_restriction_flag
    EXPECT_EQ(sps.u(1), 0u);  // sps_extension_present_flag
    EXPECT_TRUE(sps.trailing());

    vatest::Reader pps(nals[2]);
    EXPECT_EQ(pps.u(16), 0x4401u);  // PPS
    EXPECT_EQ(pps.ue(), 0u);
    EXPECT_EQ(pps.ue(), 0u);
    EXPECT_EQ(pps.u(5), 0u);  // dependent slices, output flag, extra slice header bits
    EXPECT_EQ(pps.u(1), 1u);  // sign_data_hiding_enabled_flag
    EXPECT_EQ(pps.u(1), 0u);  // cabac_init_present_flag
    EXPECT_EQ(pps.ue(), 0u);
    EXPECT_EQ(pps.ue(), 0u);
    EXPECT_EQ(pps.se(), 4);   // init_qp_minus26
    EXPECT_EQ(pps.u(2), 0u);  // constrained intra, transform skip
    EXPECT_EQ(pps.u(1), 1u);  // cu_qp_delta_enabled_flag
    EXPECT_EQ(pps.ue(), 2u);  // diff_cu_qp_delta_depth
    EXPECT_EQ(pps.se(), -1);  // pps_cb_qp_offset
    EXPECT_EQ(pps.se(), 2);   // pps_cr_qp_offset
    EXPECT_EQ(pps.u(5), 0u);  // chroma offsets, weighted prediction, bypass, tiles
    EXPECT_EQ(pps.u(1), 0u);  // entropy_coding_sync_enabled_flag
    EXPECT_EQ(pps.u(1), 1u);  // pps_loop_filter_across_slices_enabled_flag
    EXPECT_EQ(pps.u(3), 4u);  // deblocking control present, no override, not disabled
    EXPECT_EQ(pps.se(), 0);
    EXPECT_EQ(pps.se(), 0);
    EXPECT_EQ(pps.u(2), 0u);  // scaling list data, list modification
    EXPECT_EQ(pps.ue(), 1u);  // log2_parallel_merge_level_minus2
    EXPECT_EQ(pps.u(2), 0u);
    EXPECT_TRUE(pps.trailing());

    EXPECT_EQ(nals[3], (std::vector<uint8_t>{0x26, 0x01})) << "an IDR_N_LP slice's NAL unit header";
    // Headers that do not fit the room are not written.
    EXPECT_EQ(qvHevcEncWriteVpsSps(&w, f, out.data(), 40), 0u);
}

TEST(HevcEncodeHeadersTest, PictureRecordOfIntraAndPredictedPictures) {
    HevcEncFields f = hevc1080();
    VAEncSliceParameterBufferHEVC slice{};
    slice.slice_type = 0;  // B
    slice.slice_fields.bits.slice_loop_filter_across_slices_enabled_flag = 1;
    slice.ref_pic_list0[0].picture_id = 0x4000002;
    qvHevcEncTakeSlice(&f, slice);
    EXPECT_EQ(f.slice_type, uint32_t(QV_HEVC_SLICE_P)) << "B slices are coded as P slices";
    EXPECT_EQ(f.reference, 0x4000002u);
    struct Case {
        bool intra, rateControl, best;
        uint32_t format;
    };
    for (const Case c : {Case{true, false, false, QVDRV_FORMAT_NV12}, Case{false, true, false, QVDRV_FORMAT_YUY2},
                         Case{true, false, true, QVDRV_FORMAT_A8R8G8B8}}) {
        SCOPED_TRACE(testing::Message() << c.intra << c.rateControl << c.best);
        uint8_t r[QV_HEVCE_PFMT_BYTES];
        memset(r, 0xEE, sizeof r);
        qvHevcEncFillPicture(r, f, c.intra, c.format, 30, c.rateControl, c.best);
        auto u16 = [&](uint32_t at) { return uint32_t(r[at] | r[at + 1] << 8); };
        EXPECT_EQ(u16(0), 1919u);
        EXPECT_EQ(u16(2), 1087u) << "1080 rows are coded as 1088";
        EXPECT_EQ(r[4], c.intra ? 2 : 1);
        EXPECT_EQ(r[7], 1);
        EXPECT_EQ(r[40], c.intra ? 0 : 1);
        EXPECT_EQ(r[41], 0);
        EXPECT_EQ(r[44], 0x0C);                          // minimum coding block 8, bits 2-3 = 3
        EXPECT_EQ(r[45], 0 | 3 << 2 | 1 << 4 | 2 << 6);  // transform sizes and depths
        EXPECT_EQ(r[46], c.rateControl ? 26 : 30);
        EXPECT_EQ(r[47], r[46]);
        EXPECT_EQ(r[48], (c.intra ? 3 : 2) | 4);  // PCM on
        EXPECT_EQ(r[49], 0x80 | (c.rateControl ? 0x40 : 0) | (c.format == QVDRV_FORMAT_YUY2 ? 1 : 0));
        EXPECT_EQ(r[50], c.best ? 0 : 0x24);
        EXPECT_EQ(r[51], 0x06 | (c.format == QVDRV_FORMAT_A8R8G8B8 ? 0x80 : 0));
        EXPECT_EQ(r[52], 0x03);
        EXPECT_EQ(r[64], c.best ? 0xEA : 0x2A);
        EXPECT_EQ(r[65], c.best ? 0x01 : 0x21);
        EXPECT_EQ(r[67], 1);
        EXPECT_EQ(r[69], 1);  // cu_qp_delta_enabled_flag
        EXPECT_EQ(r[70], c.intra ? 255 : 0);
        EXPECT_EQ(u16(72), 1u);
        EXPECT_EQ(u16(76), 1u);
        EXPECT_EQ(u16(78), 1u);
        EXPECT_EQ(r[80], 8);
        EXPECT_EQ(r[81], 16);
        EXPECT_EQ(r[84], c.best ? 0 : 0x8D) << "the constant bytes only outside best-performance mode";
        EXPECT_EQ(r[95], c.best ? 0 : 0x08);
        EXPECT_EQ(u16(96), 6u);
        EXPECT_EQ(r[98], 2);
        EXPECT_EQ(u16(100), 6000u);
        EXPECT_EQ(u16(112), 20u);
        EXPECT_EQ(r[56], 0) << "the frame numbers come later";
        EXPECT_EQ(r[123], 0);
    }
    // The QP tables: QP 0, the ends of the runs and QP 51.
    EXPECT_EQ(kQvHevcEncQpTables[0][8], 10);
    EXPECT_EQ(kQvHevcEncQpTables[0][9], 20);
    EXPECT_EQ(kQvHevcEncQpTables[0][13], 30);
    EXPECT_EQ(kQvHevcEncQpTables[0][51], 8300);
    EXPECT_EQ(kQvHevcEncQpTables[1][6], 50);
    EXPECT_EQ(kQvHevcEncQpTables[1][14], 150);
    EXPECT_EQ(kQvHevcEncQpTables[1][15], 200);
    EXPECT_EQ(kQvHevcEncQpTables[1][51], 9350);
}

}  // namespace
