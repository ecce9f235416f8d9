// The least forms of the state groups and draw-path slots the per-draw
// emission calls (see hw_draw_groups.h).
#include "gl/hw/hw_draw_groups.h"

#include <GL/gl.h>

#include "core/chip/stm_records.h"
#include "core/services/scm_records.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_steps.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_raster_groups.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_transform_feedback.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/context/state_dirty.h"
#include "gl/hw/hw_stage_emit.h"
#include "gl/hw/stm_scratch_memory.h"
#include "gl/hw/stm_stage_link.h"

namespace {

STM_SHADER_INSTANCE_V7Q* instanceOf(const HwShader* shader) { return shader ? shader->instance : nullptr; }

uint32_t scratchBytesOf(const STM_SHADER_INSTANCE_V7Q* s) {
    const auto* info = s ? static_cast<const ScmShaderInfo*>(s->pShaderInfo) : nullptr;
    return info ? info->scratchBytes : 0;
}

// Most words of the attribute link registers: the enable write, three
// words an attribute slot, the count, map, class and tail words.
constexpr uint32_t kAttribLinkWords = 3 + 3 * kHwVertexElements + 3 + 4 + 3 + 2;

// The slots the attribute link registers enable are the colour targets':
// the words go to each target's control register (its enable bit), the
// destination allocation, the pixel stage's output mapping and formats and
// its colour-output count. A slot is enabled when a view is bound to it, so
// a draw without vertex attributes, or one writing more targets than it
// fetches attributes, still stores its pixels. Format classes and byte
// sizes are not known to the target records yet.
StageLinkVertexInput targetOutputsOf(const HwDrawState& d) {
    StageLinkVertexInput in{};
    in.count = kHwColorTargets;
    for (uint32_t i = 0; i < in.count; ++i) in.attribs[i].enabled = (d.boundTargets >> i) & 1;
    return in;
}

}  // namespace

// The stages bound for the draw are linked: the vertex attributes to the
// vertex stage's inputs when they changed, then the outputs of the last
// stage in front of the rasteriser to the fragment stage's inputs.
void hwEmitShaderProgramState(GLContext* context, HwContext* hw) {
    StageSet& set = hw->stageSet;
    StageLinkContext& link = hw->stageLink;
    const HwDrawState& d = hw->draw;
    set.vertex = instanceOf(d.vertexShader);
    set.tessControl = instanceOf(d.tessControlShader);
    set.tessEval = instanceOf(d.tessEvalShader);
    set.geometry = instanceOf(d.geometryShader);
    set.fragment = instanceOf(d.fragmentShader);
    set.countField = (set.countField & ~0x3FCu) | (d.primitiveCodeWord & 0x3FCu);
    // A program's points take the state's size unless GL_PROGRAM_POINT_SIZE
    // is on: its point-size output is not linked then, and the link's cache
    // key (its sixth word) tells the two links apart.
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    const bool desktop = context->api == kApiCore || context->api == kApiCompat;
    const bool fixedSize = program && desktop && !context->state.enables.programPointSize;
    set.codeByte = uint8_t((set.codeByte & ~kStageSetNoPointSize) | (fixedSize ? kStageSetNoPointSize : 0));
    set.sixth = reinterpret_cast<const void*>(uintptr_t(fixedSize ? kStageSetNoPointSize : 0));
    const STM_SHADER_INSTANCE_V7Q* const bound[] = {set.vertex,   set.tessControl, set.tessEval,
                                                    set.geometry, set.fragment,    nullptr};
    if (!hwCmdRoom(hw, kScratchStateMaxWords)) return;
    // Each bound stage asks for the private memory its instance uses; the
    // write sizes and describes what changed.
    for (uint32_t stage = 0; stage <= kScratchStageSlots; ++stage)
        stmSetScratchRequest(&hw->scratch, stage, scratchBytesOf(bound[stage]));
    stmEmitScratchMemoryState_v7q(&hw->part.server, &hw->scratch, &hw->cmdCur, bound);
    const bool direct = (set.control & kStageSetDirect) != 0;
    // Nothing to link without a vertex stage.
    if (!direct && !set.vertex) return;
    if (!hwCmdRoom(hw, kStageLinkWords + kAttribLinkWords)) return;
    // The parity depends on both sides: a new fragment stage takes it again.
    if (link.linkedVertex != set.vertex || link.linkedFragment != set.fragment || hw->dirty.vertexElementsDirty ||
        link.linkedTargets != d.boundTargets)
        link.programStateDirty = 1;
    if (direct) {
        link.programStateDirty = 1;
    } else if (link.programStateDirty) {
        link.remapParity =
            uint8_t(hwVaryingRemapParity(context, &set, hwVaryingSideCode(context, set.vertex, false),
                                         hwVaryingSideCode(context, set.fragment, true), set.fragment != nullptr));
        const StageLinkVertexInput in = targetOutputsOf(d);
        stmEmitStageLinkState_v7q(&link, &in, d.vertexShader, &hw->cmdCur);
        link.programStateDirty = 0;
        link.linkedVertex = set.vertex;
        link.linkedFragment = set.fragment;
        link.linkedTargets = d.boundTargets;
    }
    if (link.remapParity & 1)
        hwResolveStageInterfaceKinds(context, &set);
    else
        hwRestoreStageInterfaceKinds(&set);
    stmEmitStageLinkBlock_v7q(&link, &set, &hw->cmdCur, direct ? 1 : 0);
    // The link block writes bits 0-10 of the pre-setup control, the
    // edge-flag enable among them: a draw with edge flags puts it back.
    if (hw->draw.vertexShaderKey & kHwVertexKeyEdgeFlag) hwEmitEdgeFlagState(context, hw);
}
void hwEmitImmediateStages(GLContext* context, HwContext* hw) {
    hwEmitImmediateVertexStage(context, hw);
    hwEmitImmediateFragmentStage(context, hw);
}
void hwProgramBindFlags(const GLContext* context, uint8_t* validation, uint8_t* bind) {
    const StateDirtySet& d = context->hwDirty;
    // Core validation keeps the assembly-program bits once their group is
    // cleared: without the group they are old news, and reading them would
    // rebind every stage at every draw.
    const uint16_t params = (d.groups & DIRTY_PROGRAM_PARAMS) ? d.programParamBits : 0;
    const bool full =
        d.programBits != 0 || (params & (PROGRAM_PARAM_BINDING | PROGRAM_PARAM_STRING | PROGRAM_PARAM_VERTEX_PROGRAM |
                                         PROGRAM_PARAM_FRAGMENT_PROGRAM)) != 0;
    *bind = full ? kHwBindFull : 0;
    uint8_t v = 0;
    if (full || (d.resourceBits & kResourceUniformBuffers)) v |= kHwValidateUniformBlocks;
    if (full || (d.resourceBits & (kResourceStorageBuffers | kResourceAtomicCounterBuffers)))
        v |= kHwValidateStorageBlocks;
    if (full || (d.resourceBits & kResourceImages)) v |= kHwValidateImages;
    if (d.resourceBits & kResourceSubroutines) v |= kHwValidateSubroutines;
    // A sampler uniform that moved to another unit: the stages' slot lists
    // take the program's units again.
    if (full || (d.resourceBits & kResourceSamplerUnits)) v |= kHwValidateSamplerUnits;
    *validation = v;
}

void hwValidateProgramsBoard18(GLContext* context, HwContext*) {
    uint8_t validation = 0, bind = 0;
    hwProgramBindFlags(context, &validation, &bind);
    hwBindProgramStagesBasic(context, validation, bind, 0);
}

void hwValidatePrograms(GLContext* context, HwContext*) {
    uint8_t validation = 0, bind = 0;
    hwProgramBindFlags(context, &validation, &bind);
    hwBindProgramStages(context, validation, bind, 0);
}

void hwDrawEmitKind4(GLContext* context, HwContext* hw) {
    hwEmitVertexStage(context, hw);
    hwEmitGeometryStage(context, hw);
    hwEmitTessControlStage(context, hw);
    hwEmitTessEvalStage(context, hw);
}

void hwDrawResetState(GLContext* context, HwContext* hw) {
    // A draw that renders nothing (a render mode other than GL_RENDER with
    // no transform feedback running) runs without its fragment stage, and
    // the bound feedback record tells the pipeline configuration so.
    const TransformFeedbackState* x = context->modules.transformFeedback;
    const bool capturing = x && x->bound && x->bound->active;
    if (context->renderMode == GL_RENDER || capturing) return;
    hw->draw.fragmentDescriptor = nullptr;
    if (HwTransformFeedback* feedback = hw->draw.boundFeedback) feedback->active |= 1;
}

void hwDrawRestoreSlots(GLContext*, HwContext* hw) {
    if (HwTransformFeedback* feedback = hw->draw.boundFeedback) feedback->active &= uint8_t(~1u);
    hw->draw.fragmentDescriptor = hw->draw.fragmentShader ? hw->draw.fragmentShader->desc : nullptr;
}
