// Surfaces and the device-side half of presentation on the simulated GPU.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "Linux/video/common/qv_window.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/Linux/video/common/qvdrv_fixture.h"

namespace {

class QvdrvSurfaceTest : public qvdrvtest::QvdrvTest {
protected:
    void SetUp() override {
        QvdrvTest::SetUp();
        device = open();
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        if (device) destroy_qvdrv_device(device);
        QvdrvTest::TearDown();
    }

    qvdrv_surface make(uint32_t format, uint32_t w, uint32_t h, bool linear, bool cpu, bool video = false) {
        qvdrv_surface_param param{};
        param.surface.width = w;
        param.surface.height = h;
        param.surface.format = format;
        param.surface.linear_layout = linear;
        param.surface.cpu_visible = cpu;
        param.surface.video_layout = video;
        EXPECT_EQ(create_qvdrv_surface(device, &param), 0);
        return param.surface;
    }

    VPM_RESOURCE_INFO info(VPM_RESOURCE_V7Q* resource) {
        VPM_RESOURCE_INFO_ARG arg{resource, 0, {}};
        EXPECT_GE(int32_t(device->service->chip_device->GetResourceInfo(&arg)), 0);  // the format code
        return arg.info;
    }

    void destroy(qvdrv_surface& s) {
        destroy_qvdrv_surface(device, s.resource);
        destroy_qvdrv_surface(device, s.shadow);
        if (s.alternate != s.resource) destroy_qvdrv_surface(device, s.alternate);
        s = {};
    }

    qvdrv_device* device = nullptr;
};

TEST_F(QvdrvSurfaceTest, CreationAsksForTheLayoutOfTheDescription) {
    qvdrv_surface linear = make(QVDRV_FORMAT_A8R8G8B8, 64, 32, true, true);
    ASSERT_NE(linear.resource, nullptr);
    EXPECT_EQ(linear.resource->usage & (VPM_USAGE_DIRECT_MAP | VPM_USAGE_COMPRESSED | VPM_USAGE_VIDEO_KIND_2),
              VPM_USAGE_DIRECT_MAP | VPM_USAGE_VIDEO_KIND_2);
    qvdrv_surface video = make(QVDRV_FORMAT_NV12, 64, 32, false, false, true);
    ASSERT_NE(video.resource, nullptr);
    EXPECT_EQ(video.resource->usage & (VPM_USAGE_COMPRESSED | VPM_USAGE_VIDEO_KIND_1),
              VPM_USAGE_COMPRESSED | VPM_USAGE_VIDEO_KIND_1);
    EXPECT_EQ(info(video.resource).width, 64u);
    destroy(linear);
    destroy(video);
}

TEST_F(QvdrvSurfaceTest, TenBitSurfacesNeedTheChipsCapability) {
    device->caps &= ~QVDRV_CAPS_10BIT;
    for (uint32_t format : {uint32_t(QVDRV_FORMAT_P010), uint32_t(QVDRV_FORMAT_A2R10G10B10)}) {
        qvdrv_surface_param param{};
        param.surface.width = 64;
        param.surface.height = 64;
        param.surface.format = format;
        EXPECT_EQ(create_qvdrv_surface(device, &param), -1);
        EXPECT_EQ(param.surface.resource, nullptr);
    }
}

TEST_F(QvdrvSurfaceTest, ALinearSurfaceMapsInPlace) {
    qvdrv_surface s = make(QVDRV_FORMAT_A8R8G8B8, 16, 8, true, true);
    qvdrv_surface_param map{};
    map.surface = s;
    ASSERT_EQ(map_qvdrv_surface(device, &map), 0);
    EXPECT_EQ(map.surface.shadow, nullptr);
    ASSERT_NE(map.cpu_address, nullptr);
    EXPECT_GE(map.pitch, 64u);
    memset(map.cpu_address, 0x5a, 64);
    ASSERT_EQ(unmap_qvdrv_surface(device, &map), 0);
    destroy(s);
}

TEST_F(QvdrvSurfaceTest, ATiledSurfaceMapsThroughOneShadow) {
    qvdrv_surface s = make(QVDRV_FORMAT_NV12, 64, 64, false, false, true);
    qvdrv_surface_param map{};
    map.surface = s;
    // The picture is copied into the shadow by one VPP job, and back on unmap.
    simGpuSetRecording(1);
    const uint32_t before = simGpuSubmissionCount();
    ASSERT_EQ(map_qvdrv_surface(device, &map), 0);
    VPM_RESOURCE_V7Q* shadow = map.surface.shadow;
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(unmap_qvdrv_surface(device, &map), 0);
    uint32_t vppJobs = 0;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = before; i < all.size(); ++i) vppJobs += all[i].engine == 9;
    EXPECT_EQ(vppJobs, 2u);
    simGpuSetRecording(0);
    // Without copies the shadow is mapped and kept for the next map.
    map.no_copy = 1;
    ASSERT_EQ(map_qvdrv_surface(device, &map), 0);
    EXPECT_NE(map.cpu_address, nullptr);
    ASSERT_EQ(unmap_qvdrv_surface(device, &map), 0);
    ASSERT_EQ(map_qvdrv_surface(device, &map), 0);
    EXPECT_EQ(map.surface.shadow, shadow);
    ASSERT_EQ(unmap_qvdrv_surface(device, &map), 0);
    destroy(map.surface);
}

TEST_F(QvdrvSurfaceTest, CheckKeepsSurfacesOfTheAlignedSize) {
    qvdrv_surface s = make(QVDRV_FORMAT_NV12, 1918, 1080, false, false, true);
    struct Case {
        uint32_t width, align;
        bool same;
    };
    for (const Case& c : {Case{1920, 16, true}, Case{1918, 0, true}, Case{1936, 0, true}, Case{1936, 16, false}}) {
        qvdrv_surface_param check{};
        check.target = &s;
        check.buffer_width = c.width;
        check.buffer_height = 1080;
        check.buffer_format = QVDRV_FORMAT_NV12;
        check.want_video = 1;
        check.align = c.align;
        check.check_mode = 7;  // no valid mode: only an unchanged surface passes
        EXPECT_EQ(check_qvdrv_surface(device, &check), c.same ? 0 : -1) << c.width << " align " << c.align;
    }
    destroy(s);
}

TEST_F(QvdrvSurfaceTest, CheckRecreatesInPlaceOrMakesANewSurface) {
    qvdrv_surface s = make(QVDRV_FORMAT_NV12, 64, 64, false, false, true);
    VPM_RESOURCE_V7Q* old = s.resource;
    qvdrv_surface_param check{};
    check.target = &s;
    check.buffer_width = 128;
    check.buffer_height = 64;
    check.buffer_format = QVDRV_FORMAT_NV12;
    check.want_video = 1;
    check.align = 1;
    check.check_mode = 1;
    ASSERT_EQ(check_qvdrv_surface(device, &check), 0);
    EXPECT_NE(s.resource, old);  // the old one was destroyed
    EXPECT_EQ(s.width, 128u);
    EXPECT_EQ(info(s.resource).width, 128u);
    EXPECT_EQ(s.alternate, nullptr);

    check.buffer_width = 32;
    check.check_mode = 2;
    ASSERT_EQ(check_qvdrv_surface(device, &check), 0);
    EXPECT_EQ(s.width, 128u);  // the target is untouched
    EXPECT_EQ(check.surface.width, 32u);
    destroy(check.surface);
    destroy(s);
}

TEST_F(QvdrvSurfaceTest, AnUpdateWhoseCopyFailsKeepsTheOldResource) {
    qvdrv_surface s = make(QVDRV_FORMAT_A8R8G8B8, 32, 32, true, true);
    VPM_SURFACE_INDEX_ARG index{s.resource, 0, 7};
    ASSERT_EQ(device->service->chip_device->SetSurfaceIndex(&index), 0u);
    qvdrv_surface_param update{};
    update.old_resource = s.resource;
    update.surface.width = 64;
    update.surface.height = 64;
    update.surface.format = 50;  // L8: the VPP does not write it
    update.surface.linear_layout = 1;
    update.surface.cpu_visible = 1;
    update.copy = 1;
    EXPECT_EQ(update_qvdrv_surface(device, &update), -1);
    ASSERT_NE(update.surface.resource, nullptr);
    EXPECT_EQ(info(update.surface.resource).surfaceIndex, 7);  // carried over
    EXPECT_EQ(info(s.resource).width, 32u);                    // still alive
    destroy_qvdrv_surface(device, update.surface.resource);
    update.copy = 0;
    update.surface.resource = nullptr;
    ASSERT_EQ(update_qvdrv_surface(device, &update), 0);
    destroy(update.surface);  // s.resource went with the update
}

TEST_F(QvdrvSurfaceTest, InformationExportAndWrapOfASurface) {
    qvdrv_surface s = make(QVDRV_FORMAT_A8R8G8B8, 48, 16, true, true);
    qvdrv_surface_param param{};
    param.target = &s;
    param.fd = 1;  // asks for the global name too
    ASSERT_EQ(get_info_qvdrv_surface(device, &param), 0);
    EXPECT_EQ(param.buffer_width, 48u);
    EXPECT_EQ(param.buffer_height, 16u);
    EXPECT_EQ(param.buffer_format, uint32_t(QVDRV_FORMAT_A8R8G8B8));
    EXPECT_EQ(param.kernel_format, 7u);
    EXPECT_NE(param.handle, 0u);
    EXPECT_EQ(param.offset, 0u);

    qvdrv_surface_param exported{};
    exported.target = &s;
    ASSERT_EQ(get_fd_qvdrv_surface(device, &exported), 0);
    EXPECT_GE(exported.fd, 0);
    close(exported.fd);

    qvdrv_surface_param wrap{};
    wrap.handle = param.handle;
    wrap.surface.width = 48;
    wrap.surface.height = 16;
    wrap.surface.format = QVDRV_FORMAT_A8R8G8B8;
    ASSERT_EQ(wrap_qvdrv_surface(device, &wrap), 0);
    ASSERT_NE(wrap.surface.resource, nullptr);
    EXPECT_EQ(wrap.surface.width, 48u);
    EXPECT_EQ(wrap.surface.linear_layout, 1u);
    EXPECT_EQ(wrap.surface.display_layout, 0u);
    destroy(wrap.surface);
    destroy(s);
}

// The display-less back end presents nothing; the shared half still checks
// and clips the rectangles and keeps the present slots.
class QvdrvPresentTest : public QvdrvSurfaceTest {};

TEST_F(QvdrvPresentTest, PresentRequestsReachTheBackEnd) {
    qvdrv_present_param param{};
    EXPECT_EQ(present_qvdrv_device(&param), -1);  // no device
    param.device = device;
    param.drawable = 0x1234;
    param.state.dst_rect = {0, 64, 0, 64};
    EXPECT_EQ(present_qvdrv_device(&param), 0);
    EXPECT_EQ(device->drawable, 0x1234u);
    EXPECT_EQ(device->present.dst_rect.right, 64);
}

TEST_F(QvdrvPresentTest, RectanglesAreCheckedAndClippedToTheDrawable) {
    struct Case {
        qvdrv_rect dst;
        int32_t status;
        qvdrv_rect clipped;
    };
    const Case cases[] = {
        {{0, 100, 0, 50}, 0, {0, 100, 0, 50}},
        {{10, 300, 20, 400}, 0, {10, 200, 20, 100}},  // clipped to 200 x 100
        {{0, 0, 0, 50}, -1, {}},                      // empty
        {{201, 300, 0, 50}, -1, {}},                  // starts beyond the drawable
        {{196, 300, 0, 50}, -1, {}},                  // 4 pixels wide once clipped
        {{0, 100, 95, 100}, 0, {0, 100, 95, 100}},    // 5 high
    };
    for (const Case& c : cases) {
        device->present.src_rect = {0, 64, 0, 64};
        device->present.dst_rect = c.dst;
        EXPECT_EQ(check_rect_for_present(device->window, device, 200, 100), c.status);
        if (c.status == 0) {
            EXPECT_EQ(device->present.dst_rect.right, c.clipped.right);
            EXPECT_EQ(device->present.dst_rect.bottom, c.clipped.bottom);
        }
    }
    device->present.src_rect = {5, 5, 0, 64};  // an empty source
    device->present.dst_rect = {0, 100, 0, 50};
    EXPECT_EQ(check_rect_for_present(device->window, device, 200, 100), -1);
}

TEST_F(QvdrvPresentTest, PresentSlotsFollowTheDestinationAndFormat) {
    qv_window* window = device->window;
    device->present.dst_rect = {0, 64, 0, 32};
    device->present.present_format = QVDRV_FORMAT_A8R8G8B8;
    present_slot* slot = nullptr;
    ASSERT_EQ(window->get_surface(device, &slot, 0, 0), 0);
    ASSERT_EQ(slot, &window->slots[0]);
    ASSERT_NE(slot->surface.resource, nullptr);
    EXPECT_EQ(slot->surface.width, 64u);
    EXPECT_EQ(slot->pixmap, -1);
    VPM_RESOURCE_V7Q* first = slot->surface.resource;
    device->present.dst_rect = {0, 32, 0, 16};  // smaller: kept
    ASSERT_EQ(window->get_surface(device, &slot, 0, 0), 0);
    EXPECT_EQ(slot->surface.resource, first);
    device->present.dst_rect = {0, 128, 0, 16};  // wider: made again
    ASSERT_EQ(window->get_surface(device, &slot, 0, 0), 0);
    EXPECT_EQ(slot->surface.width, 128u);
    // The conversion into the slot is a VPP blit.
    qvdrv_surface source = make(QVDRV_FORMAT_NV12, 64, 64, false, false, true);
    device->present.present_surface = source;
    device->present.src_rect = {0, 64, 0, 64};
    EXPECT_EQ(prepare_surface_for_present(window, device), 0);
    EXPECT_EQ(window->present_index, 1);  // the back end rotated its slots
    EXPECT_EQ(window->di_index, 4);
    destroy(source);
    // Closing the device releases the slots.
}

}  // namespace
