// The least forms of the state groups and draw-path slots the per-draw
// emission calls (see hw_draw_groups.h).
#include "gl/hw/hw_draw_groups.h"

#include "gl/dri/gl_context.h"
#include "gl/dri/hw_context.h"
#include "gl/draw/draw_steps.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_fences.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_stage_emit.h"

void hwCopySampledRenderTargets(GLContext*, HwContext*) {}
void hwEmitShaderProgramState(GLContext*, HwContext*) {}
void hwEmitImmediateStages(GLContext*, HwContext*) {}
void hwValidateProgramsBoard18(GLContext*, HwContext*) {}
void hwValidatePrograms(GLContext*, HwContext*) {}

uint32_t stmPartitionStageResources_v7q(CIL2Server_v7q*, const HwShader*, const HwShader*, const HwShader*,
                                        const HwShader*, const HwShader*, uint8_t moved[4], uint32_t**) {
    for (uint32_t i = 0; i < 4; ++i) moved[i] = 0;
    return 0;
}

void hwDrawEmitKind4(GLContext* context, HwContext* hw) {
    hwEmitVertexStage(context, hw);
    hwEmitGeometryStage(context, hw);
    hwEmitTessControlStage(context, hw);
    hwEmitTessEvalStage(context, hw);
}

void hwDrawResetState(GLContext*, HwContext*) {}
void hwDrawRestoreSlots(GLContext*, HwContext*) {}
void hwBindStagePrograms(GLContext*, HwContext*) {}
uint32_t hwDrawPacketSize(GLContext*, HwContext*) { return 0; }
