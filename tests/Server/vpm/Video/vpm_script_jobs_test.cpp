// The register-script jobs of plain decode devices: the type-30 decode on
// hand-built pictures (picture parameters as tables of words).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_range_check.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/Video/vpm_vp8_tables.h"
#include "Server/vpm/vpp/vpp_device.h"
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
