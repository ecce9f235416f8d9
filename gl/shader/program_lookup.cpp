// The program lookups. Program pipelines and assembly programs bind nothing
// yet, so the current program and the fixed-function program are all there
// is to find.
#include "gl/shader/program_lookup.h"

#include "gl/dri/gl_context.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/state/state_dirty.h"

namespace {

bool fixedFunctionApi(const GLContext* context) { return context->api == kApiCompat || context->api == kApiGles1; }

}  // namespace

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

void getActiveProgramForWork(GLContext* context, ProgramObject** program, uint32_t work) {
    ProgramObject* current = currentProgram(context);
    *program = nullptr;
    if (!current) return;
    if (work == kWorkCompute) {
        if (current->hasCompute) *program = current;
    } else if (fixedFunctionApi(context) || current->hasVertex) {
        *program = current;
    }
}

void getStageProgram(GLContext* context, ProgramObject** program, uint32_t stage) {
    ProgramObject* current = currentProgram(context);
    *program = programHasStage(current, stage) ? current : nullptr;
}

void getActiveStageProgram(GLContext* context, ProgramObject** program, uint32_t stage) {
    getStageProgram(context, program, stage);
    if (*program || (stage != kStageVertex && stage != kStageFragment)) return;
    // An enabled assembly program serves the stage; assembly programs have
    // no program object of this kind yet.
    const EnableState& e = context->state.enables;
    if (context->api != kApiGles1 && (stage == kStageVertex ? e.vertexProgram : e.fragmentProgram)) return;
    if (fixedFunctionApi(context)) *program = context->modules.fixedFunctionProgram;
}

void getActiveStageProgramFF(GLContext* context, ProgramObject** program, uint32_t work, uint32_t stage) {
    *program = nullptr;
    if (work != kWorkGraphics || !fixedFunctionApi(context)) return;
    ProgramObject* bound = nullptr;
    getActiveProgramForWork(context, &bound, kWorkGraphics);
    if (bound && (stage > kStageFragment || programHasStage(bound, stage))) {
        *program = bound;
        return;
    }
    *program = context->modules.fixedFunctionProgram;
}

void getFixedFunctionProgram(GLContext* context, ProgramObject** program) {
    *program = context->modules.fixedFunctionProgram;
}

uint8_t validateProgramForDraw(GLContext* context, uint32_t) {
    if (fixedFunctionApi(context)) return 0;
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    return program ? 0 : 1;
}

void markTextureUnitsDirty(GLContext* context, uint64_t* unitMask) {
    for (uint32_t word = 0; word < 2; ++word) {
        for (uint64_t bits = unitMask[word]; bits; bits &= bits - 1)
            stateMarkTextureUnit(context, word * 64 + uint32_t(__builtin_ctzll(bits)), TEXTURE_UNIT_BINDING);
        unitMask[word] = 0;
    }
}
