// The core server on the simulated GPU: a client's whole road from service
// start to teardown with its settings and per-application file in force,
// the per-application file cases, the simulation model's switches, and
// creation with every heap allocation and every kernel call failing in turn,
// with nothing left behind.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/chip/hwm.h"
#include "core/services/apm_patch.h"
#include "core/services/chip_ids.h"
#include "core/services/escape_channel.h"
#include "core/services/options_registry.h"
#include "core/chip/hwm_escape.h"
#include "core/server/server_create.h"
#include "platform/heapfault/heapfault.h"
#include "core/services/svc_test_fixture.h"
#include "tools/appcfg_tool/appcfg_writer.h"

namespace {

using svctest::kInjected;
using svctest::SimGpuTest;
using vanta::test::SimRoot;

constexpr char kSettings[] = "/etc/X11/reg_option.conf";
constexpr char kAppFile[] = "/usr/lib64/dri/QVVNApp.cfg";
constexpr char kAppFileV2[] = "/usr/lib64/dri/TOVIM40App.cfg";

// The base name of this process's executable, as the patch record sees it.
std::wstring selfBaseName() {
    char buf[512] = {};
    const int fd = open("/proc/self/cmdline", O_RDONLY);
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    std::string s(buf, n > 0 ? size_t(n) : 0);
    s = s.substr(0, s.find('\0'));
    s = s.substr(s.rfind('/') + 1);
    return std::wstring(s.begin(), s.end());
}

appcfg::Key defaultKey() {
    appcfg::Key k;
    std::copy(APM_DEFAULT_KEY.begin(), APM_DEFAULT_KEY.end(), k.begin());
    return k;
}

// A per-application file whose one entry matches this executable.
std::string appFileFor(uint32_t record, std::vector<uint8_t> settings = {}) {
    appcfg::File f;
    f.format = 0x11;
    f.settingsSize = 8;
    appcfg::Entry e;
    e.record = record;
    if (!settings.empty()) e.settings = settings;
    e.groups = {appcfg::Group{{appcfg::Condition{APM_COND_EXECUTABLE_PATH, {}, {selfBaseName()}}}}};
    f.entries.push_back(e);
    const std::vector<uint8_t> bytes = appcfg::write(f, defaultKey());
    return std::string(bytes.begin(), bytes.end());
}

class ServerTest : public SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        sim_ = std::make_unique<SimRoot>();
    }

    void TearDown() override {
        for (auto& s : servers_)
            if (s.created) DestroyServer_v7q(s.record.get());
        servers_.clear();
        EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u) << "a server kept its share of the hardware records";
        EXPECT_EQ(g_pHWM_Info, nullptr);
        SimGpuTest::TearDown();
    }

    struct Server {
        std::unique_ptr<CIL2Server_v7q> record;
        bool created = false;
    };

    // A creation record for a GL client on the service (may be null).
    CIL2_CREATESERVER_V7Q glCreate(__ServiceRec* service, CIL2Server_v7q* memory) {
        CIL2_CREATESERVER_V7Q c{};
        c.apiKind = CIL2_API_3D;
        c.subKind = CIL2_SUBKIND_GL;
        c.apiVersion = 12;
        c.pService = service;
        c.pAdapterInfo = &adapter_;
        c.clientFlag = 1;
        c.pServer = memory;
        return c;
    }

    // Server memory the way a client provides it: sized by CalcServerSize_v7q
    // and full of what was there before.
    CIL2Server_v7q* newServerMemory() {
        const uint32_t size = CalcServerSize_v7q(nullptr);
        EXPECT_EQ(size, sizeof(CIL2Server_v7q));
        Server s;
        s.record.reset(new CIL2Server_v7q);
        std::memset(static_cast<void*>(s.record.get()), 0xA5, size);
        servers_.push_back(std::move(s));
        return servers_.back().record.get();
    }

    CORE_STATUS create(const CIL2_CREATESERVER_V7Q& c) {
        const CORE_STATUS status = InitServer_v7q(&c);
        for (auto& s : servers_)
            if (s.record.get() == c.pServer) s.created = status == CORE_OK;
        return status;
    }

    void destroy(CIL2Server_v7q* server) {
        EXPECT_EQ(DestroyServer_v7q(server), CORE_OK);
        for (auto& s : servers_)
            if (s.record.get() == server) s.created = false;
    }

    std::unique_ptr<SimRoot> sim_;
    std::vector<Server> servers_;
};

// ---- A client's road.

TEST_F(ServerTest, ClientCreatesAndDestroysItsServerWithItsSettingsInForce) {
    sim_->writeFile(kSettings,
                    "QVDW_EnableCombine, REG_DWORD, 0\n"
                    "QVDW_Compiler_Opt_L, REG_DWORD, 4294967295\n"
                    "QVDW_Compiler_Opt_H, REG_DWORD, 4294967295\n"
                    "QVDW_Bec_Thread_Num, REG_DWORD, 4\n"
                    "QVDW_OGL_VSYNC, REG_DWORD, 0\n");
    sim_->writeFile(kAppFile, appFileFor(40, {0xC0, 0xFF, 0xEE}));

    __ServiceRec* service = openService(2);
    ASSERT_NE(service, nullptr);
    const uint32_t kernelAllocationsBefore = simGpuLiveAllocations();
    vantaHeapReset();

    CIL2Server_v7q* server = newServerMemory();
    server->preserved = 0x1122334455667788ull;
    UTIL_CFG3D_SETTING user{{UTIL_VSYNC_ON, 0, 0, 0, 0, 0, 0, 0}};
    CIL2_CREATESERVER_V7Q c = glCreate(service, server);
    c.clientWord = 0xABCDEF0123ull;
    c.pUserSetting = &user;
    ASSERT_EQ(create(c), CORE_OK);

    // Head, presets and the kept word.
    EXPECT_EQ(server->preserved, 0x1122334455667788ull);
    EXPECT_EQ(server->apiKind, CIL2_API_3D);
    EXPECT_EQ(server->subKind, CIL2_SUBKIND_GL);
    EXPECT_EQ(server->apiVersion, 12u);
    EXPECT_EQ(server->clientWord, 0xABCDEF0123ull);
    EXPECT_EQ(server->pService, service);
    EXPECT_EQ(server->adapterWord, adapter_.adapterWord);
    EXPECT_EQ(server->clientFlag, 1u);
    EXPECT_EQ(server->computeContextCurrent, 0u);
    EXPECT_EQ(server->kindPreset, 8u);
    EXPECT_EQ(server->pipeState, -1);
    EXPECT_EQ(server->partitionBase[0], 48u);
    EXPECT_EQ(server->partitionBase[1], 112u);
    EXPECT_EQ(server->scratchSlot[0], 255u);
    EXPECT_EQ(server->scratchSlot[1], 255u);
    EXPECT_EQ(server->optionsFixedUp, 1u);
    EXPECT_EQ(server->finalPreset, 255u);

    // Settings: combining off clears exactly the two compiler bits it owns
    // (of a word with every pass on);
    // the thread count reaches the compiler; the settings file turns v-sync off.
    EXPECT_EQ(compilerOptionWord(server->options), ~uint64_t(0x1020));
    COMPILER_INFO info{};
    InitCompilerInfo(&info, server);
    EXPECT_EQ(info.threadCount, 4u);
    EXPECT_EQ(server->userSetting.words[0], UTIL_VSYNC_OFF);
    EXPECT_EQ(server->vsyncWord[0], 0u);
    EXPECT_EQ(server->vsyncWord[1], 0u);

    // The per-application entry matched this executable: its record number
    // forces buffer data through a lock, and its settings block is kept.
    ASSERT_NE(server->pAppPatch, nullptr);
    EXPECT_EQ(server->pAppPatch->recordNumber, 40u);
    EXPECT_EQ(server->pAppPatch->format, 0x11u);
    EXPECT_EQ(std::memcmp(apmPatchSettings(server->pAppPatch), "\xC0\xFF\xEE\0\0\0\0\0", 8), 0);
    EXPECT_EQ(server->options.OGLBufferDataByLock, 1u);
    EXPECT_EQ(server->options.OGLBufferSubDataByLock, 1u);

    // The hardware manager: the default adapter is a multi-GPC chip whose
    // GPC shift 0 asks for the dummy fence allocation.
    ASSERT_NE(server->pHWMInfo, nullptr);
    EXPECT_EQ(server->pHWMInfo->chipId, HWM_CHIP_ID_MULTI_GPC);
    EXPECT_NE(server->dummyExtFence.hAllocation, nullptr);
    for (const MM_ALLOCATION_V7Q& area : server->pipeRegContext) EXPECT_NE(area.hAllocation, nullptr);
    for (uint32_t pool = 0; pool < HWM_POOL_COUNT; ++pool) EXPECT_NE(server->pPool[pool], nullptr) << pool;
    EXPECT_NE(server->pInstanceCache, nullptr);
    for (void* p : server->scratchLarge) EXPECT_NE(p, nullptr);
    for (void* p : server->scratchSmall) EXPECT_NE(p, nullptr);
    EXPECT_EQ(server->pCounterLog, nullptr);
    EXPECT_GT(simGpuLiveAllocations(), kernelAllocationsBefore);

    destroy(server);
    EXPECT_EQ(simGpuLiveAllocations(), kernelAllocationsBefore);
    EXPECT_EQ(vantaHeapLiveBlocks(), 0u) << "the server kept heap blocks";
    EXPECT_EQ(server->preserved, 0x1122334455667788ull);
}

TEST_F(ServerTest, ServerWithoutServiceRecordHasNoKernelResources) {
    vantaHeapReset();
    CIL2Server_v7q* server = newServerMemory();
    CIL2_CREATESERVER_V7Q c = glCreate(nullptr, server);
    c.pAdapterInfo = nullptr;
    ASSERT_EQ(create(c), CORE_OK);
    EXPECT_EQ(server->pHWMInfo->chipId, HWM_CHIP_ID_NO_ADAPTER);
    EXPECT_EQ(server->adapterWord, 0u);
    EXPECT_EQ(server->pPool[HWM_POOL_QUERY], nullptr);
    EXPECT_EQ(server->pPool[HWM_POOL_TIMESTAMP], nullptr);
    EXPECT_NE(server->pPool[HWM_POOL_SIGNATURE], nullptr);
    EXPECT_NE(server->pPool[HWM_POOL_RESOURCE_DESC], nullptr);
    EXPECT_NE(server->pPool[HWM_POOL_VIEW_DESC], nullptr);
    EXPECT_EQ(server->pipeRegContext[0].hAllocation, nullptr);
    EXPECT_EQ(server->dummyExtFence.hAllocation, nullptr);
    EXPECT_EQ(simGpuLiveAllocations(), 0u);
    destroy(server);
    EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
}

TEST_F(ServerTest, ServersShareTheHardwareRecordsUntilTheLastIsDestroyed) {
    __ServiceRec* service = openService(1);
    ASSERT_NE(service, nullptr);
    CIL2Server_v7q* a = newServerMemory();
    CIL2Server_v7q* b = newServerMemory();
    ASSERT_EQ(create(glCreate(service, a)), CORE_OK);
    ASSERT_EQ(create(glCreate(nullptr, b)), CORE_OK);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 2u);
    EXPECT_EQ(a->pHWMInfo, b->pHWMInfo);
    destroy(a);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 1u);
    EXPECT_NE(g_pHWM_Info, nullptr);
    // A second destruction of the same server gives nothing back twice.
    destroy(a);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 1u);
    destroy(b);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
}

TEST_F(ServerTest, ClientKindsSetTheirHeadWords) {
    struct Case {
        uint32_t kind, subKind, computeCurrent, kindPreset;
    };
    for (const Case& k : {Case{CIL2_API_3D, CIL2_SUBKIND_OPENCL, 1, 8}, Case{CIL2_API_VIDEO, 0, 0, 4},
                          Case{CIL2_API_VIDEO_ALT, 0, 0, 4}, Case{CIL2_API_D3D_STYLE, CIL2_SUBKIND_GL, 0, 8}}) {
        SCOPED_TRACE(k.kind);
        CIL2Server_v7q* server = newServerMemory();
        CIL2_CREATESERVER_V7Q c = glCreate(nullptr, server);
        c.apiKind = k.kind;
        c.subKind = k.subKind;
        ASSERT_EQ(create(c), CORE_OK);
        EXPECT_EQ(server->computeContextCurrent, k.computeCurrent);
        EXPECT_EQ(server->kindPreset, k.kindPreset);
        destroy(server);
    }
}

TEST_F(ServerTest, BadCreationRecordsAreRefused) {
    EXPECT_EQ(InitServer_v7q(nullptr), CORE_ERR_REFUSED);
    CIL2_CREATESERVER_V7Q c = glCreate(nullptr, nullptr);
    EXPECT_EQ(InitServer_v7q(&c), CORE_ERR_REFUSED);
    EXPECT_EQ(DestroyServer_v7q(nullptr), CORE_OK);
    EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
}

// ---- Per-application files.

TEST_F(ServerTest, WithoutAFileTheServerKeepsAnEmptyPatchRecord) {
    CIL2Server_v7q* server = newServerMemory();
    ASSERT_EQ(create(glCreate(nullptr, server)), CORE_OK);
    ASSERT_NE(server->pAppPatch, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(server->pAppPatch);
    EXPECT_TRUE(std::all_of(bytes, bytes + APM_PATCH_EMPTY_SIZE, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(server->options.OGLBufferDataByLock, 0u);
}

TEST_F(ServerTest, TheAdapterVendorChoosesTheFile) {
    sim_->writeFile(kAppFile, appFileFor(7));
    sim_->writeFile(kAppFileV2, appFileFor(9));
    struct Case {
        uint16_t vendor;
        uint32_t record;
    };
    for (const Case& k : {Case{VANTA_PCI_VENDOR_V1, 7}, Case{VANTA_PCI_VENDOR_V2, 9}, Case{0x1234, 7}}) {
        SCOPED_TRACE(k.vendor);
        QV_ADAPTER_INFO adapter{};
        adapter.vendorId = k.vendor;
        CIL2Server_v7q* server = newServerMemory();
        CIL2_CREATESERVER_V7Q c = glCreate(nullptr, server);
        c.pAdapterInfo = &adapter;
        ASSERT_EQ(create(c), CORE_OK);
        EXPECT_EQ(server->pAppPatch->recordNumber, k.record);
        destroy(server);
    }
}

// The file with one change made to its deciphered image (the CRC brought
// back to 0 unless the change is to break it).
std::string damagedAppFile(const std::function<void(std::vector<uint8_t>&)>& change, bool fixCrc) {
    appcfg::File f;
    f.settingsSize = 8;
    appcfg::Entry e;
    e.record = 40;
    e.settings = std::vector<uint8_t>{1};
    e.groups = {appcfg::Group{{appcfg::Condition{APM_COND_EXECUTABLE_PATH, {}, {selfBaseName()}}}}};
    f.entries.push_back(e);
    std::vector<uint8_t> image = appcfg::layout(f);
    change(image);
    if (fixCrc) appcfg::fixCrc(image);
    EXPECT_TRUE(appcfg::encipher(image, defaultKey()));
    return std::string(image.begin(), image.end());
}

TEST_F(ServerTest, ARefusedFileStopsCreationAndLeavesNothing) {
    constexpr uint32_t kFirstEntrySettings = APM_FILE_OFF_ENTRIES + 12;
    const std::string files[] = {
        damagedAppFile([](std::vector<uint8_t>& image) { image[APM_FILE_OFF_FORMAT] ^= 1; }, false),
        damagedAppFile(
            [](std::vector<uint8_t>& image) {
                const uint32_t outside = 0x7FFFFFF0;
                std::memcpy(&image[kFirstEntrySettings], &outside, 4);
            },
            true),
    };
    for (const std::string& file : files) {
        sim_->writeFile(kAppFile, file);
        vantaHeapReset();
        CIL2Server_v7q* server = newServerMemory();
        EXPECT_EQ(create(glCreate(nullptr, server)), CORE_ERR_FAILED);
        EXPECT_EQ(server->pAppPatch, nullptr);
        EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
        EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
        // Destroying the refused server anyway does no harm.
        destroy(server);
        EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
    }
}

TEST_F(ServerTest, AFileThatRepeatsAnEntryStillServes) {
    appcfg::File f;
    f.settingsSize = 4;
    for (uint32_t record : {12u, 13u}) {
        appcfg::Entry e;
        e.record = record;
        e.groups = {appcfg::Group{{appcfg::Condition{APM_COND_EXECUTABLE_PATH, {}, {selfBaseName()}}}}};
        f.entries.push_back(e);
    }
    const std::vector<uint8_t> bytes = appcfg::write(f, defaultKey());
    sim_->writeFile(kAppFile, std::string(bytes.begin(), bytes.end()));
    CIL2Server_v7q* server = newServerMemory();
    ASSERT_EQ(create(glCreate(nullptr, server)), CORE_OK);
    EXPECT_EQ(server->pAppPatch->recordNumber, 12u) << "the first matching entry";
}

// ---- Simulation model.

std::map<std::string, std::vector<unsigned char>>* gAnswers = nullptr;

int fakeModel(CMODEL_INFO_QUERY* query) {
    auto it = gAnswers->find(query->name);
    if (it == gAnswers->end()) return 0;
    query->result = it->second.data();
    return 1;
}

class ServerWithModel : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        gAnswers = &answers_;
        pfnGetCModelInfo = fakeModel;
    }
    void TearDown() override {
        ServerTest::TearDown();
        pfnGetCModelInfo = nullptr;
        gAnswers = nullptr;
    }
    std::map<std::string, std::vector<unsigned char>> answers_;
};

TEST_F(ServerWithModel, HighMemoryTurnsCompressionAndFastClearsOff) {
    answers_["@BOOL_ALLOC_LOC_FROM_HIGH"] = {1};
    answers_["@BOOL_ENABLE_SECURITY_RANGE"] = {1};
    CIL2Server_v7q* server = newServerMemory();
    ASSERT_EQ(create(glCreate(nullptr, server)), CORE_OK);
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    for (uint32_t word : {o.TexCompression, o.DAutoClear, o.SAutoClear, o.DCompression, o.SCompression,
                          o.UAVCompression, o.ZAutoClear, o.ZCompression})
        EXPECT_EQ(word, 0u);
    EXPECT_EQ(o.BackbufferCompression, 1u) << "only the listed switches go off";
    EXPECT_EQ(o.cmodel.MEMORY_TEST, 2u);
}

TEST_F(ServerWithModel, TheDumpSwitchOpensTheCounterLogUntilDestruction) {
    vanta::test::TempDir dir;
    const std::string script = dir.file("scene01");
    answers_["@BOOL_GRDPDUMP"] = {1};
    answers_["@SCRIPTNAME"] = std::vector<unsigned char>(script.begin(), script.end());
    answers_["@SCRIPTNAME"].push_back(0);
    vantaHeapReset();
    CIL2Server_v7q* server = newServerMemory();
    ASSERT_EQ(create(glCreate(nullptr, server)), CORE_OK);
    ASSERT_NE(server->pCounterLog, nullptr);
    const std::string log = vanta::test::readHostFile(script + ".cml");
    EXPECT_EQ(log.rfind("<?xml version=\"1.0\" ?>\r\n", 0), 0u) << log;
    destroy(server);
    EXPECT_EQ(server->pCounterLog, nullptr);
    EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
}

// ---- Destruction.

TEST_F(ServerTest, DestructionRunsFreesStillWaitingForASubmission) {
    __ServiceRec* service = openService(1);
    ASSERT_NE(service, nullptr);
    const uint32_t kernelAllocationsBefore = simGpuLiveAllocations();
    CIL2Server_v7q* server = newServerMemory();
    ASSERT_EQ(create(glCreate(service, server)), CORE_OK);

    // A query item's address written into the open command buffer: the
    // block cannot be destroyed before those commands are submitted.
    uint32_t block = 0, item = 0;
    ASSERT_EQ(hwmAllocPoolNew_v7q(server, server->pPool[HWM_POOL_QUERY], &block, &item, HWM_DRIVERID_ITEM), CORE_OK);
    MM_ALLOCATION_V7Q* allocation = nullptr;
    uint32_t offset = 0;
    hwmAllocPoolGetAt_v7q(server, server->pPool[HWM_POOL_QUERY], block, item, &allocation, &offset);
    ASSERT_NE(allocation, nullptr);
    uint32_t* pos = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = 2;
    space.kernelEntries = 1;
    space.patchEntries = 1;
    space.writePos = &pos;
    ASSERT_EQ(cmGetSpace(service, &space), CORE_OK);
    CMARG_ADDALLOCATION add{};
    add.allocation = allocation->hAllocation;
    add.flags = CM_ALLOCATION_WRITE;
    add.kind = HWM_DRIVERID_ITEM;
    add.offset = offset;
    add.location = pos;
    ASSERT_EQ(cmAddAllocation(service, &add), CORE_OK);
    *pos++ = uint32_t(allocation->desc.gpuAddress + offset);
    *pos++ = 0;
    const CMARG_RELEASESPACE release{0, 2};
    ASSERT_EQ(cmReleaseSpace(service, &release), CORE_OK);
    const uint32_t submissionsBefore = simGpuSubmissionCount();

    destroy(server);
    EXPECT_EQ(simGpuSubmissionCount(), submissionsBefore + 1) << "the commands naming the block went first";
    EXPECT_EQ(simGpuLiveAllocations(), kernelAllocationsBefore);
    EXPECT_TRUE(mmDeferredListEmpty(&service->engine[0].batchFreeList));
    EXPECT_TRUE(mmDeferredListEmpty(&service->engine[0].singleFreeList));
}

TEST_F(ServerTest, ChipEscapesGoToTheKernelThroughTheServersService) {
    __ServiceRec* service = openService(1);
    ASSERT_NE(service, nullptr);
    CIL2Server_v7q* server = newServerMemory();
    ASSERT_EQ(create(glCreate(service, server)), CORE_OK);
    uint32_t in = 0xD290, out = 0xFFFFFFFF;
    _QV_ESCAPE_V7Q payload{};
    payload.magic = QV_ESCAPE_MAGIC;
    payload.subCode = 31;
    payload.input = &in;
    payload.inputSize = sizeof in;
    payload.output = &out;
    payload.outputSize = sizeof out;
    svctest::KernelTap tap;
    CIL2ARG_ESCAPE direct{service, 0, &payload, CIL2_ESCAPE_CHIP};
    const CORE_STATUS expected = CIL2Escape(&direct);
    const uint32_t directOut = out;
    out = 0xFFFFFFFF;
    EXPECT_EQ(ServerEscape(server, &payload), expected);
    EXPECT_EQ(out, directOut);
    // A register read reaches the kernel as a register query, once per escape.
    const auto& queries = svctest::KernelTap::state().queries;
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].type, QV_QUERY_REGISTER_READ);
    EXPECT_EQ(queries[1].argument, 0xD290u);
    EXPECT_EQ(ServerEscape(nullptr, &payload), CORE_ERR_REFUSED);
}

// ---- Failure injection.

// Creation with the nth heap allocation failing, for every allocation that a
// good creation makes: either the failure is one creation may live with, or
// creation fails with a negative status; either way, once the server is
// destroyed (or failed), nothing is held.
TEST_F(ServerTest, EveryFailedHeapAllocationFailsCleanly) {
    sim_->writeFile(kAppFile, appFileFor(40, {1, 2}));
    __ServiceRec* service = openService(2);
    ASSERT_NE(service, nullptr);
    const uint32_t kernelAllocationsBefore = simGpuLiveAllocations();

    vantaHeapReset();
    CIL2Server_v7q* server = newServerMemory();
    ASSERT_EQ(create(glCreate(service, server)), CORE_OK);
    const uint32_t allocations = vantaHeapAllocCount();
    destroy(server);
    ASSERT_GT(allocations, 20u);

    uint32_t failures = 0;
    for (uint32_t n = 1; n <= allocations; ++n) {
        SCOPED_TRACE(n);
        vantaHeapReset();
        vantaHeapFailAlloc(n);
        const CORE_STATUS status = create(glCreate(service, server));
        if (status == CORE_OK) {
            destroy(server);
        } else {
            ++failures;
            EXPECT_TRUE(coreFailed(status)) << std::hex << status;
            EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
        }
        EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
        EXPECT_EQ(simGpuLiveAllocations(), kernelAllocationsBefore);
    }
    EXPECT_GT(failures, 10u);

    // The first allocation is the process-wide records, the last one a
    // scratch buffer: both fail creation with a negative status.
    for (uint32_t n : {1u, allocations}) {
        vantaHeapReset();
        vantaHeapFailAlloc(n);
        EXPECT_EQ(create(glCreate(service, server)), CORE_ERR_OUT_OF_MEMORY) << n;
        EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
    }
}

// The same for every kernel call of the allocation and mapping kind that a
// good creation makes.
TEST_F(ServerTest, EveryFailedKernelAllocationOrMappingFailsCleanly) {
    __ServiceRec* service = openService(2);
    ASSERT_NE(service, nullptr);
    const uint32_t kernelAllocationsBefore = simGpuLiveAllocations();
    CIL2Server_v7q* server = newServerMemory();

    for (const char* operation : {"qvCreateAllocation", "qvBoMap"}) {
        SCOPED_TRACE(operation);
        const uint32_t before = simGpuCallsOf(operation);
        ASSERT_EQ(create(glCreate(service, server)), CORE_OK);
        const uint32_t calls = simGpuCallsOf(operation) - before;
        destroy(server);
        ASSERT_GT(calls, 0u);

        for (uint32_t n = 1; n <= calls; ++n) {
            SCOPED_TRACE(n);
            vantaHeapReset();
            simGpuFailCall(operation, n, kInjected);
            const CORE_STATUS status = create(glCreate(service, server));
            if (status == CORE_OK) {
                // Only the save areas may be missing.
                destroy(server);
            } else {
                EXPECT_TRUE(coreFailed(status)) << std::hex << status;
            }
            EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
            EXPECT_EQ(simGpuLiveAllocations(), kernelAllocationsBefore);
            EXPECT_EQ(CIL2_HWM_ReferenceCount, 0u);
        }
    }
}

TEST_F(ServerTest, AFailedSaveAreaStillGivesAServer) {
    __ServiceRec* service = openService(1);
    ASSERT_NE(service, nullptr);
    CIL2Server_v7q* server = newServerMemory();
    // Allocation order: the query pool's first block, the dummy fence, then
    // the three save areas.
    simGpuFailCall("qvCreateAllocation", 3, kInjected);
    ASSERT_EQ(create(glCreate(service, server)), CORE_OK);
    EXPECT_EQ(server->pipeRegContext[0].hAllocation, nullptr);
    EXPECT_NE(server->pipeRegContext[1].hAllocation, nullptr);
    EXPECT_NE(server->pipeRegContext[2].hAllocation, nullptr);
}

TEST_F(ServerTest, AFailedQueryPoolOrDummyFenceStopsCreation) {
    __ServiceRec* service = openService(1);
    ASSERT_NE(service, nullptr);
    const uint32_t kernelAllocationsBefore = simGpuLiveAllocations();
    CIL2Server_v7q* server = newServerMemory();
    simGpuFailCall("qvCreateAllocation", 1, kInjected);
    EXPECT_EQ(create(glCreate(service, server)), CORE_ERR_OUT_OF_MEMORY);
    simGpuFailCall("qvCreateAllocation", 2, kInjected);
    EXPECT_EQ(create(glCreate(service, server)), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(simGpuLiveAllocations(), kernelAllocationsBefore);
}

}  // namespace
