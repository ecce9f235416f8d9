// What a change of the program serving the context marks dirty: texture
// units, sampler slots whose unit differs between the old and the new
// program, image units, and the subroutine selections back at their
// defaults.
#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/subroutine_selection.h"
#include "gl/context/state_dirty.h"

namespace {

constexpr uint32_t kFragmentInputKind14 = 14;

uint32_t usedSlots(const ProgramObject* p, uint32_t stage) {
    const uint32_t n = p && p->linkInfo ? p->linkInfo->stageSamplerSlotCount[stage] : 0;
    return std::min<uint32_t>(n, kProgramSamplerSlots);
}

}  // namespace

void markTextureUnitsDirty(GLContext* context, uint64_t* unitMask) {
    for (uint32_t word = 0; word < 2; ++word) {
        for (uint64_t bits = unitMask[word]; bits; bits &= bits - 1)
            stateMarkTextureUnit(context, word * 64 + uint32_t(__builtin_ctzll(bits)), TEXTURE_UNIT_BINDING);
        unitMask[word] = 0;
    }
}

void markSamplerUnitsDirty(GLContext* context, uint64_t mask) {
    for (uint64_t bits = mask; bits; bits &= bits - 1)
        stateMarkTextureUnit(context, uint32_t(__builtin_ctzll(bits)), TEXTURE_UNIT_BINDING);
}

void markImageUnitsDirty(GLContext* context, uint32_t mask) {
    for (uint32_t bits = mask; bits; bits &= bits - 1) stateMarkImageUnit(context, uint32_t(__builtin_ctz(bits)));
}

void diffProgramSamplerUnits(GLContext* context, const ProgramObject* newProgram, const ProgramObject* oldProgram) {
    ProgramState* state = context->modules.programs;
    if (!state || (!newProgram && !oldProgram)) return;
    for (uint32_t k = 0; k < kProgramStages; ++k) {
        const uint32_t n = std::max(usedSlots(newProgram, k), usedSlots(oldProgram, k));
        for (uint32_t s = 0; s < n; ++s)
            if (!newProgram || !oldProgram || newProgram->samplerUnits[k][s] != oldProgram->samplerUnits[k][s])
                state->stageSamplerSlotsDirty[k] |= 1u << s;
    }
}

bool programHasType14Input(const ProgramObject* program) {
    const ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    const LinkedVaryingTable* inputs = info ? &info->fragmentInputs : nullptr;
    for (uint32_t i = 0; inputs && inputs->entries && i < inputs->count; ++i)
        if (inputs->entries[i].kind == kFragmentInputKind14) return true;
    return false;
}

void programRestoreSubroutineIndices(GLContext* context, ProgramObject* program, bool markDirty) {
    ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    if (!info || !info->subroutineUniformCount) return;
    for (SubroutineSelection& sel : info->stageSubroutineSelection)
        for (uint32_t i = 0; sel.selectedIndices && sel.defaultIndices && i < sel.length; ++i)
            sel.selectedIndices[i] = sel.defaultIndices[i];
    if (markDirty) stateMark(context, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceSubroutines);
    programStoreSubroutineSelection(context, program, markDirty);
}
