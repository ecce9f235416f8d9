// vanta_sim_info: brings up the core modules that run without the GPU (OS
// layer, emulated registry, option reading, application detection and the
// per-application configuration) and prints what they found: the process
// and its application number, the per-application entry that matched, and
// every setting in force with where its value came from.
//
// On the simulated platform run it through tools/run_simulated.sh, which maps
// the fixed system paths ("/etc/X11/reg_option.conf", the driver folders)
// into a throw-away folder.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/services/apm_appid.h"
#include "core/services/apm_patch.h"
#include "core/services/options_registry.h"
#include "core/services/os.h"
#include "core/services/reg_registry.h"
#include "core/server/server_v7q.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_extfence.h"
#include "core/chip/stm_init.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_create.h"
#include "core/server/server_options.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "core/services/svc_service.h"
#include "platform/kinterface/sim_gpu.h"

namespace {

struct OsMemDeleter {
    void operator()(void* p) const { osFreeMem(p); }
};
using OsMem = std::unique_ptr<void, OsMemDeleter>;

OsMem osAlloc(uint32_t size) {
    void* p = nullptr;
    if (size == 0 || osAllocMem(size, OS_TAG_GENERAL, &p) != OS_OK) return nullptr;
    return OsMem(p);
}

void printApplication() {
    char name[SVC_APP_NAME_BUFFER] = {};
    svcGetAppName(name);
    const uint32_t id = svcGetAppId();
    std::printf("Application\n");
    std::printf("  process name          %s\n", name[0] != '\0' ? name : "(none)");
    if (id != 0)
        std::printf("  application number    %u\n", id);
    else
        std::printf("  application number    0 (not in the application table)\n");
    std::printf("  D3D-style conformance %s\n", svcNeedFakeDXType() ? "yes" : "no");
}

// The per-application patch record, built the way server creation builds it.
OsMem loadAppPatch() {
    // The file name follows the adapter's PCI vendor ("TOVIM40App.cfg" for
    // vendor V2). Until the service layer enumerates the simulated GPU here,
    // the tool has no adapter and takes the other vendors' file.
    const wchar_t* const fileName = L"QVVNApp.cfg";
    std::printf("Per-application configuration\n");
    std::printf("  file                  %ls", fileName);

    void* image = nullptr;
    uint32_t length = 0;
    if (osReadConfigFile(fileName, &image, &length) != OS_OK) {
        std::printf(": not found in the driver folders\n");
        return osAlloc(APM_PATCH_EMPTY_SIZE);
    }
    OsMem imageMem(image);
    if (coreFailed(apmProcessFileData(image, length))) {
        std::printf(": rejected (damaged, or enciphered under another key)\n");
        return nullptr;
    }
    const uint32_t dataSize = apmCalcDataSize(image);
    OsMem data = osAlloc(dataSize);
    if (!data) {
        std::printf(": no room for its data\n");
        return nullptr;
    }
    if (coreFailed(apmLoadData(data.get(), dataSize, image))) std::printf(" (repeated entries)");
    imageMem.reset();
    OsMem patch = osAlloc(apmCalcPatchSize(data.get(), nullptr));
    if (!patch || coreFailed(apmLoadPatch(data.get(), static_cast<APM_PATCH_HEADER*>(patch.get()), nullptr))) {
        std::printf(": cannot build the patch record\n");
        return nullptr;
    }
    std::printf(" (%u bytes)\n", length);
    return patch;
}

// Where the value of a numeric option came from, judged layer by layer as
// the reading resolves it; "rule" marks a word the reading adjusted after.
const char* numberSource(const char* key, uint32_t value) {
    if (const char* env = std::getenv(key))
        return static_cast<uint32_t>(std::strtol(env, nullptr, 10)) == value ? "environment" : "environment, rule";
    uint32_t fromFile = 0;
    if (osiReadRegistry(key, &fromFile, sizeof fromFile)) return fromFile == value ? "file" : "file, rule";
    return nullptr;
}

void printOptions(CIL2Server_v7q* server) {
    uint32_t count = 0;
    const REG_OPTION_DESC* table = optRegistryOptionTable(&count);
    std::printf("Settings in force (%u)\n", count);
    std::printf(
        "  (key, value, and where the value came from: \"default\" the built-in table, \"file\"\n"
        "   %s, \"environment\" a variable named like the key; \", rule\" means\n"
        "   a reading rule changed it afterwards, as the hang mode does to the pool settings)\n",
        REG_OPTION_FILE);
    for (uint32_t i = 0; i < count; ++i) {
        const REG_OPTION_DESC& d = table[i];
        const void* slot = optRegistryOptionSlot(server, i);
        if (d.kind == REG_OPTION_STRING) {
            const char* text = static_cast<const char*>(slot);
            char fromFile[REG_VALUE_BUFFER] = {};
            const char* source = osiReadRegistry(d.key, fromFile, sizeof fromFile) ? "file" : "default";
            std::printf("  %-38s \"%s\"  %s\n", d.key, text, source);
            continue;
        }
        uint32_t value = 0;
        std::memcpy(&value, slot, sizeof value);
        const char* source = numberSource(d.key, value);
        if (source == nullptr) source = value == d.defaultValue ? "default" : "default, rule";
        if (value >= 0x10000u)
            std::printf("  %-38s 0x%08X  %s\n", d.key, value, source);
        else
            std::printf("  %-38s %-10u  %s\n", d.key, value, source);
    }
}

// Looks up an operation of the simulated GPU's test interface; null when the
// kernel-interface library is not the simulated one.
template <class Fn>
Fn simGpu(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// Brings up a GL core server on the GPU, sends the initial 3D state followed
// by an external fence, waits for the fence and prints what was submitted.
// 0, or 1 when a step fails.
int sendInitialState() {
    std::printf("Initial 3D state\n");
    std::printf(
        "  (a GL server on the simulated GPU sends the state every 3D context starts from,\n"
        "   then a fence; the simulated kernel interface records the submission, and its\n"
        "   command words are printed as sent, eight to a line)\n");
    // The submission printed below is kept only while the simulated kernel records.
    if (auto record = simGpu<void (*)(int)>("simGpuSetRecording")) record(1);
    if (const char* root = std::getenv("VANTA_SIM_ROOT")) {
        // The simulated GPU's render node and sysfs folder, where the drm
        // shim's default device says they are.
        if (auto make = simGpu<int (*)(const char*, const char*, uint32_t)>("simGpuCreateDeviceFiles"))
            make(root, "0000:01:00.0", 128);
    }
    if (svcInitialization() != 1) {
        std::printf("  service layer         cannot start\n");
        return 1;
    }
    int result = 1;
    __SvcEnumSubDeviceInfoRec sub{};
    __SvcDeviceInfoRec device{};
    QV_ADAPTER_INFO adapter{};
    __SvcCreateDeviceInfoRec info{};
    if (svcEnumSubDevice(0, &sub) == 1) {
        info.clientKind = SVC_CLIENT_GL;
        info.deviceIndex = uint32_t(sub.index);
        std::memcpy(info.name, sub.name, sizeof info.name);
        std::memcpy(info.pciName, sub.pciName, sizeof info.pciName);
        info.device = &device;
        info.adapterInfo = &adapter;
        info.fd = -1;
    }
    if (info.device == nullptr || svcCreateDevice(&info) != 1) {
        std::printf("  device                none found\n");
        svcDeInitialization();
        return 1;
    }
    std::printf("  device                %s\n", sub.pciName);
    auto service = std::make_unique<__ServiceRec>();
    service->engineCount = 1;
    service->device = &device;
    const bool contexts = svcCreateContext(service.get()) == 1;

    CIL2_CREATESERVER_V7Q create{};
    create.apiKind = CIL2_API_3D;
    create.subKind = CIL2_SUBKIND_GL;
    create.apiVersion = 12;
    create.pService = service.get();
    create.pAdapterInfo = &adapter;
    create.clientFlag = 1;
    std::vector<uint64_t> memory((CalcServerSize_v7q(&create) + 7) / 8);
    auto* server = reinterpret_cast<CIL2Server_v7q*>(memory.data());
    create.pServer = server;
    const bool created = contexts && !coreFailed(InitServer_v7q(&create));

    MM_ALLOCATION_V7Q fence{};
    if (created) {
        MMARG_ALLOC_V7Q alloc{};
        alloc.size = 4096;
        alloc.flagsA = MM_V7Q_A_CPU_VISIBLE;
        alloc.pool = 4;
        alloc.usage = HWM_DRIVERID_ITEM;
        alloc.allocation = &fence;
        alloc.range = MM_RANGE_NONE;
        mmAlloc_v7q(server, &alloc);
    }
    if (!created || !fence.hAllocation) {
        std::printf("  server                cannot be created\n");
    } else {
        // The client start-up order, with the fence behind the stream.
        const uint32_t dwords = stmCalcInitHwCmdSize_v7q(server) + HWM_EXTFENCE64_DWORDS;
        uint32_t* pos = nullptr;
        CMARG_GETSPACE get{int64_t(dwords), 1, 1, &pos, 0};
        if (cmGetSpace(service.get(), &get) == CORE_OK && pos) {
            uint32_t* start = pos;
            stmInitHardware_v7q(server, &pos);
            hwmSendExternalFence_v7q(server, &pos, 1, &fence, 0);
            CMARG_RELEASESPACE release{0, int64_t(pos - start)};
            cmReleaseSpace(service.get(), &release);
            const bool flushed = cmFlush(service.get(), 0) == CORE_OK;
            if (flushed && hwmWaitExternalFence_v7q(server, nullptr, 1, &fence, 0) == CORE_OK) {
                std::printf("  sent                  %u dwords, fence reached\n", dwords);
                result = 0;
            } else {
                std::printf("  sent                  submission or fence wait failed\n");
            }
        }
        auto count = simGpu<uint32_t (*)()>("simGpuSubmissionCount");
        auto at = simGpu<int (*)(uint32_t, SimGpuSubmission*)>("simGpuSubmissionAt");
        for (uint32_t i = 0; count && at && i < count(); ++i) {
            SimGpuSubmission s{};
            if (at(i, &s) != 0) continue;
            std::printf("  submission %u          engine %u, %u bytes, %u patches\n", i, s.engine, s.length,
                        s.patchCount);
            for (uint32_t w = 0; w < s.length / 4; ++w)
                std::printf("%s%08X%s", w % 8 == 0 ? "    " : " ", s.words[w], w % 8 == 7 ? "\n" : "");
            if ((s.length / 4) % 8 != 0) std::printf("\n");
        }
        mmFree_v7q(server, &fence);
    }
    if (created) DestroyServer_v7q(server);
    if (contexts) svcDestroyContext(service.get());
    svcDestroyDevice(&device);
    svcDeInitialization();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf(
            "usage: %s\n"
            "Prints the application the core detects and the settings in force, with\n"
            "their source (default, file %s, environment).\n"
            "VANTA_SIM_ROOT and the path shim map the fixed paths on the simulated platform.\n",
            argv[0], REG_OPTION_FILE);
        return 0;
    }

    osHeapMemInit(nullptr);
    std::printf("Vanta7Q core on the simulated platform\n");
    const char* simRoot = std::getenv("VANTA_SIM_ROOT");
    std::printf("  simulated root        %s\n", simRoot != nullptr ? simRoot : "(none: the real system paths)");
    if (FILE* f = std::fopen(REG_OPTION_FILE, "r")) {
        std::fclose(f);
        std::printf("  settings file         %s\n", REG_OPTION_FILE);
    } else {
        std::printf("  settings file         %s (absent: defaults and environment only)\n", REG_OPTION_FILE);
    }

    printApplication();

    OsMem patch = loadAppPatch();
    if (!patch) {
        osHeapMemFini();
        return 1;
    }
    const auto* patchRecord = static_cast<const APM_PATCH_HEADER*>(patch.get());
    std::printf("  matched record        %u%s\n", patchRecord->recordNumber,
                patchRecord->recordNumber == 0 ? " (no entry matched)" : "");

    // The options are read into a server record the way server creation
    // does, after the per-application record is in place.
    auto server = std::make_unique<CIL2Server_v7q>();
    server->pAppPatch = static_cast<APM_PATCH_HEADER*>(patch.get());
    InitRegistryOptions_v7q(server.get(), 0);
    GetRegistryFromCModelIni_v7q(server.get());
    printOptions(server.get());

    server.reset();
    patch.reset();
    const int sent = sendInitialState();
    osHeapMemFini();
    return sent;
}
