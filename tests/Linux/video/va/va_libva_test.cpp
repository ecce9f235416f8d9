// The driver reached through the real libva on a simulated render node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <va/va.h>
#include <va/va_drm.h>

#include "Linux/video/video_sim_device.h"
#include "platform/kinterface/sim_gpu.h"

namespace {

class LibvaDrm : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vanta_va_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        node = dir + "/renderD128";  // the DRM shim knows the node by its name
        close(open(node.c_str(), O_CREAT | O_WRONLY, 0600));
        setenv("LIBVA_DRIVERS_PATH", VANTA_LIB_DIR, 1);
        setenv("LIBVA_MESSAGING_LEVEL", "0", 1);
        videotest::useVideoSimDevice();
        simGpuReset(nullptr, 0);
    }
    void TearDown() override {
        unlink(node.c_str());
        rmdir(dir.c_str());
        // Everything the displays opened is closed again by vaTerminate.
        EXPECT_EQ(simgpu::resetAndReport(), "");
    }
    std::string dir, node;
};

TEST_F(LibvaDrm, TwoDisplaysInitialiseQueryAndTerminate) {
    int fds[2];
    VADisplay displays[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = open(node.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fds[i], 0);
        displays[i] = vaGetDisplayDRM(fds[i]);
        ASSERT_NE(displays[i], nullptr);
        int major = 0, minor = 0;
        ASSERT_EQ(vaInitialize(displays[i], &major, &minor), VA_STATUS_SUCCESS);
        EXPECT_STREQ(vaQueryVendorString(displays[i]), "tovi");
    }
    std::vector<VAProfile> profiles(vaMaxNumProfiles(displays[1]));
    int count = 0;
    ASSERT_EQ(vaQueryConfigProfiles(displays[1], profiles.data(), &count), VA_STATUS_SUCCESS);
    EXPECT_EQ(count, 17);
    VAConfigID config;
    ASSERT_EQ(vaCreateConfig(displays[0], VAProfileHEVCMain, VAEntrypointVLD, nullptr, 0, &config), VA_STATUS_SUCCESS);
    VAConfigID other;
    ASSERT_EQ(vaCreateConfig(displays[1], VAProfileNone, VAEntrypointVideoProc, nullptr, 0, &other), VA_STATUS_SUCCESS);
    EXPECT_EQ(config, other);  // each display has its own heaps
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(vaTerminate(displays[i]), VA_STATUS_SUCCESS);
        // The driver closed only its own copy of the descriptor.
        EXPECT_NE(fcntl(fds[i], F_GETFD), -1);
        close(fds[i]);
    }
}

}  // namespace
