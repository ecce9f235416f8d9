// Program stage binding at validation: which program serves each stage,
// its constant storages as the stage's constant buffers (literal constants
// written in, ARB parameters refreshed), the texture units its samplers
// read, its subroutine selections and its block and image bindings.
#include "gl/hw/hw_program_stages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_arb_program.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/stm_stage_state.h"
#include "core/chip/stm_records.h"
#include "gl/hw/hw_resource_views.h"
#include "gl/hw/hw_uniform_storage.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/image_units.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"

namespace {

// The graphics stages in binding order.
constexpr uint32_t kGraphicsStages[5] = {kStageVertex, kStageFragment, kStageTessControl, kStageTessEval,
                                         kStageGeometry};
constexpr uint32_t kBoardBasicBinding = 18;
constexpr uint32_t kBoardImageBits = 5;

HwStageProgramState& stateOf(HwContext* hw, uint32_t stage) { return hw->programStages[stage]; }

HwArbProgram* arbRecordOf(const ProgramObject* program) {
    const auto* arb = program ? static_cast<const ArbProgram*>(program->arbProgram) : nullptr;
    return arb ? hwArbProgramOf(arb->hwRecord) : nullptr;
}

bool isAssemblyProgram(const ProgramObject* program) { return program && program->arbProgram; }

// A uniform-block bank reads its buffer where the block is bound: the holder
// names the buffer instead of keeping a storage of its own.
HwBuffer* blockBufferOf(const UniformStorageHolder* q) {
    return q && !q->storage && q->buffer ? static_cast<HwBuffer*>(q->buffer->hardware) : nullptr;
}

// Whether a holder gives its slot anything to read: a storage, or a buffer.
bool holdsConstants(const UniformStorageHolder* q) { return q && (q->storage || q->buffer); }

// The bit of a pre-rasterisation stage in the hardware context's UAV byte.
uint8_t uavBit(uint32_t stage) {
    switch (stage) {
    case kStageVertex: return 0x1;
    case kStageTessControl: return 0x2;
    case kStageTessEval: return 0x4;
    case kStageGeometry: return 0x8;
    default: return 0;
    }
}

bool arbActive(GLContext* context, uint32_t stage) {
    if (stage == kStageVertex) return isArbVertexProgramActive(context);
    if (stage == kStageFragment) return isArbFragmentProgramActive(context);
    return false;
}

UniformStorageHolder* holderOf(const ProgramObject* program, uint32_t stage, uint32_t slot) {
    return program && stage < kLinkStageCount && slot < kProgramStorageSlots ? program->uniformHolders[stage][slot]
                                                                             : nullptr;
}

uint32_t storageCount(const ProgramObject* program, uint32_t stage) {
    if (!program || stage >= kLinkStageCount) return 0;
    const uint32_t n = program->uniformSlotCount[stage];
    return n < kHwStageStorageSlots ? n : kHwStageStorageSlots;
}

void clearBinding(HwContext* hw, uint32_t stage, uint32_t slot) {
    stateOf(hw, stage).constants[slot] = HwConstantBufferBinding{};
    if (stage < kHwDirtyStageCount && slot < kHwConstantSlots) hwSetConstantBinding(hw->draw, stage, slot, {});
}

void markAllDirty(UniformStorageHolder* q) {
    const UniformStorage* s = q->storage;
    if (s && s->dirty) memset(s->dirty, 1, size_t((s->byteSize + 3) / 4));
}

// Whether an image uniform the stage uses reads the unit.
bool referencesUnit(const ProgramLinkInfo* link, uint32_t stage, uint32_t unit) {
    for (uint32_t i = 0; i < link->imageCount; ++i) {
        const LinkedImage& image = link->images[i];
        if (!image.stageUsed[stage] || !image.units) continue;
        const uint32_t elements = image.arraySize ? image.arraySize : 1;
        for (uint32_t e = 0; e < elements; ++e)
            if (image.units[e] == int32_t(unit)) return true;
    }
    return false;
}

// Board 5: the levels bound to the image units the stage's image uniforms
// read leave the image layout.
void clearBoundImageBits(GLContext* context, HwContext* hw, const ProgramLinkInfo* link, uint32_t stage) {
    if (!(stateOf(hw, stage).flags & kHwStageSubroutinesValid) || hwBoardId(hw) != kBoardImageBits ||
        !link->imageCount || !link->images)
        return;
    for (const ImageUnitBinding& unit : context->imageUnits) {
        HwTexture* t = unit.texture ? hwTextureOf(unit.texture) : nullptr;
        if (!t || !t->storage || !referencesUnit(link, stage, unit.unit)) continue;
        hwClearImageLevelBit(t, unit.level, !unit.layered, unit.layer);
    }
}

}  // namespace

void hwUnbindStage(HwContext* hw, uint32_t stage) {
    if (!hw || stage >= kHwBindStages) return;
    HwStageProgramState& s = stateOf(hw, stage);
    hw->stageStates[stage].shader = nullptr;
    s.resourceCount = 0;
    s.samplerUnits = nullptr;
    s.linkTables[0] = s.linkTables[1] = s.linkTables[2] = nullptr;
    HwStageTextures& slots = hw->textureUnits.stages[stage];
    slots.slotCount = 0;
    std::fill(std::begin(slots.slotUnits), std::end(slots.slotUnits), kHwNoUnit);
    if (stage == kStageVertex) {
        hw->vertexInputs = nullptr;
        hw->vertexInputMask = 0;
    }
    hw->preRasterUav = uint8_t(hw->preRasterUav & ~uavBit(stage));
    if (stage == kStageFragment) hw->fragmentUav = 0;
    if (stage == kStageCompute) hw->computeUav = 0;
}

void hwBindStage(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage) {
    ProgramObject* inUse = nullptr;
    getActiveStageProgramFF(context, &inUse, stage == kStageCompute ? kWorkCompute : kWorkGraphics,
                            stage == kStageCompute ? kStageCompute : stage);
    // Refreshes the context's cached answers.
    if (stage == kStageVertex) isArbVertexProgramActive(context);
    if (stage == kStageFragment) isArbFragmentProgramActive(context);
    // An assembly program serves its stage with its own code in every
    // desktop context, also where the lookup falls back to the
    // fixed-function program.
    if (isAssemblyProgram(program) && (!inUse || inUse == context->modules.fixedFunctionProgram)) inUse = program;
    if (!program || !inUse || !inUse->hwProgram) return hwUnbindStage(hw, stage);
    HwStageProgramState& s = stateOf(hw, stage);
    HwShader* shader = hwProgramShader(hwProgramOf(inUse), stage);
    hw->stageStates[stage].shader = shader;
    const STM_SHADER_INSTANCE_V7Q* instance = shader ? shader->instance : nullptr;
    const bool writes = instance && instance->uavSlotMask != 0;
    if (stage == kStageVertex) {
        hw->vertexInputs = program->attribLocations;
        hw->vertexInputMask = program->activeInputMask;
    }
    if (stage == kStageFragment)
        hw->fragmentUav = writes ? 1 : 0;
    else if (stage == kStageCompute)
        hw->computeUav = writes ? 1 : 0;
    else
        hw->preRasterUav = uint8_t(writes ? hw->preRasterUav | uavBit(stage) : hw->preRasterUav & ~uavBit(stage));
    s.resourceCount = shader ? shader->resourceCount : 0;
    s.samplerUnits = program->samplerUnits[stage];
    const ProgramLinkInfo* link = program->linkInfo;
    s.linkTables[0] = link ? static_cast<const void*>(link->unitStageSlots) : nullptr;
    s.linkTables[1] = link ? static_cast<const void*>(link->stageImageUnitSlot[stage]) : nullptr;
    s.linkTables[2] = link ? static_cast<const void*>(link->storageBlockSlot[stage]) : nullptr;
    hwBuildStageSlotList(context, hw, stage);
}

void hwBuildStageSlotList(GLContext* context, HwContext* hw, uint32_t stage) {
    if (!hw || stage >= kHwBindStages) return;
    const HwShader* shader = hw->stageStates[stage].shader;
    const uint32_t* units = stateOf(hw, stage).samplerUnits;
    const uint32_t limit =
        std::min<uint32_t>(context ? context->limits.maxCombinedTextureImageUnits : 0, kHwTextureUnits);
    HwStageTextures& slots = hw->textureUnits.stages[stage];
    slots.slotCount = shader && shader->instance ? std::min(shader->resourceCount, kHwStageSlotListMax) : 0;
    for (uint32_t i = 0; i < kHwStageSlotListMax; ++i) {
        const uint32_t u = units && i < kProgramSamplerSlots && i < slots.slotCount ? units[i] : kHwNoUnit;
        slots.slotUnits[i] = u < limit ? u : kHwNoUnit;
    }
    // While a bitmap is drawn the fragment stage's kill fetches from its
    // bitmap slot, which reads the bitmap's own unit.
    // So does the polygon stipple's, which reads the stipple texture there.
    if (stage == kHwStageFragment && (hw->shaderStages.bitmapMode || hw->draw.stippleActive) && shader &&
        shader->instance && kHwBitmapSlot < kHwStageSlotListMax) {
        slots.slotCount = std::max(slots.slotCount, kHwBitmapSlot + 1);
        slots.slotUnits[kHwBitmapSlot] = kHwBitmapUnit;
    }
}

namespace {
// Bytes of a view record of the description: the sampler slot and the
// sampler-read flag.
constexpr uint32_t kSamplerSlotByte = 1, kSamplerReadByte = 2;
constexpr uint8_t kNoSamplerSlot = 255;
constexpr uint32_t kTextureSlotFieldMask = 0x7F;
}  // namespace

HwStageShaderInfo hwStageShaderInfoOf(const HwShader* shader) {
    HwStageShaderInfo info{};
    const STM_SHADER_INSTANCE_V7Q* s = shader ? shader->instance : nullptr;
    if (!s) return info;
    // The back end reports which storage slots the code reaches but not
    // which of them it only reads: every such slot counts as written, and
    // each one's resource goes over to storage cache usage.
    info.storageMask = s->uavSlotMask;
    info.writeMask = s->uavSlotMask;
    info.cacheSwitchMask = s->uavSlotMask;
    // A read-only image the back end reads through the sampler: its view
    // record names the sampler slot (the view + 128) and the code samples
    // resource register view + 129, which the seven-bit texture-slot field
    // of the instruction carries as (view + 129) mod 128. That texture slot
    // takes a read view of the image unit's texture.
    static_assert(SCM_UAV_RECORDS <= kHwStorageSlots, "every view record has a storage slot");
    for (uint32_t v = 0; v < SCM_UAV_RECORDS; ++v) {
        const uint8_t* view = s->desc.samplers[v];
        if (!view[kSamplerReadByte] || view[kSamplerSlotByte] == kNoSamplerSlot) continue;
        const uint32_t slot = (uint32_t(view[kSamplerSlotByte]) + 1) & kTextureSlotFieldMask;
        if (slot >= 32) continue;
        info.storageMask |= 1u << v;
        info.imageReadMask |= 1u << v;
        info.textureSlot[v] = uint8_t(slot);
        info.hasTextureSlot[v] = 1;
        info.readViewMask |= 1u << slot;
        info.flags |= kHwShaderImagesThroughTextures;
    }
    return info;
}

uint32_t hwPutLiteralConstant(UniformStorage* storage, const STM_CB_SLOT_V7Q& slot,
                              const STM_LITERAL_CONST_V7Q& literal) {
    if (!(slot.flags & 1) || !storage || !storage->words) return 1;
    const uint64_t p = literal.dwordPosition, first = slot.firstDword;
    if (p < first || p >= first + slot.sizeDwords) return 1;
    // A slot larger than the storage behind it gets nothing past its end.
    const uint64_t at = p - first;
    if (at >= (storage->byteSize + 3) / 4) return 1;
    if (storage->words[at] != literal.value) {
        storage->words[at] = literal.value;
        storage->dirty[at] = 1;
    }
    return 1;
}

uint32_t hwFillLiteralConstants(GLContext* context, ProgramObject* program, uint32_t stage, uint32_t slot) {
    HwContext* hw = hwctxOf(context);
    UniformStorageHolder* q = holderOf(program, stage, slot);
    const HwShader* shader = hw && stage < kHwStageCount ? hw->stageStates[stage].shader : nullptr;
    const STM_SHADER_INSTANCE_V7Q* instance = shader ? shader->instance : nullptr;
    if (!q || !q->storage || !instance || slot >= STM_CB_SLOTS) return 1;
    const uint32_t count = instance->literalCount < STM_LITERAL_CONSTS ? instance->literalCount : STM_LITERAL_CONSTS;
    for (uint32_t i = 0; i < count; ++i)
        hwPutLiteralConstant(q->storage, instance->cbSlots[slot], instance->literals[i]);
    return 1;
}

void hwBindStageStorage(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t slot, uint32_t stage) {
    if (slot >= kHwStageStorageSlots) return;
    HwStageProgramState& s = stateOf(hw, stage);
    UniformStorageHolder* q = holderOf(program, stage, slot);
    s.constantChanged |= 1u << slot;
    if (q && !q->storage && q->buffer) {
        // A uniform block: the chip loads the bank's registers from the
        // buffer at the offset the block is bound at.
        const HwBuffer* buffer = blockBufferOf(q);
        HwResourceBlock* block = buffer ? buffer->resource : nullptr;
        const uint64_t offset = program->uniformHolderWords[stage][slot];
        const uint64_t bytes = program->uniformStorageBytes[stage][slot];
        s.constants[slot] = HwConstantBufferBinding{q, block, buffer ? buffer->size : 0, offset, bytes};
        if (stage < kHwDirtyStageCount && slot < kHwConstantSlots) {
            hwSetConstantBinding(hw->draw, stage, slot,
                                 HwConstantBinding{1, nullptr, block ? block->resource : nullptr, uint32_t(offset),
                                                   nullptr, uint32_t(std::min<uint64_t>(bytes / 4, UINT32_MAX))});
            hw->dirty.stageDirty[stage].constantMask |= 1u << slot;
        }
        q->changed = 0;
        return;
    }
    const UniformStorageHw* chip = q && q->storage ? hwUniformStorageRecord(q->storage->hwAllocation) : nullptr;
    s.constants[slot] =
        HwConstantBufferBinding{q, chip ? chip->resource : nullptr, chip ? chip->size : 0,
                                program->uniformHolderWords[stage][slot], program->uniformStorageBytes[stage][slot]};
    if (stage < kHwDirtyStageCount && slot < kHwConstantSlots) {
        const UniformStorage* held = q ? q->storage : nullptr;
        hwSetConstantBinding(
            hw->draw, stage, slot,
            HwConstantBinding{
                0, held ? held->words : nullptr, chip && chip->resource ? chip->resource->resource : nullptr, 0,
                held ? held->dirty : nullptr, held ? uint32_t(std::min<uint64_t>(held->byteSize / 4, UINT32_MAX)) : 0});
        hw->dirty.stageDirty[stage].constantMask |= 1u << slot;
    }
    if (q && q->changed && !q->shared && context->hooks.UniformStorageChanged)
        context->hooks.UniformStorageChanged(context);
    if (q) q->changed = 0;
}

void hwBindStageStorages(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage) {
    // Slots the program has no storage for keep nothing of the program
    // bound before, whose storages may be gone with it.
    for (uint32_t i = storageCount(program, stage); i < kHwStageStorageSlots; ++i) clearBinding(hw, stage, i);
    if (arbActive(context, stage))
        if (HwArbProgram* arb = arbRecordOf(program)) hwUploadArbProgramParameters(context, hw, arb);
    for (uint32_t i = 0; i < storageCount(program, stage); ++i) {
        UniformStorageHolder* q = holderOf(program, stage, i);
        if (!holdsConstants(q)) {
            clearBinding(hw, stage, i);
            continue;
        }
        if (q->changed) {
            if (q->shared) {
                hwBindStageStorage(context, hw, program, i, stage);
                continue;
            }
            hwFillLiteralConstants(context, program, stage, i);
        }
        if (!q->shared) markAllDirty(q);
        hwBindStageStorage(context, hw, program, i, stage);
    }
}

void hwRefreshStageStorages(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage, bool arb) {
    if (arb) {
        if (HwArbProgram* record = arbRecordOf(program)) {
            hwUploadArbEnvParameters(context, hw, record);
            hwUploadArbLocalParameters(context, hw, record);
            hwUploadBuiltinStateUniforms(context, hw, record);
            hwUploadArbFixedState(context, hw, record);
        }
    }
    for (uint32_t i = 0; i < storageCount(program, stage); ++i) {
        UniformStorageHolder* q = holderOf(program, stage, i);
        if (!holdsConstants(q)) {
            clearBinding(hw, stage, i);
            continue;
        }
        if (!q->changed) continue;
        if (!q->shared) hwFillLiteralConstants(context, program, stage, i);
        if (q->changed) hwBindStageStorage(context, hw, program, i, stage);
    }
}

void hwMarkStageSamplerUnits(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage) {
    if (!program) return;
    uint32_t samplers;
    if (program->arbProgram)
        samplers = stage == kStageFragment ? 0xFFFF : 0;
    else
        samplers = program->unitStageMask[stage][0] ? 0xFFFF : 0;
    const uint32_t limit = context->limits.maxCombinedTextureImageUnits;
    for (uint32_t bits = samplers; bits; bits &= bits - 1) {
        const uint32_t b = uint32_t(__builtin_ctz(bits));
        const uint32_t unit = program->samplerUnits[stage][b];
        if (unit >= limit || unit >= 128) continue;
        hw->unitsToValidate[0][unit / 64] |= 1ull << (unit % 64);
        hw->unitsToValidate[1][unit / 64] |= 1ull << (unit % 64);
    }
}

void hwRefreshStageBlockBits(GLContext* context, HwContext* hw, ProgramObject* program, uint32_t stage) {
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    if (!link) return;
    HwStageProgramState& s = stateOf(hw, stage);
    if (!link->stageSubroutineUniformCount[stage] || !link->subroutineUniforms) {
        s.subroutineCount = 0;
        clearBoundImageBits(context, hw, link, stage);
        return;
    }
    const SubroutineSelection& sel = link->stageSubroutineSelection[stage];
    uint32_t used = 0;
    for (uint32_t i = 0; i < link->subroutineUniformCount; ++i) {
        const LinkedSubroutineUniform& u = link->subroutineUniforms[i];
        if (!u.stageActive[stage]) continue;
        const uint32_t size = u.stageArraySize[stage] ? u.stageArraySize[stage] : 1;
        const uint32_t at = u.stageSlot[stage];
        const uint32_t location = u.stageLocation[stage];
        for (uint32_t k = 0; k < size && at + k < kHwSubroutineEntries; ++k) {
            uint32_t value = 0;
            // Selections are copied only from locations the program holds.
            if (sel.selectedIndices && location + k < sel.length) value = sel.selectedIndices[location + k];
            s.subroutines[at + k] = value;
        }
        used += size;
    }
    s.subroutineCount = used;
    if (used) s.flags |= kHwStageSubroutinesValid;
    clearBoundImageBits(context, hw, link, stage);
}

namespace {

// Whether the program has blocks, atomic counter buffers or images for
// hwBindStageBlocks to bind.
bool hasStageBlocks(const ProgramObject* program) {
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    return link && (link->uniformBlockCount || link->storageBlockCount || link->atomicBufferCount || link->imageCount);
}

}  // namespace

void hwBindStageBlocks(GLContext* context, ProgramObject* program, HwStageBindings* record,
                       const HwStageShaderInfo* info, uint8_t validation) {
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    if (!link || !record) return;
    const bool uniforms = link->uniformBlockCount != 0;
    const bool storages = link->storageBlockCount != 0 || link->atomicBufferCount != 0;
    if (uniforms) {
        if (validation & kHwValidateUniformBlocks) hwBindStageUniformBlocks(context, info, record, program);
        if (storages && (validation & kHwValidateStorageBlocks))
            hwBindStageStorageBlocks(context, info, record, program);
        hwMarkStageWrittenBuffers(context, record, program);
    } else if (storages) {
        if (validation & kHwValidateStorageBlocks) hwBindStageStorageBlocks(context, info, record, program);
        hwMarkStageWrittenBuffers(context, record, program);
    }
    if (link->imageCount && (validation & kHwValidateImages)) hwBindStageImages(context, info, record, program);
}

namespace {

void bindStages(GLContext* context, HwContext* hw, const uint32_t* stages, uint32_t n, uint8_t validation, uint8_t bind,
                uint32_t work) {
    ProgramObject* inUse = nullptr;
    getActiveStageProgramFF(context, &inUse, work, kStageAny);
    ProgramObject* programs[kHwBindStages] = {};
    for (uint32_t i = 0; i < n; ++i) getActiveStageProgram(context, &programs[stages[i]], stages[i]);
    // Assembly programs alone are a program in use too.
    for (uint32_t i = 0; !inUse && i < n; ++i)
        if (isAssemblyProgram(programs[stages[i]])) inUse = programs[stages[i]];
    if (!inUse) {
        for (uint32_t i = 0; i < n; ++i) hwUnbindStage(hw, stages[i]);
        return;
    }
    if (bind & kHwBindFull) {
        for (uint32_t i = 0; i < n; ++i) hwBindStage(context, hw, programs[stages[i]], stages[i]);
        for (uint32_t i = 0; i < n; ++i) hwBindStageStorages(context, hw, programs[stages[i]], stages[i]);
        for (uint32_t i = 0; i < n; ++i) hwResetStageBindings(context, hw, hwStageBindingsOf(hw, stages[i]));
    } else {
        for (uint32_t i = 0; i < n; ++i)
            hwRefreshStageStorages(context, hw, programs[stages[i]], stages[i], arbActive(context, stages[i]));
    }
    if (validation & kHwValidateSamplerUnits) {
        for (uint32_t i = 0; i < n; ++i) hwMarkStageSamplerUnits(context, hw, programs[stages[i]], stages[i]);
        // The slot lists copy the program's units; a sampler uniform set
        // since the bind changed them.
        if (!(bind & kHwBindFull))
            for (uint32_t i = 0; i < n; ++i) hwBuildStageSlotList(context, hw, stages[i]);
    }
    if ((validation & kHwValidateSubroutines) || (bind & kHwBindFull))
        for (uint32_t i = 0; i < n; ++i) hwRefreshStageBlockBits(context, hw, programs[stages[i]], stages[i]);
    // The stage's shader facts are read only for a program with something
    // to bind (most programs have no blocks or images).
    for (uint32_t i = 0; i < n; ++i) {
        if (!hasStageBlocks(programs[stages[i]])) continue;
        const HwStageShaderInfo info = hwStageShaderInfoOf(hw->stageStates[stages[i]].shader);
        hwBindStageBlocks(context, programs[stages[i]], hwStageBindingsOf(hw, stages[i]), &info, validation);
    }
}

}  // namespace

void hwBindProgramStages(GLContext* context, uint8_t validation, uint8_t bind, uint32_t kind) {
    HwContext* hw = hwctxOf(context);
    if (!hw) return;
    if (kind == 1) {
        const uint32_t compute = kStageCompute;
        bindStages(context, hw, &compute, 1, validation, bind, kWorkCompute);
        return;
    }
    bindStages(context, hw, kGraphicsStages, 5, validation, bind, kWorkGraphics);
}

void hwBindProgramStagesBasic(GLContext* context, uint8_t, uint8_t bind, uint32_t kind) {
    HwContext* hw = hwctxOf(context);
    if (!hw || kind != 0) return;
    const uint32_t stages[2] = {kStageVertex, kStageFragment};
    ProgramObject* inUse = nullptr;
    getActiveStageProgramFF(context, &inUse, kWorkGraphics, kStageAny);
    ProgramObject* programs[2] = {};
    for (uint32_t i = 0; i < 2; ++i) getActiveStageProgram(context, &programs[i], stages[i]);
    for (uint32_t i = 0; !inUse && i < 2; ++i)
        if (isAssemblyProgram(programs[i])) inUse = programs[i];
    if (!inUse) {
        for (uint32_t s : stages) hwUnbindStage(hw, s);
        return;
    }
    if (bind & kHwBindFull) {
        for (uint32_t i = 0; i < 2; ++i) hwBindStage(context, hw, programs[i], stages[i]);
        for (uint32_t i = 0; i < 2; ++i) hwBindStageStorages(context, hw, programs[i], stages[i]);
    } else {
        for (uint32_t i = 0; i < 2; ++i) hwRefreshStageStorages(context, hw, programs[i], stages[i], false);
    }
}
