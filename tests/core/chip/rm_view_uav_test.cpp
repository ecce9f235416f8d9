// Unordered-access views on the simulated GPU: their descriptor words, and
// the counters of the views that have one (process-wide numbers, pool items,
// the server's counter buffer and its view words).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/hwm.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/core/chip/hwm_test_fixture.h"
#include "tests/core/chip/rm_test_fixture.h"

namespace {

using coretest::ResourceDesc;
using rmtest::Record;
using Words = std::vector<uint32_t>;

class RmUavTest : public hwmtest::HwmServerTest {
protected:
    void TearDown() override {
        for (auto& rec : records_) rmDestroyResource_v7q(server, rec->r);
        records_.clear();
        HwmServerTest::TearDown();
    }

    RM_RESOURCE_V7Q* make(const ResourceDesc& d) {
        records_.push_back(std::make_unique<Record>(d));
        RM_RESOURCE_V7Q* r = records_.back()->r;
        RMARG_CREATERESOURCE_V7Q arg{};
        arg.pResource = r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        r->HwCompressFormat = 0;
        return r;
    }

    RM_VIEW_V7Q* view(RM_RESOURCE_V7Q* r, uint32_t dim, Hw_Surf_Format format, bool counter = false) {
        blocks_.emplace_back(rmCalcPrivateUnorderedAccessViewSize_v7q(counter), 0xEE);
        auto* v = reinterpret_cast<RM_VIEW_V7Q*>(blocks_.back().data());
        v->ClientWord = 0;
        v->pResource = r;
        v->ViewDimension = dim;
        v->FirstSubresource = v->FirstDepthSlice = v->FirstElement = v->ElementCount = 0;
        v->ViewFlags = counter ? uint32_t(RM_VIEW_FLAG_COUNTER) : 0u;
        v->MipCount = v->ArrayCount = 1;
        v->TexCoordScale = 0;
        v->Format = format;
        v->FirstElementOffset = 0;
        return v;
    }

    CORE_STATUS create(RM_VIEW_V7Q* v, uint32_t optionA = 0, uint32_t optionB = 0) {
        RM_CREATEVIEW_ARG_V7Q arg{v, optionA, optionB};
        return rmCreateUnorderedAccessView_v7q(server, &arg);
    }
    Words uav(RM_VIEW_V7Q* v, uint32_t optionA = 0, uint32_t optionB = 0) {
        EXPECT_EQ(create(v, optionA, optionB), CORE_OK);
        return Words(v->Descriptor, v->Descriptor + RM_UAV_WORDS);
    }

    static uint32_t addr(const RM_RESOURCE_V7Q* r) { return uint32_t(r->pAllocation[0].desc.gpuAddress >> 8); }

    // The counter buffer a server needs once `count` counters exist.
    static uint32_t bytesFor(uint32_t count) {
        return RM_UAV_COUNTER_HEADER_BYTES + 4 * (count / RM_UAV_COUNTER_STEP + 1) * RM_UAV_COUNTER_STEP;
    }

    // Whether a submission from `from` on (the current buffer flushed first)
    // copies allocation src into dst: the simulated GPU carries out no
    // copies, so the submission naming both, dst written, is what shows.
    bool copied(uint32_t from, uint32_t src, uint32_t dst) {
        EXPECT_EQ(cmFlush(service, 0), CORE_OK);
        for (uint32_t i = from; i < simGpuSubmissionCount(); ++i) {
            SimGpuSubmission s{};
            simGpuSubmissionAt(i, &s);
            bool readsSrc = false, writesDst = false;
            for (uint32_t j = 1; j < s.allocationCount; ++j) {
                readsSrc |= s.allocations[j].hAllocation == src;
                writesDst |= s.allocations[j].hAllocation == dst && (s.allocations[j].flags & QV_ALLOCATION_WRITTEN);
            }
            if (readsSrc && writesDst) return true;
        }
        return false;
    }

    std::vector<std::unique_ptr<Record>> records_;
    std::vector<std::vector<uint8_t>> blocks_;
};

ResourceDesc desc(uint32_t dim, uint32_t w, uint32_t h, Hw_Surf_Format f) {
    ResourceDesc d;
    d.dimension = dim;
    d.width = w;
    d.height = h;
    d.format = f;
    d.flags = RM_FLAG_UAV;
    d.usage = 0;
    return d;
}

TEST_F(RmUavTest, SingleViewOfAnArrayBecomesAnArrayViewOfTheMappedFormat) {
    ResourceDesc d = desc(RESOURCE_DIMENSION_2D_ARRAY, 64, 32, HSF_R32_TYPELESS);
    d.array = 3;
    d.mips = 2;
    RM_RESOURCE_V7Q* r = make(d);
    r->HwCompressFormat = 6;
    r->pAllocation[0].BLSlotIndex = 0x21;
    RM_VIEW_V7Q* v = view(r, RESOURCE_DIMENSION_2D, HSF_R32_TYPELESS);
    v->FirstSubresource = 1 * 2 + 1;  // slice 1, level 1
    v->ArrayCount = 2;
    const Words w = uav(v, 1, 0);
    EXPECT_EQ(v->ViewDimension, uint32_t(RESOURCE_DIMENSION_2D_ARRAY));
    EXPECT_EQ(v->Format, HSF_R32_FLOAT);
    const uint32_t tiled = rmIsTiled(r) ? 1u << 5 : 0u;
    EXPECT_EQ(w, (Words{
                     0,
                     0,  // no counter
                     addr(r),
                     64 | 32 << 15,
                     3,
                     1,
                     2,  // array size, first slice, slices
                     6 << 1 | tiled | 121 << 8 | 1 << 17 | 1 << 18 | 1 << 22 | 6u << 26,
                     0x21,
                     0,
                     UavFmtTable[HSF_R32_FLOAT],
                     0,
                 }));
}

struct BufferUavCase {
    const char* name;
    uint64_t flags;
    uint32_t viewFlags;
    uint32_t stride;
    uint32_t word4;
    uint32_t code;
};

class RmUavBufferTest : public RmUavTest, public ::testing::WithParamInterface<BufferUavCase> {};

TEST_P(RmUavBufferTest, ElementsAndKind) {
    const BufferUavCase& c = GetParam();
    ResourceDesc d = desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_UINT);
    d.flags |= c.flags;
    d.stride = c.stride;
    RM_VIEW_V7Q* v = view(make(d), RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT);
    v->ViewFlags |= c.viewFlags;
    v->FirstElement = 4;
    v->ElementCount = 8;
    const Words w = uav(v);
    EXPECT_EQ(w[4], c.word4);
    EXPECT_EQ(w[5], 4u);
    EXPECT_EQ(w[6], 8u);
    EXPECT_EQ(w[7] >> 1 & 0xF, c.code);
    EXPECT_EQ(w[10], 2u);  // 32-bit uint
    EXPECT_EQ(v->FirstElementOffset, 16u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RmUavBufferTest,
                         ::testing::Values(BufferUavCase{"Typed", 0, 0, 0, 4, 0},
                                           BufferUavCase{"Raw", RM_FLAG_RAW_VIEW, RM_VIEW_FLAG_RAW, 0, 4, 11},
                                           BufferUavCase{"RawViewOfAPlainBuffer", 0, RM_VIEW_FLAG_RAW, 0, 4, 0},
                                           BufferUavCase{"Structured", RM_FLAG_STRUCTURED, 0, 12, 12, 11}),
                         [](const ::testing::TestParamInfo<BufferUavCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RmUavTest, VolumeAndOneDViews) {
    ResourceDesc vol = desc(RESOURCE_DIMENSION_3D, 16, 16, HSF_R32_UINT);
    vol.depth = 8;
    RM_VIEW_V7Q* v = view(make(vol), RESOURCE_DIMENSION_3D, HSF_R32_UINT);
    v->FirstDepthSlice = 3;
    Words w = uav(v);
    EXPECT_EQ(w[4], 8u);
    EXPECT_EQ(w[5], 3u);
    EXPECT_EQ(w[7] >> 1 & 0xF, 3u);

    RM_VIEW_V7Q* line =
        view(make(desc(RESOURCE_DIMENSION_1D, 256, 1, HSF_R32_UINT)), RESOURCE_DIMENSION_1D, HSF_R32_UINT);
    w = uav(line, 0, 1);
    EXPECT_EQ(w[3], 256u | 1u << 15);
    EXPECT_EQ(w[7] >> 1 & 0xF, 1u);
    EXPECT_EQ(w[7] >> 22 & 3, 2u);  // option B
}

// ---------------------------------------------------------------------------
// Counters.

TEST_F(RmUavTest, CounterViewsTakeConsecutiveNumbersAndClearedPoolItems) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_UINT));
    RM_VIEW_V7Q* a = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
    RM_VIEW_V7Q* b = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
    ASSERT_EQ(create(a), CORE_OK);
    ASSERT_EQ(create(b), CORE_OK);

    RM_UAV_COUNTER_V7Q* ca = rmViewCounter(a);
    RM_UAV_COUNTER_V7Q* cb = rmViewCounter(b);
    // The record is the view's second half; descriptor words 0-1 point at it.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(ca), reinterpret_cast<uint8_t*>(a) + RM_UAV_COUNTER_RECORD_OFFSET);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->CounterIndex, ca->CounterIndex + 1);
    EXPECT_EQ(ca->Marker, -1);
    EXPECT_EQ(ca->Value, -1);

    MM_ALLOCATION_V7Q* item = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_VIEW_DESC], ca->BlockIndex, ca->ItemIndex, &item, &offset);
    EXPECT_EQ(ca->pAllocation, item);
    EXPECT_EQ(ca->Offset, offset);
    EXPECT_EQ(item->usage, uint32_t(HWM_DRIVERID_VIEW_DESC));
    const uint8_t* data = memoryOf(item) + offset;
    EXPECT_EQ(std::vector<uint8_t>(data, data + RM_UAV_COUNTER_ITEM_BYTES),
              std::vector<uint8_t>(RM_UAV_COUNTER_ITEM_BYTES, 0));
    EXPECT_FALSE(cb->BlockIndex == ca->BlockIndex && cb->ItemIndex == ca->ItemIndex);

    // A view without a counter points nowhere.
    RM_VIEW_V7Q* plain = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT);
    ASSERT_EQ(create(plain), CORE_OK);
    EXPECT_EQ(rmViewCounter(plain), nullptr);
    EXPECT_EQ(plain->Descriptor[0] | plain->Descriptor[1], 0u);
}

// The server's counter buffer holds every counter number handed out so far
// and the ones up to the next step; the server describes it as a raw buffer.
TEST_F(RmUavTest, CounterBufferAndItsViewWords) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_UINT));
    ASSERT_EQ(server->pUavCounterBuffer, nullptr);
    RM_VIEW_V7Q* v = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
    ASSERT_EQ(create(v), CORE_OK);
    const RM_RESOURCE_V7Q* buffer = server->pUavCounterBuffer;
    ASSERT_NE(buffer, nullptr);
    const uint32_t size = bytesFor(rmViewCounter(v)->CounterIndex + 1);
    EXPECT_EQ(buffer->Width, size);
    EXPECT_EQ(buffer->Pool, uint32_t(RM_POOL_INTERNAL));
    EXPECT_EQ(buffer->Format, HSF_R8_UNORM);
    EXPECT_TRUE(buffer->Flags & RM_FLAG_UAV);
    EXPECT_EQ(buffer->ClientWord, 1u);
    EXPECT_EQ(Words(server->uavCounterView, server->uavCounterView + RM_UAV_WORDS),
              (Words{0, 0, addr(buffer), ((size / 4) & 0x7FFF) | 1u << 15, 4, 0, size / 4, 0x17 | 4 << 8 | 1 << 23,
                     buffer->pAllocation[0].BLSlotIndex & 0x3FFFF, 0, 0, 0}));

    // Further counter views of the same step share it.
    RM_VIEW_V7Q* again = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
    ASSERT_EQ(create(again), CORE_OK);
    EXPECT_EQ(server->pUavCounterBuffer, buffer);
}

// Destroying the server alone gives the counter buffer back: the fixture's
// tear-down then finds no kernel object left behind.
TEST_F(RmUavTest, DestroyingTheServerFreesTheCounterBuffer) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_UINT));
    ASSERT_EQ(create(view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true)), CORE_OK);
    ASSERT_NE(server->pUavCounterBuffer, nullptr);
    const uint32_t withBuffer = simGpuLiveAllocations();

    for (auto& rec : records_) rmDestroyResource_v7q(server, rec->r);
    records_.clear();
    DestroyServer_v7q(server);
    created_ = false;
    EXPECT_EQ(server->pUavCounterBuffer, nullptr);
    EXPECT_LT(simGpuLiveAllocations(), withBuffer);
    for (const uint32_t word : server->uavCounterView) EXPECT_EQ(word, 0u);
}

// Failure to make the counter buffer is a failure of the view, not a
// success code.
TEST_F(RmUavTest, CounterBufferThatCannotBeMadeFailsTheView) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_UINT));
    const uint32_t live = simGpuLiveAllocations();
    simGpuFailCall("qvCreateAllocation", 1, -ENOMEM);
    EXPECT_TRUE(coreFailed(rmCreateUAVForUAVCounter(server, 4096)));
    EXPECT_EQ(server->pUavCounterBuffer, nullptr);
    simGpuFailCall("qvCreateAllocation", 1, -ENOMEM);
    EXPECT_TRUE(coreFailed(create(view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true))));
    EXPECT_EQ(server->pUavCounterBuffer, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), live);
}

}  // namespace

namespace {

// When the counters handed out reach the buffers' size, the view's server
// gets a buffer one step larger and the old counters are copied into it.
TEST_F(RmUavTest, ReachingTheLimitGrowsTheBufferAndKeepsTheCounters) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_UINT));
    RM_VIEW_V7Q* first = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
    ASSERT_EQ(create(first), CORE_OK);
    const uint32_t k = rmViewCounter(first)->CounterIndex;
    const uint32_t limit = (k / RM_UAV_COUNTER_STEP + 1) * RM_UAV_COUNTER_STEP;
    RM_RESOURCE_V7Q* old = server->pUavCounterBuffer;
    ASSERT_EQ(old->Width, RM_UAV_COUNTER_HEADER_BYTES + 4 * limit);
    const uint32_t oldHandle = mmGetKMHandle(old->pAllocation[0].hAllocation);

    for (uint32_t i = k + 1; i + 1 < limit; ++i) {
        RM_VIEW_V7Q* v = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
        ASSERT_EQ(create(v), CORE_OK);
        ASSERT_EQ(rmViewCounter(v)->CounterIndex, i);
        blocks_.pop_back();
    }
    EXPECT_EQ(server->pUavCounterBuffer, old);
    // The counters the old buffer holds (more bytes than a surface row of
    // the 2D engine takes) come into the grown one.
    uint64_t oldBytes = 0;
    auto* held = static_cast<uint8_t*>(simGpuAllocationMemory(oldHandle, &oldBytes));
    ASSERT_TRUE(held && oldBytes >= old->Width);
    const uint32_t counterBytes = old->Width;
    std::vector<uint8_t> pattern(counterBytes);
    for (uint32_t i = 0; i < counterBytes; ++i) pattern[i] = uint8_t(i * 7 + i / 251);
    std::memcpy(held, pattern.data(), counterBytes);
    RM_VIEW_V7Q* last = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
    const uint32_t submissions = simGpuSubmissionCount(), stops = simGpuExecutionMessageCount();
    ASSERT_EQ(create(last), CORE_OK);
    ASSERT_EQ(rmViewCounter(last)->CounterIndex, limit - 1);
    RM_RESOURCE_V7Q* grown = server->pUavCounterBuffer;
    ASSERT_NE(grown, old);
    EXPECT_EQ(grown->Width, RM_UAV_COUNTER_HEADER_BYTES + 4 * (limit + RM_UAV_COUNTER_STEP));
    EXPECT_EQ(server->uavCounterView[6], grown->Width / 4);
    EXPECT_TRUE(copied(submissions, oldHandle, mmGetKMHandle(grown->pAllocation[0].hAllocation)));
    EXPECT_EQ(simGpuExecutionMessageCount(), stops) << "the simulated GPU stopped";
    uint64_t grownBytes = 0;
    const auto* now = static_cast<const uint8_t*>(
        simGpuAllocationMemory(mmGetKMHandle(grown->pAllocation[0].hAllocation), &grownBytes));
    ASSERT_TRUE(now && grownBytes >= counterBytes);
    EXPECT_EQ(std::memcmp(now, pattern.data(), counterBytes), 0) << "the counters were not carried over";
}

// A buffer made before the count moved on (another server's step) is
// replaced before a counter beyond it is used.
TEST_F(RmUavTest, BufferSmallerThanTheCountIsReplacedBeforeUse) {
    RM_RESOURCE_V7Q* r = make(desc(RESOURCE_DIMENSION_BUFFER, 4096, 1, HSF_R32_UINT));
    ASSERT_EQ(rmCreateUAVForUAVCounter(server, RM_UAV_COUNTER_HEADER_BYTES + 4 * 16), CORE_OK);
    RM_RESOURCE_V7Q* small = server->pUavCounterBuffer;
    const uint32_t smallHandle = mmGetKMHandle(small->pAllocation[0].hAllocation);
    RM_VIEW_V7Q* v = view(r, RESOURCE_DIMENSION_BUFFER, HSF_R32_UINT, true);
    const uint32_t submissions = simGpuSubmissionCount();
    ASSERT_EQ(create(v), CORE_OK);
    RM_RESOURCE_V7Q* buffer = server->pUavCounterBuffer;
    ASSERT_NE(buffer, small);
    EXPECT_EQ(buffer->Width, bytesFor(rmViewCounter(v)->CounterIndex + 1));
    EXPECT_TRUE(copied(submissions, smallHandle, mmGetKMHandle(buffer->pAllocation[0].hAllocation)));
}

}  // namespace
