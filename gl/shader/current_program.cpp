// Making a GLSL program current: the stages it supplies, its hardware code
// prepared for the context, and the texture units, sampler slots, image
// units and program state marked for the next draw.
#include "gl/shader/current_program.h"

#include <pthread.h>

#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/context/lazy_validation.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr uint8_t kProgramChangedAll = 0xFF;
constexpr uint32_t kGraphicsStages[5] = {kStageVertex, kStageFragment, kStageGeometry, kStageTessControl,
                                         kStageTessEval};
constexpr uint32_t kFallbackUnits = 8;  // marked when no program is current any more

struct ProgramLock {
    explicit ProgramLock(ProgramObject* p) : program(p) { pthread_mutex_lock(&program->mutex); }
    ~ProgramLock() { pthread_mutex_unlock(&program->mutex); }
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;
    ProgramObject* program;
};

void markProgram(GLContext* context, uint8_t bits) {
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits, bits);
}

// The presence bytes in the context's order: vertex, geometry, fragment,
// compute, tessellation control, tessellation evaluation.
void copyPresence(GLContext* context, const ProgramObject* p) {
    uint8_t* present = context->stageHasProgram;
    present[0] = p ? p->hasVertex : 0;
    present[1] = p ? p->hasGeometry : 0;
    present[2] = p ? p->hasFragment : 0;
    present[3] = p ? p->hasCompute : 0;
    present[4] = p ? p->hasTessControl : 0;
    present[5] = p ? p->hasTessEval : 0;
}

void markGraphicsUnits(GLContext* context, const ProgramObject* p) {
    uint64_t units[2] = {};
    for (uint32_t stage : kGraphicsStages) {
        units[0] |= p->unitStageMask[stage][0];
        units[1] |= p->unitStageMask[stage][1];
    }
    markTextureUnitsDirty(context, units);
}

// A depth texture's mode reads differently under programs of GLSL 1.30 and
// later (the hardware layer's expansion of GL_ALPHA): the units of both
// programs are marked when the current program changes between the two.
// The parameters are unchanged, so the validation would drop a mark of the
// depth mode; the image's definition mark reaches the expansion.
void markDepthModeUnits(GLContext* context, const ProgramObject* from, const ProgramObject* to, bool always) {
    const bool was = from && from->glslVersion >= 130, is = to && to->glslVersion >= 130;
    if (was == is && !always) return;
    for (const ProgramObject* p : {from, to}) {
        if (!p) continue;
        for (uint32_t stage : kGraphicsStages)
            for (uint32_t word = 0; word < 2; ++word)
                for (uint64_t bits = p->unitStageMask[stage][word]; bits; bits &= bits - 1)
                    stateMarkTextureUnit(context, word * 64 + uint32_t(__builtin_ctzll(bits)),
                                         TEXTURE_UNIT_IMAGE_DEFINITION);
    }
}

uint32_t imageUnits(const ProgramObject* p) {
    uint32_t mask = 0;
    for (uint32_t k = 0; p->linkInfo && k < kProgramStages; ++k) mask |= p->linkInfo->stageImageUnitMask[k];
    return mask;
}

// Ends the context's use of its current program; true when the program was
// freed with it.
bool releaseOld(GLContext* context, ProgramObject* old) {
    if (!old) return false;
    if (old->refCount) --old->refCount;
    const NameTable* names = context->names.shaderPrograms;
    if (names && names->refCount > 1 && context->hooks.ProgramUnbound) context->hooks.ProgramUnbound(context, old);
    if (old->refCount || !old->deletePending) return false;
    shaderProgramDeleteName(context, old->head.name);
    return true;
}

void noteFragmentInputKind(GLContext* context, ProgramState* state, const ProgramObject* program) {
    const uint8_t kind = programHasType14Input(program) ? 1 : 0;
    if (kind == state->fragmentInputKind) return;
    state->fragmentInputKind = kind;
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceOutputLayout);
}

void useNoProgram(GLContext* context, ProgramState* state) {
    programRestoreSubroutineIndices(context, nullptr, true);
    ProgramObject* old = state->current;
    if (!old) {
        copyPresence(context, nullptr);
        return;
    }
    installProgramDrawCallbacks(context);
    armLazyDrawValidation(context);
    markDepthModeUnits(context, old, nullptr, false);
    const bool freed = releaseOld(context, old);
    state->current = nullptr;
    copyPresence(context, nullptr);
    uint64_t units[2] = {(1ull << kFallbackUnits) - 1, 0};
    markTextureUnitsDirty(context, units);
    diffProgramSamplerUnits(context, nullptr, freed ? nullptr : old);
    markProgram(context, kProgramChangedAll);
}

}  // namespace

void implUseProgram(GLContext* context, uint32_t name, ProgramObject* program) {
    ProgramState* state = context->modules.programs;
    if (!state) return;
    if (!program) return useNoProgram(context, state);
    state->currentName = name;
    ProgramLock lock(program);
    programRestoreSubroutineIndices(context, program, true);
    const bool same = state->current == program;
    if (program->samplerUnitSerial != state->samplerUnitSerial) {
        if (same) {
            for (uint32_t& slots : state->stageSamplerSlotsDirty) slots = 0xFFFF;
            stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceSamplerUnits);
        }
        state->samplerUnitSerial = program->samplerUnitSerial;
    }
    noteFragmentInputKind(context, state, program);
    if (same) {
        uint8_t rebuilt = 0;
        context->hooks.PrepareProgram(context, program, 0, &rebuilt);
        copyPresence(context, program);
        if (!rebuilt) return;
        markGraphicsUnits(context, program);
        markDepthModeUnits(context, nullptr, program, true);
        markImageUnitsDirty(context, imageUnits(program));
        markProgram(context, PROGRAM_DRAW);
        markSamplerUnitsDirty(context, program->unitStageMask[kStageCompute][0]);
        return;
    }
    installProgramDrawCallbacks(context);
    armLazyDrawValidation(context);
    ProgramObject* old = state->current;
    markDepthModeUnits(context, old, program, false);
    const bool freed = releaseOld(context, old);
    state->current = program;
    ++program->refCount;
    copyPresence(context, program);
    context->hooks.PrepareProgram(context, program, 0, nullptr);
    selectLastStageOutputs(context);
    if (context->hooks.ProgramHasHardwareCode(context, program))
        program->validateFlags &= ~kValidateNoHardwareCode;
    else
        program->validateFlags |= kValidateNoHardwareCode;
    markGraphicsUnits(context, program);
    markSamplerUnitsDirty(context, program->unitStageMask[kStageCompute][0]);
    diffProgramSamplerUnits(context, program, freed ? nullptr : old);
    markImageUnitsDirty(context, imageUnits(program));
    markProgram(context, kProgramChangedAll);
}

void releaseCurrentProgram(GLContext* context) {
    ProgramState* state = context->modules.programs;
    if (!state || !state->current) return;
    ProgramObject* current = state->current;
    state->current = nullptr;
    releaseOld(context, current);
}

// The library marks no interface variable in the tables it writes here, so
// the flag of the table feeding the rasteriser is 0; the selection of that
// table follows the stages the program linked.
void selectLastStageOutputs(GLContext* context) {
    ProgramState* state = context->modules.programs;
    if (!state) return;
    const uint8_t flag = 0;
    if (flag == state->interfaceFlag) return;
    state->interfaceFlag = flag;
    stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceOutputLayout);
}
