// Program stage binding at draw and dispatch validation: for each stage,
// the program's constant storages bound as the stage's constant buffers
// with the compiler's literal constants written in, ARB program parameters
// brought up to date, the texture units the stage's samplers use marked
// for validation, the subroutine selections uploaded, and the stage's
// uniform blocks, storage blocks and image units bound.
#pragma once

#include <cstdint>

#include "gl/hw/hw_stage_bindings.h"

struct GLContext;
struct HwContext;
struct HwShader;
struct HwResourceBlock;
struct ProgramObject;
struct UniformStorage;
struct UniformStorageHolder;
struct STM_CB_SLOT_V7Q;
struct STM_LITERAL_CONST_V7Q;

constexpr uint32_t kHwStageStorageSlots = 17;
constexpr uint32_t kHwSubroutineEntries = 256;

// Validation flag bits.
enum : uint8_t {
    kHwValidateStorageBlocks = 0x04,
    kHwValidateUniformBlocks = 0x08,
    kHwValidateImages = 0x10,
    kHwValidateSubroutines = 0x20,
    kHwValidateSamplerUnits = 0x40,
};
// Bind flag bits.
enum : uint8_t {
    kHwBindFull = 0x01,  // the program changed
};
// Stage flag bits.
enum : uint8_t {
    kHwStageSubroutinesValid = 0x10,
};

// A constant buffer of a stage: the storage and its chip copy.
struct HwConstantBufferBinding {
    UniformStorageHolder* storage;
    HwResourceBlock* resource;
    uint32_t size;
    uint64_t secondary;
    uint64_t byteSize;
};

// What a stage's program binding leaves in the hardware context.
struct HwStageProgramState {
    uint32_t resourceCount;
    const uint32_t* samplerUnits;  // the program's 16 sampler units of the stage
    const void* linkTables[3];
    HwConstantBufferBinding constants[kHwStageStorageSlots];
    uint32_t constantChanged;  // bit = storage slot
    uint32_t subroutines[kHwSubroutineEntries];
    uint32_t subroutineCount;
    uint8_t flags;  // kHwStageSubroutinesValid
};

// kind 0 graphics, 1 compute.
void hwBindProgramStages(GLContext* context, uint8_t validation, uint8_t bind, uint32_t kind);
void hwBindProgramStagesBasic(GLContext* context, uint8_t unused, uint8_t bind, uint32_t kind);
void hwBindStage(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage);
void hwUnbindStage(HwContext* hw, uint32_t stage);
void hwBindStageStorages(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage);
void hwRefreshStageStorages(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage, bool arbActive);
// Writes the bound stage shader's literal constants that fall inside the
// slot's range into the slot's storage; always 1.
uint32_t hwFillLiteralConstants(GLContext* context, ProgramObject* program, uint32_t stage, uint32_t slot);
// One literal into a storage when its position lies in the slot's range;
// a changed dword is marked dirty. Always 1.
uint32_t hwPutLiteralConstant(UniformStorage* storage, const STM_CB_SLOT_V7Q& slot,
                              const STM_LITERAL_CONST_V7Q& literal);
void hwBindStageStorage(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t slot, uint32_t stage);
void hwMarkStageSamplerUnits(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage);
void hwRefreshStageBlockBits(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage);
void hwBindStageBlocks(GLContext* context, ProgramObject* program, HwStageBindings* record,
                       const HwStageShaderInfo* info, uint8_t validation);
// The stage's texture-slot list as the descriptor writers walk it: one
// entry per resource slot of the bound shader's current instance, each
// naming the unit the program's sampler-unit table gives the slot, or no
// unit past the table and for units outside the context's range.
void hwBuildStageSlotList(GLContext* context, HwContext* hw, uint32_t stage);
// What the binding builders read of a stage's shader, from its current
// instance; nothing without one.
HwStageShaderInfo hwStageShaderInfoOf(const HwShader* shader);
