// Shader stage emission: one emitter for the five graphics stages, driven
// by a row of per-stage facts.
#include "gl/hw/hw_stage_emit.h"

#include <algorithm>

#include "core/chip/rm_resource.h"
#include "core/chip/stm_small_state.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_cmd_space.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_program_stages.h"
#include "gl/hw/hw_shader_descriptor.h"
#include "gl/hw/hw_stage_bindings.h"
#include "gl/hw/hw_stage_constants.h"
#include "gl/hw/stm_scratch_memory.h"
#include "gl/hw/stm_shader.h"

namespace {

// The pixel stage copies only the head of its prebuilt block.
constexpr uint32_t kFragmentBlockWords = 5;
// Constant range whose change rewrites the sample positions.
constexpr uint32_t kSamplePositionRange = 1u << 20;
// miscDirty bits 1 and 2: the default inner and outer tessellation levels changed.
constexpr uint8_t kMiscPatchLevels = 0x06, kMiscPatchSize = 0x01;
// Reg_Eu_Fe_Glb bit 3 and Reg_Csp_Misc_Control Gs_On: a geometry stage runs.
constexpr uint32_t kGeometryStageBit = 0x8;
static_assert(hwreg::Csp_Misc_Control_Gs_On.placedMask() == 0x2);
// The geometry shadow word: the output vertex count in bits 6-16.
constexpr uint32_t kGeometryShadow = 2;
constexpr uint32_t kOutputVerticesMask = 0x7FFu << 6;

// Bits of a stage's first resource word: its image bindings changed.
constexpr uint32_t kImageBindingsChanged = 0xFF000;
// An image read through a texture slot: its descriptor write and the
// stage's one sampler write.
constexpr uint32_t kImageSamplerWords = 7 + 5;
constexpr uint32_t kEmptyTextureWords = 7;
// Room for the immediate flush a cache-usage switch writes when its
// pending list is full.
constexpr uint32_t kCacheSwitchWords = 32;

// Output byte the program changes mark.
constexpr uint8_t kOut6FragmentInputs = 0x08;  // outputDirty[6]
constexpr uint8_t kOut1Interpolation = 0x02;   // outputDirty[1]

enum class Stage { Vertex, TessControl, TessEval, Geometry, Fragment };

struct StageRow {
    uint32_t code;
    HwDirtyStage dirty;
    uint32_t program;        // kHwProgram*
    uint32_t registerWords;  // descriptor register words
    uint32_t codeSlotKind;
    uint32_t addressWord;  // the code address's low word; the next word's low byte takes bits 32-39
    uint32_t uavIndex;     // stage index of the UAV constants
    bool constantCount;    // the full upload also writes the constant-register count
};

constexpr StageRow kRows[] = {
    {kHwStageCodeVertex, kHwDirtyVertex, kHwProgramVertex, 11, 7, 1, 0, true},
    {kHwStageCodeTessControl, kHwDirtyTessControl, kHwProgramTessControl, 7, 12, 4, 4, false},
    {kHwStageCodeTessEval, kHwDirtyTessEval, kHwProgramTessEval, 7, 17, 4, 5, false},
    {kHwStageCodeGeometry, kHwDirtyGeometry, kHwProgramGeometry, 7, 22, 4, 3, false},
    {kHwStageCodeFragment, kHwDirtyFragment, kHwProgramFragment, 78, 27, 6, 1, true},
};

HwShader* shaderOf(HwContext* hw, Stage stage) {
    HwDrawState& d = hw->draw;
    switch (stage) {
    case Stage::Vertex: return d.vertexShader;
    case Stage::TessControl: return d.tessControlShader;
    case Stage::TessEval: return d.tessEvalShader;
    case Stage::Geometry: return d.geometryShader;
    case Stage::Fragment: return d.fragmentShader;
    }
    return nullptr;
}

// A new program's address goes to the draw state; the fragment inputs (and
// for the pixel stage the interpolation) are linked again.
void takeProgramAddress(HwContext* hw, const StageRow& row, Stage stage, HwShader* shader) {
    if (!shader->programChanged) return;
    hw->draw.stageProgramAddress[row.program] = shader->desc->programAddress;
    shader->programChanged = 0;
    hw->dirty.outputDirty[6] |= kOut6FragmentInputs;
    if (stage == Stage::Fragment) hw->dirty.outputDirty[1] |= kOut1Interpolation;
}

void copyRegisterBlock(HwContext* hw, Stage stage, const HwShader* shader) {
    uint32_t words = shader->regBlockWords ? shader->regBlockBytes / 4 : 0;
    if (stage == Stage::Fragment) words = std::min(words, kFragmentBlockWords);
    if (!hwCmdRoom(hw, words)) return;
    for (uint32_t i = 0; i < words; ++i) hwPut(hw, shader->regBlockWords[i]);
    if (stage == Stage::Geometry && shader->desc) {
        const uint32_t vertices = shader->desc->outputVertexCount ? shader->desc->outputVertexCount : 1;
        uint32_t& shadow = hw->part.server.pipelineConfigShadow[kGeometryShadow];
        shadow = (shadow & ~kOutputVerticesMask) | ((vertices << 6) & kOutputVerticesMask);
    }
}

// The descriptor's register words with the code address patched in, and
// the unit command of the code.
void writeStageRegisters(HwContext* hw, const StageRow& row, Stage stage, HwShader* shader) {
    const HwShaderDescriptor* desc = shader->desc;
    const uint32_t n = desc->stageRegisters ? std::min(row.registerWords, desc->stageRegisterCount) : 0;
    if (!hwCmdRoom(hw, n)) return;
    uint32_t* words = hw->cmdCur;
    for (uint32_t i = 0; i < n; ++i) hwPut(hw, desc->stageRegisters[i]);
    const MM_ALLOCATION_V7Q* allocation = desc->codeResource ? desc->codeResource->pAllocation : nullptr;
    if (allocation && row.addressWord + 1 < n) {
        const uint64_t address = allocation->desc.gpuAddress;
        words[row.addressWord] = uint32_t(address);
        words[row.addressWord + 1] = (words[row.addressWord + 1] & ~0xFFu) | uint32_t(address >> 32 & 0xFF);
        if (allocation->hAllocation && hw->part.service) {
            CMARG_ADDALLOCATION arg{allocation->hAllocation, 0, SlotBase[row.codeSlotKind],
                                    row.codeSlotKind,        0, words + row.addressWord};
            cmAddAllocation(hw->part.service, &arg);
        }
    }
    hw->dirty.outputDirty[6] |= kOut6FragmentInputs;
    hw->draw.stageProgramAddress[row.program] = desc->programAddress;
    shader->programChanged = 0;
    if (stage == Stage::Fragment) {
        hw->draw.fragmentOutputMask = desc->outputMask;
        // Another instance of the same program lays its inputs out as its
        // patches left them (the line stipple's distance and 1 / w added):
        // the interpolation modes of its inputs go out with its registers,
        // or a flat input would be interpolated by the modes of the last.
        hw->dirty.outputDirty[1] |= kOut1Interpolation;
        // The pixel words put the constant size where the pixel stage's
        // scratch request lies (block 9 register 6, bits 0-13): a request
        // standing from an earlier program is written again after them,
        // or the stage would find a share of another size.
        if (hw->scratch.requests[kScratchStageSlots]) hw->scratch.requestFlags |= kScratchPixelRequest;
    }
    if (hwCmdRoom(hw, 1)) stmWriteStageUnitCmd_v7q(&hw->part.server, row.code, &hw->cmdCur);
}

void afterConstants(GLContext* context, HwContext* hw, Stage stage) {
    if (stage == Stage::TessControl) hwSetTessLevelConstants(context, hw);
    if (stage == Stage::TessEval) hwSetPatchSizeConstant(context, hw);
}

void emitStage(GLContext* context, HwContext* hw, Stage stage) {
    const StageRow& row = kRows[uint32_t(stage)];
    HwShader* shader = shaderOf(hw, stage);
    if (!shader || !shader->desc) return;
    HwDirtyState* dirty = &hw->dirty;
    const HwStageDirty& e = dirty->stageDirty[row.dirty];
    if (shader->codeDirty || (e.flags & kHwStageCode)) {
        // A rebuilt instance gets its code buffer here: its descriptor
        // takes the new address before any word names it.
        if (shader->instance) {
            stmUploadShaderCode_v7q(&hw->part.server, shader->instance, &hw->cmdCur);
            stmUpdateFfcUavEnable(&hw->part.server, shader->instance);
        }
        hwBuildShaderDescriptor(shader);
        shader->codeDirty = 0;
    }
    const HwShaderDescriptor* desc = shader->desc;

    takeProgramAddress(hw, row, stage, shader);
    bool fullConstants = false;
    if (e.flags || e.constantMask) {
        hwStageConstantPrepNoop(context, hw);
        if (e.flags & kHwStageProgramChanged) copyRegisterBlock(hw, stage, shader);
        if (e.flags & kHwStageRegisters) writeStageRegisters(hw, row, stage, shader);
        if (e.flags & kHwStageProgramChanged) {
            hwEmitStageConstants(context, hw, dirty, 1, row.code);
            if (row.constantCount) hwEmitStageConstantCount(hw, row.code);
            if (desc->hasSamplerConstants) hwUploadStageConstantBuffers(context, hw, row.code);
            if (stage == Stage::Fragment) hwWriteSamplePositions(hw);
            fullConstants = true;
        } else {
            if (e.constantMask) hwEmitStageConstants(context, hw, dirty, 0, row.code);
            if (stage == Stage::Fragment && (e.constantMask & kSamplePositionRange)) hwWriteSamplePositions(hw);
        }
        afterConstants(context, hw, stage);
    } else if (stage == Stage::TessControl && ((dirty->miscDirty & kMiscPatchLevels) ||
                                               (desc->patchVertices && (dirty->miscDirty & kMiscPatchSize)))) {
        // The default levels or the patch size changed alone: the generated
        // control shader takes the levels, a shader reading the patch size
        // the new size.
        hwSetTessLevelConstants(context, hw);
    }
    if (stage == Stage::TessControl) dirty->miscDirty &= uint8_t(~kMiscPatchLevels);
    if (!fullConstants && desc->hasSamplerConstants) hwUploadStageConstantBuffers(context, hw, row.code);

    if (e.flags & kHwStageProgramChanged) {
        hwEmitStageResources(context, hw, dirty, 1, row.code, 0);
        hwWriteTextureSizeConstants(context, hw, dirty, 1, row.code);
    } else if (hwStageHasResources(dirty)) {
        hwEmitStageResources(context, hw, dirty, 0, row.code, 0);
        hwWriteTextureSizeConstants(context, hw, dirty, 0, row.code);
    }
    if (shader->flags & kHwShaderDriverImageConstants) hwWriteImageConstants(context, hw, dirty, row.code);
    if (e.flags & kHwStageUavEnables) hwWriteUavConstants(context, hw, 0, row.uavIndex);
    const HwStageResourceDirty& r = dirty->stageResourceDirty[row.dirty];
    hwEmitStageBindingRecord(context, hw, shader, row.code, r.bufferMask || desc->usesBuffers,
                             (r.imageMask & kImageBindingsChanged) != 0, 0);
}

// The immediate-mode draw's reduced stage step: program address, block,
// register words and constants; no code upload and no resources.
void emitImmediateStage(GLContext* context, HwContext* hw, Stage stage) {
    const StageRow& row = kRows[uint32_t(stage)];
    HwShader* shader = shaderOf(hw, stage);
    if (!shader || !shader->desc) return;
    HwDirtyState* dirty = &hw->dirty;
    takeProgramAddress(hw, row, stage, shader);
    const HwStageDirty& e = dirty->stageDirty[row.dirty];
    if (!e.flags && !e.constantMask) return;
    const bool full = e.flags & kHwStageProgramChanged;
    if (full) copyRegisterBlock(hw, stage, shader);
    if (e.flags & kHwStageRegisters) writeStageRegisters(hw, row, stage, shader);
    if (full) {
        hwEmitStageConstants(context, hw, dirty, 1, row.code);
        hwEmitStageConstantCount(hw, row.code);
    } else if (e.constantMask) {
        hwEmitStageConstants(context, hw, dirty, 0, row.code);
    }
    if (stage == Stage::Fragment && (full || (e.constantMask & kSamplePositionRange))) hwWriteSamplePositions(hw);
}

}  // namespace

void hwEmitImmediateVertexStage(GLContext* context, HwContext* hw) { emitImmediateStage(context, hw, Stage::Vertex); }
void hwEmitImmediateFragmentStage(GLContext* context, HwContext* hw) {
    emitImmediateStage(context, hw, Stage::Fragment);
}

bool hwStageHasResources(const HwDirtyState* dirty) {
    return dirty->resourceMasks[0] || dirty->resourceMasks[1] || dirty->resourceMasks[2] || dirty->resourceMasks[3];
}

void hwEmitVertexStage(GLContext* context, HwContext* hw) { emitStage(context, hw, Stage::Vertex); }
void hwEmitTessControlStage(GLContext* context, HwContext* hw) { emitStage(context, hw, Stage::TessControl); }
void hwEmitTessEvalStage(GLContext* context, HwContext* hw) { emitStage(context, hw, Stage::TessEval); }
void hwEmitFragmentStage(GLContext* context, HwContext* hw) { emitStage(context, hw, Stage::Fragment); }

void hwEmitGeometryStage(GLContext* context, HwContext* hw) {
    // The geometry stage's switch is written whether or not one is bound.
    const bool geometry = hw->draw.geometryShader != nullptr;
    if (!hwCmdRoom(hw, 2 * kHwMaskedWords)) return;
    hwPutMasked(hw, hwreg::Eu_Fe_Glb, geometry ? kGeometryStageBit : 0, kGeometryStageBit);
    hwPutMasked(hw, hwreg::Csp_Misc_Control, hwreg::Csp_Misc_Control_Gs_On.bits(geometry),
                hwreg::Csp_Misc_Control_Gs_On.placedMask());
    emitStage(context, hw, Stage::Geometry);
}

void hwEmitStageBindingRecord(GLContext* context, HwContext* hw, const HwShader* shader, uint32_t stageCode,
                              bool storage, bool images, uint8_t skipCacheSwitch) {
    HwStageBindings* record = hwStageBindingsOf(hw, hwStageIndexOfCode(stageCode));
    if (!record || (!storage && !images)) return;
    const HwStageShaderInfo info = hwStageShaderInfoOf(shader);
    const uint32_t used = hwStageUsedStorageMask(record, info);
    if (images) {
        uint32_t entries = 0;
        for (uint32_t i = 0; i < record->imageCount && i < kHwBindingImages; ++i)
            if (record->images[i].readView) ++entries;
        // Texture slots without a bound image take an empty descriptor.
        const uint32_t empty = uint32_t(__builtin_popcount(info.readViewMask));
        if (hwCmdRoom(hw, 1 + entries * (kImageSamplerWords + kCacheSwitchWords) + empty * kEmptyTextureWords))
            hwEmitStageImageSamplers(context, hw, record, &info, used, skipCacheSwitch);
    }
    if (storage) {
        // The stages share one table of storage descriptors. A slot this
        // stage only reads through a texture slot, with no storage view of
        // its own, is not the stage's to write: an empty descriptor there
        // would wipe the view another stage bound at that slot.
        const uint32_t views = hwStageUsedStorageMask(record, HwStageShaderInfo{});
        const uint32_t storageUsed = (info.storageMask & ~(info.imageReadMask & ~info.writeMask)) | views;
        const uint32_t slots = uint32_t(__builtin_popcount(storageUsed));
        const uint32_t switches = uint32_t(__builtin_popcount(info.cacheSwitchMask));
        if (hwCmdRoom(hw, slots * kHwStorageSlotWords + switches * kCacheSwitchWords))
            hwEmitStageStorageBindings(context, hw, record, stageCode, storageUsed, info.cacheSwitchMask,
                                       skipCacheSwitch);
    }
}
