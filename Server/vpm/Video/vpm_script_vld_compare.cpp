// The VLD compare of the register-script test path (device type 25): one
// engine job whose program, input and expected output come in the frame's
// buffers; the job's output is compared with the expectation, and the
// result kept, reported to a simulator host and, on a match, written out.
#include <atomic>
#include <cstring>

#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/Video/vpm_vp8_tables.h"
#include "core/server/server_v7q.h"
#include "core/services/options_registry.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kPoolScript = 4;
constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
// The engine's program is not carried: one cleared unit of room.
constexpr uint32_t kProgramRoom = 256;
constexpr uint32_t kProgramBytes = 0;
constexpr uint32_t kAreaState = 0, kAreaFence = 30, kAreaTotal = 32;
constexpr uint32_t kTemporaries = 5;
constexpr uint32_t kRangeTableBytes = 1024;

// The control block (slice-control bytes).
struct Control {
    uint8_t kind;         // vcpKind of the job
    uint8_t bitstreamIs;  // 1: the bitstream's size is the command size
    uint8_t sharedWork;   // the shared work buffer and fence words
    uint8_t signatures;   // capture signatures
};

// Temporaries: the context, the macroblock control, the bitstream, the
// descriptor and the secondary context.
enum : uint32_t { kContext = 0, kMacroblocks = 1, kBitstream = 2, kDescriptor = 3, kSecondary = 4 };

struct Buffer {
    const uint8_t* data;
    uint32_t size, offset;
};
Buffer bufferOf(const CIL2DecodeDevice* d, uint32_t type) {
    const DecodeBufferSlot& s = d->bufferSlots[type - VPM_BUFFER_FIRST];
    if (!(d->receivedBufferMask & vpmBufferBit(type)) || !s.cpu) return {nullptr, 0, s.offset};
    return {static_cast<const uint8_t*>(s.cpu) + s.offset, s.size, s.offset};
}

// Tells a simulator host the result: 1 match, 2 mismatch. A hook no host
// filled is a host that does not answer.
void reportToHost(bool match) {
    if (!pfnGetCModelInfo) return;
    CMODEL_INFO_QUERY query{};
    strncpy(query.name, "DWORD_VLD_COMPARE_RESULT", sizeof query.name - 1);
    if (pfnGetCModelInfo(&query) && query.result)
        *static_cast<uint32_t*>(const_cast<void*>(query.result)) = match ? 1 : 2;
}

// The matching output, kept as a golden file: only while the signature dump
// ("QV_Video_Dump_Signature") is asked for, under the dump root (never in
// the client's working folder).
void writeResult(const CIL2DecodeDevice* d, const uint8_t* output, uint32_t length) {
    if (!d->server || !d->server->video.DumpSignature) return;
    const char* path = vpmi9_DumpPath("VldCompare/result.bin");
    if (vpmi9_WriteWholeFile(path, output, length) != 0) {
        static std::atomic<bool> reported{false};
        vpmi9_ReportDumpFailureOnce(&reported, "Can't write VLD compare result %s\n", path);
    }
}

}  // namespace

uint32_t vpmi9_VldCompare(CIL2DecodeDevice* d) {
    const Buffer control = bufferOf(d, VPM_BUFFER_SLCT);
    const Buffer expected = bufferOf(d, VPM_BUFFER_PFMT);
    const Buffer bits = bufferOf(d, VPM_BUFFER_BITS);
    const Buffer macroblocks = bufferOf(d, VPM_BUFFER_MCTL);
    const uint32_t programOffset = d->bufferSlots[VPM_BUFFER_IDCT - VPM_BUFFER_FIRST].offset;
    // What the script hands in is checked before it sizes or addresses anything.
    const uint64_t outputBytes = uint64_t(expected.size) * 10 + VPM_VLD_COMPARE_TEMPORARY_BYTES;
    if (!control.data || control.size < sizeof(Control) || outputBytes > 0xFFFFFFFFu ||
        programOffset >= VPM_VLD_COMPARE_TEMPORARY_BYTES || (expected.size && !expected.data)) {
        vpmi9_DebugPrintf("VldCompare: no control block, or an expected output or offset past the job's room\n");
        return 0x80000003;
    }
    Control c;
    memcpy(&c, control.data, sizeof c);
    VPM_SCRIPT_JOB* job = vpmi9_ScriptJob(d);
    if (!job) return 0x80000002;
    VPM9_MemMan_v7q& mm = d->memMan;
    const uint32_t L = expected.size;

    // 1. What is missing: the tables, the program, the work buffer; the
    // temporaries and the output are this call's own.
    uint32_t status = 0;
    MM_ALLOCATION_V7Q temporaries[kTemporaries] = {};
    MM_ALLOCATION_V7Q output = {};
    auto release = [&] {
        for (MM_ALLOCATION_V7Q& t : temporaries)
            if (t.hAllocation) mm.DestroyAllocation(&t);
        if (output.hAllocation) mm.DestroyAllocation(&output);
    };
    auto failed = [&status](uint32_t s) {
        status = s;
        return int32_t(s) < 0;
    };
    bool made = true;
    if (!job->tables.hAllocation) {
        made = !failed(vpmi9_ScriptCreateAllocation(d, &job->tables, kVp8EngineTableRoom, kPoolScript));
        if (made) {
            uint8_t tables[kVp8EngineTableBytes];
            vpmVp8WriteEngineTables(tables);
            vpmi9_UploadToAllocation(d, &job->tables, tables, sizeof tables);
        }
    }
    if (made && !job->program.hAllocation) {
        made = !failed(vpmi9_ScriptCreateAllocation(d, &job->program, kProgramRoom, kPoolScript));
        if (made) vpmi9_ClearAllocation(d, &job->program, kProgramRoom);
    }
    for (MM_ALLOCATION_V7Q& t : temporaries)
        if (made) made = !failed(vpmi9_ScriptCreateAllocation(d, &t, VPM_VLD_COMPARE_TEMPORARY_BYTES, kPoolScript));
    if (made) {
        made = !failed(vpmi9_ScriptCreateAllocation(d, &output, uint32_t(outputBytes), kPoolScript));
        if (made) vpmi9_ClearAllocation(d, &output, uint32_t(outputBytes));
    }
    if (made && !d->workAllocation.hAllocation) {
        mm.SetBufferLayout(kAreaState, 4096, 32, 1);
        if (c.sharedWork) mm.SetBufferLayout(kAreaFence, 16, 32, 1);
        made = !failed(vpmi9_ScriptCreateAllocation(d, &d->workAllocation, mm.SetBufferLayout(kAreaTotal, 32, 32, 1),
                                                    kPoolScript));
    }
    // The fence the job's submission writes lives in the time stamps.
    if (made && !d->timeStampAllocation.hAllocation) {
        made =
            !failed(vpmi9_ScriptCreateAllocation(d, &d->timeStampAllocation, VPM_SCRIPT_TIME_STAMP_BYTES, kPoolScript));
        if (made) vpmi9_ClearAllocation(d, &d->timeStampAllocation, VPM_SCRIPT_TIME_STAMP_BYTES);
    }
    if (made && (d->server->options.VideoMEMRANGECHECK & 1)) {
        made = !failed(vpmi9_ScriptCreateAllocation(d, &d->tableAllocation, kRangeTableBytes, kPoolScript));
        const uint32_t bounds[2] = {0, 0xFFFFFFFF};
        if (made) vpmi9_UploadToAllocation(d, &d->tableAllocation, bounds, sizeof bounds);
    }
    if (!made) {
        release();
        return status;
    }
    // The copies hold no more than their temporaries.
    const auto bounded = [](uint32_t n) {
        return n < VPM_VLD_COMPARE_TEMPORARY_BYTES ? n : VPM_VLD_COMPARE_TEMPORARY_BYTES;
    };
    if (macroblocks.data)
        vpmi9_UploadToAllocation(d, &temporaries[kMacroblocks], macroblocks.data, bounded(macroblocks.size));
    if (bits.data) vpmi9_UploadToAllocation(d, &temporaries[kBitstream], bits.data, bounded(bits.size));

    // 2. The job descriptor.
    MM_ALLOCATION_V7Q* descriptor = &temporaries[kDescriptor];
    void* cpu = nullptr;
    mm.GetBuffer(descriptor, &cpu, 0, 0, 0);
    if (cpu) {
        auto* w = static_cast<uint32_t*>(cpu);
        mm.WriteAddressPair(w, 0, descriptor, 0, &temporaries[kMacroblocks], kUsage, 0, programOffset, 0,
                            &temporaries[kBitstream], kUsage, 0, 0);
        w[4] = bounded(bits.size) << 8;
        mm.WriteAddressPair(w, 0, descriptor, 6, &output, kUsage, 1, 0, 0, nullptr, 0, 0, 0);
        w[8] = kProgramBytes << 16;
        mm.WriteAddressPair(w, 0, descriptor, 10, &job->program, kUsage, 0, 0, 0, &job->tables, kUsage, 0, 0);
        // 3. The external assembler is not carried: the program stays as given.
        mm.ReleaseBuffer(descriptor);
    }

    // 4-5. The record.
    VCPCommandRecord* r = d->commandRecord;
    memset(r, 0, sizeof *r);
    if (c.sharedWork) d->GetSharedWorkBuffer(d->server, &r->sharedWorkBuffer, &r->sharedWorkBufferBytes);
    r->contextAllocation = &temporaries[kContext];
    r->secondaryAllocation = &temporaries[kSecondary];
    r->bitstreamAllocation = &temporaries[kBitstream];
    r->parameterAllocation = descriptor;
    r->timeStampAllocation = &d->timeStampAllocation;
    r->signatureAllocation = &d->workAllocation;
    r->workAllocation = &d->workAllocation;
    r->renderTargetAllocation = &output;
    // The kickoff orders the job after earlier users of what it writes.
    r->syncAllocation = &output;
    r->syncAccess = 2;
    r->commandCount = 1;
    r->commandOffset[0] = 0;
    // The engine reads no more than the temporary holds: a bitstream cut in
    // the copy is fetched cut.
    r->commandSize[0] = c.bitstreamIs == 1 && bits.data && bits.size && bits.data[0] < 0x80 ? bounded(bits.size) : 0;
    r->commandParameterOffset[0] = 0;
    r->pictureStructureKind = 2;
    r->endSyncWords[0] = r->endSyncWords[1] = r->endSyncWords[2] = 1;
    r->codecWord1[0] = 1;
    r->fenceBase = d->fenceBase;
    r->targetSurfaceBytes = L;
    r->vcpKind = c.kind;
    r->syncMode = c.sharedWork ? 0u : uint32_t(VCP_SYNC_NO_FENCE_WORDS);
    r->frameInfo = d->frameSlots[d->frameSlot % VPM_FRAME_SLOTS].frameInfo;
    r->videoCoreIndex = d->videoCoreIndex;
    memcpy(r->queueIds, d->queueIds, sizeof r->queueIds);

    // 6-7. Signatures on request, then the job and a fence write that
    // waits for the chip.
    if (c.signatures) {
        d->server->video.CompareSignature |= 2;
        d->server->video.VideoSigsQueried = 0x3ff;
    }
    vpmi9_VCPKickoff(d->server, &mm, r);
    vpmi9_SubmitFenceWrite(d->server, &mm, r);

    // 8-9. Compare at the start of the output, or at its second place.
    bool match = L == 0;
    void* out = nullptr;
    mm.GetBuffer(&output, &out, 1, 0, 0);
    if (out && !match) {
        const auto* o = static_cast<const uint8_t*>(out);
        match = memcmp(o, expected.data, L) == 0 || memcmp(o + VPM_VLD_COMPARE_SECOND_OUTPUT, expected.data, L) == 0;
    }
    job->compareResult = match ? 1 : 0;
    reportToHost(match);
    if (match && out) writeResult(d, static_cast<const uint8_t*>(out), L);
    if (out) mm.ReleaseBuffer(&output);

    // 10. This call's allocations go.
    release();
    return 0;
}
