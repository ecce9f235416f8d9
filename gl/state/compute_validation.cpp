// Validation before a compute dispatch: whether the program for compute
// work changed, and its uniform blocks to their buffers.
#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/state/state_validation.h"

namespace {

constexpr uint32_t kNoProgram = 0xFFFFFFFFu;

void markAllResources(GLContext* context) {
    context->hwDirty.resourceBits = 0xFFFF;
    context->hwDirty.groups |= DIRTY_SHADER_RESOURCES;
    if (context->api == kApiCompat) {
        context->swDirty.resourceBits = 0xFFFF;
        context->swDirty.groups |= DIRTY_SHADER_RESOURCES;
    }
}

// 1 GLSL, 2 an enabled assembly program, 0 fixed function; -1 for a
// fragment stage with no program at all.
int stageClass(GLContext* context, uint32_t stage) {
    ProgramObject* program = nullptr;
    getActiveStageProgram(context, &program, stage);
    if (programIsGlsl(program)) return 1;
    const EnableState& e = context->state.enables;
    if (stage == kStageVertex ? e.vertexProgram : e.fragmentProgram) return 2;
    if (!program && stage == kStageFragment) return -1;
    return 0;
}

void failStorage(GLContext* context) { context->status |= kCtxStatusUniformStorageFailed; }

}  // namespace

void validateComputeProgram(GLContext* context) {
    StateDirtySet& d = context->hwDirty;
    if (d.programBits & PROGRAM_DRAW) {
        bool mismatch = false;
        if (context->api == kApiCompat) {
            const int vertex = stageClass(context, kStageVertex);
            const int fragment = stageClass(context, kStageFragment);
            mismatch = !((vertex == 1 && fragment == 1) || (vertex == 0 && fragment == 0));
        }
        if (mismatch) {
            context->lastProgramName = context->lastProgramSerial = kNoProgram;
            markAllResources(context);
        } else {
            ProgramObject* program = nullptr;
            getActiveProgramForWork(context, &program, kWorkCompute);
            if (!program) {
                context->lastProgramName = context->lastProgramSerial = kNoProgram;
            } else if (program->head.name == context->lastProgramName &&
                       program->stateSerial == context->lastProgramSerial) {
                d.programBits = uint8_t(d.programBits & ~PROGRAM_DRAW);
            } else {
                context->lastProgramName = program->head.name;
                context->lastProgramSerial = program->stateSerial;
                markAllResources(context);
            }
        }
    }
    if (d.resourceBits & (kResourceUniformValues | kResourceUniformBuffers)) {
        context->status &= ~kCtxStatusUniformStorageFailed;
        ProgramObject* program = nullptr;
        getStageProgram(context, &program, kStageCompute);
        syncStageUniformStorage(context, program, kGlComputeShader);
    }
}

void syncComputeUniformStorage(GLContext* context, uint32_t stage) {
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, kStageCompute);
    // Without a compute program there is nothing the dispatch could read:
    // refuse it rather than walk a missing program.
    if (!program || !program->linkInfo) return failStorage(context);
    context->status &= ~kCtxStatusUniformStorageFailed;
    const ProgramLinkInfo* info = program->linkInfo;
    for (uint32_t i = 0; i < info->uniformBlockCount && info->uniformBlocks; ++i) {
        const LinkedUniformBlock& block = info->uniformBlocks[i];
        const IndexedBufferBinding* binding = uniformBufferBinding(context, block.binding);
        if (!binding || !binding->buffer) return failStorage(context);
        const int64_t offset = binding->offset;
        const int64_t bufferSize = binding->buffer->size;
        if (offset + int64_t(block.dataSize) > bufferSize) return failStorage(context);
        const int64_t size = binding->size == kWholeBuffer ? bufferSize - offset : binding->size;
        if (size < int64_t(block.dataSize)) return failStorage(context);
        if (stage >= kProgramStages || !block.stageUsed[stage]) continue;
        const uint32_t bank = uniformBlockBank(info, i, stage);
        if (bank >= kProgramStorageSlots) continue;
        UniformStorageHolder*& holder = program->uniformHolders[stage][bank];
        if (!holder) holder = uniformStorageCreate(context, 0, true, stage);
        if (!holder || !uniformStorageAttachBuffer(context, holder, binding->buffer)) return failStorage(context);
        program->uniformHolderWords[stage][bank] = uint64_t(offset);
        program->uniformStorageBytes[stage][bank] = uint64_t(size);
        program->uniformSlotCount[stage] = std::max(program->uniformSlotCount[stage], bank + 1);
    }
}
