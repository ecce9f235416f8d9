// Building and taking down a hardware part: its core server, chip
// capabilities, per-engine tables and, for the device's own part, the
// hardware-context save memory the kernel keeps.
#include "gl/context/hw_part.h"

#include "core/chip/hwm.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_flush.h"
#include "core/server/server_create.h"
#include "core/services/apm_appid.h"
#include "core/services/cm.h"
#include "core/services/os.h"
#include "core/services/scm_interface.h"
#include "core/services/svc_allocation.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_gpu_context.h"
#include "gl/hw/hw_tbr.h"
#include "gl/dri/hw_part.h"

namespace {

// Selects which allocation record is current; nothing in the driver
// changes it, so the first record is the current one.
uint32_t g_allocationKind = kHwAllocKindDefault;
// Identifiers handed to save memory, process-wide.
int32_t g_allocationIds = -1;

// Bytes of a part's hardware-context save memory and its allocation type.
constexpr uint32_t kSaveMemoryBytes = 44096;
constexpr uint8_t kSaveMemoryFlags = 0x80;
constexpr uint32_t kSaveMemoryUsage = 54;
// Entries of each per-engine table.
constexpr uint32_t kEngineTableEntries = 64;
// The buffer header the notifier opens each command buffer with.
constexpr uint32_t kHeaderMarker = 0xFFFFFFFFu;
constexpr uint32_t kHeaderCommand = 0x10032009u;
constexpr uint32_t kHeaderFlagBit = 1u << 28;
constexpr uint32_t kHeaderDwords = 4;
// The two words a close writes while two are pending.
constexpr uint32_t kCloseWordA = 0x20C80000u;
constexpr uint32_t kCloseWordB = 0x20C00000u;

constexpr uint32_t kServerFlags = 12;
constexpr uint32_t kServerClientFlag = 1;

const char kAllocMessage[] = "osAlloc - Could not allocate memory \r\n";
const char kFreeMessage[] = "osFree - Could not free memory \r\n";

bool isSet(uint32_t mask, uint32_t engine) { return engine < SVC_MAX_MASKED_ENGINES && (mask & (1u << engine)); }

__ServiceRec* deviceGpuContext(const HwPart* part) {
    return part->device && part->device->hw ? part->device->hw->gpuContext : nullptr;
}

bool createServer(HwPart* part) {
    CIL2_CREATESERVER_V7Q create{};
    create.apiKind = svcNeedFakeDXType() ? CIL2_API_D3D_STYLE : CIL2_API_3D;
    create.subKind = CIL2_SUBKIND_GL;
    create.apiVersion = kServerFlags;
    create.pService = part->service;
    create.pAdapterInfo = &part->device->hw->adapter;
    create.clientFlag = kServerClientFlag;
    create.pServer = &part->server;
    if (InitServer_v7q(&create) != CORE_OK) return false;
    part->serverUp = 1;
    return true;
}

bool allocEngineTables(HwPart* part) {
    __SvcCmdBufferHookRec count{2, 0, 0};
    hwctxAllocResources(part->service, &count);
    const uint32_t mask = part->service ? part->service->engineMask : 0;
    for (uint32_t i = 0; i < SVC_MAX_MASKED_ENGINES; ++i) {
        if (!isSet(mask, i)) continue;
        void* table = nullptr;
        if (osAllocMem(uint32_t(count.dwords * sizeof(uint64_t)), OS_TAG_GENERAL, &table) != 0 || !table) {
            OS_PRINT(1, "%s", kAllocMessage);
            return false;
        }
        part->engineTables[i] = HwEngineTable{table, uint32_t(count.dwords)};
    }
    return true;
}

// Gives back one save-memory record.
void freeSaveMemory(HwPart* part, HwAllocationRecord* record) {
    if (!record->allocation.hAllocation) return;
    if (part->service) cmFlush(part->service, 0);
    MM_ALLOCATION_V7Q* sync[] = {&record->allocation};
    mmSync_v7q(&part->server, sync, 1);
    if (record->registeredOn) {
        const __SvcHwCtxBufferInfoRec info{uint32_t(record->id), record->kind};
        svcRemoveHWCtxBuffer(record->registeredOn, &info);
        record->registeredOn = nullptr;
    }
    mmFree_v7q(&part->server, &record->allocation);
    record->id = -1;
}

}  // namespace

uint32_t hwAllocationKind() { return g_allocationKind; }

void osAllocHelperA(HwPart* part, uint32_t kind) {
    switch (kind) {
    case kHwAllocKindDefault:
    case kHwAllocKindFirstA:
    case kHwAllocKindFirstB: part->currentAllocation = &part->allocations[0]; break;
    case kHwAllocKindSecond: part->currentAllocation = &part->allocations[1]; break;
    default:
        if (!part->currentAllocation) part->currentAllocation = &part->allocations[0];
        break;
    }
    part->currentAllocation->kind = kind;
}

int osAllocGpuMemory(GLContext*, HwPart* part) {
    HwAllocationRecord* record = part->currentAllocation;
    if (!record) return 0;
    MMARG_ALLOC_V7Q arg{};
    arg.size = kSaveMemoryBytes;
    arg.flagsA = kSaveMemoryFlags;
    arg.usage = kSaveMemoryUsage;
    arg.allocation = &record->allocation;
    arg.range = MM_RANGE_NONE;
    if (mmAlloc_v7q(&part->server, &arg) != CORE_OK || !record->allocation.hAllocation) return 0;
    record->id = __atomic_add_fetch(&g_allocationIds, 1, __ATOMIC_RELAXED);
    return 1;
}

int osAlloc(GLContext* context, HwPart* part) {
    if (!part || !part->device) return 0;
    for (HwAllocationRecord& record : part->allocations) record.id = -1;
    part->notifyState = kHwNotifyNone;
    osAllocHelperA(part, g_allocationKind);
    if (context) {
        hwRebindPartGpuContext(part);
    } else {
        hwBindGpuContextForAlloc(part);
    }
    if (!part->service || !createServer(part)) return 0;
    if (part->server.options.EnableMiuDump) hwmEnableHWSaveMiuCounter_v7q(&part->server);
    if (part->device->hw->adapter.pageSwizzleKnown == 0) part->pageSwizzle = svcSupportPageSwizzle(part->service);

    void* caps = nullptr;
    if (osAllocMem(sizeof(HwChipCaps), OS_TAG_GENERAL, &caps) != 0 || !caps) {
        OS_PRINT(1, "%s", kAllocMessage);
        return 0;
    }
    part->chipCaps = static_cast<HwChipCaps*>(caps);
    part->chipCaps->chipInfo = part->server.pHWMInfo;
    if (!allocEngineTables(part)) return 0;
    if (context) return 1;  // a context's save memory comes with its first make-current

    if (!osAllocGpuMemory(context, part)) return 0;
    HwAllocationRecord* record = part->currentAllocation;
    if (record->id >= 0) {
        const __SvcHwCtxBufferInfoRec info{uint32_t(record->id), g_allocationKind};
        if (svcAddHWCtxBuffer(deviceGpuContext(part), &info)) record->registeredOn = deviceGpuContext(part);
    }
    hwResetCommandManager(nullptr, part->service);
    return 1;
}

void osFree(GLContext*, HwPart* part) {
    if (!part) return;
    // The GPU context may outlive the part (a context binding is freed after
    // its context): it must not call the notifier for a part that is gone.
    struct OwnerRelease {
        HwPart* part;
        ~OwnerRelease() {
            if (part->service && part->service->clientContext == part) part->service->clientContext = nullptr;
        }
    } ownerRelease{part};
    for (HwAllocationRecord& record : part->allocations) freeSaveMemory(part, &record);
    if (part->serverUp) {
        DestroyServer_v7q(&part->server);
        part->serverUp = 0;
    }
    if (part->chipCaps && osFreeMem(part->chipCaps) != 0) {
        OS_PRINT(1, "%s", kFreeMessage);
        return;
    }
    part->chipCaps = nullptr;
    for (HwEngineTable& table : part->engineTables) {
        if (!table.entries) continue;
        if (osFreeMem(table.entries) != 0) {
            OS_PRINT(1, "%s", kFreeMessage);
            return;
        }
        table = HwEngineTable{};
    }
}

uint32_t hwctxAllocResources(__ServiceRec* service, __SvcCmdBufferHookRec* request) {
    if (!request) return 1;
    if (request->kind == 2) {
        request->dwords = kEngineTableEntries;
        return 1;
    }
    auto* part = service ? static_cast<HwPart*>(service->clientContext) : nullptr;
    auto* pos = reinterpret_cast<uint32_t*>(uintptr_t(request->writePos));
    if (!part || !part->serverUp || !pos) {
        request->dwords = 0;
        return 1;
    }
    if (request->kind == 1) {
        uint64_t room = request->dwords;
        request->dwords = 0;
        // A tile-based run still open in the buffer ends with it.
        if (room >= 1) {
            uint32_t* at = pos;
            hwTbrFlushHook(part, &at);
            request->dwords = uint64_t(at - pos);
            pos = at;
            room -= request->dwords;
        }
        hwmNotify_v7q(&part->server, 0);
        if (g_VmiMode == 0 && part->notifyState == kHwNotifyTwoWordsPending && room >= 2) {
            const uint32_t code = part->notifyCode & 0xFFFFu;
            pos[0] = kCloseWordA | code;
            pos[1] = kCloseWordB | code;
            request->dwords += 2;
            part->notifyState = kHwNotifyNone;
        }
        return 1;
    }
    part->remainingDwords = uint32_t(request->dwords);
    const HwAllocationRecord* record = part->currentAllocation;
    if (record && record->allocation.hAllocation) {
        CMARG_ADDALLOCATION add{};
        add.allocation = record->allocation.hAllocation;
        add.flags = CM_ALLOCATION_WRITE;
        add.slot = SlotBase[kSaveMemoryUsage];
        add.kind = kSaveMemoryUsage;
        add.offset = CM_NO_OFFSET;
        add.location = pos;
        cmAddAllocation(service, &add);
    }
    pos[0] = kHeaderMarker;
    pos[1] = record ? uint32_t(record->id) : kHeaderMarker;
    pos[2] = kHeaderCommand;
    pos[3] = (part->notifyFlag & 1) ? kHeaderFlagBit : 0;
    request->dwords = kHeaderDwords;
    part->notifyFlag = 1;
    return 1;
}

int osInitScmInterface() { return InitScmInterface_v7q() == 0; }

void osDeinitScmInterface() { DeInitScmInterface_v7q(); }
