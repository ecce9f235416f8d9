// The HEVC encode device: the slice parameter block (words written out with
// what each means), the automatic slice split, the QP tables, the distinct
// references, the jobs of a picture with and without rate control, and the
// pictures the device refuses.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_encode_hevc.h"
#include "Server/vpm/common/qv_log.h"
#include "decode_device_fixture.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/testsupport/test_support.h"

namespace {

constexpr VPM_GUID kHevcEncodeMode = {0xa95777e5, 0x2d85, 0x4a1a, {0xbf, 0x9c, 0x1e, 0xc1, 0xa1, 0x76, 0x5c, 0x02}};

void put16(uint8_t* r, uint32_t at, uint32_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}
void put32(uint8_t* r, uint32_t at, uint32_t v) {
    put16(r, at, v);
    put16(r, at + 2, v >> 16);
}

// The 124-byte picture record of an intra or predicted picture, CTB 64
// (minimum coding block 8, three more levels), one slice.
struct Picture {
    uint8_t r[HEVCE_PICTURE_BYTES] = {};
    Picture(uint32_t width, uint32_t height, bool intra) {
        put16(r, 0, width - 1);
        put16(r, 2, height - 1);
        r[4] = intra ? 2 : 1;
        r[40] = intra ? 0 : 1;
        r[44] = 0 | 3 << 2;
        r[45] = 0 | 3 << 2;
        r[46] = r[47] = 30;
        r[49] = 0x80;
        put32(r, 72, 1);
        put16(r, 96, 6);
    }
};

TEST(HevcEncodeSliceBlockTest, WordsOfA1080LinePicture) {
    Picture p(1920, 1080, true);
    p.r[48] = 0x09;  // bits 0 and 3
    p.r[50] = 0x80;
    p.r[52] = 0x04;
    p.r[53] = 0x0E;  // -2
    p.r[54] = 0x03;
    put32(p.r, 60, 7);
    const uint8_t positions[32] = {};
    const uint8_t none[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    uint32_t pocs[HEVCE_SURFACES] = {};
    HevcEncSliceEntry entry{0, 510, 2u | uint32_t(-3 & 0x7F) << 5};
    HevcEncSliceInputs in{};
    in.picture = p.r;
    in.entry = &entry;
    in.index = 0;
    in.counter = 2;
    in.reconIndex = 5;
    in.sourceIndex = 9;
    in.l0Index = none;
    in.l1Index = none;
    in.pocBySurface = pocs;
    in.positions = positions;
    in.outputBytes = 0x10000;
    std::vector<uint32_t> d(HEVCE_BLOCK_BYTES / 4, 0xEEEEEEEE);
    BuildHevcEncSliceBlock(in, d.data());
    // g = 30, h = 17 CTBs of 64.
    EXPECT_EQ(d[17], 30u | 17u << 11);
    EXPECT_EQ(d[6], 17u * 31);
    EXPECT_EQ(d[0], 0x80000000u);
    EXPECT_EQ(d[2], 1u << 10);
    EXPECT_EQ(d[7], 7u);
    EXPECT_EQ(d[8], 1919u / 8 | (1079u / 8) << 10 | 0x04000000u);
    // MinCb 3, CtbLog2 6, MinTb 2, MaxTb 5, then MinCb and CtbLog2 again, bit depths 8.
    EXPECT_EQ(d[9], 3u | 6u << 3 | 2u << 6 | 5u << 9 | 3u << 18 | 6u << 21 | 8u << 24 | 8u << 28);
    // R[50] bit 7 passes R[52] bit 2 to bit 4; the surfaces; flag X of an
    // I slice with R[48] bit 3 set is 1.
    EXPECT_EQ(d[10], 8u | 16u | 32u | 5u << 12 | 9u << 21 | 1u << 28);
    // 3 for R[48] bit 0, ceil(log2(510)) = 9, counter 2.
    EXPECT_EQ(d[11], 3u | 9u << 13 | 0u << 18 | 1u << 22 | 1u << 26 | 1u << 27);
    // QPs = 30 - 3; no references.
    EXPECT_EQ(d[12], 2u | 27u << 6 | 1u << 13 | 0x14000u);
    EXPECT_EQ(d[13], uint32_t(-3 & 0x7F) | 3u << 18 | 0xEu << 22);
    EXPECT_EQ(d[14], 0u);
    EXPECT_EQ(d[20], 0u << 1 | 1u << 4 | 1u << 19 | 0x7F000000u);  // (~2) & 3 = 1
    EXPECT_EQ(d[21], 1u) << "the last slice";
    EXPECT_EQ(d[22], 1919u | 1079u << 16);
    EXPECT_EQ(d[27], 2u | 8u | 1u << 4 | 1u << 6 | 0xEu << 7 | 3u << 11 | 30u << 25);
    EXPECT_EQ(d[31], 2u);
    EXPECT_EQ(d[32], 510u | 27u << 17 | 1u << 23);
    EXPECT_EQ(d[33], 240u | 135u << 16);
    EXPECT_EQ(d[36], 0x0C010000u | 1u << 17 | 1u << 20);
    EXPECT_EQ(d[41], 0x100u);
    EXPECT_EQ(d[47], 0u | 0u << 8 | (510u % 30) << 17 | (510u / 30) << 25);
    EXPECT_EQ(d[104], 0x01010101u) << "the constant per-QP bytes";
    EXPECT_EQ(d[116], 91u << 24 | 81u << 16 | 72u << 8 | 64u);
    EXPECT_EQ(d[127], 0u);
    EXPECT_EQ(d[128], 0x00D00000u);
    EXPECT_EQ(d[131], 0xEEEEEEEEu) << "written only with rate control";
    // The picture set's cu_qp_delta_enabled_flag goes to bit 28 of word 13:
    // the engine's slice data depends on it.
    p.r[69] = 1;
    BuildHevcEncSliceBlock(in, d.data());
    EXPECT_EQ(d[13], uint32_t(-3 & 0x7F) | 3u << 18 | 0xEu << 22 | 1u << 28);
    // The slice QP is summed on 8 bits: 40 + 20 and 10 - 20 give 51.
    EXPECT_EQ(vpmHevcEncSliceQp(40, 20u << 5), 51u);
    EXPECT_EQ(vpmHevcEncSliceQp(10, uint32_t(-20 & 0x7F) << 5), 51u);
}

class HevcEncodeDeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_HEVC_Encode> {
protected:
    void SetUp() override {
        DecodeDeviceBase::SetUp();
        create(kHevcEncodeMode, 256, 1088, 42, 3, 20);
        coded = surface(vpmFourCC("NV12"), 256, 256, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1);
        ASSERT_NE(coded, nullptr);
    }
    void TearDown() override {
        if (coded) device->DestroyResource(coded);
        DecodeDeviceBase::TearDown();
    }
    // Picture into target t from source target 2 (predicted from target
    // reference, as L0 reference 0 and as the source resource, when given).
    uint32_t encode(Picture& p, uint32_t t, int reference = -1, std::vector<DecodeBufferDesc> more = {}) {
        setTarget(targets[t]);
        if (reference >= 0) {
            setTarget(targets[uint32_t(reference)], this->reference(0));
            setTarget(targets[uint32_t(reference)], this->reference(1));
        }
        setTarget(coded, 0x18000000);
        std::vector<DecodeBufferDesc> buffers = {
            {targets[2], VPM_BUFFER_IDCT, 0, 0, 256 * 1088 * 3 / 2},
            {p.r, VPM_BUFFER_PFMT, 1, 0, sizeof p.r},
        };
        buffers.insert(buffers.end(), more.begin(), more.end());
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
    std::vector<uint32_t> slice(uint32_t j) {
        const std::vector<uint32_t> d = words(&dev->surCmd[usedSlot], (j + 2) * 256);
        return std::vector<uint32_t>(d.begin() + (j + 1) * 256, d.end());
    }
    VPM_RESOURCE_V7Q* coded = nullptr;
};

TEST_F(HevcEncodeDeviceTest, ThreeSlicesSplitOverSeventeenRowsWithTheBuiltInTables) {
    Picture p(256, 1088, true);
    put32(p.r, 72, 3);
    put16(p.r, 96, 0);  // built-in tables, default rate words
    p.r[98] = 3;        // cleared by mode 0
    put16(p.r, 120, 77);
    ASSERT_EQ(encode(p, 0), 0u);
    EXPECT_EQ(jobKinds(), std::vector<uint32_t>{134});
    // 17 rows of 4 CTBs: 5, 6 and 6 rows.
    const uint32_t ends[3] = {20, 44, 68};
    for (uint32_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const std::vector<uint32_t> s = slice(j);
        EXPECT_EQ(s[14], j ? ends[j - 1] : 0u);
        EXPECT_EQ(s[32] & 0x1FFFF, ends[j]);
        EXPECT_EQ(s[15], j);
        EXPECT_EQ(s[21], j == 2 ? 1u : 0u);
        EXPECT_EQ(s[127], j << 6);
    }
    for (uint32_t w : dev->qpTable) EXPECT_EQ(w, 0x040000C4u);
    const std::vector<uint32_t> table = words(&dev->qpTableAllocation[usedSlot], 52);
    EXPECT_EQ(table[0], 0x040000C4u);
    EXPECT_EQ(table[51], 0x040000C4u);
    EXPECT_EQ(p.r[98] & 3, 0);
    EXPECT_EQ(p.r[100] | p.r[101] << 8, 1536);
    EXPECT_EQ(p.r[120] | p.r[121] << 8, 0) << "QP-table modes up to 5 clear it";
    EXPECT_EQ(dev->frameSlots[usedSlot].outputTarget, &coded->rm);
    EXPECT_EQ(dev->EstimateDecodeTime(0, 0, 0), 60000000u);
    EXPECT_STREQ(dev->GetModeName(), "VPM9_HEVC_ENCODE \r\n");
}

// The vector cut of an encoded frame, as every other device has it: the
// render target's pictures, the motion vectors and the headers of the main
// allocation, then the order counts.
TEST_F(HevcEncodeDeviceTest, TheVectorCutOfAFrame) {
    server->options.VideoCompression = 0;  // the pictures go straight to the file
    Picture p(256, 1088, true);
    ASSERT_EQ(encode(p, 0), 0u);
    vanta::test::ScopedEnv script("VIDEO_VATSCRIPTNAME", "hevc");
    dev->testPath.VectorCutMode = 1;
    dev->testPath.VectorCutFrame = dev->frameCount;
    const uint32_t frame = dev->frameCount;
    ASSERT_EQ(encode(p, 0), 0u);
    uint64_t expected = dev->memMan.GetBufferSize(9) + dev->memMan.GetBufferSize(18) + sizeof dev->pocBySurface;
    for (uint32_t k = 0; k < dev->renderTarget->AllocationCount; ++k)
        expected += dev->renderTarget->pAllocation[k].desc.size;
    const std::string cut =
        root_.readFile("/data/vydxvaDump/VectorCut/Vanta7000/VectorCutDump_Enc_hevc_" + std::to_string(frame) + ".bin");
    ASSERT_EQ(cut.size(), expected);
    EXPECT_EQ(cut.substr(cut.size() - sizeof dev->pocBySurface),
              std::string(reinterpret_cast<const char*>(dev->pocBySurface), sizeof dev->pocBySurface))
        << "the order counts last (the same picture twice)";
    dev->testPath.VectorCutMode = 0;
}

TEST_F(HevcEncodeDeviceTest, QpTablesFromTheLtblBuffer) {
    Picture p(256, 1088, true);
    p.r[98] = 3;
    std::vector<uint8_t> ltbl(HEVCE_TABLE_A_BYTES + HEVCE_TABLE_B_BYTES, 0);
    for (uint32_t i = 0; i < HEVCE_TABLE_A_BYTES; ++i) ltbl[i] = uint8_t(i);
    for (uint32_t i = 0; i < 104; ++i) put16(ltbl.data() + HEVCE_TABLE_A_BYTES, 2 * i, 1000 + i);
    ASSERT_EQ(encode(p, 0, -1, {{ltbl.data(), VPM_BUFFER_LTBL, 1, 0, uint32_t(ltbl.size())}}), 0u);
    EXPECT_EQ(dev->tableA[7], 7);
    EXPECT_EQ(dev->qpTable[3], (1000u + 52 + 3) << 16 | (1000u + 3));
    // Tables the record says are in the buffer, and a buffer short of them:
    // refused, nothing submitted.
    const size_t before = videoJobs().size();
    EXPECT_EQ(encode(p, 1, -1, {{ltbl.data(), VPM_BUFFER_LTBL, 1, 0, uint32_t(ltbl.size() - 1)}}), 1u);
    EXPECT_EQ(videoJobs().size(), before);
}

TEST_F(HevcEncodeDeviceTest, TwoListEntriesOfOneSurfaceShareAReferenceSlot) {
    Picture i(256, 1088, true);
    put32(i.r, 60, 0);
    ASSERT_EQ(encode(i, 0), 0u);
    Picture p(256, 1088, false);
    p.r[40] = 2;
    p.r[8] = p.r[9] = 0;
    put32(p.r, 60, 1);
    setTarget(targets[0], reference(1));
    ASSERT_EQ(encode(p, 1, 0), 0u);
    EXPECT_EQ(dev->l0Index[0], dev->l0Index[1]);
    EXPECT_EQ(dev->refSlotAllocation[1], nullptr);
    const std::vector<uint32_t> s = slice(0);
    EXPECT_EQ(s[96], 0u) << "both L0 entries at position 0";
    EXPECT_EQ(s[48], dev->pocBySurface[dev->l0Index[0]]);
    EXPECT_EQ(s[12] >> 18 & 15, 1u) << "R[40] - 1";
    EXPECT_EQ(s[43], 0u | 0u << 3);
    EXPECT_EQ(dev->pocBySurface[dev->reconIndex], 1u);
}

TEST_F(HevcEncodeDeviceTest, WithRateControlTheRateControlJobsSurroundThePicture) {
    Picture p(256, 1088, true);
    p.r[49] |= 0x40;
    VPM_ENCODE_RC_RECORD rc{};
    rc.bitRate = 400000;
    rc.bufferSize = 10000000;
    rc.frameRate = 25;
    rc.initialQp = 30;
    rc.minQp = 10;
    rc.maxQp = 35;
    rc.intraPeriod = 30;
    ASSERT_EQ(encode(p, 0, -1, {{&rc, VPM_BUFFER_RC, 1, 0, sizeof rc}}), 0u);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{134, 134, 134}));
    EXPECT_EQ(slice(0)[131], uint32_t(p.r[112] | p.r[113] << 8));
    // The simulated GPU tells the three apart by their parameter blocks:
    // the rate-control jobs pass with nothing written, the picture's slices
    // are coded into the output and their size into the status word.
    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), 3u);
    for (const SimGpuSubmission& job : jobs) EXPECT_EQ(job.executionPartial, 0u);
    EXPECT_GT(words(&dev->frameSlots[usedSlot].bitstreamSize, 1)[0], 0u) << "the coded bytes";
    // Without the record: refused before anything is written.
    const size_t before = videoJobs().size();
    EXPECT_EQ(encode(p, 1), 1u);
    EXPECT_EQ(videoJobs().size(), before);
}

TEST_F(HevcEncodeDeviceTest, PictureChecks) {
    Picture first(256, 1088, true);
    ASSERT_EQ(encode(first, 0), 0u);  // the record's size is known from here on
    struct Case {
        uint32_t byte;
        uint32_t value;
        uint32_t result;
    };
    const Case cases[] = {
        {41, 1, 1},   // one L1 reference
        {40, 17, 1},  // more L0 entries than the record holds
        {72, 0, 1},   // no slice
        {72, HEVCE_MAX_SLICES + 1, 1},
        {72, HEVCE_MAX_SLICES, 0},
        {44, 0, 1},           // CTB 8
        {44, 1 | 3 << 2, 1},  // CTB 128
        {44, 1 | 1 << 2, 0},  // CTB 32
    };
    for (const Case& c : cases) {
        Picture p(256, 1088, true);
        if (c.byte == 72)
            put32(p.r, 72, c.value);
        else
            p.r[c.byte] = uint8_t(c.value);
        EXPECT_EQ(dev->CheckPictureParameters(p.r), c.result) << c.byte << "=" << c.value;
    }
    // Two L0 references, the second naming no picture.
    Picture p(256, 1088, false);
    p.r[40] = 2;
    p.r[9] = 0xFF;
    EXPECT_EQ(dev->CheckPictureParameters(p.r), 1u);
    p.r[9] = 0;
    EXPECT_EQ(dev->CheckPictureParameters(p.r), 0u);
}

TEST_F(HevcEncodeDeviceTest, PicturesTheDeviceRefuses) {
    Picture first(256, 1088, true);
    ASSERT_EQ(encode(first, 0), 0u);
    const size_t before = videoJobs().size();
    // Slice entries: too few for the count, one running past the picture's
    // 68 CTBs, one ending before it starts.
    Picture p(256, 1088, true);
    put32(p.r, 72, 2);
    std::vector<uint8_t> slct(24, 0);
    const uint32_t e0[3] = {0, 39, 2}, e1[3] = {40, 67, 2};
    memcpy(slct.data(), e0, 12);
    memcpy(slct.data() + 12, e1, 12);
    ASSERT_EQ(encode(p, 1, -1, {{slct.data(), VPM_BUFFER_SLCT, 1, 0, 24}}), 0u);
    EXPECT_EQ(dev->iSliceRows, uint16_t((40 / 4) << 8));
    const size_t accepted = videoJobs().size();
    EXPECT_EQ(encode(p, 1, -1, {{slct.data(), VPM_BUFFER_SLCT, 1, 0, 20}}), 1u);
    const uint32_t past[3] = {40, 68, 2}, backwards[3] = {50, 10, 2};
    for (const uint32_t* e : {past, backwards}) {
        memcpy(slct.data() + 12, e, 12);
        EXPECT_EQ(encode(p, 1, -1, {{slct.data(), VPM_BUFFER_SLCT, 1, 0, 24}}), 1u) << e[0];
    }
    // Scaling lists asked for but not given, or short.
    Picture q(256, 1088, true);
    q.r[50] = 1;
    std::vector<uint8_t> lists(HEVCE_QMATRIX_COPY, 16);
    qv_set_log_level(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(encode(q, 1), 1u);
    EXPECT_EQ(encode(q, 1, -1, {{lists.data(), VPM_BUFFER_IVQM, 1, 0, HEVCE_QMATRIX_COPY - 1}}), 1u);
    fflush(stderr);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Scaling list is not available\n"), std::string::npos) << out;
    // A picture larger than the first, which sized the buffers.
    Picture big(512, 1088, true);
    EXPECT_EQ(encode(big, 1), 1u);
    // An unsupported mode.
    Picture r(256, 1088, true);
    r.r[49] |= 8;
    EXPECT_EQ(encode(r, 1), 0x80000008u);
    EXPECT_EQ(videoJobs().size(), accepted);
    EXPECT_EQ(accepted, before + 1);
    // The lists given whole: accepted.
    EXPECT_EQ(encode(q, 1, -1, {{lists.data(), VPM_BUFFER_IVQM, 1, 0, HEVCE_QMATRIX_COPY}}), 0u);
}

}  // namespace

namespace {

// The slice report of the register-script path: the first CTBs of the SLCT
// entries with the header bytes that end the MCTL data, or without MCTL
// data the start code and NAL unit header of the picture's slices.
TEST_F(HevcEncodeDeviceTest, TheSliceReportOfTheFramesSlices) {
    dev->scriptPictureInfo = 1;
    Picture p(256, 1088, true);
    put32(p.r, 72, 2);
    // Two slices: CTBs 0-19 and 20-67.
    uint8_t slct[2 * HEVCE_SLICE_ENTRY_BYTES] = {};
    put32(slct, 0, 0);
    put32(slct, 4, 19);
    put32(slct, 8, 2);  // I slices
    put32(slct, HEVCE_SLICE_ENTRY_BYTES, 20);
    put32(slct, HEVCE_SLICE_ENTRY_BYTES + 4, 67);
    put32(slct, HEVCE_SLICE_ENTRY_BYTES + 8, 2);
    std::vector<uint8_t> mctl(3 + 12);
    for (size_t i = 0; i < mctl.size(); ++i) mctl[i] = uint8_t(0xA0 + i);
    ASSERT_EQ(encode(p, 0, -1,
                     {{slct, VPM_BUFFER_SLCT, 1, 0, sizeof slct},
                      {mctl.data(), VPM_BUFFER_MCTL, 1, 0, uint32_t(mctl.size())}}),
              0u);
    const uint8_t* report = dev->sliceReport[usedSlot];
    EXPECT_EQ(report[0] | report[1] << 8, 2);
    EXPECT_EQ(report[2] | report[3] << 8, 6);
    EXPECT_EQ(report[16], 20u) << "the second slice's first CTB";
    EXPECT_EQ(report[8], 0xA3u) << "the first slice's header bytes start 12 bytes before the end";
    EXPECT_EQ(report[20], 0xA9u);
    EXPECT_EQ(report[25], 0xAEu);
    // MCTL data shorter than the groups: those before its start stay cleared.
    mctl.resize(8);
    ASSERT_EQ(encode(p, 1, -1,
                     {{slct, VPM_BUFFER_SLCT, 1, 0, sizeof slct},
                      {mctl.data(), VPM_BUFFER_MCTL, 1, 0, uint32_t(mctl.size())}}),
              0u);
    report = dev->sliceReport[usedSlot];
    EXPECT_EQ(report[8], 0u);
    EXPECT_EQ(report[20], 0xA2u);
    // No entries, no MCTL data: CTB 0 and the IDR slice header of an intra picture.
    p.r[48] |= 3;
    ASSERT_EQ(encode(p, 2), 0u);
    report = dev->sliceReport[usedSlot];
    const uint8_t idr[6] = {0, 0, 0, 1, 38, 1};
    EXPECT_EQ(0, memcmp(report + 8, idr, 6));
    EXPECT_EQ(0, memcmp(report + 20, idr, 6));
    EXPECT_EQ(report[4], 0u);
}

}  // namespace
