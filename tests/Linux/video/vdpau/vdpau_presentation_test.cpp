// Presentation queues on Xvfb with the DRI2 stand-in: a device made by the
// driver's entry point on the display, its targets and its one queue, the
// present request that display hands the window back end (the region, the
// surface, the drawable), the swap the stand-in counts, surface status,
// background colour and time.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include "Linux/video/vdpau/vdpau_functions.h"
#include "Linux/video/vdpau/vdpau_unit_fixture.h"

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>

// The driver's entry point, compiled into this program.
extern "C" VdpStatus vdp_imp_device_create_x11(Display* display, int screen, VdpDevice* device,
                                               VdpGetProcAddress** get_proc_address);

namespace {

class VdpauPresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        vdpau_library_init();
        // Xvfb here now and then refuses a connection for a moment (EAGAIN).
        for (int attempt = 0; attempt < 250 && display_ == nullptr; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) usleep(20000);
        }
        ASSERT_NE(display_, nullptr) << "run under tools/run_vdpau_simulated.sh";
        swaps_ = shimFunction<uint32_t(uint32_t)>("vantaX11ShimSwapCount");
        ASSERT_NE(swaps_, nullptr) << "the X server stand-in is not preloaded";
        VdpGetProcAddress* gpa = nullptr;
        ASSERT_EQ(vdp_imp_device_create_x11(display_, 0, &device_, &gpa), VDP_STATUS_OK);
        vdpau_object* object = nullptr;
        ASSERT_EQ(lookup_object(device_, &object), 0);
        state_ = static_cast<vdpau_device*>(object->device);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 640, 480, 0, 0, 0);
        XSync(display_, False);
    }

    void TearDown() override {
        destroy_all_objects();  // the library's unload
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }

    VdpOutputSurface outputSurface(uint32_t width, uint32_t height) {
        VdpOutputSurface s = VDP_INVALID_HANDLE;
        EXPECT_EQ(qv_vdp_output_surface_create(device_, VDP_RGBA_FORMAT_B8G8R8A8, width, height, &s), VDP_STATUS_OK);
        return s;
    }

    static vdpau_surface* surfaceOf(uint32_t handle) {
        vdpau_object* object = nullptr;
        return lookup_object(handle, &object) == 0 ? static_cast<vdpau_surface*>(object->payload) : nullptr;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    VdpDevice device_ = VDP_INVALID_HANDLE;
    vdpau_device* state_ = nullptr;
    uint32_t (*swaps_)(uint32_t) = nullptr;
};

TEST_F(VdpauPresentationTest, OneQueuePerDeviceForTheDevicesLifetime) {
    VdpPresentationQueueTarget target = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_target_create_x11(device_, window_, &target), VDP_STATUS_OK);
    EXPECT_EQ(qv_vdp_presentation_queue_target_create_x11(device_, window_, nullptr), VDP_STATUS_INVALID_POINTER);
    VdpPresentationQueue queue = VDP_INVALID_HANDLE, second = VDP_INVALID_HANDLE;
    EXPECT_EQ(qv_vdp_presentation_queue_create(device_, VDP_INVALID_HANDLE, &queue), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(qv_vdp_presentation_queue_create(device_, device_, &queue), VDP_STATUS_INVALID_HANDLE);  // not a target
    ASSERT_EQ(qv_vdp_presentation_queue_create(device_, target, &queue), VDP_STATUS_OK);
    EXPECT_EQ(state_->running, 1);
    EXPECT_EQ(qv_vdp_presentation_queue_create(device_, target, &second), VDP_STATUS_ERROR);  // one lives
    EXPECT_EQ(second, VDP_INVALID_HANDLE);

    ASSERT_EQ(qv_vdp_presentation_queue_destroy(queue), VDP_STATUS_OK);
    EXPECT_EQ(state_->running, 0);  // the thread was joined
    VdpColor colour{};
    EXPECT_EQ(qv_vdp_presentation_queue_get_background_color(queue, &colour), VDP_STATUS_INVALID_HANDLE);
    // Not even after the first is gone.
    EXPECT_EQ(qv_vdp_presentation_queue_create(device_, target, &second), VDP_STATUS_ERROR);
    EXPECT_EQ(qv_vdp_presentation_queue_target_destroy(target), VDP_STATUS_OK);
}

TEST_F(VdpauPresentationTest, DestroyingTheTargetDestroysItsQueueAndStopsTheThread) {
    VdpPresentationQueueTarget target = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_target_create_x11(device_, window_, &target), VDP_STATUS_OK);
    VdpPresentationQueue queue = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_create(device_, target, &queue), VDP_STATUS_OK);
    ASSERT_EQ(qv_vdp_presentation_queue_target_destroy(target), VDP_STATUS_OK);
    EXPECT_EQ(state_->running, 0);
    vdpau_object* gone = nullptr;
    EXPECT_NE(lookup_object(queue, &gone), 0);
    EXPECT_EQ(qv_vdp_presentation_queue_display(queue, outputSurface(64, 64), 0, 0, 0), VDP_STATUS_INVALID_HANDLE);

    // A device destroyed with its queue alive stops the thread too (the
    // unload in TearDown would hang on a thread left running).
    VdpDevice other = VDP_INVALID_HANDLE;
    VdpGetProcAddress* gpa = nullptr;
    Display* second = XOpenDisplay(nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(vdp_imp_device_create_x11(second, 0, &other, &gpa), VDP_STATUS_OK);
    ASSERT_EQ(qv_vdp_presentation_queue_target_create_x11(other, window_, &target), VDP_STATUS_OK);
    ASSERT_EQ(qv_vdp_presentation_queue_create(other, target, &queue), VDP_STATUS_OK);
    EXPECT_EQ(qv_vdp_device_destroy(other), VDP_STATUS_OK);
    EXPECT_NE(lookup_object(queue, &gone), 0);
    XCloseDisplay(second);
}

TEST_F(VdpauPresentationTest, DisplayPresentsTheRegionAtOnce) {
    VdpPresentationQueueTarget target = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_target_create_x11(device_, window_, &target), VDP_STATUS_OK);
    VdpPresentationQueue queue = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_create(device_, target, &queue), VDP_STATUS_OK);
    const VdpOutputSurface surface = outputSurface(640, 480);
    vdpau_surface* s = surfaceOf(surface);
    ASSERT_NE(s, nullptr);

    VdpPresentationQueueStatus status = VDP_PRESENTATION_QUEUE_STATUS_QUEUED;
    VdpTime first = 99;
    ASSERT_EQ(qv_vdp_presentation_queue_query_surface_status(queue, surface, &status, &first), VDP_STATUS_OK);
    EXPECT_EQ(status, VDP_PRESENTATION_QUEUE_STATUS_IDLE);
    EXPECT_EQ(first, 0u);

    struct Case {
        uint32_t clipWidth, clipHeight;
        int32_t right, bottom;  // the region: (0, 0) to here, the same on the window
    };
    const Case cases[] = {
        {320, 240, 320, 240},  // the top-left 320 x 240 at the same place
        {0, 0, 640, 480},      // 0: the whole surface
        {0, 100, 640, 100},
        {4000, 4000, 640, 480},  // never past the surface
    };
    uint32_t swaps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clipWidth << "x" << c.clipHeight);
        ASSERT_EQ(qv_vdp_presentation_queue_display(queue, surface, c.clipWidth, c.clipHeight, 12345), VDP_STATUS_OK);
        const qvdrv_present_state& p = state_->qvdrv->present;
        EXPECT_EQ(p.present_surface.resource, s->desc.resource);
        EXPECT_EQ(p.present_surface.width, 640u);
        EXPECT_EQ(p.present_surface.height, 480u);
        EXPECT_EQ(p.present_surface.format, s->desc.format);
        EXPECT_EQ(p.src_rect.left, 0);
        EXPECT_EQ(p.src_rect.top, 0);
        EXPECT_EQ(p.src_rect.right, c.right);
        EXPECT_EQ(p.src_rect.bottom, c.bottom);
        EXPECT_EQ(p.dst_rect.left, 0);
        EXPECT_EQ(p.dst_rect.top, 0);
        EXPECT_EQ(p.dst_rect.right, c.right);
        EXPECT_EQ(p.dst_rect.bottom, c.bottom);
        EXPECT_EQ(state_->qvdrv->drawable, uint64_t(window_));
        EXPECT_EQ(state_->qvdrv->present_vpp, state_->vpp_device);
        EXPECT_EQ(swaps_(uint32_t(window_)), ++swaps);
    }
    ASSERT_EQ(qv_vdp_presentation_queue_query_surface_status(queue, surface, &status, &first), VDP_STATUS_OK);
    EXPECT_EQ(status, VDP_PRESENTATION_QUEUE_STATUS_VISIBLE);
    EXPECT_EQ(first, 0u);
    first = 99;
    EXPECT_EQ(qv_vdp_presentation_queue_block_until_surface_idle(queue, surface, &first), VDP_STATUS_OK);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(qv_vdp_presentation_queue_block_until_surface_idle(queue, surface, nullptr), VDP_STATUS_INVALID_POINTER);

    // A present that fails (a drawable the server does not know) is
    // reported as success; the surface stays as it was.
    const VdpOutputSurface other = outputSurface(64, 64);
    VdpPresentationQueueTarget lost = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_target_create_x11(device_, 0x7FFFFFF, &lost), VDP_STATUS_OK);
    vdpau_object* queueObject = nullptr;
    ASSERT_EQ(lookup_object(queue, &queueObject), 0);
    vdpau_object* lostObject = nullptr;
    ASSERT_EQ(lookup_object(lost, &lostObject), 0);
    queueObject->payload = lostObject;  // the queue now shows on the unknown drawable
    EXPECT_EQ(qv_vdp_presentation_queue_display(queue, other, 0, 0, 0), VDP_STATUS_OK);
    ASSERT_EQ(qv_vdp_presentation_queue_query_surface_status(queue, other, &status, &first), VDP_STATUS_OK);
    EXPECT_EQ(status, VDP_PRESENTATION_QUEUE_STATUS_IDLE);
    queueObject->payload = nullptr;  // a queue without target
    EXPECT_EQ(qv_vdp_presentation_queue_display(queue, other, 0, 0, 0), VDP_STATUS_ERROR);
    vdpau_object* targetObject = nullptr;
    ASSERT_EQ(lookup_object(target, &targetObject), 0);
    queueObject->payload = targetObject;

    // Handles are checked, the surface first.
    EXPECT_EQ(qv_vdp_presentation_queue_display(queue, VDP_INVALID_HANDLE, 0, 0, 0), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(qv_vdp_presentation_queue_display(VDP_INVALID_HANDLE, surface, 0, 0, 0), VDP_STATUS_INVALID_HANDLE);
    EXPECT_EQ(qv_vdp_presentation_queue_display(target, surface, 0, 0, 0), VDP_STATUS_INVALID_HANDLE);
}

TEST_F(VdpauPresentationTest, BackgroundColourAndTime) {
    VdpPresentationQueueTarget target = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_target_create_x11(device_, window_, &target), VDP_STATUS_OK);
    VdpPresentationQueue queue = VDP_INVALID_HANDLE;
    ASSERT_EQ(qv_vdp_presentation_queue_create(device_, target, &queue), VDP_STATUS_OK);

    VdpColor colour{};
    ASSERT_EQ(qv_vdp_presentation_queue_get_background_color(queue, &colour), VDP_STATUS_OK);
    EXPECT_EQ(state_->background_color, 0xFF000000u);  // opaque black from the start
    EXPECT_FLOAT_EQ(colour.alpha, 1.0f);
    EXPECT_FLOAT_EQ(colour.red, 0.0f);
    struct Case {
        VdpColor in;
        uint32_t stored;  // alpha, red, green, blue bytes
        VdpColor out;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0xFF0000FF, {0.0f, 0.0f, 1.0f, 1.0f}},
        {{0.5f, 0.25f, 0.0f, 0.0f}, 0x007F3F00, {127 / 255.0f, 63 / 255.0f, 0.0f, 0.0f}},  // truncated
        {{2.0f, -1.0f, 0.0f, 1.0f}, 0xFFFF0000, {1.0f, 0.0f, 0.0f, 1.0f}},                 // outside 0..1: clamped
    };
    for (const Case& c : cases) {
        VdpColor in = c.in;
        ASSERT_EQ(qv_vdp_presentation_queue_set_background_color(queue, &in), VDP_STATUS_OK);
        EXPECT_EQ(state_->background_color, c.stored);
        ASSERT_EQ(qv_vdp_presentation_queue_get_background_color(queue, &colour), VDP_STATUS_OK);
        EXPECT_FLOAT_EQ(colour.red, c.out.red);
        EXPECT_FLOAT_EQ(colour.green, c.out.green);
        EXPECT_FLOAT_EQ(colour.blue, c.out.blue);
        EXPECT_FLOAT_EQ(colour.alpha, c.out.alpha);
    }
    EXPECT_EQ(qv_vdp_presentation_queue_set_background_color(queue, nullptr), VDP_STATUS_ERROR);
    EXPECT_EQ(qv_vdp_presentation_queue_get_background_color(queue, nullptr), VDP_STATUS_ERROR);
    EXPECT_EQ(qv_vdp_presentation_queue_set_background_color(target, &colour), VDP_STATUS_INVALID_HANDLE);

    // Time: the wall clock in nanoseconds, whatever the queue handle.
    timeval before{}, after{};
    VdpTime now = 0;
    gettimeofday(&before, nullptr);
    ASSERT_EQ(qv_vdp_presentation_queue_get_time(VDP_INVALID_HANDLE, &now), VDP_STATUS_OK);
    gettimeofday(&after, nullptr);
    EXPECT_GE(now, uint64_t(before.tv_sec) * 1000000000ull + uint64_t(before.tv_usec) * 1000ull);
    EXPECT_LE(now, uint64_t(after.tv_sec) * 1000000000ull + uint64_t(after.tv_usec) * 1000ull);
    EXPECT_EQ(qv_vdp_presentation_queue_get_time(queue, nullptr), VDP_STATUS_ERROR);
}

}  // namespace
