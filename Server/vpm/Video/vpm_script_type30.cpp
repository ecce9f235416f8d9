// The register-script jobs' state, and the type-30 decode job: the
// bitstream copied into video memory, the engine program, and a descriptor
// with the picture addresses, the VP8 quantiser tables and a completion
// signal; one command of kind 8, handed to the pre-submit hook.
#include <cstring>
#include <new>

#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_range_check.h"
#include "Server/vpm/Video/vpm_script_jobs.h"
#include "Server/vpm/Video/vpm_vp8_tables.h"
#include "core/chip/rm_resource.h"
#include "core/server/server_v7q.h"
#include "core/services/os.h"

namespace {

constexpr uint32_t kJobTag = coreTag("DVY9");
constexpr uint32_t kPoolScript = 4;
constexpr uint32_t kPoolWork = 2;
constexpr uint32_t kUsage = VPM_USAGE_VIDEO_MEMORY;
constexpr uint32_t kType30Program = 2304;
constexpr uint32_t kType30Bitstream = 0x800000;
constexpr uint32_t kType30Scratch[4] = {32768, 522240, 256, 261120};
constexpr uint32_t kType30WorkArea = 128;
// The fence entry's address: the job's program reads it from the last two
// words of the descriptor.
constexpr uint32_t kType30FenceDword = VPM_SCRIPT_DESCRIPTOR_BYTES / 4 - 2;

}  // namespace

VPM_SCRIPT_JOB* vpmi9_ScriptJob(CIL2DecodeDevice* device) {
    if (!device) return nullptr;
    if (!device->scriptJob) {
        void* memory = nullptr;
        if (osAllocMem(sizeof(VPM_SCRIPT_JOB), kJobTag, &memory) != 0 || !memory) return nullptr;
        memset(memory, 0, sizeof(VPM_SCRIPT_JOB));
        device->scriptJob = static_cast<VPM_SCRIPT_JOB*>(memory);
    }
    return device->scriptJob;
}

void vpmi9_ScriptJobRelease(CIL2DecodeDevice* device) {
    VPM_SCRIPT_JOB* job = device ? device->scriptJob : nullptr;
    if (!job) return;
    const auto release = [&](MM_ALLOCATION_V7Q& a) {
        if (a.hAllocation) device->memMan.DestroyAllocation(&a);
    };
    for (MM_ALLOCATION_V7Q* a : {&job->descriptor, &job->bitstreamCopy, &job->program, &job->listing, &job->codeTables,
                                 &job->macroblockData, &job->sourcePicture, &job->rangeTable, &job->tables})
        release(*a);
    for (MM_ALLOCATION_V7Q& a : job->scratch) release(a);
    for (MM_ALLOCATION_V7Q& a : job->output) release(a);
    osFreeMem(job);
    device->scriptJob = nullptr;
}

uint32_t vpmi9_Type30ScriptResources(CIL2DecodeDevice* d) {
    VPM_SCRIPT_JOB* job = vpmi9_ScriptJob(d);
    if (!job) return CORE_ERR_OUT_OF_MEMORY;
    CORE_STATUS status = CORE_OK;
    if (!d->timeStampAllocation.hAllocation) {
        if (coreFailed(status = vpmi9_ScriptCreateAllocation(d, &d->timeStampAllocation, VPM_SCRIPT_TIME_STAMP_BYTES,
                                                             kPoolScript)))
            return status;
        vpmi9_ClearAllocation(d, &d->timeStampAllocation, VPM_SCRIPT_TIME_STAMP_BYTES);
    }
    if (!d->workAllocation.hAllocation) {
        d->memMan.SetBufferLayout(0, kType30WorkArea, 32, 1);
        const uint32_t total = d->memMan.SetBufferLayout(32, 32, 32, 1);
        if (coreFailed(status = vpmi9_ScriptCreateAllocation(d, &d->workAllocation, total, kPoolWork))) return status;
        vpmi9_ClearAllocationRange(d, &d->workAllocation, d->memMan.GetAllocationOffset(0, 0), kType30WorkArea);
    }
    if (coreFailed(status = vpmi9_ScriptCreateAllocation(d, &job->bitstreamCopy, kType30Bitstream, kPoolScript)))
        return status;
    // The engine's program is its own image: its room is made and left cleared.
    if (!job->program.hAllocation) {
        if (coreFailed(status = vpmi9_ScriptCreateAllocation(d, &job->program, kType30Program, kPoolScript)))
            return status;
        vpmi9_ClearAllocation(d, &job->program, kType30Program);
    }
    for (uint32_t i = 0; i < 2; ++i)
        if (!job->scratch[i].hAllocation) {
            if (coreFailed(status = vpmi9_ScriptCreateAllocation(d, &job->scratch[i], kType30Scratch[i], kPoolScript)))
                return status;
            vpmi9_ClearAllocation(d, &job->scratch[i], kType30Scratch[i]);
        }
    vpmi9_ScriptCreateAllocation(d, &job->scratch[2], kType30Scratch[2], kPoolScript);  // not needed by the descriptor
    if (coreFailed(status =
                       vpmi9_ScriptCreateAllocation(d, &job->descriptor, VPM_SCRIPT_DESCRIPTOR_BYTES, kPoolScript)))
        return status;
    if (coreFailed(status = vpmi9_ScriptCreateAllocation(d, &job->scratch[3], kType30Scratch[3], kPoolScript)))
        return status;
    if (vpmi9_RangeCheckEnabled(d->server) && !job->rangeTable.hAllocation) {
        if (coreFailed(
                status = vpmi9_ScriptCreateAllocation(d, &job->rangeTable, VPM_SCRIPT_RANGE_TABLE_BYTES, kPoolScript)))
            return status;
        VPM_FRAME_SLOT& slot = d->frameSlots[d->frameSlot % VPM_FRAME_SLOTS];
        RM_RESOURCE_V7Q* target = d->renderTarget;
        vpmi9_AddAllocationRange(&d->memMan, &job->bitstreamCopy, 4);
        vpmi9_AddAllocationRange(&d->memMan, &job->program, 2);
        vpmi9_AddAllocationRange(&d->memMan, &job->descriptor, 1);
        if (target && target->AllocationCount > 1) vpmi9_AddAllocationRange(&d->memMan, &target->pAllocation[1], 16);
        vpmi9_AddAllocationRange(&d->memMan, &job->scratch[0], 0x1000000);
        vpmi9_AddAllocationRange(&d->memMan, &slot.perfFrontEnd, 0x8000);
        vpmi9_AddAllocationRange(&d->memMan, &slot.perfBackEnd, 0x80000000);
        vpmi9_WriteRangeTable(&d->memMan, &job->rangeTable);
    }
    return status;
}

uint32_t vpmi9_Type30ScriptDescriptor(CIL2DecodeDevice* d, uint32_t* descriptor, const uint32_t p[4], uint32_t) {
    VPM_SCRIPT_JOB* job = d->scriptJob;
    RM_RESOURCE_V7Q* target = d->renderTarget;
    d->memMan.WriteAddressPair(descriptor, 0, &job->descriptor, 0, &target->pAllocation[1], kUsage, 1, p[0], 0, nullptr,
                               0, 0, 0);
    descriptor[2] = p[2];
    descriptor[3] = d->width;
    descriptor[4] = d->height;
    descriptor[5] = p[3];
    d->memMan.WriteAddressPair(descriptor, 0, &job->descriptor, 6, &job->bitstreamCopy, kUsage, 0, 0, 0, nullptr, 0, 0,
                               0);
    d->memMan.WriteAddressPair(descriptor, 0, &job->descriptor, 8, &target->pAllocation[0], kUsage, 1, 0, 0, nullptr, 0,
                               0, 0);
    return 0;
}

uint32_t vpmi9_Type30ScriptDecode(CIL2DecodeDevice* d) {
    const DecodeBufferSlot& pfmt = d->bufferSlots[VPM_BUFFER_PFMT - VPM_BUFFER_FIRST];
    const DecodeBufferSlot& bits = d->bufferSlots[VPM_BUFFER_BITS - VPM_BUFFER_FIRST];
    // The parameters and both pictures come from the script: what is not
    // there is refused rather than read.
    uint32_t p[4];
    if (!pfmt.cpu || pfmt.size < sizeof p || !(d->receivedBufferMask & vpmBufferBit(VPM_BUFFER_PFMT))) {
        vpmi9_DebugPrintf("Type30ScriptDecode: no picture parameters\n");
        return CORE_ERR_REFUSED;
    }
    RM_RESOURCE_V7Q* target = d->renderTarget;
    if (!target || target->AllocationCount < 2 || !target->pAllocation) {
        vpmi9_DebugPrintf("Type30ScriptDecode: the render target has no input and output picture\n");
        return CORE_ERR_REFUSED;
    }
    memcpy(p, static_cast<const uint8_t*>(pfmt.cpu) + pfmt.offset, sizeof p);
    // P0 places the job's output inside the output picture: never past it.
    if (p[0] >= target->pAllocation[1].desc.size) {
        vpmi9_DebugPrintf("Type30ScriptDecode: output offset %u lies past the output picture\n", p[0]);
        return CORE_ERR_REFUSED;
    }
    vpmi9_Type30ScriptResources(d);
    VPM_SCRIPT_JOB* job = d->scriptJob;
    if (!job || !job->bitstreamCopy.hAllocation || !job->descriptor.hAllocation) return 0;

    // The copy holds at most its allocation.
    const void* bitsCpu = bits.cpu ? static_cast<const uint8_t*>(bits.cpu) + bits.offset : nullptr;
    const uint32_t bitsBytes = bitsCpu ? (bits.size < kType30Bitstream ? bits.size : kType30Bitstream) : 0;
    if (bitsBytes) vpmi9_UploadToAllocation(d, &job->bitstreamCopy, bitsCpu, bitsBytes);

    vpmi9_EscapeVideoQuery(d->server, d->queueIds[3], &d->fenceBase);

    void* cpu = nullptr;
    d->memMan.GetBuffer(&job->descriptor, &cpu, 0, 0, 0);
    if (cpu) {
        auto* words = static_cast<uint32_t*>(cpu);
        auto* bytes = static_cast<uint8_t*>(cpu);
        memset(cpu, 0, VPM_SCRIPT_DESCRIPTOR_BYTES);
        vpmi9_Type30ScriptDescriptor(d, words, p, bitsBytes);
        memset(bytes + 128, 0xCC, 128);
        memcpy(bytes + 256, kVp8DcQuant, 128);
        for (uint32_t i = 0; i < 128; ++i) bytes[384 + i] = uint8_t(kVp8AcQuant[i]);
        uint32_t* cursor = words + 129;
        vpmi9_EmitSemaphoreSignal(nullptr, &cursor, d->queueIds[1], d->fenceBase + 1, 12);
        d->memMan.WriteAddressPair(words, 0, &job->descriptor, kType30FenceDword, &d->timeStampAllocation, kUsage, 1,
                                   32 * d->queueIds[3], 0, nullptr, 0, 0, 0);
        d->memMan.ReleaseBuffer(&job->descriptor);
    }

    VCPCommandRecord* r = &job->record;
    memset(r, 0, sizeof *r);
    VPM_FRAME_SLOT& slot = d->frameSlots[d->frameSlot % VPM_FRAME_SLOTS];
    r->contextAllocation = &job->program;
    r->bitstreamAllocation = &job->bitstreamCopy;
    r->parameterAllocation = &job->descriptor;
    r->timeStampAllocation = &d->timeStampAllocation;
    r->renderTargetAllocation = &target->pAllocation[1];
    r->rangeTableAllocation = job->rangeTable.hAllocation ? &job->rangeTable : nullptr;
    r->workAllocation = &d->workAllocation;
    r->perfFrontEndAllocation = &slot.perfFrontEnd;
    r->perfBackEndAllocation = &slot.perfBackEnd;
    r->commandOffset[0] = 0;
    r->commandSize[0] = bitsBytes;
    r->commandParameterOffset[0] = 0;
    r->commandCount = 1;
    r->fenceBase = d->fenceBase;
    ++d->fenceBase;
    target->pAllocation[1].scriptFenceWord = d->fenceBase;
    r->memSwizzle = d->server->video.Enable4KBMemSwizzle;
    r->endSyncWords[0] = r->endSyncWords[1] = r->endSyncWords[2] = 1;
    r->codecWord1[0] = 1;
    job->rateWord = 1;
    r->rangeCheckMode2 = 0;
    memcpy(r->queueIds, d->queueIds, sizeof r->queueIds);
    r->videoCoreIndex = d->videoCoreIndex;
    r->targetSurfaceBytes = vpmi9_SurfaceBytesNV12(d->width, d->height);
    r->vcpKind = VCP_KIND_SCRIPT_DECODE;
    d->SetCompressionInfo(r, 0, &target->pAllocation[1]);
    vpmi9_PreSubmitHook(d->server, &d->memMan, r);
    return 0;
}
