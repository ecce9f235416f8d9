// The VPP kick-off. Every VPP operation is one submission on engine 9 that
// the caller waits for, so its surfaces are free again on return.
#include "Server/vpm/vpp/vpp_kickoff.h"

#include <cstring>

#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_debug.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vpp_blt.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "core/chip/hwm_flush.h"
#include "core/services/cm.h"
#include "core/server/server_v7q.h"

namespace {

constexpr uint32_t kVppEngine = 9;
constexpr uint32_t kVppEngineMask = 1u << kVppEngine;
constexpr uint32_t kRegistersPerBlock = 127;
// Room beyond the record's words for synchronisation, fence and signature.
constexpr int64_t kExtraDwords = 1084;
constexpr uint32_t kFenceOffset = 128;
constexpr uint32_t kAccessRead = 1;
constexpr uint32_t kAccessWrite = 3;
constexpr uint32_t kFenceWriteKind = 4;
constexpr uint32_t kSignatureModePending = 2;
constexpr uint32_t kSignatureWrites = 2;  // bit of VYGDW_VideoSigMode

bool present(const MM_ALLOCATION_V7Q* a) { return a && a->hAllocation; }

// The low word of the allocation's address as the command stream carries
// it before the kernel patches it.
uint32_t addressWord(const MM_ALLOCATION_V7Q* a, uint32_t offset, uint32_t kind) {
    uint32_t words[2] = {};
    vpmAddressWords(a, offset, kind, words);
    return words[0];
}

}  // namespace

uint32_t VPPRegisterWordIndex(uint32_t start, uint32_t reg) { return start + 1 + reg + reg / kRegistersPerBlock; }

uint32_t VPPAddRegisterProgram(VPP_Kickoff_Param* param, const Vpp_Global_regs* regs) {
    if (!param || !regs || param->commandCount > VPP_KICKOFF_MAX_WORDS - VPP_PROGRAM_WORDS)
        return VPP_KICKOFF_MAX_WORDS;
    const uint32_t start = param->commandCount;
    uint32_t* out = param->commands + start;
    for (uint32_t first = 0; first < VPP_REG_COUNT; first += kRegistersPerBlock) {
        const uint32_t count =
            (first + kRegistersPerBlock < VPP_REG_COUNT ? first + kRegistersPerBlock : VPP_REG_COUNT) - first;
        *out++ = vppRegisterHeader(first, count);
        memcpy(out, regs->reg + first, count * sizeof(uint32_t));
        out += count;
    }
    *out++ = VPP_CMD_END;
    param->commandCount = uint32_t(out - param->commands);
    return start;
}

void VPPReferenceRegister(VPM9_MemMan_v7q* memMan, uint32_t start, uint32_t reg, MM_ALLOCATION_V7Q* allocation,
                          uint32_t slotKind, uint32_t write, uint32_t offset) {
    if (!memMan || !allocation || reg >= VPP_REG_COUNT) return;
    memMan->DeferAllocation(VPPRegisterWordIndex(start, reg), allocation, slotKind, write, offset);
}

uint32_t vpm9_Kickoff_v7q(CIL2Server_v7q* server, VPM9_MemMan_v7q* memMan, VPP_Kickoff_Param* param) {
    if (!server || !memMan || !param || param->commandCount > VPP_KICKOFF_MAX_WORDS) return VPP_ERR_INVALID;
    __ServiceRec* service = server->pService;
    const uint32_t selection = cmGetGPUSelection(service);
    cmSetGPUSelection(service, kVppEngineMask);

    uint32_t* start = nullptr;
    CMARG_GETSPACE space{};
    space.dwords = param->commandCount + kExtraDwords;
    space.writePos = &start;
    if (coreFailed(cmGetSpace(service, &space)) || !start) {
        // The references were recorded for this operation's words; left in
        // the manager they would land on the next operation's.
        memMan->deferredCount = 0;
        memset(memMan->slots, 0, sizeof memMan->slots);
        cmSetGPUSelection(service, selection);
        return VPP_ERR_FAILED;
    }

    MM_ALLOCATION_V7Q* src = present(param->srcAllocation) ? param->srcAllocation : nullptr;
    MM_ALLOCATION_V7Q* dst = present(param->dstAllocation) ? param->dstAllocation : nullptr;
    MM_ALLOCATION_V7Q* dst2 = present(param->dst2Allocation) ? param->dst2Allocation : nullptr;
    if (src && vpmAllocationNeedSync(src)) vpmWaitAllocationAccessFinished(server, src, kAccessRead);
    if (dst && vpmAllocationNeedSync(dst)) vpmWaitAllocationAccessFinished(server, dst, kAccessWrite);
    if (dst2 && vpmAllocationNeedSync(dst2)) vpmWaitAllocationAccessFinished(server, dst2, kAccessWrite);

    uint32_t* cursor = start;
    MM_ALLOCATION_V7Q* fence = present(param->fenceAllocation) ? param->fenceAllocation : nullptr;
    const bool simulator = pfnCModelFlushEngine != nullptr;
    if (simulator && fence)
        vpmi9_WaitFenceValue(server, memMan, nullptr, kFenceOffset / VCP_FENCE_ENTRY_BYTES, param->fenceValue, fence);

    memMan->AddDeferredAllocations(cursor, kVppEngine);
    memcpy(cursor, param->commands, param->commandCount * sizeof(uint32_t));
    cursor += param->commandCount;

    ++param->fenceValue;
    if (simulator && fence) {
        *cursor++ = VPP_CMD_FENCE_WRITE;
        memMan->AddAllocation(cursor, fence, VCP_USAGE_FENCE, 1, kFenceOffset, 0, kVppEngine);
        *cursor++ = addressWord(fence, kFenceOffset, VCP_USAGE_FENCE);
        *cursor++ = param->fenceValue;
        *cursor++ = 0;
    }
    MM_ALLOCATION_V7Q* signature = present(param->signatureAllocation) ? param->signatureAllocation : nullptr;
    if ((server->options.VideoSigMode & kSignatureWrites) && signature) {
        *cursor++ = VPP_CMD_SIGNATURE;
        memMan->AddAllocation(cursor, signature, VPP_SLOT_SIGNATURE, 1, 0, 0, kVppEngine);
        *cursor++ = addressWord(signature, 0, VPP_SLOT_SIGNATURE);
        *cursor++ = VPP_CMD_SIGNATURE_TAIL;
    }
    if (param->compressionFlush) *cursor++ = VPP_CMD_COMPRESSION_FLUSH;

    if (src && vpmAllocationNeedSync(src))
        vpmInsertAllocationAccessFinishedPoint(server, &cursor, kFenceWriteKind, src, kAccessRead);
    if (dst && dst != src && vpmAllocationNeedSync(dst))
        vpmInsertAllocationAccessFinishedPoint(server, &cursor, kFenceWriteKind, dst, kAccessWrite);
    if (dst2 && vpmAllocationNeedSync(dst2))
        vpmInsertAllocationAccessFinishedPoint(server, &cursor, kFenceWriteKind, dst2, kAccessWrite);

    if (server->video.SignatureMode == kSignatureModePending) server->video.SignaturePending = 1;

    const CMARG_RELEASESPACE release{kVppEngine, cursor - start};
    // The core may submit on the release already; either refusal counts.
    const bool released = !coreFailed(cmReleaseSpace(service, &release));
    const bool submitted = !coreFailed(cmFlush(service, kVppEngine)) && released;
    hwmWaitChipIdle_v7q(server, 0);
    cmSetGPUSelection(service, selection);
    if (!submitted) {
        // A submission the kernel refused did not draw anything.
        vpmi9_DebugPrintf(":VPP:e:vpm9_Kickoff_v7q: submission failed\n");
        return VPP_ERR_FAILED;
    }
    return 0;
}
