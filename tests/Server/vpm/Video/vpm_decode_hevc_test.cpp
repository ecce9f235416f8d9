// The HEVC decode device on the simulated GPU: pictures handed over as the
// VA front end hands them (picture parameters, scaling lists and slice
// records in CPU memory, the bitstream in the device's ring buffer), the
// picture descriptor and reference lists it writes into the frame slot's
// allocations, and the jobs the simulated GPU receives: one decode job of
// kind 10 per picture, none for a picture the device refuses.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_hevc.h"
#include "decode_device_fixture.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"
#include "stream_fixture.h"

namespace {

constexpr VPM_GUID kHevcMode = {0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}};
constexpr uint32_t kTargets = 20;

class HevcDeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_HEVC> {
protected:
    // A device of the size on the given video core (Main 10 makes the Main
    // device), two render targets of the same size, and an intra picture
    // with 32 x 32 coding tree blocks.
    void open(uint32_t width, uint32_t height, int core = 0) {
        create(kHevcMode, width, height, 40, 2, kTargets, core);
        if (HasFatalFailure()) return;
        // These pictures are the device's words over a bitstream of 0x5A
        // bytes: the engine reads the words and stops at the bitstream.
        allowStops({"the fetched bitstream does not begin with a start code"});
        ASSERT_EQ(hevc->videoCoreIndex, uint32_t(core));
        params = {};
        params.PicWidthInMinCbsY = uint16_t((width + 7) / 8);
        params.PicHeightInMinCbsY = uint16_t((height + 7) / 8);
        params.wFormatAndSequenceInfoFlags = 1 | 4u << HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT;
        params.log2_diff_max_min_luma_coding_block_size = 2;
        params.log2_diff_max_min_transform_block_size = 3;
        params.num_short_term_ref_pic_sets = 1;
        params.dwCodingParamToolFlags = HEVC_TOOL_SAO | 7u << HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT |
                                        7u << HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT | 2u << HEVC_TOOL_PCM_SIZE_DIFF_SHIFT;
        params.dwCodingSettingPicturePropertyFlags = HEVC_PIC_IRAP | HEVC_PIC_IDR | HEVC_PIC_INTRA;
        memset(params.RefPicList, 0xFF, sizeof params.RefPicList);
        memset(params.RefPicSetStCurrBefore, 0xFF, sizeof params.RefPicSetStCurrBefore);
        memset(params.RefPicSetStCurrAfter, 0xFF, sizeof params.RefPicSetStCurrAfter);
        memset(params.RefPicSetLtCurr, 0xFF, sizeof params.RefPicSetLtCurr);
        memset(&scaling, 16, sizeof scaling);
    }

    // One picture into render target t whose slices start at first in a
    // bitstream of bytes bytes.
    uint32_t decode(uint32_t t, uint32_t bytes, uint32_t first = 0) {
        setTarget(targets[t]);
        for (uint32_t k = 0; k < references.size(); ++k) setTarget(references[k], reference(k));
        VPM_RESOURCE_V7Q* bits = writeBits(bytes);
        slice = {first, bytes - first, 0};
        return execute({
            {bits, VPM_BUFFER_BITS, 0, 0, bytes},
            {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
            {&slice, VPM_BUFFER_SLCT, 1, 0, sizeof slice},
            {&scaling, VPM_BUFFER_IVQM, 1, 0, sizeof scaling},
        });
    }

    CIL2DecodeDevice_HEVC*& hevc = dev;
    std::vector<VPM_RESOURCE_V7Q*> references;
    DXVA_PicParams_HEVC params{};
    DXVA_Qmatrix_HEVC scaling{};
    DXVA_Slice_HEVC_Short slice{};
};

TEST_F(HevcDeviceTest, IntraPictureDescriptorAndCommand) {
    open(176, 144);
    params.CurrPicOrderCntVal = 9;
    params.init_qp_minus26 = -4;
    ASSERT_EQ(decode(0, 1000, 0), 0u);
    const VCPCommandRecord* r = hevc->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_HEVC);
    ASSERT_EQ(r->commandCount, 1u);
    EXPECT_EQ(r->commandOffset[0], 0u);
    EXPECT_EQ(r->commandSize[0], 1001u);  // the bitstream + 1
    EXPECT_EQ(r->commandParameterOffset[0], 640u);
    EXPECT_EQ(r->commandTimeout[0], 100000000u);
    EXPECT_EQ(r->parameterAllocation, &hevc->surCmd[usedSlot]);
    EXPECT_EQ(r->renderTargetAllocation, pictureOf(0));
    EXPECT_EQ(r->syncAllocation, pictureOf(0));
    EXPECT_EQ(r->syncAccess, 2u);
    EXPECT_EQ(r->decodeRegisterBlock, hevc->syntaxLimits.words);

    const uint32_t fence = hevc->fenceBase - 1;  // the value the picture used
    const uint32_t surfaceIndex = hevc->mappedCurrPic & 0x7F;
    const std::vector<uint32_t> d = words(&hevc->surCmd[usedSlot], HEVC_DESCRIPTOR_DWORDS);
    MM_ALLOCATION_V7Q* main = &hevc->surfInternalWriteBuf;
    VPM9_MemMan_v7q& mm = hevc->memMan;
    EXPECT_EQ(pair(d, 0), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(pair(d, 2), addressOf(&hevc->surInitRefList[usedSlot], 0));   // reference lists
    EXPECT_EQ(pair(d, 4), addressOf(main, mm.GetAllocationOffset(10, 0)));  // buffer type 10
    EXPECT_EQ(pair(d, 6), addressOf(main, mm.GetAllocationOffset(9, 0)));   // buffer type 9
    EXPECT_EQ(pair(d, 8), addressOf(&hevc->surCmdMBEndAddr[usedSlot], 0));  // tile table
    EXPECT_EQ(d[11], 0x01000000u);
    EXPECT_EQ(d[12], 21u | 17u << 10 | 1u << 26);  // 8-sample units minus 1, 4:2:0
    // MinCb 3, CTB 5, TB 2..5, PCM 3..5 and depths 8 from the fields of a
    // stream without PCM.
    EXPECT_EQ(d[13], 3u | 5u << 3 | 2u << 6 | 5u << 9 | 3u << 18 | 5u << 21 | 8u << 24 | 8u << 28);
    EXPECT_EQ(d[14], surfaceIndex << 12);
    // IRAP, IDR, one short-term set, CeilLog2(30 CTBs) = 5, POC bits 8.
    EXPECT_EQ(d[15], 1u | 2u | 1u << 6 | 5u << 13 | 4u << 19);
    // SAO, CeilLog2(0) - 1 cut to two bits, 4:2:0, init QP 22, intra.
    EXPECT_EQ(d[16], 1u << 9 | 3u << 12 | 1u << 17 | 22u << 19 | 1u << 29);
    EXPECT_EQ(d[17], 0u);  // 6 x 5 CTBs of 32: 12 x 10 sixteens, above 99
    EXPECT_EQ(d[18], 1u | 1u << 5);
    EXPECT_EQ(d[19], 9u);
    EXPECT_EQ(d[20], (6u + 1) * 5);
    EXPECT_EQ(d[21], 1u << 1 | 1u << 4 | 1u << 18 | 1u << 19 | 0x3F000000u);
    EXPECT_EQ(d[23], 175u | 143u << 16);
    EXPECT_EQ(pair(d, 24), addressOf(main, mm.GetAllocationOffset(12, 0)));
    EXPECT_EQ(pair(d, 26), addressOf(main, mm.GetAllocationOffset(11, 0)));
    EXPECT_EQ(d[28] & 0x01D90002u, 0x01D90002u);
    EXPECT_EQ(d[30], 0u);  // 8 bits
    EXPECT_EQ(d[31], hevc->frameCount - 1);
    EXPECT_EQ(pair(d, 32), addressOf(&hevc->surQMatrix[usedSlot], 0));
    EXPECT_EQ(pair(d, 34), addressOf(pictureOf(0), 0));
    EXPECT_EQ(pair(d, 36), addressOf(main, mm.GetAllocationOffset(13, 0)));
    // An intra picture: the first 15 slots name nothing, the default one
    // the current picture.
    for (uint32_t k = 0; k < 15; ++k) EXPECT_EQ(pair(d, 46 + 2 * k), (std::vector<uint32_t>{0, 0})) << k;
    EXPECT_EQ(pair(d, 76), addressOf(pictureOf(0), 3, 72));
    for (uint32_t i = 128; i < 160; ++i) EXPECT_EQ(d[i], 0xCCCCCCCCu) << i;
    EXPECT_EQ(pair(d, 160), addressOf(&hevc->surCmd[usedSlot], 0));
    EXPECT_EQ(d[162], 1001u << 8);
    EXPECT_EQ(d[163], 30u);
    EXPECT_EQ(d[164], 0x8C000001u | (hevc->queueIds[1] & 31) << 7);
    EXPECT_EQ(d[165], (fence + 1) & 0xFFFF);
    EXPECT_EQ(pair(d, 166), addressOf(&bitstream->rm.pAllocation[0], 0));

    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].engine, 7u);
}

TEST_F(HevcDeviceTest, SlicesThatStartLaterAndTheSecondCore) {
    open(176, 144, 1);
    ASSERT_EQ(decode(0, 1000, 24), 0u);
    const std::vector<uint32_t> d = words(&hevc->surCmd[usedSlot], HEVC_DESCRIPTOR_DWORDS);
    EXPECT_EQ(d[162], (1000u + 1 - 24) << 8);
    EXPECT_EQ(pair(d, 166), addressOf(&bitstream->rm.pAllocation[0], 24));
    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].engine, 8u);
    // A first slice at or past the end of the bitstream goes nowhere.
    EXPECT_EQ(decode(0, 1000, 1000), 1u);
    EXPECT_EQ(videoJobs().size(), 1u);
}

TEST_F(HevcDeviceTest, APictureWithOneReferenceListsItEverywhere) {
    open(176, 144);
    ASSERT_EQ(decode(0, 500), 0u);  // the reference, into target 0
    references = {targets[0]};
    params.dwCodingSettingPicturePropertyFlags = 0;
    params.wFormatAndSequenceInfoFlags |= HEVC_FMT_NO_BI_PRED;
    params.RefPicList[0] = 0;
    params.PicOrderCntValList[0] = 4;
    params.RefPicSetStCurrBefore[0] = 0;
    params.CurrPicOrderCntVal = 8;
    ASSERT_EQ(decode(1, 500), 0u);
    const uint32_t refIndex = hevc->mappedRefPic[0];
    EXPECT_EQ(refIndex & 0x80, 0u);
    EXPECT_NE(refIndex, hevc->mappedCurrPic) << "the reference is the other surface";
    const std::vector<uint32_t> lists = words(&hevc->surInitRefList[usedSlot], 64);
    for (uint32_t k = 0; k < 15; ++k) {
        EXPECT_EQ(lists[k], refIndex | k << 8) << "L0 " << k;
        EXPECT_EQ(lists[16 + k], 4u) << k;
        EXPECT_EQ(lists[32 + k], refIndex) << "L1 " << k;
    }
    EXPECT_EQ(lists[15], 0u);
    const std::vector<uint32_t> d = words(&hevc->surCmd[usedSlot], HEVC_DESCRIPTOR_DWORDS);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(pair(d, 46 + 2 * k), addressOf(pictureOf(0), k / 5, 72)) << "slot " << k;
    EXPECT_EQ((d[21] >> 4) & 3, 2u) << "a P picture";
    EXPECT_EQ(d[16] >> 11 & 1, 0u) << "one picture in the sets";
    EXPECT_EQ(videoJobs().size(), 2u);
}

TEST_F(HevcDeviceTest, ResourcesAndSyntaxLimitsOfTheFirstPicture) {
    open(176, 144);
    params.wFormatAndSequenceInfoFlags |= 2u << HEVC_FMT_BIT_DEPTH_LUMA_SHIFT | 2u << HEVC_FMT_BIT_DEPTH_CHROMA_SHIFT;
    ASSERT_EQ(decode(0, 500), 0u);
    EXPECT_EQ(hevc->resourcesReady, 1u);
    const HevcMainBufferSizes sizes = vpmi9_HevcMainBufferSizes(176, 144, kTargets, true);
    VPM9_MemMan_v7q& mm = hevc->memMan;
    EXPECT_EQ(mm.GetBufferSize(9), sizes.type9);
    EXPECT_EQ(mm.GetBufferSize(10), sizes.type10);
    EXPECT_EQ(mm.GetBufferSize(11), sizes.type11);
    EXPECT_EQ(mm.GetBufferSize(13), sizes.type13);
    EXPECT_EQ(mm.GetAllocationOffset(9, 0) % 256, 0u);
    EXPECT_EQ(mm.GetAllocationOffset(11, 0) % 512, 0u);
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s) {
        EXPECT_GE(hevc->surCmd[s].desc.size, 41024u) << s;
        EXPECT_GE(hevc->surQMatrix[s].desc.size, 1024u) << s;
        EXPECT_GE(hevc->surCmdMBEndAddr[s].desc.size, 236u) << s;
        EXPECT_GE(hevc->surInitRefList[s].desc.size, 256u) << s;
    }
    EXPECT_GE(hevc->contextAllocation.desc.size, 8448u);
    EXPECT_EQ(hevc->syntaxLimits.words[19] >> 4, 32u);
    EXPECT_EQ(hevc->syntaxLimits.words[21] >> 4, 65536u);
    EXPECT_EQ(kHevcSyntaxLimitsInitial.words[19] >> 4, 32u) << "the initial table is not rewritten";
    const std::vector<uint32_t> d = words(&hevc->surCmd[usedSlot], HEVC_DESCRIPTOR_DWORDS);
    EXPECT_EQ(d[30], 2u | 2u << 2 | 1u << 30);
    EXPECT_EQ(hevc->bitDepthY, 10u);
    // A picture of scaling lists has them copied for the engine.
    params.dwCodingParamToolFlags |= HEVC_TOOL_SCALING_LIST;
    scaling.ucScalingListDCCoefSizeID3[1] = 99;
    ASSERT_EQ(decode(0, 500), 0u);
    const std::vector<uint32_t> q = words(&hevc->surQMatrix[usedSlot], 250);
    EXPECT_EQ(q[249] >> 24, 99u);
    EXPECT_EQ(hevc->scalingListBytes[usedSlot], 1000u);
}

// The first picture's set-up makes the microcode, four allocations per
// frame slot and the main buffer; whichever of them fails (the 3rd, 6th,
// 7th or 12th allocation of the picture), the picture fails with nothing
// submitted and the next picture sets up again.
TEST_F(HevcDeviceTest, AFailedSetUpFailsThePictureAndTheNextOneTriesAgain) {
    for (uint32_t failing : {3u, 6u, 7u, 12u}) {
        SCOPED_TRACE(failing);
        open(176, 144);
        const size_t before = videoJobs().size();
        simGpuFailCall("qvCreateAllocation", failing, svctest::kInjected);
        EXPECT_NE(decode(0, 500), 0u);
        EXPECT_EQ(hevc->resourcesReady, 0u);
        EXPECT_EQ(videoJobs().size(), before);
        ASSERT_EQ(decode(0, 500), 0u);
        EXPECT_EQ(hevc->resourcesReady, 1u);
        EXPECT_EQ(videoJobs().size(), before + 1);
        TearDown();
        SetUp();
    }
}

// With the macroblock counter dumps and their files on, each picture adds
// its CTU count to the dumps' index; every picture's command record points
// at the frame-information block of its frame slot.
TEST_F(HevcDeviceTest, PicturesIndexTheirCtuCountsAndCarryTheirSlotsFrameInformation) {
    open(176, 144);
    server->video.MbPerfDump = 1;
    server->options.VIDEO_EnableMbPerfToFile = 1;
    for (uint32_t picture = 0; picture < 2; ++picture) {
        ASSERT_EQ(decode(picture, 500), 0u);
        EXPECT_EQ(hevc->commandRecord->frameInfo, static_cast<void*>(hevc->frameSlots[usedSlot].frameInfo));
    }
    // 176 x 144 in 32 x 32 blocks: 6 x 5.
    EXPECT_EQ(root_.readFile("/data/vydxvaDump/hw/MbPerfVectorInfo_.txt"),
              "FrameIdx \tMbTotalNum \t CodecType\t VectorName\t\n"
              "000000\t 000000030\tHEVC\t \t\n"
              "000001\t 000000030\tHEVC\t \t\n");
}

TEST_F(HevcDeviceTest, RefusedPicturesSubmitNothing) {
    open(176, 144);
    params.wFormatAndSequenceInfoFlags = uint16_t((params.wFormatAndSequenceInfoFlags & ~3u) | 2);  // 4:2:2
    EXPECT_EQ(decode(0, 500), 1u);
    params.wFormatAndSequenceInfoFlags = uint16_t((params.wFormatAndSequenceInfoFlags & ~3u) | 1);
    params.RefPicSetLtCurr[0] = 16;
    EXPECT_EQ(decode(0, 500), 1u);
    EXPECT_TRUE(videoJobs().empty());
    EXPECT_EQ(hevc->GetModeName(), std::string("DECODE_HEVCMS_VLD_Main \r\n"));
}

// The mend: the device takes a picture once its parameters arrived, so a
// picture without scaling lists or slice control reads none, not the
// released records of the picture before.
TEST_F(HevcDeviceTest, APictureWithoutScalingListsOrSliceControl) {
    open(176, 144);
    params.dwCodingParamToolFlags |= HEVC_TOOL_SCALING_LIST;
    auto run = [&](bool withSlices, bool withLists) {
        setTarget(targets[0]);
        const std::vector<DXVA_Slice_HEVC_Short> slices(1, DXVA_Slice_HEVC_Short{0, 500, 0});
        const std::vector<DXVA_Qmatrix_HEVC> lists(1, scaling);
        std::vector<DecodeBufferDesc> buffers = {{writeBits(500), VPM_BUFFER_BITS, 0, 0, 500},
                                                 {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params}};
        if (withSlices)
            buffers.push_back({const_cast<DXVA_Slice_HEVC_Short*>(slices.data()), VPM_BUFFER_SLCT, 1, 0,
                               uint32_t(sizeof(DXVA_Slice_HEVC_Short))});
        if (withLists)
            buffers.push_back({const_cast<DXVA_Qmatrix_HEVC*>(lists.data()), VPM_BUFFER_IVQM, 1, 0,
                               uint32_t(sizeof(DXVA_Qmatrix_HEVC))});
        return execute(buffers);
    };
    ASSERT_EQ(run(true, true), 0u);
    EXPECT_EQ(run(true, false), 0u) << "no scaling lists loaded";
    EXPECT_EQ(hevc->scalingListBytes[usedSlot], 0u);
    EXPECT_EQ(videoJobs().size(), 2u);
    EXPECT_EQ(run(false, false), 1u) << "no slice: nothing to decode";
    EXPECT_EQ(videoJobs().size(), 2u);
}

TEST_F(HevcDeviceTest, TheChipWithoutADescriptorStillGetsTheCommand) {
    open(176, 144);
    // The engine finds no descriptor where the command points.
    expectStops({"descriptor word 160: not the descriptor's own address"});
    const uint32_t saved = server->pHWMInfo->chipId;
    server->pHWMInfo->chipId = 20;
    const uint32_t status = decode(0, 500);
    server->pHWMInfo->chipId = saved;
    ASSERT_EQ(status, 0u);
    const std::vector<uint32_t> d = words(&hevc->surCmd[usedSlot], HEVC_DESCRIPTOR_DWORDS);
    EXPECT_EQ(d[11], 0u) << "no descriptor written";
    EXPECT_EQ(d[160], 0u);
    EXPECT_EQ(hevc->commandRecord->commandParameterOffset[0], 640u);
    EXPECT_EQ(videoJobs().size(), 1u);
}

TEST_F(HevcDeviceTest, PicturesNarrowerThan128SamplesDecode) {
    open(112, 64);
    ASSERT_EQ(decode(0, 300), 0u);
    EXPECT_EQ(videoJobs().size(), 1u);
}

// ---- A real stream through the device ----

// The default 8x8 scaling lists (intra, then inter), in the up-right
// diagonal scan, the order the standard gives them in.
constexpr uint8_t kDefaultScaling[2][64] = {
    {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17, 18, 21,
     19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29,
     31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115},
    {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
     20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
     28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91},
};

// The default scaling lists as the VA front end hands them: each list in
// raster order, the 4x4 ones and the DC values flat.
DXVA_Qmatrix_HEVC defaultScalingLists() {
    DXVA_Qmatrix_HEVC q;
    memset(&q, 16, sizeof q);
    // Step k of the up-right diagonal scan of an 8x8 block, as its raster
    // position: each diagonal from its lower left end up.
    uint8_t raster[64];
    for (uint32_t k = 0, line = 0; k < 64; ++line)
        for (uint32_t x = 0; x <= line; ++x)
            if (line - x < 8 && x < 8) raster[k++] = uint8_t(8 * (line - x) + x);
    for (uint32_t m = 0; m < 6; ++m)
        for (uint32_t k = 0; k < 64; ++k) {
            q.ucScalingLists1[m][raster[k]] = q.ucScalingLists2[m][raster[k]] = kDefaultScaling[m / 3][k];
            if (m % 3 == 0) q.ucScalingLists3[m / 3][raster[k]] = kDefaultScaling[m / 3][k];
        }
    return q;
}

// What a front end reads of an HEVC stream's parameter sets and slice
// headers to fill the picture parameters: one slice a picture, the
// short-term sets in the slice headers, no long-term pictures, tiles or
// scaling lists (what the stream of the test uses; anything else fails the
// test).
struct HevcSequenceSet {
    uint32_t width = 0, height = 0, log2PocLsb = 0, maxDecMinus1 = 0, reorder = 0;
    uint32_t minCbMinus3 = 0, diffCb = 0, minTbMinus2 = 0, diffTb = 0, depthInter = 0, depthIntra = 0;
    bool scaling = false, amp = false, sao = false, temporalMvp = false, strongIntra = false;
};
struct HevcPictureSet {
    bool dependent = false, outputFlag = false, signHiding = false, cabacInit = false, constrained = false;
    bool transformSkip = false, cuQpDelta = false, chromaQpOffsets = false, weighted = false, weightedBi = false;
    bool bypass = false, wavefronts = false, acrossSlices = false, override = false, deblockingOff = false;
    bool listsModification = false, headerExtension = false;
    uint32_t extraBits = 0, l0 = 0, l1 = 0, qpDeltaDepth = 0, mergeLevelMinus2 = 0;
    int32_t qp = 0, cb = 0, cr = 0, beta = 0, tc = 0;
};
struct HevcSliceHeader {
    uint32_t nalType = 0, type = 0, pocLsb = 0;
    std::vector<int32_t> before, after, follow;  // the set's order-count deltas
};

HevcSequenceSet readHevcSequenceSet(vpmtest::StreamBits b) {
    HevcSequenceSet s;
    b.u(4);
    const uint32_t subLayers = b.u(3);
    EXPECT_EQ(subLayers, 0u) << "sub-layers";
    b.u(1);
    b.u(96);  // profile, tier and level of the one layer
    b.ue();   // sps_seq_parameter_set_id
    EXPECT_EQ(b.ue(), 1u) << "4:2:0";
    s.width = b.ue();
    s.height = b.ue();
    EXPECT_FALSE(b.flag()) << "a conformance window";
    EXPECT_EQ(b.ue(), 0u) << "8-bit luma";
    EXPECT_EQ(b.ue(), 0u) << "8-bit chroma";
    s.log2PocLsb = b.ue() + 4;
    b.flag();  // sps_sub_layer_ordering_info_present_flag
    s.maxDecMinus1 = b.ue();
    s.reorder = b.ue();
    b.ue();  // sps_max_latency_increase_plus1
    s.minCbMinus3 = b.ue();
    s.diffCb = b.ue();
    s.minTbMinus2 = b.ue();
    s.diffTb = b.ue();
    s.depthInter = b.ue();
    s.depthIntra = b.ue();
    s.scaling = b.flag();
    if (s.scaling) {
        EXPECT_FALSE(b.flag()) << "scaling lists of the sequence's own";
    }
    s.amp = b.flag();
    s.sao = b.flag();
    EXPECT_FALSE(b.flag()) << "PCM";
    EXPECT_EQ(b.ue(), 0u) << "short-term sets of the sequence";
    EXPECT_FALSE(b.flag()) << "long-term pictures";
    s.temporalMvp = b.flag();
    s.strongIntra = b.flag();
    EXPECT_FALSE(b.over);
    return s;
}

HevcPictureSet readHevcPictureSet(vpmtest::StreamBits b) {
    HevcPictureSet p;
    b.ue();  // pps_pic_parameter_set_id
    b.ue();  // pps_seq_parameter_set_id
    p.dependent = b.flag();
    p.outputFlag = b.flag();
    p.extraBits = b.u(3);
    p.signHiding = b.flag();
    p.cabacInit = b.flag();
    p.l0 = b.ue();
    p.l1 = b.ue();
    p.qp = b.se();
    p.constrained = b.flag();
    p.transformSkip = b.flag();
    p.cuQpDelta = b.flag();
    if (p.cuQpDelta) p.qpDeltaDepth = b.ue();
    p.cb = b.se();
    p.cr = b.se();
    p.chromaQpOffsets = b.flag();
    p.weighted = b.flag();
    p.weightedBi = b.flag();
    p.bypass = b.flag();
    EXPECT_FALSE(b.flag()) << "tiles";
    p.wavefronts = b.flag();
    p.acrossSlices = b.flag();
    if (b.flag()) {  // deblocking_filter_control_present_flag
        p.override = b.flag();
        p.deblockingOff = b.flag();
        if (!p.deblockingOff) {
            p.beta = b.se();
            p.tc = b.se();
        }
    }
    EXPECT_FALSE(b.flag()) << "scaling lists of the picture set";
    p.listsModification = b.flag();
    p.mergeLevelMinus2 = b.ue();
    p.headerExtension = b.flag();
    EXPECT_FALSE(b.over);
    return p;
}

HevcSliceHeader readHevcSliceHeader(const uint8_t* nal, size_t bytes, const HevcSequenceSet& sps,
                                    const HevcPictureSet& pps) {
    HevcSliceHeader h;
    h.nalType = (nal[0] >> 1) & 63;
    vpmtest::StreamBits b(nal + 2, bytes - 2, true);
    EXPECT_TRUE(b.flag()) << "more than one slice a picture";
    if (h.nalType >= 16 && h.nalType <= 23) b.flag();  // no_output_of_prior_pics_flag
    b.ue();                                            // slice_pic_parameter_set_id
    b.u(pps.extraBits);
    h.type = b.ue();
    if (pps.outputFlag) b.flag();
    if (h.nalType == 19 || h.nalType == 20) return h;  // an IDR picture: no references
    h.pocLsb = b.u(sps.log2PocLsb);
    EXPECT_FALSE(b.flag()) << "a set of the sequence";
    // The slice's own set (the first: not predicted from another).
    const uint32_t negative = b.ue(), positive = b.ue();
    int32_t poc = 0;
    for (uint32_t i = 0; i < negative; ++i) {
        poc -= int32_t(b.ue()) + 1;
        (b.flag() ? h.before : h.follow).push_back(poc);
    }
    poc = 0;
    for (uint32_t i = 0; i < positive; ++i) {
        poc += int32_t(b.ue()) + 1;
        (b.flag() ? h.after : h.follow).push_back(poc);
    }
    EXPECT_FALSE(b.over);
    return h;
}

// The stream's pictures through the device as the VA front end hands them
// (the slice NAL units with their start codes; the decoded pictures the
// picture's set names, in the reference slots), each read back from its
// surface: the MD5s in output order.
class HevcStreamTest : public HevcDeviceTest {
protected:
    struct Decoded {
        uint32_t target;
        int32_t poc;
    };

    // With `lead`, each picture's slice lies behind that many bytes of
    // 0x5A in the bitstream buffer.
    std::vector<std::string> decodeStream(const std::string& name, uint32_t lead = 0) {
        const std::vector<uint8_t> stream = vpmtest::readStream(name);
        HevcSequenceSet sps;
        HevcPictureSet pps;
        std::vector<Decoded> dpb;
        std::vector<std::pair<int32_t, std::string>> pictures;
        int32_t prevTid0 = 0;
        bool created = false;
        for (const vpmtest::StreamUnit& u : vpmtest::streamUnits(stream)) {
            const uint8_t* nal = u.payload(stream);
            const uint32_t type = (nal[0] >> 1) & 63;
            vpmtest::StreamBits bits(nal + 2, u.payloadBytes() - 2, true);
            if (type == 33) sps = readHevcSequenceSet(bits);
            if (type == 34) pps = readHevcPictureSet(bits);
            if (type > 21) continue;
            if (!created) {
                create(kHevcMode, sps.width, sps.height, 40, sps.maxDecMinus1 + 2, kTargets);
                if (HasFatalFailure()) return {};
                created = true;
            }
            const HevcSliceHeader h = readHevcSliceHeader(nal, u.payloadBytes(), sps, pps);
            const bool idr = h.nalType == 19 || h.nalType == 20, irap = h.nalType >= 16 && h.nalType <= 23;
            // The order count: an IDR picture's is 0; the others' msb from
            // the last picture of temporal layer 0.
            int32_t poc = 0;
            if (!idr) {
                const int32_t max = 1 << sps.log2PocLsb, lsb = int32_t(h.pocLsb);
                const int32_t prevLsb = prevTid0 & (max - 1), prevMsb = prevTid0 - prevLsb;
                int32_t msb = prevMsb;
                if (lsb < prevLsb && prevLsb - lsb >= max / 2)
                    msb += max;
                else if (lsb > prevLsb && lsb - prevLsb > max / 2)
                    msb -= max;
                poc = msb + lsb;
            }
            // Sub-layer non-reference pictures (the even types below 16)
            // leave the msb's anchor alone.
            if (h.nalType >= 16 || h.nalType % 2) prevTid0 = poc;

            // The pictures the set keeps; the others leave their surfaces.
            std::vector<Decoded> kept;
            auto listed = [&](const std::vector<int32_t>& deltas, int32_t p) {
                return std::find(deltas.begin(), deltas.end(), p - poc) != deltas.end();
            };
            for (const Decoded& d : dpb)
                if (listed(h.before, d.poc) || listed(h.after, d.poc) || listed(h.follow, d.poc)) kept.push_back(d);
            dpb = kept;
            uint32_t t = 0;
            while (std::any_of(dpb.begin(), dpb.end(), [&](const Decoded& d) { return d.target == t; })) ++t;
            EXPECT_LT(t, targets.size());
            if (t >= targets.size()) return {};

            fill(sps, pps, h, idr, irap, poc);
            references.clear();
            uint32_t counts[3] = {};
            for (uint32_t n = 0; n < dpb.size(); ++n) {
                params.RefPicList[n] = 0;
                params.PicOrderCntValList[n] = dpb[n].poc;
                references.push_back(targets[dpb[n].target]);
                if (listed(h.before, dpb[n].poc)) params.RefPicSetStCurrBefore[counts[0]++] = uint8_t(n);
                if (listed(h.after, dpb[n].poc)) params.RefPicSetStCurrAfter[counts[1]++] = uint8_t(n);
            }
            params.ucNumDeltaPocsOfRefRpsIdx = uint8_t(dpb.size());

            setTarget(targets[t]);
            for (uint32_t k = 0; k < references.size(); ++k) setTarget(references[k], reference(k));
            std::vector<uint8_t> bytes(lead, 0x5A);
            bytes.insert(bytes.end(), stream.begin() + long(u.at), stream.begin() + long(u.at + u.bytes));
            slice = {lead, uint32_t(u.bytes), 0};
            EXPECT_EQ(execute({
                          {writeBits(bytes), VPM_BUFFER_BITS, 0, 0, uint32_t(bytes.size())},
                          {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
                          {&slice, VPM_BUFFER_SLCT, 1, 0, sizeof slice},
                          {&scaling, VPM_BUFFER_IVQM, 1, 0, sizeof scaling},
                      }),
                      0u);
            pictures.emplace_back(poc, pictureMd5(t, sps.width, sps.height, sps.width, sps.height));
            dpb.push_back({t, poc});
        }
        std::stable_sort(pictures.begin(), pictures.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (const auto& p : pictures) out.push_back(p.second);
        return out;
    }

    // The picture parameters as the VA front end fills them.
    void fill(const HevcSequenceSet& sps, const HevcPictureSet& pps, const HevcSliceHeader& h, bool idr, bool irap,
              int32_t poc) {
        params = {};
        memset(params.RefPicList, 0xFF, sizeof params.RefPicList);
        memset(params.RefPicSetStCurrBefore, 0xFF, sizeof params.RefPicSetStCurrBefore);
        memset(params.RefPicSetStCurrAfter, 0xFF, sizeof params.RefPicSetStCurrAfter);
        memset(params.RefPicSetLtCurr, 0xFF, sizeof params.RefPicSetLtCurr);
        const uint32_t minCb = 1u << (sps.minCbMinus3 + 3);
        params.PicWidthInMinCbsY = uint16_t((sps.width + minCb - 1) / minCb);
        params.PicHeightInMinCbsY = uint16_t((sps.height + minCb - 1) / minCb);
        params.wFormatAndSequenceInfoFlags = uint16_t(1u | (sps.log2PocLsb - 4) << HEVC_FMT_LOG2_MAX_POC_LSB_SHIFT |
                                                      (sps.reorder == 0 ? uint32_t(HEVC_FMT_NO_PIC_REORDERING) : 0u) |
                                                      (h.type != 0 ? uint32_t(HEVC_FMT_NO_BI_PRED) : 0u));
        params.sps_max_dec_pic_buffering_minus1 = uint8_t(sps.maxDecMinus1);
        params.log2_min_luma_coding_block_size_minus3 = uint8_t(sps.minCbMinus3);
        params.log2_diff_max_min_luma_coding_block_size = uint8_t(sps.diffCb);
        params.log2_min_transform_block_size_minus2 = uint8_t(sps.minTbMinus2);
        params.log2_diff_max_min_transform_block_size = uint8_t(sps.diffTb);
        params.max_transform_hierarchy_depth_inter = uint8_t(sps.depthInter);
        params.max_transform_hierarchy_depth_intra = uint8_t(sps.depthIntra);
        params.num_ref_idx_l0_default_active_minus1 = uint8_t(pps.l0);
        params.num_ref_idx_l1_default_active_minus1 = uint8_t(pps.l1);
        params.init_qp_minus26 = int8_t(pps.qp);
        // No PCM: its depths and sizes as the VA front end writes them then.
        params.dwCodingParamToolFlags = (sps.scaling ? uint32_t(HEVC_TOOL_SCALING_LIST) : 0u) |
                                        7u << HEVC_TOOL_PCM_DEPTH_LUMA_SHIFT | 7u << HEVC_TOOL_PCM_DEPTH_CHROMA_SHIFT |
                                        2u << HEVC_TOOL_PCM_SIZE_DIFF_SHIFT |
                                        pps.extraBits << HEVC_TOOL_EXTRA_SLICE_HEADER_BITS_SHIFT;
        const std::pair<bool, uint32_t> tools[] = {
            {sps.amp, HEVC_TOOL_AMP},
            {sps.sao, HEVC_TOOL_SAO},
            {sps.temporalMvp, HEVC_TOOL_TEMPORAL_MVP},
            {sps.strongIntra, HEVC_TOOL_STRONG_INTRA_SMOOTHING},
            {pps.dependent, HEVC_TOOL_DEPENDENT_SLICES},
            {pps.outputFlag, HEVC_TOOL_OUTPUT_FLAG_PRESENT},
            {pps.signHiding, HEVC_TOOL_SIGN_DATA_HIDING},
            {pps.cabacInit, HEVC_TOOL_CABAC_INIT_PRESENT},
        };
        for (const auto& f : tools)
            if (f.first) params.dwCodingParamToolFlags |= f.second;
        const std::pair<bool, uint32_t> flags[] = {
            {pps.constrained, HEVC_PIC_CONSTRAINED_INTRA_PRED},
            {pps.transformSkip, HEVC_PIC_TRANSFORM_SKIP},
            {pps.cuQpDelta, HEVC_PIC_CU_QP_DELTA},
            {pps.chromaQpOffsets, HEVC_PIC_SLICE_CHROMA_QP_OFFSETS},
            {pps.weighted, HEVC_PIC_WEIGHTED_PRED},
            {pps.weightedBi, HEVC_PIC_WEIGHTED_BIPRED},
            {pps.bypass, HEVC_PIC_TRANSQUANT_BYPASS},
            {pps.wavefronts, HEVC_PIC_ENTROPY_CODING_SYNC},
            {pps.acrossSlices, HEVC_PIC_LOOP_FILTER_ACROSS_SLICES},
            {pps.override, HEVC_PIC_DEBLOCKING_OVERRIDE},
            {pps.deblockingOff, HEVC_PIC_DEBLOCKING_DISABLED},
            {pps.listsModification, HEVC_PIC_LISTS_MODIFICATION},
            {pps.headerExtension, HEVC_PIC_SLICE_HEADER_EXTENSION},
            {irap, HEVC_PIC_IRAP},
            {idr, HEVC_PIC_IDR},
            {h.type == 2, HEVC_PIC_INTRA},
        };
        for (const auto& f : flags)
            if (f.first) params.dwCodingSettingPicturePropertyFlags |= f.second;
        params.pps_cb_qp_offset = int8_t(pps.cb);
        params.pps_cr_qp_offset = int8_t(pps.cr);
        params.diff_cu_qp_delta_depth = uint8_t(pps.qpDeltaDepth);
        params.pps_beta_offset_div2 = int8_t(pps.beta);
        params.pps_tc_offset_div2 = int8_t(pps.tc);
        params.log2_parallel_merge_level_minus2 = uint8_t(pps.mergeLevelMinus2);
        params.CurrPicOrderCntVal = poc;
        if (sps.scaling)
            scaling = defaultScalingLists();
        else
            memset(&scaling, 16, sizeof scaling);
    }
};

class HevcStreams : public HevcStreamTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HevcStreams, PicturesEqualTheSoftwareDecode) {
    const std::vector<std::string> md5s = decodeStream(GetParam());
    EXPECT_EQ(md5s, vpmtest::softwareDecodeMd5s(GetParam()));
    EXPECT_EQ(videoJobs().size(), md5s.size()) << "one job a picture";
}

// Main: P pictures of two references; B pictures between them; the default
// scaling lists.
INSTANTIATE_TEST_SUITE_P(Main, HevcStreams,
                         ::testing::Values("hevc_main_p.hevc", "hevc_main_b.hevc", "hevc_main_scaling.hevc"));

// The device fetches the whole bitstream buffer and names the slices' first
// byte in the descriptor: slices behind other bytes decode as well.
TEST_F(HevcStreamTest, SlicesBehindOtherBytesOfTheBuffer) {
    const std::vector<std::string> md5s = decodeStream("hevc_main_p.hevc", 24);
    EXPECT_EQ(md5s, vpmtest::softwareDecodeMd5s("hevc_main_p.hevc"));
    EXPECT_EQ(hevc->commandRecord->commandOffset[0], 0u) << "the fetch starts at the buffer's start";
}

}  // namespace
