// Support routines of the decode devices: the shared work buffer of each
// video core, the device-owned part of the command record, compression
// words, CPU copies and the status buffer.
#include "Server/vpm/Video/vpm_decode_support.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Server/vpm/common/qv_memory.h"
#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_kernel.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/svc_service.h"

namespace {

constexpr uint8_t kLockFlags = 0x10;
// Buffer type 20 of the layout: the engine's status words.
constexpr uint32_t kStatusBufferType = 20;
constexpr uint32_t kStatusBytes = 1440;

// Written once per process by the first device that finds 0, read after.
std::atomic<uint64_t> sharedWorkBuffers[VPM_VIDEO_CORES];

// Maps an allocation for the CPU; the mapping's status.
uint32_t lock(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation, uint8_t** cpu) {
    MMARG_LOCK arg{};
    arg.allocation = allocation ? allocation->hAllocation : nullptr;
    arg.flagsL = kLockFlags;
    if (!arg.allocation) return CORE_ERR_REFUSED;
    const CORE_STATUS status = mmLock(device->server->pService, &arg);
    if (coreFailed(status)) return status;
    *cpu = reinterpret_cast<uint8_t*>(uintptr_t(arg.cpuAddress));
    return 0;
}

void unlock(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* allocation) {
    __SvcAllocation* handle = allocation->hAllocation;
    MMARG_UNLOCK arg{1, &handle};
    mmUnlock(device->server->pService, &arg);
}

// A range of the allocation the copy may touch.
bool fits(const MM_ALLOCATION_V7Q* allocation, uint64_t offset, uint64_t length) {
    return offset + length <= allocation->desc.size;
}

}  // namespace

bool vpmKernelDevice(CIL2Server_v7q* server, int32_t* fd, uint32_t* deviceHandle) {
    const __SvcDeviceInfoRec* info = server ? svc::device(server->pService) : nullptr;
    if (!info || info->fd < 0) {
        vpmi9_DebugPrintf("__videoHelperGetInfo failed!\r\n");
        return false;
    }
    *fd = info->fd;
    *deviceHandle = info->hDevice;
    return true;
}

uint32_t vpmi9_QueryVideoBridgeBuffer(CIL2DecodeDevice*, CIL2Server_v7q* server, uint32_t core, uint64_t* out) {
    int32_t fd = -1;
    uint32_t deviceHandle = 0;
    if (!vpmKernelDevice(server, &fd, &deviceHandle)) return 0;
    QV_QUERY_INFO rec{};
    rec.type = VPM_QUERY_SHARED_WORK_BUFFER;
    rec.argument = core;
    if (vpmQueryKernel(fd, &rec) != 0) {
        vpmi9_DebugPrintf("Query video bridge buffer failed!\r\n");
        return 1;
    }
    if (core < VPM_VIDEO_CORES) sharedWorkBuffers[core] = rec.value;
    if (out) *out = rec.value;
    return 0;
}

uint64_t vpmSharedWorkBuffer(uint32_t core) { return core < VPM_VIDEO_CORES ? sharedWorkBuffers[core].load() : 0; }

uint32_t CIL2DecodeDevice::GetSharedWorkBuffer(CIL2Server_v7q*, uint64_t* address, uint32_t* size) {
    *address = vpmSharedWorkBuffer(videoCoreIndex == 1 ? 1 : 0);
    *size = VPM_SHARED_WORK_BUFFER_BYTES;
    return 0;
}

void CIL2DecodeDevice::FillCommandRecord(VCPCommandRecord* r, uint32_t surfaceIndex) {
    VPM_FRAME_SLOT& slot = frameSlots[frameSlot % VPM_FRAME_SLOTS];
    r->contextAllocation = &contextAllocation;
    r->secondaryAllocation = &secondaryAllocation;
    r->rangeTableAllocation = &tableAllocation;
    r->timeStampAllocation = &timeStampAllocation;
    r->signatureAllocation = &signatureAllocations[surfaceIndex % VPM_SIGNATURE_SURFACES];
    r->workAllocation = &workAllocation;
    r->perfFrontEndAllocation = &slot.perfFrontEnd;
    r->perfBackEndAllocation = &slot.perfBackEnd;
    r->bandwidthFrontEndAllocation = &slot.bandwidthFrontEnd;
    r->bandwidthBackEndAllocation = &slot.bandwidthBackEnd;
    r->engineAllocation = &engineAllocation;
    r->endSyncWords[0] = r->endSyncWords[1] = r->endSyncWords[2] = 1;
    r->rangeCheckMode2 = (server->options.VideoMEMRANGECHECK >> 1) & 1;
    r->fenceBase = fenceBase;
    r->dumpIndex = frameCount % 64;
    r->sequenceIndex = sequenceIndex;
    r->groupFlags = groupFlags;
    r->bciDump = bciDump;
    r->videoCoreIndex = videoCoreIndex;
    memcpy(r->queueIds, queueIds, sizeof r->queueIds);
}

void CIL2DecodeDevice::SetCompressionInfo(VCPCommandRecord* r, uint32_t entry, const MM_ALLOCATION_V7Q* a) {
    if (!a || !a->hAllocation || a->desc.size == 0 || !server->options.VideoCompression ||
        entry >= VCP_COMPRESSION_ENTRIES)
        return;
    r->flushRequest[entry] = 1;
    r->flushRequestDump[entry] = 1;
    r->compressionTagWord[entry] = (a->BLSlotIndex & 0x7f) * 128;
    r->compressionBytes[entry] = a->desc.size;
}

uint32_t CIL2DecodeDevice::ReadStatusBuffer(void* out) {
    if (!memMan.GetBufferSize(kStatusBufferType) || !statusAllocation.hAllocation) return 0;
    void* cpu = nullptr;
    memMan.GetBuffer(&statusAllocation, &cpu, 1, 0, 0);
    if (!cpu) return 0;
    const uint32_t offset = memMan.GetAllocationOffset(kStatusBufferType, 0);
    if (fits(&statusAllocation, offset, kStatusBytes))
        memory_copy(out, static_cast<uint8_t*>(cpu) + offset, kStatusBytes);
    memMan.ReleaseBuffer(&statusAllocation);
    return 0;
}

uint32_t vpmi9_UploadToAllocationAt(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* a, uint32_t offset, const void* source,
                                    uint32_t length) {
    if (!fits(a, offset, length)) return CORE_ERR_REFUSED;
    uint8_t* cpu = nullptr;
    if (const uint32_t status = lock(device, a, &cpu)) return status;
    memory_copy(cpu + offset, source, length);
    unlock(device, a);
    return 0;
}

uint32_t vpmi9_UploadToAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* a, const void* source, uint32_t length) {
    return vpmi9_UploadToAllocationAt(device, a, 0, source, length);
}

uint32_t vpmi9_ClearAllocationRange(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t length) {
    if (!fits(a, offset, length)) return CORE_ERR_REFUSED;
    uint8_t* cpu = nullptr;
    if (const uint32_t status = lock(device, a, &cpu)) return status;
    memory_set(cpu + offset, 0, length);
    unlock(device, a);
    return 0;
}

uint32_t vpmi9_ClearAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* a, uint32_t length) {
    return vpmi9_ClearAllocationRange(device, a, 0, length);
}

uint32_t vpmi9_DownloadFromAllocation(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* a, void* destination,
                                      uint32_t offset, uint32_t length) {
    if (!fits(a, offset, length)) return CORE_ERR_REFUSED;
    uint8_t* cpu = nullptr;
    if (const uint32_t status = lock(device, a, &cpu)) return status;
    memory_copy(destination, cpu + offset, length);
    unlock(device, a);
    return 0;
}

uint32_t Videomemcpy(CIL2DecodeDevice* device, MM_ALLOCATION_V7Q* destination, MM_ALLOCATION_V7Q* source,
                     uint32_t length) {
    if (!fits(destination, 0, length) || !fits(source, 0, length)) return CORE_ERR_REFUSED;
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    if (const uint32_t status = lock(device, source, &from)) return status;
    if (const uint32_t status = lock(device, destination, &to)) {
        vpmi9_DebugPrintf("Videomemcpy: mmLock fails\n");
        unlock(device, source);
        return status;
    }
    memory_copy(to, from, length);
    unlock(device, destination);
    unlock(device, source);
    return 0;
}

VPM_SURFACE_INFO* vpmSurfaceInfoOf(RM_RESOURCE_V7Q* r, uint32_t sub) {
    if (!r || !r->pVideoInfo || sub >= r->SubResourceCount) return nullptr;
    return reinterpret_cast<VPM_SURFACE_INFO*>(static_cast<uint8_t*>(r->pVideoInfo) + size_t(sub) * RM_VIDEO_INFO_SIZE);
}

bool vpmPictureSizeOutside(uint32_t mbs, uint32_t reference, uint32_t* low, uint32_t* high) {
    *low = reference < 128 ? 0 : 8 * ((reference >> 7) - 1);
    *high = (reference + 15) / 16;
    return mbs < *low || mbs > *high;
}

void vpmi9_FormatParameterReject(const VpmParameterReject& r, char* text, uint32_t bytes) {
    if (r.upperOnly)
        snprintf(text, bytes, "Picture parameter %s value :%d is out of range, it should be in the range < %d\n",
                 r.name, r.value, r.high);
    else
        snprintf(text, bytes, "Picture parameter %s value :%d is out of range, it should be in the range %d,%d\n",
                 r.name, r.value, r.low, r.high);
}
