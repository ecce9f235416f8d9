// Framebuffer and renderbuffer names, records and bindings: the context's
// framebuffer module with the window-system framebuffer and the default
// renderbuffer, gen, create, is and delete of both kinds, the draw, read
// and renderbuffer bindings and the release of framebuffers. Deleting a
// framebuffer that another context still has bound keeps its record and
// name until that binding goes.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/context/pending_vertices.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/state_dirty.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

FramebufferState* moduleOf(GLContext* context) { return context->modules.framebuffers; }

bool isEs(const GLContext* context) { return context->api == kApiGles1 || context->api == kApiGles2; }

void flushImmediate(GLContext* context) { flushPendingVertices(context); }

// The vertex cache batches immediate-mode vertices for the window's back
// buffers only: a framebuffer object bound for drawing or reading, or a
// front buffer drawn into, stops it until the window's back buffers are
// bound again. Display lists, which stop it too while compiled or run, are
// not compiled here.
void rearmVertexCache(GLContext* context, const FramebufferState* state) {
    const FramebufferObject* window = &state->windowFramebuffer;
    const uint32_t first = window->drawBuffers[0];
    const bool front = first == GL_FRONT || first == GL_FRONT_LEFT || first == GL_FRONT_RIGHT || first == GL_LEFT ||
                       first == GL_RIGHT || first == GL_FRONT_AND_BACK;
    const bool windowBound = context->drawFramebuffer == window && context->readFramebuffer == window;
    const uint8_t armed = !front && windowBound ? context->vertexCacheEnable : 0;
    context->vertexCacheFlags[0] = context->vertexCacheFlags[1] = armed;
}

void genNames(GLContext* context, NameTable* table, int32_t n, uint32_t* names) {
    if (!names || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) return glRecordErrorIn(context, kGLOutOfMemory);
    for (int32_t i = 0; i < n; ++i) names[i] = first + uint32_t(i);
    if (table->direct && !nameTableReserve(context, table, first + uint32_t(n)))
        glRecordErrorIn(context, kGLOutOfMemory);
}

// The record of a name, made and registered when the name has none. Null
// (with GL_OUT_OF_MEMORY recorded) when memory ran out: the caller then
// leaves its binding as it was.
template <typename Record, void (*Init)(GLContext*, Record*, uint32_t)>
Record* recordFor(GLContext* context, NameTable* table, uint32_t name) {
    void* found = nullptr;
    if (nameTableLookup(context, table, name, &found)) return static_cast<Record*>(found);
    auto* record = static_cast<Record*>(calloc(1, sizeof(Record)));
    if (!record) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    Init(context, record, name);
    if (!nameTableStore(context, table, name, record) || !nameTableMarkUsed(context, table, name)) {
        nameTableStore(context, table, name, nullptr);
        free(record);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    return record;
}

void deleteNames(GLContext* context, NameTable* table, int32_t n, const uint32_t* names) {
    if (n <= 0 || !names || !table) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t name = names[i];
        if (!name) continue;
        NameTableHold hold(table);
        void* found = nullptr;
        if (nameTableLookup(context, table, name, &found)) {
            if (table->freeObject && table->freeObject(context, found)) nameTableStore(context, table, name, nullptr);
        } else {
            nameTableDeleteRange(context, table, name, 1);
        }
    }
}

void tellBind(GLContext* context, bool draw, FramebufferObject* old, FramebufferObject* record) {
    FramebufferState* state = moduleOf(context);
    if (draw) {
        if (context->hooks.BindDrawFramebuffer) context->hooks.BindDrawFramebuffer(context, old, record);
        state->drawChangeSeen = record->changeCount;
        stateMarkGroup(context, DIRTY_FRAMEBUFFER);
    } else {
        if (context->hooks.BindReadFramebuffer) context->hooks.BindReadFramebuffer(context, old, record);
        state->readChangeSeen = record->changeCount;
    }
}

uint32_t boundName(const void* framebuffer) {
    return framebuffer ? static_cast<const FramebufferObject*>(framebuffer)->head.name : 0;
}

}  // namespace

void initFramebufferObject(GLContext* context, FramebufferObject* framebuffer, uint32_t name) {
    framebuffer->head.name = name;
    for (FramebufferAttachment& a : framebuffer->attachments) {
        a.type = a.name = a.level = a.face = a.layer = 0;
        a.object = nullptr;
        a.layered = a.srgb = a.integer = a.unsignedInteger = a.signedInteger = a.floating = 0;
    }
    framebuffer->drawBuffers[0] = name ? GL_COLOR_ATTACHMENT0 : (context->visual.doubleBuffered ? GL_BACK : GL_FRONT);
    for (uint32_t i = 1; i < kFramebufferColorAttachments; ++i) framebuffer->drawBuffers[i] = GL_NONE;
    framebuffer->readBuffer = name ? GL_COLOR_ATTACHMENT0 : (context->visual.doubleBuffered ? GL_BACK : GL_FRONT);
    framebuffer->drawBufferCount = 1;
    framebuffer->samples = 1;
    if (name == 0) {
        framebuffer->head.flags = kFramebufferCompletenessKnown | kFramebufferComplete;
        framebuffer->status = GL_FRAMEBUFFER_COMPLETE;
    }
}

void initRenderbufferObject(GLContext* context, RenderbufferObject* renderbuffer, uint32_t name) {
    renderbuffer->head.name = name;
    renderbuffer->referenceCount = 0;
    renderbuffer->requestedFormat = kFormatNone;
    renderbuffer->formatIndex = kFormatNone;
    renderbuffer->hw = nullptr;
    renderbuffer->internalFormat = isEs(context) ? GL_RGBA4 : GL_RGBA;
}

void initFramebufferState(GLContext* context) {
    if (!context->names.framebuffers)
        makeContextNameTable(context, &context->names.framebuffers, nametable::kFramebuffers, deleteFramebufferObject);
    if (!context->names.renderbuffers)
        makeContextNameTable(context, &context->names.renderbuffers, nametable::kRenderbuffers,
                             releaseRenderbufferObject);
    auto* state = static_cast<FramebufferState*>(calloc(1, sizeof(FramebufferState)));
    context->modules.framebuffers = state;
    if (!state) return glRecordErrorIn(context, kGLOutOfMemory);
    initRenderbufferObject(context, &state->defaultRenderbuffer, 0);
    initFramebufferObject(context, &state->windowFramebuffer, 0);
    context->drawFramebuffer = &state->windowFramebuffer;
    context->readFramebuffer = &state->windowFramebuffer;
    state->boundRenderbuffer = &state->defaultRenderbuffer;
}

void releaseDefaultRenderbuffer(GLContext* context) {
    FramebufferState* state = moduleOf(context);
    if (!state) return;
    RenderbufferObject* renderbuffer = &state->defaultRenderbuffer;
    if (context->hooks.FreeRenderbufferPrivate) context->hooks.FreeRenderbufferPrivate(context, renderbuffer);
    while (BufferUserNode* node = renderbuffer->users) {
        renderbuffer->users = node->next;
        if (node->release) node->release(context, node->item);
        free(node);
    }
}

void freeFramebufferState(GLContext* context) {
    FramebufferState* state = moduleOf(context);
    if (state) {
        if (auto* draw = static_cast<FramebufferObject*>(context->drawFramebuffer); draw && draw->head.name) {
            draw->head.flags &= ~kFramebufferDeletePending;
            implBindFramebuffer(context, GL_DRAW_FRAMEBUFFER, 0);
        }
        if (auto* read = static_cast<FramebufferObject*>(context->readFramebuffer); read && read->head.name) {
            read->head.flags &= ~kFramebufferDeletePending;
            implBindFramebuffer(context, GL_READ_FRAMEBUFFER, 0);
        }
        if (state->boundRenderbuffer && state->boundRenderbuffer->head.name)
            implBindRenderbuffer(context, GL_RENDERBUFFER, 0);
        if (context->hooks.FreeFramebufferPrivate)
            context->hooks.FreeFramebufferPrivate(context, &state->windowFramebuffer);
    }
    context->drawFramebuffer = context->readFramebuffer = nullptr;
    nameTableRelease(context, context->names.framebuffers);
    context->names.framebuffers = nullptr;
    nameTableRelease(context, context->names.renderbuffers);
    context->names.renderbuffers = nullptr;
    releaseDefaultRenderbuffer(context);
    free(state);
    context->modules.framebuffers = nullptr;
}

void implGenFramebuffers(GLContext* context, int32_t n, uint32_t* names) {
    genNames(context, context->names.framebuffers, n, names);
}

void implGenRenderbuffers(GLContext* context, int32_t n, uint32_t* names) {
    genNames(context, context->names.renderbuffers, n, names);
}

void implCreateFramebuffers(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.framebuffers;
    if (!names || n <= 0 || !table) return;
    genNames(context, table, n, names);
    for (int32_t i = 0; i < n; ++i)
        if (!recordFor<FramebufferObject, initFramebufferObject>(context, table, names[i])) return;
}

void implCreateRenderbuffers(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.renderbuffers;
    if (!names || n <= 0 || !table) return;
    genNames(context, table, n, names);
    for (int32_t i = 0; i < n; ++i) {
        RenderbufferObject* record = recordFor<RenderbufferObject, initRenderbufferObject>(context, table, names[i]);
        if (!record) return;
        if (context->hooks.CreateRenderbufferPrivate) context->hooks.CreateRenderbufferPrivate(context, record);
    }
}

FramebufferObject* implIsFramebuffer(GLContext* context, uint32_t name) {
    void* found = nullptr;
    if (!context->names.framebuffers || !nameTableLookup(context, context->names.framebuffers, name, &found))
        return nullptr;
    return static_cast<FramebufferObject*>(found);
}

RenderbufferObject* implIsRenderbuffer(GLContext* context, uint32_t name) {
    void* found = nullptr;
    if (!context->names.renderbuffers || !nameTableLookup(context, context->names.renderbuffers, name, &found))
        return nullptr;
    return static_cast<RenderbufferObject*>(found);
}

void implDeleteFramebuffers(GLContext* context, int32_t n, const uint32_t* names) {
    deleteNames(context, context->names.framebuffers, n, names);
}

void implDeleteRenderbuffers(GLContext* context, int32_t n, const uint32_t* names) {
    deleteNames(context, context->names.renderbuffers, n, names);
}

void implBindFramebuffer(GLContext* context, uint32_t target, uint32_t name) {
    FramebufferState* state = moduleOf(context);
    if (!state) return;
    const bool draw = target == GL_DRAW_FRAMEBUFFER || target == GL_FRAMEBUFFER;
    const bool read = target == GL_READ_FRAMEBUFFER || target == GL_FRAMEBUFFER;
    const uint32_t drawName = boundName(context->drawFramebuffer);
    const uint32_t readName = boundName(context->readFramebuffer);
    if ((!draw || drawName == name) && (!read || readName == name)) return;
    // Vertices held back draw into the framebuffer they were given for.
    flushPendingVertices(context);
    flushImmediate(context);

    FramebufferObject* record = &state->windowFramebuffer;
    if (name == 0) {
        context->status &= ~uint32_t(kCtxStatusIncompleteDefaultFramebuffer);
    } else {
        if (!context->names.framebuffers) return;
        record = recordFor<FramebufferObject, initFramebufferObject>(context, context->names.framebuffers, name);
        if (!record) return;
    }

    auto* oldDraw = static_cast<FramebufferObject*>(context->drawFramebuffer);
    auto* oldRead = static_cast<FramebufferObject*>(context->readFramebuffer);
    const bool drawChanges = draw && oldDraw != record;
    const bool readChanges = read && oldRead != record;
    if (drawChanges) {
        if (name) ++record->referenceCount;
        context->drawFramebuffer = record;
        tellBind(context, true, oldDraw, record);
    }
    if (readChanges) {
        if (name) ++record->referenceCount;
        context->readFramebuffer = record;
        tellBind(context, false, oldRead, record);
    }
    if (drawChanges) releaseFramebufferObject(context, oldDraw);
    if (readChanges) releaseFramebufferObject(context, oldRead);
    rearmVertexCache(context, state);
}

void bindFramebufferForward(GLContext* context, uint32_t target, uint32_t name) {
    implBindFramebuffer(context, target, name);
}

void releaseFramebufferObject(GLContext* context, FramebufferObject* framebuffer) {
    if (!framebuffer || framebuffer->head.name == 0) return;
    const int32_t before = framebuffer->referenceCount--;
    if (before != 1 || !(framebuffer->head.flags & kFramebufferDeletePending)) return;
    NameTable* table = context->names.framebuffers;
    if (!table) return;
    const uint32_t name = framebuffer->head.name;
    NameTableHold hold(table);
    void* found = nullptr;
    if (nameTableLookup(context, table, name, &found) && found == framebuffer) {
        if (deleteFramebufferObject(context, framebuffer)) nameTableStore(context, table, name, nullptr);
    } else {
        nameTableDeleteRange(context, table, name, 1);
    }
}

bool deleteFramebufferObject(GLContext* context, void* object) {
    auto* framebuffer = static_cast<FramebufferObject*>(object);
    // Binding name 0 drops this context's references, which may already
    // free a delete-pending record: keep the name first.
    const uint32_t name = framebuffer->head.name;
    framebuffer->head.flags &= ~kFramebufferDeletePending;
    if (context->drawFramebuffer == framebuffer) implBindFramebuffer(context, GL_DRAW_FRAMEBUFFER, 0);
    if (context->readFramebuffer == framebuffer) implBindFramebuffer(context, GL_READ_FRAMEBUFFER, 0);
    if (framebuffer->referenceCount != 0) {
        framebuffer->head.flags |= kFramebufferDeletePending;
        return false;
    }
    if (context->hooks.FreeFramebufferPrivate) context->hooks.FreeFramebufferPrivate(context, framebuffer);
    if (context->names.framebuffers) nameTableDeleteRange(context, context->names.framebuffers, name, 1);
    for (uint32_t i = 0; i < kFramebufferAttachmentCount; ++i) {
        FramebufferAttachment& a = framebuffer->attachments[i];
        if (!a.type || !a.name) continue;
        const uint32_t type = a.type;
        void* held = a.object;
        clearAttachment(context, framebuffer, i);
        detachAttachment(context, framebuffer, type, held, true);
    }
    namedObjectFree(&framebuffer->head);
    return true;
}

void implBindRenderbuffer(GLContext* context, uint32_t, uint32_t name) {
    FramebufferState* state = moduleOf(context);
    if (!state) return;
    RenderbufferObject* old = state->boundRenderbuffer;
    if (old && old->head.name == name) return;
    RenderbufferObject* record = &state->defaultRenderbuffer;
    if (name) {
        if (!context->names.renderbuffers) return;
        record = recordFor<RenderbufferObject, initRenderbufferObject>(context, context->names.renderbuffers, name);
        if (!record) return;
    }
    state->boundRenderbuffer = record;
    if (old && old->head.name && --old->referenceCount == 0 && (old->head.flags & kFramebufferDeletePending))
        releaseRenderbufferObject(context, old);
    if (name) ++record->referenceCount;
    if (context->hooks.CreateRenderbufferPrivate) context->hooks.CreateRenderbufferPrivate(context, record);
}

void implDiscardFramebuffer(GLContext*, uint32_t, int32_t, const uint32_t*) {}
