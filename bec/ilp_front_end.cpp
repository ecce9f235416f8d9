// The front end: prepares the data struct, sizes the IR from the stream,
// parses it, runs the IL passes, builds functions and blocks and translates
// the IL into IR.
#include <cstring>

#include "bec/il/il_instr.h"
#include "bec/il/il_opcode_table.h"
#include "bec/il/ilp_passes.h"
#include "bec/il/ilp_parse.h"
#include "bec/ir/prg_blocks.h"
#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"
#include "bec/translate/ilt_translate.h"

namespace {

// Model 4/5 program types 0-5 to the model 1-3 type codes.
constexpr uint32_t kSm4Types[] = {SCM_TYPE_PIXEL, SCM_TYPE_VERTEX, SCM_TYPE_GEOMETRY,
                                  SCM_TYPE_HULL,  SCM_TYPE_DOMAIN, SCM_TYPE_COMPUTE};
constexpr uint32_t kSm4MaxType = 5;
// A model 4/5 stream holds at least its version and length tokens.
constexpr uint32_t kSm4MinWords = 2;

bool isSm4Token(uint32_t t) { return (t >> 16) <= kSm4MaxType; }

// Functions, the call graph and IL blocks from the count the declaration
// pass gave (one more than the labels).
int32_t buildProgramStructure(ScmContext* ctx, ScmDataStruct* ds, uint32_t functionCount) {
    // The call graph keeps a row of reachability bits per function: past
    // this many functions a stream would ask for memory out of all
    // proportion to its size.
    if (functionCount > PRG_MAX_FUNCTIONS) return SCM_E_INVALIDARG;
    int32_t s = prgCreateFunctions(ctx, ds, functionCount);
    if (scmFailed(s)) return s;
    // A call graph too large to walk is the stream's fault, not memory's.
    if (scmFailed(s = prgBuildCallGraph(ds))) return s;
    for (uint32_t f = 0; f < ds->program->funcCount; ++f)
        if (scmFailed(s = prgBuildIlBlocks(ds, f))) return s;
    if (ds->program->funcCount > 1 && scmFailed(s = prgDropUnreachableFunctions(ds))) return s;
    return SCM_OK;
}

bool optionBit(const ScmDataStruct* ds, uint32_t bit) { return (ds->optionFlags >> bit) & 1; }

}  // namespace

void ilpNormalizeVersionToken(ScmCompileJob* job, ScmDataStruct* ds) {
    const uint32_t t = static_cast<const uint32_t*>(job->inputWords)[0];
    if (!isSm4Token(t)) {
        ds->versionToken = t;
        return;
    }
    const uint32_t type = kSm4Types[t >> 16];
    ds->versionToken = ((t >> 4) & 0xFFF) == 0x005 ? type << 16 | 0x500 | (t & 0xF) : type << 16 | 0x400;
}

int32_t ilpRunFrontEnd(ScmCompileJob* job, ScmDataStruct* ds) {
    std::memset(static_cast<void*>(ds), 0, sizeof *ds);
    // The stream is outside input: nothing is read from an empty or missing
    // one, and a model 4/5 stream must hold its length token.
    const uint32_t* tokens = static_cast<const uint32_t*>(job->inputWords);
    if (!tokens || job->inputLength == 0) return SCM_E_INVALIDARG;
    if (isSm4Token(tokens[0]) && job->inputLength < kSm4MinWords) return SCM_E_INVALIDARG;
    ds->shaderInfo = job->shaderInfo;
    ds->bindingTable = job->bindingTable;
    ilpNormalizeVersionToken(job, ds);
    ds->context = job->context;
    ds->jobFlags = job->jobFlags;
    ds->inputWords = tokens;
    ds->inputLength = job->inputLength;
    ScmContext* ctx = job->context;
    const uint32_t type = scmShaderType(ds->versionToken);
    if (ctx->clientKind != SCM_CLIENT_GL && type == SCM_TYPE_VERTEX) ds->jobFlags |= SCM_JOB_MOVED_OUTPUTS;

    // The estimate is checked: an absurd one is refused before any callback
    // is asked for the memory.
    int32_t s = irReserveTables(ds, tokens);
    if (scmFailed(s)) return s;
    s = scmInitDataStruct(ctx, ds);
    if (scmFailed(s)) return s;
    if (type == SCM_TYPE_GEOMETRY)
        ds->program->progFlags = uint8_t((ds->program->progFlags & ~0x0C) | (job->gsParam & 3) << 2);

    const bool sm4 = scmMajorVersion(ds->versionToken) >= 4;
    s = sm4 ? ilpParseSm4Program(ctx, ds, tokens) : ilpParseSm3Program(ctx, ds, tokens);
    if (scmFailed(s)) return s;

    // The IL passes before functions are formed.
    if (ctx->clientKind != SCM_CLIENT_GL && sm4 && ilpFoldNestedIfs(ds) != SCM_OK) return SCM_E_OUTOFMEMORY;
    if (optionBit(ds, 38)) ilpUnrollLoops(ds);
    uint32_t functionCount = 0;
    if (scmFailed(s = ilpProcessDeclarations(ctx, ds, &functionCount))) return s;
    if (type == SCM_TYPE_HULL && scmFailed(s = ilpSplitHullPhases(ctx, ds, &functionCount))) return s;

    if (scmFailed(s = buildProgramStructure(ctx, ds, functionCount))) return s;

    // The IL passes over blocks.
    if (optionBit(ds, 37)) ilpPropagateImmediates(ds);
    if (scmFailed(s = ilpRewriteIlSequences(ds))) return s;
    if (optionBit(ds, 28)) ilpRewriteSqrtDiv(ds);
    if (!sm4 && scmFailed(s = ilpFixupSm3Flow(ctx, ds))) return s;
    if (scmFailed(s = ilpCollectProgramFacts(ctx, ds))) return s;
    prgClearBlocks(ctx, ds);

    s = iltTranslateProgram(ctx, job, ds);
    return scmFailed(s) ? s : SCM_OK;
}
