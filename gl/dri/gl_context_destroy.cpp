// GL context destruction: module teardown in the reverse order of the
// records' dependencies, the hardware and software-raster sides, and the
// share group's block.
#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/dri/dri_screen.h"
#include "gl/dri/make_current.h"
#include "gl/context/gl_context.h"
#include "gl/immediate/vcache_batches.h"
#include "gl/context/immediate_buffer.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_device.h"
#include "gl/context/hook_calls.h"
#include "gl/state/state_validation.h"
#include "gl/state/context_modules.h"
#include "gl/fixedfunc/context_modules.h"
#include "gl/draw/context_modules.h"
#include "gl/pixel/context_modules.h"
#include "gl/dlist/context_modules.h"
#include "gl/objects/context_modules.h"
#include "gl/shader/context_modules.h"
#include "gl/swrast/context_modules.h"
#include "gl/dri/gl_context_life.h"
#include "gl/state/gl_state_block.h"
#include "gl/pixel/imaging_state.h"
#include "gl/immediate/immediate_buffer.h"

namespace {

constexpr int kSwrastDestroyContext = 2;

void tearDownModules(GLContext* context) {
    attribStacksFree(context);
    matrixFreeContext(context);
    selectFreeContext(context);
    immShutdown(context);
    freePixelMaps(context);
    freePixelScratch(context);
    freeImagingState(context);
    evalFreeContext(context);
    freeDisplayListState(context);
    freeFramebufferState(context);
    // Surfaces still registered give their textures back first.
    freeVdpauSurfaceTable(context);
    freeTextureState(context);
    vaoFreeContext(context);
    freeBufferObjectState(context);
    if (context->api != kApiGles2) {
        ffVertexFreeContext(context);
        ffFragmentFreeContext(context);
        freeArbProgramState(context);
    }
    freeProgramPipelineState(context);
    freeProgramState(context);
    freeQueryState(context);
    freeTransformFeedbackState(context);
    freeSyncState(context);
    freeSamplerNameTable(context);
    debugOutputFree(context);
    freeVertexClipState(context);
}

void freeValidationArrays(ValidationArrays& v) {
    for (uint16_t* words : v.words) free(words);
    free(v.bytes16);
    free(v.unitPointers);
    free(v.unitRecords);
    for (uint8_t* bytes : v.limitBytes) free(bytes);
    v = ValidationArrays{};
}

void freeImmediateArrays(ImmediateArrays& a) {
    free(a.layout);
    free(a.side[0]);
    free(a.side[1]);
    free(a.currentValues);
    free(a.currentSide);
    free(a.vertexArrayPointers);
    free(a.vertexArrayBytes);
    free(a.attribRecords);
    a = ImmediateArrays{};
}

// The full context's own teardown; false when the hardware or the software
// rasterizer refused.
bool destroyFullContext(GLContext* context) {
    free(const_cast<char*>(context->limits.extensions));
    context->limits.extensions = nullptr;
    free(context->secondScratch);
    free(context->attachments);
    free(context->programErrorString);
    tearDownModules(context);
    // A refusal is reported, but the record is freed all the same: the DRI
    // layer frees its handle whatever the answer, and nobody could free the
    // context afterwards.
    bool result = hookDestroyContext(context) != 0;
    using SwrastDestroy = int (*)(GLContext*);
    if (auto destroy = reinterpret_cast<SwrastDestroy>(context->swrastTable[kSwrastDestroyContext]))
        result = destroy(context) != 0 && result;
    if (context->services.countedMutexRelease) context->services.countedMutexRelease(ctxProcessMutex());
    return result;
}

}  // namespace

bool ctxDestroy(GLContext* context) {
    bool result = true;
    if (context->services.creating && context->modulesBuilt) result = destroyFullContext(context);
    freeValidationArrays(context->validation);
    stateDirtyFreeArrays(context);
    drawDescriptionFree(context);
    for (StateBlockStorage& storage : context->stateStorage) stateBlockFreeStorage(&storage);
    vcacheReset(context);
    releaseVertexCacheThread(context->imm);
    freeImmediateArrays(context->immediate);
    free(context->flushRecord);
    context->flushRecord = nullptr;
    GLContext* lastOfGroup = nullptr;
    {
        const std::lock_guard<std::mutex> hold(ctxShareGroupLock());
        if (auto* block = static_cast<GLContext*>(context->sharedObjects)) {
            if (--block->shareCount == 0 && block->destroyPending) lastOfGroup = block;
        } else if (context->shareCount != 0) {
            // Other contexts still reach the group's objects through this record.
            context->destroyPending = 1;
            return result;
        }
    }
    free(lastOfGroup);
    free(context);
    return result;
}

void driDestroyContext(__DRIcontext* dri) {
    auto* record = dri ? dri->priv : nullptr;
    if (!record) return;
    if (record->context) ctxDestroy(record->context);
    if (auto* buffers = static_cast<ImmediateBufferRecord*>(record->immediateBuffers)) {
        immFreeBuffers(static_cast<ImmediateBuffer*>(buffers->areas));
        DriScreen* screen = dri->screen ? dri->screen->priv : nullptr;
        GLDevice* device = screen ? screen->binding.device : nullptr;
        if (device) device->callbacks.freeObject(device, 0, buffers->binding);
        free(buffers);
    }
    free(record);
    dri->priv = nullptr;
}
