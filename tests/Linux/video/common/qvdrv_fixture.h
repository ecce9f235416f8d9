// Video devices of the device layer on the simulated GPU: the video device
// named in the drm shim's list (vendor V2), the helper started as the
// driver library's constructor starts it, a render-node descriptor the test
// owns, and the simulated GPU's leak check after everything is closed.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/video_sim_device.h"
#include "platform/drmshim/drmshim.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"
#include "tests/platform/sim_stop_check.h"

namespace qvdrvtest {

class QvdrvTest : public ::testing::Test {
protected:
    void SetUp() override {
        videotest::useVideoSimDevice();
        vantaDrmShimResetDevices();
        simGpuReset(nullptr, 0);
        __videoHelperInitialization();
        // The drm shim knows the node by its name.
        fd_ = ::open(dir_.file("renderD128").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd_, 0);
    }

    void TearDown() override {
        __videoHelperDeInitialization();
        close(fd_);
        unsetenv("VANTA_SIM_DRM_DEVICES");
        stops.check();
        EXPECT_EQ(simgpu::resetAndReport(), "") << "the video layer left kernel objects behind";
    }

    // Stops of the simulated GPU the test names (nothing else may stop).
    simtest::StopCheck stops;

    // A device on the test's descriptor, or null.
    qvdrv_device* open() {
        qvdrv_device_param param{};
        param.fd = fd_;
        return create_qvdrv_device(&param) == 0 ? param.device : nullptr;
    }

    vanta::test::TempDir dir_;
    int fd_ = -1;
};

}  // namespace qvdrvtest
