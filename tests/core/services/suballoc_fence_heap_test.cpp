#include <gtest/gtest.h>

#include <vector>

#include "core/services/suballoc_fence_heap.h"

namespace {

// The engines' current fence values as the service would report them.
struct FakeGpu {
    uint64_t current[16] = {};
    void* active[16] = {};  // device active per engine (path without a context)
};

uint64_t currentFence(void* ctx, uint32_t engine) { return static_cast<FakeGpu*>(ctx)->current[engine]; }

// On the device path the "device" handed in is the FakeGpu itself.
FakeGpu* g_gpu = nullptr;
uint64_t currentFenceOfDevice(void* device, uint32_t engine) {
    return device == g_gpu ? g_gpu->current[engine] : ~uint64_t(0);
}
void* activeDevice(void*, uint32_t engine) { return g_gpu->active[engine]; }

class FenceHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_gpu = &gpu_;
        heap_ = utlFenceHeapCreate(&gpu_, 0x10000, 4096, currentFence, activeDevice);
        ASSERT_NE(heap_, nullptr);
    }
    void TearDown() override {
        utlFenceHeapDestroy(&gpu_, heap_);
        g_gpu = nullptr;
    }

    FakeGpu gpu_;
    UTL_FENCE_HEAP* heap_ = nullptr;
};

TEST_F(FenceHeapTest, FreedPieceWaitsForItsFence) {
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap_, 5000, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(utlFenceHeapGetNodeSize(heap_, p), 8192u);
    ASSERT_EQ(utlFenceHeapSaveFenceValue(&gpu_, p, 10, &gpu_, 0), 0u);
    gpu_.current[0] = 5;
    utlFenceHeapFree(&gpu_, heap_, p);
    EXPECT_EQ(heap_->pendingCount, 1u);
    EXPECT_EQ(utlFenceHeapAvailableSize(heap_), 0x10000u - 8192);

    gpu_.current[0] = 9;
    EXPECT_EQ(utlFenceHeapPack(&gpu_, heap_), 0u);
    gpu_.current[0] = 10;
    EXPECT_EQ(utlFenceHeapPack(&gpu_, heap_), 1u);
    EXPECT_EQ(heap_->pendingCount, 0u);
    EXPECT_EQ(utlFenceHeapAvailableSize(heap_), 0x10000u);
}

TEST_F(FenceHeapTest, PieceWithoutFencesIsReleasedAtOnce) {
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap_, 100, 0);
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 1u);
    utlFenceHeapFree(&gpu_, heap_, p);
    EXPECT_EQ(heap_->pendingCount, 0u);
    EXPECT_EQ(utlFenceHeapAvailableSize(heap_), 0x10000u);
}

TEST_F(FenceHeapTest, EngineNineIsTrackedThroughOverflow) {
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap_, 100, 0);
    utlFenceHeapSaveFenceValue(&gpu_, p, 20, &gpu_, 9);
    EXPECT_EQ(p->usedMask, 0u);
    ASSERT_NE(p->overflow, nullptr);
    EXPECT_EQ(p->overflow->engine, 9u);
    gpu_.current[9] = 19;
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 0u);
    gpu_.current[9] = 20;
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 1u);
    utlFenceHeapSaveFenceValue(&gpu_, p, 30, &gpu_, 9);  // the same record is updated
    EXPECT_EQ(p->overflow->next, nullptr);
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 0u);
    utlFenceHeapFree(&gpu_, heap_, p);  // pending with an overflow record: destroy frees it
}

TEST_F(FenceHeapTest, EveryEngineIsComparedWithItsOwnValue) {
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap_, 100, 0);
    utlFenceHeapSaveFenceValue(&gpu_, p, 100, &gpu_, 0);
    utlFenceHeapSaveFenceValue(&gpu_, p, 5, &gpu_, 1);  // the newest value, from a slower counter
    EXPECT_EQ(p->latestValue, 5u);
    gpu_.current[0] = 50;  // engine 0 still works on the piece
    gpu_.current[1] = 6;
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 0u);
    gpu_.current[0] = 100;
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 1u);
    utlFenceHeapFree(&gpu_, heap_, p);
}

TEST_F(FenceHeapTest, CountersCompareAcrossWrapAround) {
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap_, 100, 0);
    utlFenceHeapSaveFenceValue(&gpu_, p, 0xFFFFFFFFFFFFFFF0ull, &gpu_, 2);
    gpu_.current[2] = 0xFFFFFFFFFFFFFFE0ull;
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 0u);
    gpu_.current[2] = 0x10;  // wrapped past the saved value
    EXPECT_EQ(utlFenceHeapIsFenceBack(&gpu_, heap_, p), 1u);
    utlFenceHeapFree(&gpu_, heap_, p);
}

TEST_F(FenceHeapTest, WithoutContextAsksTheRecordingDevice) {
    UTL_FENCE_HEAP* heap = utlFenceHeapCreate(nullptr, 0x4000, 4096, currentFenceOfDevice, activeDevice);
    ASSERT_NE(heap, nullptr);
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(nullptr, heap, 100, 0);
    utlFenceHeapSaveFenceValue(nullptr, p, 0x100000010ull, &gpu_, 3);
    gpu_.active[3] = &gpu_;
    gpu_.current[3] = 0x10;  // compared on 32 bits: equal
    EXPECT_EQ(utlFenceHeapIsFenceBack(nullptr, heap, p), 1u);
    gpu_.current[3] = 0xF;
    EXPECT_EQ(utlFenceHeapIsFenceBack(nullptr, heap, p), 0u);
    int otherDevice = 0;
    gpu_.active[3] = &otherDevice;  // the engine now belongs to another device: nothing to wait for
    EXPECT_EQ(utlFenceHeapIsFenceBack(nullptr, heap, p), 1u);
    utlFenceHeapFree(nullptr, heap, p);
    utlFenceHeapDestroy(nullptr, heap);
}

TEST_F(FenceHeapTest, AllocationPacksOnceWhenFull) {
    UTL_FENCE_HEAP* heap = utlFenceHeapCreate(&gpu_, 4096, 4096, currentFence, activeDevice);
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap, 1, 0);
    utlFenceHeapSaveFenceValue(&gpu_, p, 7, &gpu_, 0);
    utlFenceHeapFree(&gpu_, heap, p);
    EXPECT_EQ(utlFenceHeapAllocate(&gpu_, heap, 1, 0), nullptr);  // still busy
    EXPECT_EQ(heap->pendingCount, 1u);
    gpu_.current[0] = 7;
    UTL_FENCE_HEAP_PIECE* q = utlFenceHeapAllocate(&gpu_, heap, 1, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(heap->pendingCount, 0u);
    EXPECT_EQ(q->usedMask, 0u);  // a fresh record
    utlFenceHeapFree(&gpu_, heap, q);
    utlFenceHeapDestroy(&gpu_, heap);
}

TEST_F(FenceHeapTest, ActiveContextsInEngineOrderThenOverflow) {
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap_, 100, 0);
    int d1, d3, d9, d12;
    utlFenceHeapSaveFenceValue(&gpu_, p, 1, &d3, 3);
    utlFenceHeapSaveFenceValue(&gpu_, p, 1, &d9, 9);
    utlFenceHeapSaveFenceValue(&gpu_, p, 1, &d1, 1);
    utlFenceHeapSaveFenceValue(&gpu_, p, 1, &d12, 12);
    std::vector<void*> got;
    for (void* d = utlFenceHeapGetNodeNextActiveContext(heap_, p, 1); d;
         d = utlFenceHeapGetNodeNextActiveContext(heap_, p, 0))
        got.push_back(d);
    EXPECT_EQ(got, (std::vector<void*>{&d1, &d3, &d12, &d9}));          // overflow records newest first
    EXPECT_EQ(utlFenceHeapGetNodeNextActiveContext(heap_, p, 1), &d1);  // restarts
    gpu_.current[1] = gpu_.current[3] = gpu_.current[9] = gpu_.current[12] = 1;
    utlFenceHeapFree(&gpu_, heap_, p);
}

TEST_F(FenceHeapTest, RepeatedFreeOfPendingPieceIsIgnored) {
    UTL_FENCE_HEAP_PIECE* p = utlFenceHeapAllocate(&gpu_, heap_, 100, 0);
    utlFenceHeapSaveFenceValue(&gpu_, p, 3, &gpu_, 0);
    utlFenceHeapFree(&gpu_, heap_, p);
    utlFenceHeapFree(&gpu_, heap_, p);
    EXPECT_EQ(heap_->pendingCount, 1u);
    utlFenceHeapFree(&gpu_, heap_, nullptr);
    EXPECT_EQ(utlFenceHeapAllocate(&gpu_, nullptr, 16, 0), nullptr);
}

}  // namespace
