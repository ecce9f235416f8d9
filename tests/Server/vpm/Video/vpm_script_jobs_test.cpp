// The register-script jobs of plain decode devices: the type-30 decode on
// hand-built pictures (picture parameters as tables of words).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_encode_input.h"
#include "Server/vpm/Video/vpm_range_check.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/Video/vpm_vp8_tables.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/services/options_registry.h"
#include "decode_device_fixture.h"

namespace {

class ScriptJobTest : public vpmtest::DecodeDeviceBase<CIL2DecodeDevice> {
protected:
    void TearDown() override {
        if (dev) dev->renderTarget = nullptr;
        for (RM_RESOURCE_V7Q* r : temps_) vpmi9_DestroyTempResource_v7q(server, r);
        temps_.clear();
        DecodeDeviceBase::TearDown();
    }
    // Render targets as the register-script path makes them: one resource
    // whose allocations are the pictures.
    RM_RESOURCE_V7Q* scriptTargets(uint32_t count) {
        RM_RESOURCE_V7Q* out = nullptr;
        VPP_TEMP_RESOURCE_ARG arg{};
        arg.format = HSF_NV12;
        arg.flags = RM_FLAG_VIDEO | RM_FLAG_TILED;
        arg.subResourceCount = count;
        arg.width = dev->width;
        arg.height = dev->height;
        arg.out = &out;
        EXPECT_EQ(vpmi9_CreateTempResource_v7q(server, &arg), 0u);
        if (out) temps_.push_back(out);
        dev->renderTarget = out;
        return out;
    }
    std::vector<uint8_t> bytes(MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t count) {
        std::vector<uint8_t> out(count);
        void* cpu = nullptr;
        dev->memMan.GetBuffer(a, &cpu, 1, 0, 0);
        EXPECT_NE(cpu, nullptr);
        if (cpu) memcpy(out.data(), static_cast<uint8_t*>(cpu) + offset, count);
        dev->memMan.ReleaseBuffer(a);
        return out;
    }
    uint32_t type30(const uint32_t (&p)[4], std::vector<uint8_t>& bits, bool withParameters = true) {
        std::vector<DecodeBufferDesc> buffers;
        if (withParameters) buffers.push_back({const_cast<uint32_t*>(p), VPM_BUFFER_PFMT, 1, 0, sizeof p});
        buffers.push_back({bits.data(), VPM_BUFFER_BITS, 1, 0, uint32_t(bits.size())});
        return execute(buffers);
    }
    std::vector<RM_RESOURCE_V7Q*> temps_;
};

TEST_F(ScriptJobTest, Type30DescriptorCarriesThePicturesTheQuantiserTablesAndTheSignal) {
    createOfType(30, 176, 144);
    RM_RESOURCE_V7Q* rt = scriptTargets(2);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rt->AllocationCount, 2u);
    const uint32_t p[4] = {0x100, 0xDEAD, 0x22, 0x33};
    std::vector<uint8_t> bits(100);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 7);
    ASSERT_EQ(type30(p, bits), 0u);
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(bytes(&job->bitstreamCopy, 0, 100), bits);

    const std::vector<uint32_t> d = words(&job->descriptor, 256);
    EXPECT_EQ(pair(d, 0), addressOf(&rt->pAllocation[1], 0x100)) << "the output picture at P0";
    EXPECT_EQ(d[2], 0x22u);
    EXPECT_EQ(d[3], 176u);
    EXPECT_EQ(d[4], 144u);
    EXPECT_EQ(d[5], 0x33u);
    EXPECT_EQ(pair(d, 6), addressOf(&job->bitstreamCopy, 0));
    EXPECT_EQ(pair(d, 8), addressOf(&rt->pAllocation[0], 0)) << "the input picture";
    const std::vector<uint8_t> b = bytes(&job->descriptor, 0, 1024);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 128, b.begin() + 256), std::vector<uint8_t>(128, 0xCC));
    EXPECT_EQ(0, memcmp(b.data() + 256, kVp8DcQuant, 128));
    EXPECT_EQ(b[384 + 0], 4);
    EXPECT_EQ(b[384 + 121], 254);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 506, b.begin() + 512), (std::vector<uint8_t>{3, 8, 13, 18, 23, 28}))
        << "AC quantisers 259 to 284, modulo 256";
    EXPECT_EQ(d[128], 0u);
    EXPECT_EQ(d[129], 0x8C000001u | (dev->queueIds[1] & 31) << 7);
    EXPECT_EQ(d[130], dev->fenceBase & 0xFFFF) << "the fence base the job was given, plus one";
    EXPECT_EQ(pair(d, 254), addressOf(&dev->timeStampAllocation, 32 * dev->queueIds[3])) << "the fence entry";

    const VCPCommandRecord& r = job->record;
    EXPECT_EQ(r.vcpKind, uint32_t(VCP_KIND_SCRIPT_DECODE));
    EXPECT_EQ(r.commandCount, 1u);
    EXPECT_EQ(r.commandSize[0], 100u);
    EXPECT_EQ(r.contextAllocation, &job->program);
    EXPECT_EQ(r.parameterAllocation, &job->descriptor);
    EXPECT_EQ(r.renderTargetAllocation, &rt->pAllocation[1]);
    EXPECT_EQ(r.fenceBase + 1, dev->fenceBase);
    EXPECT_EQ(rt->pAllocation[1].scriptFenceWord, dev->fenceBase);
    EXPECT_EQ(r.targetSurfaceBytes, vpmi9_SurfaceBytesNV12(176, 144));
    EXPECT_TRUE(videoJobs().empty()) << "the record goes to the pre-submit hook only";
}

TEST_F(ScriptJobTest, Type30MakesItsAllocationsAndRangeTableOnce) {
    createOfType(30, 176, 144);
    ASSERT_NE(scriptTargets(2), nullptr);
    server->options.VideoMEMRANGECHECK = 1;
    const uint32_t p[4] = {0, 0, 0, 0};
    std::vector<uint8_t> bits(16, 1);
    ASSERT_EQ(type30(p, bits), 0u);
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    ASSERT_NE(job, nullptr);
    ASSERT_NE(job->rangeTable.hAllocation, nullptr);
    const std::vector<uint8_t> table = bytes(&job->rangeTable, 0, VPM_RANGE_TABLE_BYTES);
    // The bitstream copy is open to client 2, the program to client 1, the descriptor to client 0.
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 16, table.begin() + 18), (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 32, table.begin() + 34), (std::vector<uint8_t>{1, 0}));
    const void* handles[3] = {job->descriptor.hAllocation, job->program.hAllocation, job->bitstreamCopy.hAllocation};

    // A second frame makes nothing new and leaves the table; the fence base
    // moves on although nothing was submitted.
    server->options.VideoMEMRANGECHECK = 1;
    ASSERT_EQ(type30(p, bits), 0u);
    EXPECT_EQ(dev->scriptJob, job);
    EXPECT_EQ(job->descriptor.hAllocation, handles[0]);
    EXPECT_EQ(job->program.hAllocation, handles[1]);
    EXPECT_EQ(job->bitstreamCopy.hAllocation, handles[2]);
    EXPECT_EQ(bytes(&job->rangeTable, 0, VPM_RANGE_TABLE_BYTES), table);
    EXPECT_GE(dev->fenceBase, 1u);
    EXPECT_EQ(job->record.fenceBase + 1, dev->fenceBase);
}

TEST_F(ScriptJobTest, Type30RefusesWhatItCannotAddressAndBoundsTheBitstream) {
    createOfType(30, 176, 144);
    const uint32_t p[4] = {0, 0, 0, 0};
    std::vector<uint8_t> bits(16, 1);
    ASSERT_NE(scriptTargets(1), nullptr);
    EXPECT_EQ(type30(p, bits), 0x80000003u) << "one picture: no output picture";
    ASSERT_NE(scriptTargets(2), nullptr);
    type30(p, bits, false);  // no picture parameters: the job does not run
    EXPECT_EQ(dev->scriptJob, nullptr) << "nothing made for a refused job";
    const uint32_t past[4] = {dev->renderTarget->pAllocation[1].desc.size, 0, 0, 0};
    EXPECT_EQ(type30(past, bits), 0x80000003u) << "an output offset past the output picture";
    EXPECT_EQ(dev->scriptJob, nullptr);

    std::vector<uint8_t> large(0x800000 + 64, 0x11);
    ASSERT_EQ(type30(p, large), 0u);
    EXPECT_EQ(dev->scriptJob->record.commandSize[0], 0x800000u) << "the copy holds no more than its allocation";
}

// The H.263 encoder (type 37) on a 176 x 144 picture: render targets 0-2
// as pictures, a source picture, encode parameters as bytes.
class H263ScriptEncodeTest : public ScriptJobTest {
protected:
    void SetUp() override {
        ScriptJobTest::SetUp();
        createOfType(37, 176, 144);
        dev->ScriptDriven = 1;
        ASSERT_NE(scriptTargets(3), nullptr);
        RM_RESOURCE_V7Q* targets = dev->renderTarget;
        source = scriptTargets(1);
        dev->renderTarget = targets;
        p.assign(64, 0);
        p[0] = p[2] = 10;  // 11 macroblocks wide
        p[1] = p[3] = 8;   // 9 high
        p[4] = 1;          // a P picture
        p[6] = 1;          // reconstructed into picture 1
        p[7] = 5;
        p[8] = 0;  // from picture 0
        p[50] = 0x77;
    }
    uint32_t encode(std::vector<DecodeBufferDesc> more = {}) {
        std::vector<DecodeBufferDesc> buffers = {{p.data(), VPM_BUFFER_PFMT, 1, 0, uint32_t(p.size())},
                                                 {mb.data(), VPM_BUFFER_MCTL, 1, 0, uint32_t(mb.size())}};
        buffers.insert(buffers.end(), more.begin(), more.end());
        buffers.push_back({source, VPM_BUFFER_IDCT, 0, 0, 64});
        return execute(buffers);
    }
    MM_ALLOCATION_V7Q* picture(uint32_t i) { return &dev->renderTarget->pAllocation[i]; }
    std::vector<uint8_t> p;
    std::vector<uint8_t> mb = std::vector<uint8_t>(320, 0x3C);
    RM_RESOURCE_V7Q* source = nullptr;
};

TEST_F(H263ScriptEncodeTest, TheDescriptorOfAQcifPPicture) {
    server->video.VideoCmdFlag = 1;
    ASSERT_EQ(encode(), 0u);
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    ASSERT_NE(job, nullptr);
    MM_ALLOCATION_V7Q* output = &job->output[0];
    EXPECT_GE(output->desc.size, 176u * 144 * 2) << "sized by bytes 0 and 1";
    EXPECT_EQ(bytes(&job->macroblockData, 0, 320), mb);

    const std::vector<uint32_t> d = words(&job->descriptor, 176);
    EXPECT_EQ(d[0], 0x80000000u) << "an uncompressed target, no swizzle";
    EXPECT_EQ(pair(d, 2), addressOf(&job->macroblockData, 0)) << "slot 0's macroblock data";
    // The engine wrote the address pairs again: they win over the plain
    // words under them (2, 3, 7, 11, 16, 17, 21).
    EXPECT_EQ(pair(d, 6), addressOf(output, 0));
    EXPECT_EQ(d[8], 1u | 5u << 7);
    EXPECT_EQ(d[9], 99u) << "11 x 9 macroblocks";
    EXPECT_EQ(pair(d, 10), addressOf(&dev->timeStampAllocation, 32 * dev->queueIds[3]));
    EXPECT_EQ(pair(d, 12), addressOf(&dev->workAllocation, dev->memMan.GetAllocationOffset(9, 0)));
    EXPECT_EQ(d[14], 0x7B000020u) << "not an intra picture";
    EXPECT_EQ(pair(d, 16), addressOf(picture(1), 0, 72)) << "the reconstructed picture";
    EXPECT_EQ(d[18], 143u << 12 | 175u);
    EXPECT_EQ(pair(d, 20), addressOf(&source->pAllocation[0], 0, 72)) << "the source picture, over area 16";
    EXPECT_EQ(d[22], 99u);
    EXPECT_EQ(d[23], 9u << 16 | 11u);
    EXPECT_EQ(d[24], 5u << 23 | 5u << 17);
    EXPECT_EQ(d[25], 5u);
    EXPECT_EQ(pair(d, 26), addressOf(&job->codeTables, 0)) << "the code tables, over word 27";
    EXPECT_EQ(d[28], 0x01F40000u);
    EXPECT_EQ(d[31], 0xFFFFFFFFu);
    EXPECT_EQ(d[32], 0x1D1D1D04u) << "4, then 29 fifteen times";
    EXPECT_EQ(d[36], 0x1B1B1B04u) << "4, then 27 fifteen times";
    EXPECT_EQ(d[63], 0xCCCCCCCCu);
    EXPECT_EQ(pair(d, 64), addressOf(picture(0), 0, 72)) << "the reference picture";

    const VCPCommandRecord& r = *dev->commandRecord;
    EXPECT_EQ(r.vcpKind, 133u);
    EXPECT_EQ(r.commandCount, 1u);
    EXPECT_EQ(r.commandSize[0], output->desc.size);
    EXPECT_EQ(r.bitstreamAllocation, output);
    EXPECT_EQ(r.parameterAllocation, &job->descriptor);
    EXPECT_EQ(r.renderTargetAllocation, picture(1));
    EXPECT_EQ(r.targetSurfaceBytes, vpmi9_SurfaceBytesNV12(176, 144));
    EXPECT_EQ(0, memcmp(r.encodeRegisterBlock, kScriptRegisterTemplate.data(), 104));
    EXPECT_EQ(r.encodeRegisterBlock[51], 91) << "the last quantiser step";
    EXPECT_EQ(r.fenceBase + 1, dev->fenceBase);
    EXPECT_EQ(picture(1)->scriptFenceWord, r.fenceBase);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{133})) << "one job on the video engine";
}

TEST_F(H263ScriptEncodeTest, TheCodeTablesAtTheirPlaces) {
    ASSERT_EQ(encode(), 0u);
    const std::vector<uint8_t> t = bytes(&dev->scriptJob->codeTables, 0, VPM_H263_CODE_TABLE_BYTES);
    struct Entry {
        uint32_t at;
        uint8_t code, bits;
        const char* what;
    };
    const Entry entries[] = {
        {0, 1, 1, "MCBPC intra, type 3, no chroma: 1"},
        {2, 2, 3, "MCBPC intra, type 3, Cb: 010"},
        {14, 3, 6, "MCBPC intra, type 4, both: 000011"},
        {16, 3, 5, "MCBPC inter, intra macroblock, no chroma: 00011"},
        {24, 1, 1, "MCBPC inter, inter macroblock, no chroma: 1"},
        {30, 5, 6, "MCBPC inter, inter macroblock, both: 000101"},
        {46, 5, 9, "MCBPC inter, inter + quantiser, both: 000000101"},
        {48 + 2 * 1, 2, 5, "CBPY, block 1 alone: 00010"},
        {48 + 2 * 8, 5, 5, "CBPY, block 4 alone: 00101"},
        {48 + 2 * 15, 3, 2, "CBPY, all four: 11"},
        {80, 1, 1, "MVD 0: 1"},
        {80 + 2 * 32, 2, 12, "MVD 16: 0000 0000 0010"},
        {148 + 2 * 17, 2, 3, "TCOEF run 0 level 1: 10 and its sign"},
        {148 + 2 * (27 * 16 + 1), 0x57, 13, "TCOEF run 26 level 1"},
        {148 + 2 * (27 * 16 + 2), 0, 0, "TCOEF run 26 level 2: no code"},
        {1076 + 2 * 6, 7, 4, "last TCOEF run 0 level 1: 0111"},
        {1076 + 2 * (41 * 5 + 1), 0x5f, 12, "last TCOEF run 40 level 1"},
        {146, 0, 0, "the two bytes between MVD and TCOEF"},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(t[e.at], e.code) << e.what;
        EXPECT_EQ(t[e.at + 1], e.bits) << e.what;
    }
}

TEST_F(H263ScriptEncodeTest, ARotatedIntraSourceWithoutReference) {
    p[49] = 1;
    p[2] = 10;
    p[3] = 8;
    p[4] = 0;
    p[8] = 255;
    p[10] = 0x1B;  // descriptor bits 0, 1, 3, 4
    p[51] = 0x80;  // 32-bit source
    p[52] = 0x11;
    p[54] = 0x22;
    server->video.VideoCmdFlag = 0;
    ASSERT_EQ(encode(), 0u);
    const std::vector<uint32_t> d = words(&dev->scriptJob->descriptor, 176);
    EXPECT_EQ(d[18], 175u << 12 | 143u) << "9 wide, 11 high after the swap";
    EXPECT_EQ(d[23], 11u << 16 | 9u);
    EXPECT_EQ(d[14], 0x7B000010u);
    EXPECT_EQ(d[16], 0x0C000001u | 1u << 18 | 1u << 21 | 1u << 30 | 1u << 31);
    EXPECT_EQ(d[17], 0xFu | 1u << 8 | 1u << 10);
    EXPECT_EQ(d[7], 1u << 8 | 0x20) << "picture 1, intra: nothing wrote the address pairs again";
    EXPECT_EQ(d[2], dev->scriptJob->output[usedSlot].desc.size / 256);
    EXPECT_EQ(d[3], 9u << 16) << "slot 0, 9 wide";
    EXPECT_EQ(pair(d, 64), (std::vector<uint32_t>{0, 0})) << "no reference";
    EXPECT_EQ(dev->commandRecord->targetSurfaceBytes, vpmi9_SurfaceBytesNV12(144, 176));
    EXPECT_TRUE(videoJobs().empty()) << "with VideoCmdFlag clear only the hook sees the record";
    EXPECT_EQ(dev->fenceBase, dev->commandRecord->fenceBase + 1) << "the fence base moves on all the same";
}

TEST_F(H263ScriptEncodeTest, InputTheEncoderRefuses) {
    p[10] = 4;
    EXPECT_EQ(encode(), 0x80000008u) << "co-processor input";
    EXPECT_EQ(dev->scriptJob, nullptr) << "nothing made";
    p[10] = 0;
    std::vector<uint8_t> slices(16, 1);
    EXPECT_EQ(encode({{slices.data(), VPM_BUFFER_SLCT, 1, 0, 16}}), 0x80000008u) << "a slice-control buffer";
    dev->bufferSlots[VPM_BUFFER_SLCT - VPM_BUFFER_FIRST].size = 0;

    p[6] = 3;
    EXPECT_EQ(encode(), 0x80000003u) << "a reconstructed picture past the render target";
    p[6] = 1;
    p[8] = 7;
    EXPECT_EQ(encode(), 0x80000003u) << "a reference past the render target";
    p[8] = 0;
    p.resize(40);
    EXPECT_EQ(encode(), 0x80000003u) << "parameters shorter than the encoder reads";
    EXPECT_EQ(dev->scriptJob, nullptr);
}

TEST_F(H263ScriptEncodeTest, TheMacroblockCopyHoldsNoMoreThanItsAllocation) {
    mb.assign(VPM_SCRIPT_MACROBLOCK_BYTES + 4096, 0x5A);
    ASSERT_EQ(encode(), 0u);
    EXPECT_EQ(dev->scriptJob->macroblockData.desc.size, VPM_SCRIPT_MACROBLOCK_BYTES);
    EXPECT_EQ(bytes(&dev->scriptJob->macroblockData, VPM_SCRIPT_MACROBLOCK_BYTES - 4, 4),
              std::vector<uint8_t>(4, 0x5A));
}

TEST_F(H263ScriptEncodeTest, AFrameWithoutMacroblockControlCopiesNone) {
    ASSERT_EQ(encode(), 0u);
    // The next frame comes without the buffer, whose memory is gone.
    mb = std::vector<uint8_t>(320, 0x11);
    std::vector<uint8_t> gone = std::move(mb);
    gone.clear();
    gone.shrink_to_fit();
    std::vector<DecodeBufferDesc> buffers = {{p.data(), VPM_BUFFER_PFMT, 1, 0, uint32_t(p.size())},
                                             {source, VPM_BUFFER_IDCT, 0, 0, 64}};
    ASSERT_EQ(execute(buffers), 0u);
    EXPECT_EQ(bytes(&dev->scriptJob->macroblockData, 0, 4), std::vector<uint8_t>(4, 0x3C)) << "the first frame's";
}

TEST_F(H263ScriptEncodeTest, RangeTableAndPictureRecords) {
    server->options.VideoMEMRANGECHECK = 1;
    dev->scriptPictureInfo = 1;
    ASSERT_EQ(encode(), 0u);
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    ASSERT_NE(job->rangeTable.hAllocation, nullptr);
    const std::vector<uint8_t> table = bytes(&job->rangeTable, 0, VPM_RANGE_TABLE_BYTES);
    // Client masks: output 17 (clients 0 and 4), program 2, descriptor 1,
    // code tables 16: the descriptor (index 2) is the first range client 0 sees.
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 3), (std::vector<uint8_t>{2, 0, 2}));
    const uint16_t* record = reinterpret_cast<const uint16_t*>(job->pictureRecords[usedSlot]);
    EXPECT_EQ(record[0], 1u);
    EXPECT_EQ(record[1], 0u);
}

// The VP8 encoder (type 24) on a 320 x 240 picture: render targets 0-2 as
// pictures, the source picture in CPU memory (planar 4:2:0).
class Vp8ScriptEncodeTest : public ScriptJobTest {
protected:
    void SetUp() override {
        ScriptJobTest::SetUp();
        createOfType(24, 320, 240);
        dev->ScriptDriven = 1;
        ASSERT_NE(scriptTargets(3), nullptr);
        p.assign(64, 0);
        p[2] = 19;  // 20 macroblocks wide
        p[3] = 14;  // 15 high
        p[4] = 1;   // an inter frame
        p[6] = 1;   // reconstructed into picture 1
        p[13] = 0;  // reference A: picture 0
        p[14] = 255;
        p[15] = 2;  // reference C: picture 2
        source.assign(320 * 240 * 3 / 2, 0);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 13 + 1);
    }
    uint32_t encode() {
        return execute({{p.data(), VPM_BUFFER_PFMT, 1, 0, uint32_t(p.size())},
                        {source.data(), VPM_BUFFER_IDCT, 1, 0, uint32_t(source.size())}});
    }
    MM_ALLOCATION_V7Q* picture(uint32_t i) { return &dev->renderTarget->pAllocation[i]; }
    std::vector<uint8_t> p, source;
};

TEST_F(Vp8ScriptEncodeTest, TheDescriptorOfAnInterFrame) {
    server->video.VideoCmdFlag = 0;  // only the hook sees the record: the words stay as written
    p[8] = 0;                        // qY
    p[9] = p[10] = 63;
    p[16] = 0x41;  // mode 1, bit 6
    p[17] = 0xA3;  // with byte 16: v = 6; bits 7-5: 5
    p[18] = 0x96;  // bits 1, 2, 4, 7
    p[19] = 0x31;  // bits 0, 4, 5
    ASSERT_EQ(encode(), 0u);
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    ASSERT_NE(job, nullptr);
    const std::vector<uint32_t> d = words(&job->descriptor, 168);
    MM_ALLOCATION_V7Q* output = &job->output[usedSlot];
    EXPECT_EQ(d[0], 0x80280208u);
    EXPECT_EQ(pair(d, 2), addressOf(&dev->workAllocation, dev->memMan.GetAllocationOffset(5, 0)))
        << "the table area, over the macroblock data";
    EXPECT_EQ(pair(d, 4), addressOf(output, 0));
    EXPECT_EQ(d[6], (dev->fenceBase & 0xFFFFu) | dev->queueIds[1] << 8) << "the fence the job signals";
    EXPECT_EQ(pair(d, 8), addressOf(picture(1), 0)) << "the reconstructed picture";
    EXPECT_EQ(pair(d, 10), addressOf(picture(0), 0)) << "reference A";
    EXPECT_EQ(d[12], addressOf(picture(2), 0)[0]) << "reference C";
    EXPECT_EQ(d[13], 19u | 14u << 8);
    EXPECT_EQ(d[14], 300u);
    EXPECT_EQ(d[15] & 0xFFFF, 16384u) << "the Y1 DC reciprocal of qY 0";
    EXPECT_EQ(d[24], 1u << 6 | 8);
    EXPECT_EQ(d[25], 6u | 6u << 6 | 6u << 12 | 6u << 18 | 5u << 24);
    EXPECT_EQ(d[26], 0x75000020u);
    EXPECT_EQ(d[27], 239u << 12 | 319u);
    EXPECT_EQ(d[28], 1u << 7 | 1u << 8 | 1u << 9);
    EXPECT_EQ(d[29], 2u | 0x0c000000u | 1u << 17 | 1u << 19 | 1u << 20 | 1u << 21) << "two references, mode 1";
    EXPECT_EQ(d[30], 1u);
    EXPECT_EQ(d[31], 0u);
    EXPECT_EQ(d[32], 0x0E0B0804u);
    EXPECT_EQ(d[33], 0x12121212u) << "18 twelve times";
    EXPECT_EQ(d[36], 0x07040404u);
    EXPECT_EQ(d[37], 0x0D0D0D0Du) << "13 twelve times";
    EXPECT_EQ(d[40], 0xCCCCCCCCu);
    EXPECT_EQ(d[64], output->desc.size / 256);
    EXPECT_EQ(d[144], 0u) << "576 bytes reach the engine";

    const VCPCommandRecord& r = *dev->commandRecord;
    EXPECT_EQ(r.vcpKind, 129u);
    EXPECT_EQ(r.commandSize[0], output->desc.size);
    EXPECT_EQ(r.codecWord1[0], 1u);
    EXPECT_EQ(r.renderTargetAllocation, picture(1));
    EXPECT_EQ(r.targetSurfaceBytes, vpmi9_SurfaceBytesNV12(320, 240));
    EXPECT_TRUE(videoJobs().empty());
}

TEST_F(Vp8ScriptEncodeTest, AKeyFrameLoadsTheTablesAndConvertsTheSource) {
    server->video.VideoCmdFlag = 1;
    p[4] = 0;
    p[13] = p[15] = 255;
    ASSERT_EQ(encode(), 0u);
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{129}));
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    const uint32_t at = dev->memMan.GetAllocationOffset(5, 0);
    const std::vector<uint8_t> tables = bytes(&dev->workAllocation, at, kVp8EngineTableBytes);
    EXPECT_EQ(std::vector<uint8_t>(tables.begin() + 33, tables.begin() + 36), (std::vector<uint8_t>{253, 136, 254}))
        << "the coefficient probabilities of block type 0, band 1";
    EXPECT_EQ(tables[1056], 145) << "then the key-frame Y mode probabilities";
    EXPECT_EQ(tables[kVp8EngineTableBytes - 2], 284 & 0xFF) << "the AC quantisers last";
    // Luma (5, 3) of the planar source in the engine's tiled layout.
    const uint32_t luma = vpmi9_TiledLumaOffset(5, 3, 2);
    EXPECT_EQ(bytes(&job->sourcePicture, luma, 1)[0], source[3 * 320 + 5]);
    const std::vector<uint32_t> d = words(&job->descriptor, 32);
    EXPECT_EQ(d[26], 0x75020010u) << "mode 0, key frame";
    EXPECT_EQ(d[28] & 2, 2u);
    EXPECT_EQ(d[29] & 0xFF, 0u) << "no references";
}

TEST_F(Vp8ScriptEncodeTest, ARotatedSourceIsDescribedSwapped) {
    server->video.VideoCmdFlag = 0;
    p[7] = 1;
    ASSERT_EQ(encode(), 0u) << "the conversion reads 320 x 240";
    const std::vector<uint32_t> d = words(&dev->scriptJob->descriptor, 32);
    EXPECT_EQ(d[13], 14u | 19u << 8);
    EXPECT_EQ(d[14], 300u | 1u << 24);
    EXPECT_EQ(d[27], 319u << 12 | 239u);
    EXPECT_EQ(dev->commandRecord->targetSurfaceBytes, vpmi9_SurfaceBytesNV12(240, 320));
}

TEST_F(Vp8ScriptEncodeTest, FramesTheEncoderRefuses) {
    struct Case {
        uint32_t byte, value;
        size_t sourceBytes;
        uint32_t status;
        const char* what;
    };
    const Case cases[] = {
        {6, 3, 320 * 240 * 3 / 2, 0x80000003, "a reconstructed picture past the render target"},
        {14, 7, 320 * 240 * 3 / 2, 0x80000003, "a reference past the render target"},
        {19, 8, 320 * 240 * 3 / 2, 0x80000003, "a 32-bit source needs four bytes a pixel"},
        {4, 1, 320 * 240, 0x80000003, "a source shorter than its picture"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> saved = p;
        p[c.byte] = uint8_t(c.value);
        source.resize(c.sourceBytes);
        EXPECT_EQ(encode(), c.status) << c.what;
        EXPECT_EQ(dev->scriptJob, nullptr) << c.what;
        p = saved;
    }
    p[2] = p[3] = 255;  // 4096 x 4096: its tiled layout is larger than the engine's input
    source.assign(size_t(4096) * 4096 * 3 / 2, 0);
    EXPECT_EQ(encode(), 0x80000008u);
    p.resize(40);
    EXPECT_EQ(encode(), 0x80000003u) << "parameters shorter than the encoder reads";
    EXPECT_EQ(dev->scriptJob, nullptr);
}

TEST_F(Vp8ScriptEncodeTest, PictureRecordsAndRangeTable) {
    server->options.VideoMEMRANGECHECK = 1;
    dev->scriptPictureInfo = 1;
    p[16] = 2;
    p[52] = 0x34;
    p[53] = 0x12;
    p[54] = 0x78;
    p[55] = 0x56;
    ASSERT_EQ(encode(), 0u);
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    const uint8_t* record = job->pictureRecords[usedSlot];
    EXPECT_EQ(std::vector<uint8_t>(record, record + 6), (std::vector<uint8_t>{1, 2, 0x34, 0x12, 0x78, 0x56}));
    ASSERT_NE(job->rangeTable.hAllocation, nullptr);
    const std::vector<uint8_t> table = bytes(&job->rangeTable, 0, VPM_RANGE_TABLE_BYTES);
    // Client 0 sees the descriptor (range 0) and the output (range 1).
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 3), (std::vector<uint8_t>{2, 0, 1}));
}

// The VLD compare (type 25): a control block, a program (its offset), the
// macroblock control, the bitstream and the expected output as buffers; it
// runs in a folder of its own, where a matching output is written.
uint32_t gHostAnswer = 0;
int simulatorHost(CMODEL_INFO_QUERY* query) {
    if (strcmp(query->name, "DWORD_VLD_COMPARE_RESULT") != 0) return 0;
    query->result = &gHostAnswer;
    return 1;
}

class VldCompareTest : public ScriptJobTest {
protected:
    void SetUp() override {
        ScriptJobTest::SetUp();
        createOfType(25, 176, 144);
        // The compare jobs start the JPEG engine on the script's buffers,
        // which hold no picture descriptor: a picture of no components.
        allowStops({"picture word 1: 0 components"});
        char folder[] = "/tmp/vld_compare.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder), 0);
        gHostAnswer = 0;
    }
    void TearDown() override {
        pfnGetCModelInfo = nullptr;
        unlink(kResult);
        EXPECT_EQ(chdir(previous_), 0);
        rmdir(folder_.c_str());
        ScriptJobTest::TearDown();
    }
    uint32_t compare(uint32_t programOffset = 32) {
        std::vector<DecodeBufferDesc> buffers = {
            {control.data(), VPM_BUFFER_SLCT, 1, 0, uint32_t(control.size())},
            {bits.data(), VPM_BUFFER_BITS, 1, 0, uint32_t(bits.size())},
            {macroblocks.data(), VPM_BUFFER_MCTL, 1, 0, uint32_t(macroblocks.size())},
            // The size counts from the offset: the bytes the buffer has there.
            {program.data(), VPM_BUFFER_IDCT, 1, programOffset,
             uint32_t(program.size() > programOffset ? program.size() - programOffset : 0)},
        };
        buffers.push_back({expected.data(), VPM_BUFFER_PFMT, 1, 0, expectedBytes});
        return execute(buffers);
    }
    // The file under the dump root, or in the working folder (kResult).
    std::vector<uint8_t> resultFile(bool inWorkingFolder = false) {
        std::vector<uint8_t> out;
        const std::string path = inWorkingFolder ? std::string(kResult) : root_.hostPath(kDumpResult);
        if (FILE* f = fopen(path.c_str(), "rb")) {
            int c;
            while ((c = fgetc(f)) != EOF) out.push_back(uint8_t(c));
            fclose(f);
        }
        return out;
    }
    static constexpr const char* kResult = "c:\\result.bin";
    static constexpr const char* kDumpResult = "/data/vydxvaDump/VldCompare/result.bin";
    std::vector<uint8_t> control = {9, 1, 0, 0};  // kind 9, the bitstream's size as the command size
    std::vector<uint8_t> bits = std::vector<uint8_t>(200, 0x21);
    std::vector<uint8_t> macroblocks = std::vector<uint8_t>(64, 0x42);
    std::vector<uint8_t> program = std::vector<uint8_t>(64, 0x63);
    std::vector<uint8_t> expected = std::vector<uint8_t>(48, 0);  // the engine leaves the output as made
    uint32_t expectedBytes = 48;
    std::string folder_;
    char previous_[4096] = {};
};

TEST_F(VldCompareTest, AMatchingJobIsReportedAndWrittenOut) {
    server->video.VideoCmdFlag = 1;
    server->video.DumpSignature = 1;
    pfnGetCModelInfo = simulatorHost;
    ASSERT_EQ(compare(), 0u);
    VPM_SCRIPT_JOB* job = dev->scriptJob;
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->compareResult, 1u);
    EXPECT_EQ(gHostAnswer, 1u);
    EXPECT_EQ(resultFile(), std::vector<uint8_t>(48, 0));
    EXPECT_TRUE(resultFile(true).empty()) << "nothing in the working folder";
    EXPECT_EQ(jobKinds(), (std::vector<uint32_t>{9}));
    const VCPCommandRecord& r = *dev->commandRecord;
    EXPECT_EQ(r.commandSize[0], 200u);
    EXPECT_EQ(r.targetSurfaceBytes, 48u);
    EXPECT_EQ(r.pictureStructureKind, 2u);
    EXPECT_EQ(r.syncMode, 3u);
    EXPECT_EQ(r.codecWord1[0], 1u);
    const std::vector<uint8_t> tables = bytes(&job->tables, 0, kVp8EngineTableBytes);
    EXPECT_EQ(0, memcmp(tables.data(), kVp8DefaultCoefficientProbs, sizeof kVp8DefaultCoefficientProbs));
}

TEST_F(VldCompareTest, AMismatchIsReportedAndNotWritten) {
    pfnGetCModelInfo = simulatorHost;
    expected[7] = 1;
    control = {9, 1, 0, 1};  // with signatures
    bits[0] = 0x80;          // a bitstream that is no command
    ASSERT_EQ(compare(), 0u);
    EXPECT_EQ(dev->scriptJob->compareResult, 0u);
    EXPECT_EQ(gHostAnswer, 2u);
    EXPECT_TRUE(resultFile().empty());
    EXPECT_EQ(dev->commandRecord->commandSize[0], 0u);
    EXPECT_EQ(server->video.CompareSignature & 2, 2u);
    EXPECT_EQ(server->video.VideoSigsQueried, 0x3ffu);
}

// Without the signature dump asked for, a match writes no file anywhere.
TEST_F(VldCompareTest, AMatchWritesNothingUnasked) {
    ASSERT_EQ(compare(), 0u);
    EXPECT_EQ(dev->scriptJob->compareResult, 1u);
    EXPECT_FALSE(root_.exists(kDumpResult));
    EXPECT_TRUE(resultFile(true).empty());
}

TEST_F(VldCompareTest, AnEmptyExpectationMatchesWithoutAHost) {
    expectedBytes = 0;
    ASSERT_EQ(compare(), 0u);
    EXPECT_EQ(dev->scriptJob->compareResult, 1u);
    EXPECT_EQ(gHostAnswer, 0u) << "no host filled the hook";
}

TEST_F(VldCompareTest, BuffersTheJobCannotUse) {
    control.resize(3);
    EXPECT_EQ(compare(), 0x80000003u) << "a short control block";
    control = {9, 1, 0, 0};
    EXPECT_EQ(compare(VPM_VLD_COMPARE_TEMPORARY_BYTES), 0x80000003u) << "a program offset past its temporary";
    expectedBytes = 0x1A000000;  // ten times this passes 32 bits: refused before it is read
    EXPECT_EQ(compare(), 0x80000003u) << "an output whose size wraps";
    EXPECT_EQ(dev->scriptJob, nullptr);
    expectedBytes = 48;
    bits.assign(VPM_VLD_COMPARE_TEMPORARY_BYTES + 64, 0x21);
    ASSERT_EQ(compare(), 0u) << "a bitstream larger than its temporary is cut";
    // and fetched cut: the engine reads nothing past the temporary.
    EXPECT_EQ(dev->commandRecord->commandSize[0], VPM_VLD_COMPARE_TEMPORARY_BYTES);
}

}  // namespace

namespace {

TEST(Vp8ScriptQuantisers, TheRecordFollowsTheFormatsDerivationWithTheEncodersRounding) {
    struct Case {
        uint32_t qY, qY2dc, qUV;
        uint32_t value;  // 0-5: the record's entry
        uint32_t q, reciprocal, rounding;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 4, 16384, 1},      // qi 0: Y1 DC 4, rounding 4 x 56 / 128
        {63, 0, 0, 0, 157, 417, 58},    // qi 127: rounding 157 x 48 / 128
        {0, 0, 0, 3, 8, 8192, 3},       // Y2 AC of qi 0: 4 x 155 / 100 = 6, raised to 8
        {0, 0, 63, 4, 132, 496, 49},    // UV DC of qi 127: 157 limited to 132
        {0, 63, 0, 2, 314, 208, 117},   // Y2 DC: twice the DC quantiser
        {10, 0, 0, 1, 16, 4096, 6},     // qi 12: AC 16, rounding factor 48
        {6, 0, 0, 1, 11, 5957, 4},      // qi 7: rounding factor 56
        {255, 0, 0, 1, 284, 230, 106},  // a parameter past the table counts as 63
    };
    for (const Case& c : cases) {
        VPM_VP8_QUANT r{};
        vpmi9_Vp8QuantTable(nullptr, &r, c.qY, c.qY2dc, c.qUV);
        EXPECT_EQ(r.quantiser[c.value], c.q) << c.qY << "/" << c.qY2dc << "/" << c.qUV << " entry " << c.value;
        EXPECT_EQ(r.reciprocal[c.value], c.reciprocal);
        EXPECT_EQ(r.rounding[c.value], c.rounding);
    }
    EXPECT_EQ(vpmi9_Vp8RoundingFactor(5), 48u);
    EXPECT_EQ(vpmi9_Vp8RoundingFactor(6), 56u);
}

}  // namespace
