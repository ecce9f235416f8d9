// The H.264 encode device: the encoder tables and rate-control numbers, the
// slice parameter block of a picture (words written out with what each
// means), the jobs of a picture with and without rate control, the coded
// output handed to a caller, and the pictures the device refuses.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_encode_h264.h"
#include "Server/vpm/Video/vpm_encode_input.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "decode_device_fixture.h"
#include "platform/testsupport/test_support.h"

namespace {

constexpr VPM_GUID kH264EncodeMode = {0x1b81be20, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};

uint16_t u16(const uint8_t* p, uint32_t at) { return uint16_t(p[at] | p[at + 1] << 8); }

TEST(EncoderTablesTest, QuantiserTablesChromaMappingAndLambdas) {
    uint8_t picture[H264E_PICTURE_BYTES] = {};
    picture[84] = 0;
    picture[85] = 1;  // lambda scale 256
    uint8_t t[VPM_ENCODER_TABLE_BYTES];
    memset(t, 0xEE, sizeof t);
    vpmBuildEncoderTables(t, picture, true);
    // Table A: {round(65536 / q), q}, q = round(16 x Qstep).
    EXPECT_EQ(u16(t, 0), 6554);
    EXPECT_EQ(u16(t, 2), 10);
    EXPECT_EQ(u16(t, 4 * 51), 18);
    EXPECT_EQ(u16(t, 4 * 51 + 2), 3584);
    // Table B of QP 0: {6554, round(2^20 / 100)}.
    EXPECT_EQ(u16(t, 224), 6554);
    EXPECT_EQ(u16(t, 226), 10486);
    // Table C row 15 (d = 31).
    EXPECT_EQ(u16(t, 448 + 8 * 15), 2114);
    EXPECT_EQ(u16(t, 448 + 8 * 15 + 2), 0);
    EXPECT_EQ(u16(t, 448 + 8 * 15 + 4), 1091);
    EXPECT_EQ(u16(t, 448 + 8 * 15 + 6), 563);
    // The chroma QP of qPi 30 and 51.
    EXPECT_EQ(t[576], 29);
    EXPECT_EQ(t[576 + 21], 39);
    // Lambda of QP 0: base 30 x (50 x 3 / 200 x 6) x 256 >> 8 << 16.
    uint32_t lambda0 = 0;
    memcpy(&lambda0, t + 608, 4);
    EXPECT_EQ(lambda0, 135u << 16);
    EXPECT_EQ(t[1151], 0) << "the first 1,152 bytes are cleared";
    EXPECT_EQ(t[1152], 0xEE);
    // The width switch: 78 macroblocks uses (QP + 50) x 3 / 200, 79 uses 0.75.
    // QP 30: base 122; 122 x 7.2 x 256 = 224,870.4, >> 8 is 878; wide
    // pictures: 122 x 4.5 x 256 = 140,544, >> 8 is 549.
    EXPECT_EQ(vpmH264Lambda(30, false, 256, false), 878u << 16);
    EXPECT_EQ(vpmH264Lambda(30, true, 256, true), 549u << 18);
}

// The slice block's lambda (word 26) switches to the wide pictures' factor
// past 79 macroblocks across (the picture record's byte 2 holds the width
// in macroblocks less one): 78 is still narrow, 79 is wide.
TEST(EncoderTablesTest, TheSliceLambdaSwitchesPastSeventyNineMacroblocks) {
    const H264EncSliceEntry entry{};
    const uint8_t qpRow[52] = {};
    const uint8_t l0[16] = {}, l1[16] = {};
    const uint32_t pocs[H264E_POC_SURFACES] = {};
    const uint8_t positions[32] = {};
    auto lambdaOf = [&](uint8_t widthLessOne) {
        uint8_t picture[H264E_PICTURE_BYTES] = {};
        picture[2] = widthLessOne;
        picture[3] = 10;
        picture[46] = 30;  // the picture's QP: at 0 both factors are 0.75
        picture[85] = 1;   // lambda scale 256
        H264EncSliceInputs in{};
        in.picture = picture;
        in.entry = &entry;
        in.qpRow = qpRow;
        in.l0Index = l0;
        in.l1Index = l1;
        in.pocBySurface = pocs;
        in.positions = positions;
        std::vector<uint32_t> d(H264E_BLOCK_BYTES / 4, 0);
        BuildH264EncSliceBlock(in, d.data());
        return d[26];
    };
    const uint32_t narrow = lambdaOf(77);
    EXPECT_EQ(lambdaOf(78), narrow) << "79 macroblocks across: still the narrow factor";
    EXPECT_NE(lambdaOf(79), narrow) << "80 macroblocks across: the wide factor";
    EXPECT_EQ(lambdaOf(79), lambdaOf(120));
}

TEST(EncoderTablesTest, InitialQpFromTheBitsPerPixel) {
    struct Case {
        uint32_t bitRate, frameRate, width, height, qp;
    };
    const Case cases[] = {
        {300000, 30, 320, 240, 25},     // x = 130.2
        {2000000, 30, 320, 240, 10},    // x = 868
        {50000, 30, 320, 240, 35},      // x = 21.7
        {300000, 0, 320, 240, 35},      // no frame rate: no division
        {4000000, 25, 1920, 1080, 25},  // x = 77.2 against (40, 120, 250)
        {100000, 30, 176, 144, 25},     // 25,344 pixels: the first limits
    };
    for (const Case& c : cases)
        EXPECT_EQ(vpmRateControlInitialQp(c.bitRate, c.frameRate, c.width, c.height), c.qp) << c.bitRate;
}

TEST(EncoderTablesTest, RateControlStateOfARequest) {
    VpmRateControlRequest q{400000, 10000000, 25, 0, 10, 35, 30, 1};
    VpmRateControlState st{};
    RateControlInit(&st, q, 176, 144);
    EXPECT_EQ(st.rcShift, 0u);
    EXPECT_EQ(st.rcFrameBits, 10000000u);
    EXPECT_EQ(st.rcBitsPerFrame, 16000u);
    EXPECT_EQ(st.rcPreviousBits, 16000u);
    EXPECT_EQ(st.rcBuffer8, 1250000u);
    EXPECT_EQ(st.rcPixelScale, uint32_t((1ull << 32) / 99));
    EXPECT_EQ(st.rcInitialQp, 20u);  // x = 631.3 against (100, 500, 1000)
    EXPECT_EQ(st.qp[0], 20);
    EXPECT_EQ(st.qp[1], 35);
    EXPECT_EQ(st.qp[2], 10);
    // A frame rate of 0 gives zero per-frame bits without dividing by zero.
    q.frameRate = 0;
    RateControlInit(&st, q, 176, 144);
    EXPECT_EQ(st.rcBitsPerFrame, 0u);
    // A picture of 256 to 511 pixels: the scale saturates instead of wrapping
    // to 0.
    q.frameRate = 25;
    RateControlInit(&st, q, 16, 16);
    EXPECT_EQ(st.rcPixelScale, 0xFFFFFFFFu);
    // A rate of more than 2^23 bits a frame shifts: 2^24 a frame needs 2;
    // an intra period of 300 frames of it (2^32.2 bits) one more.
    q.bitRate = 25u * 0x1000000;
    RateControlInit(&st, q, 176, 144);
    EXPECT_EQ(st.rcShift, 2u);
    q.intraPeriod = 300;
    RateControlInit(&st, q, 176, 144);
    EXPECT_EQ(st.rcShift, 3u);
}

TEST(EncoderTablesTest, SliceAndChromaQps) {
    // The sum is taken on 8 bits: 40 + 20 and 10 - 20 both give 51.
    EXPECT_EQ(vpmH264EncSliceQp(40, 20u << 5), 51u);
    EXPECT_EQ(vpmH264EncSliceQp(10, uint32_t(-20 & 0x7F) << 5), 51u);
    EXPECT_EQ(vpmH264EncSliceQp(30, uint32_t(-4 & 0x7F) << 5), 26u);
    EXPECT_EQ(vpmH264EncChromaQp(30, 0, 0), 29u);
    EXPECT_EQ(vpmH264EncChromaQp(29, 0, 0), 29u);
    EXPECT_EQ(vpmH264EncChromaQp(36, 0, 0x1E), 32u);  // offset -2: qPi 34
}

TEST(EncodeOutputTest, TiledAddressesAndSignatureCompare) {
    for (uint32_t width : {128u, 200u, 256u}) {
        EXPECT_EQ(vpmi9_TiledNv12Offset(1, 0, width, 64, 0), 1u);
        EXPECT_EQ(vpmi9_TiledNv12Offset(0, 1, width, 64, 0), 2u);
        EXPECT_EQ(vpmi9_TiledNv12Offset(128, 0, width, 64, 0), 16384u);
    }
    // Cb sample 0 of chroma row 0 lies on image row 64 (bit 6 of y is
    // offset bit 13); Cr is 8 bytes further (bit 3 of x is offset bit 6).
    EXPECT_EQ(vpmi9_TiledNv12Offset(0, 0, 128, 64, 1), 1u << 13);
    EXPECT_EQ(vpmi9_TiledNv12Offset(0, 0, 128, 64, 2), (1u << 13) | (1u << 6));
    uint8_t record[VPM_SIGNATURE_BYTES] = {}, golden[VPM_SIGNATURE_BYTES] = {};
    EXPECT_EQ(vpmi9_CompareMidSignature(record, golden, 0, VPM_SIGNATURE_BYTES), 0u);
    golden[9] = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(vpmi9_CompareMidSignature(record, golden, 0, VPM_SIGNATURE_BYTES), 0x80000008u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MidSignature ENC_SIG compare fail!\n");
}

// The 92-byte picture record of an intra or predicted picture of the
// device's size, one slice, as the VA front end writes it.
struct Picture {
    uint8_t r[H264E_PICTURE_BYTES] = {};
    Picture(uint32_t widthMbs, uint32_t heightMbs, bool intra) {
        r[0] = r[2] = uint8_t(widthMbs - 1);
        r[1] = r[3] = uint8_t(heightMbs - 1);
        r[4] = intra ? 2 : 0;
        r[40] = intra ? 0 : 1;
        r[42] = intra ? 0 : 255;
        r[43] = 2;
        r[45] = 1;
        r[46] = r[47] = 30;
        r[53] = intra ? 3 : 2;
        r[54] = 2;
        r[68] = 5;
    }
};

class H264EncodeDeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_H264_Encode> {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        create(kH264EncodeMode, 176, 144, 23, 3, 18);
        coded = surface(vpmFourCC("NV12"), 176, 144, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1);
        ASSERT_NE(coded, nullptr);
        // The source a camera would give: samples of mid grey. The engine
        // codes its macroblocks as they are, and none of its bytes needs an
        // emulation-prevention byte, so the picture fits its coded buffer.
        uint64_t bytes = 0;
        void* source = simGpuAllocationMemory(mmGetKMHandle(targets[2]->rm.pAllocation[0].hAllocation), &bytes);
        ASSERT_NE(source, nullptr);
        memset(source, 0x80, size_t(bytes));
    }
    void TearDown() override {
        if (coded) device->DestroyResource(coded);
        DecodeDeviceBase::TearDown();
    }
    // Picture into target t from source target 2 (predicted from target
    // reference when given), coded into the coded resource.
    uint32_t encode(Picture& p, uint32_t t, int reference = -1, const VPM_ENCODE_RC_RECORD* rc = nullptr,
                    std::vector<uint8_t> slct = {}) {
        setTarget(targets[t]);
        if (reference >= 0) setTarget(targets[uint32_t(reference)], this->reference(0));
        setTarget(coded, 0x18000000);
        std::vector<DecodeBufferDesc> buffers = {
            {targets[2], VPM_BUFFER_IDCT, 0, 0, 176 * 144 * 3 / 2},
            {p.r, VPM_BUFFER_PFMT, 1, 0, sizeof p.r},
        };
        VPM_ENCODE_RC_RECORD none{};
        buffers.push_back({rc ? const_cast<VPM_ENCODE_RC_RECORD*>(rc) : &none, VPM_BUFFER_IVQM, 1, 0, sizeof none});
        if (!slct.empty()) {
            slct_ = slct;
            buffers.push_back({slct_.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(slct_.size())});
        }
        if (!headers.empty()) buffers.push_back({headers.data(), VPM_BUFFER_MCTL, 1, 0, uint32_t(headers.size())});
        return execute(buffers);
    }
    // The codec kind of each video job (register 3 of unit 1).
    static std::vector<uint32_t> jobKinds() {
        std::vector<uint32_t> out;
        for (const SimGpuSubmission& s : videoJobs())
            for (uint32_t i = 0; i + 4 < s.wordCount; ++i)
                if (s.words[i] == 0x41000004) {
                    out.push_back(s.words[i + 4]);
                    break;
                }
        return out;
    }
    VPM_RESOURCE_V7Q* coded = nullptr;
    std::vector<uint8_t> headers;  // the slices' header bytes (MCTL), when given

private:
    std::vector<uint8_t> slct_;
};

TEST_F(H264EncodeDeviceTest, AnIntraPictureOfOneSlice) {
    Picture p(11, 9, true);
    ASSERT_EQ(encode(p, 0), 0u);
    EXPECT_EQ(jobKinds(), std::vector<uint32_t>{128});
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 2 * 256);
    const uint32_t* s = d.data() + 256;  // block 1: slice 0
    EXPECT_EQ(s[0], 0x00280208u);
    EXPECT_EQ(s[4], 0x10000000u | 11u << 16);  // first macroblock 0, width 11
    EXPECT_EQ(s[5], 32u);                      // first x 512 + 32
    EXPECT_EQ(s[8], 2u | 30u << 7);            // slice type I, QP 30
    EXPECT_EQ(s[9], 99u | 9u << 16);           // the running count after the slice, 9
    EXPECT_EQ(s[10], 1u << 10);
    EXPECT_EQ(s[11] & 0xFF000000u, 0x8C000000u);  // the semaphore signal of unit 12
    EXPECT_EQ(s[14], 0x73000010u);                // I picture
    EXPECT_EQ(s[18], 175u | 143u << 12);
    EXPECT_EQ(s[22], 99u);
    EXPECT_EQ(s[23], 22u | 18u << 16);
    EXPECT_EQ(s[24], 29u << 23 | 30u << 17);
    EXPECT_EQ(s[25], 29u);
    EXPECT_EQ(s[30], 0xFFFFFFFFu) << "no references: (0 - 1) | (0 - 1) << 8";
    EXPECT_EQ(s[29] & 0x7Fu, 3u | 4u);
    EXPECT_EQ(dev->frameSlots[usedSlot].outputTarget, &coded->rm);
    // The picture record: an I picture not driven by a script is marked.
    EXPECT_EQ(p.r[7] & 0x10, 0x10);
}

TEST_F(H264EncodeDeviceTest, WithRateControlTwoRateControlJobsAroundThePicture) {
    Picture p(11, 9, true);
    p.r[67] = 1;
    VPM_ENCODE_RC_RECORD rc{};
    rc.bitRate = 400000;
    rc.bufferSize = 10000000;
    rc.frameRate = 25;
    rc.initialQp = 30;
    rc.minQp = 10;
    rc.maxQp = 35;
    rc.intraPeriod = 30;
    ASSERT_EQ(encode(p, 0, -1, &rc), 0u);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{134, 128, 134}));
    const std::vector<uint32_t> w = words(&dev->tables.parameters[usedSlot], 32);
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[4], 16000u);     // bits per frame
    EXPECT_EQ(w[5], 10000000u);  // buffer bits
    EXPECT_EQ(w[6], 30u | 10u << 8 | 35u << 16);
    EXPECT_EQ(w[7], uint32_t((1u << 30) / 30));
    EXPECT_EQ(w[9], 12000000u / 25);  // intra bits: 30 frames
    EXPECT_EQ(w[10], 1u);             // a new sequence
    EXPECT_EQ(w[11], 2u);             // frame kind I
    EXPECT_EQ(w[13], 2u);             // the device's first frame
    // A missing rate-control record refuses the picture.
    Picture q(11, 9, false);
    q.r[67] = 1;
    q.r[8] = 0;
    setTarget(targets[1]);
    setTarget(coded, 0x18000000);
    const size_t before = videoJobs().size();
    EXPECT_EQ(execute({{targets[2], VPM_BUFFER_IDCT, 0, 0, 100}, {q.r, VPM_BUFFER_PFMT, 1, 0, sizeof q.r}}), 1u);
    EXPECT_EQ(videoJobs().size(), before);
}

TEST_F(H264EncodeDeviceTest, ReferencesAndTheirDistinctSlots) {
    Picture i(11, 9, true);
    ASSERT_EQ(encode(i, 0), 0u);
    Picture p(11, 9, false);
    ASSERT_EQ(encode(p, 1, 0), 0u);
    EXPECT_EQ(dev->distinctReferences, 1u);
    EXPECT_EQ(dev->l1Index[0], 255);
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 2 * 256);
    EXPECT_EQ(d[256 + 30], 0u | 0xFFFFFFu << 8) << "one L0 reference, no L1";
    EXPECT_EQ(d[256 + 14], 0x73000020u);
    EXPECT_EQ(d[256 + 32], dev->pocBySurface[dev->l0Index[0]]);
}

// The register-script path's slice report: 12 bytes a slice after the
// count and the entry size.
TEST_F(H264EncodeDeviceTest, TheSliceReportOfTheFramesSlices) {
    dev->scriptPictureInfo = 1;
    Picture p(11, 9, true);
    p.r[45] = 2;
    ASSERT_EQ(encode(p, 0), 0u);
    // Without slice entries the slices are of whole rows, five and the four
    // left: the second ends with the picture's last macroblock, not past it.
    const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], 3 * 256);
    EXPECT_EQ(d[256 + 21] >> 16, 0u);
    EXPECT_EQ(d[256 + 9] & 0xFFFF, 55u);
    EXPECT_EQ(d[512 + 21] >> 16, 55u);
    EXPECT_EQ(d[512 + 9] & 0xFFFF, 99u);
    const uint8_t* report = dev->sliceReport[usedSlot];
    EXPECT_EQ(std::vector<uint8_t>(report, report + 28),
              (std::vector<uint8_t>{2, 0, 5, 0,                             // two slices of 5-byte headers
                                    0, 0, 0, 0, 0, 0, 0, 1, 0x65, 0, 0, 0,  // no entries: an IDR slice's start
                                    0, 0, 0, 0, 0, 0, 0, 1, 0x65, 0, 0, 0}));

    // With slice entries: their first macroblocks and the header groups
    // that end the MCTL data, the last slice's last; a group before the
    // data's start stays cleared.
    std::vector<uint8_t> slct(24, 0);
    const uint32_t e0[3] = {0, 43, 2}, e1[3] = {44, 98, 2};
    memcpy(slct.data(), e0, 12);
    memcpy(slct.data() + 12, e1, 12);
    headers = {0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(encode(p, 0, -1, nullptr, slct), 0u);
    const uint8_t* second = dev->sliceReport[usedSlot];
    EXPECT_EQ(std::vector<uint8_t>(second + 4, second + 28),
              (std::vector<uint8_t>{0,  0, 0, 0, 1, 2, 3, 4, 5,  0, 0, 0,  // from macroblock 0
                                    44, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0}));
    headers = {1, 2, 3};
    ASSERT_EQ(encode(p, 0, -1, nullptr, slct), 0u);
    const uint8_t* third = dev->sliceReport[usedSlot];
    EXPECT_EQ(std::vector<uint8_t>(third + 8, third + 13), std::vector<uint8_t>(5, 0)) << "three bytes of headers";
    headers.clear();
}

// The vector cut of an encoded frame: the render target's pictures, the
// motion vectors and the order counts, one after another.
TEST_F(H264EncodeDeviceTest, TheVectorCutOfAFrame) {
    server->options.VideoCompression = 0;  // the pictures go straight to the file
    Picture p(11, 9, true);
    ASSERT_EQ(encode(p, 0), 0u);
    vanta::test::ScopedEnv script("VIDEO_VATSCRIPTNAME", "enc");
    dev->testPath.VectorCutMode = 1;
    dev->testPath.VectorCutFrame = dev->frameCount;
    const uint32_t frame = dev->frameCount;
    ASSERT_EQ(encode(p, 0), 0u);
    uint64_t expected = dev->memMan.GetBufferSize(9) + sizeof dev->pocBySurface;
    for (uint32_t k = 0; k < dev->renderTarget->AllocationCount; ++k)
        expected += dev->renderTarget->pAllocation[k].desc.size;
    const std::string cut =
        root_.readFile("/data/vydxvaDump/VectorCut/Vanta7000/VectorCutDump_Enc_enc_" + std::to_string(frame) + ".bin");
    ASSERT_EQ(cut.size(), expected);
    EXPECT_EQ(cut.substr(cut.size() - sizeof dev->pocBySurface),
              std::string(reinterpret_cast<const char*>(dev->pocBySurface), sizeof dev->pocBySurface))
        << "the order counts last (the same picture twice)";
    dev->testPath.VectorCutMode = 0;
}

TEST_F(H264EncodeDeviceTest, SliceEntriesAndTheOnesThatRunPastTheirBuffer) {
    Picture p(11, 9, true);
    p.r[45] = 2;
    // Two 12-byte entries: macroblocks 0-43 and 44-98.
    std::vector<uint8_t> slct(24, 0);
    const uint32_t e0[3] = {0, 43, 2}, e1[3] = {44, 98, 2};
    memcpy(slct.data(), e0, 12);
    memcpy(slct.data() + 12, e1, 12);
    ASSERT_EQ(encode(p, 0, -1, nullptr, slct), 0u);
    EXPECT_EQ(dev->slices[1].first, 44u);
    EXPECT_EQ(dev->slices[1].last, 99u);
    EXPECT_EQ(dev->iSliceRows, uint16_t((44 / 11) << 6));
    // The second entry cut short: refused, nothing submitted.
    const size_t before = videoJobs().size();
    slct.resize(20);
    EXPECT_EQ(encode(p, 0, -1, nullptr, slct), 1u);
    // An entry whose last macroblock lies before its first.
    const uint32_t backwards[3] = {50, 10, 2};
    slct.resize(24);
    memcpy(slct.data() + 12, backwards, 12);
    EXPECT_EQ(encode(p, 0, -1, nullptr, slct), 1u);
    EXPECT_EQ(videoJobs().size(), before);
}

TEST_F(H264EncodeDeviceTest, PictureChecks) {
    Picture first(11, 9, true);
    ASSERT_EQ(encode(first, 0), 0u);  // the picture record's size is known from here on
    struct Case {
        uint32_t byte;
        uint8_t value;
        uint32_t result;
    };
    const Case cases[] = {
        {45, 0, 1},
        {45, 201, 1},
        {45, 200, 0},
        // More list entries than reference resources: refused before the
        // lists are read.
        {40, 17, 1},
        {41, 17, 1},
    };
    for (const Case& c : cases) {
        Picture p(11, 9, true);
        p.r[c.byte] = c.value;
        EXPECT_EQ(dev->CheckPictureParameters(p.r), c.result) << c.byte << "=" << int(c.value);
    }
    Picture p(11, 9, true);
    p.r[40] = 9;
    p.r[41] = 8;
    EXPECT_EQ(dev->CheckPictureParameters(p.r), 1u);
    p.r[41] = 7;
    EXPECT_EQ(dev->CheckPictureParameters(p.r), 0u);
    EXPECT_EQ(dev->EstimateDecodeTime(0, 0, 0), 60000000u);
    EXPECT_STREQ(dev->GetModeName(), "VPM9_ENCODE_H264 \r\n");
}

TEST_F(H264EncodeDeviceTest, AFailedSubmissionFailsThePicture) {
    Picture p(11, 9, true);
    ASSERT_EQ(encode(p, 0), 0u);  // the resources are made
    service->bufferHook = vpmtest::refuseVideoBuffers;
    Picture q(11, 9, true);
    EXPECT_EQ(encode(q, 1), CORE_ERR_FAILED);
    service->bufferHook = vpmtest::notifyHook;
}

TEST_F(H264EncodeDeviceTest, TheCodedOutputOfAFrameIsBoundByTheCodedBuffer) {
    Picture p(11, 9, true);
    ASSERT_EQ(encode(p, 0), 0u);
    // The engine's status word says more bytes than the coded buffer holds.
    const uint32_t huge = 0x7FFFFFFF;
    ASSERT_EQ(vpmi9_UploadToAllocation(dev, &dev->frameSlots[usedSlot].bitstreamSize, &huge, 4), 0u);
    MM_ALLOCATION_V7Q* a = &coded->rm.pAllocation[0];
    std::vector<uint8_t> out(a->desc.size + 64, 0);
    VPM_ENCODE_OUTPUT_ARG arg{&coded->rm, out.data(), uint32_t(out.size()), 0};
    EXPECT_EQ(dev->GetEncodeOutput(&arg), 0u);
    EXPECT_EQ(arg.length, uint32_t(a->desc.size - 64));
    EXPECT_EQ(dev->EncodeOutputTaken, 1u);
    // A frame longer than the caller's room is refused whole, nothing
    // written past the room, and stays to be taken by a call with room.
    dev->EncodeOutputTaken = 0;
    for (const uint32_t room : {10u, uint32_t(a->desc.size - 65)}) {
        SCOPED_TRACE(room);
        std::fill(out.begin(), out.end(), uint8_t(0xA5));
        VPM_ENCODE_OUTPUT_ARG small{&coded->rm, out.data(), room, 99};
        EXPECT_EQ(dev->GetEncodeOutput(&small), 1u);
        EXPECT_EQ(small.length, 0u);
        EXPECT_EQ(dev->EncodeOutputTaken, 0u);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }));
    }
    VPM_ENCODE_OUTPUT_ARG exact{&coded->rm, out.data(), uint32_t(a->desc.size - 64), 0};
    EXPECT_EQ(dev->GetEncodeOutput(&exact), 0u);
    EXPECT_EQ(exact.length, uint32_t(a->desc.size - 64));
    EXPECT_EQ(dev->EncodeOutputTaken, 1u);
    // The coded size the VA driver reads (the frame's status words) is
    // bound alike: it reads that many bytes behind the header.
    ASSERT_EQ(encode(p, 1), 0u);
    ASSERT_EQ(vpmi9_UploadToAllocation(dev, &dev->frameSlots[usedSlot].bitstreamSize, &huge, 4), 0u);
    VPM_BITS_ARG bits{};
    bits.device = dev;
    bits.requested = 1;
    bits.resource = coded;
    bits.mode = 2;
    EXPECT_EQ(dev->GetBitsAllocation(&bits), 0u);
    EXPECT_EQ(bits.size, a->desc.size - 64);
}

}  // namespace

namespace {

TEST(EncoderInputTest, TiledLayoutOfA16x16Picture) {
    std::vector<uint8_t> src(16 * 16 * 3 / 2);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> dst(65536, 0);
    vpmi9_TileYuv420(16, 16, src.data(), dst.data(), 0);
    EXPECT_EQ(dst[1], src[1]);               // luma (1, 0)
    EXPECT_EQ(dst[2], src[16]);              // luma (0, 1)
    EXPECT_EQ(dst[255], src[15 * 16 + 15]);  // luma (15, 15)
    EXPECT_EQ(dst[0x200], src[256]);         // first chroma plane, row 0 column 0: image row 16
    EXPECT_EQ(dst[0x240], src[256 + 64]);    // the second plane 64 bytes on
    // The 4 KB swizzle: bit 8 moves its XOR with bit 9 to bit 12.
    EXPECT_EQ(vpmi9_Swizzle4KB(0x100), 0x1100u);
    EXPECT_EQ(vpmi9_Swizzle4KB(0x1000), 0x200u);
    // 300 samples wide: two tiles a row; column 256 opens tile 1.
    EXPECT_EQ(vpmi9_TiledLumaOffset(256, 0, 2), 65536u);
    EXPECT_EQ(vpmi9_TiledLumaOffset(0, 256, 2), 2u * 65536);
}

TEST(EncoderInputTest, PackedLayoutsAndFieldRows) {
    // 4 x 2 planar 4:2:0: luma 0..7, Cb 8, 9, Cr 10, 11; pitch 256.
    const uint8_t planar[12] = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30, 31};
    std::vector<uint8_t> dst(2 * 256, 0);
    vpmi9_Yuv420ToPacked422(4, 2, planar, dst.data());
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 8), (std::vector<uint8_t>{1, 20, 2, 30, 3, 21, 4, 31}));
    EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 256, dst.begin() + 264),
              (std::vector<uint8_t>{5, 20, 6, 30, 7, 21, 8, 31}));
    // Nothing for a height of 0.
    std::vector<uint8_t> untouched(256, 0xEE);
    vpmi9_Yuv422ToPacked422(4, 0, planar, untouched.data());
    EXPECT_EQ(untouched[0], 0xEE);
    // Field rows: A, B with the top flag become A, zero, B, zero.
    std::vector<uint8_t> rows(4 * 256, 0);
    memset(rows.data(), 'A', 256);
    memset(rows.data() + 256, 'B', 256);
    vpmi9_SplitFieldRows(4, 2, rows.data(), 1);
    EXPECT_EQ(rows[0], 'A');
    EXPECT_EQ(rows[256], 0);
    EXPECT_EQ(rows[512], 'B');
    EXPECT_EQ(rows[768], 0);
}

TEST(EncoderInputTest, ConversionByDeviceType) {
    VatUploadRecord record{};
    // An HEVC picture of 100 x 50 is converted as 104 x 56 (packed 4:2:2:
    // the last row written is 55).
    uint8_t hevc[124] = {};
    hevc[0] = 100;
    hevc[2] = 50;
    hevc[49] = 1;
    std::vector<uint8_t> src(104 * 56 * 2, 9), dst(256 * 57, 0);
    vpmi9_ConvertAndUploadSurface(&record, 42, src.data(), dst.data(), hevc, 0, 0, nullptr, nullptr);
    EXPECT_EQ(dst[55 * 256 + 2 * 103], 9);
    EXPECT_EQ(dst[56 * 256], 0);
    EXPECT_EQ(record.uploadedThroughTemp, 0);
    // H.264 with byte 5 = 255: a plain copy of the length.
    uint8_t h264[92] = {};
    h264[5] = 255;
    std::vector<uint8_t> out(8, 0);
    vpmi9_ConvertAndUploadSurface(&record, 23, src.data(), out.data(), h264, 0, 5, nullptr, nullptr);
    EXPECT_EQ(out, (std::vector<uint8_t>{9, 9, 9, 9, 9, 0, 0, 0}));
}

}  // namespace

namespace {

TEST_F(H264EncodeDeviceTest, FrameSignaturesAreWrittenAsGoldenFilesAndComparedWithThem) {
    vanta::test::TempDir golden;
    snprintf(dev->testPath.GoldenFolder, sizeof dev->testPath.GoldenFolder, "%s", golden.file("").c_str());
    ASSERT_EQ(dev->memMan.CreateAllocation(&dev->workAllocation, 32 * 128, 2, 1, 0, 0), 0u);
    uint8_t record[VPM_SIGNATURE_BYTES];
    for (uint32_t i = 0; i < sizeof record; ++i) record[i] = uint8_t(i + 1);
    const uint32_t at = dev->memMan.GetAllocationOffset(0, 0) + (33 % 32) * 128;
    ASSERT_EQ(vpmi9_UploadToAllocationAt(dev, &dev->workAllocation, at, record, sizeof record), 0u);
    dev->testPath.MidSignatureMode = 1;  // write
    EXPECT_EQ(dev->CheckSignature(33), 0u);
    dev->testPath.MidSignatureMode = 2;  // compare: equal, then byte 9 (ENC_SIG) differs
    // The engineers' reports go to standard error (with the drivers' own
    // log lines), never onto the client's standard output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dev->CheckSignature(33), 0u);
    record[9] ^= 0xFF;
    ASSERT_EQ(vpmi9_UploadToAllocationAt(dev, &dev->workAllocation, at, record, sizeof record), 0u);
    EXPECT_EQ(dev->CheckSignature(33), 0u) << "a mismatch does not change the result";
    // No golden file of frame 34 (its slot is all zero).
    EXPECT_EQ(dev->CheckSignature(34), 0x80000008u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (const std::string& line : {std::string("MidSignature ENC_SIG compare fail!\n"),
                                    std::string("Current frame query signature's value are all zero!\n"),
                                    "Open signature golden file " + golden.file("") + "/MIDSIG_000034.bin fail!\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << " not in " << err;
    dev->testPath.MidSignatureMode = 0;
}

TEST_F(H264EncodeDeviceTest, PsnrBetweenTheSourceAndTheReconstruction) {
    Picture p(11, 9, true);
    ASSERT_EQ(encode(p, 0), 0u);
    EXPECT_EQ(dev->CalcEncPSRN(), 1u) << "off: nothing to do";
    // The picture's source and reconstruction as the engine would leave
    // them: one luma sample off by 10, an error of 100 over 176 x 144.
    auto memory = [](VPM_RESOURCE_V7Q* r, uint64_t* size) {
        return static_cast<uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(r->rm.pAllocation[0].hAllocation), size));
    };
    uint64_t sourceBytes = 0, reconBytes = 0;
    uint8_t* source = memory(targets[2], &sourceBytes);
    uint8_t* recon = memory(targets[0], &reconBytes);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(recon, nullptr);
    memset(source, 0x40, sourceBytes);
    memset(recon, 0x40, reconBytes);
    recon[vpmi9_TiledNv12Offset(5, 7, 176, 144, 0)] = 0x4A;
    dev->encodePsnr = 1;
    EXPECT_EQ(dev->CalcEncPSRN(), 0u);
    EXPECT_NEAR(dev->psnrSum[0], 10 * std::log10(65025.0 * 176 * 144 / 100), 1e-9);
    EXPECT_TRUE(std::isinf(dev->psnrSum[1])) << "the chroma is exact";

    // A 32-bit source is compared through its NV12 conversion (luma, then
    // the two chroma planes), which the simulated video processor carries
    // out: a reconstruction of 10s is far from the converted grey.
    memset(recon, 10, reconBytes);
    const_cast<uint8_t*>(dev->pictureParameters)[51] |= 0x80;
    for (double& sum : dev->psnrSum) sum = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dev->CalcEncPSRN(), 0u);
    const std::string psnrErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(psnrErr.find("YPSNR is less than 30 for frame 1\n"), std::string::npos) << psnrErr;
    EXPECT_LT(dev->psnrSum[0], 30);
    EXPECT_GT(dev->psnrSum[0], 0);
    for (double sum : {dev->psnrSum[1], dev->psnrSum[2]}) EXPECT_LT(sum, 30) << "the chroma planes differ too";
    dev->encodePsnr = 0;
}

// The encoder path of the video-process device: encoder commands instead of
// samples, the parameter blocks in the render target's memory.
class VppEncoderPathTest : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        static constexpr VPM_GUID kEncoderPath = {
            0x0B069B8B, 0x0072, 0x4ECA, {0x99, 0xA0, 0xB5, 0x57, 0x11, 0x65, 0x82, 0xD7}};
        VideoProcessCreateArgs args{&kEncoderPath, 256, 256, 0, 0, nullptr};
        VPM_CREATEVP_ARG arg{&args, nullptr};
        ASSERT_EQ(device->CreateVideoProcessDevice(&arg), 0u);
        vp = arg.device;
        ASSERT_NE(vp, nullptr);
        ASSERT_EQ(vp->type(), 5u);
        // The coded output has room for the picture's I_PCM slices (their
        // zero samples grow by half with the emulation-prevention bytes).
        for (VPM_RESOURCE_V7Q** r : {&rt, &input, &output}) {
            const uint32_t side = r == &output ? 512 : 256;
            *r = surface(r == &rt ? 22u : vpmFourCC("NV12"), side, side,
                         r == &rt ? 0u : uint32_t(VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1));
            ASSERT_NE(*r, nullptr);
        }
        VideoProcessSetRTArgs target{rt, 0};
        ASSERT_EQ(vp->SetRT(&target), 0u);
    }
    void TearDown() override {
        if (vp) device->DestroyVideoProcessDevice(vp);
        for (VPM_RESOURCE_V7Q* r : {rt, input, output})
            if (r) device->DestroyResource(r);
        ChipDeviceTest::TearDown();
    }
    uint32_t run(VppEncoderCommand c) {
        VideoProcessBltArgs args{};
        args.samples = &c;
        return vp->VideoProcessBlt(&args);
    }
    uint8_t* targetMemory() {
        uint64_t size = 0;
        return static_cast<uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(rt->rm.pAllocation[0].hAllocation), &size));
    }
    CIL2VideoProcess9_v7q* vp = nullptr;
    VPM_RESOURCE_V7Q *rt = nullptr, *input = nullptr, *output = nullptr;
};

TEST_F(VppEncoderPathTest, CreateEncodeFetchAndDestroyAnH264Encoder) {
    // An HEVC encoder is replaced by the H.264 one.
    ASSERT_EQ(run({VPP_ENCODER_CREATE_HEVC, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0}), 0u);
    ASSERT_EQ(run({VPP_ENCODER_CREATE_H264, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0}), 0u);
    // The picture record at the start of the render target, the rate-control
    // record 256 bytes on (92 rounded up).
    Picture p(16, 16, true);
    uint8_t* memory = targetMemory();
    ASSERT_NE(memory, nullptr);
    memcpy(memory, p.r, sizeof p.r);
    const size_t before = simGpuSubmissionCount();
    ASSERT_EQ(run({2, output, 0, sizeof p.r, input, 0, 1, nullptr, 48, 0}), 0u);
    uint32_t kinds = 0;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = before; i < all.size(); ++i)
        for (uint32_t w = 0; w + 4 < all[i].wordCount; ++w)
            if (all[i].words[w] == 0x41000004 && all[i].words[w + 4] == 128) ++kinds;
    EXPECT_EQ(kinds, 1u) << "one encode job";
    // The fetch gives the destination's room: a frame longer than that is
    // refused with nothing written past it, and a fetch with room enough
    // still takes it.
    std::vector<uint8_t> coded(256 * 1024, 0xA5);
    uint32_t length = 99;
    auto fetch = [&](uint64_t room) {
        return run({VPP_ENCODER_FETCH, output, 0, uint64_t(uintptr_t(coded.data())), nullptr, 0,
                    uint64_t(uintptr_t(&length)), nullptr, room, 0});
    };
    EXPECT_EQ(fetch(64), 1u);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(std::all_of(coded.begin(), coded.end(), [](uint8_t b) { return b == 0xA5; }));
    EXPECT_EQ(fetch(coded.size()), 0u);
    EXPECT_GT(length, 98304u) << "the I_PCM slices of a 256x256 picture";
    EXPECT_LT(length, coded.size());
    EXPECT_EQ(coded[length], 0xA5);
    // Blocks past the render target's memory are refused, also those whose
    // size would wrap when rounded up to 256 bytes, and nothing is encoded.
    const size_t jobs = simGpuSubmissionCount();
    for (const auto& [pictureBytes, secondBytes] : {std::pair<uint64_t, uint64_t>{UINT64_MAX - 10, 48},
                                                    {sizeof p.r, UINT64_MAX - 10},
                                                    {sizeof p.r, 1ull << 20}}) {
        SCOPED_TRACE(pictureBytes);
        EXPECT_EQ(run({2, output, 0, pictureBytes, input, 0, 1, nullptr, secondBytes, 0}), VPP_ERR_INVALID);
    }
    EXPECT_EQ(simGpuSubmissionCount(), jobs);
    EXPECT_EQ(run({VPP_ENCODER_DESTROY, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0}), 0u);
    EXPECT_EQ(run({2, output, 0, sizeof p.r, input, 0, 1, nullptr, 48, 0}), VPP_ERR_INVALID) << "no encoder";
}

}  // namespace
