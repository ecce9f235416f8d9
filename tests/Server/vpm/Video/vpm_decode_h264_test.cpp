// The H.264 decode device on the simulated GPU: pictures handed over as the
// VA front end hands them (picture parameters, scaling lists and slice
// records in CPU memory, the bitstream in the device's ring buffer), the
// engine blocks it writes into the frame slot's allocations, and the jobs
// the simulated GPU receives: one decode job per picture, a pre-pass job
// before the decode job of a picture of several slices, and none for a
// picture the device refuses.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Linux/video/h264_pcm_picture.h"
#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_decode_h264.h"
#include "decode_device_fixture.h"
#include "core/server/server_v7q.h"
#include "stream_fixture.h"

namespace {

constexpr VPM_GUID kH264Mode = {0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};

class H264DeviceTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice_H264> {
protected:
    // A device of the size and a render target of the same size.
    void open(uint32_t width, uint32_t height) {
        create(kH264Mode, width, height, 14, 1);
        if (HasFatalFailure()) return;
        setTarget(targets.back());
        pcmParameters(width, height);
    }

    // The picture parameters of the I_PCM pictures of decode().
    void pcmParameters(uint32_t width, uint32_t height) {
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

// ---- A real stream through the device ----

// What a front end reads of an H.264 stream's parameter sets and slice
// headers to fill the picture parameters: frame pictures (MBAFF ones too)
// of Baseline or Main sequence sets, order count types 0 and 2,
// sliding-window reference marking (what the streams of the tests use; the
// reader fails a test on field pictures and on the other sequence and
// picture sets, and a stream marking references otherwise would decode to
// other pictures than the software decode's).
struct H264SequenceSet {
    uint32_t wmb = 0, hmb = 0, log2FrameNum = 0, pocType = 0, log2PocLsb = 0, refFrames = 0;
    bool frameMbsOnly = true, mbaff = false, direct8x8 = false;
};
struct H264PictureSet {
    bool cabac = false, bottomPocPresent = false, weighted = false, deblocking = false, constrained = false;
    bool redundant = false, transform8x8 = false;
    uint32_t bipred = 0, l0 = 0, l1 = 0;
    int32_t qp = 0, qs = 0, chromaQp = 0, secondChromaQp = 0;
};
struct H264SliceHeader {
    uint32_t firstMb = 0, type = 0, frameNum = 0, pocLsb = 0, l0 = 0, l1 = 0;
    int32_t deltaBottom = 0;
    bool idr = false, reference = false;
};

H264SequenceSet readSequenceSet(vpmtest::StreamBits b) {
    H264SequenceSet s;
    const uint32_t profile = b.u(8);
    b.u(16);  // constraint flags, level
    b.ue();   // seq_parameter_set_id
    EXPECT_LT(profile, 100u) << "a High profile sequence set (the reader takes Baseline and Main)";
    s.log2FrameNum = b.ue() + 4;
    s.pocType = b.ue();
    EXPECT_NE(s.pocType, 1u) << "order count type 1";
    if (s.pocType == 0) s.log2PocLsb = b.ue() + 4;
    s.refFrames = b.ue();
    b.flag();  // gaps_in_frame_num_value_allowed_flag
    s.wmb = b.ue() + 1;
    s.hmb = b.ue() + 1;
    s.frameMbsOnly = b.flag();
    if (!s.frameMbsOnly) {
        s.mbaff = b.flag();
        s.hmb *= 2;  // map units of two macroblock rows
    }
    s.direct8x8 = b.flag();
    EXPECT_FALSE(b.over);
    return s;
}

H264PictureSet readPictureSet(vpmtest::StreamBits b) {
    H264PictureSet p;
    b.ue();  // pic_parameter_set_id
    b.ue();  // seq_parameter_set_id
    p.cabac = b.flag();
    p.bottomPocPresent = b.flag();
    EXPECT_EQ(b.ue(), 0u) << "slice groups";
    p.l0 = b.ue();
    p.l1 = b.ue();
    p.weighted = b.flag();
    p.bipred = b.u(2);
    p.qp = b.se();
    p.qs = b.se();
    p.chromaQp = p.secondChromaQp = b.se();
    p.deblocking = b.flag();
    p.constrained = b.flag();
    p.redundant = b.flag();
    if (b.moreData()) {
        p.transform8x8 = b.flag();
        EXPECT_FALSE(b.flag()) << "scaling lists in the picture set";
        p.secondChromaQp = b.se();
    }
    EXPECT_FALSE(b.over);
    return p;
}

H264SliceHeader readSliceHeader(const vpmtest::StreamUnit& u, const std::vector<uint8_t>& stream,
                                const H264SequenceSet& sps, const H264PictureSet& pps) {
    const uint8_t* nal = u.payload(stream);
    vpmtest::StreamBits b(nal + 1, u.payloadBytes() - 1, true);
    H264SliceHeader h;
    h.idr = (nal[0] & 0x1F) == 5;
    h.reference = (nal[0] >> 5) != 0;
    h.firstMb = b.ue();
    h.type = b.ue() % 5;
    b.ue();  // pic_parameter_set_id
    h.frameNum = b.u(sps.log2FrameNum);
    if (!sps.frameMbsOnly) {
        EXPECT_FALSE(b.flag()) << "a field picture";
    }
    if (h.idr) b.ue();  // idr_pic_id
    if (sps.pocType == 0) {
        h.pocLsb = b.u(sps.log2PocLsb);
        if (pps.bottomPocPresent) h.deltaBottom = b.se();
    }
    if (pps.redundant) b.ue();
    if (h.type == 1) b.flag();  // direct_spatial_mv_pred_flag
    h.l0 = pps.l0;
    h.l1 = pps.l1;
    if (h.type == 0 || h.type == 1 || h.type == 3) {
        if (b.flag()) {
            h.l0 = b.ue();
            if (h.type == 1) h.l1 = b.ue();
        }
    }
    EXPECT_FALSE(b.over);
    return h;
}

// The stream's pictures through the device as the VA front end hands them
// (its slices' NAL units with their start codes, the references the
// decoded picture buffer holds in the reference slots), each picture read
// back from its surface.
class H264StreamTest : public H264DeviceTest {
protected:
    struct Reference {
        uint32_t target;
        uint32_t frameNum;
        int32_t order[2];
    };
    struct Picture {
        std::vector<vpmtest::StreamUnit> slices;
        H264SliceHeader header;
    };

    // The MD5s of the stream's pictures in output order; the pictures'
    // decode statuses all 0.
    std::vector<std::string> decodeStream(const std::string& name, size_t count = SIZE_MAX) {
        const std::vector<uint8_t> stream = vpmtest::readStream(name);
        H264SequenceSet sps;
        H264PictureSet pps;
        std::vector<Picture> pictures;
        for (const vpmtest::StreamUnit& u : vpmtest::streamUnits(stream)) {
            const uint8_t* nal = u.payload(stream);
            const uint32_t type = nal[0] & 0x1F;
            vpmtest::StreamBits bits(nal + 1, u.payloadBytes() - 1, true);
            if (type == 7) sps = readSequenceSet(bits);
            if (type == 8) pps = readPictureSet(bits);
            if (type != 1 && type != 5) continue;
            const H264SliceHeader h = readSliceHeader(u, stream, sps, pps);
            if (h.firstMb == 0) {
                if (pictures.size() == count) break;
                pictures.push_back({{}, h});
            }
            if (pictures.empty()) continue;
            pictures.back().slices.push_back(u);
            pictures.back().header.l0 = h.l0;
            pictures.back().header.l1 = h.l1;
        }
        create(kH264Mode, 16 * sps.wmb, 16 * sps.hmb, 14, sps.refFrames + 1);
        if (HasFatalFailure()) return {};

        std::vector<Reference> dpb;
        std::vector<std::pair<int32_t, std::string>> decoded;
        int32_t prevMsb = 0;
        uint32_t prevLsb = 0;
        for (const Picture& pic : pictures) {
            const H264SliceHeader& h = pic.header;
            if (h.idr) {
                dpb.clear();
                prevMsb = 0;
                prevLsb = 0;
            }
            // The order count (type 0 from the lsb and the last reference
            // picture's msb; type 2 from the frame number).
            int32_t top = 0;
            if (sps.pocType == 0) {
                const int32_t max = 1 << sps.log2PocLsb, lsb = int32_t(h.pocLsb);
                int32_t msb = prevMsb;
                if (lsb < int32_t(prevLsb) && int32_t(prevLsb) - lsb >= max / 2)
                    msb += max;
                else if (lsb > int32_t(prevLsb) && lsb - int32_t(prevLsb) > max / 2)
                    msb -= max;
                top = msb + lsb;
                if (h.reference) {
                    prevMsb = msb;
                    prevLsb = h.pocLsb;
                }
            } else {
                top = int32_t(2 * h.frameNum) - (h.reference ? 0 : 1);
            }
            const int32_t bottom = top + h.deltaBottom;

            // A surface no reference holds.
            uint32_t t = 0;
            while ([&] {
                for (const Reference& r : dpb)
                    if (r.target == t) return true;
                return false;
            }())
                ++t;
            EXPECT_LT(t, targets.size());
            if (t >= targets.size()) return {};

            params = {};
            params.wFrameWidthInMbsMinus1 = uint16_t(sps.wmb - 1);
            params.wFrameHeightInMbsMinus1 = uint16_t(sps.hmb - 1);
            params.num_ref_frames = uint8_t(sps.refFrames);
            uint16_t flags =
                1u << DXVA_H264_CHROMA_FORMAT_SHIFT | DXVA_H264_MBS_CONSECUTIVE | DXVA_H264_MIN_LUMA_BIPRED_8X8;
            if (h.reference) flags |= DXVA_H264_REF_PIC;
            if (pps.constrained) flags |= DXVA_H264_CONSTRAINED_INTRA_PRED;
            if (pps.weighted) flags |= DXVA_H264_WEIGHTED_PRED;
            flags |= uint16_t(pps.bipred << DXVA_H264_WEIGHTED_BIPRED_SHIFT);
            if (sps.frameMbsOnly) flags |= DXVA_H264_FRAME_MBS_ONLY;
            if (sps.mbaff) flags |= DXVA_H264_MBAFF_FRAME;
            if (pps.transform8x8) flags |= DXVA_H264_TRANSFORM_8X8;
            params.wBitFields = flags;
            params.CurrFieldOrderCnt[0] = top;
            params.CurrFieldOrderCnt[1] = bottom;
            memset(params.RefFrameList, 0xFF, sizeof params.RefFrameList);
            setTarget(targets[t]);
            for (uint32_t i = 0; i < dpb.size(); ++i) {
                params.RefFrameList[i] = 0;
                params.FrameNumList[i] = uint16_t(dpb[i].frameNum);
                params.FieldOrderCntList[i][0] = dpb[i].order[0];
                params.FieldOrderCntList[i][1] = dpb[i].order[1];
                params.UsedForReferenceFlags |= 3u << (2 * i);
                setTarget(targets[dpb[i].target], reference(i));
            }
            params.pic_init_qp_minus26 = int8_t(pps.qp);
            params.pic_init_qs_minus26 = int8_t(pps.qs);
            params.chroma_qp_index_offset = int8_t(pps.chromaQp);
            params.second_chroma_qp_index_offset = int8_t(pps.secondChromaQp);
            params.ContinuationFlag = 1;
            params.num_ref_idx_l0_active_minus1 = uint8_t(h.l0);
            params.num_ref_idx_l1_active_minus1 = uint8_t(h.l1);
            params.frame_num = uint16_t(h.frameNum);
            params.log2_max_frame_num_minus4 = uint8_t(sps.log2FrameNum - 4);
            params.pic_order_cnt_type = uint8_t(sps.pocType);
            params.log2_max_pic_order_cnt_lsb_minus4 = uint8_t(sps.pocType == 0 ? sps.log2PocLsb - 4 : 0);
            params.direct_8x8_inference_flag = sps.direct8x8;
            params.entropy_coding_mode_flag = pps.cabac;
            params.pic_order_present_flag = pps.bottomPocPresent;
            params.deblocking_filter_control_present_flag = pps.deblocking;
            params.redundant_pic_cnt_present_flag = pps.redundant;
            memset(&scaling, 16, sizeof scaling);

            // The slices' NAL units, each with its start code.
            std::vector<uint8_t> bytes;
            slices.clear();
            for (const vpmtest::StreamUnit& u : pic.slices) {
                slices.push_back({uint32_t(bytes.size()), uint32_t(u.bytes), 0});
                bytes.insert(bytes.end(), stream.begin() + long(u.at), stream.begin() + long(u.at + u.bytes));
            }
            EXPECT_EQ(picture(writeBits(bytes), uint32_t(bytes.size()),
                              uint32_t(slices.size() * sizeof(DXVA_Slice_H264_Short))),
                      0u);
            decoded.emplace_back(top, pictureMd5(t, 16 * sps.wmb, 16 * sps.hmb, 16 * sps.wmb, 16 * sps.hmb));

            if (h.reference) {
                dpb.push_back({t, h.frameNum, {top, bottom}});
                if (dpb.size() > std::max(sps.refFrames, 1u)) dpb.erase(dpb.begin());  // the sliding window
            }
        }
        std::stable_sort(decoded.begin(), decoded.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (const auto& d : decoded) out.push_back(d.second);
        return out;
    }
};

class H264Streams : public H264StreamTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(H264Streams, PicturesEqualTheSoftwareDecode) {
    const std::vector<std::string> md5s = decodeStream(GetParam());
    EXPECT_EQ(md5s, vpmtest::softwareDecodeMd5s(GetParam()));
    EXPECT_FALSE(md5s.empty());
}

// Main profile (CABAC) with weighted P and B pictures: one slice a
// picture, four slices (the device's pre-pass before each picture), and
// interlaced frames of adaptive frame and field macroblock pairs.
INSTANTIATE_TEST_SUITE_P(MainProfile, H264Streams,
                         ::testing::Values("h264_main_cabac.264", "h264_main_slices.264", "h264_main_mbaff.264"));

// A CABAC picture (the stream's first) takes the marked program, a CAVLC
// one (of I_PCM macroblocks) the other.
TEST_F(H264StreamTest, CavlcAndCabacPicturesSelectTheirPrograms) {
    ASSERT_EQ(decodeStream("h264_main_cabac.264", 1).size(), 1u);
    const VCPCommandRecord* r = h264->commandRecord;
    EXPECT_EQ(r->vcpKind, VCP_KIND_H264_MARKED);
    EXPECT_EQ(r->contextOffset, 0xA000u);
    EXPECT_EQ(commandWord(0, 2), 0xA000u);
    pcmParameters(64, 48);
    setTarget(targets[1]);
    ASSERT_EQ(decode(), 0u);
    EXPECT_EQ(r->vcpKind, VCP_KIND_H264);
    EXPECT_EQ(r->contextOffset, 0xF000u);
    EXPECT_EQ(commandWord(0, 2), 0x5000u);
    EXPECT_EQ(videoJobs().size(), 2u) << "one job per picture";
}

}  // namespace
