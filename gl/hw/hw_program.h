// The chip side of programs: the HwProgram a program object owns, its
// per-stage hardware shaders, the hooks that create, query, attach and free
// them, the program-binary header, and the preparation that builds a linked
// program's shaders from the compiler library's stage executables.
#pragma once

#include <cstdint>

#include "gl/hw/hw_shader.h"

struct GLContext;
struct HwContext;
struct LinkedVarying;
struct ProgramObject;
struct DriverHookTable;

// ---- Records and hooks.
intptr_t hwProgramHookOne(GLContext* context);
intptr_t hwProgramHasHwCode(GLContext* context, ProgramObject* program);
void hwProgramFreeAllStages(GLContext* context, void** slot);
intptr_t hwProgramSetStageCode(GLContext* context, ProgramObject* program, uint32_t type, void* shader);
void hwProgramFreeStageCode(GLContext* context, void* shader);
intptr_t hwProgramUnbound(GLContext* context, ProgramObject* program);
intptr_t hwProgramBinaryHeaderSize(GLContext* context);
void hwWriteProgramBinaryHeader(GLContext* context, ProgramObject* program);
intptr_t hwCheckProgramBinaryHeader(GLContext* context, ProgramObject* unused, const void* header);
void hwFreeProgramBinaryHeader(GLContext* context, ProgramObject* program);
uint32_t hwGetStageTargetMask(GLContext* context, ProgramObject* program, uint32_t stage, uint32_t unit);
void hwMarkProgramChanged(GLContext* context, void* object);
// The program record of a program object (null when none).
HwProgram* hwProgramOf(const ProgramObject* program);

// The output variables of a pre-rasterisation stage (0, 3, 5) or the input
// variables of the fragment stage (1) of the graphics program in use, with
// that program; compute and tessellation control give nothing. Returns at
// once when an out pointer is null.
void hwGetStageResources(GLContext* context, uint32_t stage, uint32_t* count, const LinkedVarying** table,
                         ProgramObject** program);

// ---- Preparation.
intptr_t hwPrepareProgram(GLContext* context, ProgramObject* program, intptr_t unused, uint8_t* rebuilt);
int hwBuildProgramShaders(GLContext* context, ProgramObject* program);
void hwPartitionStageBuffer(const ProgramObject* program, uint32_t allotments[4]);
ProgramObject* hwFindProgramByExecutableCrc(GLContext* context, uint32_t crc, uint32_t column);
intptr_t hwCreateStageShader(GLContext* context, const void* executable, uint32_t length, uint32_t type, void** slot);
// Stage constructors: 1, or 0 with the slot null when the shader could not
// be made or its compile gave no code.
int hwCreateVertexShader(HwContext* hw, const void* executable, uint32_t length, HwShader** slot,
                         uint32_t feedsRasterizer, uint32_t allotment);
int hwCreateFragmentShader(HwContext* hw, const void* executable, uint32_t length, HwShader** slot);
int hwCreateComputeShader(HwContext* hw, const void* executable, uint32_t length, HwShader** slot);
int hwCreateGeometryShader(HwContext* hw, const void* executable, uint32_t length, HwShader** slot,
                           uint32_t feedsRasterizer, uint32_t allotment);
int hwCreateTessControlShader(HwContext* hw, const void* executable, uint32_t length, HwShader** slot,
                              uint32_t feedsRasterizer, uint32_t allotment);
int hwCreateTessEvalShader(HwContext* hw, const void* executable, uint32_t length, HwShader** slot,
                           uint32_t feedsRasterizer, uint32_t allotment);
int hwCloneVertexShader(HwContext* hw, const HwShader* source, HwShader** slot, uint32_t feedsRasterizer,
                        uint32_t allotment);
int hwCloneFragmentShader(HwContext* hw, const HwShader* source, HwShader** slot);
void hwVertexClipOutputMask(STM_SHADER_INSTANCE_V7Q* instance);
// False when a storage could not be grown (GL_OUT_OF_MEMORY recorded).
bool hwSizeProgramStorages(GLContext* context, ProgramObject* program);
int hwGrowStageStorage(GLContext* context, ProgramObject* owner, HwProgram* record, uint32_t slot, uint32_t type);
bool hwStorageTooSmall(const void* holder, uint64_t storageBytes, uint32_t dwords);

// The next id of a stage's shaders (kHwStage*); process-wide.
uint32_t hwNextShaderId(uint32_t stage);

// Writes the program hooks into the table.
void hwFillProgramHooks(DriverHookTable* table);
// Frees one hardware shader made on the hardware context (null: nothing).
void hwFreeShader(HwContext* hw, HwShader* shader);
// Sets the hardware context's shader back end up: its client record, the
// six stages' shader state and the key table. Each stage's status is
// ignored.
void hwInitStageShaderStates(HwContext* hw);
void hwDestroyStageShaderStates(HwContext* hw);
