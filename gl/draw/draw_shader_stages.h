// The draw path's operations on the records of gl/hw/draw_shader_stages.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/hw/draw_shader_stages.h"

// Resource slots of an instance: its highest slot index + 1 when it names
// one, else the number of slots its mask holds.
uint32_t hwStageResourceCount(const STM_SHADER_INSTANCE_V7Q* instance);

// Before the state of a draw is emitted: notices which stages changed
// (emit steps of kinds 0, 1 and 5), then derives the stage fields and
// selects the instances (kinds 0 and 5). The vertex stage must be present.
void hwBindStagePrograms(GLContext* context, HwContext* hw);
void hwSetupShaderStages(GLContext* context, HwContext* hw);
// Whether every stage's current instance has code the chip can run: a
// failed rebuild leaves one without. A stage known only by its descriptor
// (no instance) is not judged here.
bool hwStagesHaveCode(const HwContext* hw);

// Instance selection and constants of one stage.
void hwUploadVertexStageConstants(GLContext* context, HwContext* hw);
void hwUploadFragmentStageConstants(GLContext* context, HwContext* hw);
void hwUploadGeometryStageConstants(GLContext* context, HwContext* hw);
void hwUploadTessControlStageConstants(GLContext* context, HwContext* hw);
void hwUploadTessEvalStageConstants(GLContext* context, HwContext* hw);

// ---- The compute stage of a dispatch.
// -1 without a compute shader, else 0; binds it when its serial moved (or
// the program changed).
int hwBindComputeProgram(GLContext* context, HwContext* hw);
void hwSelectComputeInstance(GLContext* context, HwContext* hw);
int hwSetupComputeStage(GLContext* context, HwContext* hw);
void hwResetComputeDirty(GLContext* context, HwContext* hw);
void hwResetComputeBindingsDirty(GLContext* context, HwContext* hw);

// ---- Blend, samplers and colour outputs.
// The blend word of a draw buffer from GL blend values.
uint64_t hwBlendWord(uint32_t srcRgb, uint32_t srcAlpha, uint32_t dstRgb, uint32_t dstAlpha, uint32_t equationRgb,
                     uint32_t equationAlpha);
uint32_t hwBlendWordFactorCode(uint32_t factor);
uint32_t hwBlendWordEquationCode(uint32_t equation);
// The blend_support bit an advanced equation needs (0 for the others).
uint32_t hwAdvancedBlendSupportBit(uint32_t equation);
void hwSetupBlend(GLContext* context, HwContext* hw);
// For a draw after fixed-function calls alone, in a core context: whether
// the stage set-up of the draw before it stands. Of what the set-up finds,
// those calls move only whether the fragment stage runs single-sampled
// (false when the set-up would change it); the blend groups are marked as
// every set-up marks them.
bool hwStageSetUpStands(GLContext* context, HwContext* hw);
void hwSetupColorClampOutputs(GLContext* context, HwContext* hw);
// The sampler masks of every stage whose program or samplers changed, and
// of one stage (hardware-layer stage number: 0 vertex, 1 fragment, 3
// geometry, 4 and 5 tessellation).
void hwSetupStageSamplers(GLContext* context, HwContext* hw);
void hwDeriveStageSamplers(GLContext* context, HwContext* hw, uint32_t stage);
// Float depth the chip samples without clamping: every texel of every
// allocated level clamped to [0, 1] in place.
void hwClampDepthTextureContents(GLContext* context, HwContext* hw, TextureObject* texture, HwTexture* hwTexture);
// Board 5: the image slots each graphics stage reads and writes.
void hwSetupImageBindings(GLContext* context, HwContext* hw);
void hwMatchFragColorOutput(GLContext* context, HwContext* hw);
