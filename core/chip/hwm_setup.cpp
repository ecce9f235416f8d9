// Hardware-manager set-up and teardown: chip identification, the
// process-wide information and capability records, the server's pools and
// the internal allocations made while the server is created.
#include <cstring>
#include <mutex>

#include "core/chip/hwm.h"
#include "core/services/chip_ids.h"
#include "core/services/kinterface.h"
#include "core/services/os.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kTagHwmRecords = coreTag("DVY1");

// PCI identity -> chip id, first matching row wins. A device range names
// every device id from `low` to `high`.
struct ChipIdRow {
    uint16_t vendor;
    uint16_t low;
    uint16_t high;
    uint32_t chipId;
};
constexpr ChipIdRow kChipIds[] = {
    {VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6, VANTA_PCI_DEVICE_D6, HWM_CHIP_ID_MULTI_GPC},
    {VANTA_PCI_VENDOR_V2, 0, 0xFFFF, HWM_CHIP_ID_UNKNOWN},
    {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D1, VANTA_PCI_DEVICE_D1, HWM_CHIP_ID_D1},
    {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D2, VANTA_PCI_DEVICE_D2, HWM_CHIP_ID_D2},
    {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D5, VANTA_PCI_DEVICE_D5, HWM_CHIP_ID_MULTI_GPC},
    {VANTA_PCI_VENDOR_V1, 0, VANTA_PCI_DEVICE_D2 - 1, HWM_CHIP_ID_UNKNOWN},
    {VANTA_PCI_VENDOR_V1, VANTA_PCI_DEVICE_D2 + 1, 0xFFFF, HWM_CHIP_ID_V1_LATER},
};

// Capability words; those not listed are 0.
struct CapsWord {
    uint32_t index;
    uint32_t value;
};
constexpr CapsWord kHwCaps[] = {
    {1, 16},
    {2, 4},
    {3, 4},
    {4, 8},
    {5, 320},
    {6, 256},
    {7, 16},
    {8, 16},
    {9, 128},
    {10, 224},
    {11, 16},
    {12, 16},
    {14, 40},
    {15, 16},
    {17, 8},
    {18, 0x20000},
    {19, 0x20000},
    {21, 8192},
    {24, 4},
    {HWCAPS_TIMESTAMP_COUNTERS, 40},
    {HWCAPS_WORD_27, 4},
    {HWCAPS_MIU_COUNTER_WORDS, 32},
};
constexpr uint32_t kHwCapsResult = 16;

// Entries 0-2 are 1; then the tile size in bytes, the tile widths and the
// tile heights of the seven size classes.
constexpr uint32_t kTilingTable[HWM_TILING_TABLE_ENTRIES] = {
    1, 1, 1, 65536, 256, 256, 128, 128, 64, 64, 32, 256, 128, 128, 64, 64, 32, 32,
};

constexpr uint32_t kTimeStampItemBytes = (4 * 40 + 10) * 8;  // begin and end halves
static_assert(kTimeStampItemBytes == 1360);

// The server's pools, in HWM_POOL_* order. The time-stamp and MIU snapshot
// blocks are sized from capability words 26 (40) and 28 (32).
constexpr HWM_POOL_GEOMETRY kPools[HWM_POOL_COUNT] = {
    {HWM_QUERY_POOL_BYTES, HWM_QUERY_POOL_BYTES / HWM_QUERY_ITEM_BYTES, HWM_DRIVERID_ITEM, true},
    {40 * 32768 + 81920, 1024, HWM_DRIVERID_ITEM, true},
    {32 * 2040, 85, HWM_DRIVERID_MIU, true},
    {512000, 100, HWM_DRIVERID_ITEM, true},
    {13107200, 100, HWM_DRIVERID_MIU, true},
    {450560, 1024, HWM_DRIVERID_ITEM, false},
    {65536, 1024, HWM_DRIVERID_RESOURCE_DESC, false},
    {65536, 1024, HWM_DRIVERID_VIEW_DESC, false},
};
static_assert(kPools[HWM_POOL_TIMESTAMP].blockSize / kPools[HWM_POOL_TIMESTAMP].itemsPerBlock == kTimeStampItemBytes);
static_assert(kPools[HWM_POOL_MIU_SNAPSHOT].blockSize / kPools[HWM_POOL_MIU_SNAPSHOT].itemsPerBlock == 768);

constexpr uint32_t kPipeRegContextBytes = 44096;
constexpr uint32_t kDummyFenceBytes = 8192;
constexpr uint8_t kFlagsCpuVisible = 0x02;  // flag byte of the save areas
constexpr uint8_t kFlagsItemMemory = 0x82;  // flag byte of the dummy fence
constexpr uint32_t kPoolLocal = 2;
constexpr uint32_t kPoolNonLocal = 4;

// Guards the reference count and every write to the two process-wide
// records. Servers are created and destroyed on any thread (a compositor and
// its clients' libraries, several decoders of one player); a reader holds a
// share through its server, so the records cannot go while it reads.
std::mutex& processRecordsLock() {
    static std::mutex lock;
    return lock;
}

// Writes `value` over `field` only when they differ: every server of a
// process describes the same adapter, so after the first the shared words
// are left untouched and readers on other threads never see them written.
template <typename T>
void writeIfChanged(T& field, T value) {
    if (field != value) field = value;
}

// Fills the constant parts once, when the records are made.
void fillNewRecords(CIL2_HWM_INFO_V7Q* info, CIL2_HWCAPS_V7Q* caps) {
    *info = CIL2_HWM_INFO_V7Q{};
    info->infoVersion = 5;
    hwmInitHWCaps_v7q(nullptr, caps);
    for (CIL2_HWM_CAPS_INFO_V7Q& entry : info->capsInfo) hwmSetCaps_v7q(&entry);
}

void freeProcessRecords() {
    osFreeMem(g_pHWCaps);
    osFreeMem(g_pHWM_Info);
    g_pHWCaps = nullptr;
    g_pHWM_Info = nullptr;
}

void destroyPool(CIL2Server_v7q* server, uint32_t pool) {
    if (!server->pPool[pool]) return;
    hwmAllocPoolDestroy_v7q(server, server->pPool[pool]);
    server->pPool[pool] = nullptr;
}

void destroyList(UTL_ARRAYLIST*& list) {
    utlArrayListDestroy(list);
    list = nullptr;
}

}  // namespace

extern "C" {

CIL2_HWM_INFO_V7Q* g_pHWM_Info = nullptr;
CIL2_HWCAPS_V7Q* g_pHWCaps = nullptr;
uint32_t CIL2_HWM_ReferenceCount = 0;

uint32_t hwmMapDeviceID2ChipID_v7q(uint16_t vendorId, uint16_t deviceId) {
    for (const ChipIdRow& row : kChipIds)
        if (row.vendor == vendorId && deviceId >= row.low && deviceId <= row.high) return row.chipId;
    return HWM_CHIP_ID_UNKNOWN;
}

const uint32_t* hwmTilingTable(void) { return kTilingTable; }

uint32_t hwmInitHWCaps_v7q(CIL2Server_v7q*, CIL2_HWCAPS_V7Q* caps) {
    if (!caps) return kHwCapsResult;
    *caps = CIL2_HWCAPS_V7Q{};
    for (const CapsWord& w : kHwCaps) caps->word[w.index] = w.value;
    return kHwCapsResult;
}

void hwmSetCaps_v7q(CIL2_HWM_CAPS_INFO_V7Q* entry) {
    if (!entry) return;
    entry->pTilingTable = kTilingTable;
    entry->unitSizeExponent = HWM_LAYOUT_UNIT_EXPONENT;
}

CORE_STATUS hwmInitialize_v7q(CIL2Server_v7q* server, const QV_ADAPTER_INFO* adapterInfo) {
    if (!server) return CORE_ERR_REFUSED;
    const std::lock_guard<std::mutex> hold(processRecordsLock());
    if (CIL2_HWM_ReferenceCount == 0) {
        void* info = nullptr;
        void* caps = nullptr;
        if (osAllocMem(sizeof(CIL2_HWM_INFO_V7Q), kTagHwmRecords, &info) != OS_OK ||
            osAllocMem(sizeof(CIL2_HWCAPS_V7Q), kTagHwmRecords, &caps) != OS_OK) {
            osFreeMem(info);
            return CORE_ERR_OUT_OF_MEMORY;
        }
        g_pHWM_Info = static_cast<CIL2_HWM_INFO_V7Q*>(info);
        g_pHWCaps = static_cast<CIL2_HWCAPS_V7Q*>(caps);
        fillNewRecords(g_pHWM_Info, g_pHWCaps);
    }
    CIL2_HWM_INFO_V7Q* info = g_pHWM_Info;

    // A later server's adapter information replaces the shared copy.
    uint32_t gpcShift = 1;
    if (adapterInfo) {
        if (std::memcmp(info->adapterInfo, adapterInfo, HWM_ADAPTER_COPY_BYTES) != 0)
            std::memcpy(info->adapterInfo, adapterInfo, HWM_ADAPTER_COPY_BYTES);
        writeIfChanged(info->chipId, hwmMapDeviceID2ChipID_v7q(adapterInfo->vendorId, adapterInfo->deviceId));
        gpcShift = adapterInfo->gpcShift;
    } else {
        writeIfChanged(info->chipId, uint32_t(HWM_CHIP_ID_NO_ADAPTER));
    }
    ++CIL2_HWM_ReferenceCount;
    server->pHWMInfo = info;
    server->pCapsInfo = info->capsInfo;
    server->pHWCaps = g_pHWCaps;

    // A shift the mask word cannot hold names no GPC.
    writeIfChanged(info->gpcMask, info->chipId == HWM_CHIP_ID_MULTI_GPC && gpcShift < 32 ? 1u << gpcShift : 0u);

    if (!adapterInfo) return CORE_OK;
    writeIfChanged(info->flushPipeOff, adapterInfo->flushPipeOff);
    server->sliceMask = adapterInfo->sliceMask;
    server->segmentDesc[0] = adapterInfo->segmentDesc[0];
    server->segmentDesc[1] = adapterInfo->segmentDesc[1];
    server->segmentWord = adapterInfo->segmentWord;
    server->pipeState = -1;
    return CORE_OK;
}

const HWM_POOL_GEOMETRY* hwmPoolGeometry(uint32_t pool) { return pool < HWM_POOL_COUNT ? &kPools[pool] : nullptr; }

CORE_STATUS hwmReserveInternalResource_v7q(CIL2Server_v7q* server) {
    if (!server) return CORE_ERR_REFUSED;
    for (uint32_t pool = 0; pool < HWM_POOL_COUNT; ++pool) {
        const HWM_POOL_GEOMETRY& g = kPools[pool];
        if (g.needsService && !server->pService) continue;
        if (pool == HWM_POOL_QUERY) {
            const CORE_STATUS status = hwmInitQueryPool_v7q(server, g.blockSize);
            if (coreFailed(status)) return status;
            continue;
        }
        // The writers that take items from the other pools run only when
        // the options ask for captures; a pool that cannot be had stays null.
        server->pPool[pool] = hwmAllocPoolInit_v7q(server, g.blockSize, g.itemsPerBlock, HWM_POOL_CPU_ACCESS_DEFAULT);
    }
    return CORE_OK;
}

void hwmDestroy_v7q(CIL2Server_v7q* server) {
    // Only a server counted in by hwmInitialize_v7q holds pools, lists and a
    // share of the process-wide records.
    if (!server || !server->pHWMInfo) return;

    hwmDestroyQueryPool_v7q(server);
    if (server->pPool[HWM_POOL_TIMESTAMP]) {
        hwmDumpTimeStampList_v7q(server);
        destroyPool(server, HWM_POOL_TIMESTAMP);
    }
    if (server->pPool[HWM_POOL_MIU_SNAPSHOT]) {
        hwmDumpMiuCounterList_v7q(server);
        destroyPool(server, HWM_POOL_MIU_SNAPSHOT);
    }
    for (uint32_t pool : {HWM_POOL_SILA_LIST, HWM_POOL_MIU_COUNTER_LIST, HWM_POOL_SIGNATURE, HWM_POOL_RESOURCE_DESC,
                          HWM_POOL_VIEW_DESC})
        destroyPool(server, pool);
    destroyList(server->pSignatureList);
    hwmReleaseCModelCounter(server);
    // Records whose items went with their pools; nothing is left to write.
    destroyList(server->pDrawList);
    destroyList(server->pMiuSnapshotList);

    server->pHWMInfo = nullptr;
    server->pCapsInfo = nullptr;
    server->pHWCaps = nullptr;
    const std::lock_guard<std::mutex> hold(processRecordsLock());
    if (CIL2_HWM_ReferenceCount > 0 && --CIL2_HWM_ReferenceCount == 0) freeProcessRecords();
}

void hwmInit3DPipeRegContext(CIL2Server_v7q* server) {
    if (!server) return;
    for (MM_ALLOCATION_V7Q& area : server->pipeRegContext) {
        if (area.hAllocation) continue;
        MMARG_ALLOC_V7Q arg{};
        arg.size = kPipeRegContextBytes;
        arg.flagsA = kFlagsCpuVisible;
        arg.pool = kPoolLocal;
        arg.usage = HWM_DRIVERID_3D_PIPE_REG_CONTEXT;
        arg.allocation = &area;
        arg.range = MM_RANGE_NONE;
        // The save paths skip an area without allocation.
        if (coreFailed(mmAlloc_v7q(server, &arg))) area = MM_ALLOCATION_V7Q{};
    }
}

void hwmFree3DPipeRegContext(CIL2Server_v7q* server) {
    if (!server) return;
    for (MM_ALLOCATION_V7Q& area : server->pipeRegContext)
        if (area.hAllocation) mmFree_v7q(server, &area);
}

CORE_STATUS hwmCreateDummyExtFenceAllocation(CIL2Server_v7q* server) {
    if (!server || !server->pService) return CORE_OK;
    MMARG_ALLOC_V7Q arg{};
    arg.size = kDummyFenceBytes;
    arg.flagsA = kFlagsItemMemory;
    arg.pool = kPoolNonLocal;
    arg.usage = HWM_DRIVERID_ITEM;
    arg.allocation = &server->dummyExtFence;
    arg.range = MM_RANGE_NONE;
    const CORE_STATUS status = mmAlloc_v7q(server, &arg);
    if (coreFailed(status)) {
        server->dummyExtFence = MM_ALLOCATION_V7Q{};
        return CORE_ERR_OUT_OF_MEMORY;
    }
    return status;
}

}  // extern "C"
