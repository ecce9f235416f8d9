// One picture through the decode-device base: the buffers of the picture
// into the buffer table, the buffer-set and picture-parameter checks, and
// the dispatch to the codec routine of the device type; then the frame
// bookkeeping (statistics, frame counter, frame slot).
#include <sys/time.h>
#include <unistd.h>

#include <cstring>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"
#include "core/services/reg_registry.h"

namespace {

constexpr uint32_t kIdct = vpmBufferBit(VPM_BUFFER_IDCT);
constexpr uint32_t kBits = vpmBufferBit(VPM_BUFFER_BITS);

enum class Route { IdctMc, Vld, Encode, ScriptVp8Encode, ScriptVldCompare, ScriptType30, ScriptH263Encode, None };

struct DispatchRow {
    uint32_t type;
    Route route;
};
constexpr DispatchRow kDispatch[] = {
    {1, Route::IdctMc},
    {2, Route::IdctMc},
    {4, Route::IdctMc},
    {5, Route::IdctMc},
    {6, Route::IdctMc},
    {7, Route::IdctMc},
    {3, Route::Vld},
    {8, Route::Vld},
    {13, Route::Vld},
    {14, Route::Vld},
    {17, Route::Vld},
    {20, Route::Vld},
    {22, Route::Vld},
    {29, Route::Vld},
    {33, Route::Vld},
    {34, Route::Vld},
    {35, Route::Vld},
    {36, Route::Vld},
    {39, Route::Vld},
    {40, Route::Vld},
    {41, Route::Vld},
    {45, Route::Vld},
    {48, Route::Vld},
    {23, Route::Encode},
    {38, Route::Encode},
    {42, Route::Encode},
    {24, Route::ScriptVp8Encode},
    {25, Route::ScriptVldCompare},
    {30, Route::ScriptType30},
    {37, Route::ScriptH263Encode},
};

Route routeOf(uint32_t type) {
    for (const DispatchRow& row : kDispatch)
        if (row.type == type) return row.route;
    return Route::None;
}

// The buffer a route needs before anything runs.
uint32_t neededBuffer(Route route) {
    return route == Route::Vld || route == Route::ScriptType30 || route == Route::ScriptVldCompare ? kBits : kIdct;
}

// Types that decode macroblock data the front end prepared: they need the
// picture parameters themselves rather than the codec's buffer-set check.
bool needsPictureParameters(uint32_t type) {
    return type == 1 || type == 2 || (type >= 4 && type <= 7) || type == 40 || type == 41;
}

uint32_t microseconds() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return uint32_t(tv.tv_usec);
}

}  // namespace

uint32_t CIL2DecodeDevice::storeBuffers(const DecodeExecuteArgs* arg) {
    if (!arg->buffers) return CORE_ERR_REFUSED;
    // The picture's parameters come from its first record of them; one not
    // in CPU memory gives none (the checks refuse the picture) rather than
    // leaving the released record of an earlier picture in place.
    for (uint32_t i = 0; i < arg->bufferCount; ++i)
        if (arg->buffers[i].type == VPM_BUFFER_PFMT) {
            pictureParameters = arg->buffers[i].cpu && arg->buffers[i].data
                                    ? static_cast<const uint8_t*>(arg->buffers[i].data) + arg->buffers[i].offset
                                    : nullptr;
            break;
        }
    for (uint32_t i = 0; i < arg->bufferCount; ++i) {
        const DecodeBufferDesc& d = arg->buffers[i];
        if (d.type < VPM_BUFFER_FIRST || d.type - VPM_BUFFER_FIRST >= VPM_DECODE_BUFFER_TYPES) return CORE_ERR_REFUSED;
        DecodeBufferSlot& slot = bufferSlots[d.type - VPM_BUFFER_FIRST];
        if (d.cpu) {
            slot.cpu = d.data;
            slot.resource = nullptr;
        } else {
            RM_RESOURCE_V7Q* resource = ScriptDriven || server->apiKind == 0xA0000
                                            ? static_cast<RM_RESOURCE_V7Q*>(d.data)
                                        : d.data ? &static_cast<VPM_RESOURCE_V7Q*>(d.data)->rm
                                                 : nullptr;
            slot.resource = resource;
            slot.cpu = resource && resource->AllocationCount ? resource->pAllocation[0].pCpuAddress : nullptr;
            if (VPM_SURFACE_INFO* info = vpmSurfaceInfoOf(resource, 0)) info->owner = this;
        }
        slot.offset = d.offset;
        slot.size = d.size;
        receivedBufferMask |= vpmBufferBit(d.type);
        if (d.type == VPM_BUFFER_IDCT && vpmIsEncoderType(deviceType) && slot.resource &&
            ConvertEncodeSource(&slot, pictureParameters) == 1)
            return 1;
        const CIL2_VIDEO_SETTINGS_V7Q& video = server->video;
        if ((server->options.VIDEO_DXVADump & VIDEO_VECTOR_DUMP_ON) &&
            ((frameCount >= video.VectorDumpStartFrame && frameCount <= video.VectorDumpEndFrame) ||
             (video.VectorDumpStartFrame == 0 && video.VectorDumpEndFrame == 0))) {
            // One folder per device, named by the device's address.
            const uint32_t folder = uint32_t(reinterpret_cast<uintptr_t>(this));
            const char* name = d.type == VPM_BUFFER_SLCT && deviceType == 33 ? "HUFT" : vpmBufferTypeName(d.type);
            if (slot.resource && slot.resource->AllocationCount)
                vpmi9_DumpResourceVector(this, &slot.resource->pAllocation[0], d.size, "vector_%0x\\%s_%06u.bin",
                                         folder, name, frameCount);
            else if (slot.cpu)
                vpmi9_DumpBufferVector(this, static_cast<const uint8_t*>(slot.cpu) + d.offset, d.size,
                                       "vector_%0x\\%s_%06u.bin", folder, name, frameCount);
        }
        if (d.type == VPM_BUFFER_PFMT) pictureParametersSeen = 1;
    }
    return 0;
}

void CIL2DecodeDevice::paceKickOff() {
    VPM_TEST_PATH_SETTINGS& t = testPath;
    if (t.TimeMode != 1 && t.TimeMode != 2) return;
    currentKickTime = microseconds();
    if (t.TimeMode == 1) {
        kickDelay = frameCount == 0 ? 0 : currentKickTime - previousKickTime;
        if (t.KickOffDelayFile) fprintf(t.KickOffDelayFile, "%d\n", int32_t(kickDelay));
    } else {
        int delay = 0;
        if (t.KickOffDelayFile && fscanf(t.KickOffDelayFile, "%d", &delay) == 1) kickDelay = uint32_t(delay);
        const int64_t previous = frameCount == 0 ? 0 : previousKickTime;
        // The clock's microsecond part wraps every second, and a recorded
        // delay may already have passed: only a wait still ahead is slept.
        const int64_t wait = previous + int64_t(delay) - int64_t(currentKickTime);
        if (wait > 0) usleep(useconds_t(wait));
    }
    previousKickTime = currentKickTime;
}

uint32_t CIL2DecodeDevice::dispatch() {
    const Route route = routeOf(deviceType);
    if (route == Route::None) return CORE_ERR_REFUSED;
    if (!(receivedBufferMask & neededBuffer(route))) return 0;
    switch (route) {
    case Route::IdctMc: return DecodeIDCTMC();
    case Route::Vld:
        if (scriptMode) {
            if (server->video.VideoDebugFlags & VIDEO_DEBUG_ALLOC_INFO) vpmi9_AllocLogFrameDone(frameCount);
            return 0;
        }
        paceKickOff();
        return DecodeVLD();
    case Route::Encode: frameSlots[frameSlot % VPM_FRAME_SLOTS].outputTarget = outputTarget; return DecodeVLD();
    case Route::ScriptType30: return vpmi9_Type30ScriptDecode(this);
    case Route::ScriptH263Encode: return vpmi9_H263ScriptEncode(this);
    case Route::ScriptVp8Encode: return vpmi9_Vp8ScriptEncode(this);
    case Route::ScriptVldCompare: return vpmi9_VldCompare(this);
    default: return 0;
    }
}

uint32_t CIL2DecodeDevice::DecodeExecute(DecodeExecuteArgs* arg) {
    if (!arg) return CORE_ERR_REFUSED;
    if (server->options.VIDEO_DXVADumpOnPlay) {
        const uint32_t before = server->options.VIDEO_DXVADump;
        osRegQueryAndSet(service, 0, 0, "QVDW_VIDEO_DXVADump", &server->options.VIDEO_DXVADump,
                         sizeof server->options.VIDEO_DXVADump);
        if (!(before & VIDEO_VECTOR_DUMP_ON) && (server->options.VIDEO_DXVADump & VIDEO_VECTOR_DUMP_ON)) frameCount = 0;
    }
    if (arg->bufferCount) {
        if (const uint32_t status = storeBuffers(arg)) return status;
    }

    const uint32_t dumpFlags = server->options.VIDEO_DXVADump;
    if ((dumpFlags & VIDEO_VECTOR_DUMP_ON) && !server->options.VIDEO_DXVADumpOnPlay && !scriptMode &&
        ((dumpFlags == VIDEO_VECTOR_DUMP_ON && (receivedBufferMask & kBits)) || (receivedBufferMask & kIdct))) {
        ++frameCount;
        return 0;
    }

    if (needsPictureParameters(deviceType)) {
        if (!pictureParametersSeen) return CORE_ERR_REFUSED;
    } else if (!CheckBufferSet(receivedBufferMask)) {
        return 0;
    }
    if (CheckPictureParameters(pictureParameters) == 1) return 1;

    if (scriptMode && server->video.VideoCmdFlag && commandRecord)
        vpmi9_SubmitFenceWrite(server, &memMan, commandRecord);

    const uint32_t status = dispatch();

    if (server->video.VideoDebugFlags & VIDEO_DEBUG_ALLOC_INFO) vpmi9_AllocLogFrameDone(frameCount);
    const bool advances = (receivedBufferMask & (kIdct | kBits)) && !scriptMode;
    if (advances) {
        vpmi9_DumpMbPerfCounters(this, 0);
        vpmi9_WritePerformanceFiles(this, 0);
    }
    if (encodePsnr) vpmi9_CalcEncPSNR(this);
    UpdateFrameStatistics(VPM_STATISTICS_PICTURE);
    if (advances) ++frameCount;
    if (!scriptMode) frameSlot = (frameSlot + 1) % VPM_FRAME_SLOTS;
    return status;
}
