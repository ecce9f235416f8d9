// Kernel contexts and engine blocks of a service record, DI contexts, engine
// choice by priority and hardware-context save buffers.
#include <algorithm>
#include <set>

#include "svc_test_fixture.h"

namespace {

using svctest::kInjected;
using svctest::SimGpuTest;

bool allZero(const void* p, size_t bytes) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + bytes, [](uint8_t v) { return v == 0; });
}

using SvcContext = SimGpuTest;

TEST_F(SvcContext, EveryWantedEngineGetsAContextAndPresetBuffers) {
    ASSERT_TRUE(createDevice());
    __ServiceRec* s = makeService(3);
    s->defaultEngine = 1;
    ASSERT_EQ(svcCreateContext(s), 1);
    contextsMade_ = true;

    EXPECT_EQ(s->engineMask, 0x7u);
    EXPECT_EQ(cmGetGPUSelection(s), 1u << 1) << "the default engine is selected";
    EXPECT_EQ(simGpuCallsOf("qvCreateContext"), 3u);
    std::set<uint32_t> contexts;
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const __SvcEngineRec& e = s->engine[i];
        contexts.insert(e.hContext);
        ASSERT_NE(e.cmdBuffer, nullptr);
        EXPECT_EQ(e.writePos, e.cmdBuffer);
        EXPECT_EQ(e.sizeInDW, 16384u);
        EXPECT_EQ(e.spaceLeftInDW, 16384u);
        EXPECT_EQ(e.requestedInDW, 0u);
        // Entry 0 of the kernel and allocation lists is never used.
        EXPECT_EQ(e.kernelListCapacity, 4096u);
        EXPECT_EQ(e.kernelListCount, 1u);
        EXPECT_EQ(e.kernelListFree, 4095u);
        EXPECT_EQ(e.patchListCapacity, 16384u);
        EXPECT_EQ(e.patchListCount, 0u);
        EXPECT_EQ(e.patchListFree, 16384u);
        EXPECT_EQ(e.syncListCapacity, 256u);
        EXPECT_EQ(e.syncListCount, 0u);
        EXPECT_EQ(e.syncListFree, 256u);
        EXPECT_EQ(e.allocListCount, 1u);
        ASSERT_NE(e.kernelList, nullptr);
        ASSERT_NE(e.patchList, nullptr);
        ASSERT_NE(e.syncList, nullptr);
        ASSERT_NE(e.allocList, nullptr);
        ASSERT_NE(e.patchAllocIndex, nullptr);
        EXPECT_TRUE(allZero(e.allocList, 4096 * 32));
        EXPECT_TRUE(allZero(e.patchAllocIndex, 16384 * 4));
        // The last words of each buffer are inside the block the core owns.
        e.cmdBuffer[16383] = 1;
        e.patchList[16383].splitPoint = 1;
        e.syncList[255].value = 1;
    }
    EXPECT_EQ(contexts.size(), 3u);

    svcDestroyContext(s);
    contextsMade_ = false;
    EXPECT_EQ(simGpuCallsOf("qvDestroyContext"), 3u);
    for (const __SvcEngineRec& e : s->engine) {
        EXPECT_EQ(e.cmdBuffer, nullptr);
        EXPECT_EQ(e.kernelList, nullptr);
        EXPECT_EQ(e.patchList, nullptr);
        EXPECT_EQ(e.syncList, nullptr);
        EXPECT_EQ(e.allocList, nullptr);
        EXPECT_EQ(e.patchAllocIndex, nullptr);
    }
}

TEST_F(SvcContext, OnlyWantedEnginesAreCreated) {
    ASSERT_TRUE(createDevice());
    __ServiceRec* s = makeService(3, 0x5);
    s->defaultEngine = 2;
    ASSERT_EQ(svcCreateContext(s), 1);
    contextsMade_ = true;
    EXPECT_EQ(s->engineMask, 0x5u);
    EXPECT_EQ(s->engine[1].cmdBuffer, nullptr);
    EXPECT_EQ(cmGetGPUSelection(s), 1u << 2);
    EXPECT_EQ(simGpuCallsOf("qvCreateContext"), 2u);
}

TEST_F(SvcContext, NoEnginesOnlySelectsTheDefault) {
    ASSERT_TRUE(createDevice());
    __ServiceRec* s = makeService(0);
    s->clearedByCreate[0] = s->clearedByCreate[1] = 9;
    EXPECT_EQ(svcCreateContext(s), 1);
    EXPECT_EQ(cmGetGPUSelection(s), 1u);
    EXPECT_EQ(s->clearedByCreate[0], 0u);
    EXPECT_EQ(s->clearedByCreate[1], 0u);
    EXPECT_EQ(simGpuCallsOf("qvCreateContext"), 0u);
}

TEST_F(SvcContext, EngineCountBeyondTheBlocksOrTheMaskIsBounded) {
    ASSERT_TRUE(createDevice());
    EXPECT_EQ(svcCreateContext(makeService(41)), 0);
    EXPECT_EQ(simGpuCallsOf("qvCreateContext"), 0u);

    // 40 engine blocks, but a 32-bit mask can name only the first 32.
    __ServiceRec* s = makeService(40);
    ASSERT_EQ(svcCreateContext(s), 1);
    contextsMade_ = true;
    EXPECT_EQ(s->engineMask, 0xFFFFFFFFu);
    EXPECT_EQ(simGpuCallsOf("qvCreateContext"), 32u);
    EXPECT_EQ(s->engine[32].cmdBuffer, nullptr);
}

TEST_F(SvcContext, KernelFailureLeavesTheCreatedEnginesForDestroy) {
    ASSERT_TRUE(createDevice());
    simGpuSetEngineCount(2);  // the third engine is refused by the kernel
    __ServiceRec* s = makeService(3);
    EXPECT_EQ(svcCreateContext(s), 0);
    EXPECT_EQ(s->engineMask, 0x3u);
    EXPECT_EQ(s->engine[2].cmdBuffer, nullptr);

    svcDestroyContext(s);
    EXPECT_EQ(simGpuCallsOf("qvDestroyContext"), 2u);
    for (const __SvcEngineRec& e : s->engine) EXPECT_EQ(e.cmdBuffer, nullptr);

    simGpuFailCall("qvCreateContext", 1, kInjected);
    EXPECT_EQ(svcCreateContext(makeService(2)), 0);
    EXPECT_EQ(service_->engineMask, 0u);
}

TEST_F(SvcContext, DiContextsUpToFour) {
    __ServiceRec* s = openService(1);
    ASSERT_NE(s, nullptr);
    uint32_t handles[4];
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t index = 99;
        ASSERT_EQ(svcCreateDiContext(s, &index, &handles[i]), 1);
        EXPECT_EQ(index, i);
        EXPECT_NE(handles[i], 0u);
    }
    uint32_t index = 0, handle = 7;
    EXPECT_EQ(svcCreateDiContext(s, &index, &handle), 0);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(handle, 0u);

    const uint32_t destroysBefore = simGpuCallsOf("qvDestroyDiContext");
    svcDestroyDiContext(s, 0);
    EXPECT_EQ(simGpuCallsOf("qvDestroyDiContext"), destroysBefore);
    for (uint32_t h : handles) svcDestroyDiContext(s, h);

    simGpuFailCall("qvCreateDiContext", 1, kInjected);
    handle = 7;
    EXPECT_EQ(svcCreateDiContext(s, &index, &handle), 0);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(handle, 0u);
}

TEST(SvcBindPriority, ChoosesTheEngineByPriority) {
    struct Case {
        uint32_t singleEngine, priority, selection;
    };
    constexpr uint32_t kUnchanged = 0x80;
    const Case cases[] = {
        {0, 0x3101, 1u << 3},                                                 // high priority engine
        {0, 0, 1u << 1},                                                      // the default engine
        {0, 0x3102, 1u << 1}, {0, 0x3103, 1u << 1}, {0, 0x3104, kUnchanged},  // not a priority: nothing changes
        {1, 0x3101, 1u << 1},  // a single-engine record always takes the default
        {1, 0x3104, 1u << 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "single " << c.singleEngine << " priority 0x" << std::hex << c.priority);
        auto s = std::make_unique<__ServiceRec>();
        s->singleEngine = c.singleEngine;
        s->defaultEngine = 1;
        s->highPriorityEngine = 3;
        cmSetGPUSelection(s.get(), kUnchanged);
        svcBindServiceGPUContext(s.get(), c.priority);
        EXPECT_EQ(cmGetGPUSelection(s.get()), c.selection);
    }
}

TEST_F(SvcContext, HardwareContextBuffersGoToTheCurrentEnginesContext) {
    __ServiceRec* s = openService(2);
    ASSERT_NE(s, nullptr);
    s->currentEngine = 1;
    const __SvcHwCtxBufferInfoRec buffer{0x42, 0};
    EXPECT_EQ(svcAddHWCtxBuffer(s, &buffer), 1);
    s->currentEngine = 0;
    EXPECT_EQ(svcRemoveHWCtxBuffer(s, &buffer), 0) << "engine 0's context never had it";
    s->currentEngine = 1;
    EXPECT_EQ(svcRemoveHWCtxBuffer(s, &buffer), 1);

    simGpuFailCall("qvAddHwCtxBuffer", 1, kInjected);
    EXPECT_EQ(svcAddHWCtxBuffer(s, &buffer), 0);
    EXPECT_EQ(svcGetHwContext(s, nullptr), 0);
}

}  // namespace
