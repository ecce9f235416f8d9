// Surfaces and images through the real libva on the simulated GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <va/va_drmcommon.h>
#include <vector>

#include "tests/Linux/video/va/va_libva_fixture.h"

namespace {

using vatest::LibvaDisplay;

VASurfaceAttrib intAttrib(VASurfaceAttribType type, int value) {
    VASurfaceAttrib a{};
    a.type = type;
    a.flags = VA_SURFACE_ATTRIB_SETTABLE;
    a.value.type = VAGenericValueTypeInteger;
    a.value.value.i = value;
    return a;
}

TEST_F(LibvaDisplay, SurfacesAreMadeAndDestroyed) {
    VASurfaceID ids[4];
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 64, ids, 4, nullptr, 0), VA_STATUS_SUCCESS);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ids[i] & 0xFF000000u, 0x4000000u);
        for (int j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
    }
    EXPECT_EQ(vaDestroySurfaces(dpy, ids, 4), VA_STATUS_SUCCESS);
    VASurfaceID unknown = 0x4000123;
    EXPECT_EQ(vaDestroySurfaces(dpy, &unknown, 1), VA_STATUS_SUCCESS);  // only logged
}

TEST_F(LibvaDisplay, SurfaceSizesAndPixelFormats) {
    struct Case {
        unsigned rt, w, h;
        int pixelFormat;  // 0: none
        VAStatus status;
    };
    const Case cases[] = {
        {VA_RT_FORMAT_YUV420, 4096, 2304, 0, VA_STATUS_SUCCESS},
        {VA_RT_FORMAT_YUV420, 4096, 2305, 0, VA_STATUS_ERROR_INVALID_PARAMETER},
        {VA_RT_FORMAT_YUV420, 4097, 16, 0, VA_STATUS_ERROR_INVALID_PARAMETER},
        {VA_RT_FORMAT_YUV420, 64, 64, VA_FOURCC_YUY2, VA_STATUS_ERROR_INVALID_PARAMETER},
        {VA_RT_FORMAT_YUV420, 64, 64, VA_FOURCC_NV12, VA_STATUS_SUCCESS},
        {VA_RT_FORMAT_RGB32, 64, 64, VA_FOURCC_RGBA, VA_STATUS_SUCCESS},
        {VA_RT_FORMAT_YUV420_10BPP, 64, 64, 0, VA_STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pixel format " << std::hex << c.pixelFormat);
        VASurfaceAttrib attrib = intAttrib(VASurfaceAttribPixelFormat, c.pixelFormat);
        VASurfaceID id = VA_INVALID_SURFACE;
        ASSERT_EQ(
            vaCreateSurfaces(dpy, c.rt, c.w, c.h, &id, 1, c.pixelFormat ? &attrib : nullptr, c.pixelFormat ? 1 : 0),
            c.status);
        if (c.status == VA_STATUS_SUCCESS) {
            EXPECT_EQ(vaDestroySurfaces(dpy, &id, 1), VA_STATUS_SUCCESS);
        }
    }
}

TEST_F(LibvaDisplay, DrmPrimeImportsAreChecked) {
    uintptr_t fds[2] = {0, 0};
    uint32_t pitches[4] = {256, 0, 0, 0};
    VASurfaceAttribExternalBuffers d{};
    d.width = 64;
    d.height = 64;
    d.num_buffers = 1;
    d.buffers = fds;
    d.pitches[0] = pitches[0];
    VASurfaceAttrib attribs[2] = {intAttrib(VASurfaceAttribMemoryType, VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME), {}};
    attribs[1].type = VASurfaceAttribExternalBufferDescriptor;
    attribs[1].flags = VA_SURFACE_ATTRIB_SETTABLE;
    attribs[1].value.type = VAGenericValueTypePointer;
    attribs[1].value.value.p = &d;
    VASurfaceID id;
    struct Case {
        uint32_t pixelFormat;
        uint32_t numBuffers;
        bool withDescriptor;
    };
    for (const Case& c : {Case{VA_FOURCC_NV12, 1, true},    // only RGB buffers are imported
                          Case{VA_FOURCC_BGRA, 2, true},    // one buffer per surface
                          Case{VA_FOURCC_BGRA, 1, false}})  // nothing to import
    {
        d.pixel_format = c.pixelFormat;
        d.num_buffers = c.numBuffers;
        EXPECT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_RGB32, 64, 64, &id, 1, attribs, c.withDescriptor ? 2 : 1),
                  VA_STATUS_ERROR_INVALID_PARAMETER);
    }
    VASurfaceAttrib wrongType = intAttrib(VASurfaceAttribMemoryType, 0);
    wrongType.value.type = VAGenericValueTypeFloat;
    EXPECT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 64, &id, 1, &wrongType, 1),
              VA_STATUS_ERROR_INVALID_PARAMETER);
}

TEST_F(LibvaDisplay, ImageFormatsInTheVa1Layout) {
    std::vector<VAImageFormat> formats(size_t(vaMaxNumImageFormats(dpy)));
    int count = 0;
    ASSERT_EQ(vaQueryImageFormats(dpy, formats.data(), &count), VA_STATUS_SUCCESS);
    ASSERT_EQ(count, 7);
    const uint32_t fourccs[] = {VA_FOURCC_NV12, VA_FOURCC_AYUV, VA_FOURCC_BGRA, VA_FOURCC_RGBA,
                                VA_FOURCC_I420, VA_FOURCC_YUY2, VA_FOURCC_P010};
    const uint32_t bits[] = {12, 32, 32, 32, 32, 16, 16};
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(formats[size_t(i)].fourcc, fourccs[i]);
        EXPECT_EQ(formats[size_t(i)].bits_per_pixel, bits[i]);
        EXPECT_EQ(formats[size_t(i)].byte_order, uint32_t(VA_LSB_FIRST));
        EXPECT_EQ(formats[size_t(i)].depth, 0u);
    }
}

TEST_F(LibvaDisplay, CreatedImagesDescribeTheirPlanesAndMap) {
    struct Case {
        uint32_t fourcc;
        uint32_t planes, bits;
    };
    for (const Case& c : {Case{VA_FOURCC_NV12, 2, 12}, Case{VA_FOURCC_BGRA, 1, 32}, Case{VA_FOURCC_YUY2, 1, 16}}) {
        SCOPED_TRACE(c.fourcc);
        VAImageFormat format{};
        format.fourcc = c.fourcc;
        VAImage image{};
        ASSERT_EQ(vaCreateImage(dpy, &format, 64, 32, &image), VA_STATUS_SUCCESS);
        EXPECT_EQ(image.format.fourcc, c.fourcc);
        EXPECT_EQ(image.num_planes, c.planes);
        EXPECT_EQ(image.format.bits_per_pixel, c.bits);
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 32);
        const uint32_t p = image.pitches[0];
        EXPECT_GE(p, 64u);
        if (c.fourcc == VA_FOURCC_NV12) {
            EXPECT_EQ(image.offsets[1], p * 32);
            EXPECT_EQ(image.data_size, p * 32 * 3 / 2);
        } else {
            EXPECT_EQ(image.data_size, p * 32);
        }
        void* data = nullptr;
        ASSERT_EQ(vaMapBuffer(dpy, image.buf, &data), VA_STATUS_SUCCESS);
        ASSERT_NE(data, nullptr);
        memset(data, 0x40, p);
        EXPECT_EQ(vaUnmapBuffer(dpy, image.buf), VA_STATUS_SUCCESS);
        EXPECT_EQ(vaDestroyImage(dpy, image.image_id), VA_STATUS_SUCCESS);
    }
}

TEST_F(LibvaDisplay, CopiesGoThroughVideoProcessingAndCheckTheirRectangles) {
    VASurfaceID surface;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 64, &surface, 1, nullptr, 0), VA_STATUS_SUCCESS);
    VAImageFormat format{};
    format.fourcc = VA_FOURCC_NV12;
    VAImage image{};
    ASSERT_EQ(vaCreateImage(dpy, &format, 32, 32, &image), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaGetImage(dpy, surface, 16, 0, 32, 32, image.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaPutImage(dpy, surface, image.image_id, 0, 0, 32, 32, 16, 16, 48, 48), VA_STATUS_SUCCESS);
    // Sums that wrap in 32 bits are still outside.
    EXPECT_EQ(vaGetImage(dpy, surface, -16, 0, 32, 32, image.image_id), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaGetImage(dpy, surface, 48, 0, 32, 32, image.image_id), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaGetImage(dpy, surface, 0, 0, 64, 32, image.image_id), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaPutImage(dpy, surface, image.image_id, 0, 0, 32, 32, -1, 0, 32, 32), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaPutImage(dpy, surface, image.image_id, 8, 0, 32, 32, 0, 0, 32, 32), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaGetImage(dpy, 0x4000777, 0, 0, 8, 8, image.image_id), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaDestroyImage(dpy, image.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, &surface, 1), VA_STATUS_SUCCESS);
}

TEST_F(LibvaDisplay, DeriveImage) {
    // A decode surface: its picture is copied by the VPP into memory the CPU
    // can reach, once; a second derived image shares that copy.
    VASurfaceID decoded;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 64, &decoded, 1, nullptr, 0), VA_STATUS_SUCCESS);
    VAImage image{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(vaDeriveImage(dpy, decoded, &image), VA_STATUS_SUCCESS);
        EXPECT_EQ(image.format.fourcc, uint32_t(VA_FOURCC_NV12));
        EXPECT_EQ(image.num_planes, 2u);
        EXPECT_EQ(vaDestroyImage(dpy, image.image_id), VA_STATUS_SUCCESS);
    }
    // An RGB surface is shared by its derived image as it is.
    VASurfaceID rgb;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_RGB32, 64, 16, &rgb, 1, nullptr, 0), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaDeriveImage(dpy, rgb, &image), VA_STATUS_SUCCESS);
    EXPECT_EQ(image.format.fourcc, uint32_t(VA_FOURCC_BGRA));
    EXPECT_EQ(image.num_planes, 1u);
    EXPECT_EQ(vaDestroyImage(dpy, image.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDeriveImage(dpy, 0x4000777, &image), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaDestroySurfaces(dpy, &rgb, 1), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, &decoded, 1), VA_STATUS_SUCCESS);
}

TEST_F(LibvaDisplay, LockingASurfaceTheChipCannotMapInPlace) {
    VASurfaceID surface;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 64, &surface, 1, nullptr, 0), VA_STATUS_SUCCESS);
    unsigned int fourcc, luma, u, v, lumaOffset, uOffset, vOffset, name;
    void* address = nullptr;
    // Its shadow copy is made by the VPP; the shadow is released with the
    // surface (the leak check of the tear-down).
    EXPECT_EQ(vaLockSurface(dpy, surface, &fourcc, &luma, &u, &v, &lumaOffset, &uOffset, &vOffset, &name, &address),
              VA_STATUS_SUCCESS);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(vaUnlockSurface(dpy, surface), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaLockSurface(dpy, 0x4000777, &fourcc, &luma, &u, &v, &lumaOffset, &uOffset, &vOffset, &name, &address),
              VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaUnlockSurface(dpy, 0x4000777), VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaDestroySurfaces(dpy, &surface, 1), VA_STATUS_SUCCESS);
}

}  // namespace
