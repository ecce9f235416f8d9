// Creation and destruction of the core server.
//
// Creation runs in a fixed order: head and presets, the hardware manager's
// process-wide records, the per-application patch record, the options (with
// the simulation model's overrides and the fix-ups they imply), the user
// settings, the memory manager, the hardware manager's pools and internal
// allocations, the stage tables, the instance cache, the optional counter
// log and the scratch buffers. The clients give up on any negative result
// without destroying the server, so a failed creation gives back what it
// took before it returns.
#include <cstdio>
#include <cstring>
#include <new>

#include "core/chip/hwm.h"
#include "core/chip/rm_view.h"
#include "core/services/apm_patch.h"
#include "core/services/chip_ids.h"
#include "core/services/cm.h"
#include "core/services/cpum_maths.h"
#include "core/services/kinterface.h"
#include "core/services/options_registry.h"
#include "core/services/os.h"
#include "core/server/server_create.h"
#include "core/server/server_options.h"
#include "core/services/svc_service.h"
#include "core/services/txt_xml_log.h"
#include "core/services/utl_instance_cache.h"

namespace {

constexpr uint32_t kTagServer = OS_TAG_GENERAL;

// Per-application files: the vendor V2 board has its own.
constexpr wchar_t kAppFileV2[] = L"TOVIM40App.cfg";
constexpr wchar_t kAppFileOther[] = L"QVVNApp.cfg";

// Instance cache of the chip layer's derived state.
constexpr uint32_t kCacheInstanceSize = 50;
constexpr uint32_t kCacheKeySize = 8;
constexpr uint32_t kCacheBuckets = 64;
constexpr uint32_t kCacheCapacity = 8;

constexpr uint32_t kCounterLogNameSize = 4096;
constexpr uint32_t kFinalPreset = 255;

// The compiler option bits that only make sense with instruction combining.
constexpr uint64_t kCombineCompilerOptions = 0x1020;

// Status of a creation step that could not get its host memory.
constexpr CORE_STATUS kNoMemory = CORE_ERR_OUT_OF_MEMORY;

// Reads, checks and builds the per-application configuration into the
// server's patch record. No file gives an empty record; a file that is
// refused, or whose data cannot be built or matched, stops creation.
CORE_STATUS loadAppPatch(CIL2Server_v7q* server, const QV_ADAPTER_INFO* adapter) {
    const wchar_t* name = adapter && adapter->vendorId == VANTA_PCI_VENDOR_V2 ? kAppFileV2 : kAppFileOther;
    void* image = nullptr;
    uint32_t length = 0;
    const uint32_t read =
        pfnCModelFlushEngine ? osReadConfigFileCModel(name, &image, &length) : osReadConfigFile(name, &image, &length);
    if (coreFailed(read)) {
        osFreeMem(image);
        void* empty = nullptr;
        if (osAllocMem(APM_PATCH_EMPTY_SIZE, kTagServer, &empty) != OS_OK) return kNoMemory;
        server->pAppPatch = static_cast<APM_PATCH_HEADER*>(empty);
        return CORE_OK;
    }

    // Each block lives until the next step has what it needs from it.
    struct Block {
        void* p = nullptr;
        ~Block() { osFreeMem(p); }
    } file, data, patch;
    file.p = image;

    CORE_STATUS status = apmProcessFileData(file.p, length);
    if (coreFailed(status)) return status;

    const uint32_t dataSize = apmCalcDataSize(file.p);
    if (dataSize == 0) return CORE_ERR_FAILED;
    if (osAllocMem(dataSize, kTagServer, &data.p) != OS_OK) return kNoMemory;
    // A file that repeats an entry is reported, but its data is built and
    // usable; data that could not be built shows in the patch size below.
    apmLoadData(data.p, dataSize, file.p);
    osFreeMem(file.p);
    file.p = nullptr;

    const uint32_t patchSize = apmCalcPatchSize(data.p, nullptr);
    if (patchSize == 0) return CORE_ERR_FAILED;
    if (osAllocMem(patchSize, kTagServer, &patch.p) != OS_OK) return kNoMemory;
    status = apmLoadPatch(data.p, static_cast<APM_PATCH_HEADER*>(patch.p), nullptr);
    if (coreFailed(status)) return status;

    server->pAppPatch = static_cast<APM_PATCH_HEADER*>(patch.p);
    patch.p = nullptr;
    return CORE_OK;
}

void fixUpOptions(CIL2Server_v7q* server) {
    CIL2_REGOPTIONS_V7Q& o = server->options;
    if (o.cmodel.BOOL_ENABLE_SECURITY_RANGE) o.cmodel.MEMORY_TEST = 2;
    // Memory taken from the top of the address range cannot be compressed or
    // fast-cleared.
    if (o.cmodel.BOOL_ALLOC_LOC_FROM_HIGH) {
        for (uint32_t* word : {&o.TexCompression, &o.DAutoClear, &o.SAutoClear, &o.DCompression, &o.SCompression,
                               &o.UAVCompression, &o.ZAutoClear, &o.ZCompression})
            *word = 0;
    }
    if (o.EnableCombine == 0) setCompilerOptionWord(o, compilerOptionWord(o) & ~kCombineCompilerOptions);
    server->optionsFixedUp = 1;
}

CORE_STATUS openCounterLog(CIL2Server_v7q* server) {
    const CIL2_CMODELDUMP_V7Q& dump = server->cmodelDump;
    char name[kCounterLogNameSize];
    std::snprintf(name, sizeof name, "%.*s.cml", int(strnlen(dump.SCRIPTNAME, sizeof dump.SCRIPTNAME)),
                  dump.SCRIPTNAME);
    server->pCounterLog = new (std::nothrow) GPUXMLLog(name);
    return server->pCounterLog ? CORE_OK : kNoMemory;
}

CORE_STATUS allocateScratch(CIL2Server_v7q* server) {
    for (void*& buffer : server->scratchLarge)
        if (osAllocMem(CIL2_SCRATCH_LARGE, kTagServer, &buffer) != OS_OK) return kNoMemory;
    for (void*& buffer : server->scratchSmall)
        if (osAllocMem(CIL2_SCRATCH_SMALL, kTagServer, &buffer) != OS_OK) return kNoMemory;
    return CORE_OK;
}

// Submits what the engines still hold before the server starts going away.
// Those commands name the server's internal allocations and pool items; once
// submitted, every free below finds its allocation unreferenced and destroys
// it at once instead of deferring it to a flush. So no flush has to run after
// the hardware manager is gone, when the client's buffer hooks, which may
// read the server, would find it half freed.
void submitPendingWork(__ServiceRec* service) {
    // Engines without commands are left alone, and only they can hold
    // deferred frees.
    if (service) cmFlush(service, service->currentEngine);
}

void destroyServer(CIL2Server_v7q* server) {
    submitPendingWork(server->pService);
    // The counter buffer and what the debug commands made are resources of
    // the server's own: they go while the memory manager is still there.
    rmDestroyUAVCounterBuffer(server);
    if (server->pfnDbgRelease) server->pfnDbgRelease(server);

    mmFree_v7q(server, &server->computeContext);
    mmFree_v7q(server, &server->blt3DContext);
    if (server->pService) {
        mmDestroy(server->pService);
        hwmFree3DPipeRegContext(server);
    }
    osFreeMem(server->pChipBuffer);
    server->pChipBuffer = nullptr;
    osFreeMem(server->pAppPatch);
    server->pAppPatch = nullptr;
    utlDestroyInstanceCache(server->pInstanceCache);
    server->pInstanceCache = nullptr;
    mmFree_v7q(server, &server->perDrawSignature);
    mmFree_v7q(server, &server->dummyExtFence);
    for (void*& buffer : server->scratchLarge) {
        osFreeMem(buffer);
        buffer = nullptr;
    }
    for (void*& buffer : server->scratchSmall) {
        osFreeMem(buffer);
        buffer = nullptr;
    }
    hwmDestroy_v7q(server);
    delete server->pCounterLog;
    server->pCounterLog = nullptr;
}

CORE_STATUS initServer(const CIL2_CREATESERVER_V7Q* create) {
    CIL2Server_v7q* server = create->pServer;
    const uint64_t preserved = server->preserved;
    std::memset(static_cast<void*>(server), 0, sizeof *server);
    server->preserved = preserved;

    server->pipeState = -1;
    server->partitionBase[0] = 48;
    server->partitionBase[1] = 112;
    server->scratchSlot[0] = server->scratchSlot[1] = 255;

    const QV_ADAPTER_INFO* adapter = create->pAdapterInfo;
    server->apiKind = create->apiKind;
    server->subKind = create->subKind;
    server->apiVersion = create->apiVersion;
    server->clientWord = create->clientWord;
    server->pService = create->pService;
    server->adapterWord = adapter ? adapter->adapterWord : 0;
    server->computeContextCurrent = create->subKind == CIL2_SUBKIND_OPENCL ? 1 : 0;
    server->forceTo3D = 1;
    server->clientFlag = create->clientFlag;
    server->kindPreset = create->apiKind == CIL2_API_VIDEO || create->apiKind == CIL2_API_VIDEO_ALT ? 4 : 8;

    cpumInitialize();
    CORE_STATUS status = hwmInitialize_v7q(server, adapter);
    if (coreFailed(status)) return status;

    // From here on a failure gives back what the server holds.
    auto fail = [server](CORE_STATUS s) {
        destroyServer(server);
        return s;
    };

    status = loadAppPatch(server, adapter);
    if (coreFailed(status)) return fail(status);

    InitHardwareCommands_v7q(server);
    InitRegistryOptions_v7q(server, 0);
    GetRegistryFromCModelIni_v7q(server);
    fixUpOptions(server);
    LoadUserAppSetting_v7q(server, create->pUserSetting);
    mmInit_v7q(server);
    mmInitSlotID_v7q();

    status = hwmReserveInternalResource_v7q(server);
    if (coreFailed(status)) return fail(status);
    if (server->pHWMInfo->gpcMask & HWM_GPC_MASK_DUMMY_FENCE) {
        status = hwmCreateDummyExtFenceAllocation(server);
        if (coreFailed(status)) return fail(status);
    }
    InitShaderStageValueAndFuncTable_v7q(server);
    if (server->pService) hwmInit3DPipeRegContext(server);

    server->pInstanceCache =
        utlCreateInstanceCache(kCacheInstanceSize, kCacheKeySize, kCacheBuckets, kCacheCapacity, 0);
    if (!server->pInstanceCache) return fail(kNoMemory);
    if (server->cmodelDump.BOOL_GRDPDUMP) {
        status = openCounterLog(server);
        if (coreFailed(status)) return fail(status);
    }
    status = allocateScratch(server);
    if (coreFailed(status)) return fail(status);

    server->finalPreset = kFinalPreset;
    return CORE_OK;
}

}  // namespace

extern "C" {

uint32_t CalcServerSize_v7q(const CIL2_CREATESERVER_V7Q*) { return sizeof(CIL2Server_v7q); }

CORE_STATUS InitServer_v7q(const CIL2_CREATESERVER_V7Q* create) {
    if (!create || !create->pServer) return CORE_ERR_REFUSED;
    try {
        return initServer(create);
    } catch (...) {
        destroyServer(create->pServer);
        return kNoMemory;
    }
}

CORE_STATUS DestroyServer_v7q(CIL2Server_v7q* server) {
    if (!server) return CORE_OK;
    try {
        destroyServer(server);
    } catch (...) {}
    return CORE_OK;
}

}  // extern "C"
