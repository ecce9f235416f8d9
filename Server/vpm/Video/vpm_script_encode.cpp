// Steps the register-script jobs share: allocations made on first use, the
// macroblock-control upload, the encoders' register-66 values and the
// submission of a job's record.
#include <array>
#include <cstring>

#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "core/server/server_v7q.h"

namespace {

// One byte per quantiser step 0 to 51.
constexpr uint8_t kQuantiserSteps[52] = {1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,
                                         2,  2,  3,  3,  3,  4,  4,  4,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14,
                                         16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91};

constexpr std::array<uint8_t, VPM_SCRIPT_REGISTER_BLOCK_BYTES> twice() {
    std::array<uint8_t, VPM_SCRIPT_REGISTER_BLOCK_BYTES> out{};
    for (uint32_t i = 0; i < 52; ++i) out[i] = out[52 + i] = kQuantiserSteps[i];
    return out;
}

}  // namespace

const std::array<uint8_t, VPM_SCRIPT_REGISTER_BLOCK_BYTES> kScriptRegisterTemplate = twice();

uint32_t vpmi9_ScriptCreateAllocation(CIL2DecodeDevice* d, MM_ALLOCATION_V7Q* a, uint32_t size, uint32_t pool) {
    if (a->hAllocation) return 0;
    return d->memMan.CreateAllocation(a, size, pool, 1, 0, 0);
}

uint32_t vpmi9_ScriptEncoderResources(CIL2DecodeDevice* d, VPM_SCRIPT_JOB* job, uint32_t outputBytes,
                                      uint32_t programBytes, uint32_t programPool) {
    constexpr uint32_t kPoolScript = 4, kPoolWork = 2;
    uint32_t status = 0;
    auto failed = [&status](uint32_t s) {
        status = s;
        return int32_t(s) < 0;
    };
    if (!d->timeStampAllocation.hAllocation) {
        if (failed(vpmi9_ScriptCreateAllocation(d, &d->timeStampAllocation, VPM_SCRIPT_TIME_STAMP_BYTES, kPoolScript)))
            return status;
        vpmi9_ClearAllocation(d, &d->timeStampAllocation, VPM_SCRIPT_TIME_STAMP_BYTES);
    }
    if (failed(vpmi9_ScriptCreateAllocation(d, &job->descriptor, VPM_SCRIPT_DESCRIPTOR_BYTES, kPoolScript)))
        return status;
    for (MM_ALLOCATION_V7Q& output : job->output)
        if (failed(vpmi9_ScriptCreateAllocation(d, &output, outputBytes, kPoolWork))) return status;
    if (!job->program.hAllocation) {
        if (failed(vpmi9_ScriptCreateAllocation(d, &job->program, programBytes, programPool))) return status;
        vpmi9_ClearAllocation(d, &job->program, programBytes);
    }
    failed(vpmi9_ScriptCreateAllocation(d, &job->listing, VPM_SCRIPT_LISTING_BYTES, kPoolScript));
    return status;
}

void vpmi9_ScriptUploadMacroblocks(CIL2DecodeDevice* d) {
    VPM_SCRIPT_JOB* job = d->scriptJob;
    const DecodeBufferSlot& m = d->bufferSlots[VPM_BUFFER_MCTL - VPM_BUFFER_FIRST];
    // A frame without the buffer copies nothing: the slot still names the
    // memory of an earlier frame's.
    if (!job || !job->macroblockData.hAllocation || !(d->receivedBufferMask & vpmBufferBit(VPM_BUFFER_MCTL)) ||
        !m.cpu || !m.size)
        return;
    // The script's buffer may be larger than the room the engine reads.
    const uint32_t room = job->macroblockData.desc.size;
    vpmi9_UploadToAllocation(d, &job->macroblockData, static_cast<const uint8_t*>(m.cpu) + m.offset,
                             m.size < room ? m.size : room);
}

uint32_t vpmi9_ScriptSubmit(CIL2DecodeDevice* d, VCPCommandRecord* r) {
    ++d->fenceBase;
    if (d->server->video.VideoCmdFlag) return vpmi9_VCPKickoff(d->server, &d->memMan, r);
    return vpmi9_PreSubmitHook(d->server, &d->memMan, r);
}
