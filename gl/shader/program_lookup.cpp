#include "gl/shader/program_lookup.h"

#include <initializer_list>

#include "gl/context/debug_output.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/program_pipeline.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/shader_commands.h"
#include "gl/context/room_hooks.h"
#include "gl/context/state_dirty.h"

namespace {

bool shaderOnlyApi(const GLContext* context) { return context->api == kApiCore || context->api == kApiGles2; }

bool assemblyEnabled(const GLContext* context, uint32_t stage) {
    const EnableState& e = context->state.enables;
    return stage == kStageVertex ? e.vertexProgram != 0 : stage == kStageFragment && e.fragmentProgram != 0;
}

// The bound pipeline's program of a stage, looked up by its name.
ProgramObject* pipelineStage(GLContext* context, uint32_t stage) {
    const ProgramPipelineObject* pipeline = boundPipeline(context);
    const uint32_t name = pipeline && stage < kProgramStages ? pipelineStageProgram(pipeline, stage) : 0;
    return name ? programLookup(context, name) : nullptr;
}

// The program serving a pipeline's graphics work: the vertex-stage program
// itself or the merged program, as the last build chose.
ProgramObject* pipelineGraphicsProgram(const ProgramPipelineObject* pipeline) {
    return pipeline->usesSingleProgram ? pipeline->singleProgram : pipeline->mergedProgram;
}

}  // namespace

uint32_t programStageOfShaderType(uint32_t type) {
    switch (type) {
    case kGlFragmentShader: return kStageFragment;
    case kGlGeometryShader: return kStageGeometry;
    case kGlTessEvaluationShader: return kStageTessEval;
    case kGlTessControlShader: return kStageTessControl;
    case kGlComputeShader: return kStageCompute;
    default: return kStageVertex;
    }
}

bool programHasStage(const ProgramObject* program, uint32_t stage) {
    if (!program) return false;
    switch (stage) {
    case kStageVertex: return program->hasVertex;
    case kStageFragment: return program->hasFragment;
    case kStageCompute: return program->hasCompute;
    case kStageGeometry: return program->hasGeometry;
    case kStageTessControl: return program->hasTessControl;
    case kStageTessEval: return program->hasTessEval;
    default: return false;
    }
}

bool programIsGlsl(const ProgramObject* program) { return program && !program->internal && !program->arbProgram; }

ProgramPipelineObject* boundPipeline(const GLContext* context) {
    return context->modules.pipelines ? context->modules.pipelines->bound : nullptr;
}

void getActiveProgramForWork(GLContext* context, ProgramObject** program, uint32_t work) {
    ProgramObject* current = currentProgram(context);
    if (current) {
        bool suits;
        if (work == kWorkCompute)
            suits = current->hasCompute;
        else
            suits = !shaderOnlyApi(context) || current->hasVertex;
        *program = suits ? current : nullptr;
        return;
    }
    const ProgramPipelineObject* pipeline = boundPipeline(context);
    if (!pipeline)
        *program = nullptr;
    else if (work == kWorkCompute)
        *program = pipelineStage(context, kStageCompute);
    else
        *program = pipelineGraphicsProgram(pipeline);
}

// A current program answers alone: a stage it lacks has no program, even
// when a pipeline is bound.
void getStageProgram(GLContext* context, ProgramObject** program, uint32_t stage) {
    ProgramObject* current = currentProgram(context);
    if (current)
        *program = stage >= kProgramStages || programHasStage(current, stage) ? current : nullptr;
    else
        *program = pipelineStage(context, stage);
}

void getXfbSourceProgram(GLContext* context, ProgramObject** program) {
    for (uint32_t stage : {kStageGeometry, kStageTessEval, kStageTessControl, kStageVertex}) {
        getStageProgram(context, program, stage);
        if (*program) return;
    }
}

void getArbStageProgram(GLContext* context, ProgramObject** program, uint32_t which) {
    const bool active = which == kStageVertex     ? isArbVertexProgramActive(context)
                        : which == kStageFragment ? isArbFragmentProgramActive(context)
                                                  : false;
    *program = active ? arbHiddenProgram(context, arbBoundProgram(context, which)) : nullptr;
}

ProgramObject* assemblyStageProgram(GLContext* context, uint32_t stage) {
    ProgramObject* program = nullptr;
    getArbStageProgram(context, &program, stage);
    return program;
}

void installProgramDrawCallbacks(GLContext* context) {
    ProgramState* state = context->modules.programs;
    if (!state || state->drawCallbacksInstalled) return;
    state->drawCallbacksInstalled = 1;
    if (context->api == kApiCompat || context->api == kApiGles1) gRoomHooks.installLazyDrawEntries(context);
}

void getActiveStageProgram(GLContext* context, ProgramObject** program, uint32_t stage) {
    getStageProgram(context, program, stage);
    if (*program) return;
    // An enabled assembly program serves its stage, with its own program
    // object (null while assembly programs have none).
    const bool desktop = context->api == kApiCore || context->api == kApiCompat;
    if (desktop && assemblyEnabled(context, stage)) {
        *program = assemblyStageProgram(context, stage);
        return;
    }
    if (context->api == kApiCompat || context->api == kApiGles1) getFixedFunctionProgram(context, program);
}

void getActiveStageProgramFF(GLContext* context, ProgramObject** program, uint32_t work, uint32_t stage) {
    if (work != kWorkGraphics) return getActiveProgramForWork(context, program, work);
    ProgramObject* bound = nullptr;
    getActiveProgramForWork(context, &bound, kWorkGraphics);
    if (bound && stage <= kStageFragment && !programHasStage(bound, stage)) bound = nullptr;
    if (!bound && context->api == kApiCompat && stage <= kStageFragment && assemblyEnabled(context, stage))
        bound = assemblyStageProgram(context, stage);
    if (!bound) getFixedFunctionProgram(context, &bound);
    *program = bound;
}

void getFixedFunctionProgram(GLContext* context, ProgramObject** program) {
    *program = context->modules.fixedFunctionProgram;
}

void getUniformTargetProgram(GLContext* context, ProgramObject** program) {
    ProgramObject* current = currentProgram(context);
    if (!current) {
        const ProgramPipelineObject* pipeline = boundPipeline(context);
        current = pipeline && pipeline->activeProgram ? programLookup(context, pipeline->activeProgram) : nullptr;
    }
    *program = current;
}

namespace {

// The draw check without a program or pipeline. The assembly-program errors
// are recorded whatever the gate.
uint8_t validateWithoutProgram(GLContext* context, uint32_t work) {
    if (work == kWorkCompute) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        return 1;
    }
    const bool desktop = context->api == kApiCore || context->api == kApiCompat;
    const bool vertex = desktop && assemblyEnabled(context, kStageVertex);
    const bool fragment = desktop && assemblyEnabled(context, kStageFragment);
    ProgramObject* vertexProgram = nullptr;
    const auto refuse = [context] {
        glRecordErrorIn(context, kGLInvalidOperation);
        return uint8_t(1);
    };
    if (vertex) {
        getArbStageProgram(context, &vertexProgram, kStageVertex);
        if (!vertexProgram) return refuse();
        if (!fragment) return vertexProgram->hwProgram ? 0 : refuse();
    }
    if (fragment) {
        ProgramObject* fragmentProgram = nullptr;
        getArbStageProgram(context, &fragmentProgram, kStageFragment);
        if (!fragmentProgram) return refuse();
        if (vertex) return vertexProgram->hwProgram ? 0 : refuse();
        // The fixed-function vertex stage feeds the fragment program; core
        // contexts run the assembly targets as the others do.
        return 0;
    }
    return shaderOnlyApi(context) ? 1 : 0;
}

}  // namespace

// With a current program: whether it serves the work (GL_INVALID_OPERATION
// when not). With only a pipeline: its stage check, which keeps the
// pipeline's check bits. A graphics check that passes clears the stage-set
// bit too: a pipeline's draws would otherwise wait for
// glValidateProgramPipeline after every stage change.
bool validateProgramForWork(GLContext* context, uint32_t work) {
    if (ProgramObject* current = currentProgram(context)) {
        const bool legacy = context->api == kApiCompat || context->api == kApiGles1;
        const bool serves = work == kWorkCompute ? current->linkedCompute != 0 : current->linkedVertex || legacy;
        if (!serves) glRecordErrorIn(context, kGLInvalidOperation);
        return serves;
    }
    ProgramPipelineObject* pipeline = boundPipeline(context);
    if (!pipeline) return false;
    const uint32_t both = kPipelineGraphicsCheckFailed | kPipelineStageSetCheckFailed;
    const bool ok = validatePipelineStages(context, pipeline, work);
    if (ok)
        pipeline->invalidFlags &= ~both;
    else
        pipeline->invalidFlags |= work == kWorkCompute ? both : kPipelineGraphicsCheckFailed;
    return ok;
}

namespace {

// The sampler-target check of a draw's program, kept while the program's
// link and sampler units stay as they were. Only programs of core and GL ES
// contexts: there the units change only by a link, a binary load or a
// sampler uniform, which renew the two serials.
bool drawSamplersConflict(const GLContext* context, ProgramObject* program) {
    const bool kept = (context->api == kApiCore || context->api == kApiGles2) && program->stateSerial != 0;
    if (kept && program->samplerCheckStateSerial == program->stateSerial &&
        program->samplerCheckUnitSerial == program->samplerUnitSerial)
        return program->samplerCheckConflict != 0;
    const bool conflict = programSamplersConflict(program);
    if (kept) {
        program->samplerCheckStateSerial = program->stateSerial;
        program->samplerCheckUnitSerial = program->samplerUnitSerial;
        program->samplerCheckConflict = conflict ? 1 : 0;
    }
    return conflict;
}

}  // namespace

uint8_t validateProgramForDraw(GLContext* context, uint32_t work) {
    ProgramObject* current = currentProgram(context);
    if (!current && !boundPipeline(context)) return validateWithoutProgram(context, work);
    // A program the library refused to validate draws nothing. One without
    // hardware code draws nothing either, and says so: a silent skip would
    // report a draw that never ran as done.
    if (current && (current->validateFlags & kValidateNoHardwareCode)) {
        constexpr uint32_t kApiSource = 0x8246, kErrorType = 0x824C, kHighSeverity = 0x9146;
        static const char kText[] = "The current program has no code for this GPU: the draw is refused";
        debugInsertMessage(context, kApiSource, kErrorType, kHighSeverity, 3, int32_t(sizeof kText - 1), kText);
        glRecordErrorIn(context, kGLInvalidOperation);
        return 1;
    }
    if (current && (current->validateFlags & kValidateLibraryRefused)) return 1;
    if (current && glChecksArguments(context) && drawSamplersConflict(context, current)) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return 1;
    }
    if (current) return glChecksArguments(context) && !validateProgramForWork(context, work) ? 1 : 0;
    // Only a pipeline: its stages checked, then the program serving the
    // work built. A context without argument checks checks and builds as
    // well: its draws are not dropped for want of a program.
    if (!validateProgramForWork(context, work)) return 1;
    prepareDrawPipeline(context, work);
    const ProgramPipelineObject* pipeline = boundPipeline(context);
    if (!pipeline->invalidFlags) return 0;
    if (pipeline->invalidFlags & kPipelineBuildFailed) glRecordErrorIn(context, kGLInvalidOperation);
    return 1;
}

// ---- Neighbours of the current-program module ----------------------------------

void programBindUpdateUnits(GLContext* context, ProgramObject* newProgram, ProgramObject* oldProgram, uint32_t) {
    uint64_t graphics[2] = {};
    uint64_t compute[2] = {};
    for (const ProgramObject* p : {newProgram, oldProgram}) {
        if (!p) continue;
        for (uint32_t stage : {kStageVertex, kStageFragment, kStageGeometry, kStageTessControl, kStageTessEval}) {
            graphics[0] |= p->unitStageMask[stage][0];
            graphics[1] |= p->unitStageMask[stage][1];
        }
        compute[0] |= p->unitStageMask[kStageCompute][0] & 0xFFFFFFFFull;
    }
    markTextureUnitsDirty(context, graphics);
    markTextureUnitsDirty(context, compute);
    diffProgramSamplerUnits(context, newProgram, oldProgram);
    uint32_t images = 0;
    for (const ProgramObject* p : {newProgram, oldProgram})
        for (uint32_t k = 0; p && p->linkInfo && k < kProgramStages; ++k) images |= p->linkInfo->stageImageUnitMask[k];
    markImageUnitsDirty(context, images);
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits, uint8_t(0xFF));
}
