// A patched instance of a compiled shader for the render state the
// recompile check looked at. Nothing is compiled again: the base code is
// copied, unpacked into single instruction words, rewritten by the patch
// handlers the check chose, packed back with its branches re-patched, and
// given its waits by the final-code pass.
#include <cstring>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/post_pass.h"
#include "bec/ir/ir_memory.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

constexpr uint32_t kCodeWordBytes = 16;
constexpr uint32_t kSpareBytes = 16;
constexpr uint32_t kWordsPerCodeWord = 3;

int32_t copyTable(ScmContext* ctx, const ScmComponentTable& from, ScmComponentTable* to) {
    *to = from;
    to->entries = nullptr;
    if (!from.count) return SCM_OK;
    void* p = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(from.count) * sizeof(ScmComponentEntry), &p))) return SCM_E_OUTOFMEMORY;
    if (from.entries) std::memcpy(p, from.entries, uint64_t(from.count) * sizeof(ScmComponentEntry));
    to->entries = static_cast<ScmComponentEntry*>(p);
    return SCM_OK;
}

// The recompile code buffer: reused while it holds twice the estimate.
int32_t prepareCodeBuffer(ScmDataStruct* ds, uint32_t estimate) {
    if (ds->recompileCode && ds->recompileCodeCapacity >= 2ull * estimate) return SCM_OK;
    irFree(ds->context, ds->recompileCode);
    ds->recompileCode = nullptr;
    ds->recompileCodeCapacity = 0;
    void* p = nullptr;
    if (scmFailed(irAlloc(ds->context, 2ull * estimate * kCodeWordBytes, &p))) return SCM_E_OUTOFMEMORY;
    ds->recompileCode = p;
    ds->recompileCodeCapacity = 2 * estimate;
    return SCM_OK;
}

// The positions of the unpacked words each fixup names, from its code
// words: a branch is the last word of its group, a target the first.
void placeFixups(const uint64_t* words, uint32_t wordCount, uint32_t codeWords, ScmRecompileWork* work) {
    for (uint32_t i = 0; i < work->fixupCount; ++i) {
        work->fixups[i].instrIndex = UINT32_MAX;
        work->fixups[i].targetIndex = UINT32_MAX;
    }
    uint32_t group = 0, start = 0;
    for (uint32_t n = 0; n < wordCount && group < codeWords; ++n) {
        if (euLinkOf(words[n]) != EU_LINK_LAST && n + 1 < wordCount) continue;
        for (uint32_t i = 0; i < work->fixupCount; ++i) {
            ScmFixupRecord& r = work->fixups[i];
            if (r.bundleIndex == group) r.instrIndex = n;
            if (r.targetBundle == group && !r.returnAddress) r.targetIndex = start;
        }
        ++group;
        start = n + 1;
    }
}

struct Scratch {
    uint64_t* words = nullptr;
};

int32_t fail(ScmDataStruct* ds, Scratch& s, int32_t status) {
    irFree(ds->context, s.words);
    rcmpFreeFixupList(ds, &ds->recompile);
    return status;
}

}  // namespace

void rcmpStoreInstanceCounts(ScmRecompileArgs* args, ScmDataStruct*, const ScmRecompileWork* work) {
    ScmShaderInfo* info = args->newInfo;
    info->inputRegCount = work->inputCount;
    info->outputRegCount = work->outputCount;
    info->outputSlotCount = work->thirdCount;
    info->gprCount = (work->tempRegs + 3) / 4;
}

void rcmpFreeFixupList(ScmDataStruct* ds, ScmRecompileWork* work) {
    irFree(ds->context, work->fixups);
    work->fixups = nullptr;
    work->fixupCount = work->fixupCapacity = 0;
}

SCM_EXPORT int32_t scmRecompile_v7q(ScmRecompileArgs* args, ScmDataStruct* ds) {
    if (!args || !ds || !args->newInfo || !ds->shaderInfo || !ds->context) return SCM_E_INVALIDARG;
    ScmShaderInfo* base = ds->shaderInfo;
    ScmShaderInfo* info = args->newInfo;
    ScmContext* ctx = ds->context;
    ScmRecompileWork* work = &ds->recompile;
    uint32_t first = 0, length = 0, heapEntry = 0;
    if (!rcmpPatchList(ds->shaderType, &first, &length, &heapEntry)) length = 0;

    ds->shaderInfo = info;
    std::memcpy(info->props, base->props, sizeof info->props);
    info->outputMask = base->outputMask;
    info->code = nullptr;
    info->codeSize = 0;
    info->extraTable = nullptr;
    info->extraCount = 0;
    info->dstColorQuad = 0;
    // Patching changes no private-memory access: the copy needs what the
    // base needs.
    info->scratchBytes = base->scratchBytes;
    if (scmFailed(copyTable(ctx, base->inputTable, &info->inputTable)) ||
        scmFailed(copyTable(ctx, base->outputTable, &info->outputTable)) ||
        scmFailed(copyTable(ctx, base->patchTable, &info->patchTable)))
        return SCM_E_OUTOFMEMORY;

    // The copy goes behind the handlers' scratch area; an estimate below the
    // base code would not hold the copy itself.
    const uint32_t baseWords = base->codeSize / kCodeWordBytes;
    if (work->sizeEstimate < baseWords) work->sizeEstimate = baseWords;
    const uint32_t estimate = work->sizeEstimate;
    uint8_t* area = nullptr;
    if (baseWords) {
        if (scmFailed(prepareCodeBuffer(ds, estimate))) return SCM_E_OUTOFMEMORY;
        area = static_cast<uint8_t*>(ds->recompileCode) + uint64_t(estimate) * kCodeWordBytes;
        std::memcpy(area, base->code, uint64_t(baseWords) * kCodeWordBytes);
    }

    // The new table takes every base entry even when the check counted
    // fewer: an entry left out would leave its immediate unfilled.
    const uint32_t baseEntries = base->extraTable ? base->extraCount : 0;
    const uint32_t entries = work->extraPatchEntries > baseEntries ? work->extraPatchEntries : baseEntries;
    if (entries) {
        void* p = nullptr;
        if (scmFailed(irAlloc(ctx, uint64_t(entries) * sizeof(ScmConstPatchRecord), &p))) return SCM_E_OUTOFMEMORY;
        std::memset(p, 0, uint64_t(entries) * sizeof(ScmConstPatchRecord));
        if (baseEntries) std::memcpy(p, base->extraTable, uint64_t(baseEntries) * sizeof(ScmConstPatchRecord));
        info->extraTable = p;
        info->extraCount = baseEntries;
    }
    work->codePatchCapacity = entries;
    // Each instance saves registers into private memory of its own.
    ds->nextPrivateSlot = 0;
    ds->usesPrivateMemory = 0;
    auto* patches = static_cast<ScmConstPatchRecord*>(info->extraTable);

    Scratch s;
    rcmpFreeFixupList(ds, work);
    const uint32_t fixupCapacity = ds->fixupCount && ds->fixups
                                       ? (ds->fixupCapacity > ds->fixupCount ? ds->fixupCapacity : ds->fixupCount)
                                       : EU_FIXUP_GROWTH;
    void* fx = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(fixupCapacity) * sizeof(ScmFixupRecord), &fx))) return SCM_E_OUTOFMEMORY;
    std::memset(fx, 0, uint64_t(fixupCapacity) * sizeof(ScmFixupRecord));
    work->fixups = static_cast<ScmFixupRecord*>(fx);
    work->fixupCapacity = fixupCapacity;
    work->fixupCount = ds->fixups ? ds->fixupCount : 0;
    if (work->fixupCount) std::memcpy(fx, ds->fixups, uint64_t(work->fixupCount) * sizeof(ScmFixupRecord));
    const RcmpFixupList list{work->fixups, work->fixupCount};
    rcmpResetFixups(ds, list, patches, info->extraCount);

    // Handlers insert words up to three per code word of the estimate.
    const uint64_t wordRoom = uint64_t(estimate) * kWordsPerCodeWord + 1;
    void* wp = nullptr;
    if (scmFailed(irAlloc(ctx, wordRoom * sizeof(uint64_t), &wp))) return fail(ds, s, SCM_E_OUTOFMEMORY);
    s.words = static_cast<uint64_t*>(wp);
    std::memset(s.words, 0, wordRoom * sizeof(uint64_t));
    work->instrCount = 0;
    if (baseWords && scmFailed(euUnpackCode(ds, area, baseWords, s.words, &work->instrCount)))
        return fail(ds, s, SCM_E_OUTOFMEMORY);
    placeFixups(s.words, work->instrCount, baseWords, work);

    work->tempRegs = base->gprCount * 4;
    work->inputCount = base->inputRegCount;
    work->outputCount = base->outputRegCount;
    work->thirdCount = base->outputSlotCount;

    for (uint32_t k = 0; k < length; ++k) {
        if (!((work->patchMask >> k) & 1)) continue;
        if (rcmpPatchTable[first + k](args, ds, work, s.words, k << 16) < 0) {
            rcmpReportRebuildFailure(ds, "patch %u of its list failed; no instance is made for this state", k);
            return fail(ds, s, RCMP_E_HANDLER);
        }
    }
    ds->appliedPatchMask = work->patchMask;
    const uint32_t forceExtension = length && ((work->patchMask >> heapEntry) & 1) ? 1 : 0;

    uint32_t codeWords = 0;
    if (work->instrCount) {
        // A handler that appended more entries than the check counted moved
        // the table.
        patches = static_cast<ScmConstPatchRecord*>(info->extraTable);
        const RcmpFixupList moved{work->fixups, work->fixupCount};
        rcmpResetFixups(ds, moved, patches, info->extraCount);
        const int32_t r =
            rcmpRepackCode(ds, area, estimate, &codeWords, s.words, work->instrCount, moved, forceExtension);
        if (scmFailed(r)) {
            rcmpReportRebuildFailure(ds, "the patched words cannot be packed back into at most %u code words",
                                     estimate);
            return fail(ds, s, r);
        }
        rcmpResetFixups(ds, moved, patches, info->extraCount);
    }
    work->instrCount = codeWords;

    void* code = nullptr;
    if (scmFailed(irAlloc(ctx, uint64_t(codeWords) * kCodeWordBytes + kSpareBytes, &code)))
        return fail(ds, s, SCM_E_OUTOFMEMORY);
    std::memset(code, 0, uint64_t(codeWords) * kCodeWordBytes + kSpareBytes);
    if (codeWords) {
        const int32_t r = rcmpPatchBranchOffsets(ds, RcmpFixupList{work->fixups, work->fixupCount}, area, codeWords);
        if (scmFailed(r)) {
            irFree(ctx, code);
            return fail(ds, s, r);
        }
        std::memcpy(code, area, uint64_t(codeWords) * kCodeWordBytes);
    }
    info->code = code;
    info->codeSize = codeWords * kCodeWordBytes;
    rcmpStoreInstanceCounts(args, ds, work);

    // The unpacked words carry no issue delays or checks: a copy the pass
    // could not finish would run without its waits, so it is not kept.
    if (scmFailed(postInsertWaits(ds, info->code, codeWords, 0))) {
        irFree(ctx, info->code);
        info->code = nullptr;
        info->codeSize = 0;
        return fail(ds, s, SCM_E_OUTOFMEMORY);
    }
    // A failed numbering keeps the group numbers the entries had.
    scmNumberTableEntriesByGroup(ds, info->code, info->codeSize / kCodeWordBytes);
    irFree(ctx, s.words);
    rcmpFreeFixupList(ds, work);
    return SCM_OK;
}
