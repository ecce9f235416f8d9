// The common paths behind every array and element draw: argument checks,
// the vertex-array state brought up to date, the context's DrawCallRecord
// filled, and the draw handed to drawValidateAndSubmit. The indirect forms
// check their buffer ranges and run the common paths with placeholder
// arrays; the real counts come from the commands when the chip reads them.
#include "gl/draw/draw_commands.h"

#include <cstdlib>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_limits.h"
#include "gl/draw/draw_fast_paths.h"
#include "gl/context/immediate_buffer.h"
#include "gl/objects/vertex_array.h"
#include "gl/context/room_hooks.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/named_object.h"
#include "gl/shader/program_lookup.h"
#include "gl/state/draw_submit.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/fixedfunc/pending_values.h"
#include "gl/draw/vertex_array.h"

namespace {

constexpr GLenum kLastMode = GL_PATCHES;
constexpr uint32_t kMapPersistentBit = 0x40;
constexpr uint32_t kArrayCommandBytes = 16;    // count, instance count, first, base instance
constexpr uint32_t kElementCommandBytes = 20;  // count, instance count, first index, base vertex, base instance

bool coreOrEs(const GLContext* context) { return context->api == kApiCore || context->api == kApiGles2; }

bool fail(GLContext* context, uint32_t error) {
    glRecordErrorIn(context, error);
    return false;
}

// A framebuffer object (not the window's) bound for drawing that is not
// complete.
bool drawFramebufferIncomplete(GLContext* context) {
    auto* object = static_cast<FramebufferObject*>(context->drawFramebuffer);
    return object && object->head.name && !checkFramebufferCompleteness(context, object);
}

// Array draws never restart primitives: both restart switches are off for
// the length of the draw and come back afterwards.
struct RestartOff {
    GLContext* context;
    bool restart, fixedIndex;

    explicit RestartOff(GLContext* c) : context(c) {
        EnableState& e = c->state.enables;
        restart = e.primitiveRestart != 0;
        fixedIndex = e.primitiveRestartFixedIndex != 0;
        if (restart) set(&EnableState::primitiveRestart, 0, RASTER_PRIMITIVE_RESTART);
        if (fixedIndex) set(&EnableState::primitiveRestartFixedIndex, 0, RASTER_PRIMITIVE_RESTART_FIXED_INDEX);
    }
    ~RestartOff() {
        if (fixedIndex) set(&EnableState::primitiveRestartFixedIndex, 1, RASTER_PRIMITIVE_RESTART_FIXED_INDEX);
        if (restart) set(&EnableState::primitiveRestart, 1, RASTER_PRIMITIVE_RESTART);
    }
    RestartOff(const RestartOff&) = delete;
    RestartOff& operator=(const RestartOff&) = delete;

    void set(uint8_t EnableState::*member, uint8_t value, uint8_t bit) {
        context->state.enables.*member = value;
        stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits, bit);
    }
};

void markRestartIndex(GLContext* context) {
    stateMark(context, DIRTY_RASTER_MISC, &StateDirtySet::rasterMiscBits, uint8_t(RASTER_PRIMITIVE_RESTART_INDEX));
}

// The enabled arrays of the draw against the arrays of the last draw:
// whether the vertex input set-up may reuse what it built.
void vertexArrayCheckBuffersStable(GLContext* context) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (!arrays) return;
    arrays->arraysStable = 1;
    // A changed divisor changes the step of the streams the last draw
    // described (their elements' instanced bits and divisor words), which
    // the rebinding of the stable path keeps: the set-up describes them
    // again. Moved pointers are followed by the rebinding itself.
    // Formats changed in place alone keep the layout's bindings: it takes
    // the new formats (the set-up describes the streams again all the same).
    if (arrays->vertexArrayDirty & (VA_DIRTY_ENABLED | VA_DIRTY_FORMAT | VA_DIRTY_DIVISOR)) {
        arrays->arraysStable = 0;
        arrays->formatsStale = 0;
    } else if (arrays->vertexArrayDirty & VA_DIRTY_COMPONENTS) {
        arrays->arraysStable = 0;
        arrays->formatsStale = 1;
    }
    arrays->vertexArrayDirty = 0;
}

void prepareArrays(GLContext* context) {
    // The attribute records were brought up to date by the last checked
    // draw, and no call since could have moved them, unless it set an
    // array's format or source.
    const DrawCallsSince since = drawCallsSinceCheckedDraw(context);
    if (since == kDrawCallsAny || since == kDrawCallsLayoutOnly) vertexArraySyncBindings(context);
    vertexArrayCheckBuffersStable(context);
}

// Enabled generic arrays whose binding point holds a buffer that is mapped
// without the persistent bit.
bool mappedArrayBuffer(const GLContext* context) {
    const VertexArrayState* state = currentVertexArray(context);
    if (!state) return false;
    static_assert(kAttribGeneric0 > 0 && kVertexAttribArrays <= 32, "the generic arrays within the enabled mask");
    constexpr uint32_t kGeneric = uint32_t((uint64_t(1) << kVertexAttribArrays) - (uint64_t(1) << kAttribGeneric0));
    for (uint32_t enabled = state->enabledMask & kGeneric; enabled; enabled &= enabled - 1) {
        const int b = __builtin_ctz(enabled);
        const BufferObject* buffer = state->bindings[b - kAttribGeneric0].buffer;
        if (buffer && buffer->mapped && !(buffer->storageFlags & kMapPersistentBit)) return true;
    }
    return false;
}

// Whether the last checked draw was an element draw that found no enabled
// array reading a mapped buffer, and the calls since (none, or setters of
// fixed-function state) could not map one: mapping is a call of this
// context while it shares no objects.
bool arraysStayUnmapped(GLContext* context) {
    const DrawCallsSince since = drawCallsSinceCheckedDraw(context);
    if ((since != kDrawCallsNone && since != kDrawCallsFixedOnly) ||
        context->unmappedArraysSerial != context->checkedDrawSerial)
        return false;
    context->unmappedArraysSerial = context->callSerial;
    return true;
}

bool clientArrayEnabled(GLContext* context) {
    // Which buffer an attribute reads follows its binding point, which
    // glVertexAttribBinding and glBindVertexBuffer change after the
    // pointer was set: bring the attribute records up to date first.
    vertexArraySyncBindings(context);
    const VertexArrayState* state = currentVertexArray(context);
    return state && (state->enabledMask & ~state->bufferBackedMask) != 0;
}

// Where the last indirect command ends, in 64 bits: a draw count whose
// 32-bit product would wrap cannot pass the range test.
bool indirectRangeFits(const BufferObject* buffer, const void* indirect, int32_t drawCount, int32_t stride,
                       uint32_t commandBytes) {
    const int64_t end = int64_t(reinterpret_cast<intptr_t>(indirect)) + int64_t(commandBytes) +
                        int64_t(drawCount - 1) * int64_t(stride);
    return end <= buffer->size;
}

bool aligned(const void* indirect) { return (reinterpret_cast<uintptr_t>(indirect) & 3) == 0; }

bool vertexArrayBound(const GLContext* context) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    return arrays && arrays->boundVertexArrayName;
}

// A core-profile context has no default vertex array object to draw
// from: with name 0 bound every draw is refused. The compatibility profile
// and GL ES draw from the default one.
bool defaultArraysDrawable(const GLContext* context) { return context->api != kApiCore || vertexArrayBound(context); }

void recordIndirect(GLContext* context, const void* indirect, int32_t stride) {
    context->drawCall.indirect = indirect;
    context->drawCall.indirectStride = stride;
}

bool multiModeAccepted(GLContext* context, GLenum mode) {
    return coreOrEs(context) ? drawValidateMode(context, mode) : drawPrepareMode(context, mode);
}

}  // namespace

// ---- Mode prologues ---------------------------------------------------------------

void vertexArrayUpdateEnabledMask(GLContext* context) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    VertexArrayState* state = arrays ? arrays->currentVertexArray : nullptr;
    if (!state) return;
    const uint32_t consumed = context->consumedAttribMask;
    uint32_t active = state->enabledMask & consumed;
    // Generic attribute 0 aliases the position.
    if ((consumed & (1u << kAttribPosition)) && (state->enabledMask & (1u << kAttribGeneric0)))
        active |= 1u << kAttribGeneric0;
    if (active != state->activeMask) {
        state->activeMask = active;
        arrays->vertexArrayDirty |= VA_DIRTY_ENABLED;
    }
    if (arrays->vertexArrayDirty & (VA_DIRTY_ENABLED | VA_DIRTY_FORMAT | VA_DIRTY_FAST_PATHS | VA_DIRTY_COMPONENTS)) {
        selectDrawFastPaths(context);
        arrays->vertexArrayDirty &= ~VA_DIRTY_FAST_PATHS;
    }
}

bool drawValidateMode(GLContext* context, GLenum mode) {
    if (mode > kLastMode) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return false;
    }
    VertexArrayContext* arrays = context->modules.vertexArrays;
    VertexArrayState* state = arrays ? arrays->currentVertexArray : nullptr;
    if (!state) return true;
    if (context->drawPathsStale) {
        gRoomHooks.updateProgramInputMask(context);
        context->drawPathsStale = 0;
    }
    context->consumedAttribMask = context->programInputMask;
    const uint32_t active = state->enabledMask & context->consumedAttribMask;
    if (active != state->activeMask) {
        state->activeMask = active;
        arrays->vertexArrayDirty |= VA_DIRTY_ENABLED;
    }
    return true;
}

bool drawPrepareMode(GLContext* context, GLenum mode) {
    if (mode > kLastMode) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return false;
    }
    if (context->drawPathsStale) {
        gRoomHooks.immValidateDrawPaths(context);
        context->drawPathsStale = 0;
    }
    // Edge flags matter to filled polygons only.
    const bool polygons = mode == GL_TRIANGLES || mode == GL_QUADS || mode == GL_POLYGON || mode == 12;
    const uint32_t perMode = polygons ? ~0u : ~(1u << kAttribEdgeFlag);
    context->consumedAttribMask = context->programInputMask & perMode;
    vertexArrayUpdateEnabledMask(context);
    return true;
}

// ---- Array draws --------------------------------------------------------------------

void drawArraysValidateAndRun(GLContext* context, GLenum mode, const GLint* firsts, const GLsizei* counts,
                              GLsizei drawCount, GLsizei instanceCount, GLuint baseInstance, uint8_t isIndirect,
                              uint8_t drawCountFromBuffer) {
    const bool check = glChecksArguments(context);
    if (check) {
        if (mode > kLastMode) return void(fail(context, kGLInvalidEnum));
        if (instanceCount < 0 || drawCount < 0) return void(fail(context, kGLInvalidValue));
        if (drawCount == 0) return;
        for (GLsizei i = 0; i < drawCount; ++i)
            if (firsts[i] < 0 || counts[i] < 0) return void(fail(context, kGLInvalidValue));
    } else if (drawCount <= 0) {
        return;
    }
    if ((drawCount == 1 && counts[0] == 0) || instanceCount < 1) return emptyDrawChecks(context, mode);
    if (check && !defaultArraysDrawable(context)) return void(fail(context, kGLInvalidOperation));
    if (drawFramebufferIncomplete(context) && check) return void(fail(context, kGLInvalidFramebufferOperation));
    if (validateProgramForDraw(context, 0)) return;
    if (coreOrEs(context)) drawValidateMode(context, mode);
    RestartOff restartOff(context);
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    DrawCallRecord& r = context->drawCall;
    r.counts = nullptr;
    r.firsts = firsts;
    r.vertexCounts = counts;
    r.baseVertices = nullptr;
    r.baseInstance = int32_t(baseInstance);
    r.drawCount = drawCount;
    r.isIndirect = isIndirect;
    r.drawCountFromBuffer = drawCountFromBuffer;
    prepareArrays(context);
    drawValidateAndSubmit(context, mode, instanceCount);
}

void drawArraysCommon(GLContext* context, GLenum mode, const GLint* firsts, const GLsizei* counts, GLsizei drawcount,
                      GLsizei instancecount, GLuint baseinstance) {
    drawArraysValidateAndRun(context, mode, firsts, counts, drawcount, instancecount, baseinstance, 0, 0);
}

void drawArraysIndirect(GLContext* context, GLenum mode, const void* indirect, GLsizei drawcount, GLsizei stride,
                        bool countFromBuffer) {
    if (stride == 0) stride = GLsizei(kArrayCommandBytes);
    const BufferObject* buffer = boundBuffer(context, kBufferDrawIndirect);
    if (glChecksArguments(context)) {
        if (coreOrEs(context) && (!vertexArrayBound(context) || !buffer))
            return void(fail(context, kGLInvalidOperation));
        if (!buffer && !indirect) return;
        // A draw count of 0 or less ends in the common path; only real
        // commands are measured against the buffer.
        if (buffer && drawcount > 0 && !indirectRangeFits(buffer, indirect, drawcount, stride, kArrayCommandBytes))
            return void(fail(context, kGLInvalidOperation));
        if (clientArrayEnabled(context)) return void(fail(context, kGLInvalidOperation));
        if (!aligned(indirect)) return void(fail(context, kGLInvalidValue));
    }
    recordIndirect(context, indirect, stride);
    if (drawcount <= 0) {
        drawArraysValidateAndRun(context, mode, nullptr, nullptr, drawcount, 1, 0, 1, countFromBuffer);
        return;
    }
    auto* firsts = static_cast<GLint*>(calloc(size_t(drawcount), sizeof(GLint)));
    auto* counts = static_cast<GLsizei*>(calloc(size_t(drawcount), sizeof(GLsizei)));
    if (firsts && counts) {
        for (GLsizei i = 0; i < drawcount; ++i) counts[i] = 1;
        drawArraysValidateAndRun(context, mode, firsts, counts, drawcount, 1, 0, 1, countFromBuffer);
    }
    free(firsts);
    free(counts);
}

// ---- Element draws --------------------------------------------------------------------

void drawElementsValidateAndRun(GLContext* context, GLenum mode, const GLsizei* counts, GLenum type,
                                const void* const* indices, GLsizei drawCount, GLsizei instanceCount,
                                const GLint* baseVertices, GLuint baseInstance, uint8_t isIndirect,
                                uint8_t drawCountFromBuffer) {
    if (glChecksArguments(context)) {
        if (mode > kLastMode) return void(fail(context, kGLInvalidEnum));
        if (drawCount < 0 || instanceCount < 0) return void(fail(context, kGLInvalidValue));
        if (drawCount == 0) return;
        for (GLsizei i = 0; i < drawCount; ++i)
            if (counts[i] < 0) return void(fail(context, kGLInvalidValue));
        if (drawCount == 1 && counts[0] == 0) return emptyDrawChecks(context, mode);
        if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
            return void(fail(context, kGLInvalidEnum));
        if (!defaultArraysDrawable(context)) return void(fail(context, kGLInvalidOperation));
        if (coreOrEs(context) && !arraysStayUnmapped(context)) {
            if (mappedArrayBuffer(context)) return void(fail(context, kGLInvalidOperation));
            context->unmappedArraysSerial = context->callSerial;
        }
        if (instanceCount < 1) return emptyDrawChecks(context, mode);
        if (drawFramebufferIncomplete(context)) return void(fail(context, kGLInvalidFramebufferOperation));
    } else if (drawCount <= 0 || (drawCount == 1 && counts[0] == 0) || instanceCount < 1) {
        return;
    }
    if (validateProgramForDraw(context, 0)) return;
    if (!(coreOrEs(context) ? drawValidateMode(context, mode) : drawPrepareMode(context, mode))) return;
    if (context->pendingStateFlags) commitPendingCurrentState(context);
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (arrays) {
        const uint32_t index = !context->state.enables.primitiveRestartFixedIndex
                                   ? arrays->defaultVertexArray.primitiveRestartIndex
                               : type == GL_UNSIGNED_BYTE  ? 0xFFu
                               : type == GL_UNSIGNED_SHORT ? 0xFFFFu
                                                           : 0xFFFFFFFFu;
        if (arrays->drawRestartIndex != index) {
            arrays->drawRestartIndex = index;
            markRestartIndex(context);
        }
    }
    DrawCallRecord& r = context->drawCall;
    r.indices = indices;
    r.indexType = type;
    r.counts = counts;
    r.baseVertices = baseVertices;
    r.baseInstance = int32_t(baseInstance);
    r.drawCount = drawCount;
    r.isIndirect = isIndirect;
    r.drawCountFromBuffer = drawCountFromBuffer;
    prepareArrays(context);
    drawValidateAndSubmit(context, mode, instanceCount);
}

void drawElementsCommon(GLContext* context, GLenum mode, const GLsizei* counts, GLenum type, const void* const* indices,
                        GLsizei drawcount, GLsizei instancecount, const GLint* basevertices, GLuint baseinstance) {
    drawElementsValidateAndRun(context, mode, counts, type, indices, drawcount, instancecount, basevertices,
                               baseinstance, 0, 0);
}

void drawElementsIndirect(GLContext* context, GLenum mode, GLenum type, const void* indirect, GLsizei drawcount,
                          GLsizei stride, bool countFromBuffer) {
    if (stride == 0) stride = GLsizei(kElementCommandBytes);
    const BufferObject* buffer = boundBuffer(context, kBufferDrawIndirect);
    if (glChecksArguments(context)) {
        const VertexArrayState* state = currentVertexArray(context);
        if (!state || !state->elementBuffer) return void(fail(context, kGLInvalidOperation));
        if (coreOrEs(context) && !vertexArrayBound(context)) return void(fail(context, kGLInvalidOperation));
        if (clientArrayEnabled(context)) return void(fail(context, kGLInvalidOperation));
        if (buffer) {
            if (drawcount > 0 && !indirectRangeFits(buffer, indirect, drawcount, stride, kElementCommandBytes))
                return void(fail(context, kGLInvalidOperation));
        } else if (coreOrEs(context)) {
            return void(fail(context, kGLInvalidOperation));
        } else if (!indirect) {
            return;
        }
        if (!aligned(indirect)) return void(fail(context, kGLInvalidValue));
    }
    recordIndirect(context, indirect, stride);
    context->drawCall.firsts = nullptr;
    context->drawCall.vertexCounts = nullptr;
    if (drawcount <= 0) {
        drawElementsValidateAndRun(context, mode, nullptr, type, nullptr, drawcount, 1, nullptr, 0, 1, countFromBuffer);
        return;
    }
    auto* baseVertices = static_cast<GLint*>(calloc(size_t(drawcount), sizeof(GLint)));
    auto* counts = static_cast<GLsizei*>(calloc(size_t(drawcount), sizeof(GLsizei)));
    auto* indices = static_cast<const void**>(calloc(size_t(drawcount), sizeof(void*)));
    if (baseVertices && counts && indices) {
        for (GLsizei i = 0; i < drawcount; ++i) counts[i] = 1;
        drawElementsValidateAndRun(context, mode, counts, type, indices, drawcount, 1, baseVertices, 0, 1,
                                   countFromBuffer);
    }
    free(baseVertices);
    free(counts);
    free(indices);
}

// ---- Multi-draw indirect ----------------------------------------------------------------

void multiDrawArraysIndirect(GLContext* context, GLenum mode, const void* indirect, GLsizei drawcount, GLsizei stride) {
    if (!multiModeAccepted(context, mode)) return;
    context->drawCall.drawCountOffset = 0;
    drawArraysIndirect(context, mode, indirect, drawcount, stride, false);
}

void multiDrawElementsIndirect(GLContext* context, GLenum mode, GLenum type, const void* indirect, GLsizei drawcount,
                               GLsizei stride) {
    if (!multiModeAccepted(context, mode)) return;
    context->drawCall.drawCountOffset = 0;
    drawElementsIndirect(context, mode, type, indirect, drawcount, stride, false);
}

void multiDrawArraysIndirectCount(GLContext* context, GLenum mode, const void* indirect, GLintptr drawcountOffset,
                                  GLsizei maxdrawcount, GLsizei stride) {
    if (!multiModeAccepted(context, mode)) return;
    context->drawCall.drawCountOffset = drawcountOffset;
    drawArraysIndirect(context, mode, indirect, maxdrawcount, stride, true);
}

void multiDrawElementsIndirectCount(GLContext* context, GLenum mode, GLenum type, const void* indirect,
                                    GLintptr drawcountOffset, GLsizei maxdrawcount, GLsizei stride) {
    if (!multiModeAccepted(context, mode)) return;
    context->drawCall.drawCountOffset = drawcountOffset;
    drawElementsIndirect(context, mode, type, indirect, maxdrawcount, stride, true);
}

// ---- Restart, patches -----------------------------------------------------------

void primitiveRestartIndex(GLContext* context, GLuint index) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (!arrays || arrays->defaultVertexArray.primitiveRestartIndex == index) return;
    arrays->defaultVertexArray.primitiveRestartIndex = index;
    markRestartIndex(context);
}

void patchParameteri(GLContext* context, GLenum, GLint value) {
    if (context->state.patch.vertices == uint32_t(value)) return;
    context->state.patch.vertices = uint32_t(value);
    stateMark(context, DIRTY_PATCH, &StateDirtySet::patchBits, uint8_t(PATCH_VERTICES));
}

void primitiveBoundingBox(GLContext*, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat) {}

void lockArrays(GLContext* context, GLint first, GLsizei count) {
    VertexArrayContext* arrays = context->modules.vertexArrays;
    if (!arrays) return;
    arrays->arraysLocked = 1;
    arrays->lockedFirst = first;
    arrays->lockedCount = count;
}

void unlockArrays(GLContext* context) {
    if (VertexArrayContext* arrays = context->modules.vertexArrays) arrays->arraysLocked = 0;
}
