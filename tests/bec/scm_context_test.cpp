// Client record to context, default callbacks and the process-wide pair.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "bec/scm_context.h"
#include "bec/scm_status.h"
#include "bec_test_support.h"

namespace {

using namespace bectest;

TEST(ScmContext, TakesOnlyTheOptionBitsItUses) {
    ScmClientInfo c = countingClient(SCM_CLIENT_GL);
    c.optionBitsA = 0xFF;
    c.optionBitsB = 0xFF;
    c.optionBitsC = 0xFF;
    c.optionWord = 0x123456789ull;
    c.clientParamA = 19;
    c.clientParamC = 7;
    c.configWords[7] = 5;
    for (uint32_t i = 0; i < SCM_OPTION_VALUES; ++i) c.optionValues[i] = uint8_t(0xF0 + i % 16);
    c.optionValues[4] = 0xFF;
    ScmContext ctx{};
    scmInitContext(&c, &ctx);
    EXPECT_EQ(ctx.optionBitsA, 0xFF);
    EXPECT_EQ(ctx.optionBitsB, 0x17);      // bits 0, 1, 2 and 4
    EXPECT_EQ(ctx.optionBitsC, 0x07);      // bits 0-2
    EXPECT_EQ(ctx.optionValues[4], 255u);  // widened, not sign-extended
    EXPECT_EQ(ctx.optionValues[0], 0xF0u);
    EXPECT_EQ(ctx.optionWord, 0x123456789ull);
    EXPECT_EQ(ctx.clientParamA, 19u);
    EXPECT_EQ(ctx.clientParamC, 7u);
    EXPECT_EQ(ctx.configWords[7], 5u);
    EXPECT_EQ(ctx.unused, 0u);
    EXPECT_EQ(ctx.heap, nullptr);
}

TEST(ScmContext, ClientKindChoosesTheCallbacks) {
    struct Row {
        uint32_t kind;
        bool keepsClients;
    };
    for (const Row& r : {Row{SCM_CLIENT_GL, true}, Row{SCM_CLIENT_NO_FRONT_END, true}, Row{SCM_CLIENT_DEFAULTS, false},
                         Row{7, false}}) {
        SCOPED_TRACE(r.kind);
        ScmClientInfo c = countingClient(r.kind);
        ScmContext ctx{};
        scmInitContext(&c, &ctx);
        EXPECT_EQ(ctx.allocate == countingAllocate, r.keepsClients);
        EXPECT_EQ(ctx.grow == countingGrow, r.keepsClients);
        if (!r.keepsClients) {
            EXPECT_EQ(ctx.allocate, scmDefaultAllocate);
        }
        // The description and copy exports put the client's own back.
        scmUseClientCallbacks(&c, &ctx);
        EXPECT_EQ(ctx.allocate, countingAllocate);
        EXPECT_EQ(ctx.release, countingRelease);
    }
}

TEST(ScmContext, DefaultAllocateOfZeroBytesFailsAndLeavesTheOutput) {
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(scmDefaultAllocate(0, SCM_TAG_CONTEXT, &out), 1u);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(scmDefaultAllocate(24, SCM_TAG_CONTEXT, &out), 0u);
    EXPECT_EQ(static_cast<uint8_t*>(out)[23], 0);
    EXPECT_EQ(scmDefaultFree(out), 0u);
    EXPECT_EQ(scmDefaultFree(nullptr), 0u);
}

struct Grown {
    uint8_t* buffer;
    uint32_t other;
};

TEST(ScmContext, DefaultGrowAllocatesZeroedElementsAndKeepsTheOldOnes) {
    Grown g{nullptr, 0};
    uint64_t count = 0;
    ASSERT_EQ(scmDefaultGrow(&g, &count, 10, 12), 0u);
    EXPECT_EQ(count, 10u);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(g.buffer[i], 0) << i;
    g.buffer[119] = 0x5A;
    ASSERT_EQ(scmDefaultGrow(&g, &count, 2, 12), 0u);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(g.buffer[119], 0x5A);
    EXPECT_EQ(g.buffer[143], 0);
    scmDefaultFree(g.buffer);
}

TEST(ScmContext, DefaultGrowRefusesSizesPastSixtyFourBitsAndChangesNothing) {
    // In 32 bits 2^30 elements of 4 bytes would wrap to a 0-byte buffer.
    Grown g{nullptr, 0};
    uint64_t count = UINT64_MAX / 2;
    EXPECT_EQ(scmDefaultGrow(&g, &count, UINT64_MAX / 2, 16), 7u);
    EXPECT_EQ(count, UINT64_MAX / 2);
    EXPECT_EQ(g.buffer, nullptr);
    count = 0;
    EXPECT_EQ(scmDefaultGrow(&g, &count, UINT64_MAX, 2), 7u);
    EXPECT_EQ(count, 0u);
}

// The pair is set once per process, so each case runs in a fresh one.
[[noreturn]] void firstPairStays() {
    scmSetProcessAllocator(countingAllocate, countingRelease);
    scmSetProcessAllocator(scmDefaultAllocate, [](void*) {});
    const bool ok = scmProcessAllocate() == countingAllocate && scmProcessRelease() == countingRelease;
    std::_Exit(ok ? 0 : 1);
}

[[noreturn]] void halvesAreSetApart() {
    scmSetProcessAllocator(nullptr, countingRelease);
    scmSetProcessAllocator(countingAllocate, nullptr);
    const bool ok = scmProcessAllocate() == countingAllocate && scmProcessRelease() == countingRelease;
    std::_Exit(ok ? 0 : 1);
}

TEST(ScmContextDeathTest, TheFirstAllocatorPairStaysForTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstPairStays(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(halvesAreSetApart(), testing::ExitedWithCode(0), "");
}

}  // namespace
