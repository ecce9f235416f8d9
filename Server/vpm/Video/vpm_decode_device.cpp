// The decode-device base: creation and destruction, render targets and
// references, the frame bracket and the default bodies of the codec slots.
#include "Server/vpm/Video/vpm_decode_device.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kDeviceTag = coreTag("DVY1");
constexpr uint32_t kDumpInfoBytes = 4096;
constexpr uint32_t kTableBytes = 1024;
constexpr uint32_t kCreateFailed = CORE_ERR_OUT_OF_MEMORY;
// Buffer type 29 of the device's layout.
constexpr uint32_t kLayoutType29 = 29;

// Encoders counted while the adapter runs in mode 1; they turn the memory
// range check off for every device. Devices of every display count here, on
// their own threads.
std::atomic<uint32_t> encoderCount{0};

uint32_t fail() {
    vpmi9_DebugPrintf("CIL2DecodeDevice::Create: FAILED!!!\r\n");
    return kCreateFailed;
}

struct SlotAllocation {
    MM_ALLOCATION_V7Q VPM_FRAME_SLOT::*member;
    uint32_t bytes;
    const char* name;
};

}  // namespace

bool vpmIsEncoderType(uint32_t type) { return type == 23 || type == 38 || type == 42; }

CIL2DecodeDevice::CIL2DecodeDevice(uint32_t type) : deviceType(type) {}

CIL2DecodeDevice::~CIL2DecodeDevice() {
    if (!destroyed_) destroyBase();
}

uint32_t CIL2DecodeDevice::createFrameSlotAllocations() {
    CIL2_VIDEO_SETTINGS_V7Q& video = server->video;
    const bool perf = server->options.VIDEO_EnableVcpPerfDump || video.MbPerfDump;
    const bool bandwidth = video.VcpBandwidthDump != 0;
    const bool signature = video.CompareSignature || video.DumpSignature;
    static constexpr SlotAllocation kPerf[] = {
        {&VPM_FRAME_SLOT::perfFrontEnd, 256, "SurPerfFrameFE"},
        {&VPM_FRAME_SLOT::perfBackEnd, 1280, "SurPerfFrameBE"},
    };
    static constexpr SlotAllocation kBandwidth[] = {
        {&VPM_FRAME_SLOT::bandwidthFrontEnd, 256, "SurBandwidthFrameFE"},
        {&VPM_FRAME_SLOT::bandwidthBackEnd, 256, "SurBandwidthFrameBE"},
    };
    static constexpr SlotAllocation kSignature[] = {{&VPM_FRAME_SLOT::signature, 128, "SurSignature"}};
    auto create = [&](const SlotAllocation* rows, size_t count) -> uint32_t {
        // The counters land outside the ranges the check knows.
        server->options.VideoMEMRANGECHECK = 0;
        for (VPM_FRAME_SLOT& slot : frameSlots)
            for (size_t i = 0; i < count; ++i) {
                MM_ALLOCATION_V7Q* a = &(slot.*rows[i].member);
                const CORE_STATUS status = memMan.CreateAllocation(a, rows[i].bytes, 2, 1, 0, 0);
                if (coreFailed(status)) return status;
                vpmi9_LogAllocation(server, a, rows[i].name, __FILE__, __LINE__);
            }
        return 0;
    };
    uint32_t status = 0;
    if (perf && (status = create(kPerf, 2))) return status;
    if (bandwidth && (status = create(kBandwidth, 2))) return status;
    if (signature && (status = create(kSignature, 1))) return status;
    return 0;
}

uint32_t CIL2DecodeDevice::Create(CIL2Server_v7q* s, VPM_CREATEDECODE_ARG* record) {
    if (!s) return CORE_ERR_REFUSED;
    created_ = true;
    server = s;
    service = s->pService;
    width = record ? record->width : 0;
    height = record ? record->height : 0;
    renderTargetCount = record ? record->format : 0;
    frameSlot = frameCount = 0;
    EncodeOutputTaken = 0;
    nextSurfaceIndex = 0;
    receivedBufferMask = pictureParametersSeen = 0;

    if (osAllocMem(kDumpInfoBytes, kDeviceTag, &dumpInfo) != 0) return fail();

    for (uint32_t core = 0; core < VPM_VIDEO_CORES; ++core)
        if (vpmSharedWorkBuffer(core) == 0) vpmi9_QueryVideoBridgeBuffer(this, s, core, nullptr);
    QvVideoReadSwitches(s);
    bciDump = vpmi9_BciDumpCreate(s);
    if (s->video.VideoDebugFlags & VIDEO_DEBUG_ALLOC_INFO) vpmi9_AllocLogReset();

    if (s->adapterWord == 1) {
        if (vpmIsEncoderType(deviceType)) {
            s->options.VideoMEMRANGECHECK = 0;
            const uint32_t encoders = encoderCount.fetch_add(1) + 1;
            countedEncoder_ = true;
            vpmi9_DebugPrintf("Create encoder DeviceType = %d, encoder num %d\r\n", deviceType, encoders);
        }
        if (const uint32_t encoders = encoderCount.load()) {
            s->options.VideoMEMRANGECHECK = 0;
            vpmi9_DebugPrintf("Exist encoder num %d, close mem check, current DeviceType %d\r\n", encoders, deviceType);
        }
    }

    void* recordMemory = nullptr;
    if (osAllocMem(sizeof(VCPCommandRecord), kDeviceTag, &recordMemory) != 0) {
        vpmi9_DebugPrintf("Allocating VCP kickoff param fails\n");
        return fail();
    }
    commandRecord = static_cast<VCPCommandRecord*>(recordMemory);
    memset(commandRecord, 0, sizeof *commandRecord);

    if (memMan.Init(s, 0, width, height, 4) != 0) return fail();
    memManUp_ = true;

    QueryVideoCoreIndex();
    commandRecord->videoCoreIndex = videoCoreIndex;
    if (QuerySequenceIndex() != 0) return CORE_ERR_FAILED;

    if (const uint32_t status = createFrameSlotAllocations()) return status;

    memMan.SetBufferLayout(kLayoutType29, 1024, 32, 1);
    if (record) record->device = this;

    if (!tableAllocation.hAllocation) {
        const CORE_STATUS status = memMan.CreateAllocation(&tableAllocation, kTableBytes, 2, 1, 0, 0);
        if (coreFailed(status)) return status;
        vpmi9_ClearAllocation(this, &tableAllocation, kTableBytes);
    }

    static constexpr uint32_t kQueues[VPM_VIDEO_CORES][4] = {{11, 12, 0, 1}, {13, 14, 2, 3}};
    memcpy(queueIds, kQueues[videoCoreIndex == 1 ? 1 : 0], sizeof queueIds);

    if (InitBitsResources() != 0) return fail();
    UpdateFrameStatistics(VPM_STATISTICS_CREATE);
    return 0;
}

uint32_t CIL2DecodeDevice::createOrUndo(CIL2Server_v7q* serverIn, VPM_CREATEDECODE_ARG* record) {
    const uint32_t status = CIL2DecodeDevice::Create(serverIn, record);
    if (int32_t(status) < 0) {
        vpmi9_DebugPrintf("CIL2DecodeDevice::Create: FAILED!!!\r\n");
        Destroy();
        return 0x80000002;
    }
    return 0;
}

uint32_t CIL2DecodeDevice::sliceBufferSetComplete(uint32_t mask) {
    const uint32_t needed = vpmBufferBit(VPM_BUFFER_PFMT) | vpmBufferBit(VPM_BUFFER_IVQM) |
                            vpmBufferBit(VPM_BUFFER_SLCT) | vpmBufferBit(VPM_BUFFER_BITS);
    return (mask & needed) == needed;
}

const DecodeBufferSlot& CIL2DecodeDevice::pictureBuffer(uint32_t type) const {
    static const DecodeBufferSlot kNone = {};
    return receivedBufferMask & vpmBufferBit(type) ? bufferSlots[type - VPM_BUFFER_FIRST] : kNone;
}

const uint8_t* CIL2DecodeDevice::pictureSliceEntries(uint32_t entryBytes, uint32_t* count) const {
    const DecodeBufferSlot& slct = pictureBuffer(VPM_BUFFER_SLCT);
    const uint8_t* entries = slct.cpu ? static_cast<const uint8_t*>(slct.cpu) + slct.offset : nullptr;
    *count = entries ? slct.size / entryBytes : 0;
    return entries;
}

uint32_t CIL2DecodeDevice::growCommandAllocation(MM_ALLOCATION_V7Q* allocation, uint32_t* blocks, uint32_t needed,
                                                 uint32_t blockBytes, uint32_t extraBytes) {
    constexpr uint32_t kPoolNonLocal = 4;
    if (*blocks >= needed && allocation->hAllocation) return 0;
    const uint32_t doubled = 2 * *blocks;
    if (*blocks < needed) *blocks = doubled > needed ? doubled : needed;
    releaseAllocation(allocation);
    return uint32_t(memMan.CreateAllocation(allocation, *blocks * blockBytes + extraBytes, kPoolNonLocal, 0, 1, 0));
}

uint8_t CIL2DecodeDevice::mapSurfaceEntry(RM_RESOURCE_V7Q* resource, uint8_t entry) {
    const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, entry & 0x7F);
    // A surface without an index maps to 0x7F, which no record holds.
    const uint8_t index = info == nullptr || info->surfaceIndex < 0 ? 0x7F : uint8_t(info->surfaceIndex & 0x7F);
    return uint8_t((entry & 0x80) | index);
}

bool CIL2DecodeDevice::pictureParametersShort(const void* data, uint32_t recordBytes) const {
    const DecodeBufferSlot& pfmt = bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST];
    if (data != nullptr && pfmt.size >= recordBytes) return false;
    vpmi9_DebugPrintf("Picture parameter %s value :%d is out of range, it should be in the range < %d\n",
                      "PictureParametersSize", int32_t(pfmt.size), int32_t(recordBytes));
    return true;
}

uint8_t* CIL2DecodeDevice::copyPictureParameters(uint8_t** buffer, const void* data, uint32_t length,
                                                 uint32_t recordBytes) {
    const uint32_t bytes = length < recordBytes ? recordBytes : length;
    auto* copy = static_cast<uint8_t*>(realloc(*buffer, bytes));
    if (copy == nullptr) return nullptr;
    *buffer = copy;
    memset(copy, 0, bytes);
    memcpy(copy, data, length);
    return copy;
}

VpmPictureLimits CIL2DecodeDevice::pictureLimits() const {
    VpmPictureLimits limits{};
    limits.deviceWidth = width;
    limits.deviceHeight = height;
    if (renderTarget && renderTarget->pSubResourceInfo) {
        limits.targetWidth = renderTarget->pSubResourceInfo[0].Width;
        limits.targetHeight = renderTarget->pSubResourceInfo[0].Height;
    }
    limits.targetSubResources = renderTarget ? renderTarget->SubResourceCount : 0;
    limits.forwardSubResources = referenceSurfaces[0] ? referenceSurfaces[0]->SubResourceCount : 0;
    limits.backwardSubResources = referenceSurfaces[1] ? referenceSurfaces[1]->SubResourceCount : 0;
    limits.scriptDriven = ScriptDriven != 0;
    return limits;
}

uint32_t CIL2DecodeDevice::reportReject(const VpmParameterReject& reject) {
    if (!reject.rejected) return 0;
    char text[VPM_DEBUG_PRINT_BYTES];
    vpmi9_FormatParameterReject(reject, text, sizeof text);
    vpmi9_DebugPrintf("%s", text);
    return 1;
}

const void* CIL2DecodeDevice::translateDxvaIndexes(uint8_t** buffer, const void* data, uint32_t length,
                                                   uint32_t recordBytes, bool deblocked) {
    if (data == nullptr) return data;
    uint8_t* copy = copyPictureParameters(buffer, data, length, recordBytes);
    if (copy == nullptr) return data;
    uint16_t index[4];  // decoded, deblocked, forward, backward
    memcpy(index, copy, sizeof index);
    auto surfaceIndex = [](RM_RESOURCE_V7Q* resource, uint16_t i) -> uint16_t {
        const VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, i);
        return info == nullptr ? i : uint16_t(info->surfaceIndex);
    };
    index[0] = surfaceIndex(renderTarget, index[0]);
    if (deblocked) index[1] = surfaceIndex(renderTarget, index[1]);
    if (index[3] != 0xFFFF) index[3] = surfaceIndex(referenceSurfaces[1], index[3]);
    if (index[2] != 0xFFFF) index[2] = surfaceIndex(referenceSurfaces[0], index[2]);
    memcpy(copy, index, sizeof index);
    return copy;
}

void CIL2DecodeDevice::releaseAllocation(MM_ALLOCATION_V7Q* allocation) {
    if (allocation->hAllocation) memMan.DestroyAllocation(allocation);
}

uint32_t CIL2DecodeDevice::destroyBase() {
    if (destroyed_) return 0;
    destroyed_ = true;
    if (!created_) return 0;
    if (testPath.KickOffDelayFile) {
        fclose(testPath.KickOffDelayFile);
        testPath.KickOffDelayFile = nullptr;
    }
    flushDiagnostics();
    osFreeMem(commandRecord);
    commandRecord = nullptr;
    if (coreIndexHeld_) ResetVideoCoreIndex();
    if (sequenceIndexHeld_) ResetSequenceIndex();
    if (countedEncoder_) {
        countedEncoder_ = false;
        const uint32_t encoders = encoderCount.fetch_sub(1) - 1;
        vpmi9_DebugPrintf("Destroy encoder DeviceType = %d, exist encoder num %d\r\n", deviceType, encoders);
    }
    vpmi9_BciDumpDelete(bciDump);
    bciDump = nullptr;
    if (memManUp_) {
        vpmi9_ScriptJobRelease(this);
        for (VPM_FRAME_SLOT& slot : frameSlots) {
            for (MM_ALLOCATION_V7Q* a : {&slot.perfFrontEnd, &slot.perfBackEnd, &slot.bandwidthFrontEnd,
                                         &slot.bandwidthBackEnd, &slot.signature, &slot.bits, &slot.bitstreamSize})
                releaseAllocation(a);
            if (slot.encodeSource) {
                vpmDestroyResource_v7q(server, slot.encodeSource);
                osFreeMem(slot.encodeSource);
                slot.encodeSource = nullptr;
            }
        }
        for (MM_ALLOCATION_V7Q* a : {&contextAllocation, &secondaryAllocation, &tableAllocation, &timeStampAllocation,
                                     &workAllocation, &engineAllocation, &statusAllocation, &vcpHangAllocation})
            releaseAllocation(a);
        for (MM_ALLOCATION_V7Q& a : signatureAllocations) releaseAllocation(&a);
        ReleaseBitsResources();
        memMan.Destroy();
        memManUp_ = false;
    }
    if (statisticsHandle) UpdateFrameStatistics(VPM_STATISTICS_DESTROY);
    osFreeMem(dumpInfo);
    dumpInfo = nullptr;
    free(vcpDebugIndex);
    free(vcpDebugData);
    vcpDebugIndex = vcpDebugData = nullptr;
    for (uint32_t*& map : psnrMaps) {
        free(map);
        map = nullptr;
    }
    return 0;
}

uint32_t CIL2DecodeDevice::Destroy() { return destroyBase(); }

void CIL2DecodeDevice::flushDiagnostics() {
    if (diagnosticsFlushed_ || !created_ || !server) return;
    diagnosticsFlushed_ = true;
    vpmi9_DumpMbPerfCounters(this, 1);
    vpmi9_WritePerformanceFiles(this, 1);
    vpmi9_WriteFinalPerformance(this);
}

uint32_t CIL2DecodeDevice::SetRenderTarget(VPM_SET_TARGET_ARG* arg) {
    if (!arg) return CORE_ERR_REFUSED;
    const uint32_t code = arg->code;
    const uint32_t role = (code >> 24) & 0x38;
    const uint32_t sub = code & 0xffff;
    RM_RESOURCE_V7Q* resource = nullptr;
    VPM_RESOURCE_V7Q* video = nullptr;
    if ((code >> 30) == 1 || server->apiKind == 0xA0000) {
        resource = reinterpret_cast<RM_RESOURCE_V7Q*>(arg->resource);
    } else {
        video = arg->resource;
        resource = video ? &video->rm : nullptr;
    }
    switch (role) {
    case VPM_TARGET_REFERENCE: {
        const uint32_t n = (code >> 16) & 0x7ff;
        if (n >= VPM_REFERENCES) return CORE_ERR_REFUSED;
        referenceSurfaces[n] = resource;
        referenceIndices[n] = sub;
        return 0;
    }
    case VPM_TARGET_OUTPUT_INDEX: outputIndex = sub; return 0;
    case VPM_TARGET_OUTPUT:
        outputTarget = resource;
        vpmi9_LogResourceUse(server, resource, "outputTarget", __FILE__, __LINE__);
        return 0;
    default: break;
    }
    if (!resource || sub >= resource->SubResourceCount) {
        vpmi9_DebugPrintf("DecodeDevice SetRenderTarget: Invalid SubResourceIndex=%d!\r\n", sub);
        return CORE_ERR_REFUSED;
    }
    renderTarget = resource;
    renderTargetIndex = sub;
    vpmi9_LogResourceUse(server, resource, "renderTarget", __FILE__, __LINE__);
    for (uint32_t i = 0; i < VPM_REFERENCES; ++i) referenceSurfaces[i] = resource;
    for (uint32_t i = 5; i <= 12; ++i) referenceIndices[i] = i - 5;
    if (VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, sub)) {
        info->owner = this;
        if (role == VPM_TARGET_INDEXED) {
            info->surfaceIndex = int32_t((code >> 16) & 0x7ff);
        } else if (info->surfaceIndex == -1) {
            info->surfaceIndex = int32_t(nextSurfaceIndex++);
        }
        if (uint32_t(info->surfaceIndex) >= renderTargetCount) {
            vpmi9_DebugPrintf("DecodeDevice SetRenderTarget: surface index exceeds rt resource count!\r\n");
            return CORE_ERR_REFUSED;
        }
    }
    if (bciDump) bciDump->fileIndex = int32_t(frameCount);
    return 0;
}

uint32_t CIL2DecodeDevice::BeginFrame(VPM_DECODE_FRAME_ARG*) {
    receivedBufferMask = 0;
    pictureParametersSeen = 0;
    return 0;
}

uint32_t CIL2DecodeDevice::EndFrame(VPM_DECODE_FRAME_ARG* arg) { return BeginFrame(arg); }

uint32_t CIL2DecodeDevice::Reserved7() { return 0; }
uint32_t CIL2DecodeDevice::Slot11(void*, uint32_t) { return 0; }

uint32_t CIL2DecodeDevice::DecodeVLD() {
    vpmi9_DebugPrintf("DecodeVLD is not implemented\n");
    return 0;
}

uint32_t CIL2DecodeDevice::DecodeIDCTMC() {
    vpmi9_DebugPrintf("DecodeIDCTMC is not implemented\n");
    return 0;
}

uint32_t CIL2DecodeDevice::GetPictureCodingType(const uint8_t* p) {
    if (!p) return 0;
    if (p[19]) return 2;
    uint16_t backward = 0;
    memcpy(&backward, p + 6, sizeof backward);
    return backward != 0xffff ? 1 : 0;
}

uint32_t CIL2DecodeDevice::EstimateDecodeTime(uint32_t, uint32_t, uint32_t) { return VPM_DEFAULT_DECODE_TIME; }

uint32_t CIL2DecodeDevice::CheckBufferSet(uint32_t mask) { return mask & vpmBufferBit(VPM_BUFFER_PFMT); }

uint32_t CIL2DecodeDevice::CheckPictureParameters(const void*) { return 0; }

const void* CIL2DecodeDevice::TranslatePictureParameters(const void* data, uint32_t) { return data; }

uint32_t CIL2DecodeDevice::ReferenceDecode() {
    vpmi9_DebugPrintf("it doesn't support Reference decode");
    return 0;
}

const char* CIL2DecodeDevice::GetModeName() { return ""; }

const char* vpmBufferTypeName(uint32_t type) {
    static constexpr const char* kNames[VPM_DECODE_BUFFER_TYPES] = {"unexpected", "PFMT", "MCTL", "IDCT", "LTBL",
                                                                    "IVQM",       "SLCT", "BITS", "MTVT", "RC"};
    return type >= VPM_BUFFER_FIRST && type - VPM_BUFFER_FIRST < VPM_DECODE_BUFFER_TYPES
               ? kNames[type - VPM_BUFFER_FIRST]
               : "unexpected";
}
