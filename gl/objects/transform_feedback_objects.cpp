// Transform-feedback objects: the context's default object (name 0, never
// in the table), the objects named 1 and 2 every context makes at start,
// names, binding with its references, deletion (the current object first
// hands the binding back to the default one), the capture state and its
// queries and the draw of what was captured (the program's capture list is
// gl/shader/program_xfb_varyings.cpp).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "gl/dispatch/dispatch_signatures.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/context/room_hooks.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

// The row of the name tables' pending-delete flags that reads an object's
// delete-requested bit.
constexpr int kNameKindTransformFeedback = 0;

TransformFeedbackState* module(GLContext* context) { return context->modules.transformFeedback; }

TransformFeedbackObject* lookUp(GLContext* context, uint32_t id) {
    void* found = nullptr;
    if (!id || !context->names.transformFeedbacks ||
        !nameTableLookup(context, context->names.transformFeedbacks, id, &found))
        return nullptr;
    return static_cast<TransformFeedbackObject*>(found);
}

void tellBind(GLContext* context, TransformFeedbackObject* object) {
    if (context->hooks.BindTransformFeedback) context->hooks.BindTransformFeedback(context, object);
}

// Deletes through the table's callback; the entry goes when it answers
// true, else the name is only released.
void deleteThroughTable(GLContext* context, TransformFeedbackObject* object) {
    NameTable* table = context->names.transformFeedbacks;
    const uint32_t name = object->head.name;
    if (releaseTransformFeedbackObject(context, object)) {
        if (table && nameTableObject(context, table, name) == object) nameTableStore(context, table, name, nullptr);
    } else if (table) {
        nameTableDeleteRange(context, table, name, 1);
    }
}

// The binding's reference on the old current object goes; the last one
// finishes a deletion asked for while it was bound.
void dropBinding(GLContext* context, TransformFeedbackObject* old) {
    if (!old || !old->head.name) return;
    if (old->referenceCount) --old->referenceCount;
    if (old->referenceCount == 0 && (old->head.state & kXfbDeleteRequested)) deleteThroughTable(context, old);
}

}  // namespace

void initTransformFeedbackNameTable(GLContext* context) {
    if (!context->names.transformFeedbacks)
        makeContextNameTable(context, &context->names.transformFeedbacks, nametable::kTransformFeedbacks,
                             releaseTransformFeedbackObject);
}

void initTransformFeedbackState(GLContext* context) {
    auto* state = static_cast<TransformFeedbackState*>(calloc(1, sizeof(TransformFeedbackState)));
    if (!state) glRecordErrorIn(context, kGLOutOfMemory);
    context->modules.transformFeedback = state;
    if (!state) return;
    context->feedbackBuffer = FeedbackBufferState{};
    state->defaultObject = static_cast<TransformFeedbackObject*>(calloc(1, sizeof(TransformFeedbackObject)));
    if (!state->defaultObject) glRecordErrorIn(context, kGLOutOfMemory);
    state->bound = state->defaultObject;
    createTransformFeedbackObject(context, 1);
}

void initTransformFeedbackDefaults(GLContext* context) { createTransformFeedbackObject(context, 2); }

void freeTransformFeedbackState(GLContext* context) {
    if (TransformFeedbackState* state = module(context)) {
        // The binding's reference goes first: a named object still current
        // would otherwise only be marked for deletion and never freed.
        if (TransformFeedbackObject* bound = state->bound; bound && bound->head.name && bound->referenceCount)
            --bound->referenceCount;
        state->bound = state->defaultObject;
        // Named objects go with the table first: they may hold buffers the
        // current object's state is consulted for.
        nameTableRelease(context, context->names.transformFeedbacks);
        context->names.transformFeedbacks = nullptr;
        state->bound = nullptr;
        if (TransformFeedbackObject* x = state->defaultObject;
            x && x->hardware && context->hooks.DeleteTransformFeedback)
            context->hooks.DeleteTransformFeedback(context, x);
        freeTransformFeedbackObject(context, state->defaultObject);
        free(state);
    }
    context->modules.transformFeedback = nullptr;
    nameTableRelease(context, context->names.transformFeedbacks);
    context->names.transformFeedbacks = nullptr;
}

TransformFeedbackObject* createTransformFeedbackObject(GLContext* context, uint32_t name) {
    NameTable* table = context->names.transformFeedbacks;
    auto* object = static_cast<TransformFeedbackObject*>(calloc(1, sizeof(TransformFeedbackObject)));
    if (!object || !table) {
        free(object);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    object->head.name = name;
    if (!nameTableStore(context, table, name, object) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        free(object);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    return object;
}

void implGenTransformFeedbacks(GLContext* context, int32_t n, uint32_t* ids) {
    NameTable* table = context->names.transformFeedbacks;
    if (!ids || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) return glRecordErrorIn(context, kGLOutOfMemory);
    for (int32_t i = 0; i < n; ++i) ids[i] = first + uint32_t(i);
    if (table->direct) nameTableReserve(context, table, first + uint32_t(n));
}

void implCreateTransformFeedbacks(GLContext* context, int32_t n, uint32_t* ids) {
    if (!ids || n <= 0) return;
    implGenTransformFeedbacks(context, n, ids);
    for (int32_t i = 0; i < n; ++i)
        if (!createTransformFeedbackObject(context, ids[i])) return;
}

void implDeleteTransformFeedbacks(GLContext* context, int32_t n, const uint32_t* ids) {
    NameTable* table = context->names.transformFeedbacks;
    if (!ids || n <= 0 || !table) return;
    for (int32_t i = 0; i < n; ++i) {
        if (!ids[i]) continue;
        NameTableHold hold(table);
        if (TransformFeedbackObject* object = lookUp(context, ids[i]))
            deleteThroughTable(context, object);
        else
            nameTableDeleteRange(context, table, ids[i], 1);
    }
}

bool implIsTransformFeedback(GLContext* context, uint32_t id) {
    NameTable* table = context->names.transformFeedbacks;
    return id && table && nameTableIsName(context, table, id, kNameKindTransformFeedback, nullptr);
}

void implBindTransformFeedback(GLContext* context, uint32_t, uint32_t id, TransformFeedbackObject*,
                               TransformFeedbackObject* object) {
    TransformFeedbackState* state = module(context);
    if (!state) return;
    if (id == 0) object = state->defaultObject;
    if (!object) object = lookUp(context, id);
    if (!object) object = createTransformFeedbackObject(context, id);
    if (!object || object == state->bound) return;
    TransformFeedbackObject* old = state->bound;
    state->bound = object;
    if (object->head.name) ++object->referenceCount;
    dropBinding(context, old);
    tellBind(context, object);
}

bool releaseTransformFeedbackObject(GLContext* context, void* record) {
    auto* object = static_cast<TransformFeedbackObject*>(record);
    TransformFeedbackState* state = module(context);
    if (state && state->bound == object && object != state->defaultObject) {
        if (object->head.name && object->referenceCount) --object->referenceCount;
        state->bound = state->defaultObject;
        tellBind(context, state->defaultObject);
    }
    if (object->referenceCount != 0) {
        object->head.state |= kXfbDeleteRequested;
        return false;
    }
    if (object->head.name && context->names.transformFeedbacks)
        nameTableDeleteRange(context, context->names.transformFeedbacks, object->head.name, 1);
    if (object->hardware && context->hooks.DeleteTransformFeedback)
        context->hooks.DeleteTransformFeedback(context, object);
    if (object->head.name) freeTransformFeedbackObject(context, object);
    return true;
}

void implBeginTransformFeedback(GLContext* context, uint32_t mode, TransformFeedbackObject* current,
                                ProgramObject* program) {
    if (!current) return;
    current->head.state |= kXfbActive;
    current->active = 1;
    current->primitiveMode = mode;
    current->program = program;
    if (program) gRoomHooks.programCaptureUse(program, true);
    if (context->hooks.BeginTransformFeedback) context->hooks.BeginTransformFeedback(context);
}

void implEndTransformFeedback(GLContext* context, TransformFeedbackObject* current) {
    if (!current) return;
    if (context->hooks.EndTransformFeedback) context->hooks.EndTransformFeedback(context);
    current->head.state = uint8_t((current->head.state & ~(kXfbActive | kXfbPaused | kXfbEnded)) | kXfbEnded);
    current->active = 0;
    if (current->program) gRoomHooks.programCaptureUse(current->program, false);
    current->program = nullptr;
}

void implPauseTransformFeedback(GLContext* context, TransformFeedbackObject* current) {
    if (!current) return;
    if (context->hooks.PauseTransformFeedback) context->hooks.PauseTransformFeedback(context);
    current->head.state |= kXfbPaused;
}

void implResumeTransformFeedback(GLContext* context, TransformFeedbackObject* current) {
    if (!current) return;
    if (context->hooks.ResumeTransformFeedback) context->hooks.ResumeTransformFeedback(context);
    current->head.state &= uint8_t(~kXfbPaused);
}

void implGetTransformFeedbackiv(GLContext*, uint32_t, uint32_t pname, int32_t* out, TransformFeedbackObject* object) {
    if (!object || !out) return;
    if (pname == GL_TRANSFORM_FEEDBACK_ACTIVE) *out = (object->head.state & kXfbActive) ? 1 : 0;
    if (pname == GL_TRANSFORM_FEEDBACK_PAUSED) *out = (object->head.state & kXfbPaused) ? 1 : 0;
}

void implGetTransformFeedbacki_v(GLContext* context, uint32_t id, uint32_t pname, uint32_t index, int32_t* out,
                                 TransformFeedbackObject* object) {
    if (!out) return;
    int64_t value = *out;
    implGetTransformFeedbacki64_v(context, id, pname, index, &value, object);
    *out = int32_t(value);
}

void implGetTransformFeedbacki64_v(GLContext*, uint32_t, uint32_t pname, uint32_t index, int64_t* out,
                                   TransformFeedbackObject* object) {
    if (!object || !out || index >= uint32_t(kTransformFeedbackBufferSlots)) return;
    const IndexedBufferBinding& b = object->bindings[index];
    if (pname == GL_TRANSFORM_FEEDBACK_BUFFER_BINDING) *out = b.name;
    if (pname == GL_TRANSFORM_FEEDBACK_BUFFER_START) *out = b.offset;
    if (pname == GL_TRANSFORM_FEEDBACK_BUFFER_SIZE) *out = b.size < 0 ? 0 : b.size;
}

void freeTransformFeedbackObject(GLContext* context, TransformFeedbackObject* object) {
    if (!object) return;
    if (TransformFeedbackState* state = module(context); state && state->bound == object)
        state->bound = state->defaultObject;
    bufferSetHeldBinding(context, &object->buffer, 0, nullptr, 0, 0);
    for (IndexedBufferBinding& binding : object->bindings) bufferSetHeldBinding(context, &binding, 0, nullptr, 0, 0);
    namedObjectFree(&object->head);
}

void drawTransformFeedback(GLContext* context, uint32_t mode, uint32_t id, uint32_t stream, int32_t instanceCount) {
    TransformFeedbackState* state = module(context);
    if (!state) return;
    TransformFeedbackObject* object = id ? lookUp(context, id) : state->defaultObject;
    if (glChecksArguments(context)) {
        if (stream >= context->limits.maxVertexStreams) return glRecordErrorIn(context, kGLInvalidValue);
        // A generated name whose object was never made is no object to
        // draw from either.
        if (id && !object) return glRecordErrorIn(context, kGLInvalidValue);
        if (!object || !(object->head.state & kXfbEnded)) return glRecordErrorIn(context, kGLInvalidOperation);
    }
    if (!object) return;
    // The vertex count lives in the object's hardware record, which the
    // chip side makes at the first bind; without it there is no count to
    // draw with, and the draw is refused rather than drawn with a made-up one.
    if (!object->hardware) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    // A compatibility context draws through its own instanced path, any
    // other through the GL_ARB_draw_instanced entry; both read the vertex
    // count from the draw source rather than the count passed.
    const bool compatibility = context->api == kApiCompat && !context->coreProfile && !context->forwardCompatible;
    DispatchTable& table = compatibility               ? context->dispatch.dispatchCompat
                           : context->api == kApiGles2 ? context->dispatch.dispatchEs2
                                                       : context->dispatch.dispatchCore;
    auto draw = reinterpret_cast<glsig::glDrawArraysInstancedARB*>(table.slots[glslot::glDrawArraysInstancedARB]);
    if (!draw) return;
    state->drawSource = object;
    state->drawSourceStream = stream;
    draw(mode, 0, 4, instanceCount);
    state->drawSource = nullptr;
    state->drawSourceStream = 0;
}
