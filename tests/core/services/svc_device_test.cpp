// Start-up, GPU enumeration over libdrm and device creation on both roads:
// a descriptor the client opened, and the render node found through sysfs.
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/services/chip_ids.h"
#include "svc_test_fixture.h"

namespace {

using svctest::isOpen;
using svctest::kInjected;
using svctest::SimGpuTest;

int openFdCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

VantaDrmShimDevice gpu(const char* pci, uint16_t vendor, uint16_t device, uint32_t minor) {
    VantaDrmShimDevice d{};
    strncpy(d.pciName, pci, sizeof d.pciName - 1);
    d.vendorId = vendor;
    d.deviceId = device;
    d.renderMinor = minor;
    return d;
}

std::vector<std::string> enumerated() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 6; ++i) {
        __SvcEnumSubDeviceInfoRec info{};
        if (svcEnumSubDevice(i, &info) != 1) break;
        EXPECT_EQ(info.index, int32_t(i));
        EXPECT_STREQ(info.name, "");
        names.push_back(info.pciName);
    }
    return names;
}

class SvcStartUp : public SimGpuTest {
protected:
    void TearDown() override {
        g_DontUseTmpCmdBuffer = 0;
        g_VmiMode = 0;
        g_dwExtraCmdBufferSizeInDW = 4096;
        SimGpuTest::TearDown();
    }
};

TEST_F(SvcStartUp, CommandReserveFollowsTheTemporarySpaceAndVmiSwitches) {
    struct Case {
        int32_t dontUseTmp, vmi;
        int result;
        uint32_t reserve;
    };
    const Case cases[] = {
        {0, 0, 1, 0},     // temporary space in use: no reserve
        {0, 1, 0, 0},     // ... also in VMI mode, whose missing module fails the start
        {1, 0, 1, 4096},  // direct reservations keep the load-time reserve
        {1, 1, 0, 2560},  // VMI mode takes a smaller one before it looks for its module
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dontUseTmp " << c.dontUseTmp << " vmi " << c.vmi);
        g_dwExtraCmdBufferSizeInDW = 4096;
        g_DontUseTmpCmdBuffer = c.dontUseTmp;
        g_VmiMode = c.vmi;
        EXPECT_EQ(svcInitialization(), c.result);
        EXPECT_EQ(g_dwExtraCmdBufferSizeInDW, c.reserve);
        // Without "vyg_vmi.so" nothing stays loaded.
        EXPECT_EQ(hOSmodule, nullptr);
        EXPECT_EQ(pfn_ioctl, nullptr);
        EXPECT_EQ(svcDeInitialization(), 1);
    }
}

using SvcEnumeration = SimGpuTest;

TEST_F(SvcEnumeration, ListsOnlySupportedPciGpusInOrderAndAtMostFour) {
    const VantaDrmShimDevice devices[] = {
        gpu("0000:00:02.0", 0x8086, 0x1234, 128),  // another maker
        gpu("0000:01:00.0", VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D3, 129),
        gpu("0000:02:00.0", VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D1, 130),  // known chip, not enumerated
        gpu("0001:03:00.1", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6, 131),
        gpu("0000:04:00.0", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D3, 132),  // D3 only of vendor V1
        gpu("0000:05:00.0", VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D4, 133),
        gpu("0000:06:00.0", VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5, 134),
        gpu("0000:07:00.0", VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5, 135),  // a fifth match
    };
    ASSERT_EQ(vantaDrmShimSetDevices(devices, 8), 0);
    EXPECT_EQ(enumerated(), (std::vector<std::string>{"0000:01:00.0", "0001:03:00.1", "0000:05:00.0", "0000:06:00.0"}));
    __SvcEnumSubDeviceInfoRec info{};
    EXPECT_EQ(svcEnumSubDevice(4, &info), 0);
    EXPECT_EQ(svcEnumSubDevice(0, nullptr), 0);
}

TEST_F(SvcEnumeration, EnumeratesOnceUntilTheNextStart) {
    __SvcEnumSubDeviceInfoRec info{};
    // Only a query for sub-device 0 fills the list.
    EXPECT_EQ(svcEnumSubDevice(1, &info), 0);
    EXPECT_EQ(enumerated(), std::vector<std::string>{"0000:01:00.0"});  // the shim's default GPU

    const VantaDrmShimDevice other = gpu("0000:09:00.0", VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D4, 128);
    ASSERT_EQ(vantaDrmShimSetDevices(&other, 1), 0);
    EXPECT_EQ(enumerated(), std::vector<std::string>{"0000:01:00.0"});
    ASSERT_EQ(svcInitialization(), 1);
    EXPECT_EQ(enumerated(), std::vector<std::string>{"0000:09:00.0"});

    ASSERT_EQ(vantaDrmShimSetDevices(nullptr, 0), 0);
    ASSERT_EQ(svcInitialization(), 1);
    EXPECT_EQ(svcEnumSubDevice(0, &info), 0);
}

// Screens, displays and platforms start and end the services on their own
// threads while others enumerate: every enumeration finds the GPU whole.
TEST_F(SvcEnumeration, StartsEnumerationsAndEndsOnManyThreadsAgree) {
    std::atomic<unsigned> refused{0}, wrongName{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                __SvcEnumSubDeviceInfoRec info{};
                if (svcInitialization() != 1 || svcEnumSubDevice(0, &info) != 1)
                    ++refused;
                else if (strcmp(info.pciName, "0000:01:00.0") != 0)
                    ++wrongName;
                svcDeInitialization();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0u);
    EXPECT_EQ(wrongName.load(), 0u);
    EXPECT_EQ(enumerated(), std::vector<std::string>{"0000:01:00.0"});  // the fixture's start still holds
}

TEST_F(SvcEnumeration, DeviceGivenByFdHasNoNames) {
    __SvcEnumSubDeviceInfoRec info;
    memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(svcEnumSubDeviceWithFd(7, 2, &info), 1);
    EXPECT_EQ(info.index, 2);
    EXPECT_EQ(info.reserved, 0u);
    EXPECT_STREQ(info.name, "");
    EXPECT_STREQ(info.pciName, "");
}

TEST_F(SvcEnumeration, SubDeviceIndexQuery) {
    QV_QUERY_SUBDEVICE_INDEX rec{{3, 4}, {7, 7}};
    EXPECT_EQ(svcQuerySubDeviceIndexInfo(&rec), 1);
    EXPECT_EQ(rec.out[0], 0);  // the simulated GPU is sub-device 0 of 1
    EXPECT_EQ(rec.out[1], 1);

    simGpuFailCall("qvQuerySubDeviceIndex", 1, kInjected);
    rec.out[0] = rec.out[1] = 7;
    EXPECT_EQ(svcQuerySubDeviceIndexInfo(&rec), 0);
    EXPECT_EQ(rec.out[0], -1);
    EXPECT_EQ(rec.out[1], -1);
}

using SvcDevice = SimGpuTest;

TEST_F(SvcDevice, ClientDescriptorRoad) {
    device_.reserved0 = 0x1122;  // client words the core leaves alone
    ASSERT_TRUE(createDevice(SVC_CLIENT_OPENCL));
    QV_ADAPTER_INFO expected{};
    simGpuGetAdapterInfo(&expected);
    EXPECT_EQ(memcmp(&adapter_, &expected, sizeof expected), 0) << "the kernel fills the adapter information";

    EXPECT_EQ(device_.created, 1u);
    EXPECT_EQ(device_.clientKind, SVC_CLIENT_OPENCL);
    EXPECT_EQ(device_.kernelDeviceValid, 1u);
    EXPECT_NE(device_.hDevice, 0u);
    EXPECT_EQ(device_.adapterWord, expected.adapterWord);
    EXPECT_STREQ(device_.pciName, "");
    EXPECT_EQ(device_.fd, nodeFd_);
    EXPECT_EQ(device_.openedByCore, 0u);
    EXPECT_NE(device_.hBufmgr, nullptr);
    EXPECT_EQ(device_.reserved0, 0x1122u);

    EXPECT_EQ(svcDestroyDevice(&device_), 1);
    EXPECT_EQ(device_.created, 0u);
    EXPECT_EQ(device_.hBufmgr, nullptr);
    EXPECT_TRUE(isOpen(nodeFd_)) << "the client's descriptor stays the client's";
    EXPECT_EQ(simGpuCallsOf("qvDestroyDevice"), 1u);
    EXPECT_EQ(simGpuCallsOf("qvBufmgrDestroy"), 1u);
}

TEST_F(SvcDevice, SysfsRoadOpensAndClosesTheRenderNode) {
    vanta::test::SimRoot sim;
    ASSERT_EQ(simGpuCreateDeviceFiles(sim.root().c_str(), "0000:01:00.0", 128), 0);
    __SvcEnumSubDeviceInfoRec sub{};
    ASSERT_EQ(svcEnumSubDevice(0, &sub), 1);

    __SvcCreateDeviceInfoRec info{};
    info.clientKind = SVC_CLIENT_VIDEO;
    info.deviceIndex = uint32_t(sub.index);
    memcpy(info.pciName, sub.pciName, sizeof info.pciName);
    info.device = &device_;
    info.adapterInfo = &adapter_;
    info.fd = -1;
    ASSERT_EQ(svcCreateDevice(&info), 1);
    EXPECT_EQ(device_.openedByCore, 1u);
    EXPECT_STREQ(device_.pciName, "0000:01:00.0");
    const int fd = device_.fd;
    ASSERT_TRUE(isOpen(fd));
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the node must not leak into child processes";

    svcDestroyDevice(&device_);
    EXPECT_FALSE(isOpen(fd));
}

TEST_F(SvcDevice, NoUsableRenderNode) {
    vanta::test::SimRoot sim;
    sim.makeDir("/sys/bus/pci/devices/0000:02:00.0/drm/card0");       // a primary node only
    sim.makeDir("/sys/bus/pci/devices/0000:03:00.0/drm/renderD130");  // listed, but no /dev/dri node
    const char* names[] = {"0000:02:00.0", "0000:03:00.0", "0000:04:00.0", "../../../..", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        __SvcCreateDeviceInfoRec info{};
        snprintf(info.pciName, sizeof info.pciName, "%s", name);
        info.device = &device_;
        info.adapterInfo = &adapter_;
        info.fd = -1;
        EXPECT_EQ(svcCreateDevice(&info), 0);
        EXPECT_EQ(device_.created, 0u);
    }
    EXPECT_EQ(simGpuCallsOf("qvCreateDevice"), 0u);
}

// A kernel step that fails leaves nothing open and the device record as it was.
class SvcDeviceFailure : public SimGpuTest, public testing::WithParamInterface<const char*> {};

TEST_P(SvcDeviceFailure, ReleasesWhatWasTaken) {
    vanta::test::SimRoot sim;
    ASSERT_EQ(simGpuCreateDeviceFiles(sim.root().c_str(), "0000:01:00.0", 128), 0);
    const int fdsBefore = openFdCount();
    simGpuFailCall(GetParam(), 1, kInjected);

    __SvcCreateDeviceInfoRec info{};
    strcpy(info.pciName, "0000:01:00.0");
    info.device = &device_;
    info.adapterInfo = &adapter_;
    info.fd = -1;
    EXPECT_EQ(svcCreateDevice(&info), 0);
    EXPECT_EQ(device_.created, 0u);
    EXPECT_EQ(device_.kernelDeviceValid, 0u);
    EXPECT_EQ(openFdCount(), fdsBefore) << "the render node the core opened must be closed";
    // Whatever the kernel made before the failure is gone: TearDown's leak check.

    // The client's own descriptor is never closed for it.
    simGpuFailCall(GetParam(), 1, kInjected);
    EXPECT_FALSE(createDevice());
    EXPECT_TRUE(isOpen(nodeFd_));
}

INSTANTIATE_TEST_SUITE_P(EachKernelStep, SvcDeviceFailure,
                         testing::Values("qvCreateDevice", "qvQueryInfo", "qvBufmgrCreate"));

TEST_F(SvcDevice, GpuCountIsAtLeastOne) {
    __ServiceRec* s = openService(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(svcGetGPUNumber(s), 10u);  // what the simulated kernel reports
    simGpuFailCall("qvQueryInfo", 1, kInjected);
    EXPECT_EQ(svcGetGPUNumber(s), 1u);
    EXPECT_EQ(svcGetGPUNumber(nullptr), 1u);
}

}  // namespace
