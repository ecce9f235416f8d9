// The kickoff: one command record becomes one submission on the video
// engine of the record's core (engine 7 for core 0, engine 8 for core 1),
// written in a fixed order of command groups into one reservation that
// covers the worst case, committed and submitted.
#include <atomic>
#include <cstring>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_hooks.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_dump.h"
#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"

namespace {

constexpr int32_t kFailed = -1;
constexpr uint32_t kSignatureModePending = 2;
constexpr uint32_t kSignaturesWithWait = 0xc00;
constexpr uint32_t kPatchesPerCommand = 8;
constexpr uint32_t kPatchesPerSubmission = 512;
constexpr uint32_t kAllocationsPerSubmission = 64;

// The time stamps of the first submission of the process open the bridge
// capture; later submissions only count on. Displays submit on threads of
// their own, so the first submission is claimed with one exchange: exactly
// one of them begins the capture and waits for it.
std::atomic<bool> firstSubmission{true};

bool present(const MM_ALLOCATION_V7Q* a) { return a && a->hAllocation; }

struct Flags {
    bool encode;
    bool twoUnit;     // the engine runs on units 0 and 1
    bool backEnd;     // the back-end unit is used
    bool fenceWords;  // fence and signal words around the commands
    uint32_t counterMode;
};

Flags flagsOf(const VCPCommandRecord* r) {
    const uint32_t k = r->vcpKind;
    Flags f{};
    f.encode = vcpIsEncode(k);
    f.twoUnit = k == VCP_KIND_H264_ENCODE || k == VCP_KIND_H264 || k == VCP_KIND_H264_MARKED || k == VCP_KIND_HEVC;
    f.backEnd = f.twoUnit || k == VCP_KIND_HEVC_ENCODE;
    f.fenceWords = !f.encode && r->syncMode != VCP_SYNC_NO_ALLOCATION && r->syncMode != VCP_SYNC_NO_FENCE_WORDS;
    f.counterMode = f.backEnd ? r->encodeTwoUnit : 0;
    return f;
}

// The kickoff's writing state.
struct Writer {
    CIL2Server_v7q* server;
    VPM9_MemMan_v7q* memMan;
    VCPCommandRecord* r;
    Flags f;
    uint32_t* cursor;

    void signal(uint32_t unit, uint32_t value) {
        vpmi9_EmitSemaphoreSignal(nullptr, &cursor, r->queueIds[unit], value, unit);
    }
    // A signal and a wait of one value on one unit-0 slot.
    void signalAndWait(uint32_t slot, uint32_t value) {
        vpmi9_EmitSemaphoreSignal(nullptr, &cursor, slot, value, 0);
        vpmi9_EmitSemaphoreWait(server, &cursor, slot, value, 1);
    }
    int32_t counters(MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t channel, uint32_t words, uint32_t unit) {
        return vpmi9_EmitChannelSignature(r, memMan, a, offset, VCP_USAGE_COUNTERS, &cursor, channel, words, unit);
    }
    bool frontParts() const { return !f.encode && f.fenceWords; }
    bool backParts() const { return f.fenceWords || f.encode; }
    uint32_t fence() const { return r->fenceBase & 0xffff; }

    void vcpCounters(bool post) {
        if (frontParts()) {
            counters(r->perfFrontEndAllocation, post ? 52 : 0, 18, 4, 0);
            signal(0, fence());
        }
        if (backParts()) {
            const bool mode = f.encode && f.counterMode;
            counters(r->perfBackEndAllocation, mode ? (post ? 936 : 624) : (post ? 312 : 0), 18, 7, 1);
            signal(1, fence());
        }
    }
    void mbCounters(bool post) {
        if (frontParts()) {
            counters(r->perfFrontEndAllocation, post ? 68 : 16, 31, 9, 0);
            signal(0, fence());
        }
        if (backParts()) {
            const uint32_t back = f.counterMode ? (post ? 964 : 652) : (post ? 340 : 28);
            counters(r->perfBackEndAllocation, back, 51, 40, 1);
            signal(1, fence());
            if (f.encode) {
                counters(r->perfBackEndAllocation, back + 160, 93, 31, 1);
                signal(1, fence());
            }
        }
    }
    void bandwidthCounters(bool post) {
        if (frontParts()) {
            counters(r->bandwidthFrontEndAllocation, post ? 28 : 0, 26, 5, 0);
            counters(r->bandwidthFrontEndAllocation, post ? 48 : 20, 40, 2, 0);
            signal(0, fence());
        }
        if (backParts()) {
            const bool mode = f.encode && f.counterMode;
            const uint32_t offset = mode ? (post ? 84 : 56) : (post ? 28 : 0);
            counters(r->bandwidthBackEndAllocation, offset, 46, 5, 1);
            counters(r->bandwidthBackEndAllocation, offset + 20, 91, 2, 1);
            signal(1, fence());
        }
    }
    void counterGroups(bool post) {
        const CIL2_VIDEO_SETTINGS_V7Q& v = server->video;
        if (server->options.VIDEO_EnableVcpPerfDump) vcpCounters(post);
        if (v.MbPerfDump && f.twoUnit) mbCounters(post);
        if (v.VcpBandwidthDump && f.backEnd) bandwidthCounters(post);
    }

    // Whether command i gets its own register 7, slice fetch and engine start.
    bool selected(uint32_t i) const {
        if (i + 1 == r->commandCount) return true;
        if (!vcpIsDecode(r->vcpKind)) return true;
        if (r->groupFlags & VCP_GROUP_LAST_ONLY) return false;
        return !((r->groupFlags & VCP_GROUP_FENCED) && r->fenceBase == 0);
    }

    // Writes command i; s is carried from routine to routine as the engine
    // sees it, failed remembers any failure for the kickoff's answer.
    int32_t command(uint32_t i, int32_t s, bool* failed) {
        const bool decode = vcpIsDecode(r->vcpKind);
        const uint32_t engine = vcpEngineOfCore(r->videoCoreIndex == 1 ? 1 : 0);
        const uint32_t first = i == 0;
        MM_ALLOCATION_V7Q* work = present(r->workAllocation) ? r->workAllocation : nullptr;
        const bool workRegister = work && (work->desc.size & ~31u) != 0;
        for (uint32_t unit = decode ? 0 : 1; unit < 2; ++unit) {
            uint32_t* at = cursor;
            vpmi9_EmitRegisterBlock(r, &cursor, unit, 7, 1, &first);
            if (workRegister) memMan->AddAllocation(at, work, VCP_USAGE_WORK, 1, unit, 1, engine);
        }
        const bool simulator = pfnCModelFlushEngine != nullptr;
        if (r->vcpKind == VCP_KIND_H264_ENCODE && server->video.MbPerfDump && r->syncMode != VCP_SYNC_NO_ALLOCATION &&
            present(r->auxAllocation2) && r->commandCount - i > 1 && present(r->parameterAllocation)) {
            void* cpu = nullptr;
            memMan->GetBuffer(r->parameterAllocation, &cpu, 1, 0, 0);
            if (cpu) {
                uint32_t word = 0;
                const uint64_t at = uint64_t(r->commandParameterOffset[i]) + 20;
                if (at + 4 <= r->parameterAllocation->desc.size)
                    memcpy(&word, static_cast<const uint8_t*>(cpu) + at, sizeof word);
                memMan->ReleaseBuffer(r->parameterAllocation);
                const uint32_t value = (word - 32) / 2 * 32;
                vpmi9_EmitRegisterBlock(r, &cursor, 1, 59, 1, &value);
            }
        }
        if (i == 0) {
            if (simulator)
                s = 0;
            else
                vpmi9_EmitSignalSync(r, &cursor, 0, 1, f.fenceWords, f.encode);
        }
        if (r->commandSize[i] && decode) {
            if (simulator) s = 0;
            if (vpmi9_EmitSliceFetch(server, &cursor, memMan, r, i) < 0) s = kFailed;
        }
        if (s >= 0) s = vpmi9_EmitEngineStart(server, memMan, r, &cursor, i, f.fenceWords, f.encode);
        if (s < 0) *failed = true;
        uint32_t timeout = r->commandTimeout[i];
        if (server->adapterWord == 1) timeout *= 10;
        const uint32_t timeoutFlag = server->video.VideoKickFlag & 1;
        vpmi9_EmitTimeoutSync(r, &cursor, timeoutFlag, timeout, f.fenceWords, f.encode);
        if (r->endSyncWords[0] || r->endSyncWords[1] || r->endSyncWords[2])
            s = vpmi9_EmitEndSync(r, &cursor, r->endSyncWords[0], 0, f.fenceWords, f.encode);
        vpmi9_EmitTimeoutSync(r, &cursor, timeoutFlag, timeout, f.fenceWords, f.encode);
        if (f.fenceWords || f.encode)
            vpmi9_EmitSemaphoreSignal(nullptr, &cursor, r->vcpKind == VCP_KIND_VC1 ? r->queueIds[0] : r->queueIds[1], 0,
                                      1);
        if (f.fenceWords) vpmi9_EmitSemaphoreSignal(nullptr, &cursor, r->queueIds[0], 0, 0);
        if (i + 1 == r->commandCount && r->vcpKind == VCP_KIND_VC1) signalAndWait(r->queueIds[1], fence());
        return s;
    }
};

// Selects the core's engine and reserves a kickoff's words there; the
// write position, or null when no space was had.
uint32_t* reserveKickoff(__ServiceRec* service, uint32_t core, const VCPCommandRecord* r) {
    cmSetGPUSelection(service, vcpSelectionOfCore(core));
    uint32_t* start = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = vcpKickoffDwords(r->commandCount);
    // Every command registers a handful of addresses; a list that filled up
    // halfway would leave addresses unpatched.
    space.patchEntries = r->commandCount * kPatchesPerCommand + kPatchesPerSubmission;
    space.kernelEntries = kAllocationsPerSubmission;
    space.writePos = &start;
    if (coreFailed(cmGetSpace(service, &space))) return nullptr;
    return start;
}

}  // namespace

uint32_t vpmi9_VCPKickoff(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* record) {
    return vpm9_VCPKickoff_v7q(server, memMan, record);
}

uint32_t vpm9_VCPKickoff_v7q(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VCPCommandRecord* r) {
    if (!server || !memMan || !r || r->commandCount > VCP_MAX_COMMANDS) return CORE_ERR_REFUSED;
    __ServiceRec* service = server->pService;
    const Flags f = flagsOf(r);
    vpm9_FlushAndWaitIdle(server, 0);

    CIL2_VIDEO_SETTINGS_V7Q& video = server->video;
    const bool timeStamps = video.VideoTimeStampFlag != 0;
    MM_ALLOCATION_V7Q* stamps = present(r->timeStampAllocation) ? r->timeStampAllocation : nullptr;

    // The begin writes on the caller's engine through space of its own, so
    // it comes before the video engine's reservation (a reservation handed
    // back empty would still send the buffer it opened). It claims the
    // first submission for good: a submission that then gets no space does
    // not give the claim back, or the next one would begin the capture a
    // second time.
    const bool first = timeStamps && firstSubmission.exchange(false);
    if (timeStamps) {
        ++r->timeStampIndex;
        if (first) hwmBeginTimeStamp_v7q_video(server, 0, 0, nullptr, r->timeStampIndex, stamps, VCP_TIME_STAMP_SLOT);
    }

    const uint32_t core = r->videoCoreIndex == 1 ? 1 : 0;
    const uint32_t engine = vcpEngineOfCore(core);
    const uint32_t selection = cmGetGPUSelection(service);
    uint32_t* start = reserveKickoff(service, core, r);
    if (!start) {
        cmSetGPUSelection(service, selection);
        return CORE_ERR_FAILED;
    }
    Writer w{server, memMan, r, f, start};

    if (first) {
        // Only a begin that took its capture item wrote the fence: waiting
        // for one never written would never end.
        if (server->counters.captureValid)
            vpmi9_WaitFenceValue(server, memMan, nullptr, VCP_TIME_STAMP_SLOT, r->timeStampIndex, stamps);
    }
    memMan->EmitAddressWrites(&w.cursor, engine, f.encode);
    w.counterGroups(false);

    int32_t s = 0;
    if (f.fenceWords) {
        s = vpmi9_EmitIndirectCall(r, server, &w.cursor);
        if (s >= 0) s = vpmi9_EmitFrameRegisters(server, memMan, r, &w.cursor, f.fenceWords, f.encode);
    } else {
        s = vpmi9_EmitFrameRegisters(server, memMan, r, &w.cursor, f.fenceWords, f.encode);
    }
    // A failure anywhere stays a failure of the submission.
    bool failed = s < 0;
    for (uint32_t i = 0; i < r->commandCount; ++i) {
        if (!w.selected(i)) continue;
        s = w.command(i, s, &failed);
    }
    w.counterGroups(true);

    if (s >= 0) s = vpmi9_EmitEndSync(r, &w.cursor, 0, 1, f.fenceWords, f.encode);
    if (s >= 0) s = vpmi9_EmitFlushRequests(r, &w.cursor, f.fenceWords || f.encode);
    failed = failed || s < 0;

    if (timeStamps) {
        ++r->timeStampIndex;
        if (r->timeStampEnable)
            vpmi9_EmitFenceWrite(server, memMan, &w.cursor, VCP_TIME_STAMP_SLOT, r->timeStampIndex, stamps, 1);
    }
    if (s >= 0 && (video.CompareSignature || video.DumpSignature) && present(r->signatureAllocation)) {
        if (vpmi9_EmitChannelSignatures(server, memMan, r, &w.cursor, f.fenceWords, f.encode) < 0) failed = true;
        if ((video.VideoSigsQueried & kSignaturesWithWait) && f.fenceWords)
            w.signalAndWait(r->queueIds[0], (r->fenceBase + 1) & 0xffff);
    }

    if (present(r->syncAllocation)) {
        if (vpmAllocationNeedSync(r->syncAllocation)) {
            vpmWaitAllocationAccessFinished(server, r->syncAllocation, r->syncAccess);
            vpmInsertAllocationAccessFinishedPoint(server, &w.cursor, r->queueIds[3], r->syncAllocation, r->syncAccess);
        }
    } else if (r->syncMode != VCP_SYNC_NO_ALLOCATION && r->vcpKind != VCP_KIND_H264_SECOND_PATH) {
        vpmi9_DebugPrintf("Sync allocation is not set\n");
        // Nothing of this submission stays in the buffer or its lists.
        CM_SAVED_PATCH* none = nullptr;
        cmSavePatchList(service, engine, &none, 0);
        const CMARG_RELEASESPACE release{engine, 0};
        cmReleaseSpace(service, &release);
        cmSetGPUSelection(service, selection);
        return CORE_ERR_FAILED;
    }

    if (video.VideoDebugFlags & VIDEO_DEBUG_BCI_BUF) vpmi9_DumpCommandBuffer(w.cursor, start, r->dumpIndex);
    if (video.SignatureMode == kSignatureModePending) video.SignaturePending = 1;

    const CMARG_RELEASESPACE release{engine, w.cursor - start};
    cmReleaseSpace(service, &release);
    hwmWaitChipIdle_v7q(server, 0);
    cmSetGPUSelection(service, selection);

    if (timeStamps && r->timeStampEnable) {
        hwmEndTimeStamp_v7q_video(server, nullptr, r->timeStampIndex, stamps, VCP_TIME_STAMP_SLOT);
        hwmDumpTimeStampList_v7q_video(server);
    }
    return failed ? CORE_ERR_FAILED : 0;
}
