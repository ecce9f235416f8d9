// Upload buffers and uniform storage on the simulated GPU: the set a
// context binding gets, space requests with their cursor, restart and
// growth, the auxiliary buffer, the paired mode, and failures of the
// kernel's allocation and map calls at each step (the simulated kernel's
// leak check runs after every test).
#include <gtest/gtest.h>

#include <cstring>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_uniform_storage.h"
#include "gl/hw/hw_upload_buffers.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

constexpr int kRefused = -12;

class UploadTest : public dritest::HarnessContext {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HarnessContext::SetUp());
        set = static_cast<HwUploadBuffers*>(hw->part.uploadBuffers);
        ASSERT_NE(set, nullptr);
        device = hw->part.device;
    }
    void TearDown() override {
        if (context) {
            if (device) device->hw->doubleBufferedUpload = 0;
        }
        HarnessContext::TearDown();
    }

    static uint32_t width(const HwBuffer* b) { return b && b->resource ? b->resource->resource->Width : 0; }

    // One request, its bytes written and the buffer unmapped again.
    int request(HwBuffer** slot, uint32_t size, uint32_t* offset, uint8_t vertexSet = 0) {
        HwUploadRequest r{slot, size, 0, nullptr};
        const int ok = hwUploadClientData(gl, hw, &r, vertexSet);
        if (ok) {
            memset(r.pointer, 0x5A, size);
            hwUploadFinish(hw, *slot);
            *offset = r.offset;
        }
        return ok;
    }

    HwUploadBuffers* set = nullptr;
    GLDevice* device = nullptr;
};

TEST_F(UploadTest, ABindingGetsOneVertexAndOneIndexBuffer) {
    EXPECT_EQ(width(set->current), kHwUploadBytes);
    EXPECT_EQ(set->current->usage, HW_BUFFER_USAGE_VERTEX);
    EXPECT_EQ(set->current->kind & HW_BUFFER_DYNAMIC, HW_BUFFER_DYNAMIC);
    EXPECT_EQ(set->current->placement, 2u);
    EXPECT_EQ(width(set->indexUpload), kHwUploadBytes);
    EXPECT_EQ(set->indexUpload->usage, HW_BUFFER_USAGE_INDEX);
    EXPECT_EQ(set->first, nullptr);
    EXPECT_EQ(set->second, nullptr);
    EXPECT_EQ(set->auxiliary, nullptr);
}

TEST_F(UploadTest, RequestsMoveTheCursorRestartAndGrow) {
    uint32_t offset = 99;
    // 1 byte takes 4; the next request starts 4 bytes further.
    ASSERT_EQ(request(&set->current, 1, &offset), 1);
    EXPECT_EQ(offset, 0u);
    ASSERT_EQ(request(&set->current, 8, &offset), 1);
    EXPECT_EQ(offset, 4u);
    EXPECT_EQ(set->current->nextOffset, 12u);
    EXPECT_EQ(set->current->remaining, kHwUploadBytes - 12);
    // A request of exactly what remains starts the buffer over.
    ASSERT_EQ(request(&set->current, kHwUploadBytes - 12, &offset), 1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(set->current->nextOffset, kHwUploadBytes - 12);
    EXPECT_EQ(set->current->remaining, 12u);
    // 10,000,000 bytes do not fit 8,387,584: a buffer of twice the request.
    HwBuffer* old = set->current;
    ASSERT_EQ(request(&set->current, 10000000, &offset), 1);
    EXPECT_NE(set->current, old);
    EXPECT_EQ(width(set->current), 20000000u);
    EXPECT_EQ(set->current->usage, HW_BUFFER_USAGE_VERTEX);
    EXPECT_EQ(offset, 0u);
    // The index slot grows on its own.
    ASSERT_EQ(request(&set->indexUpload, kHwUploadBytes + 2, &offset), 1);
    EXPECT_EQ(width(set->indexUpload), 2 * (kHwUploadBytes + 4));
    EXPECT_EQ(set->indexUpload->usage, HW_BUFFER_USAGE_INDEX);
}

TEST_F(UploadTest, SizesPastThirtyTwoBitsAreRefusedWithTheBufferUnchanged) {
    uint32_t offset = 0;
    ASSERT_EQ(request(&set->current, 64, &offset), 1);
    HwBuffer* before = set->current;
    const struct {
        uint32_t size;
        const char* what;
    } sizes[] = {
        {0xFFFFFFFFu, "rounding wraps"},
        {0xFFFFFFFDu, "rounds to 4 GiB"},
        {0x80000000u, "doubling wraps to 0"},
        // Doubled in 32 bits this is an 8-byte buffer the caller would
        // write 2 GiB into.
        {0x80000004u, "doubling wraps to a small size"},
    };
    for (const auto& s : sizes) {
        EXPECT_EQ(request(&set->current, s.size, &offset), 0) << s.what;
        EXPECT_EQ(set->current, before) << s.what;
        EXPECT_EQ(set->current->nextOffset, 64u) << s.what;
        EXPECT_EQ(width(set->current), kHwUploadBytes) << s.what;
    }
}

TEST_F(UploadTest, FailedGrowthOrLockKeepsTheBufferAndItsCursor) {
    uint32_t offset = 0;
    ASSERT_EQ(request(&set->current, 16, &offset), 1);
    HwBuffer* before = set->current;
    simGpuFailCall("qvCreateAllocation", 1, kRefused);
    EXPECT_EQ(request(&set->current, 10000000, &offset), 0);
    EXPECT_EQ(set->current, before);
    EXPECT_EQ(set->current->nextOffset, 16u);
    EXPECT_EQ(width(set->current), kHwUploadBytes);

    simGpuFailCall("qvCreateAllocation", 1, kRefused);
    EXPECT_EQ(request(&set->indexUpload, kHwUploadBytes + 4, &offset), 0);
    EXPECT_EQ(width(set->indexUpload), kHwUploadBytes);
}

TEST_F(UploadTest, TheAuxiliaryBufferHoldsAtLeastTheLastSize) {
    EXPECT_EQ(hwEnsureUploadSpace(hw, 100), 1);
    ASSERT_NE(set->auxiliary, nullptr);
    HwBuffer* first = set->auxiliary;
    EXPECT_EQ(first->size, 100u);
    EXPECT_EQ(hwEnsureUploadSpace(hw, 60), 1);
    EXPECT_EQ(set->auxiliary, first);
    EXPECT_EQ(hwEnsureUploadSpace(hw, 100), 1);
    EXPECT_EQ(set->auxiliary, first);
    EXPECT_EQ(hwEnsureUploadSpace(hw, 300), 1);
    EXPECT_EQ(set->auxiliary->size, 300u);
    EXPECT_EQ(set->auxiliary->usage, HW_BUFFER_USAGE_VERTEX);
    uint32_t offset = 9;
    EXPECT_EQ(request(&set->auxiliary, 40, &offset), 1);
    EXPECT_EQ(offset, 0u);
    // A failed replacement leaves the slot empty.
    simGpuFailCall("qvCreateAllocation", 1, kRefused);
    EXPECT_EQ(hwEnsureUploadSpace(hw, 1000), 0);
    EXPECT_EQ(set->auxiliary, nullptr);
}

TEST_F(UploadTest, PairedModeMakesAndGrowsTwoVertexBuffers) {
    device->hw->doubleBufferedUpload = 1;
    void* made = nullptr;
    ASSERT_TRUE(hwCreateUploadBuffers(gl, hw, &made));
    auto* pair = static_cast<HwUploadBuffers*>(made);
    EXPECT_EQ(pair->current, pair->first);
    EXPECT_EQ(width(pair->first), kHwUploadPairBytes);
    EXPECT_EQ(width(pair->second), kHwUploadPairBytes);
    EXPECT_EQ(width(pair->indexUpload), kHwUploadBytes);

    // Requests go to the context's set: grow the pair there.
    void* own = hw->part.uploadBuffers;
    hw->part.uploadBuffers = pair;
    uint32_t offset = 1;
    HwBuffer* oldSecond = pair->second;
    EXPECT_EQ(request(&pair->current, kHwUploadPairBytes + 4, &offset, 1), 1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(pair->current, pair->first);
    EXPECT_NE(pair->second, oldSecond);
    EXPECT_EQ(width(pair->first), 2 * (kHwUploadPairBytes + 4));
    EXPECT_EQ(width(pair->second), 2 * (kHwUploadPairBytes + 4));
    // The second of a new pair failing: the old pair stays.
    HwBuffer* first = pair->first;
    simGpuFailCall("qvCreateAllocation", 2, kRefused);
    EXPECT_EQ(request(&pair->current, 4 * kHwUploadPairBytes, &offset, 1), 0);
    EXPECT_EQ(pair->first, first);
    EXPECT_EQ(pair->current, first);
    hw->part.uploadBuffers = own;
    hwFreeUploadBuffers(device, pair);
    hwFreeUploadBuffers(device, nullptr);
}

TEST_F(UploadTest, AFailedCreationLeavesNothingBehind) {
    // Single mode makes two buffers, paired mode three.
    for (uint8_t paired : {0, 1}) {
        device->hw->doubleBufferedUpload = paired;
        for (uint32_t nth = 1; nth <= 2u + paired; ++nth) {
            void* out = nullptr;
            simGpuFailCall("qvCreateAllocation", nth, kRefused);
            EXPECT_FALSE(hwCreateUploadBuffers(gl, hw, &out)) << int(paired) << " " << nth;
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST_F(UploadTest, UniformStorageIsALinearResourceOfTheExactSize) {
    uint64_t handle = gl->hooks.AllocUniformStorage(gl, 4);
    UniformStorageHw* record = hwUniformStorageRecord(handle);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->resource, nullptr);
    EXPECT_EQ(record->size, 4u);
    const RM_RESOURCE_V7Q* r = record->resource->resource;
    EXPECT_EQ(r->Width, 4u);
    EXPECT_EQ(r->Dimension, uint32_t(RESOURCE_DIMENSION_BUFFER));
    EXPECT_EQ(r->Usage & (1ull << 7), 1ull << 7);  // bound as a uniform buffer
    gl->hooks.FreeUniformStorage(gl, handle);

    // A resource the core refuses, and a size past 32 bits: a record
    // without one, freed alone.
    for (uint64_t bytes : {uint64_t(256), uint64_t(1) << 32}) {
        if (bytes == 256) simGpuFailCall("qvCreateAllocation", 1, kRefused);
        handle = hwCreateUniformStorage(gl, bytes);
        record = hwUniformStorageRecord(handle);
        ASSERT_NE(record, nullptr) << bytes;
        EXPECT_EQ(record->resource, nullptr) << bytes;
        EXPECT_EQ(record->size, 0u) << bytes;
        hwFreeUniformStorage(gl, handle);
    }
    hwFreeUniformStorage(gl, 0);
}

}  // namespace
