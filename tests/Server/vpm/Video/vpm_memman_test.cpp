// The video memory manager on the simulated GPU: allocations by surface
// type, slots of a submission, address words, address writes and the buffer
// layout.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/common/qv_log.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "chip_device_fixture.h"

namespace {

class MemManTest : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        ChipDeviceTest::SetUp();
        ASSERT_EQ(mm.Init(server, 0, 4, 0, 0), 0u);
    }
    void TearDown() override {
        for (MM_ALLOCATION_V7Q& a : allocations) mm.DestroyAllocation(&a);
        mm.Destroy();
        ChipDeviceTest::TearDown();
    }
    MM_ALLOCATION_V7Q* allocate(uint32_t size, uint32_t pool = 2, uint32_t cpuVisible = 0) {
        allocations.emplace_back();
        EXPECT_EQ(mm.CreateAllocation(&allocations.back(), size, pool, cpuVisible, 0, 0), CORE_OK);
        return &allocations.back();
    }
    // Writes through a reservation on engine 0 and submits; the submission.
    template <class Fn>
    SimGpuSubmission submit(uint32_t dwords, Fn&& fn) {
        uint32_t* pos = nullptr;
        CMARG_GETSPACE get{int64_t(dwords), 16, 16, &pos, 0};
        EXPECT_EQ(cmGetSpace(service, &get), CORE_OK);
        uint32_t* start = pos;
        fn(start, &pos);
        CMARG_RELEASESPACE rel{0, int64_t(pos - start)};
        EXPECT_EQ(cmReleaseSpace(service, &rel), CORE_OK);
        EXPECT_EQ(cmFlush(service, 0), CORE_OK);
        return simgpu::submissions().back();
    }
    // The patch entries of a submission as {word index, kernel handle, slot},
    // without the notify allocation every engine-0 buffer starts with.
    struct Patch {
        uint32_t word, handle, slot;
    };
    std::vector<Patch> patches(const SimGpuSubmission& s) const {
        const uint32_t notify = mmGetKMHandle(device->notifyAllocation().hAllocation);
        std::vector<Patch> out;
        for (uint32_t i = 0; i < s.patchCount; ++i)
            if (s.patches[i].kernelIndex && s.allocations[s.patches[i].kernelIndex].hAllocation != notify)
                out.push_back({s.patches[i].location / 4, s.allocations[s.patches[i].kernelIndex].hAllocation,
                               s.patches[i].slot});
        return out;
    }

    VPM9_MemMan_v7q mm;
    std::deque<MM_ALLOCATION_V7Q> allocations;
};

TEST_F(MemManTest, InitCapturesTheSurfaceType) {
    EXPECT_EQ(mm.surfaceType, 0u);
    EXPECT_EQ(mm.width, 4u);
    for (const VPM_BUFFER_LAYOUT& e : mm.layout) EXPECT_EQ(e.alignment, 1u);
    server->video.VideoSurfType = 2;
    VPM9_MemMan_v7q other;
    ASSERT_EQ(other.Init(server, 0, 4, 0, 0), 0u);
    EXPECT_EQ(other.surfaceType, 2u);
    other.Destroy();
}

TEST_F(MemManTest, SecondCreateOnAnAllocatedRecordAllocatesNothing) {
    MM_ALLOCATION_V7Q* a = allocate(4096);
    ASSERT_NE(a->hAllocation, nullptr);
    const uint32_t live = simGpuLiveAllocations();
    __SvcAllocation* handle = a->hAllocation;
    EXPECT_EQ(mm.CreateAllocation(a, 8192, 2, 0, 0, 0), CORE_OK);
    EXPECT_EQ(a->hAllocation, handle);
    EXPECT_EQ(simGpuLiveAllocations(), live);
    mm.DestroyAllocation(a);
    EXPECT_EQ(a->hAllocation, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), live - 1);
    EXPECT_EQ(mm.DestroyAllocation(a), 0u);  // nothing left to free
}

TEST_F(MemManTest, SurfaceTypeChoosesThePool) {
    // The pool lands in the descriptor; compare with what explicit pools give.
    auto poolBits = [](const MM_ALLOCATION_V7Q* a) {
        return std::vector<uint8_t>(a->desc.flagBytes, a->desc.flagBytes + 6);
    };
    const auto local = poolBits(allocate(4096, 2));
    const auto nonLocal = poolBits(allocate(4096, 4));
    ASSERT_NE(local, nonLocal);
    mm.surfaceType = 1;  // everything non-local
    EXPECT_EQ(poolBits(allocate(4096, 2)), nonLocal);
    mm.surfaceType = 2;  // everything local
    EXPECT_EQ(poolBits(allocate(4096, 4)), local);
}

TEST_F(MemManTest, CpuVisibleBudgetOnlyWarns) {
    qv_set_log_level(2);
    mm.cpuVisibleBytes = 0x7EC0000 - 100;
    testing::internal::CaptureStderr();
    MM_ALLOCATION_V7Q* a = allocate(4096, 4, 1);
    fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[tovi video info] CPU visible memory size is larger than 128M");
    EXPECT_NE(a->hAllocation, nullptr);
    EXPECT_EQ(mm.cpuVisibleBytes, 0x7EC0000u - 100 + 4096);
    mm.DestroyAllocation(a);
    EXPECT_LE(mm.cpuVisibleBytes, 0x7EC0000u - 100);
}

TEST_F(MemManTest, MappedBuffersReachTheAllocation) {
    MM_ALLOCATION_V7Q* a = allocate(4096, 4, 1);
    void* cpu = nullptr;
    EXPECT_EQ(mm.GetBuffer(a, &cpu, 0, 1, 0), 0u);
    ASSERT_NE(cpu, nullptr);
    memset(cpu, 0x77, 8);
    EXPECT_EQ(mm.ReleaseBuffer(a), 0u);
    uint64_t size = 0;
    const auto* host = static_cast<const uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(a->hAllocation), &size));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host[7], 0x77);

    qv_set_log_level(2);
    MM_ALLOCATION_V7Q empty{};
    testing::internal::CaptureStderr();
    cpu = &empty;
    EXPECT_EQ(mm.GetBuffer(&empty, &cpu, 1, 0, 1), 0u);
    fflush(stderr);
    EXPECT_EQ(cpu, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[tovi video info] VPM9_MemMan_v7q::GetBuffer failed!");
}

TEST_F(MemManTest, AddressWords) {
    MM_ALLOCATION_V7Q a{};
    a.desc.gpuAddress = 0x12'3456'7800ull;
    a.kernelWord = 0xABCDE'12345ull;  // only the low 18 bits go into the words
    uint32_t w[2];
    vpmAddressWords(&a, 0x10, 67, w);
    EXPECT_EQ(w[0], 0x34567810u);
    EXPECT_EQ(w[1], 0x12u | (0x12345u & 0x3FFFF) << 8);
    vpmAddressWords(&a, 0x100, VPM_USAGE_CONTEXT, w);  // 256-byte units
    EXPECT_EQ(w[0], 0x34567900u >> 8);
    EXPECT_EQ(w[1] & 0xFF, 0x12u);
    // An offset that carries into the high byte.
    a.desc.gpuAddress = 0x01'FFFF'FFF0ull;
    vpmAddressWords(&a, 0x20, 67, w);
    EXPECT_EQ(w[0], 0x10u);
    EXPECT_EQ(w[1] & 0xFF, 0x02u);
}

TEST_F(MemManTest, AddressWordsOfARealAllocation) {
    MM_ALLOCATION_V7Q* a = allocate(8192);
    uint64_t gpu = 0;
    for (const SimGpuAllocationEvent& e : simgpu::allocationEvents())
        if (e.kind == SIMGPU_ALLOC_CREATED && e.handle == mmGetKMHandle(a->hAllocation)) gpu = e.gpuAddress;
    ASSERT_NE(gpu, 0u);
    uint32_t w[2];
    vpmAddressWords(a, 0x40, 67, w);
    EXPECT_EQ(w[0], uint32_t(gpu + 0x40));
    EXPECT_EQ(w[1] & 0xFF, uint32_t((gpu + 0x40) >> 32) & 0xFF);
    EXPECT_EQ(w[1] >> 8, uint32_t(a->kernelWord) & 0x3FFFF);
}

TEST_F(MemManTest, SlotsOfASubmission) {
    MM_ALLOCATION_V7Q* a = allocate(4096);
    MM_ALLOCATION_V7Q* b = allocate(4096);
    MM_ALLOCATION_V7Q* c = allocate(4096);
    // Usage 74 has two slots: a third allocation takes the one after them.
    EXPECT_EQ(mm.FindSlot(a, 74), 0u);
    EXPECT_EQ(mm.FindSlot(b, 74), 1u);
    EXPECT_EQ(mm.FindSlot(a, 74), 0u);
    EXPECT_EQ(mm.FindSlot(c, 74), 2u);
    // Usages outside the video range share slot 0 of group 0.
    VPM9_MemMan_v7q fresh;
    ASSERT_EQ(fresh.Init(server, 0, 0, 0, 0), 0u);
    EXPECT_EQ(fresh.FindSlot(a, 12), 0u);
    EXPECT_EQ(fresh.FindSlot(b, 12), 1u);
    fresh.Destroy();

    const SimGpuSubmission s = submit(8, [&](uint32_t* start, uint32_t** pos) {
        vpmi9_EmitAllocationAddress(&mm, pos, a, 74, 1, 0, 0, 7);
        vpmi9_EmitAllocationAddress(&mm, pos, b, 74, 0, 0, 0, 7);
        vpmi9_EmitAllocationAddress(&mm, pos, a, 74, 0, 0, 0, 7);
        (void)start;
    });
    const auto p = patches(s);
    const uint32_t ha = mmGetKMHandle(a->hAllocation), hb = mmGetKMHandle(b->hAllocation);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].handle, ha);
    EXPECT_EQ(p[0].slot & CM_SLOT_INDEX_MASK, SlotBase[74]);
    EXPECT_EQ(p[1].handle, hb);
    EXPECT_EQ(p[1].slot & CM_SLOT_INDEX_MASK, SlotBase[74] + 1);
    EXPECT_EQ(p[2].slot & CM_SLOT_INDEX_MASK, SlotBase[74]);
    EXPECT_EQ(p[1].word, p[0].word + 2);
}

TEST_F(MemManTest, DeferredReferencesLandOnTheirWords) {
    MM_ALLOCATION_V7Q* a = allocate(4096);
    mm.DeferAllocation(3, a, 71, 0, 0x40);
    EXPECT_EQ(mm.deferredCount, 1u);
    const SimGpuSubmission s = submit(8, [&](uint32_t* start, uint32_t** pos) {
        for (int i = 0; i < 6; ++i) *(*pos)++ = 0;
        mm.AddDeferredAllocations(start, 7);
    });
    EXPECT_EQ(mm.deferredCount, 0u);
    const auto p = patches(s);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].handle, mmGetKMHandle(a->hAllocation));
    EXPECT_EQ(p[0].slot & CM_SLOT_INDEX_MASK, SlotBase[71]);
}

TEST_F(MemManTest, AddressWritesBecomeMemoryWriteCommands) {
    MM_ALLOCATION_V7Q* buffer = allocate(4096);
    MM_ALLOCATION_V7Q* a = allocate(4096);
    MM_ALLOCATION_V7Q* b = allocate(4096);
    uint32_t cpu[16] = {};
    EXPECT_EQ(mm.WriteAddressPair(cpu, 4, buffer, 2, a, 68, 0, 0x10, 0, b, 72, 1, 0x20), 0u);
    // The CPU copy gets the words at once.
    uint32_t wa[2], wb[2];
    vpmAddressWords(a, 0x10, 68, wa);
    vpmAddressWords(b, 0x20, 72, wb);
    EXPECT_EQ(cpu[6], wa[0]);
    EXPECT_EQ(cpu[7], wa[1]);
    EXPECT_EQ(cpu[8], wb[0]);
    EXPECT_EQ(cpu[9], wb[1]);
    ASSERT_EQ(mm.addressWriteCount, 1u);

    server->video.VideoCmdFlag = 1;
    const SimGpuSubmission s = submit(16, [&](uint32_t*, uint32_t** pos) { mm.EmitAddressWrites(pos, 7, 0); });
    EXPECT_EQ(mm.addressWriteCount, 0u);
    // Find the two commands: header, destination words, value words.
    const uint32_t* w = s.words;
    uint32_t at = 0;
    while (at < s.length / 4 && w[at] != VPM_CMD_MEMORY_WRITE_CP) ++at;
    ASSERT_LE(at + 10, s.length / 4);
    uint32_t dst[2];
    vpmAddressWords(buffer, 6 * 4, VPM_USAGE_ADDRESS_BUFFER, dst);
    EXPECT_EQ(std::vector<uint32_t>(w + at, w + at + 5),
              (std::vector<uint32_t>{VPM_CMD_MEMORY_WRITE_CP, dst[0], dst[1], wa[0], wa[1]}));
    vpmAddressWords(buffer, 6 * 4 + 8, VPM_USAGE_ADDRESS_BUFFER, dst);
    EXPECT_EQ(std::vector<uint32_t>(w + at + 5, w + at + 10),
              (std::vector<uint32_t>{VPM_CMD_MEMORY_WRITE_CP, dst[0], dst[1], wb[0], wb[1]}));
    // Four registered addresses: the buffer twice (write), A and B.
    EXPECT_EQ(patches(s).size(), 4u);

    // Encoders (and no command processor) use the other header.
    mm.QueueAddressWrite(buffer, 0, a, 68, 0, 0);
    const SimGpuSubmission e = submit(8, [&](uint32_t*, uint32_t** pos) { mm.EmitAddressWrites(pos, 7, 1); });
    EXPECT_NE(std::find(e.words, e.words + e.length / 4, VPM_CMD_MEMORY_WRITE), e.words + e.length / 4);
}

TEST_F(MemManTest, BufferLayout) {
    EXPECT_EQ(mm.SetBufferLayout(0, 100, 1, 1), 0u);
    EXPECT_EQ(mm.SetBufferLayout(1, 10, 64, 1), 0u);
    const uint32_t total = mm.SetBufferLayout(32, 0, 1, 0);
    EXPECT_EQ(mm.GetAllocationOffset(0, 0), 0u);
    EXPECT_EQ(mm.GetAllocationOffset(1, 0), 128u);
    EXPECT_EQ(total, 192u);  // 128 + 64 (10 rounded up to the alignment), a multiple of 64
    EXPECT_EQ(mm.GetBufferSize(1), 64u);
    EXPECT_EQ(mm.GetBufferSize(5), 0u);  // never laid out

    // Renaming copies follow each other.
    mm.SetBufferLayout(2, 30, 16, 3);
    mm.SetBufferLayout(32, 0, 1, 0);
    EXPECT_EQ(mm.GetAllocationOffset(2, 0), 192u);
    EXPECT_EQ(mm.GetAllocationOffset(2, 2), 192u + 2 * 32);

    qv_set_log_level(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mm.GetAllocationOffset(33, 0), 0u);
    EXPECT_EQ(mm.GetBufferSize(40), 0u);
    EXPECT_EQ(mm.SetBufferLayout(33, 1, 1, 1), 0u);
    EXPECT_EQ(mm.GetAllocationOffset(2, 3), 192u);  // beyond the copies: the first copy
    fflush(stderr);
    const std::string p = "[tovi video info] ";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), p + "GetAllocationOffset:: bufType is out of range!" + p +
                                                          "GetAllocationOffset:: bufType is out of range!" + p +
                                                          "GetAllocationOffset:: bufType is out of range!" + p +
                                                          "GetAllocationOffset:: renamingIndex is out of range!");
}

TEST_F(MemManTest, SubmissionListsHaveLimits) {
    MM_ALLOCATION_V7Q* a = allocate(4096);
    qv_set_log_level(3);  // the refusals print at information level
    for (uint32_t i = 0; i < VPM_DEFERRED_REFERENCES + 5; ++i) mm.DeferAllocation(i, a, 71, 0, 0);
    EXPECT_EQ(mm.deferredCount, VPM_DEFERRED_REFERENCES);
    for (uint32_t i = 0; i < VPM_ADDRESS_WRITES + 5; ++i) mm.QueueAddressWrite(a, 0, a, 68, 0, 0);
    EXPECT_EQ(mm.addressWriteCount, VPM_ADDRESS_WRITES);
    mm.deferredCount = 0;
    mm.addressWriteCount = 0;
    qv_set_log_level(2);

    // A usage id the core has no slot base for registers nothing.
    const SimGpuSubmission s =
        submit(4, [&](uint32_t*, uint32_t** pos) { vpmi9_EmitAllocationAddress(&mm, pos, a, 200, 0, 0, 0, 7); });
    EXPECT_TRUE(patches(s).empty());
}

}  // namespace
