// The fixture the VDPAU unit tests share: a device of the driver on the
// render node (no display), with the library's heap, and the unload and the
// simulated GPU's leak check at the end.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_mixer.h"
#include "Linux/video/vdpau/vdpau_surface.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/platform/sim_stop_check.h"

class VdpauUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        vdpau_library_init();
        fd_ = open("/dev/dri/renderD128", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd_, 0) << "run under tools/run_vdpau_simulated.sh";
        device_ = new vdpau_device();
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&device_->device_mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        qvdrv_device_param param{};
        param.fd = fd_;
        ASSERT_EQ(create_qvdrv_device(&param), 0);
        device_->qvdrv = param.device;
        vdpau_mixer_set_defaults(device_);
        ASSERT_EQ(vdpau_register_object(VDPAU_OBJECT_DEVICE, device_, nullptr, 0, &handle_, "test", __LINE__),
                  VDP_STATUS_OK);
        lookup_object(handle_, &object_);
    }

    void TearDown() override {
        // The library's unload: the device and everything left on it.
        destroy_all_objects();
        if (fd_ >= 0) close(fd_);
        stops.check();
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }

    // Stops of the simulated GPU the test names (nothing else may stop).
    simtest::StopCheck stops;

    // A registered video surface of the device.
    uint32_t videoSurface(uint32_t width, uint32_t height, vdpau_surface** out = nullptr) {
        vdpau_surface* s = nullptr;
        EXPECT_EQ(create_surface(device_, width, height, VDPAU_SURFACE_VIDEO, VDP_CHROMA_TYPE_420, &s), 0);
        uint32_t handle = VDP_INVALID_HANDLE;
        EXPECT_EQ(vdpau_register_object(VDPAU_OBJECT_SURFACE, object_, s, 0, &handle, "test", __LINE__), VDP_STATUS_OK);
        if (out) *out = s;
        return handle;
    }

    // A surface the chip locks in place (linear, CPU-visible), registered.
    vdpau_surface* lockableSurface(uint32_t format, uint32_t width, uint32_t height) {
        qvdrv_surface_param param{};
        param.surface.width = width;
        param.surface.height = height;
        param.surface.format = format;
        param.surface.linear_layout = 1;
        param.surface.cpu_visible = 1;
        EXPECT_EQ(create_qvdrv_surface(device_->qvdrv, &param), 0);
        auto* s = static_cast<vdpau_surface*>(calloc(1, sizeof(vdpau_surface)));
        s->desc = param.surface;
        s->mode = VDPAU_SURFACE_VIDEO;
        s->chroma_type = format == QVDRV_FORMAT_YUY2 ? VDP_CHROMA_TYPE_422 : VDP_CHROMA_TYPE_420;
        s->export_fd = -1;
        uint32_t handle = VDP_INVALID_HANDLE;
        EXPECT_EQ(vdpau_register_object(VDPAU_OBJECT_SURFACE, object_, s, 0, &handle, "test", __LINE__), VDP_STATUS_OK);
        return s;
    }

    int fd_ = -1;
    vdpau_device* device_ = nullptr;
    uint32_t handle_ = VDP_INVALID_HANDLE;
    vdpau_object* object_ = nullptr;
};

// A function of a preloaded stand-in (null when it is not loaded).
template <class F>
F* shimFunction(const char* name) {
    return reinterpret_cast<F*>(dlsym(RTLD_DEFAULT, name));
}
