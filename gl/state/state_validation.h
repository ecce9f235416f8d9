// The per-API state validation a draw, a clear, a pixel operation or a
// compute dispatch runs before the hardware layer takes the state: compare
// what the setters marked with the copy last handed on, refresh texture
// units, uniform storages and built-in uniforms of the programs in use,
// drive the fixed-function emulation, and hand what really changed to the
// hardware layer. Each runs on the thread the context is current to,
// without locks.
#pragma once

#include <cstdint>

#include "gl/context/validation_mask.h"

struct DrawDescription;
struct GLContext;
struct GLStateBlock;
struct IndexedBufferBinding;
struct ProgramObject;

// The validation mask: gl/context/validation_mask.h.

// By API: GL ES 1.x to validateStateES1, compatibility to
// validateStateCompat, core and GL ES 2.0-3.2 to validateStateCore. Callers
// call it only while hwDirty has a group bit.
void validateState(GLContext* context, uint32_t mask);
void validateStateCore(GLContext* context, uint32_t mask);
void validateStateES1(GLContext* context, uint32_t mask);
void validateStateCompat(GLContext* context, uint32_t mask);

// The sample count of the draw framebuffer as validation keeps it: a
// framebuffer's (or the visual's) count when it has sample buffers, else 1.
int32_t drawFramebufferSampleCount(const GLContext* context);

// Current values the fixed-function stage reads, compared with hwStateCopy.
void syncFixedFunctionState(GLContext* context, const GLStateBlock* state, GLStateBlock* copy);
// The built-in state uniforms of the programs in use; kind 0 graphics work,
// 1 compute work, anything else nothing.
void validateStageUniforms(GLContext* context, uint32_t kind);

// Uniform blocks of a program's stage (GL shader type) to the buffers at
// their binding points; a block without a buffer sets
// kCtxStatusUniformStorageFailed, which stops draws.
void syncStageUniformStorage(GLContext* context, ProgramObject* program, uint32_t shaderType);
void syncProgramUniformStorage(GLContext* context);
// The uniform-buffer binding point's record; null outside the points.
const IndexedBufferBinding* uniformBufferBinding(const GLContext* context, int32_t point);
// The sampler slots of a stage (or of every stage) reading a texture unit.
void collectStageSamplerMask(GLContext* context, uint32_t unit, uint32_t stage);
void collectProgramSamplerMasks(GLContext* context, uint32_t unit);
// Texture units whose first, second or third enable flag word is set are
// marked dirty and the word cleared.
void markTextureUnitsDirtyA(GLContext* context);
void markTextureUnitsDirtyB(GLContext* context);
void markTextureUnitsDirtyC(GLContext* context);

// Texture units marked dirty: the kind the programs sample, the texture that
// stands for each unit and the parameter items that really changed. Mode 0
// for a draw, 1 for a compute dispatch; api is the context's.
void validateStageTextures(GLContext* context, GLStateBlock* state, GLStateBlock* copy, uint32_t mode, int32_t api);

// The vertex binding layout of an array draw, by API. False when the draw
// must not be submitted: the offsets array of an indexed draw could not be
// made (GL_OUT_OF_MEMORY recorded).
bool validateDrawProgramsCore(GLContext* context);
bool validateDrawProgramsEs(GLContext* context);
bool validateDrawProgramsCompat(GLContext* context);
// The index description of the draw in progress; false as above.
bool collectDrawVertexInputs(GLContext* context, DrawDescription* draw);
// Makes room for `count` per-sub-draw index offsets in the context's array;
// false (GL_OUT_OF_MEMORY recorded) without memory.
bool drawReserveIndexOffsets(GLContext* context, uint32_t count);
// Frees the context's offsets array.
void drawDescriptionFree(GLContext* context);

// Compute dispatch.
void validateComputeProgram(GLContext* context);
void syncComputeUniformStorage(GLContext* context, uint32_t stage);
void validateComputeTextures(GLContext* context, GLStateBlock* state, GLStateBlock* copy);
