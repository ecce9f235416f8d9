// glDispatchCompute and glDispatchComputeIndirect after their entries: the
// program and the buffers it writes are checked, the compute part of the
// state validation runs, the hardware layer dispatches, and the compute
// change marks are cleared so the next dispatch sees only later changes.
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/state/state_validation.h"

namespace {

constexpr uint32_t kMapPersistentBit = 0x40;

const BufferObject* indexedBuffer(GLContext* context, uint32_t kind, int64_t index) {
    const BufferBindingState* buffers = context->modules.buffers;
    if (!buffers || index < 0 || index >= buffers->indexedCounts[kind] || !buffers->indexed[kind]) return nullptr;
    return buffers->indexed[kind][index].buffer;
}

// A shader can write a storage buffer while the application holds it
// mapped only through a persistent mapping of immutable storage; atomic
// counters never under any mapping.
bool writesMappedBuffer(GLContext* context) {
    ProgramObject* program = nullptr;
    getStageProgram(context, &program, kStageCompute);
    const ProgramLinkInfo* link = program ? program->linkInfo : nullptr;
    if (!link) return false;
    for (uint32_t i = 0; i < link->storageBlockCount; ++i) {
        const BufferObject* b = indexedBuffer(context, kBufferShaderStorage, link->storageBlocks[i].binding);
        if (b && b->mapped && !(b->immutable && (b->mapAccessFlags & kMapPersistentBit))) return true;
    }
    for (uint32_t i = 0; i < link->atomicBufferCount; ++i) {
        const BufferObject* b = indexedBuffer(context, kBufferAtomicCounter, link->atomicBuffers[i].binding);
        if (b && b->mapped) return true;
    }
    return false;
}

void clearComputeMarks(GLContext* context) {
    StateDirtySet& d = context->hwDirty;
    d.programBits = 0;
    d.resourceBits = 0;
    d.textureUnitMask[0] = d.textureUnitMask[1] = 0;
    if (d.textureUnitBits)
        memset(d.textureUnitBits, 0, sizeof(uint64_t) * context->limits.maxCombinedTextureImageUnits);
    d.imageUnitMask = 0;
    if (d.imageUnitBits) memset(d.imageUnitBits, 0, kDirtyImageUnits);
}

void dispatchComputeImpl(GLContext* context, GLuint x, GLuint y, GLuint z) {
    if (validateProgramForDraw(context, 1)) return;
    if (glChecksArguments(context) && writesMappedBuffer(context)) return glRecordErrorIn(context, kGLInvalidOperation);
    validateComputeProgram(context);
    validateStageTextures(context, &context->state, &context->hwStateCopy, 1, context->api);
    validateStageUniforms(context, kWorkCompute);
    if (context->hooks.DispatchCompute) context->hooks.DispatchCompute(context, x, y, z);
    clearComputeMarks(context);
}

}  // namespace

void dispatchCompute(GLContext* context, GLuint x, GLuint y, GLuint z) {
    if (x == 0 || y == 0 || z == 0) return;
    context->computeDispatch.isIndirect = 0;
    dispatchComputeImpl(context, x, y, z);
}

void dispatchComputeIndirect(GLContext* context, GLintptr offset, BufferObject* buffer, GLintptr) {
    ComputeDispatchRecord& r = context->computeDispatch;
    r.isIndirect = 1;
    r.indirectBuffer = buffer;
    r.indirectOffset = offset;
    dispatchComputeImpl(context, 1, 1, 1);
}
