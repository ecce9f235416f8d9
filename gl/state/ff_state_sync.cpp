// The fixed-function side of a validation: current values the emulation
// reads, and the GLSL built-in state uniforms of the programs in use.
#include <cstring>
#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/state/builtin_uniforms.h"
#include "gl/context/state_compare.h"
#include "gl/state/state_validation.h"

namespace {

// currentBits bit k guards slot kCurrentSlot[k], compared over kCompared[k]
// components.
constexpr int kCurrentSlot[13] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int kCompared[13] = {4, 4, 4, 1, 0, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr uint32_t kBuiltinGroups = DIRTY_TEXTURE_UNITS | DIRTY_LIGHTING | DIRTY_LIGHTS | DIRTY_CLIP_PLANES |
                                    DIRTY_MATRICES | DIRTY_FOG | DIRTY_POINT | DIRTY_VIEWPORTS | DIRTY_MULTISAMPLE |
                                    DIRTY_PROGRAM_PARAMS;
static_assert(kBuiltinGroups == 0x0142519C);

bool usesBuiltins(const ProgramObject* program) {
    return program && program->linkInfo && program->linkInfo->stateUniformLayout.stateGroupMask != 0;
}

}  // namespace

void syncFixedFunctionState(GLContext* context, const GLStateBlock* state, GLStateBlock* copy) {
    uint16_t& bits = context->hwDirty.currentBits;
    if (state->current.attribs && copy->current.attribs) {
        for (int k = 0; k < 13; ++k) {
            const uint16_t bit = uint16_t(1u << k);
            if (!(bits & bit)) continue;
            const CurrentAttribSlot& live = state->current.attribs[kCurrentSlot[k]];
            CurrentAttribSlot& last = copy->current.attribs[kCurrentSlot[k]];
            if (kCompared[k] == 0) {
                // The edge flag: its first byte.
                uint8_t a, b;
                memcpy(&a, &live.x, 1);
                memcpy(&b, &last.x, 1);
                if (a == b)
                    bits = uint16_t(bits & ~bit);
                else
                    memcpy(&last.x, &a, 1);
                continue;
            }
            uint16_t reduced = bits;
            syncItem(reduced, bit, &live.x, &last.x, size_t(kCompared[k]));
            if (!(reduced & bit)) {
                bits = reduced;
            } else {
                // Copied bit for bit, so a NaN keeps its pattern.
                memcpy(&last.x, &live.x, 4 * size_t(kCompared[k]));
            }
        }
    }
    if (context->api == kApiCompat) context->swDirty.currentBits = bits;
}

void validateStageUniforms(GLContext* context, uint32_t kind) {
    // Nothing a built-in uniform reads changed: no stage is looked at.
    const bool all = context->hwDirty.programBits & PROGRAM_DRAW;
    if (!all && !(context->hwDirty.groups & kBuiltinGroups)) return;
    ProgramObject* programs[5] = {};
    uint32_t count = 0;
    constexpr uint32_t kGraphicsStages[] = {kStageVertex, kStageFragment, kStageTessControl, kStageTessEval,
                                            kStageGeometry};
    if (ProgramObject* current = kind == kWorkGraphics ? currentProgram(context) : nullptr) {
        // A program in use serves every graphics stage it has, and its
        // built-ins go up once.
        if (!usesBuiltins(current)) return;
        for (const uint32_t stage : kGraphicsStages)
            if (programHasStage(current, stage)) {
                programs[count++] = current;
                break;
            }
    } else if (kind == kWorkGraphics) {
        for (const uint32_t stage : kGraphicsStages) {
            ProgramObject* program = nullptr;
            getStageProgram(context, &program, stage);
            if (usesBuiltins(program)) programs[count++] = program;
        }
    } else if (kind == kWorkCompute) {
        ProgramObject* program = nullptr;
        getStageProgram(context, &program, kStageCompute);
        if (usesBuiltins(program)) programs[count++] = program;
    } else {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (all)
            uploadBuiltinUniformsAll(context, programs[i]);
        else
            uploadBuiltinUniformsDirty(context, programs[i]);
    }
}
