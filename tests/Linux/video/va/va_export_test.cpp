// Surface export, buffer handles, subpictures and the checks of presentation
// through the real libva on the simulated GPU.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <va/va_backend.h>
#include <va/va_drmcommon.h>

#include "tests/Linux/video/va/va_libva_fixture.h"

namespace {

using vatest::LibvaDisplay;

bool sameFile(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TEST_F(LibvaDisplay, AnNv12SurfaceExportsAsTwoLayersOnTwoDescriptorsOfOneBuffer) {
    VASurfaceID id;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 32, &id, 1, nullptr, 0), VA_STATUS_SUCCESS);
    VADRMPRIMESurfaceDescriptor d{};
    ASSERT_EQ(vaExportSurfaceHandle(dpy, id, VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME_2, VA_EXPORT_SURFACE_READ_ONLY, &d),
              VA_STATUS_SUCCESS);
    EXPECT_EQ(d.fourcc, uint32_t(VA_FOURCC_NV12));
    EXPECT_EQ(d.width, 64u);
    EXPECT_EQ(d.height, 32u);
    ASSERT_EQ(d.num_objects, 2u);
    ASSERT_EQ(d.num_layers, 2u);
    EXPECT_NE(d.objects[0].fd, d.objects[1].fd);
    EXPECT_TRUE(sameFile(d.objects[0].fd, d.objects[1].fd));
    const uint32_t pitch = d.layers[0].pitch[0];
    EXPECT_GE(pitch, 64u);
    EXPECT_EQ(d.layers[0].drm_format, uint32_t(VA_FOURCC('R', '8', ' ', ' ')));
    EXPECT_EQ(d.layers[1].drm_format, uint32_t(VA_FOURCC('G', 'R', '8', '8')));
    EXPECT_EQ(d.layers[0].offset[0], 0u);
    EXPECT_EQ(d.layers[1].object_index[0], 1u);
    EXPECT_EQ(d.layers[1].offset[0], pitch * 32);
    EXPECT_EQ(d.layers[1].pitch[0], pitch);
    // Each object reaches its layer's chroma rows.
    for (uint32_t i = 0; i < 2; ++i) EXPECT_GE(d.objects[i].size, pitch * 32 * 3 / 2);
    for (uint32_t i = 0; i < d.num_objects; ++i) close(d.objects[i].fd);

    struct Case {
        uint32_t memType, flags;
    };
    for (const Case& c : {Case{VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME, 0},
                          Case{VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME_2, VA_EXPORT_SURFACE_COMPOSED_LAYERS}}) {
        EXPECT_EQ(vaExportSurfaceHandle(dpy, id, c.memType, c.flags, &d), VA_STATUS_ERROR_OPERATION_FAILED);
    }
    EXPECT_EQ(vaExportSurfaceHandle(dpy, 0x4000777, VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME_2, 0, &d),
              VA_STATUS_ERROR_OPERATION_FAILED);
    EXPECT_EQ(vaDestroySurfaces(dpy, &id, 1), VA_STATUS_SUCCESS);
}

TEST_F(LibvaDisplay, OnlyDerivedImageBuffersHandOutDescriptorsOnceAtATime) {
    VAImageFormat format{};
    format.fourcc = VA_FOURCC_NV12;
    VAImage created{};
    ASSERT_EQ(vaCreateImage(dpy, &format, 64, 32, &created), VA_STATUS_SUCCESS);
    VABufferInfo info{};
    info.mem_type = VA_SURFACE_ATTRIB_MEM_TYPE_DRM_PRIME;
    EXPECT_EQ(vaAcquireBufferHandle(dpy, created.buf, &info), VA_STATUS_ERROR_UNKNOWN);
    EXPECT_EQ(vaAcquireBufferHandle(dpy, 0x8000777, &info), VA_STATUS_ERROR_INVALID_BUFFER);
    EXPECT_EQ(vaReleaseBufferHandle(dpy, 0x8000777), VA_STATUS_ERROR_INVALID_BUFFER);

    VASurfaceID id;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 32, &id, 1, nullptr, 0), VA_STATUS_SUCCESS);
    VAImage derived{};
    ASSERT_EQ(vaDeriveImage(dpy, id, &derived), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaAcquireBufferHandle(dpy, derived.buf, &info), VA_STATUS_SUCCESS);
    const uintptr_t first = info.handle;
    EXPECT_GE(int(first), 0);
    EXPECT_GT(info.mem_size, 0u);
    EXPECT_EQ(vaAcquireBufferHandle(dpy, derived.buf, &info), VA_STATUS_ERROR_INVALID_BUFFER);
    EXPECT_EQ(vaReleaseBufferHandle(dpy, derived.buf), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaAcquireBufferHandle(dpy, derived.buf, &info), VA_STATUS_SUCCESS);
    EXPECT_EQ(info.handle, first);
    EXPECT_EQ(vaReleaseBufferHandle(dpy, derived.buf), VA_STATUS_SUCCESS);
    // Kernel memory: the allocation's handle.
    VABufferInfo kernel{};
    kernel.mem_type = VA_SURFACE_ATTRIB_MEM_TYPE_KERNEL_DRM;
    ASSERT_EQ(vaAcquireBufferHandle(dpy, derived.buf, &kernel), VA_STATUS_SUCCESS);
    EXPECT_NE(kernel.handle, 0u);
    EXPECT_EQ(vaReleaseBufferHandle(dpy, derived.buf), VA_STATUS_SUCCESS);

    EXPECT_EQ(vaDestroyImage(dpy, derived.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroyImage(dpy, created.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, &id, 1), VA_STATUS_SUCCESS);  // closes the cached descriptor
}

TEST_F(LibvaDisplay, SubpicturesTakeAtMostThreeSlotsOfASurface) {
    VAImageFormat formats[8];
    unsigned int flags[8];
    unsigned int count = 0;
    ASSERT_EQ(vaQuerySubpictureFormats(dpy, formats, flags, &count), VA_STATUS_SUCCESS);
    ASSERT_EQ(count, 3u);
    const uint32_t fourccs[] = {VA_FOURCC_AYUV, VA_FOURCC_BGRA, VA_FOURCC_RGBA};
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(formats[i].fourcc, fourccs[i]);
        EXPECT_EQ(formats[i].bits_per_pixel, 32u);
        EXPECT_EQ(flags[i], 6u);
    }

    VAImageFormat bgra{};
    bgra.fourcc = VA_FOURCC_BGRA;
    VAImageFormat nv12{};
    nv12.fourcc = VA_FOURCC_NV12;
    VAImage overlay{}, video{};
    ASSERT_EQ(vaCreateImage(dpy, &bgra, 32, 16, &overlay), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaCreateImage(dpy, &nv12, 32, 16, &video), VA_STATUS_SUCCESS);
    VASubpictureID sub = VA_INVALID_ID;
    EXPECT_EQ(vaCreateSubpicture(dpy, video.image_id, &sub), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaCreateSubpicture(dpy, 0x10000777, &sub), VA_STATUS_ERROR_INVALID_IMAGE);
    ASSERT_EQ(vaCreateSubpicture(dpy, overlay.image_id, &sub), VA_STATUS_SUCCESS);
    EXPECT_EQ(sub & 0xFF000000u, 0x20000000u);
    EXPECT_EQ(vaSetSubpictureGlobalAlpha(dpy, sub, 0.5f), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaSetSubpictureGlobalAlpha(dpy, 0x20000777, 0.5f), VA_STATUS_ERROR_INVALID_SUBPICTURE);
    EXPECT_EQ(vaSetSubpictureImage(dpy, sub, 0x10000777), VA_STATUS_ERROR_INVALID_IMAGE);
    EXPECT_EQ(vaSetSubpictureImage(dpy, 0x20000777, overlay.image_id), VA_STATUS_ERROR_INVALID_SUBPICTURE);

    VASurfaceID surfaces[2];
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 32, surfaces, 2, nullptr, 0), VA_STATUS_SUCCESS);
    for (int i = 0; i < 3; ++i)  // the same subpicture twice takes two slots
        ASSERT_EQ(vaAssociateSubpicture(dpy, sub, surfaces, 1, 0, 0, 32, 16, 4, 4, 32, 16, 0), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaAssociateSubpicture(dpy, sub, surfaces, 1, 0, 0, 32, 16, 4, 4, 32, 16, 0),
              VA_STATUS_ERROR_INVALID_SUBPICTURE);
    // Surfaces handled before a failure keep their association.
    VASurfaceID mixed[2] = {surfaces[1], 0x4000777};
    EXPECT_EQ(vaAssociateSubpicture(dpy, sub, mixed, 2, 0, 0, 32, 16, 0, 0, 32, 16, 0),
              VA_STATUS_ERROR_INVALID_SURFACE);
    EXPECT_EQ(vaDeassociateSubpicture(dpy, sub, mixed, 2), VA_STATUS_ERROR_INVALID_SURFACE);
    // One deassociation frees one slot.
    EXPECT_EQ(vaDeassociateSubpicture(dpy, sub, surfaces, 1), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaAssociateSubpicture(dpy, sub, surfaces, 1, 0, 0, 32, 16, 0, 0, 32, 16, 0), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaAssociateSubpicture(dpy, sub, surfaces, 1, 0, 0, 32, 16, 0, 0, 32, 16, 0),
              VA_STATUS_ERROR_INVALID_SUBPICTURE);
    EXPECT_EQ(vaDeassociateSubpicture(dpy, 0x20000777, surfaces, 1), VA_STATUS_ERROR_INVALID_SUBPICTURE);

    // A subpicture whose image is gone is refused for association.
    EXPECT_EQ(vaDestroyImage(dpy, overlay.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaAssociateSubpicture(dpy, sub, surfaces, 1, 0, 0, 32, 16, 0, 0, 32, 16, 0),
              VA_STATUS_ERROR_INVALID_IMAGE);
    EXPECT_EQ(vaDestroySubpicture(dpy, sub), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySubpicture(dpy, sub), VA_STATUS_SUCCESS);  // only logged
    EXPECT_EQ(vaDestroyImage(dpy, video.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, surfaces, 2), VA_STATUS_SUCCESS);
}

TEST_F(LibvaDisplay, PresentationRefusesClipRectangles) {
    VASurfaceID id;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 32, &id, 1, nullptr, 0), VA_STATUS_SUCCESS);
    VARectangle clip{0, 0, 8, 8};
    // libva's DRM display has no vaPutSurface; the driver's entry is called directly.
    VADriverContextP ctx = reinterpret_cast<VADisplayContextP>(dpy)->pDriverContext;
    ASSERT_NE(ctx->vtable->vaPutSurface, nullptr);
    EXPECT_EQ(ctx->vtable->vaPutSurface(ctx, id, nullptr, 0, 0, 64, 32, 0, 0, 64, 32, &clip, 1, 0),
              VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ctx->vtable->vaPutSurface(ctx, id, nullptr, 0, 0, 64, 32, 0, 0, 64, 32, nullptr, 1, 0),
              VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(vaDestroySurfaces(dpy, &id, 1), VA_STATUS_SUCCESS);
}

}  // namespace
