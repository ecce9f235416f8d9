// What platform start-up reads and derives: the emulated registry's OpenCL
// settings, the adapter's memory, the Player file in the current directory,
// the chip variant of each board, and a device whose GPU does not open.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "cl_fixture.h"
#include "core/chip/hwm.h"
#include "core/server/server_v7q.h"
#include "core/services/chip_ids.h"
#include "core/services/cm.h"
#include "core/services/options_registry.h"

namespace {

using cltest::ClDriver;
using cltest::deviceText;
using cltest::deviceValue;

using ClSettings = ClDriver;

TEST_F(ClSettings, RegistrySettingsReachTheDevice) {
    sim.writeFile("/etc/X11/reg_option.conf",
                  "QVDW_OCL_MAX_WORK_GROUP_SIZE,REG_DWORD,256\n"
                  "QVDW_Dump_Command_Data,REG_DWORD,1\n"
                  "QVSZ_ChipImage_Command_Dump_Path,REG_SZ,/tmp/chip\n");
    load();
    const cl_device_id d = device();
    EXPECT_EQ(deviceValue<size_t>(d, CL_DEVICE_MAX_WORK_GROUP_SIZE), 256u);
    size_t sizes[3] = {};
    ASSERT_EQ(clGetDeviceInfo(d, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof sizes, sizes, nullptr), CL_SUCCESS);
    EXPECT_EQ(sizes[0], 256u);
    EXPECT_EQ(sizes[1], 256u);
    EXPECT_EQ(sizes[2], 256u);
    EXPECT_EQ(g_clrtSettings.dumpCommandData, 1u);
    EXPECT_STREQ(g_clrtSettings.chipImageDumpPath, "/tmp/chip");
    EXPECT_EQ(clrtIsVmiMode(), 0);
}

TEST_F(ClSettings, DefaultsWithoutASettingsFile) {
    load();
    EXPECT_EQ(deviceValue<size_t>(device(), CL_DEVICE_MAX_WORK_GROUP_SIZE), 512u);
    EXPECT_EQ(g_clrtSettings.dumpCommandData, 0u);
    EXPECT_STREQ(g_clrtSettings.chipImageDumpPath, "C:\\");
    EXPECT_EQ(g_clrtSettings.fenceOverride, 0u);
}

// Global memory is what the adapter reports; the largest allocation is a
// quarter of it, but never below 144 MiB.
TEST_F(ClSettings, MemorySizesFollowTheAdapter) {
    struct Case {
        uint64_t adapterBytes;
        uint64_t maxAllocation;
    };
    const Case cases[] = {
        {1ull << 30, 0x10000000},
        {512ull << 20, 0x9000000},
        {128ull << 20, 0x9000000},  // larger than the memory itself
        {2ull << 30, 0x20000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapterBytes);
        QV_ADAPTER_INFO adapter{};
        simGpuGetAdapterInfo(&adapter);
        adapter.videoMemorySize = c.adapterBytes;
        simGpuSetAdapterInfo(&adapter);
        load();
        const cl_device_id d = device();
        EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_GLOBAL_MEM_SIZE), c.adapterBytes);
        EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_MAX_MEM_ALLOC_SIZE), c.maxAllocation);
        unload();
    }
}

TEST_F(ClSettings, ThePlayerFileSetsTheForceTo3DSwitch) {
    vanta::test::TempDir cwd;
    vanta::test::ScopedCwd inCwd(cwd.path());
    const std::string file = cwd.file("Player_" + std::to_string(getpid()) + ".txt");
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"", -1},
        {"nothing here\n", -1},
        {"bForceOCLTo3D=0\nbForceOCLTo3D=1\n", 0},  // the first matching line holds
        {"x=1\nbForceOCLTo3D=-1 and more\n", -1},
        {"bForceOCLTo3D=12\n", 1},
        {"bForceOCLTo3D=1", 1},  // no line end
        // A line longer than 64 bytes: its tail is no line of its own.
        {"#234567890123456789012345678901234567890123456789012345678901234bForceOCLTo3D=1\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vanta::test::writeHostFile(file, c.text);
        load();
        EXPECT_EQ(g_clPlatform.devices[0].forceOclTo3D, c.value);
        unload();
    }
    unlink(file.c_str());
    load();
    EXPECT_EQ(g_clPlatform.devices[0].forceOclTo3D, -1);
    unload();

    // Only a regular file is read: a planted FIFO must not block start-up,
    // and a link is not followed.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    load();
    EXPECT_EQ(g_clPlatform.devices[0].forceOclTo3D, -1);
    unload();
    unlink(file.c_str());
    const std::string target = cwd.file("target.txt");
    vanta::test::writeHostFile(target, "bForceOCLTo3D=1\n");
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    load();
    EXPECT_EQ(g_clPlatform.devices[0].forceOclTo3D, -1);
}

// The first device reserves the SVM window; its range ends are inside.
TEST_F(ClSettings, TheFirstDeviceHoldsTheSvmWindow) {
    load();
    const ClDevice* device = &g_clPlatform.devices[0];
    ASSERT_NE(device->svm, nullptr);
    const auto base = reinterpret_cast<const char*>(device->svm->base);
    struct Case {
        const void* pointer;
        int inside;
    };
    const Case cases[] = {
        {base, 1},     {base + 4096, 1}, {base + SVC_SVM_WINDOW_SIZE, 1}, {base + SVC_SVM_WINDOW_SIZE + 1, 0},
        {base - 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cliSvmIsInRange(device, c.pointer), c.inside) << c.pointer;
    ClDevice other{};
    EXPECT_EQ(cliSvmIsInRange(&other, base), 0);
}

TEST_F(ClSettings, ChipVariantsOfEachBoard) {
    struct Case {
        uint16_t vendor, board;
        uint32_t variant;
    };
    const Case cases[] = {
        {VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6, 4},
        {VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D5, 1},
        {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5, 4},
        {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D7, 2},
        {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D8, 3},
        {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D3, 1},
        {0x1F00, VANTA_PCI_DEVICE_D5, 1},  // a made-up vendor
    };
    for (const Case& c : cases) {
        ClDeviceCore core{};
        core.adapterInfo.vendorId = c.vendor;
        core.adapterInfo.deviceId = c.board;
        EXPECT_EQ(clrtGetChipVariant(&core), c.variant) << std::hex << c.vendor << ":" << c.board;
    }
    // What the version text and compiler target follow: variant 4 takes its
    // target from bits 0 and 1 of the chip-configuration word (word 3 of its
    // server's hardware information), and reads them clear without a server.
    struct Version {
        uint32_t variant;
        const char* text;
        bool server;
        uint32_t configuration;
        uint32_t target;
    };
    const Version versions[] = {
        {1, "OpenCL 1.0 23.00.20", false, 0, 0x5000}, {1, "OpenCL 1.0 23.00.20", true, 1, 0x5000},
        {2, "OpenCL 1.1 23.00.20", true, 1, 0x9000},  {3, "OpenCL 1.1 23.00.20", false, 0, 0x9000},
        {4, "OpenCL 2.0 23.00.20", false, 0, 0x5000}, {4, "OpenCL 2.0 23.00.20", true, 0, 0x5000},
        {4, "OpenCL 2.0 23.00.20", true, 1, 0xA000},  {4, "OpenCL 2.0 23.00.20", true, 3, 0xA000},
        {4, "OpenCL 2.0 23.00.20", true, 2, 0xA100},  {4, "OpenCL 2.0 23.00.20", true, 0xFFFC, 0x5000},
    };
    for (const Version& v : versions) {
        SCOPED_TRACE(testing::Message() << "variant " << v.variant << ", word " << v.configuration);
        ClDevice device{};
        ClDeviceCore core{};
        core.chipVariant = v.variant;
        CIL2_HWM_INFO_V7Q info{};
        info.chipId = 7;
        std::memcpy(info.adapterInfo, &v.configuration, sizeof v.configuration);
        auto server = std::make_unique<CIL2Server_v7q>();
        server->pHWMInfo = &info;
        ClDeviceQueue queue{};
        queue.server = server.get();
        if (v.server) core.internalQueue = &queue;
        clrtInitDeviceExtensions(&device);
        clrtInitDeviceInfo(&device, &core);
        clrtInstallDeviceOps(&device);
        device.core = &core;
        EXPECT_STREQ(device.version, v.text);
        EXPECT_EQ(device.ops.GetCompilerTarget(&device), v.target);
    }
    // The simulated board is vendor V1's variant 4, whose vendor id has bit
    // 1 set and bit 0 clear in that word.
    load();
    ClDevice* simulated = &g_clPlatform.devices[0];
    ASSERT_EQ(simulated->core->chipVariant, 4u);
    EXPECT_EQ(simulated->ops.GetCompilerTarget(simulated), 0xA100u);
}

uint32_t simulatorFlush(__ServiceRec*, uint32_t) { return 1; }
int simulatorInfo(CMODEL_INFO_QUERY*) { return 0; }

// A simulation host's kernel hands its hooks over in the adapter
// information: device creation installs them for the whole process, the
// third in the core's third hook word, and clears the two words after it.
// On hardware the words are null, and so are the hooks.
TEST_F(ClSettings, TheAdaptersSimulatorHooksBecomeTheCoresHooks) {
    QV_ADAPTER_INFO adapter{};
    simGpuGetAdapterInfo(&adapter);
    const QV_ADAPTER_INFO hardware = adapter;
    int third = 0, stale = 0;
    adapter.cModelFlushEngine = reinterpret_cast<void*>(&simulatorFlush);
    adapter.cModelInfo = reinterpret_cast<void*>(&simulatorInfo);
    adapter.cModelHook3 = &third;
    simGpuSetAdapterInfo(&adapter);
    pCModelHookWords[1] = pCModelHookWords[2] = &stale;
    load();
    EXPECT_EQ(pfnCModelFlushEngine, &simulatorFlush);
    EXPECT_EQ(pfnGetCModelInfo, &simulatorInfo);
    EXPECT_EQ(pCModelHookWords[0], &third);
    EXPECT_EQ(pCModelHookWords[1], nullptr);
    EXPECT_EQ(pCModelHookWords[2], nullptr);
    unload();
    simGpuSetAdapterInfo(&hardware);
    load();
    EXPECT_EQ(pfnCModelFlushEngine, nullptr);
    EXPECT_EQ(pfnGetCModelInfo, nullptr);
    EXPECT_EQ(pCModelHookWords[0], nullptr);
}

// A GPU whose render node does not open stays in the platform as a device
// that is not available; its queries still answer and nothing calls its
// operations.
TEST_F(ClSettings, ADeviceThatDoesNotOpenIsNotAvailable) {
    unlink(sim.hostPath("/dev/dri/renderD128").c_str());
    load();
    ASSERT_EQ(g_clPlatform.deviceCount, 1u);
    const cl_device_id d = device();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_clPlatform.devices[0].core, nullptr);
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_AVAILABLE), 0u);
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_TYPE), cl_ulong(CL_DEVICE_TYPE_GPU));
    EXPECT_EQ(deviceText(d, CL_DEVICE_NAME), "");
    const cl_device_partition_property equally[] = {CL_DEVICE_PARTITION_EQUALLY, 1, 0};
    cl_device_id out = nullptr;
    EXPECT_EQ(clCreateSubDevices(d, equally, 1, &out, nullptr), CL_DEVICE_NOT_AVAILABLE);
    EXPECT_EQ(clPlayerCommandVY(d, 1, nullptr), CL_SUCCESS);
    cl_int error = 0;
    EXPECT_EQ(clCreateContext(nullptr, 1, &d, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, CL_DEVICE_NOT_AVAILABLE);
    // The platform still names cl_khr_icd, so the ICD loader keeps it.
    char extensions[1024] = {};
    EXPECT_EQ(clGetPlatformInfo(nullptr, CL_PLATFORM_EXTENSIONS, sizeof extensions, extensions, nullptr), CL_SUCCESS);
    EXPECT_NE(strstr(extensions, "cl_khr_icd"), nullptr);
}

}  // namespace
