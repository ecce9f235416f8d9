// The chip video device: construction over the core server, the hardware
// context, the command-buffer notification, and the small slots.
#include "Server/vpm/Video/vpm_chip_device.h"

#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_fence.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/stm_init.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_flush.h"
#include "core/services/cm.h"
#include "core/services/escape_channel.h"
#include "core/server/server_create.h"
#include "core/services/svc_service.h"

namespace {

// The server lies right behind the device, on its own alignment.
constexpr size_t kDeviceBytes =
    (sizeof(CIL2Device9_v7q) + alignof(CIL2Server_v7q) - 1) / alignof(CIL2Server_v7q) * alignof(CIL2Server_v7q);

// The notify allocation's slot: the number of allocation slots is the
// entry after the last usage.
constexpr uint32_t kSlotCountEntry = MM_SLOT_KINDS - 1;

uint32_t lowestEngine(uint32_t selection) {
    for (uint32_t i = 0; i < 32; ++i)
        if (selection & (1u << i)) return i;
    return 0;
}

// The capability word of each chip the video devices know.
struct CapsRow {
    uint32_t chipId;
    uint32_t caps;
};
constexpr CapsRow kCaps[] = {
    {22, 4}, {23, 27}, {27, 11},  // 10-bit surfaces and direct presentation among them
};

}  // namespace

uint32_t CalcChipDeviceSize_v7q(void) { return uint32_t(kDeviceBytes) + CalcServerSize_v7q(nullptr); }

CIL2Device9_v7q* CIL2Device9_v7q::OfServer(CIL2Server_v7q* server) {
    return server ? reinterpret_cast<CIL2Device9_v7q*>(reinterpret_cast<uint8_t*>(server) - kDeviceBytes) : nullptr;
}

CIL2Device9_v7q::CIL2Device9_v7q(__ServiceRec* service, uint32_t gpuCount)
    : service_(service),
      server_(reinterpret_cast<CIL2Server_v7q*>(reinterpret_cast<uint8_t*>(this) + kDeviceBytes)),
      notify_{},
      gpuCount_(gpuCount) {}

uint32_t CIL2Device9_v7q::Construct(const VPM_CONSTRUCT_ARG* arg, CIL2Device9_v7q** out) {
    if (out) *out = nullptr;
    if (!arg || !arg->memory) return CORE_ERR_REFUSED;
    memset(arg->memory, 0, kDeviceBytes);
    auto* device = new (arg->memory) CIL2Device9_v7q(arg->service, arg->gpuCount);
    if (out) *out = device;
    return device->Initialize(arg->adapter);
}

uint32_t CIL2Device9_v7q::Initialize(const QV_ADAPTER_INFO* adapter) {
    CIL2_CREATESERVER_V7Q create{};
    create.apiKind = VPM_SERVER_API_KIND;
    create.subKind = 0;
    create.apiVersion = VPM_SERVER_FLAGS_WORD;
    create.pService = service_;
    create.pAdapterInfo = adapter;
    create.pServer = server_;
    CORE_STATUS status = InitServer_v7q(&create);
    if (coreFailed(status)) return status;
    serverUp_ = true;

    status = InitHardwareContext();
    if (coreFailed(status)) {
        vpmi9_DebugPrintf("CIL2Device9: InitHardwareContext failed!\r\n");
        // The front end frees the memory after a failure without calling
        // Destroy: give back what was built.
        Destroy();
        return status;
    }

    // Room for the initial hardware commands, reserved and given back unused.
    uint32_t* writePos = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = stmCalcInitHwCmdSize_v7q(server_);
    space.writePos = &writePos;
    if (!coreFailed(cmGetSpace(service_, &space))) {
        const CMARG_RELEASESPACE release{0, 0};
        cmReleaseSpace(service_, &release);
    }
    // Video surfaces are compressed whatever the registry said.
    server_->options.VideoCompression = 1;
    server_->video.VideoTimeStampFlag = 1;
    return status;
}

uint32_t CIL2Device9_v7q::InitHardwareContext() {
    uint32_t payload[4] = {VPM_ESCAPE_INIT_HARDWARE_CONTEXT, 0, 0, 0};
    // The record's last word carries the payload's size.
    CIL2ARG_ESCAPE escape{service_, 0, payload, sizeof payload};
    CIL2Escape(&escape);
    if (payload[1] == 0) {
        MMARG_ALLOC_V7Q arg{};
        arg.size = VPM_NOTIFY_ALLOCATION_BYTES;
        arg.usage = VPM_USAGE_NOTIFY;
        arg.allocation = &notify_;
        arg.range = MM_RANGE_NONE;
        const CORE_STATUS status = mmAlloc_v7q(server_, &arg);
        if (coreFailed(status)) return status;
    }
    for (uint32_t i = 0; i < gpuCount_ && i < SVC_MAX_MASKED_ENGINES; ++i) {
        cmSetGPUSelection(service_, 1u << i);
        // The front end that owns the service sizes its per-engine lists in
        // its own reset; a service without one takes the core's.
        if (service_->engineResetHook != nullptr)
            service_->engineResetHook(service_, i);
        else
            cmReset(service_, i);
    }
    cmSetGPUSelection(service_, 1);
    return CORE_OK;
}

void CIL2Device9_v7q::ReleaseServer() {
    if (!serverUp_) return;
    serverUp_ = false;
    DestroyServer_v7q(server_);
}

CIL2Device9_v7q::~CIL2Device9_v7q() {
    if (serverUp_) Flush();
    ReleaseServer();
}

uint32_t CIL2Device9_v7q::Destroy() {
    if (!serverUp_) return 0;
    if (server_->options.BridgeTimeStamp) hwmDumpTimeStampList_v7q(server_);
    cmFlush(service_, 0);
    if (notify_.hAllocation) {
        notify_.pResource = nullptr;
        mmFree_v7q(server_, &notify_);
    }
    ReleaseServer();
    return 0;
}

uint32_t CIL2Device9_v7q::Flush() {
    cmFlush(service_, 0);
    return 0;
}

uint32_t CIL2Device9_v7q::GetCaps() {
    const uint32_t chipId = server_->pHWMInfo ? server_->pHWMInfo->chipId : 0;
    for (const CapsRow& row : kCaps)
        if (row.chipId == chipId) return row.caps;
    vpmi9_DebugPrintf("Unknown ChipID: %d \n", chipId);
    return 0;
}

uint32_t CIL2Device9_v7q::Notify(VPM_NOTIFY_ARG* arg) {
    switch (arg->kind) {
    case VPM_NOTIFY_OPEN: {
        server_->video.RemainingCmdSpace = uint32_t(arg->value);
        // The notify allocation's address opens every buffer of engine 0.
        if (notify_.hAllocation && lowestEngine(cmGetGPUSelection(service_)) == 0) {
            CMARG_ADDALLOCATION add{};
            add.allocation = notify_.hAllocation;
            add.flags = CM_ALLOCATION_WRITE;
            add.slot = SlotBase[VPM_USAGE_NOTIFY];
            add.kind = VPM_USAGE_NOTIFY;
            add.offset = CM_NO_OFFSET;
            add.location = arg->writePos;
            cmAddAllocation(service_, &add);
        }
        uint32_t* w = arg->writePos;
        w[0] = 0;  // the two address words, patched in at submission
        w[1] = 0;
        w[2] = VPM_NOTIFY_HEADER;
        w[3] = 0;
        arg->value = VPM_NOTIFY_DWORDS;
        server_->video.RemainingCmdSpace -= VPM_NOTIFY_DWORDS;
        return 0;
    }
    case VPM_NOTIFY_CLOSE:
        arg->value = 0;
        hwmNotify_v7q(server_, 0);
        return 0;
    case VPM_NOTIFY_SLOT_COUNT: arg->value = SlotBase[kSlotCountEntry]; return 0;
    default: return 0;
    }
}

uint32_t CIL2Device9_v7q::Present(VPM_PRESENT_ARG* arg) {
    struct {
        __SvcAllocation* source;
        __SvcAllocation* destination;
    } handles{nullptr, nullptr};
    if (arg->source) {
        const MM_ALLOCATION_V7Q* allocation = vpmSubResourceAllocation(&arg->source->rm, arg->sourceSubResource);
        handles.source = allocation ? allocation->hAllocation : nullptr;
        if (vpmAllocationNeedSync(allocation)) Flush();
    }
    if (arg->destination && arg->destination->rm.AllocationCount)
        handles.destination = arg->destination->rm.pAllocation[0].hAllocation;
    arg->sourceHandle = handles.source;
    arg->destinationHandle = handles.destination;
    Flush();
    cmPresent(service_, &handles);
    return 0;
}

uint32_t CIL2Device9_v7q::FenceResource(VPM_FENCE_RESOURCE_ARG* arg) {
    VPM_FENCE_ALLOCATION_REQUEST request{};
    request.resource = arg->resource ? &arg->resource->rm : nullptr;
    request.subResource = arg->subResource;
    request.access = arg->b ? 2 : 3;
    request.engine = arg->a ? 1 : 2;
    vpmFenceAllocation(server_, &request);
    arg->engine = request.engineUsed;
    return 0;
}

uint32_t CIL2Device9_v7q::SyncResource(VPM_SYNC_RESOURCE_ARG* /*arg*/) {
    // Room for a synchronisation command, which nothing writes yet.
    uint32_t* writePos = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = 8;
    space.writePos = &writePos;
    if (coreFailed(cmGetSpace(service_, &space))) return CORE_ERR_FAILED;
    const CMARG_RELEASESPACE release{0, 0};
    cmReleaseSpace(service_, &release);
    cmFlush(service_, 0);
    return 0;
}

uint32_t CIL2Device9_v7q::Reserved26() { return 0; }
