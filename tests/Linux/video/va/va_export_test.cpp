// Surface export, buffer handles, subpictures and the checks of presentation
// through the real libva on the simulated GPU.
#include "platform/testsupport/build_paths.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <va/va_backend.h>
#include <va/va_drmcommon.h>

#include "tests/Linux/video/va/va_libva_fixture.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_driver_data.h"
#include "Linux/video/va/va_extension.h"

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

// The extension functions tools call beside libva, found in the driver libva
// loaded.
template <typename F>
F extension(const char* name) {
    // The library libva loads, or loaded for the tools that call it directly;
    // it stays loaded.
    static void* lib = dlopen((std::string(VANTA_LIB_DIR) + "/tovi_drv_video.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr);
    F f = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    EXPECT_NE(f, nullptr) << name;
    return f;
}

using KMFunc = VAStatus (*)(VADisplay, int32_t, void*);
using UMFunc = VAStatus (*)(VADisplay, int32_t, void*);
using AllocFromID = VAStatus (*)(VADisplay, qv_alloc_info*);

qv_driver_data* driverOf(VADisplay dpy) {
    return static_cast<qv_driver_data*>(reinterpret_cast<VADisplayContextP>(dpy)->pDriverContext->pDriverData);
}

TEST_F(LibvaDisplay, KernelModeRequests) {
    const auto km = extension<KMFunc>("vaQVKMFunc");
    ASSERT_NE(km, nullptr);
    uint32_t words[3] = {};
    EXPECT_EQ(km(nullptr, QV_KM_SCREEN_INFO, words), VA_STATUS_ERROR_INVALID_DISPLAY);
    driverOf(dpy)->screen_width = 3840;
    driverOf(dpy)->screen_height = 2160;
    EXPECT_EQ(km(dpy, QV_KM_SCREEN_INFO, words), VA_STATUS_SUCCESS);
    EXPECT_EQ(words[0], 3840u);
    EXPECT_EQ(words[1], 2160u);
    EXPECT_EQ(words[2], 60u);
    EXPECT_EQ(km(dpy, QV_KM_NOTHING, nullptr), VA_STATUS_SUCCESS);
    EXPECT_EQ(km(dpy, 99, words), 1);
    // Requests that fill or read the caller's words refuse none.
    EXPECT_EQ(km(dpy, QV_KM_SCREEN_INFO, nullptr), 1);
    EXPECT_EQ(km(dpy, QV_KM_CREATE_DEVICE, nullptr), 1);
    // A kernel device made and destroyed (the leak check after vaTerminate
    // sees it gone).
    uint32_t handle[1] = {};
    ASSERT_EQ(km(dpy, QV_KM_CREATE_DEVICE, handle), VA_STATUS_SUCCESS);
    EXPECT_NE(handle[0], 0u);
    EXPECT_EQ(km(dpy, QV_KM_DESTROY_DEVICE, handle), VA_STATUS_SUCCESS);
}

TEST_F(LibvaDisplay, UserModeRequests) {
    const auto um = extension<UMFunc>("vaQVUMFunc");
    ASSERT_NE(um, nullptr);
    qv_um_request r{};
    EXPECT_EQ(um(nullptr, QV_UM_ASYNC_MODE, &r), VA_STATUS_ERROR_INVALID_DISPLAY);
    struct Case {
        int32_t type;
        int32_t qv_driver_data::*field;
    };
    for (const Case c : {Case{QV_UM_ASYNC_MODE, &qv_driver_data::async_mode},
                         Case{QV_UM_DECODE_RT_OUTPUT, &qv_driver_data::decode_rt_output},
                         Case{QV_UM_JPEG_SP, &qv_driver_data::jpeg_sp}}) {
        r.a = 0xFFFFFFFF00000001ull;  // only the low 32 bits count
        EXPECT_EQ(um(dpy, c.type, &r), VA_STATUS_SUCCESS) << c.type;
        EXPECT_EQ(driverOf(dpy)->*c.field, 1) << c.type;
        r.a = 0;
        EXPECT_EQ(um(dpy, c.type, &r), VA_STATUS_SUCCESS) << c.type;
        EXPECT_EQ(driverOf(dpy)->*c.field, 0) << c.type;
    }
    EXPECT_EQ(um(dpy, 3, &r), 1);
    // Digests: ids of other kinds and unknown ids fail.
    for (const uint64_t id : {0x8000001ull, 0x4000777ull, 0x10000777ull}) {
        r.a = id;
        EXPECT_EQ(um(dpy, QV_UM_RESOURCE_MD5, &r), 1) << std::hex << id;
    }
    EXPECT_EQ(um(dpy, QV_UM_ASYNC_MODE, nullptr), 1);
    // Per-context user data: nothing to do on a device that reports the
    // contexts keep none; otherwise an unknown context fails.
    r.context_id = 0x2000777;
    qvdrv_device* device = driverOf(dpy)->device;
    const uint32_t caps = device->caps;
    device->caps = caps | 2u;
    EXPECT_EQ(um(dpy, QV_UM_CONTEXT_USER_DATA, &r), VA_STATUS_SUCCESS);
    device->caps = caps & ~2u;
    EXPECT_EQ(um(dpy, QV_UM_CONTEXT_USER_DATA, &r), 1);
    device->caps = caps;
}

// Digests through the user-mode request: caller memory row by row (the
// digits checked against MD5 of the same bytes), a surface's rows as the
// same memory gives them, and the requests that cannot be read refused.
TEST_F(LibvaDisplay, DigestsOfCallerMemoryAndOfASurface) {
    const auto um = extension<UMFunc>("vaQVUMFunc");
    ASSERT_NE(um, nullptr);
    struct Case {
        const char* data;
        int32_t width, height, pitch;
        const char* digest;
    };
    const Case cases[] = {
        {"abc", 3, 1, 3, "900150983cd24fb0d6963f7d28e17f72"},       // MD5("abc")
        {"abcdefgh", 1, 3, 3, "e6f0cf8118f80275d94d4de3fc63cddf"},  // rows "a", "d", "g"
        {"", 0, 0, 0, "d41d8cd98f00b204e9800998ecf8427e"},          // MD5 of nothing
    };
    for (const Case& c : cases) {
        qv_um_md5_request r{};
        r.b = uint64_t(uintptr_t(c.data));
        r.c = c.width;
        r.d = c.height;
        r.e = c.pitch;
        ASSERT_EQ(um(dpy, QV_UM_BUFFER_MD5, &r), VA_STATUS_SUCCESS) << c.data;
        EXPECT_STREQ(r.text, c.digest) << c.data;
    }
    qv_um_md5_request bad{};
    bad.c = 4;
    bad.d = 2;
    bad.e = 4;
    EXPECT_EQ(um(dpy, QV_UM_BUFFER_MD5, &bad), 1) << "no data";
    bad.b = uint64_t(uintptr_t("abcdefgh"));
    bad.e = 2;
    EXPECT_EQ(um(dpy, QV_UM_BUFFER_MD5, &bad), 1) << "rows closer than their width";

    // A surface's luma rows, written through a derived image.
    VASurfaceID surface;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 32, &surface, 1, nullptr, 0), VA_STATUS_SUCCESS);
    VAImage image;
    ASSERT_EQ(vaDeriveImage(dpy, surface, &image), VA_STATUS_SUCCESS);
    void* mapped = nullptr;
    ASSERT_EQ(vaMapBuffer(dpy, image.buf, &mapped), VA_STATUS_SUCCESS);
    std::vector<uint8_t> rows(size_t(image.pitches[0]) * 32);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + i / 64);
    for (uint32_t y = 0; y < 32; ++y)
        memcpy(static_cast<uint8_t*>(mapped) + image.offsets[0] + y * image.pitches[0], &rows[y * image.pitches[0]],
               64);
    ASSERT_EQ(vaUnmapBuffer(dpy, image.buf), VA_STATUS_SUCCESS);
    ASSERT_EQ(vaDestroyImage(dpy, image.image_id), VA_STATUS_SUCCESS);
    qv_um_md5_request memory{};
    memory.b = uint64_t(uintptr_t(rows.data()));
    memory.c = 64;
    memory.d = 32;
    memory.e = int32_t(image.pitches[0]);
    ASSERT_EQ(um(dpy, QV_UM_BUFFER_MD5, &memory), VA_STATUS_SUCCESS);
    qv_um_md5_request ofSurface{};
    ofSurface.a = surface;
    ofSurface.c = 64;
    ofSurface.d = 32;
    ASSERT_EQ(um(dpy, QV_UM_RESOURCE_MD5, &ofSurface), VA_STATUS_SUCCESS);
    EXPECT_STREQ(ofSurface.text, memory.text);
    ofSurface.c = 1 << 20;
    EXPECT_EQ(um(dpy, QV_UM_RESOURCE_MD5, &ofSurface), 1) << "rows wider than the surface";
    ofSurface.c = 64;
    ofSurface.d = 49;
    EXPECT_EQ(um(dpy, QV_UM_RESOURCE_MD5, &ofSurface), 1) << "more rows than luma and chroma hold";
    EXPECT_EQ(vaDestroySurfaces(dpy, &surface, 1), VA_STATUS_SUCCESS);
}

TEST_F(LibvaDisplay, AllocationOfASurfaceOrImage) {
    const auto alloc = extension<AllocFromID>("vaQVetAllocFromID");
    ASSERT_NE(alloc, nullptr);
    qv_alloc_info info{};
    EXPECT_EQ(alloc(dpy, nullptr), VA_STATUS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(alloc(dpy, &info), VA_STATUS_ERROR_INVALID_PARAMETER) << "id 0";
    info.id = 0x4000001;
    EXPECT_EQ(alloc(nullptr, &info), VA_STATUS_ERROR_INVALID_DISPLAY);
    info.id = 0x8000001;  // a buffer's id
    EXPECT_EQ(alloc(dpy, &info), 1);
    info.id = 0x4000777;
    EXPECT_EQ(alloc(dpy, &info), VA_STATUS_ERROR_INVALID_PARAMETER);

    VASurfaceID id;
    ASSERT_EQ(vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 64, 32, &id, 1, nullptr, 0), VA_STATUS_SUCCESS);
    info = {};
    info.id = id;
    info.reserved = 0xDEAD;
    ASSERT_EQ(alloc(dpy, &info), VA_STATUS_SUCCESS);
    EXPECT_NE(info.handle, 0u);
    EXPECT_GE(info.width, 64u);
    EXPECT_GE(info.height, 32u);
    EXPECT_NE(info.format, 0u);
    EXPECT_EQ(info.reserved, 0u);
    VAImage image;
    ASSERT_EQ(vaDeriveImage(dpy, id, &image), VA_STATUS_SUCCESS);
    qv_alloc_info fromImage{};
    fromImage.id = image.image_id;
    ASSERT_EQ(alloc(dpy, &fromImage), VA_STATUS_SUCCESS);
    // Deriving may give the surface a new output; the image shows it.
    ASSERT_EQ(alloc(dpy, &info), VA_STATUS_SUCCESS);
    EXPECT_EQ(fromImage.handle, info.handle) << "a derived image is its surface's output";
    EXPECT_EQ(fromImage.width, info.width);
    EXPECT_EQ(vaDestroyImage(dpy, image.image_id), VA_STATUS_SUCCESS);
    EXPECT_EQ(vaDestroySurfaces(dpy, &id, 1), VA_STATUS_SUCCESS);
}

// The private display's slot: one at a time, its handle 100, and a failed
// creation keeps the slot until it is destroyed.
TEST(ExtensionDisplay, OneSlotAndItsHandle) {
    if (access("/dev/dri/card0", F_OK) == 0) GTEST_SKIP() << "a real DRM card would be opened";
    const auto create = extension<int32_t (*)(uint32_t*)>("vaQVExtCreate");
    const auto destroy = extension<uint32_t (*)(uint32_t)>("vaQVExtDestroy");
    const auto escape = extension<int32_t (*)(qv_escape_request*)>("vaQVExtEscape");
    const auto kernel = extension<int32_t (*)(qv_kernel_info*)>("vaQVExtKMFunc");
    ASSERT_TRUE(create && destroy && escape && kernel);
    EXPECT_EQ(create(nullptr), -1);
    uint32_t magic = 0x12345678;
    EXPECT_EQ(create(&magic), -1);
    EXPECT_EQ(magic, 0x12345678u) << "an unknown magic is left alone";
    EXPECT_EQ(destroy(100), uint32_t(-1)) << "nothing created yet";
    // No DRM card here: the creation fails and keeps the slot.
    magic = 0x51564444;  // 'QVDD'
    EXPECT_EQ(create(&magic), -1);
    uint32_t again = 0x56594450;  // 'VYDP'
    EXPECT_EQ(create(&again), -1);
    EXPECT_EQ(again, 0u) << "the slot is taken";
    // A slot without a display refuses requests instead of using it.
    qv_escape_request request{};
    request.handle = 100;
    EXPECT_EQ(escape(&request), -1);
    EXPECT_EQ(escape(nullptr), -1);
    qv_kernel_info info{};
    info.handle = 100;
    EXPECT_EQ(kernel(&info), -1);
    info.handle = 101;
    EXPECT_EQ(kernel(&info), -1);
    EXPECT_EQ(destroy(101), uint32_t(-1));
    EXPECT_EQ(destroy(100), 0u);
    EXPECT_EQ(destroy(100), uint32_t(-1));
    // The slot is free again.
    magic = 0x51564444;
    EXPECT_EQ(create(&magic), -1);
    EXPECT_EQ(magic, 0x51564444u) << "failed for want of a card, not of a slot";
    EXPECT_EQ(destroy(100), 0u);
}

}  // namespace
