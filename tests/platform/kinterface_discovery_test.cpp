// How the core finds the simulated GPU without one: libdrm's enumeration
// answered by the shim, and the render node and sysfs folder in a simulated
// root reached through the path shim.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xf86drm.h>

#include <set>
#include <string>

#include "core/services/chip_ids.h"
#include "platform/drmshim/drmshim.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

class DiscoveryTest : public ::testing::Test {
protected:
    void TearDown() override { vantaDrmShimResetDevices(); }
};

TEST_F(DiscoveryTest, DefaultListIsOneSimulatedGpu) {
    vanta::test::ScopedEnv noList("VANTA_SIM_DRM_DEVICES", nullptr);
    EXPECT_EQ(drmGetDevices(nullptr, 0), 1);
    drmDevicePtr devices[4] = {};
    ASSERT_EQ(drmGetDevices2(0, devices, 4), 1);
    const drmDevice& d = *devices[0];
    EXPECT_EQ(d.bustype, DRM_BUS_PCI);
    EXPECT_EQ(d.deviceinfo.pci->vendor_id, VANTA_PCI_VENDOR_V1);
    EXPECT_EQ(d.deviceinfo.pci->device_id, VANTA_PCI_DEVICE_D5);
    EXPECT_EQ(d.businfo.pci->bus, 1);
    EXPECT_TRUE(d.available_nodes & (1 << DRM_NODE_RENDER));
    EXPECT_STREQ(d.nodes[DRM_NODE_RENDER], "/dev/dri/renderD128");
    drmFreeDevices(devices, 1);
}

TEST_F(DiscoveryTest, ListComesFromTheTestOrTheEnvironment) {
    VantaDrmShimDevice five[5] = {};
    for (int i = 0; i < 5; ++i) {
        snprintf(five[i].pciName, sizeof five[i].pciName, "0000:0%d:00.0", i + 1);
        five[i].vendorId = VANTA_PCI_VENDOR_V1;
        five[i].deviceId = VANTA_PCI_DEVICE_D3;
        five[i].renderMinor = 128 + i;
    }
    ASSERT_EQ(vantaDrmShimSetDevices(five, 5), 0);
    drmDevicePtr devices[8] = {};
    EXPECT_EQ(drmGetDevices(nullptr, 0), 5);
    ASSERT_EQ(drmGetDevices(devices, 3), 3);  // no more than asked for
    EXPECT_EQ(devices[2]->businfo.pci->bus, 3);
    drmFreeDevices(devices, 3);

    const VantaDrmShimDevice badName{"0000:01:00", 1, 2, 128};
    EXPECT_NE(vantaDrmShimSetDevices(&badName, 1), 0);

    vantaDrmShimResetDevices();
    {
        vanta::test::ScopedEnv list("VANTA_SIM_DRM_DEVICES", "0000:03:00.0=1f3b:0012,0001:04:00.1=abcd:ef01");
        ASSERT_EQ(drmGetDevices(devices, 8), 2);
        EXPECT_EQ(devices[0]->deviceinfo.pci->vendor_id, 0x1f3b);
        EXPECT_EQ(devices[1]->businfo.pci->domain, 1);
        EXPECT_EQ(devices[1]->businfo.pci->func, 1);
        EXPECT_STREQ(devices[1]->nodes[DRM_NODE_RENDER], "/dev/dri/renderD129");
        drmFreeDevices(devices, 2);
    }
    {
        vanta::test::ScopedEnv broken("VANTA_SIM_DRM_DEVICES", "0000:03:00.0=zz");
        EXPECT_EQ(drmGetDevices(nullptr, 0), 1);  // falls back to the default device
    }
}

TEST_F(DiscoveryTest, RenderNodeAndSysfsFolderAppearInTheSimulatedRoot) {
    vanta::test::SimRoot sim;
    ASSERT_EQ(simGpuCreateDeviceFiles(sim.root().c_str(), "0000:01:00.0", 128), 0);

    // What the service layer walks: the PCI function's drm folder...
    DIR* dir = opendir("/sys/bus/pci/devices/0000:01:00.0/drm");
    ASSERT_NE(dir, nullptr);
    std::set<std::string> names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(dir);
    EXPECT_EQ(names, (std::set<std::string>{"card0", "renderD128"}));

    // ...and the render node it opens.
    const int fd = open("/dev/dri/renderD128", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    drmDevicePtr device = nullptr;
    ASSERT_EQ(drmGetDevice2(fd, 0, &device), 0);
    EXPECT_EQ(device->deviceinfo.pci->device_id, VANTA_PCI_DEVICE_D5);
    drmFreeDevice(&device);
    EXPECT_EQ(device, nullptr);

    drmVersionPtr version = drmGetVersion(fd);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version->name, version->name_len), "tovi");
    drmFreeVersion(version);
    drm_magic_t magic = 0;
    EXPECT_EQ(drmGetMagic(fd, &magic), 0);
    EXPECT_NE(magic, 0u);
    close(fd);

    EXPECT_EQ(drmGetVersion(-1), nullptr);
    EXPECT_NE(drmGetDevice(-1, &device), 0);
}

TEST_F(DiscoveryTest, DeviceFilesRefuseBadArguments) {
    vanta::test::TempDir dir;
    EXPECT_EQ(simGpuCreateDeviceFiles(dir.path().c_str(), "../../etc", 128), -1);
    EXPECT_EQ(simGpuCreateDeviceFiles(dir.path().c_str(), "0000:01:00.0", 5), -1);
    EXPECT_EQ(simGpuCreateDeviceFiles(nullptr, "0000:01:00.0", 128), -1);
}

}  // namespace
