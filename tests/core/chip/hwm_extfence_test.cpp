// External fences: the words, their patch entries, and a fence the simulated
// GPU writes at submission and the CPU waits on.
#include "core/chip/hwm_extfence.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hwm_test_fixture.h"

namespace {

using hwmtest::Words;

class HwmExtFenceTest : public hwmtest::HwmServerTest {
protected:
    // The patch entries of the current buffer.
    std::vector<QV_PATCH_ENTRY> patches() const {
        const __SvcEngineRec& e = service->engine[0];
        return std::vector<QV_PATCH_ENTRY>(e.patchList, e.patchList + e.patchListCount);
    }
};

TEST_F(HwmExtFenceTest, SlotFenceTargetsItsSlotWithTheFenceKind) {
    MM_ALLOCATION_V7Q* a = newAllocation();
    const uint64_t gpu = a->desc.gpuAddress;
    Words w;
    inSpace(HWM_EXTFENCE64_DWORDS * 2 + HWM_EXTFENCE32_DWORDS, 3, [&](uint32_t** p) {
        uint32_t* start = *p;
        EXPECT_EQ(hwmSendExternalFence_v7q(server, p, 0x1122334455667788ull, a, 3), 0u);
        EXPECT_EQ(hwmSendExternalFence64_v7q(server, p, 7, a, 3), 0u);
        EXPECT_EQ(hwmSendExternalFence32_v7q(server, p, 0xABCD, a, 8), 0u);
        w.assign(start, *p);
    });
    const uint32_t high = uint32_t(gpu >> 32) & 0xFF;
    EXPECT_EQ(w, (Words{0x80000064, uint32_t(gpu + 96), high, 0x55667788, 0x11223344,  // slot 3 = byte 96
                        0x80000064, uint32_t(gpu + 3), high, 7, 0,                     // byte 3
                        0x80000043, uint32_t(gpu + 8), high, 0xABCD}));
    const auto p = patches();
    ASSERT_EQ(p.size(), 3u);
    const uint32_t base = a->hAllocation->baseOffset;
    EXPECT_EQ(p[0].kind, 69u);
    EXPECT_EQ(p[0].slot, SlotBase[69]);
    EXPECT_EQ(p[0].addressOffset, base + 96);
    EXPECT_EQ(p[1].addressOffset, base + 3);
    EXPECT_EQ(p[2].kind, 55u);
    EXPECT_EQ(p[2].slot, SlotBase[55]);
}

TEST_F(HwmExtFenceTest, FenceWrittenFlushedAndWaitedOnReturnsItsValue) {
    MM_ALLOCATION_V7Q* a = newAllocation();
    inSpace(HWM_EXTFENCE64_DWORDS + HWM_EXTFENCE32_DWORDS, 2, [&](uint32_t** p) {
        hwmSendExternalFence_v7q(server, p, 0x100000005ull, a, 2);
        hwmSendExternalFence32_v7q(server, p, 0xFEEDu, a, 200);
    });
    ASSERT_EQ(flush(), 0u);
    EXPECT_EQ(hwmWaitExternalFence_v7q(server, nullptr, 0x100000005ull, a, 2), 0u);
    const uint8_t* mem = memoryOf(a);
    ASSERT_NE(mem, nullptr);
    uint64_t slot = 0;
    std::memcpy(&slot, mem + 64, sizeof slot);
    EXPECT_EQ(slot, 0x100000005ull);
    uint32_t word = 0;
    std::memcpy(&word, mem + 200, sizeof word);
    EXPECT_EQ(word, 0xFEEDu);
}

TEST_F(HwmExtFenceTest, WaitForAPassedValueReturnsAtOnce) {
    MM_ALLOCATION_V7Q* a = newAllocation();
    const uint64_t now = 42;
    std::memcpy(memoryOf(a) + 32, &now, sizeof now);
    EXPECT_EQ(hwmWaitExternalFence_v7q(server, nullptr, 41, a, 1), 0u);
    EXPECT_EQ(hwmWaitExternalFence_v7q(server, nullptr, 42, a, 1), 0u);
}

TEST_F(HwmExtFenceTest, UnusableFenceTargetsAreRefused) {
    MM_ALLOCATION_V7Q* a = newAllocation();
    MM_ALLOCATION_V7Q none{};
    EXPECT_EQ(hwmWaitExternalFence_v7q(server, nullptr, 1, &none, 0), 1u);
    EXPECT_EQ(hwmWaitExternalFence_v7q(server, nullptr, 1, a, 4096 / 32), 1u) << "slot past the end";
    simGpuFailCall("qvBoMap", 1, svctest::kInjected);
    EXPECT_EQ(hwmWaitExternalFence_v7q(server, nullptr, 1, a, 0), 1u);
    uint32_t* nowhere = nullptr;
    EXPECT_EQ(hwmSendExternalFence_v7q(server, &nowhere, 1, a, 0), CORE_ERR_REFUSED);
    EXPECT_EQ(hwmSendExternalFence32_v7q(server, nullptr, 1, a, 0), CORE_ERR_REFUSED);
}

TEST_F(HwmExtFenceTest, DummyFencesBeforeAnAutoClear) {
    Words w;
    if (!server->dummyExtFence.hAllocation) {
        // This chip takes no dummy fences: nothing may be written.
        inSpace(HWM_DUMMY_FENCE_DWORDS, 0, [&](uint32_t** p) {
            uint32_t* start = *p;
            hwmSendDummyExtFenceBeforeAutoClear(server, p);
            w.assign(start, *p);
        });
        EXPECT_EQ(w, Words{});
        MMARG_ALLOC_V7Q arg{};
        arg.size = 8192;
        arg.flagsA = 0x82;
        arg.pool = 4;
        arg.usage = 55;
        arg.allocation = &server->dummyExtFence;
        arg.range = MM_RANGE_NONE;
        ASSERT_EQ(mmAlloc_v7q(server, &arg), CORE_OK);
    }
    inSpace(HWM_DUMMY_FENCE_DWORDS, 30, [&](uint32_t** p) {
        uint32_t* start = *p;
        hwmSendDummyExtFenceBeforeAutoClear(server, p);
        w.assign(start, *p);
    });
    ASSERT_EQ(w.size(), 150u);
    const uint64_t gpu = server->dummyExtFence.desc.gpuAddress;
    for (uint32_t i = 0; i < 30; ++i) {
        EXPECT_EQ(w[5 * i], 0x80000064u);
        EXPECT_EQ(w[5 * i + 1], uint32_t(gpu + 2048 * (i / 10))) << i;
        EXPECT_EQ(w[5 * i + 3], i);
    }
    ASSERT_EQ(flush(), 0u);
    uint64_t last = 0;
    std::memcpy(&last, memoryOf(&server->dummyExtFence) + 4096, sizeof last);
    EXPECT_EQ(last, 29u) << "the last write of each group wins";
}

}  // namespace
