// Scratch memory and the stages' on-chip partition: the slice count and the
// size code of a per-thread need, the allocations that only grow, the words
// a pending request writes (per-stage sizes, slot binding words, the
// descriptor and the size codes); and the partition's rebuild when a stage
// needs more room, its size-only rewrite otherwise, the shared layout and
// compute mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/stm_records.h"
#include "core/server/server_v7q.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_scratch_memory.h"
#include "gl/hw/stm_stage_partition.h"
#include "platform/heapfault/heapfault.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

TEST(ScratchNibbles, GroupsAndTheHighestGroupsBits) {
    const struct {
        uint32_t mask, groups, bits;
    } cases[] = {
        {0x7, 1, 3},         // one GPC of three slices
        {0x3F, 2, 2},        // GPCs 0xF and 0x3
        {0xF0F, 2, 4},       // an empty GPC between two full ones
        {0, 0, 0},           // none
        {0xFFFFFFFF, 8, 4},  // every GPC full
    };
    for (const auto& c : cases) {
        uint32_t groups = 99, bits = 99;
        stmCountNibbles(c.mask, &groups, &bits);
        EXPECT_EQ(groups, c.groups) << std::hex << c.mask;
        EXPECT_EQ(bits, c.bits) << std::hex << c.mask;
    }
}

class ScratchTest : public dritest::HarnessContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        server = &hw->part.server;
        scratch = &hw->scratch;
    }
    Words write(const STM_SHADER_INSTANCE_V7Q* const* list = nullptr) {
        std::vector<uint32_t> space(kScratchStateMaxWords + 16);
        uint32_t* p = space.data();
        stmEmitScratchMemoryState_v7q(server, scratch, &p, list);
        return Words(space.data(), p);
    }
    CIL2Server_v7q* server = nullptr;
    ScratchState* scratch = nullptr;
};

TEST_F(ScratchTest, SizeCodesTotalsAndHalving) {
    constexpr uint64_t kLargest = 272629760;  // bytes a slice at the largest step
    const struct {
        const char* what;
        uint32_t sliceMask, bytes, code;
        uint64_t total;
        uint8_t halving;
    } cases[] = {
        {"no need", 0x7, 0, 0, 0, 0},
        {"4,096 bytes", 0x7, 4096, 0, 3ull << 21, 0},
        {"4,097 bytes: 2^13 rounds to code 0", 0x7, 4097, 0, 3ull << 21, 0},
        {"8,193 bytes", 0x7, 8193, 1, 3ull << 22, 0},
        {"2^20 bytes", 0x1, 1u << 20, 7, 1ull << 28, 0},
        {"2^20 + 1 bytes: the largest step", 0x1, (1u << 20) + 1, 8, kLargest, 0},
        {"eight slices at the largest step: halved once", 0xFF, (1u << 20) + 1, 8, 8 * kLargest / 2, 1},
        {"32 slices: even halved past 32 bits", 0xFFFFFFFF, (1u << 20) + 1, 8, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *scratch = ScratchState{};
        // The larger totals are not allocated: an allocation this large
        // already stands.
        scratch->allocated[kScratchA] = UINT32_MAX;
        server->sliceMask = c.sliceMask;
        stmAllocScratchMemory_v7q(server, scratch, c.bytes, kScratchA);
        EXPECT_EQ(scratch->sizeCode[kScratchA], c.code);
        EXPECT_EQ(scratch->total[kScratchA], c.total);
        EXPECT_EQ(scratch->halvingCount, c.halving);
        EXPECT_EQ((scratch->requestFlags & kScratchHalvingChanged) != 0, c.halving != 0);
    }
    *scratch = ScratchState{};
}

TEST_F(ScratchTest, AllocationsOnlyGrow) {
    *scratch = ScratchState{};
    server->sliceMask = 0x1;
    stmAllocScratchMemory_v7q(server, scratch, 1u << 14, kScratchB);  // 2^22 bytes
    ASSERT_NE(scratch->allocation[kScratchB].hAllocation, nullptr);
    const __SvcAllocation* first = scratch->allocation[kScratchB].hAllocation;
    EXPECT_EQ(scratch->allocated[kScratchB], 1u << 22);
    stmAllocScratchMemory_v7q(server, scratch, 64, kScratchB);
    EXPECT_EQ(scratch->total[kScratchB], 1u << 21);
    EXPECT_EQ(scratch->allocation[kScratchB].hAllocation, first);
    EXPECT_EQ(scratch->allocated[kScratchB], 1u << 22);
    stmAllocScratchMemory_v7q(server, scratch, 1u << 15, kScratchB);
    EXPECT_EQ(scratch->allocated[kScratchB], 1u << 23);
    EXPECT_NE(scratch->allocation[kScratchB].hAllocation, nullptr);
}

TEST_F(ScratchTest, APendingRequestWritesSizesSlotDescriptorAndCodes) {
    *scratch = ScratchState{};
    server->sliceMask = 0x1;
    server->scratchSlot[kScratchA] = 5;
    server->scratchSlot[kScratchB] = 0xFF;
    scratch->requests[0] = 2;  // 256 bytes a thread for the vertex stage
    scratch->requestFlags = 0x1;
    const Words w = write();
    ASSERT_NE(scratch->allocation[kScratchA].hAllocation, nullptr);
    const uint32_t address = uint32_t(scratch->allocation[kScratchA].desc.gpuAddress);
    EXPECT_EQ(w, Words({
                     0x4180E202,
                     2,
                     0x3FFF,  // vertex and geometry sizes: the vertex request
                     0x4180E602,
                     0,
                     0,  // hull and domain: none pending
                     0x44801A02,
                     0,
                     0,  // the pixel stage: none pending
                     0x4180DC01,
                     5,  // slot 5 takes the scratch descriptor
                     0x4180FA02,
                     4u << 20,
                     0xFu << 20,  // its type nibble
                     0x41813A02,
                     0,
                     1u << 5,  // not typed
                     0x4180EA02,
                     1u << 5,
                     1u << 5,                  // enabled
                     0x44066008 + (5u << 13),  // the descriptor at slot 48 + 5
                     address,
                     0x8000,  // 2 MB: its low 15 bits and the one
                     (1u << 21) / 2048,
                     0,
                     2048,  // total / U, U = 8 threads x 256 x 1 slice
                     0x7A37,
                     0,
                     0,  //
                     0x4180DA02,
                     1,
                     0x1F,  // code 0, present
                     0x44801202,
                     0,
                     0x1F,  // no pixel scratch
                 }));
    EXPECT_EQ(server->scratchSlot[kScratchB], 15u);  // unset: the window's last slot
    EXPECT_EQ(scratch->requestFlags, 0);
    // Nothing pending and no slot moved: nothing at all.
    EXPECT_EQ(write(), Words{});
}

// A stage's request counts the 32-bit private slots an invocation uses. It
// is counted without wrapping and saturates at the 14-bit field: a need of
// 0x4000 slots or one near 4 GB must not come out as no need at all.
TEST_F(ScratchTest, RequestsSaturateInsteadOfWrapping) {
    const struct {
        uint32_t bytes, request;
    } cases[] = {
        {0, 0},
        {1, 1},
        {4, 1},
        {5, 2},
        {4 * 0x3FFF, 0x3FFF},
        {4 * 0x4000, 0x3FFF},  // one slot past the field
        {UINT32_MAX, 0x3FFF},  // the rounding up would wrap in 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(stmScratchRequest(c.bytes), c.request) << c.bytes;

    // Through the write: the largest request and the chip's largest step.
    *scratch = ScratchState{};
    server->sliceMask = 0x1;
    stmSetScratchRequest(scratch, 0, 4 * 0x4000);
    EXPECT_EQ(scratch->requestFlags, 0x1);
    const Words w = write();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[1], 0x3FFFu);  // the vertex stage's size field
    EXPECT_EQ(scratch->sizeCode[kScratchA], 8);
    EXPECT_NE(scratch->allocation[kScratchA].hAllocation, nullptr);
    // The same need again is no new request; another stage's is.
    stmSetScratchRequest(scratch, 0, 4 * 0x4000);
    EXPECT_EQ(scratch->requestFlags, 0);
    stmSetScratchRequest(scratch, kScratchStageSlots, 64);
    EXPECT_EQ(scratch->requestFlags, kScratchPixelRequest);
    stmFreeScratchMemory_v7q(server, scratch);
    *scratch = ScratchState{};
}

// A failed allocation is not described to the chip (its descriptor slot
// would name nothing, or the allocation just freed) and stays pending: the
// next write allocates and describes it.
TEST_F(ScratchTest, AFailedAllocationIsRetriedByTheNextWrite) {
    *scratch = ScratchState{};
    server->sliceMask = 0x1;
    server->scratchSlot[kScratchA] = 5;
    scratch->slot[kScratchA] = 5;
    stmSetScratchRequest(scratch, 0, 1024);
    vantaHeapFailAlloc(1);
    const Words failed = write();
    vantaHeapFailAlloc(0);
    EXPECT_EQ(scratch->allocation[kScratchA].hAllocation, nullptr);
    EXPECT_EQ(std::find(failed.begin(), failed.end(), 0x44066008 + (5u << 13)), failed.end());
    // The size word says no scratch.
    ASSERT_GE(failed.size(), 6u);
    EXPECT_EQ(Words(failed.end() - 6, failed.end() - 3), Words({0x4180DA02, 2u << 1, 0x1F}));  // code 2, absent
    EXPECT_EQ(scratch->requestFlags, 0x1);

    const Words retried = write();
    ASSERT_NE(scratch->allocation[kScratchA].hAllocation, nullptr);
    EXPECT_NE(std::find(retried.begin(), retried.end(), 0x44066008 + (5u << 13)), retried.end());
    EXPECT_EQ(Words(retried.end() - 6, retried.end() - 3), Words({0x4180DA02, 2u << 1 | 1, 0x1F}));
    EXPECT_EQ(scratch->requestFlags, 0);
    stmFreeScratchMemory_v7q(server, scratch);
    *scratch = ScratchState{};
}

// A hardware shader whose current instance declares `units` constant
// registers of four dwords.
struct Shader {
    explicit Shader(uint32_t units) {
        memset(&instance, 0, sizeof instance);
        instance.desc.constTotal = 4 * units;
        shader.instance = &instance;
    }
    STM_SHADER_INSTANCE_V7Q instance;
    HwShader shader{};
};

class PartitionTest : public ::testing::Test {
protected:
    Words partition(const HwShader* v, const HwShader* h, const HwShader* d, const HwShader* g, const HwShader* p,
                    uint32_t* rebuilt) {
        std::vector<uint32_t> space(kStagePartitionMaxWords + 4);
        uint32_t* at = space.data();
        changed[0] = changed[1] = changed[2] = changed[3] = 7;
        *rebuilt = stmPartitionStageResources_v7q(server.get(), v, h, d, g, p, changed, &at);
        EXPECT_LE(at - space.data(), int64_t(kStagePartitionMaxWords));
        return Words(space.data(), at);
    }
    std::unique_ptr<CIL2Server_v7q> server = std::make_unique<CIL2Server_v7q>();
    uint8_t changed[kPartitionStages] = {};
};

TEST_F(PartitionTest, GrowthRebuildsAndShrinkingKeepsTheLayout) {
    Shader vertex(3), pixel(5), geometry(4);
    uint32_t rebuilt = 0;
    EXPECT_EQ(partition(&vertex.shader, nullptr, nullptr, nullptr, &pixel.shader, &rebuilt),
              Words({0x44806401, 6,        // pixel size 5 rounded up to even
                     0x41818801, 3u << 9,  // vertex at 0, size 3
                     0x41818C01, 3,        // hull at 3, empty
                     0x41819001, 3,        // domain at 3
                     0x41819401, 3,        // geometry at 3
                     0x41819801, 4}));     // the end, 3 rounded up to even
    EXPECT_EQ(rebuilt, 1u);
    EXPECT_EQ(Words(changed, changed + 4), Words({1, 1, 1, 1}));
    EXPECT_EQ(server->stagePartition[CIL2_STAGE_VERTEX].size, 3u);
    EXPECT_EQ(server->stagePartition[CIL2_STAGE_GEOMETRY].base, (3u + 64) * 4);
    EXPECT_EQ(server->partitionEnd, 4u);

    // The geometry stage needs room: stacked after the vertex stage.
    partition(&vertex.shader, nullptr, nullptr, &geometry.shader, &pixel.shader, &rebuilt);
    EXPECT_EQ(rebuilt, 1u);
    EXPECT_EQ(Words(changed, changed + 4), Words({0, 0, 0, 1}));
    EXPECT_EQ(server->stagePartition[CIL2_STAGE_GEOMETRY].offset, 3u);
    EXPECT_EQ(server->partitionEnd, 8u);  // 7 rounded up

    // A smaller vertex stage keeps its place: sizes alone, the end from the
    // geometry stage's offset.
    Shader small(1);
    EXPECT_EQ(partition(&small.shader, nullptr, nullptr, &geometry.shader, &pixel.shader, &rebuilt),
              Words({0x44806401, 6,                 //
                     0x41818A02, 1u << 9, 0x3FE00,  // vertex size 1
                     0x41818E02, 0, 0x3FE00,        //
                     0x41819202, 0, 0x3FE00,        //
                     0x41819602, 4u << 9, 0x3FE00,  // geometry size 4
                     0x41819A02, 8, 0x1FF}));       // the end: 3 + 4 rounded up
    EXPECT_EQ(rebuilt, 0u);
    EXPECT_EQ(Words(changed, changed + 4), Words({7, 7, 7, 7}));  // untouched
    EXPECT_EQ(server->stagePartition[CIL2_STAGE_VERTEX].size, 3u);
}

TEST_F(PartitionTest, SharedLayoutAndComputeMode) {
    Shader vertex(3), hull(2);
    uint32_t rebuilt = 0;
    server->sharedPartition = 1;
    const Words w = partition(&vertex.shader, &hull.shader, nullptr, nullptr, nullptr, &rebuilt);
    EXPECT_EQ(rebuilt, 1u);
    EXPECT_EQ(Words(w.begin() + 2, w.end()),
              Words({0x41818801, 3u << 9, 0x41818C01, 2u << 9, 0x41819001, 0, 0x41819401, 0, 0x41819801, 6}));
    for (uint32_t s : {CIL2_STAGE_VERTEX, CIL2_STAGE_HULL, CIL2_STAGE_DOMAIN, CIL2_STAGE_GEOMETRY})
        EXPECT_EQ(server->stagePartition[s].base, 0x100u) << s;

    // In compute mode the pixel size is left alone and the compute record
    // stands for stage 0.
    server = std::make_unique<CIL2Server_v7q>();
    server->computeContextCurrent = 1;
    Shader compute(4);
    const Words c = partition(&compute.shader, nullptr, nullptr, nullptr, nullptr, &rebuilt);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0], 0x41818801u);
    EXPECT_EQ(server->stagePartition[CIL2_STAGE_COMPUTE].size, 4u);
    EXPECT_EQ(server->stagePartition[CIL2_STAGE_VERTEX].size, 0u);
}

}  // namespace
