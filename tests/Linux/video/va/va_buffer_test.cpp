// Buffers through the real libva on the simulated GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/Linux/video/va/va_libva_fixture.h"

namespace {

using vatest::LibvaDisplay;

TEST_F(LibvaDisplay, BufferTypesAndSizes) {
    struct Case {
        VABufferType type;
        unsigned size, count;
        VAStatus status;
    };
    const Case cases[] = {
        {VAProtectedSliceDataBufferType, 16, 1, VA_STATUS_ERROR_UNSUPPORTED_BUFFERTYPE},
        {VAEncMacroblockParameterBufferType, 16, 1, VA_STATUS_ERROR_UNSUPPORTED_BUFFERTYPE},
        {VABufferType(43), 16, 1, VA_STATUS_ERROR_UNSUPPORTED_BUFFERTYPE},
        {VAEncMacroblockMapBufferType, 16, 1, VA_STATUS_SUCCESS},  // class 16: CPU memory, not recycled
        {VASliceDataBufferType, 10, 1, VA_STATUS_SUCCESS},
        {VASliceDataBufferType, 0xD00001, 1, VA_STATUS_ERROR_OPERATION_FAILED},
        {VAPictureParameterBufferType, 0, 1, VA_STATUS_ERROR_OPERATION_FAILED},
        {VAPictureParameterBufferType, 0xD00000, 1, VA_STATUS_SUCCESS},
        // Products that wrap in 32 bits are still too big.
        {VAPictureParameterBufferType, 0x10000, 0x10001, VA_STATUS_ERROR_OPERATION_FAILED},
        {VAEncMacroblockMapBufferType, 0x10000, 0x10001, VA_STATUS_ERROR_OPERATION_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " x " << c.count);
        VABufferID id = VA_INVALID_ID;
        ASSERT_EQ(vaCreateBuffer(dpy, 0, c.type, c.size, c.count, nullptr, &id), c.status);
        if (c.status == VA_STATUS_SUCCESS) {
            EXPECT_EQ(vaDestroyBuffer(dpy, id), VA_STATUS_SUCCESS);
        }
    }
}

TEST_F(LibvaDisplay, BuffersOfAClassAreRecycled) {
    VABufferID first, second, other;
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VAPictureParameterBufferType, 64, 1, nullptr, &first), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaDestroyBuffer(dpy, first), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaDestroyBuffer(dpy, first), VA_STATUS_SUCCESS);  // already queued: stays queued once
    // A larger request of the same class gets the same buffer, grown.
    const char text[] = "picture parameters";
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VAPictureParameterBufferType, 256, 2, nullptr, &second), VA_STATUS_SUCCESS);
    EXPECT_EQ(second, first);
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VAIQMatrixBufferType, sizeof text, 1, const_cast<char*>(text), &other),
              VA_STATUS_SUCCESS);
    EXPECT_NE(other, first);
    VABufferType type;
    unsigned size = 0, count = 0;
    ASSERT_EQ(vaBufferInfo(dpy, 0, second, &type, &size, &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(type, VAPictureParameterBufferType);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(count, 2u);
    void* data = nullptr;
    ASSERT_EQ(vaMapBuffer(dpy, other, &data), VA_STATUS_SUCCESS);
    EXPECT_STREQ(static_cast<const char*>(data), text);
    EXPECT_EQ(vaUnmapBuffer(dpy, other), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaBufferSetNumElements(dpy, second, 3), VA_STATUS_ERROR_MAX_NUM_EXCEEDED);
    EXPECT_EQ(vaBufferSetNumElements(dpy, second, 1), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaBufferInfo(dpy, 0, second, &type, &size, &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(vaBufferInfo(dpy, 0, 0x8000777, &type, &size, &count), VA_STATUS_ERROR_INVALID_BUFFER);
    EXPECT_EQ(vaMapBuffer(dpy, 0x8000777, &data), VA_STATUS_ERROR_INVALID_BUFFER);
    EXPECT_EQ(vaUnmapBuffer(dpy, 0x8000777), VA_STATUS_ERROR_INVALID_BUFFER);
    EXPECT_EQ(vaBufferSetNumElements(dpy, 0x8000777, 1), VA_STATUS_ERROR_INVALID_BUFFER);
    EXPECT_EQ(vaDestroyBuffer(dpy, 0x8000777), VA_STATUS_SUCCESS);
    // Queued or not, every buffer goes at vaTerminate.
}

TEST_F(LibvaDisplay, ABufferIsReleasedFromAnyThread) {
    VABufferID plain, recycled;
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VAEncMacroblockMapBufferType, 64, 1, nullptr, &plain), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VASliceParameterBufferType, 64, 1, nullptr, &recycled), VA_STATUS_SUCCESS);
    std::thread other([&] {
        EXPECT_EQ(vaDestroyBuffer(dpy, plain), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyBuffer(dpy, recycled), VA_STATUS_SUCCESS);
    });
    other.join();
    VABufferType type;
    unsigned size, count;
    EXPECT_EQ(vaBufferInfo(dpy, 0, plain, &type, &size, &count), VA_STATUS_ERROR_INVALID_BUFFER);
    VABufferID again;
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VASliceParameterBufferType, 32, 1, nullptr, &again), VA_STATUS_SUCCESS);
    EXPECT_EQ(again, recycled);
}

TEST_F(LibvaDisplay, SliceDataAndCodedBuffers) {
    VABufferID slice;
    const uint8_t bytes[10] = {0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6};
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VASliceDataBufferType, sizeof bytes, 1, const_cast<uint8_t*>(bytes), &slice),
              VA_STATUS_SUCCESS);
    void* data = nullptr;
    ASSERT_EQ(vaMapBuffer(dpy, slice, &data), VA_STATUS_SUCCESS);
    EXPECT_EQ(memcmp(data, bytes, sizeof bytes), 0);
    EXPECT_EQ(vaUnmapBuffer(dpy, slice), VA_STATUS_SUCCESS);
    // A coded buffer holds nothing until an encoder wrote into it.
    VABufferID coded;
    ASSERT_EQ(vaCreateBuffer(dpy, 0, VAEncCodedBufferType, 4096, 1, nullptr, &coded), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaMapBuffer(dpy, coded, &data), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaDestroyBuffer(dpy, coded), VA_STATUS_SUCCESS);
    VABufferType type;
    unsigned size, count;
    EXPECT_EQ(vaBufferInfo(dpy, 0, coded, &type, &size, &count), VA_STATUS_ERROR_INVALID_BUFFER);
}

}  // namespace
