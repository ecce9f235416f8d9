// Program pipelines: names, binding, stage assignment, the active program,
// queries, stage validation, and the build of the program that serves a
// pipeline's draws and dispatches.
#include "gl/shader/program_pipeline.h"

#include <GL/glcorearb.h>
#include <pthread.h>

#include <cstdlib>
#include <initializer_list>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/compiler_libraries.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_post_link.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/context/lazy_validation.h"
#include "gl/objects/context_modules.h"
#include "gl/shader/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

ProgramPipelineState* pipelineState(GLContext* context) { return context->modules.pipelines; }

// The stage bits of glUseProgramStages, in the order they are applied.
struct StageBit {
    uint32_t bit;
    uint32_t stage;
    uint32_t type;
};
constexpr StageBit kStageBits[] = {
    {GL_VERTEX_SHADER_BIT, kStageVertex, kGlVertexShader},
    {GL_FRAGMENT_SHADER_BIT, kStageFragment, kGlFragmentShader},
    {GL_TESS_CONTROL_SHADER_BIT, kStageTessControl, kGlTessControlShader},
    {GL_TESS_EVALUATION_SHADER_BIT, kStageTessEval, kGlTessEvaluationShader},
    {GL_GEOMETRY_SHADER_BIT, kStageGeometry, kGlGeometryShader},
    {GL_COMPUTE_SHADER_BIT, kStageCompute, kGlComputeShader},
};
// The five graphics stages in the order builds walk them.
constexpr uint32_t kGraphicsStages[] = {kStageVertex, kStageFragment, kStageTessControl, kStageTessEval,
                                        kStageGeometry};

uint8_t linkedStage(const ProgramObject* p, uint32_t stage) {
    switch (stage) {
    case kStageVertex: return p->linkedVertex;
    case kStageFragment: return p->linkedFragment;
    case kStageCompute: return p->linkedCompute;
    case kStageGeometry: return p->linkedGeometry;
    case kStageTessControl: return p->linkedTessControl;
    case kStageTessEval: return p->linkedTessEval;
    default: return 0;
    }
}

StageBinary& stageBinary(ProgramObject* p, uint32_t stage) {
    switch (stage) {
    case kStageFragment: return p->fragmentBinary;
    case kStageCompute: return p->computeBinary;
    case kStageGeometry: return p->geometryBinary;
    case kStageTessControl: return p->tessControlBinary;
    case kStageTessEval: return p->tessEvalBinary;
    default: return p->vertexBinary;
    }
}

uint32_t shaderTypeOfStage(uint32_t stage) {
    for (const StageBit& s : kStageBits)
        if (s.stage == stage) return s.type;
    return kGlVertexShader;
}

ProgramObject* stageProgram(GLContext* context, const ProgramPipelineObject* pipeline, uint32_t stage) {
    const uint32_t name = pipelineStageProgram(pipeline, stage);
    return name ? programLookup(context, name) : nullptr;
}

// Drops one use of a program; a program whose delete is pending goes with
// its last use.
void releaseProgram(GLContext* context, ProgramObject* program) {
    if (!program) return;
    if (program->refCount) --program->refCount;
    if (program->refCount == 0 && program->deletePending) shaderProgramDeleteName(context, program->head.name);
}

// The context's stage-presence bytes (library stage order) from a program.
void copyStagePresence(GLContext* context, const ProgramObject* program) {
    uint8_t* present = context->stageHasProgram;
    present[0] = program ? program->hasVertex : 0;
    present[1] = program ? program->hasGeometry : 0;
    present[2] = program ? program->hasFragment : 0;
    present[3] = program ? program->hasCompute : 0;
    present[4] = program ? program->hasTessControl : 0;
    present[5] = program ? program->hasTessEval : 0;
}

void setBits(uint32_t& word, uint32_t bits, bool on) { word = on ? (word | bits) : (word & ~bits); }

// Whether the hardware layer made code for a program: bit 1 of the
// program's validate flags and of the pipeline's invalid flags.
void noteHardwareCode(GLContext* context, ProgramPipelineObject* pipeline, ProgramObject* program) {
    context->hooks.PrepareProgram(context, program, 0, nullptr);
    const bool code = context->hooks.ProgramHasHardwareCode(context, program) != 0;
    setBits(program->validateFlags, kPipelineNoHardwareCode, !code);
    setBits(pipeline->invalidFlags, kPipelineNoHardwareCode, !code);
}

void bindUpdateGraphicsUnits(GLContext* context, const ProgramPipelineObject* pipeline) {
    for (uint32_t stage : kGraphicsStages)
        if (ProgramObject* p = stageProgram(context, pipeline, stage))
            programBindUpdateUnits(context, p, nullptr, stage);
}

bool buildOneProgram(GLContext* context, ProgramPipelineObject* pipeline, ProgramObject* program, uint32_t work) {
    if (!program || !program->linkStatus) return false;
    pipeline->invalidFlags &= ~kPipelineBuildFailed;
    noteHardwareCode(context, pipeline, program);
    if (work == kWorkCompute)
        programBindUpdateUnits(context, program, nullptr, kStageCompute);
    else
        bindUpdateGraphicsUnits(context, pipeline);
    return true;
}

// One program supplies the vertex and fragment stages and every other
// graphics stage the pipeline names.
bool isVertexFragmentOnly(GLContext* context, const ProgramPipelineObject* pipeline) {
    const uint32_t v = pipeline->vertexProgram;
    if (!v || pipeline->fragmentProgram != v) return false;
    for (uint32_t name : {pipeline->tessControlProgram, pipeline->tessEvalProgram, pipeline->geometryProgram})
        if (name && name != v) return false;
    const ProgramObject* program = programLookup(context, v);
    return program && program->linkedVertex && program->linkedFragment && !program->linkedCompute;
}

bool ensureMergedProgram(GLContext* context, ProgramPipelineObject* pipeline) {
    if (pipeline->mergedProgram) return true;
    const uint32_t name = implCreateProgram(context);
    ProgramObject* merged = name ? programLookup(context, name) : nullptr;
    if (!merged) return false;
    merged->pipelineOwner = pipeline;
    // The pipeline's use: glDeleteProgram on the merged program's name only
    // marks it, the pipeline frees it.
    merged->refCount = 1;
    pipeline->mergedProgramName = name;
    pipeline->mergedProgram = merged;
    return true;
}

// The new shader takes the stage binary of the stage program; the answer is
// the library's.
bool copyStageShaderBinary(GLContext* context, ShaderObject* shader, ProgramObject* source, uint32_t stage) {
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const StageBinary& binary = stageBinary(source, stage);
    const bool ok = c.OGL_Compiler_SetShaderBinary(shader->compilerShader, binary.size, binary.data);
    shader->compileStatus = ok ? 1 : 0;
    if (!ok) return false;
    c.OGL_Compiler_SetShaderContexMode(shader->compilerShader, compileFlagCoreOnly(context));
    if (stage == kStageGeometry) c.OGL_Compiler_SetGsShaderPrimType(shader->compilerShader, source->geometryPrimInfo);
    if (stage == kStageTessEval) c.OGL_Compiler_SetTesShaderPrimType(shader->compilerShader, source->tessPrimInfo);
    return true;
}

// A copy of the stage's binary attached to the merged program; the new
// shader's name, 0 when nothing was attached.
uint32_t attachStageCopy(GLContext* context, ProgramPipelineObject* pipeline, uint32_t stage) {
    ProgramObject* source = stageProgram(context, pipeline, stage);
    if (!source || !programHasStage(source, stage)) return 0;
    const uint32_t type = shaderTypeOfStage(stage);
    const uint32_t name = implCreateShader(context, type);
    ShaderObject* shader = name ? shaderLookup(context, name) : nullptr;
    if (!shader) return 0;
    ProgramObject* merged = pipeline->mergedProgram;
    if (ShaderObject* old = programFindAttachedShader(merged, type)) implDetachShader(context, merged, old);
    copyStageShaderBinary(context, shader, source, stage);
    implAttachShader(context, merged, shader);
    return name;
}

// The program whose link information gives the merged program its
// transform-feedback outputs: the last vertex-processing stage's.
ProgramObject* xfbSource(GLContext* context, const ProgramPipelineObject* pipeline) {
    for (uint32_t stage : {kStageGeometry, kStageTessEval, kStageVertex})
        if (ProgramObject* p = stageProgram(context, pipeline, stage)) return p;
    return nullptr;
}

bool relinkMergedProgram(GLContext* context, ProgramPipelineObject* pipeline) {
    ProgramObject* merged = pipeline->mergedProgram;
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    if (!programUpdateStagePresence(merged)) {
        merged->validateFlags |= kPipelineNoHardwareCode;
        pipeline->invalidFlags |= kPipelineNoHardwareCode | kPipelineStageSetCheckFailed;
        return false;
    }
    merged->validateFlags &= ~kPipelineNoHardwareCode;
    pipeline->invalidFlags &= ~(kPipelineNoHardwareCode | kPipelineStageSetCheckFailed);
    ++merged->linkCount;
    advanceProgramStateSerial(merged);
    // Without a vertex-processing stage there are no outputs to capture; the
    // link still runs, so that a stage set that cannot link is not taken
    // as built.
    if (const ProgramObject* xfb = xfbSource(context, pipeline)) {
        const ProgramLinkInfo* from = xfb->linkInfo;
        c.OGL_Compiler_SetXfbVaryings(merged->compilerProgram, from->xfbVaryingCount, from->xfbVaryingNames,
                                      from->xfbBufferMode == GL_SEPARATE_ATTRIBS ? 1 : 0);
    }
    const bool es32 = context->api == kApiGles2 && context->major == 3 && context->minor == 2;
    c.OGL_Compiler_SetProgramInterfaceMatch(merged->compilerProgram, es32 ? 0 : 1);
    merged->linkStatus = c.OGL_Compiler_LinkProgram(merged->compilerProgram, compileFlagCoreOnly(context),
                                                    compileFlagEs(context), merged->linkInfo)
                             ? 1
                             : 0;
    // A failed link leaves the merged program unlinked, without tables of
    // the library that no longer hold.
    const auto fail = [merged] {
        merged->linkStatus = 0;
        clearLibraryLinkInfo(merged->linkInfo);
        return false;
    };
    if (!programFetchLinkedStages(context, merged)) {
        pipeline->invalidFlags |= kPipelineBuildFailed;
        return fail();
    }
    pipeline->invalidFlags &= ~kPipelineBuildFailed;
    if (!c.OGL_Compiler_GetBindingInfo(merged->compilerProgram, merged->linkInfo)) return fail();
    noteHardwareCode(context, pipeline, merged);
    bindUpdateGraphicsUnits(context, pipeline);
    return true;
}

bool buildMergedProgram(GLContext* context, ProgramPipelineObject* pipeline) {
    pipeline->usesSingleProgram = 0;
    // Without a merged program nothing can serve the pipeline: the build
    // fails rather than hand on a missing program.
    if (!ensureMergedProgram(context, pipeline)) return false;
    uint32_t copies[kProgramStages] = {};
    for (uint32_t stage : kGraphicsStages) copies[stage] = attachStageCopy(context, pipeline, stage);
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    // The pipeline's own stage programs: the pipeline being built need not
    // be the bound one.
    for (uint32_t stage : kGraphicsStages) {
        const ProgramObject* program = stageProgram(context, pipeline, stage);
        if (program) c.OGL_Compiler_SetProgramSeparable(pipeline->mergedProgram->compilerProgram, program->separable);
    }
    const bool linked = relinkMergedProgram(context, pipeline);
    for (uint32_t stage : kGraphicsStages) {
        if (!copies[stage] || !pipelineStageProgram(pipeline, stage)) continue;
        if (ShaderObject* copy = shaderLookup(context, copies[stage])) {
            implDetachShader(context, pipeline->mergedProgram, copy);
            implDeleteShader(context, copies[stage], copy);
        }
    }
    return linked;
}

bool rebuildNeeded(GLContext* context, const ProgramPipelineObject* pipeline, uint32_t work) {
    auto stale = [&](uint32_t stage) {
        if (pipeline->stageChanged[stage]) return true;
        const ProgramObject* p = stageProgram(context, pipeline, stage);
        return p && p->linkCount != pipeline->seenLinkCount[stage];
    };
    if (work == kWorkCompute) return stale(kStageCompute);
    for (uint32_t stage : kGraphicsStages)
        if (stale(stage)) return true;
    return false;
}

ProgramObject* servingProgram(const ProgramPipelineObject* pipeline, uint32_t work) {
    if (work == kWorkCompute) return pipeline->computeProgramRecord;
    return pipeline->usesSingleProgram ? pipeline->singleProgram : pipeline->mergedProgram;
}

// Every named stage program has its stage latched and was not relinked
// since it was assigned; without a vertex program the fragment stage must be
// empty.
bool pipelineCheckStageSet(GLContext* context, const ProgramPipelineObject* pipeline) {
    if (!pipeline->vertexProgram && pipeline->fragmentProgram) return false;
    for (uint32_t stage = 0; stage < kProgramStages; ++stage) {
        if (!pipelineStageProgram(pipeline, stage)) continue;
        const ProgramObject* p = stageProgram(context, pipeline, stage);
        if (!p || !linkedStage(p, stage) || p->relinked) return false;
    }
    return true;
}

bool pipelineCheckSeparable(GLContext* context, const ProgramPipelineObject* pipeline) {
    for (uint32_t stage = 0; stage < kProgramStages; ++stage) {
        if (!pipelineStageProgram(pipeline, stage)) continue;
        const ProgramObject* p = stageProgram(context, pipeline, stage);
        if (!p || !p->linkedSeparable) return false;
    }
    return true;
}

bool nameInRanges(NameTable* table, uint32_t name) {
    pthread_mutex_lock(&table->lock);
    bool found = false;
    for (const NameRange* r = table->ranges; r && !found; r = r->next)
        found = name >= r->first && uint64_t(name) < uint64_t(r->first) + r->count;
    pthread_mutex_unlock(&table->lock);
    return found;
}

}  // namespace

uint32_t& pipelineStageProgram(ProgramPipelineObject* p, uint32_t stage) {
    switch (stage) {
    case kStageFragment: return p->fragmentProgram;
    case kStageCompute: return p->computeProgram;
    case kStageGeometry: return p->geometryProgram;
    case kStageTessControl: return p->tessControlProgram;
    case kStageTessEval: return p->tessEvalProgram;
    default: return p->vertexProgram;
    }
}

uint32_t pipelineStageProgram(const ProgramPipelineObject* p, uint32_t stage) {
    return stage < kProgramStages ? pipelineStageProgram(const_cast<ProgramPipelineObject*>(p), stage) : 0;
}

// ---- Context -------------------------------------------------------------------

void initPipelineBindingState(GLContext* context) {
    if (!context->modules.pipelines)
        context->modules.pipelines = static_cast<ProgramPipelineState*>(calloc(1, sizeof(ProgramPipelineState)));
    ProgramPipelineState* state = context->modules.pipelines;
    if (!state) return glRecordErrorIn(context, kGLOutOfMemory);
    state->templatePipeline.kind = kObjectKindPipeline;
    state->templatePipeline.invalidFlags = kPipelineNewInvalidFlags;
}

void initProgramPipelineState(GLContext* context) {
    if (!context->names.pipelines)
        makeContextNameTable(context, &context->names.pipelines, nametable::kPipelines, deleteShaderOrProgram);
    initPipelineBindingState(context);
    if (ProgramPipelineState* state = pipelineState(context)) state->bound = nullptr;
}

void freeProgramPipelineState(GLContext* context) {
    if (ProgramPipelineState* state = pipelineState(context)) {
        if (ProgramPipelineObject* bound = state->bound) {
            const uint32_t name = bound->head.name;
            bindProgramPipelineByName(context, 0);
            const uint32_t one[1] = {name};
            implDeleteProgramPipelines(context, 1, one);
        }
        state->bound = nullptr;
    }
    nameTableRelease(context, context->names.pipelines);
    context->names.pipelines = nullptr;
    free(pipelineState(context));
    context->modules.pipelines = nullptr;
}

// ---- Names ----------------------------------------------------------------------

bool pipelineNameGenerated(GLContext* context, uint32_t name) {
    NameTable* table = context->names.pipelines;
    return name && table && nameInRanges(table, name);
}

ProgramPipelineObject* pipelineLookup(GLContext* context, uint32_t name) {
    NameTable* table = context->names.pipelines;
    void* object = nullptr;
    if (!name || !table || !nameTableLookup(context, table, name, &object)) return nullptr;
    auto* pipeline = static_cast<ProgramPipelineObject*>(object);
    return pipeline->kind == kObjectKindPipeline ? pipeline : nullptr;
}

ProgramPipelineObject* ensurePipeline(GLContext* context, uint32_t name) {
    if (ProgramPipelineObject* pipeline = pipelineLookup(context, name)) return pipeline;
    NameTable* table = context->names.pipelines;
    ProgramPipelineState* state = pipelineState(context);
    if (!name || !table || !state) return nullptr;
    auto* pipeline = static_cast<ProgramPipelineObject*>(calloc(1, sizeof(ProgramPipelineObject)));
    if (!pipeline) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    *pipeline = state->templatePipeline;
    pipeline->head.label = {};
    pipeline->head.name = name;
    if (!nameTableStore(context, table, name, pipeline) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        free(pipeline);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    return pipeline;
}

void implGenProgramPipelines(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.pipelines;
    if (n <= 0 || !names || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) return glRecordErrorIn(context, kGLOutOfMemory);
    for (int32_t i = 0; i < n; ++i) names[i] = first + uint32_t(i);
}

void implCreateProgramPipelines(GLContext* context, int32_t n, uint32_t* names) {
    implGenProgramPipelines(context, n, names);
    if (n <= 0 || !names || !context->names.pipelines) return;
    for (int32_t i = 0; i < n; ++i)
        if (!ensurePipeline(context, names[i])) return;
}

void implDeleteProgramPipelines(GLContext* context, int32_t n, const uint32_t* names) {
    NameTable* table = context->names.pipelines;
    if (n <= 0 || !names || !table) return;
    for (int32_t i = 0; i < n; ++i) {
        if (!names[i]) continue;
        void* object = nullptr;
        if (!nameTableLookup(context, table, names[i], &object)) {
            nameTableDeleteRange(context, table, names[i], 1);
            continue;
        }
        if (deleteShaderOrProgram(context, object)) nameTableStore(context, table, names[i], nullptr);
    }
}

bool implIsProgramPipeline(GLContext* context, uint32_t name) { return pipelineLookup(context, name) != nullptr; }

// ---- Binding, stages, active program ------------------------------------------------

void bindProgramPipelineByName(GLContext* context, uint32_t name) {
    ProgramPipelineState* state = pipelineState(context);
    if (!state) return;
    ProgramPipelineObject* pipeline = name ? ensurePipeline(context, name) : nullptr;
    if (name && !pipeline) return;
    ProgramPipelineObject* old = state->bound;
    if (pipeline == old) return;
    state->bound = pipeline;
    armLazyDrawValidation(context);
    if (!pipeline) return;
    for (uint32_t stage :
         {kStageVertex, kStageFragment, kStageTessControl, kStageTessEval, kStageGeometry, kStageCompute}) {
        ProgramObject* program = stageProgram(context, pipeline, stage);
        if (!program) continue;
        programRestoreSubroutineIndices(context, program, 1);
        programBindUpdateUnits(context, program, old ? stageProgram(context, old, stage) : nullptr, stage);
    }
}

void implBindProgramPipeline(GLContext* context, uint32_t name) { bindProgramPipelineByName(context, name); }

void implUseProgramStages(GLContext* context, uint32_t pipelineName, uint32_t stages, uint32_t programName,
                          ProgramObject* program) {
    ProgramPipelineObject* existing = pipelineLookup(context, pipelineName);
    ProgramPipelineState* state = pipelineState(context);
    programRestoreSubroutineIndices(context, program, existing && state && state->bound == existing);
    ProgramPipelineObject* pipeline = ensurePipeline(context, pipelineName);
    if (!pipeline) return;
    for (const StageBit& s : kStageBits) {
        if (!(stages & s.bit)) continue;
        uint32_t& slot = pipelineStageProgram(pipeline, s.stage);
        // A program without code for the stage leaves the stage empty, as
        // program 0 does.
        const bool serves = programName && program && linkedStage(program, s.stage);
        const uint32_t assigned = serves ? programName : 0;
        if (slot == assigned) continue;
        if (serves) {
            ++program->refCount;
            program->relinked = 0;
        }
        ProgramObject* old = slot ? programLookup(context, slot) : nullptr;
        slot = assigned;
        programBindUpdateUnits(context, serves ? program : nullptr, old, s.stage);
        releaseProgram(context, old);
        pipeline->stageChanged[s.stage] = 1;
        pipeline->invalidFlags = kPipelineNewInvalidFlags;
        armLazyDrawValidation(context);
    }
    selectLastStageOutputs(context);
}

void setPipelineActiveProgram(GLContext* context, uint32_t pipelineName, uint32_t programName) {
    ProgramPipelineObject* pipeline = ensurePipeline(context, pipelineName);
    if (!pipeline) return;
    ProgramObject* program = programName ? programLookup(context, programName) : nullptr;
    ProgramObject* old = pipeline->activeProgram ? programLookup(context, pipeline->activeProgram) : nullptr;
    if (program) ++program->refCount;
    pipeline->activeProgram = programName;
    releaseProgram(context, old);
}

void implActiveShaderProgram(GLContext* context, uint32_t pipeline, uint32_t programName) {
    setPipelineActiveProgram(context, pipeline, programName);
}

// ---- Queries --------------------------------------------------------------------

void implGetProgramPipelineiv(GLContext* context, uint32_t name, uint32_t pname, int32_t* params) {
    ProgramPipelineObject* pipeline = ensurePipeline(context, name);
    if (!pipeline || !params) return;
    switch (pname) {
    case GL_ACTIVE_PROGRAM: *params = int32_t(pipeline->activeProgram); break;
    case GL_VERTEX_SHADER: *params = int32_t(pipeline->vertexProgram); break;
    case GL_FRAGMENT_SHADER: *params = int32_t(pipeline->fragmentProgram); break;
    case GL_GEOMETRY_SHADER: *params = int32_t(pipeline->geometryProgram); break;
    case GL_TESS_CONTROL_SHADER: *params = int32_t(pipeline->tessControlProgram); break;
    case GL_TESS_EVALUATION_SHADER: *params = int32_t(pipeline->tessEvalProgram); break;
    case GL_COMPUTE_SHADER: *params = int32_t(pipeline->computeProgram); break;
    case GL_VALIDATE_STATUS: *params = pipeline->invalidFlags == 0 ? 1 : 0; break;
    case GL_INFO_LOG_LENGTH: *params = int32_t(pipeline->infoLogLength); break;
    default: break;
    }
}

void implGetProgramPipelineInfoLog(GLContext*, uint32_t, int32_t bufSize, int32_t* length, char* infoLog) {
    if (!infoLog || bufSize == 0) return;
    infoLog[0] = '\0';
    if (length) *length = 0;
}

// ---- Validation and builds --------------------------------------------------------

namespace {

// A program serves all the graphics stages it was linked with or none of
// them, and no other program serves a stage between two of its own, in the
// order the stages run.
bool stagesKeepTheirPrograms(GLContext* context, const ProgramPipelineObject* pipeline) {
    constexpr uint32_t kRunOrder[] = {kStageVertex, kStageTessControl, kStageTessEval, kStageGeometry, kStageFragment};
    constexpr int kStages = int(sizeof kRunOrder / sizeof kRunOrder[0]);
    for (const uint32_t stage : kRunOrder) {
        const uint32_t name = pipelineStageProgram(pipeline, stage);
        const ProgramObject* p = name ? stageProgram(context, pipeline, stage) : nullptr;
        if (!p) continue;
        int first = -1, last = -1;
        for (int k = 0; k < kStages; ++k) {
            const bool serves = pipelineStageProgram(pipeline, kRunOrder[k]) == name;
            if (linkedStage(p, kRunOrder[k]) && !serves) return false;
            if (!serves) continue;
            if (first < 0) first = k;
            last = k;
        }
        for (int k = first + 1; k < last; ++k) {
            const uint32_t between = pipelineStageProgram(pipeline, kRunOrder[k]);
            if (between && between != name) return false;
        }
    }
    return true;
}

}  // namespace

bool validatePipelineStages(GLContext* context, ProgramPipelineObject* pipeline, uint32_t work) {
    const auto refuse = [context] {
        glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    };
    const ProgramObject* v = stageProgram(context, pipeline, kStageVertex);
    if (pipeline->vertexProgram) {
        if (!v || !v->linkedSeparable) return refuse();
        if (v->linkedFragment && pipeline->fragmentProgram && pipeline->fragmentProgram != pipeline->vertexProgram)
            return refuse();
    } else if ((context->api == kApiGles1 || context->api == kApiGles2) && !pipeline->computeProgram) {
        if (pipeline->geometryProgram || pipeline->tessControlProgram || pipeline->tessEvalProgram) return refuse();
        return false;
    }
    for (uint32_t stage : {kStageFragment, kStageTessControl, kStageTessEval, kStageGeometry}) {
        if (!pipelineStageProgram(pipeline, stage)) continue;
        const ProgramObject* p = stageProgram(context, pipeline, stage);
        if (!p || !p->linkedSeparable) return refuse();
    }
    if (pipeline->computeProgram) {
        const ProgramObject* c = stageProgram(context, pipeline, kStageCompute);
        if (!c || !c->linkedSeparable) return refuse();
        if (work == kWorkCompute) return c->linkedCompute != 0;
    } else if (work == kWorkCompute) {
        return refuse();
    }
    if (!pipeline->vertexProgram && !pipeline->tessControlProgram && !pipeline->tessEvalProgram &&
        !pipeline->geometryProgram)
        return false;
    for (uint32_t stage : kGraphicsStages) {
        if (!pipelineStageProgram(pipeline, stage)) continue;
        const ProgramObject* p = stageProgram(context, pipeline, stage);
        if (!p || !linkedStage(p, stage)) return false;
    }
    // A draw through programs split apart records the error as a draw
    // through any invalid pipeline does.
    return stagesKeepTheirPrograms(context, pipeline) || refuse();
}

bool buildPipelineProgram(GLContext* context, ProgramPipelineObject* pipeline, uint32_t work) {
    if (!rebuildNeeded(context, pipeline, work)) {
        copyStagePresence(context, servingProgram(pipeline, work));
        return true;
    }
    bool built;
    if (work == kWorkCompute) {
        pipeline->computeProgramName = pipeline->computeProgram;
        pipeline->computeProgramRecord = stageProgram(context, pipeline, kStageCompute);
        built = buildOneProgram(context, pipeline, pipeline->computeProgramRecord, work);
    } else if (isVertexFragmentOnly(context, pipeline)) {
        // The single-program test leaves bit 4 alone: a pipeline built from
        // several programs would otherwise keep it after a good build.
        pipeline->singleProgramName = pipeline->vertexProgram;
        pipeline->singleProgram = stageProgram(context, pipeline, kStageVertex);
        pipeline->usesSingleProgram = 1;
        built = buildOneProgram(context, pipeline, pipeline->singleProgram, work);
    } else {
        built = buildMergedProgram(context, pipeline);
    }
    copyStagePresence(context, built ? servingProgram(pipeline, work) : nullptr);
    if (!built) {
        pipeline->invalidFlags |= kPipelineBuildFailed;
        return false;
    }
    for (uint32_t stage = 0; stage < kProgramStages; ++stage)
        if (const ProgramObject* p = stageProgram(context, pipeline, stage))
            pipeline->seenLinkCount[stage] = p->linkCount;
    if (work == kWorkCompute) {
        pipeline->stageChanged[kStageCompute] = 0;
    } else {
        for (uint32_t stage : kGraphicsStages) pipeline->stageChanged[stage] = 0;
    }
    pipeline->invalidFlags &= ~kPipelineBuildFailed;
    return true;
}

void implValidateProgramPipeline(GLContext* context, uint32_t name, ProgramPipelineObject* pipeline) {
    if (!pipeline) pipeline = ensurePipeline(context, name);
    if (!pipeline) return;
    if (!pipelineCheckSeparable(context, pipeline)) {
        pipeline->invalidFlags |= kPipelineGraphicsCheckFailed;
        return;
    }
    pipeline->invalidFlags &= ~kPipelineGraphicsCheckFailed;
    // Programs serving only some of the stages they were linked with, or
    // split apart by another program, leave the pipeline invalid; the
    // status says so, and only draws record an error for it.
    if (!stagesKeepTheirPrograms(context, pipeline)) {
        pipeline->invalidFlags |= kPipelineGraphicsCheckFailed;
        return;
    }
    if (!validatePipelineStages(context, pipeline, kWorkGraphics)) return;
    if (!pipelineCheckStageSet(context, pipeline)) {
        pipeline->invalidFlags |= kPipelineStageSetCheckFailed;
        return;
    }
    pipeline->invalidFlags &= ~kPipelineStageSetCheckFailed;
    bool built = true;
    if (pipeline->vertexProgram) built = buildPipelineProgram(context, pipeline, kWorkGraphics);
    if (pipeline->computeProgram) built = buildPipelineProgram(context, pipeline, kWorkCompute) && built;
    if (built) pipeline->invalidFlags = 0;
}

bool prepareDrawPipeline(GLContext* context, uint32_t work) {
    if (currentProgram(context)) return true;
    ProgramPipelineObject* pipeline = boundPipeline(context);
    if (!pipeline) return false;
    buildPipelineProgram(context, pipeline, work);
    installProgramDrawCallbacks(context);
    return true;
}

bool deleteProgramPipelineObject(GLContext* context, ProgramPipelineObject* pipeline) {
    if (pipelineState(context) && pipelineState(context)->bound == pipeline) bindProgramPipelineByName(context, 0);
    const uint32_t name = pipeline->head.name;
    if (pipeline->activeProgram) {
        ProgramObject* old = programLookup(context, pipeline->activeProgram);
        pipeline->activeProgram = 0;
        releaseProgram(context, old);
    }
    for (uint32_t stage :
         {kStageVertex, kStageTessControl, kStageTessEval, kStageGeometry, kStageFragment, kStageCompute}) {
        uint32_t& slot = pipelineStageProgram(pipeline, stage);
        ProgramObject* program = slot ? programLookup(context, slot) : nullptr;
        slot = 0;
        releaseProgram(context, program);
    }
    if (ProgramObject* merged = pipeline->mergedProgram) {
        merged->refCount = 0;
        merged->deletePending = 1;
        merged->pipelineOwner = nullptr;
        shaderProgramDeleteName(context, pipeline->mergedProgramName);
    }
    pipeline->mergedProgram = nullptr;
    pipeline->singleProgram = nullptr;
    pipeline->computeProgramRecord = nullptr;
    if (context->names.pipelines) nameTableDeleteRange(context, context->names.pipelines, name, 1);
    namedObjectFree(&pipeline->head);
    return true;
}
