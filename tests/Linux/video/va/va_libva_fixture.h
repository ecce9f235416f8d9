// One VA display through the real libva on the simulated render node of the
// video device, and the simulated GPU's leak check after vaTerminate; a
// picture the simulated GPU stopped fails the test unless the test names the
// stop (stops).
#pragma once

#include "platform/testsupport/build_paths.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <va/va.h>
#include <va/va_drm.h>

#include "Linux/video/video_sim_device.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"
#include "tests/platform/sim_stop_check.h"

// Entries libva exports without declaring them in its headers.
extern "C" {
VAStatus vaBufferInfo(VADisplay dpy, VAContextID context, VABufferID id, VABufferType* type, unsigned int* size,
                      unsigned int* count);
VAStatus vaLockSurface(VADisplay dpy, VASurfaceID surface, unsigned int* fourcc, unsigned int* lumaStride,
                       unsigned int* uStride, unsigned int* vStride, unsigned int* lumaOffset, unsigned int* uOffset,
                       unsigned int* vOffset, unsigned int* bufferName, void** buffer);
VAStatus vaUnlockSurface(VADisplay dpy, VASurfaceID surface);
}

namespace vatest {

class LibvaDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LIBVA_DRIVERS_PATH", VANTA_LIB_DIR, 1);
        setenv("LIBVA_MESSAGING_LEVEL", "0", 1);
        videotest::useVideoSimDevice();
        simGpuReset(nullptr, 0);
        // The DRM shim knows the node by its name.
        fd_ = open(dir_.file("renderD128").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd_, 0);
        dpy = vaGetDisplayDRM(fd_);
        ASSERT_NE(dpy, nullptr);
        int major = 0, minor = 0;
        ASSERT_EQ(vaInitialize(dpy, &major, &minor), VA_STATUS_SUCCESS);
    }

    void TearDown() override {
        if (dpy) {
            EXPECT_EQ(vaTerminate(dpy), VA_STATUS_SUCCESS);
        }
        close(fd_);
        stops.check();
        EXPECT_EQ(simgpu::resetAndReport(), "") << "vaTerminate left kernel objects behind";
    }

    VADisplay dpy = nullptr;
    simtest::StopCheck stops;

private:
    vanta::test::TempDir dir_;
    int fd_ = -1;
};

}  // namespace vatest
