// The compile pipeline: front end, block forming, the optimiser and lowering
// passes, scheduling, register allocation, encoding and the output copy, in
// their fixed order. A failing checked step ends the compile; the IR and the
// block heap are freed on every way out.
#include "bec/codegen/codegen_services.h"
#include "bec/codegen/post_pass.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/prg_constants.h"
#include "bec/opt/lower_flatten.h"
#include "bec/opt/opt_services.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"

namespace {

bool optionBit(const ScmDataStruct* ds, uint32_t bit) { return (ds->optionFlags >> bit) & 1; }

// Runs step(i) for every function, re-reading the count each round.
template <typename Step>
int32_t perFunction(ScmDataStruct* ds, Step step) {
    for (uint32_t i = 0; ds->program && i < ds->program->funcCount; ++i) {
        const int32_t s = step(i);
        if (scmFailed(s)) return s;
    }
    return SCM_OK;
}

int32_t formAndLinkBlocks(ScmDataStruct* ds, uint32_t mode) {
    return perFunction(ds, [&](uint32_t i) {
        const int32_t s = prgFormBlocks(ds, i, mode);
        return scmFailed(s) ? s : prgLinkBlocks(ds, i);
    });
}

// Passes that insert instructions but report nothing leave a mark when an
// insertion failed; the compile stops there.
int32_t insertedAll(ScmDataStruct* ds) { return lowerPassStatus(ds->program); }

// Steps between the front end and scheduling.
int32_t optimise(ScmContext* ctx, ScmDataStruct* ds) {
    const uint32_t type = scmShaderType(ds->versionToken);
    int32_t s;
    lowerPackSampleCoords(ds);
    if (scmFailed(s = insertedAll(ds))) return s;
    if (scmFailed(s = formAndLinkBlocks(ds, 0))) return s;
    if (scmFailed(s = prgRemapConstantOperands(ds))) return s;
    lowerResolveIndexedOperands(ds);
    if (scmFailed(s = insertedAll(ds))) return s;
    if (scmFailed(s = perFunction(ds, [&](uint32_t i) { return lowerCombinePredicates(ds, i); }))) return s;
    if (type == SCM_TYPE_PIXEL && ctx->optionValues[3]) lowerPackPsInputs(ds);
    if (type == SCM_TYPE_PIXEL && !ctx->optionValues[11]) lowerPlaceSpecialPsInputs(ds);
    if (optionBit(ds, 30) && scmFailed(s = optFoldConstants(ds))) return s;
    if (optionBit(ds, 51) && scmFailed(s = optHoistInputLoads(ds))) return s;
    if (optionBit(ds, 19)) optRemoveSelfMoves(ds);
    if (optionBit(ds, 7) && scmFailed(s = optGlobalCopyPropagation(ds, 0))) return s;
    if (optionBit(ds, 6) && scmFailed(s = perFunction(ds, [&](uint32_t i) { return optLocalCopyPropagation(ds, i); })))
        return s;
    if (optionBit(ds, 4) && scmFailed(s = optEliminateDeadCode(ds))) return s;
    if (optionBit(ds, 50) && scmFailed(s = optCoalesceMoves(ds))) return s;
    if (optionBit(ds, 29)) optRemoveDivideByW(ds);
    if (optionBit(ds, 54)) optProbeSampleLoads(ds);
    optCombineReciprocals(ds);
    if (scmFailed(s = insertedAll(ds))) return s;
    if (optionBit(ds, 11) && scmFailed(s = perFunction(ds, [&](uint32_t i) { return optMergeAdjacentScalars(ds, i); })))
        return s;
    if (optionBit(ds, 2) && scmFailed(s = optRenameWebs(ds))) return s;
    if (optionBit(ds, 43) && scmFailed(s = optCoalesceCopiesLocal(ds))) return s;
    if (optionBit(ds, 48)) optFactorVectorProducts(ds);
    if (optionBit(ds, 7)) optPropagateScalarMoves(ds);
    if (optionBit(ds, 34) && !(type == SCM_TYPE_VERTEX && (ctx->optionBitsA & 0x04))) optFuseMulAdd(ds);
    if (optionBit(ds, 53) && scmFailed(s = optHoistLoopInvariants(ds))) return s;
    lowerCommitPredicates(ds);
    if ((ds->program->progFlags & 0x01) && scmFailed(s = lowerFlattenProgram(ds))) return s;
    if (scmFailed(s = perFunction(ds, [&](uint32_t i) { return lowerCombinePredicates(ds, i); }))) return s;
    if (ds->program->progFlags & 0x41) {
        // Re-forming after the optimiser: a failure here is reported by the
        // block forming itself and stops the compile.
        prgResetCallLinks(ds);
        if (scmFailed(s = formAndLinkBlocks(ds, 1))) return s;
    }
    optFoldCompareOfCompare(ds);
    if (scmFailed(s = insertedAll(ds))) return s;
    const int32_t legal = lowerLegalizeImmediates(ds, ctx);
    lowerBindResourceSlots(ds);
    if (scmFailed(legal)) return legal;
    if (scmFailed(s = insertedAll(ds))) return s;
    if (optionBit(ds, 25) && scmFailed(s = optSplitEmits(ds))) return s;
    if (scmFailed(s = prgSpillConstantOperands(ds))) return s;
    return dfAnalyzeAllClasses(ds);
}

int32_t scheduleAndAllocate(ScmDataStruct* ds) {
    int32_t s;
    const uint32_t mode = ds->program->scheduleMode;
    if ((mode == 0 || mode == 3) && scmFailed(s = schedScheduleProgram(ds, 1, 1))) return s;
    if (mode == 2 && scmFailed(s = schedScheduleProgram(ds, 1, 0))) return s;
    if (optionBit(ds, 44)) {
        s = perFunction(ds, [&](uint32_t i) {
            return (ds->program->functions[i].flags & 0x20) ? SCM_OK : schedScheduleMemoryOps(ds, i);
        });
        if (scmFailed(s)) return s;
    } else {
        lowerMarkLongLatencyOps(ds);
    }
    if (scmFailed(s = raAllocatePredicates(ds))) return s;
    if (scmFailed(s = raAllocateGeneral(ds))) return s;
    // Checked although the step has no result of its own to stop on: a
    // definition table that could not grow would leave allocation facts out.
    if (scmFailed(s = lowerRecordAllocatedDefs(ds))) return s;
    lowerResolveIndexAdds(ds);
    lowerFinalizeForEncoding(ds);
    if (optionBit(ds, 42) && scmFailed(s = optFillBranchDelaySlots(ds))) return s;
    return insertedAll(ds);
}

int32_t encodeAndCopy(ScmContext* ctx, ScmDataStruct* ds) {
    int32_t s = euEncodeProgram(ctx, ds);
    if (scmFailed(s)) return s;
    scmRecordSystemValueSlots(ds);
    s = scmCopyOutputCode(ctx, ds);
    if (scmFailed(s)) return s;
    void* code = ds->shaderInfo->code;
    // Code whose waits could not be placed (a branch pushed out of reach by
    // them) is not handed out.
    if ((ctx->optionValues[SCM_OPTION_ISSUE_DELAYS] || !ctx->optionValues[SCM_OPTION_HW_DEPENDENCY_CHECK]) &&
        scmFailed(s = postInsertWaits(ds, code, ds->codeWordCount, 1))) {
        scmDeleteShaderInstance_v7q(ctx, ds->shaderInfo);
        ds->shaderInfo->codeSize = 0;
        return s;
    }
    scmNumberTableEntriesByGroup(ds, ds->shaderInfo->code, ds->codeWordCount);
    return s;
}

}  // namespace

int32_t scmCreateShaderPipeline(ScmCompileJob* job, ScmDataStruct* ds) {
    ScmContext* ctx = job->context;
    const uint32_t kind = ctx->clientKind;
    if (kind != SCM_CLIENT_NO_FRONT_END && kind != SCM_CLIENT_GL && kind != SCM_CLIENT_DEFAULTS)
        scmInstallDefaultCallbacks(ctx);
    scmSetProcessAllocator(ctx->allocate, ctx->release);
    // This kind has no front end: its data struct was never initialised and
    // holds no IR, so nothing after this point could run on it.
    if (kind == SCM_CLIENT_NO_FRONT_END) return SCM_E_INVALIDARG;
    int32_t s = ilpRunFrontEnd(job, ds);
    if (!scmFailed(s)) s = optimise(ctx, ds);
    if (!scmFailed(s)) s = scheduleAndAllocate(ds);
    if (!scmFailed(s)) s = encodeAndCopy(ctx, ds);
    scmFreeIr(ctx, ds);
    irFreeHeap(ctx);
    // A failed data struct is of no use to its caller, who may drop it
    // without a release: give back the tables the compile put in it.
    if (scmFailed(s)) scmReleaseDataStructTables(ctx, ds);
    return scmFailed(s) ? s : SCM_OK;
}
