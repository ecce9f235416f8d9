#include <gtest/gtest.h>

#include <cstring>

#include "core/services/txt_buffer.h"

namespace {

class BufferStrTest : public ::testing::Test {
protected:
    void SetUp() override {
        BufferInit(&buf_, 16);
        ASSERT_NE(buf_, nullptr);
    }
    void TearDown() override { BufferDeinit(&buf_); }

    BufferStr* buf_ = nullptr;
};

TEST_F(BufferStrTest, WritesCollectTerminatedText) {
    EXPECT_EQ(BufferWrites(buf_, "abc"), 3u);
    EXPECT_EQ(BufferWrite(buf_, "def", 3), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buf_->data), "abcdef");
    EXPECT_EQ(buf_->used, 6u);
    EXPECT_EQ(buf_->writeOffset, 6u);
}

TEST_F(BufferStrTest, WriteThatDoesNotFitChangesNothing) {
    ASSERT_EQ(BufferWrite(buf_, "01234567", 8), 8u);
    EXPECT_EQ(BufferEnough(buf_, 8), 1u);
    EXPECT_EQ(BufferEnough(buf_, 9), 0u);
    EXPECT_EQ(BufferWrite(buf_, "ABCDEFGHIJ", 10), 0u);
    EXPECT_EQ(buf_->used, 8u);
    EXPECT_EQ(buf_->writeOffset, 8u);
    EXPECT_EQ(buf_->data[8], 0);
    EXPECT_EQ(BufferEnough(buf_, 0xFFFFFFFFu), 0u);  // no wrap-around in the sum
}

TEST_F(BufferStrTest, NullSourceOnlyReserves) {
    EXPECT_EQ(BufferWrite(buf_, nullptr, 4), 4u);
    EXPECT_EQ(buf_->used, 4u);
    EXPECT_EQ(buf_->writeOffset, 4u);
    EXPECT_EQ(buf_->data[0], 0);
}

TEST_F(BufferStrTest, ResetClearsAndRewinds) {
    BufferWrites(buf_, "0123456789ABCDEF");  // full: no terminator left
    EXPECT_EQ(BufferWrites(buf_, "x"), 0u);
    BufferReset(buf_);
    EXPECT_EQ(buf_->used, 0u);
    EXPECT_EQ(buf_->writeOffset, 0u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(buf_->data[i], 0) << i;
    EXPECT_EQ(BufferWrites(buf_, "x"), 1u);
}

TEST(BufferStrLife, ZeroCapacityLeavesPointerAlone) {
    BufferStr* b = reinterpret_cast<BufferStr*>(0x1234);
    BufferInit(&b, 0);
    EXPECT_EQ(b, reinterpret_cast<BufferStr*>(0x1234));
    BufferStr* none = nullptr;
    BufferDeinit(&none);  // ignored
    EXPECT_EQ(BufferWrite(nullptr, "a", 1), 0u);
    EXPECT_EQ(BufferEnough(nullptr, 0), 0u);
}

TEST(BufferStrLife, DeinitClearsPointer) {
    BufferStr* b = nullptr;
    BufferInit(&b, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 8u);
    BufferDeinit(&b);
    EXPECT_EQ(b, nullptr);
}

}  // namespace
