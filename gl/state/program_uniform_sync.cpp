// The per-stage steps validation runs for the programs of a draw or
// dispatch: uniform blocks to the buffers at their binding points, the
// sampler slots that read a changed texture unit, and the unit markers.
#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/state/state_validation.h"

namespace {

void failStorage(GLContext* context) { context->status |= kCtxStatusUniformStorageFailed; }

// Index of a stage in stageHasProgram (vertex, geometry, fragment, compute,
// tessellation control, tessellation evaluation).
constexpr uint32_t kPresenceIndex[kProgramStages] = {0, 2, 3, 1, 4, 5};

void markUnitsByFlagWord(GLContext* context, uint32_t word) {
    const uint32_t units = std::min<uint32_t>(context->limits.maxCombinedTextureImageUnits, kTextureUnitEnables);
    for (uint32_t u = 0; u < units; ++u) {
        uint32_t& flags = context->state.enables.unitEnables[u].changeFlags[word];
        if (!flags) continue;
        flags = 0;
        stateMarkTextureUnit(context, u, TEXTURE_UNIT_BINDING);
    }
}

}  // namespace

const IndexedBufferBinding* uniformBufferBinding(const GLContext* context, int32_t point) {
    const BufferBindingState* buffers = context->modules.buffers;
    if (!buffers || point < 0 || uint32_t(point) >= buffers->indexedCounts[kBufferUniform] ||
        !buffers->indexed[kBufferUniform])
        return nullptr;
    return &buffers->indexed[kBufferUniform][point];
}

void syncStageUniformStorage(GLContext* context, ProgramObject* program, uint32_t shaderType) {
    if (!program || !program->linkInfo) return;
    const uint32_t s = programStageOfShaderType(shaderType);
    const ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t i = 0; i < info->uniformBlockCount && info->uniformBlocks; ++i) {
        const LinkedUniformBlock& block = info->uniformBlocks[i];
        if (!block.stageUsed[s]) continue;
        const IndexedBufferBinding* binding = uniformBufferBinding(context, block.binding);
        if (!binding || !binding->buffer) return failStorage(context);
        const uint32_t bank = uniformBlockBank(info, i, s);
        if (bank >= kProgramStorageSlots) continue;
        const int64_t offset = binding->offset;
        const int64_t size = binding->size == kWholeBuffer ? binding->buffer->size - offset : binding->size;
        UniformStorageHolder*& holder = program->uniformHolders[s][bank];
        if (!holder) holder = uniformStorageCreate(context, 0, true, s);
        if (!holder) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return failStorage(context);
        }
        if (!uniformStorageAttachBuffer(context, holder, binding->buffer)) return failStorage(context);
        uint64_t& boundOffset = program->uniformHolderWords[s][bank];
        uint64_t& boundSize = program->uniformStorageBytes[s][bank];
        if (uint64_t(offset) != boundOffset) {
            holder->changed |= HOLDER_OFFSET_CHANGED;
            boundOffset = uint64_t(offset);
        }
        // The bank keeps at most the block's size; a binding larger than the
        // block therefore differs again at every call.
        if (uint64_t(size) != boundSize) {
            holder->changed |= HOLDER_SIZE_CHANGED;
            boundSize = std::min(uint32_t(size), block.dataSize);
        }
        if (program->uniformSlotCount[s] < bank + 1) program->uniformSlotCount[s] = bank + 1;
    }
}

void syncProgramUniformStorage(GLContext* context) {
    context->status &= ~kCtxStatusUniformStorageFailed;
    static constexpr uint32_t kOrder[] = {kGlVertexShader, kGlTessControlShader, kGlTessEvaluationShader,
                                          kGlGeometryShader, kGlFragmentShader};
    for (const uint32_t type : kOrder) {
        ProgramObject* program = nullptr;
        getStageProgram(context, &program, programStageOfShaderType(type));
        syncStageUniformStorage(context, program, type);
    }
}

void collectStageSamplerMask(GLContext* context, uint32_t unit, uint32_t stage) {
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, stage);
    if (!program || !program->linkInfo || unit >= uint32_t(kLinkTextureUnitCount) || stage >= kProgramStages) return;
    const UnitStageSlots& slots = program->linkInfo->unitStageSlots[unit][stage];
    const int32_t count = std::min<int32_t>(slots.count, kLinkUnitSlotCount);
    for (int32_t i = 0; i < count; ++i)
        if (slots.slots[i] >= 0 && slots.slots[i] < 32) context->stageDirtySamplerMask[stage] |= 1u << slots.slots[i];
}

void collectProgramSamplerMasks(GLContext* context, uint32_t unit) {
    static constexpr uint32_t kOrder[] = {kStageVertex,   kStageTessControl, kStageTessEval,
                                          kStageGeometry, kStageFragment,    kStageCompute};
    for (const uint32_t stage : kOrder) {
        if (context->stageHasProgram[kPresenceIndex[stage]])
            collectStageSamplerMask(context, unit, stage);
        else
            context->stageDirtySamplerMask[stage] = 0;
    }
}

void markTextureUnitsDirtyA(GLContext* context) { markUnitsByFlagWord(context, 0); }
void markTextureUnitsDirtyB(GLContext* context) { markUnitsByFlagWord(context, 1); }
void markTextureUnitsDirtyC(GLContext* context) { markUnitsByFlagWord(context, 2); }
