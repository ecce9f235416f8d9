// What the state validations ask of the programs in use: current values
// for the fixed-function programs, the textures each stage samples, the
// programs' uniform storages and built-in uniforms.
#pragma once

#include <cstdint>

struct GLContext;
struct GLStateBlock;

// Compares the marked current values with the hardware copy.
void syncFixedFunctionState(GLContext* context);
// Checks the texture units the stages of the work sample (0 graphics,
// 1 compute) against the texture state.
void validateStageTextures(GLContext* context, GLStateBlock* state, GLStateBlock* copy, uint32_t work, int32_t api);
// Re-attaches the uniform-block storages of the programs in use.
void syncProgramUniformStorage(GLContext* context);
// Refreshes the uniform storages and built-in uniforms of the work's stages.
void validateStageUniforms(GLContext* context, uint32_t work);
