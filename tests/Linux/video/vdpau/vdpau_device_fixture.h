// A VDPAU device of the driver through the real libvdpau on Xvfb (the
// program runs under tools/run_vdpau_simulated.sh): the display, the device
// and its function look-up, and at the end a check that the simulated GPU
// holds nothing.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/kinterface/sim_gpu.h"
#include "tests/platform/sim_stop_check.h"

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>
#include <vdpau/vdpau.h>
#include <vdpau/vdpau_x11.h>

namespace vdpautest {

// The driver's vendor function that exports a surface's memory.
constexpr uint32_t kVendorSurfaceExt = 4094;

// Xvfb here now and then refuses a connection for a moment (EAGAIN).
inline Display* openDisplay() {
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        usleep(20000);
    }
    return nullptr;
}

class VdpauDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run under tools/run_vdpau_simulated.sh";
        display_ = openDisplay();
        ASSERT_NE(display_, nullptr);
        ASSERT_EQ(vdp_device_create_x11(display_, 0, &device_, &gpa_), VDP_STATUS_OK);
    }

    void TearDown() override {
        if (device_ != VDP_INVALID_HANDLE) {
            EXPECT_EQ(get<VdpDeviceDestroy>(VDP_FUNC_ID_DEVICE_DESTROY)(device_), VDP_STATUS_OK);
        }
        if (display_) XCloseDisplay(display_);
        // Nothing stopped unless the test said so; every device is gone:
        // the simulated GPU holds nothing.
        stops.check();
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }

    simtest::StopCheck stops;

    template <class F>
    F* get(VdpFuncId id) {
        void* p = nullptr;
        EXPECT_EQ(gpa_(device_, id, &p), VDP_STATUS_OK) << "function id " << id;
        return reinterpret_cast<F*>(p);
    }

    Display* display_ = nullptr;
    VdpDevice device_ = VDP_INVALID_HANDLE;
    VdpGetProcAddress* gpa_ = nullptr;
};

}  // namespace vdpautest
