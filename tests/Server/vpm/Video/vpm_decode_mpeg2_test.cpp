// The MPEG-2 decode device on the simulated GPU: pictures handed over as
// the VA front end hands them (picture parameters, matrices and slice
// entries in CPU memory, the bitstream in the device's ring buffer), the
// parameter block and slice blocks written into the slot's SurCmd, and the
// jobs the simulated GPU receives: one job of kind 0 per picture, none for
// a picture the device refuses or drops. The IDCT/MC device gets its
// macroblock and residual buffers the same way.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_mpeg2.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "decode_device_fixture.h"
#include "core/server/server_v7q.h"
#include "stream_fixture.h"

namespace {

constexpr VPM_GUID kMpeg2Mode = {0xee27417f, 0x5e28, 0x4e65, {0xbe, 0xea, 0x1d, 0x26, 0xb5, 0x08, 0xad, 0xc9}};

// ---- What the blocks derive from the picture parameters ----

DXVA_PictureParameters picture(uint16_t widthMbMinus1, uint16_t heightMbMinus1, uint8_t structure) {
    DXVA_PictureParameters p{};
    p.wPicWidthInMBminus1 = widthMbMinus1;
    p.wPicHeightInMBminus1 = heightMbMinus1;
    p.bPicStructure = structure;
    p.bPicIntra = 1;
    p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = 0xFFFF;
    p.wBitstreamFcodes = 0xFFFF;
    return p;
}

TEST(Mpeg2Blocks, FieldRowsOfFieldPicturesFromFieldOrFrameHeights) {
    struct Case {
        uint8_t structure;
        uint16_t heightMinus1;
        uint32_t deviceHeight, rows;
    };
    const Case cases[] = {
        {3, 29, 480, 30},    // a frame
        {1, 14, 480, 15},    // a field given the field's height
        {2, 29, 480, 15},    // a field given the frame's height
        {1, 0, 480, 65536},  // half of one row: minus one kept in 16 bits
        {3, 35, 576, 36},
    };
    for (const Case& c : cases) {
        const Mpeg2PictureInfo info = vpmi9_Mpeg2PictureInfo(picture(44, c.heightMinus1, c.structure), c.deviceHeight);
        EXPECT_EQ(info.fieldRows, c.rows) << int(c.structure) << " " << c.heightMinus1;
        EXPECT_EQ(info.widthMb, 45u);
    }
}

TEST(Mpeg2Blocks, PictureKindsAndThePictureWord) {
    DXVA_PictureParameters p = picture(44, 14, 2);
    p.bPicIntra = 0;
    p.bSecondField = 1;
    p.wBitstreamFcodes = 0x21FF;
    // intra_dc_precision 2, top_field_first, frame_pred_frame_dct,
    // concealment vectors, q_scale_type, intra_vlc_format.
    p.wBitstreamPCEelements = 2u << 14 | 1u << 11 | 1u << 10 | 1u << 9 | 1u << 8 | 1u << 7;
    const Mpeg2PictureInfo info = vpmi9_Mpeg2PictureInfo(p, 480);
    EXPECT_EQ(info.kind, 2u);
    EXPECT_TRUE(info.pSecondField) << "a P second field";
    EXPECT_EQ(vpmi9_Mpeg2PictureWord(p, info),
              2u               // kind: forward
                  | 2u << 2    // bottom field
                  | 1u << 5    // q_scale_type
                  | 1u << 6    // frame_pred_frame_dct
                  | 2u << 7    // intra_dc_precision
                  | 1u << 9    // concealment_motion_vectors
                  | 1u << 10   // intra_vlc_format
                  | 1u << 11   // P second field
                  | 1u << 12   // bottom field
                  | 1u << 13   // second field
                  | 1u << 15   // top_field_first
                  | 2u << 16   // f_code[0][0]
                  | 1u << 20   // f_code[0][1]
                  | 15u << 24  // f_code[1][0]
                  | 15u << 28  // f_code[1][1]
    );
    p.bPicBackwardPrediction = 1;
    EXPECT_EQ(vpmi9_Mpeg2PictureInfo(p, 480).kind, 3u);
    EXPECT_FALSE(vpmi9_Mpeg2PictureInfo(p, 480).pSecondField) << "a B field predicts from other pictures";
    // 176 field rows or more set bit 4.
    const DXVA_PictureParameters tall = picture(119, 175, 3);
    EXPECT_EQ(vpmi9_Mpeg2PictureWord(tall, vpmi9_Mpeg2PictureInfo(tall, 2816)) & 0x1Fu, 1u | 3u << 2 | 1u << 4);
}

TEST(Mpeg2Blocks, CommandSpaceGrowthAndSliceCounts) {
    struct Case {
        uint32_t current, slices, grown;
    };
    const Case cases[] = {{200, 198, 200}, {200, 199, 400}, {400, 900, 903}, {400, 398, 400}, {400, 500, 800}};
    for (const Case& c : cases) EXPECT_EQ(vpmi9_Mpeg2CommandKB(c.current, c.slices), c.grown) << c.slices;

    DXVA_SliceInfo s[3] = {};
    s[1].wHorizontalPosition = 10;
    s[2].wVerticalPosition = 1;
    vpmi9_Mpeg2FillSliceCounts(s, 3, 45);
    EXPECT_EQ(uint32_t(s[0].wNumberMBsInSlice), 10u);
    EXPECT_EQ(uint32_t(s[1].wNumberMBsInSlice), 35u);
    EXPECT_EQ(uint32_t(s[2].wNumberMBsInSlice), 45u);
}

TEST(Mpeg2Blocks, CheckRejectsOutOfRangeValuesWithTheirMessage) {
    const VpmPictureLimits limits{720, 480, 720, 480, 1, 1, 1, false};
    struct Case {
        const char* what;
        void (*change)(DXVA_PictureParameters&);
        const char* message;
    };
    const Case cases[] = {
        {"too narrow", [](DXVA_PictureParameters& p) { p.wPicWidthInMBminus1 = 30; },
         "Picture parameter PicWidthInMB value :31 is out of range, it should be in the range 32,45\n"},
        {"too wide", [](DXVA_PictureParameters& p) { p.wPicWidthInMBminus1 = 45; },
         "Picture parameter PicWidthInMB value :46 is out of range, it should be in the range 32,45\n"},
        {"a field counts twice", [](DXVA_PictureParameters& p) { p.bPicStructure = 1; },
         "Picture parameter PicHeightInMB value :60 is out of range, it should be in the range 16,30\n"},
        {"target index", [](DXVA_PictureParameters& p) { p.wDecodedPictureIndex = 1; },
         "Picture parameter pPicParam->wDecodedPictureIndex value :1 is out of range, it should be in the range < 0\n"},
        {"forward index", [](DXVA_PictureParameters& p) { p.wForwardRefPictureIndex = 3; },
         "Picture parameter pPicParam->wForwardRefPictureIndex value :3 is out of range, it should be in the range "
         "< 0\n"},
        {"backward index", [](DXVA_PictureParameters& p) { p.wBackwardRefPictureIndex = 1; },
         "Picture parameter pPicParam->wBackwardRefPictureIndex value :1 is out of range, it should be in the range "
         "< 0\n"},
        {"structure", [](DXVA_PictureParameters& p) { p.bPicStructure = 0; },
         "Picture parameter pPicParam->bPicStructure value :0 is out of range, it should be in the range 1,3\n"},
        {"second field", [](DXVA_PictureParameters& p) { p.bSecondField = 2; },
         "Picture parameter pPicParam->bSecondField value :2 is out of range, it should be in the range < 1\n"},
        {"intra", [](DXVA_PictureParameters& p) { p.bPicIntra = 2; },
         "Picture parameter pPicParam->bPicIntra value :2 is out of range, it should be in the range < 1\n"},
        {"backward", [](DXVA_PictureParameters& p) { p.bPicBackwardPrediction = 3; },
         "Picture parameter pPicParam->bPicBackwardPrediction value :3 is out of range, it should be in the range "
         "< 1\n"},
        {"scan", [](DXVA_PictureParameters& p) { p.bPicScanMethod = 2; },
         "Picture parameter pPicParam->bPicScanMethod value :2 is out of range, it should be in the range < 1\n"},
        {"f_code[1][1] 0", [](DXVA_PictureParameters& p) { p.wBitstreamFcodes = 0xFFF0; },
         "Picture parameter (pPicParam->wBitstreamFcodes & 0x000f) value :0 is out of range, it should be in the "
         "range 1,9\n"},
        {"f_code[1][0] 10", [](DXVA_PictureParameters& p) { p.wBitstreamFcodes = 0xFFAF; },
         "Picture parameter ((pPicParam->wBitstreamFcodes & 0x00f0) >> 4) value :10 is out of range, it should be "
         "in the range 1,9\n"},
        {"f_code[0][1] 14", [](DXVA_PictureParameters& p) { p.wBitstreamFcodes = 0xFEFF; },
         "Picture parameter ((pPicParam->wBitstreamFcodes & 0x0f00) >> 8) value :14 is out of range, it should be "
         "in the range 1,9\n"},
        {"f_code[0][0] 0", [](DXVA_PictureParameters& p) { p.wBitstreamFcodes = 0x0FFF; },
         "Picture parameter ((pPicParam->wBitstreamFcodes & 0xf000) >> 12) value :0 is out of range, it should be "
         "in the range 1,9\n"},
    };
    for (const Case& c : cases) {
        DXVA_PictureParameters p = picture(44, 29, 3);
        c.change(p);
        const VpmParameterReject r = vpmi9_Mpeg2CheckPictureParameters(p, limits);
        ASSERT_TRUE(r.rejected) << c.what;
        char text[256];
        vpmi9_FormatParameterReject(r, text, sizeof text);
        EXPECT_EQ(std::string(text), c.message) << c.what;
    }
    // Accepted neighbours: both width bounds, f_codes 1, 9 and 15, a field
    // picture of field height, references that are there.
    for (uint16_t w : {31, 44}) EXPECT_FALSE(vpmi9_Mpeg2CheckPictureParameters(picture(w, 29, 3), limits).rejected);
    DXVA_PictureParameters p = picture(44, 14, 2);
    p.wBitstreamFcodes = 0x19F1;
    p.wForwardRefPictureIndex = p.wBackwardRefPictureIndex = 0;
    EXPECT_FALSE(vpmi9_Mpeg2CheckPictureParameters(p, limits).rejected);
    // The register-script path skips the size checks.
    VpmPictureLimits script = limits;
    script.scriptDriven = true;
    EXPECT_FALSE(vpmi9_Mpeg2CheckPictureParameters(picture(99, 99, 3), script).rejected);
}

// ---- The device on the simulated GPU ----

class Mpeg2DeviceTest : public vpmtest::DecodeDeviceTest<CIL2DecodeDevice_MPEG2, DXVA_PictureParameters, DXVA_SliceInfo,
                                                         DXVA_QmatrixData> {
protected:
    // A device of the size, three render targets, an intra frame picture
    // with three slices at (0, 0), (10, 0) and (0, 1) without counts, and
    // loaded matrices.
    void open(uint32_t width, uint32_t height) {
        create(kMpeg2Mode, width, height, 3);
        if (HasFatalFailure()) return;
        // These pictures are the device's words over a bitstream of 0x5A
        // bytes: the engine reads the words and stops at the first slice.
        allowStops({"picture word 4: the first slice does not start with a slice start code"});
        params = picture(uint16_t((width + 15) / 16 - 1), uint16_t((height + 15) / 16 - 1), 3);
        slices.assign(3, DXVA_SliceInfo{});
        slices[1].wHorizontalPosition = 10;
        slices[1].dwSliceDataLocation = 100;
        slices[2].wVerticalPosition = 1;
        slices[2].dwSliceDataLocation = 200;
        matrices = {};
        matrices.bNewQmatrix[0] = matrices.bNewQmatrix[1] = 1;
        for (uint16_t k = 0; k < 64; ++k) {
            matrices.Qmatrix[0][k] = uint16_t(k + 1);
            matrices.Qmatrix[1][k] = uint16_t(100 + k);
        }
    }

public:
    CIL2DecodeDevice_MPEG2*& mpeg2 = dev;
};

TEST_F(Mpeg2DeviceTest, IntraPictureParameterBlockSliceBlocksAndCommand) {
    open(720, 480);
    slices[0].bStartCodeBitOffset = 8 * 4 + 3;  // byte 4, bit 3
    ASSERT_EQ(decode(0, 1000), 0u);
    const VCPCommandRecord* r = mpeg2->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_MPEG2);
    ASSERT_EQ(r->commandCount, 1u);
    EXPECT_EQ(r->commandOffset[0], 0u);
    EXPECT_EQ(r->commandSize[0], 1001u);
    EXPECT_EQ(r->commandParameterOffset[0], 0u);
    EXPECT_EQ(r->commandTimeout[0], 100000000u);
    EXPECT_EQ(r->parameterAllocation, &mpeg2->surCmd[usedSlot]);
    EXPECT_EQ(r->renderTargetAllocation, pictureOf(0));
    EXPECT_EQ(r->syncAllocation, pictureOf(0));
    EXPECT_EQ(r->syncAccess, 2u);
    EXPECT_EQ(r->pictureStructureKind, 0u);
    EXPECT_EQ(r->codecWord2, 0u) << "not the second field of the last picture";

    const uint32_t fence = mpeg2->fenceBase - 2;  // the value the picture started from
    const std::vector<uint32_t> d = words(&mpeg2->surCmd[usedSlot], 512 + 3 * 256);
    EXPECT_EQ(d[0], 3u);                                                 // slices
    EXPECT_EQ(d[1], 1001u << 8 | 3u);                                    // fetch size, bit offset
    EXPECT_EQ(pair(d, 2), addressOf(&mpeg2->surCmd[usedSlot], 1024));    // the VLD table
    EXPECT_EQ(pair(d, 4), addressOf(&bitstream->rm.pAllocation[0], 4));  // slice 0's first byte
    EXPECT_EQ(d[6], 0x8C000001u | (mpeg2->queueIds[1] & 31) << 7);       // semaphore signal
    EXPECT_EQ(d[7], (fence + 1) & 0xFFFF);
    for (uint32_t k = 8; k < 12; ++k) EXPECT_EQ(d[k], 0u) << k;
    EXPECT_EQ(pair(d, 14), addressOf(pictureOf(0), 0));  // the target
    EXPECT_EQ(d[16] & 0x7DFFFFFFu, 0x01D90002u | (targets[0]->rm.HwCompressFormat ? 1u << 31 : 0));
    EXPECT_EQ(d[20], 0u) << "no reference";
    EXPECT_EQ(d[22], 0u);
    EXPECT_EQ(memcmp(&d[256], kMpeg2VldTable, 128), 0);

    const uint32_t counts[3] = {10, 35, 45}, addresses[3] = {0, 10, 45};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t* b = &d[512 + 256 * i];
        const uint32_t a = addresses[i];
        EXPECT_EQ(b[0], 0u);
        EXPECT_EQ(b[1], a | counts[i] << 16) << i;
        EXPECT_EQ(b[3], 1u | 3u << 2 | 0xFFFFu << 16) << "intra frame, f_codes 15";
        EXPECT_EQ(b[4], a << 4);
        EXPECT_EQ(b[5], a * 1536);
        EXPECT_EQ(b[6], 45u * 30);
        EXPECT_EQ(b[7], 3u - i);
        EXPECT_EQ(b[9], 3u << 28 | 1u << 4);
        EXPECT_EQ(b[12], (45u * 16 - 1) | (480u - 1) << 12);
        EXPECT_EQ(b[14], 1u | 2u | (i == 0 ? 4u : 0u) | 44u << 8 | uint32_t(slices[i].wVerticalPosition) << 16 |
                             uint32_t(slices[i].wHorizontalPosition) << 24)
            << i;
        EXPECT_EQ(b[15] & 0x7DFFFFFFu, 0x01D90002u);
        // The matrices in raster order: raster position 8 is scan step 2.
        const auto* bytes = reinterpret_cast<const uint8_t*>(b);
        EXPECT_EQ(bytes[64], 1u);
        EXPECT_EQ(bytes[64 + 8], 3u);
        EXPECT_EQ(bytes[64 + 63], 64u);
        EXPECT_EQ(bytes[128 + 1], 101u);
        EXPECT_EQ(bytes[128 + 8], 102u);
    }
    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].engine, 7u);
}

TEST_F(Mpeg2DeviceTest, ReferencesOfPAndBPicturesAndOfASecondField) {
    open(720, 480);
    ASSERT_EQ(decode(0, 500), 0u);
    params.bPicIntra = 0;
    params.wBitstreamFcodes = 0x11FF;
    ASSERT_EQ(decode(1, 500, 0), 0u);  // P: forward only, both slots name it
    std::vector<uint32_t> d = words(&mpeg2->surCmd[usedSlot], 24);
    EXPECT_EQ(pair(d, 20), addressOf(pictureOf(0), 0));
    EXPECT_EQ(pair(d, 22), addressOf(pictureOf(0), 0));
    params.bPicBackwardPrediction = 1;
    params.wBitstreamFcodes = 0x1111;
    ASSERT_EQ(decode(2, 500, 0, 1), 0u);  // B: forward then backward
    d = words(&mpeg2->surCmd[usedSlot], 24);
    EXPECT_EQ(pair(d, 20), addressOf(pictureOf(0), 0));
    EXPECT_EQ(pair(d, 22), addressOf(pictureOf(1), 0));
    // A P second field: the second reference is its own first field.
    params.bPicBackwardPrediction = 0;
    params.wBitstreamFcodes = 0x11FF;
    params.bPicStructure = 2;
    params.bSecondField = 1;
    params.wPicHeightInMBminus1 = 14;
    ASSERT_EQ(decode(2, 500, 0), 0u);
    d = words(&mpeg2->surCmd[usedSlot], 512 + 256);
    EXPECT_EQ(pair(d, 20), addressOf(pictureOf(0), 0));
    EXPECT_EQ(pair(d, 22), addressOf(pictureOf(2), 0));
    EXPECT_EQ(d[512 + 12], (45u * 16 - 1) | (15u * 32 - 1) << 12) << "field rows doubled";
    EXPECT_EQ(videoJobs().size(), 4u);
    // The next field into the same target follows a field: the record says so.
    params.bSecondField = 0;
    ASSERT_EQ(decode(2, 500, 0), 0u);
    EXPECT_EQ(mpeg2->commandRecord->codecWord2, 1u);
}

TEST_F(Mpeg2DeviceTest, MatricesAreRewrittenOnlyWhenTheyChange) {
    open(720, 480);
    ASSERT_EQ(decode(0, 500), 0u);
    EXPECT_EQ(memcmp(&mpeg2->cachedQmatrix, &matrices, sizeof matrices), 0);
    EXPECT_EQ(mpeg2->cachedMatrixBlock[8], 3u);
    // The same record reuses the cached block: a poisoned cache shows it.
    mpeg2->cachedMatrixBlock[0] = 0xEE;
    ASSERT_EQ(decode(0, 500), 0u);
    std::vector<uint32_t> d = words(&mpeg2->surCmd[usedSlot], 512 + 256);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&d[512])[64], 0xEEu);
    // One changed value rewrites both loaded matrices.
    matrices.Qmatrix[1][0] = 77;
    ASSERT_EQ(decode(0, 500), 0u);
    d = words(&mpeg2->surCmd[usedSlot], 512 + 256);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&d[512])[64], 1u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&d[512])[128], 77u);
    EXPECT_EQ(mpeg2->cachedMatrixBlock[64], 77u);
}

TEST_F(Mpeg2DeviceTest, ManySlicesGrowTheCommandAllocation) {
    open(720, 480);
    slices.assign(199, DXVA_SliceInfo{});
    for (uint32_t i = 0; i < 199; ++i) {
        slices[i].wVerticalPosition = uint16_t(i / 7);
        slices[i].wHorizontalPosition = uint16_t(i % 7 * 6);
    }
    ASSERT_EQ(decode(0, 4000), 0u);
    EXPECT_EQ(mpeg2->surCmdKB[usedSlot], 400u);
    EXPECT_GE(mpeg2->surCmd[usedSlot].desc.size, 400u * 1024);
    const std::vector<uint32_t> d = words(&mpeg2->surCmd[usedSlot], 512 + 199 * 256);
    EXPECT_EQ(d[0], 199u);
    EXPECT_EQ(d[512 + 198 * 256 + 7], 1u) << "the last block";
    EXPECT_EQ(d[512 + 198 * 256 + 1] >> 16, 45u - 12) << "the last slice of a row runs to its end";
    for (uint32_t s = 0; s < VPM_FRAME_SLOTS; ++s)
        if (s != usedSlot) {
            EXPECT_EQ(mpeg2->surCmdKB[s], 200u) << s;
        }
}

TEST_F(Mpeg2DeviceTest, FailedCreationsAndGrowthFailOnlyTheirPicture) {
    open(720, 480);
    // The one-time buffers: the picture fails, the next one creates them.
    simGpuFailCall("qvCreateAllocation", 2, svctest::kInjected);
    EXPECT_NE(decode(0, 500), 0u);
    EXPECT_EQ(mpeg2->buffersCreated, 0u);
    EXPECT_TRUE(videoJobs().empty());
    ASSERT_EQ(decode(0, 500), 0u);
    EXPECT_EQ(mpeg2->buffersCreated, 1u);
    // A growth that fails leaves the slot without its allocation but with
    // the larger size word; the next picture on that slot makes it again.
    const uint32_t slot = mpeg2->frameSlot;
    slices.assign(250, DXVA_SliceInfo{});
    for (uint32_t i = 0; i < 250; ++i) slices[i].wVerticalPosition = uint16_t(i / 10);
    simGpuFailCall("qvCreateAllocation", 1, svctest::kInjected);
    EXPECT_NE(decode(0, 5000), 0u);
    EXPECT_EQ(mpeg2->surCmd[slot].hAllocation, nullptr);
    EXPECT_EQ(mpeg2->surCmdKB[slot], 400u);
    EXPECT_EQ(videoJobs().size(), 1u);
    slices.resize(3);
    for (uint32_t k = 0; k < VPM_FRAME_SLOTS && mpeg2->frameSlot != slot; ++k) ASSERT_EQ(decode(0, 500), 0u);
    ASSERT_EQ(mpeg2->frameSlot, slot);
    ASSERT_EQ(decode(0, 500), 0u);
    EXPECT_NE(mpeg2->surCmd[slot].hAllocation, nullptr);
    EXPECT_GE(mpeg2->surCmd[slot].desc.size, 400u * 1024);
}

TEST_F(Mpeg2DeviceTest, RefusedAndDroppedPicturesSubmitNothing) {
    open(720, 480);
    params.wBitstreamFcodes = 0xF0FF;  // an f_code of 0
    EXPECT_EQ(decode(0, 500), 1u);
    params.wBitstreamFcodes = 0xFFFF;
    // A slice starting past the picture drops it without a message.
    slices[2].wVerticalPosition = 31;
    EXPECT_EQ(decode(0, 500), 0u);
    slices[2].wVerticalPosition = 1;
    // No slice, or a first slice past the bitstream.
    slices.clear();
    slices.push_back(DXVA_SliceInfo{});
    slices[0].dwSliceDataLocation = 500;
    EXPECT_EQ(decode(0, 500), 1u);
    EXPECT_TRUE(videoJobs().empty());
    EXPECT_EQ(mpeg2->GetModeName(), std::string("DXVADDI_ModeMPEG2_VLD \r\n"));
}

TEST_F(Mpeg2DeviceTest, TranslatedParametersNameTheSurfaceIndices) {
    open(720, 480);
    ASSERT_EQ(decode(1, 500), 0u);
    params.wForwardRefPictureIndex = 0;
    params.wBackwardRefPictureIndex = 0xFFFF;
    const auto* t = static_cast<const DXVA_PictureParameters*>(mpeg2->TranslatePictureParameters(&params, 44));
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(&targets[1]->rm, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(uint32_t(t->wDecodedPictureIndex), uint16_t(info->surfaceIndex));
    EXPECT_EQ(uint32_t(t->wBackwardRefPictureIndex), 0xFFFFu);
    EXPECT_EQ(uint32_t(t->wPicWidthInMBminus1), 44u);
}

// The mend: a picture without matrices or slice control reads none, not the
// released records of the picture before.
TEST_F(Mpeg2DeviceTest, APictureWithoutMatricesOrSliceControl) {
    open(720, 480);
    ASSERT_EQ(decodeCarrying(0, 500, true, true), 0u);
    EXPECT_EQ(decodeCarrying(0, 500, true, false), 0u) << "no matrix loaded";
    EXPECT_EQ(videoJobs().size(), 2u);
    EXPECT_EQ(decodeCarrying(0, 500, false, false), 1u) << "no slice: nothing to decode";
    EXPECT_EQ(videoJobs().size(), 2u);
}

// The mend: picture parameters that are not CPU data are none, not the
// released record of the picture before.
TEST_F(Mpeg2DeviceTest, PictureParametersOutsideCpuMemoryAreRefused) {
    open(720, 480);
    setTarget(targets[0]);
    params.wForwardRefPictureIndex = params.wBackwardRefPictureIndex = 0xFFFF;
    auto picture = [&](DecodeBufferDesc record) {
        return execute({{writeBits(500), VPM_BUFFER_BITS, 0, 0, 500},
                        record,
                        {slices.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(slices.size() * sizeof(DXVA_SliceInfo))},
                        {&matrices, VPM_BUFFER_IVQM, 1, 0, sizeof matrices}});
    };
    {
        const std::vector<DXVA_PictureParameters> released(1, params);
        ASSERT_EQ(picture({const_cast<DXVA_PictureParameters*>(released.data()), VPM_BUFFER_PFMT, 1, 0, sizeof params}),
                  0u);
    }
    EXPECT_EQ(picture({writeBits(sizeof params), VPM_BUFFER_PFMT, 0, 0, sizeof params}), 1u);
    EXPECT_EQ(videoJobs().size(), 1u);
}

// The IDCT/MC device: macroblock records and residuals the caller made.
TEST_F(Mpeg2DeviceTest, IdctDeviceBlockAndRefusedLargerInputs) {
    simGpuSetVideoCore(0);
    CIL2DecodeDevice* idct = NewCIL2DecodeDevice(2);
    ASSERT_NE(idct, nullptr);
    VPM_CREATEDECODE_ARG arg{&kMpeg2Mode, 176, 144, nullptr, 4, idct};
    ASSERT_EQ(idct->Create(server, &arg), 0u);
    auto* m = static_cast<CIL2DecodeDevice_MPEG2*>(idct);
    VPM_RESOURCE_V7Q* target = surface(vpmFourCC("NV12"), 176, 144, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1);
    VPM_RESOURCE_V7Q* residual = surface(vpmFourCC("NV12"), 176, 144, VPM_USAGE_RENDER_TARGET);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(residual, nullptr);
    VPM_SET_TARGET_ARG set{idct, target, 0};
    ASSERT_EQ(idct->SetRenderTarget(&set), 0u);
    DXVA_PictureParameters p = picture(10, 8, 3);
    p.wDecodedPictureIndex = 0;
    std::vector<uint8_t> mctl(99 * 16, 0);
    mctl[2] = 1u << 6;  // the first macroblock's alternate scan
    auto run = [&](uint32_t mctlBytes) {
        DecodeBufferDesc buffers[3] = {
            {&p, VPM_BUFFER_PFMT, 1, 0, sizeof p},
            {mctl.data(), VPM_BUFFER_MCTL, 1, 0, mctlBytes},
            {residual, VPM_BUFFER_IDCT, 0, 0, 4096},
        };
        idct->BeginFrame(nullptr);
        DecodeExecuteArgs args{idct, 3, buffers};
        return idct->DecodeExecute(&args);
    };
    ASSERT_EQ(run(uint32_t(mctl.size())), 0u);
    const std::vector<uint32_t> W = [&] {
        std::vector<uint32_t> out(64);
        void* cpu = nullptr;
        m->memMan.GetBuffer(&m->surCmd[0], &cpu, 1, 0, 0);
        if (cpu) memcpy(out.data(), cpu, 256);
        m->memMan.ReleaseBuffer(&m->surCmd[0]);
        return out;
    }();
    EXPECT_EQ(W[0], 0xFFFFFFFFu);
    EXPECT_EQ(pair(W, 2), addressOf(&m->statusAllocation, 0)) << "the status address over W[2..3]";
    EXPECT_EQ(W[4], 0x0C00u);
    EXPECT_EQ(W[5], 3u << 28 | 1u << 11 | 1u << 4) << "frame, scan from the macroblock, intra";
    EXPECT_EQ(W[6], 0x0CA0u);
    EXPECT_EQ(W[7], (11u * 16 - 1) | (9u * 16 - 1) << 12);
    EXPECT_EQ(W[8], 0x0C44u);
    EXPECT_EQ(W[10], 0x0C48u);
    EXPECT_EQ(W[11], 0u);
    EXPECT_EQ(W[12], 0x0CD4u);
    EXPECT_EQ(pair(W, 14), addressOf(&target->rm.pAllocation[0], 0, 72)) << "the target over W[14..15]";
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(W[17 + 2 * k], 0x01010101u) << k;
    EXPECT_EQ(W[48], 0x0D1Cu);
    EXPECT_EQ(W[51], 0x00010001u);
    EXPECT_EQ(pair(W, 56), addressOf(&m->idctCopy, 0, 72)) << "the residual copy over W[56..57]";
    EXPECT_EQ(W[58], 1u);
    EXPECT_EQ(W[59], 0u);
    EXPECT_EQ(W[60], 3u);
    EXPECT_EQ(W[61], 0u);
    EXPECT_EQ(W[62], 0x8C000001u | (m->queueIds[1] & 31) << 7);
    EXPECT_EQ(m->commandRecord->vcpKind, VCP_KIND_MPEG2);
    EXPECT_EQ(m->commandRecord->bitstreamAllocation, nullptr);
    EXPECT_EQ(m->commandRecord->commandSize[0], 0u);
    const size_t jobs = videoJobs().size();
    EXPECT_EQ(jobs, 1u);
    // More macroblock data than the copy holds is refused before any copy.
    mctl.resize(m->mctlCopyBytes + 32);
    EXPECT_EQ(run(uint32_t(mctl.size())), 0x80000003u);
    EXPECT_EQ(videoJobs().size(), jobs);
    // The mend: a picture without macroblock control copies none, not the
    // released records of the picture before.
    mctl.resize(99 * 16);
    ASSERT_EQ(run(uint32_t(mctl.size())), 0u);
    mctl = std::vector<uint8_t>();
    DecodeBufferDesc without[2] = {{&p, VPM_BUFFER_PFMT, 1, 0, sizeof p}, {residual, VPM_BUFFER_IDCT, 0, 0, 4096}};
    idct->BeginFrame(nullptr);
    DecodeExecuteArgs args{idct, 2, without};
    EXPECT_EQ(idct->DecodeExecute(&args), 0u);
    EXPECT_EQ(videoJobs().size(), jobs + 2);
    EXPECT_EQ(idct->GetModeName(), std::string("DXVADDI_ModeMPEG2_IDCT \r\n"));
    idct->Destroy();
    delete idct;
    device->DestroyResource(target);
    device->DestroyResource(residual);
}

// ---- A real stream through the device ----

// The zig-zag scan: raster position of scan step k.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// The default intra matrix, in raster order.
constexpr uint8_t kDefaultIntra[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                       19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                       22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                       26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// The stream's pictures through the device as the VA front end hands them
// (picture parameters and matrices from the headers, a slice entry for
// each slice from its start code on, the last two anchors as forward and
// backward references), each read back from its surface: the MD5s in
// output order (temporal reference within the stream's one group).
class Mpeg2StreamTest : public Mpeg2DeviceTest {
protected:
    std::vector<std::string> decodeStream(const std::string& name) {
        const std::vector<uint8_t> stream = vpmtest::readStream(name);
        const std::vector<vpmtest::StreamUnit> units = vpmtest::streamUnits(stream, false);
        uint32_t width = 0, height = 0;
        std::vector<std::pair<uint32_t, std::string>> decoded;
        int anchors[2] = {-1, -1};  // older, newer
        bool created = false;
        for (size_t i = 0; i < units.size(); ++i) {
            const uint8_t* u = units[i].payload(stream);
            if (u[0] == 0xB3) {  // sequence header
                vpmtest::StreamBits b(u + 1, units[i].payloadBytes() - 1, false);
                width = b.u(12);
                height = b.u(12);
                b.u(4 + 4 + 18 + 1 + 10 + 1);  // aspect, frame rate, bit rate, marker, buffer size, constrained
                EXPECT_FALSE(b.flag()) << "an intra matrix of the stream's own";
                EXPECT_FALSE(b.flag()) << "a non-intra matrix of the stream's own";
                matrices = {};
                matrices.bNewQmatrix[0] = matrices.bNewQmatrix[1] = 1;
                for (uint32_t k = 0; k < 64; ++k) {
                    matrices.Qmatrix[0][k] = kDefaultIntra[kZigzag[k]];
                    matrices.Qmatrix[1][k] = 16;
                }
            }
            if (u[0] != 0x00) continue;
            // A picture: its header, its coding extension, then its slices.
            if (!created) {
                create(kMpeg2Mode, width, height, 3);
                if (HasFatalFailure()) return {};
                created = true;
            }
            vpmtest::StreamBits h(u + 1, units[i].payloadBytes() - 1, false);
            const uint32_t temporal = h.u(10), type = h.u(3);
            params = {};
            uint32_t fcodes = 0xFFFF, extension = 0;
            slices.clear();
            std::vector<uint8_t> bits;
            for (++i; i < units.size(); ++i) {
                const uint8_t* v = units[i].payload(stream);
                if (v[0] == 0xB5 && (v[1] >> 4) == 8) {  // picture coding extension
                    vpmtest::StreamBits e(v + 1, units[i].payloadBytes() - 1, false);
                    e.u(4);
                    fcodes = e.u(16);
                    extension = e.u(13);
                    continue;
                }
                if (v[0] < 0x01 || v[0] > 0xAF) {
                    if (!slices.empty()) {
                        --i;
                        break;
                    }
                    continue;
                }
                // The slice's quantiser scale and its first macroblock, in
                // column 0 (an increment of 1) as ffmpeg's encoder starts them.
                vpmtest::StreamBits sb(v + 1, units[i].payloadBytes() - 1, false);
                DXVA_SliceInfo slice{};
                slice.wVerticalPosition = uint16_t(v[0] - 1);
                slice.wQuantizerScaleCode = uint16_t(sb.u(5));
                EXPECT_FALSE(sb.flag()) << "extra slice information";
                EXPECT_TRUE(sb.flag()) << "a slice that does not start in column 0";
                slice.wMBbitOffset = uint16_t(8 * units[i].code + 8 + 6);
                slice.dwSliceDataLocation = uint32_t(bits.size());
                slice.dwSliceBitsInBuffer = uint32_t(8 * units[i].bytes);
                slice.wNumberMBsInSlice = uint16_t((width + 15) / 16);
                slices.push_back(slice);
                bits.insert(bits.end(), stream.begin() + long(units[i].at),
                            stream.begin() + long(units[i].at + units[i].bytes));
            }
            const uint32_t structure = (extension >> 9) & 3;
            EXPECT_EQ(structure, 3u) << "field pictures";
            params.wPicWidthInMBminus1 = uint16_t((width + 15) / 16 - 1);
            params.wPicHeightInMBminus1 = uint16_t((height + 15) / 16 - 1);
            params.bMacroblockWidthMinus1 = params.bMacroblockHeightMinus1 = 15;
            params.bBlockWidthMinus1 = params.bBlockHeightMinus1 = params.bBPPminus1 = 7;
            params.bChromaFormat = 1;
            params.bPicScanFixed = 1;
            params.bPicStructure = uint8_t(structure);
            params.bPicIntra = type == 1;
            params.bPicBackwardPrediction = type == 3;
            params.bPicScanMethod = uint8_t((extension >> 3) & 1);
            params.wBitstreamFcodes = uint16_t(fcodes);
            // intra_dc_precision, picture_structure, top_field_first,
            // frame_pred_frame_dct, concealment_motion_vectors,
            // q_scale_type, intra_vlc_format, alternate_scan from the
            // extension's bits 12 to 3; progressive_frame from its last.
            params.wBitstreamPCEelements = uint16_t((extension >> 3) << 6 | (extension & 1) << 3);

            // The anchors keep their surfaces until a newer one replaces
            // the older; a B picture takes the third.
            int t = 0;
            while (t == anchors[0] || t == anchors[1]) ++t;
            if (type != 3 && anchors[0] >= 0 && anchors[1] >= 0) t = anchors[0];
            setTarget(targets[uint32_t(t)]);
            const int forward = type == 2 ? anchors[1] : type == 3 ? anchors[0] : -1;
            const int backward = type == 3 ? anchors[1] : -1;
            if (forward >= 0) setTarget(targets[uint32_t(forward)], reference(0));
            if (backward >= 0) setTarget(targets[uint32_t(backward)], reference(1));
            params.wForwardRefPictureIndex = forward < 0 ? 0xFFFF : 0;
            params.wBackwardRefPictureIndex = backward < 0 ? 0xFFFF : 0;
            VPM_RESOURCE_V7Q* ring = writeBits(bits);
            EXPECT_EQ(execute({
                          {ring, VPM_BUFFER_BITS, 0, 0, uint32_t(bits.size())},
                          {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
                          {slices.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(slices.size() * sizeof(DXVA_SliceInfo))},
                          {&matrices, VPM_BUFFER_IVQM, 1, 0, sizeof matrices},
                      }),
                      0u);
            decoded.emplace_back(
                temporal, pictureMd5(uint32_t(t), width, height, (width + 15) / 16 * 16, (height + 15) / 16 * 16));
            if (type != 3) {
                anchors[0] = anchors[1];
                anchors[1] = t;
            }
        }
        std::stable_sort(decoded.begin(), decoded.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (const auto& d : decoded) out.push_back(d.second);
        return out;
    }
};

class Mpeg2Streams : public Mpeg2StreamTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Mpeg2Streams, PicturesEqualTheSoftwareDecode) {
    const std::vector<std::string> md5s = decodeStream(GetParam());
    EXPECT_EQ(md5s, vpmtest::softwareDecodeMd5s(GetParam()));
    EXPECT_EQ(videoJobs().size(), md5s.size()) << "one job a picture";
}

// I, P and B pictures: progressive, and interlaced frames (field DCT and
// field prediction, the top field first).
INSTANTIATE_TEST_SUITE_P(MainProfile, Mpeg2Streams, ::testing::Values("mpeg2_ipb.m2v", "mpeg2_interlaced.m2v"));

}  // namespace
