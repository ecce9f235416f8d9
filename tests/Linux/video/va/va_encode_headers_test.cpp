// The encoders' bit writer (fixed-width and Exp-Golomb fields read back by
// a reader of the test, emulation prevention, growth, the caller's room)
// and their rate control (the parameters of CQP, CBR and VBR streams as they
// reach the device's rate-control record, the measured intra period).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <va/va.h>

#include "Linux/video/va/va_bit_writer.h"
#include "Linux/video/va/va_rate_control.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"

namespace {

// Reads back what the writer wrote: fixed-width fields and ue(v)/se(v).
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& bytes) : b_(bytes) {}
    uint32_t bits(uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++pos_) v = v << 1 | ((b_.at(pos_ / 8) >> (7 - pos_ % 8)) & 1);
        return v;
    }
    uint32_t ue() {
        uint32_t zeros = 0;
        while (bits(1) == 0) ++zeros;
        return (1u << zeros) - 1 + bits(zeros);
    }
    int32_t se() {
        const uint32_t k = ue();
        return k & 1 ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }

private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
};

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
    BitReader r(out);
    EXPECT_EQ(r.bits(3), 5u);
    EXPECT_EQ(r.bits(29), 0xABCDEu);
    EXPECT_EQ(r.bits(32), 0xDEADBEEFu);
    EXPECT_EQ(r.bits(7), 0x7Fu);
    EXPECT_EQ(r.ue(), 1000000u);
    EXPECT_EQ(r.se(), -77);
    EXPECT_EQ(r.bits(1), 1u);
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

}  // namespace
