// Arrays, pools and queues of the IR memory, and the grow wrapper.
#include <gtest/gtest.h>

#include "bec/ir/ir_memory.h"
#include "bec/scm_status.h"
#include "bec_fixture.h"

namespace {

using namespace bectest;

TEST(IrMemory, DoublingArrayGrowsWhenTheLastSlotWouldBeTaken) {
    ProgramFixture f;
    IrArray a;
    ASSERT_EQ(irArrayInit(&a, 8, 4, f.ds.get(), IR_ARRAY_DOUBLING), SCM_OK);
    for (uint64_t i = 0; i < 3; ++i) *static_cast<uint64_t*>(irArrayAppend(&a, f.ds.get(), nullptr)) = i;
    EXPECT_EQ(a.capacity, 4u);
    *static_cast<uint64_t*>(irArrayAppend(&a, f.ds.get(), nullptr)) = 3;  // the fourth: 4 becomes 8
    EXPECT_EQ(a.capacity, 8u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(*static_cast<uint64_t*>(irArrayAt(&a, i)), i);
    irArrayRelease(&a, f.ds.get());
}

TEST(IrMemory, ChunkedArrayKeepsElementsInPlaceAndCountsAcrossChunks) {
    ProgramFixture f;
    IrArray a;
    ASSERT_EQ(irArrayInit(&a, 16, 3, f.ds.get(), IR_ARRAY_CHUNKED), SCM_OK);
    void* first = nullptr;
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t index = 99;
        void* e = irArrayAppend(&a, f.ds.get(), &index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(index, i);
        EXPECT_EQ(irArrayAt(&a, i), e);
        if (i == 0) first = e;
    }
    EXPECT_EQ(irArrayAt(&a, 0), first);  // never moved
    EXPECT_EQ(irArrayCapacity(&a), 9u);
    irArrayClear(&a);
    uint32_t index = 99;
    EXPECT_EQ(irArrayAppend(&a, f.ds.get(), &index), first);
    EXPECT_EQ(index, 0u);
    irArrayRelease(&a, f.ds.get());
}

TEST(IrMemory, AppendReportsAHeapThatCannotGrow) {
    ProgramFixture f;
    IrArray a;
    ASSERT_EQ(irArrayInit(&a, 8, 2, f.ds.get(), IR_ARRAY_DOUBLING), SCM_OK);
    ASSERT_NE(irArrayAppend(&a, f.ds.get(), nullptr), nullptr);
    // A full array whose doubled block no heap can hold.
    a.capacity = 0x40000000;
    a.count = a.capacity - 1;
    EXPECT_EQ(irArrayAppend(&a, f.ds.get(), nullptr), nullptr);
    EXPECT_EQ(a.capacity, 0x40000000u);
    a.capacity = 2;
    a.count = 1;
    irArrayRelease(&a, f.ds.get());
}

TEST(IrMemory, PoolResetServesFromItsChunksWithoutTheClient) {
    ProgramFixture f;
    IrPool pool;
    irPoolInit(&pool, 4, 3);  // elements are at least 8 bytes
    EXPECT_EQ(pool.elementSize, 8u);
    void* e[5];
    for (void*& p : e) ASSERT_NE(p = irPoolAlloc(f.ds.get(), &pool), nullptr);
    irPoolFree(&pool, e[1]);
    EXPECT_EQ(irPoolAlloc(f.ds.get(), &pool), e[1]);  // the free list first
    const uint64_t calls = allocLog().calls;
    irPoolReset(&pool);
    for (int i = 0; i < 6; ++i) ASSERT_NE(irPoolAlloc(f.ds.get(), &pool), nullptr);
    EXPECT_EQ(allocLog().calls, calls);
    allocLog().failAt = calls + 1;
    EXPECT_EQ(irPoolAlloc(f.ds.get(), &pool), nullptr);
    allocLog().failAt = 0;
    irPoolRelease(f.ds.get(), &pool);
}

TEST(IrMemory, QueueIsFifoAndReportsAFailedPush) {
    ProgramFixture f;
    IrQueue q;
    irQueueInit(f.ds.get(), sizeof(uint32_t), &q);
    uint32_t out = 77;
    EXPECT_EQ(irQueuePop(&q, &out), 0u);
    EXPECT_EQ(out, 77u);
    for (uint32_t v = 1; v <= 40; ++v) ASSERT_EQ(irQueuePush(f.ds.get(), &q, &v), SCM_OK);
    for (uint32_t v = 1; v <= 40; ++v) {
        ASSERT_EQ(irQueuePop(&q, &out), 1u);
        EXPECT_EQ(out, v);
    }
    irPoolReset(&q.pool);
    q.pool.freeList = nullptr;  // force a new chunk
    allocLog().failAt = allocLog().calls + 1;
    const uint32_t v = 5;
    EXPECT_EQ(irQueuePush(f.ds.get(), &q, &v), SCM_E_OUTOFMEMORY);
    allocLog().failAt = 0;
    EXPECT_EQ(irQueuePop(&q, &out), 0u);
    irQueueRelease(f.ds.get(), &q);
}

struct Grown {
    void* buffer;
    uint32_t capacity;
};

TEST(IrMemory, GrowWrapperKeepsThirtyTwoBitCapacities) {
    ProgramFixture f;
    Grown g{nullptr, 0};
    ASSERT_EQ(irGrowArray(&f.ctx, &g, &g.capacity, 8, 12), SCM_OK);
    EXPECT_EQ(g.capacity, 8u);
    const uint32_t before = g.capacity;
    g.capacity = UINT32_MAX - 4;
    EXPECT_EQ(irGrowArray(&f.ctx, &g, &g.capacity, 8, 12), SCM_E_OUTOFMEMORY);  // would pass 32 bits
    EXPECT_EQ(g.capacity, UINT32_MAX - 4);
    g.capacity = before;
    allocLog().failAt = allocLog().calls + 1;
    EXPECT_EQ(irGrowArray(&f.ctx, &g, &g.capacity, 8, 12), SCM_E_OUTOFMEMORY);
    EXPECT_EQ(g.capacity, 8u);
    allocLog().failAt = 0;
    irFree(&f.ctx, g.buffer);
}

}  // namespace
