// The H.264 decode device on the simulated GPU: pictures handed over as the
// VA front end hands them (picture parameters, scaling lists and slice
// records in CPU memory, the bitstream in the device's ring buffer), the
// engine blocks it writes into the frame slot's allocations, and the jobs
// the simulated GPU receives: one decode job per picture, a pre-pass job
// before the decode job of a picture of several slices, and none for a
// picture the device refuses.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/h264_pcm_picture.h"
#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_h264.h"
#include "decode_device_fixture.h"
#include "core/server/server_v7q.h"

namespace {

constexpr VPM_GUID kH264Mode = {0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};

class H264DeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_H264> {
protected:
    // A device of the size and a render target of the same size.
    void open(uint32_t width, uint32_t height) {
        create(kH264Mode, width, height, 14, 1);
        if (HasFatalFailure()) return;
        setTarget(targets.back());
        params = {};
        params.wFrameWidthInMbsMinus1 = uint16_t((width + 15) / 16 - 1);
        params.wFrameHeightInMbsMinus1 = uint16_t((height + 15) / 16 - 1);
        params.wBitFields = 1u << DXVA_H264_CHROMA_FORMAT_SHIFT | DXVA_H264_FRAME_MBS_ONLY | DXVA_H264_MBS_CONSECUTIVE;
        memset(params.RefFrameList, 0xFF, sizeof params.RefFrameList);
        params.ContinuationFlag = 1;
        // Flat scaling lists, as a player hands them for a stream without.
        memset(&scaling, 16, sizeof scaling);
    }

    // One intra picture of `count` slices of I_PCM macroblocks (the
    // picture's macroblocks shared out in order), each slice's NAL unit on
    // a 128-byte boundary of the bitstream.
    uint32_t decode(uint32_t count = 1) {
        const uint32_t mbs = (params.wFrameWidthInMbsMinus1 + 1u) * (params.wFrameHeightInMbsMinus1 + 1u);
        slices.clear();
        std::vector<uint8_t> stream;
        for (uint32_t i = 0, first = 0; i < count; ++i) {
            const uint32_t n = mbs / count + (i < mbs % count ? 1 : 0);
            const videotest::H264PcmPicture slice = videotest::H264PcmPicture::slice(first, n, 120, 90, 200);
            const std::vector<uint8_t>& bytes = slice.bytes();
            slices.push_back({uint32_t(stream.size()), uint32_t(bytes.size()), 0});
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            stream.resize((stream.size() + 127) / 128 * 128);
            first += n;
        }
        VPM_RESOURCE_V7Q* bits = writeBits(stream);
        return picture(bits, uint32_t(stream.size()), uint32_t(slices.size() * sizeof(DXVA_Slice_H264_Short)));
    }

    // One picture of the bitstream and slice records as given.
    uint32_t picture(VPM_RESOURCE_V7Q* bits, uint32_t bitsBytes, uint32_t slctBytes) {
        return execute({
            {bits, VPM_BUFFER_BITS, 0, 0, bitsBytes},
            {&params, VPM_BUFFER_PFMT, 1, 0, sizeof params},
            {slices.data(), VPM_BUFFER_SLCT, 1, 0, slctBytes},
            {&scaling, VPM_BUFFER_IVQM, 1, 0, sizeof scaling},
        });
    }

    // Dword i of block b of the slot's command allocation.
    uint32_t commandWord(uint32_t block, uint32_t dword) {
        void* cpu = nullptr;
        h264->memMan.GetBuffer(&h264->surCmd[usedSlot], &cpu, 1, 0, 0);
        EXPECT_NE(cpu, nullptr);
        uint32_t v = 0;
        if (cpu) memcpy(&v, static_cast<uint8_t*>(cpu) + block * H264_BLOCK_BYTES + 4 * dword, 4);
        h264->memMan.ReleaseBuffer(&h264->surCmd[usedSlot]);
        return v;
    }

    CIL2DecodeDevice_H264*& h264 = dev;
    DXVA_PicParams_H264 params{};
    DXVA_Qmatrix_H264 scaling{};
    std::vector<DXVA_Slice_H264_Short> slices;
};

TEST_F(H264DeviceTest, CavlcAndCabacPicturesSelectTheirPrograms) {
    open(176, 144);
    ASSERT_EQ(decode(), 0u);
    const VCPCommandRecord* r = h264->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_H264);
    EXPECT_EQ(r->contextOffset, 0xF000u);
    EXPECT_EQ(commandWord(0, 2), 0x5000u);
    params.entropy_coding_mode_flag = 1;
    ASSERT_EQ(decode(), 0u);
    EXPECT_EQ(r->vcpKind, VCP_KIND_H264_MARKED);
    EXPECT_EQ(r->contextOffset, 0xA000u);
    EXPECT_EQ(commandWord(0, 2), 0xA000u);
    EXPECT_EQ(videoJobs().size(), 2u) << "one job per picture";
}

TEST_F(H264DeviceTest, SingleSlicePicture) {
    open(176, 144);
    const uint32_t fence = h264->fenceBase;
    ASSERT_EQ(decode(), 0u);
    EXPECT_EQ(videoJobs().size(), 1u) << "no pre-pass";
    EXPECT_EQ(commandWord(0, 22), 0u);
    EXPECT_EQ(commandWord(0, 23), 0u);
    EXPECT_EQ(commandWord(0, 27), 0u);
    EXPECT_EQ(commandWord(1, 9), 0x8C000001u | (h264->queueIds[1] & 31) << 7);  // semaphore signal
    EXPECT_EQ(commandWord(1, 10), (fence + 1) & 0xFFFF);
    EXPECT_EQ(commandWord(1, 11), 0xFFFFFFFFu);  // no next slice
    const uint32_t bytes = slices[0].SliceBytesInBuffer;
    EXPECT_EQ(commandWord(1, 18), bytes + 1);  // slice bytes + 1
    const VCPCommandRecord* r = h264->commandRecord;
    EXPECT_EQ(r->commandCount, 1u);
    EXPECT_EQ(r->commandParameterOffset[0], 1024u);
    EXPECT_EQ(r->commandSize[0], bytes + 1);
    EXPECT_EQ(h264->fenceBase, fence + 1);
    EXPECT_EQ(h264->lcuSize, 16u) << "the coding-block size, set with the resources";
}

TEST_F(H264DeviceTest, FourSlicesGoThroughThePrePassFirst) {
    open(320, 240);
    ASSERT_EQ(decode(4), 0u);
    const std::vector<SimGpuSubmission> jobs = videoJobs();
    ASSERT_EQ(jobs.size(), 2u) << "a pre-pass and a decode job";
    const VCPCommandRecord* r = h264->commandRecord;
    ASSERT_EQ(r->commandCount, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t location = slices[i].BSNALunitDataLocation;
        EXPECT_EQ(r->commandOffset[i], location);
        EXPECT_EQ(r->commandParameterOffset[i], (i + 1) * 1024);
    }
    EXPECT_EQ(commandWord(0, 27), 1u);
    EXPECT_NE(commandWord(0, 22), 0u);  // the slice results of the pre-pass
    const uint32_t third = slices[2].BSNALunitDataLocation;
    EXPECT_EQ(commandWord(2, 11), third);  // next slice of slice 1
    // The pre-pass table: slices 1 to 3.
    void* cpu = nullptr;
    h264->memMan.GetBuffer(&h264->surCmdMBEndAddr[usedSlot], &cpu, 1, 0, 0);
    ASSERT_NE(cpu, nullptr);
    const auto* table = static_cast<const H264MbEndEntry*>(cpu);
    for (uint32_t j = 0; j < 3; ++j) {
        const uint32_t location = slices[j + 1].BSNALunitDataLocation;
        EXPECT_EQ(table[j].location, location);
        EXPECT_EQ(table[j].index, j);
    }
    EXPECT_EQ(table[3].location, 0u);
    h264->memMan.ReleaseBuffer(&h264->surCmdMBEndAddr[usedSlot]);
}

TEST_F(H264DeviceTest, RefusedSliceRecordsSubmitNothing) {
    open(176, 144);
    slices.assign(3, {0, 10, 0});
    VPM_BITS_ARG bits{};
    bits.device = h264;
    bits.requested = 4096;
    ASSERT_EQ(device->GetBitsAllocation(&bits), 0u);
    VPM_RELEASE_BITS_ARG release{h264, 0};
    device->releaseBitsAllocation(&release);
    EXPECT_EQ(picture(bits.resource, 4096, 25), 1u);  // not a multiple of 10
    slices.assign(257, {0, 10, 0});
    EXPECT_EQ(picture(bits.resource, 4096, 2570), 1u);  // 257 slices
    slices.assign(202, {0, 10, 0});
    EXPECT_EQ(picture(bits.resource, 4096, 2020), 1u);  // more than the pre-pass table holds
    // A slice that starts inside the buffer but runs past its end.
    slices.assign(1, {uint32_t(bits.size - 16), 32, 0});
    EXPECT_EQ(picture(bits.resource, 4096, 10), 1u);
    slices.assign(1, {0xFFFFFFF0u, 0x20, 0});  // wraps in 32 bits
    EXPECT_EQ(picture(bits.resource, 4096, 10), 1u);
    EXPECT_TRUE(videoJobs().empty());
}

TEST_F(H264DeviceTest, AFailedSetUpFailsThePictureAndTheNextOneTriesAgain) {
    open(176, 144);
    simGpuFailCall("qvCreateAllocation", 3, svctest::kInjected);
    EXPECT_NE(decode(), 0u);
    EXPECT_EQ(h264->resourcesReady, 0u);
    EXPECT_TRUE(videoJobs().empty());
    ASSERT_EQ(decode(), 0u);
    EXPECT_EQ(h264->resourcesReady, 1u);
    EXPECT_EQ(videoJobs().size(), 1u);
}

TEST_F(H264DeviceTest, AFailedKickoffIsReported) {
    open(176, 144);
    ASSERT_EQ(decode(), 0u);  // resources made
    service->bufferHook = vpmtest::refuseVideoBuffers;
    EXPECT_EQ(decode(), CORE_ERR_FAILED);
    service->bufferHook = vpmtest::notifyHook;
}

TEST_F(H264DeviceTest, SyntaxLimitsOfA1088LineFrameStayWithTheDevice) {
    open(1920, 1088);
    ASSERT_EQ(decode(), 0u);
    EXPECT_EQ(h264->syntaxLimits.words[1], 8160u << 4 | 1);
    EXPECT_EQ(h264->syntaxLimits.words[8], 7680u << 4 | 1);
    EXPECT_EQ(h264->syntaxLimits.words[9], 4352u << 4 | 1);
    EXPECT_EQ(h264->commandRecord->decodeRegisterBlock, h264->syntaxLimits.words);
    EXPECT_EQ(kH264SyntaxLimitsInitial.words[1], 65535u << 4 | 1) << "the initial table is not rewritten";
}

TEST_F(H264DeviceTest, PicturesNarrowerThan128SamplesDecode) {
    open(112, 64);
    ASSERT_EQ(decode(), 0u);
    EXPECT_EQ(videoJobs().size(), 1u);
}

TEST_F(H264DeviceTest, RefusedPictureParameters) {
    open(176, 144);
    params.num_ref_frames = 9;  // more than the device's 8 render targets
    EXPECT_EQ(decode(), 1u);
    params.num_ref_frames = 8;
    EXPECT_EQ(decode(), 0u);
}

}  // namespace
