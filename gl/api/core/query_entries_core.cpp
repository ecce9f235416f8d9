// A query kind counts on one query per vertex stream, and a query name is
// active in one place at most (the query a conditional render reads
// included): the begin entries enforce both before the query objects start
// counting. A GL_TIMESTAMP begin is ignored without an error.
#include "gl/api/core/query_entries_core.h"

#include <GL/glcorearb.h>

#include <algorithm>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/query_object.h"

namespace {

constexpr uint32_t kTimestampKind = 2;

bool streamKind(uint32_t kind) { return kind == 3 || kind == 12 || kind == 15 || kind == 17; }

uint32_t streamSlots(const GLContext* context) {
    return std::min<uint32_t>(context->limits.maxVertexStreams, kQueryStreamSlots);
}

// Whether the name is that of a counting query, or of the query an active
// conditional render reads.
bool queryNameInUse(const GLContext* context, GLuint id) {
    const QueryState* state = context->modules.queries;
    if (!state) return false;
    const uint32_t slots = streamSlots(context);
    for (uint32_t kind = 0; kind < kQueryKinds; ++kind)
        for (uint32_t slot = 0; slot < slots; ++slot)
            if (state->active[kind][slot] && state->active[kind][slot]->head.name == id) return true;
    return state->conditionalActive && state->conditionalQuery && state->conditionalQuery->head.name == id;
}

QueryObject* queryOf(GLContext* context, GLuint id) {
    void* object = nullptr;
    if (!id || !context->names.queries || !nameTableLookup(context, context->names.queries, id, &object))
        return nullptr;
    return static_cast<QueryObject*>(object);
}

}  // namespace

// The begin rules every set shares. The core set refuses a name never
// generated; the compatibility set makes a query under any name (the
// indexed form refuses it from GL 4.5 on) and draws its held-back vertices
// between the checks and the start, so `beforeStart` runs there.
void beginQueryEntry(GLContext* context, GLenum target, GLuint index, GLuint id, bool indexed, bool nameMustBeGenerated,
                     void (*beforeStart)(GLContext*)) {
    uint32_t kind = 0;
    const bool known = queryTargetToIndex(target, &kind);
    if (entryChecks(context)) {
        if (id == 0) return refuse(context, kGLInvalidOperation);
        if (!known) return refuse(context, kGLInvalidEnum);
        if (kind == kTimestampKind) return;
        if (indexed && (streamKind(kind) ? index >= streamSlots(context) : index != 0))
            return refuse(context, kGLInvalidValue);
        if (context->modules.queries && context->modules.queries->active[kind][index])
            return refuse(context, kGLInvalidOperation);
        if (queryNameInUse(context, id)) return refuse(context, kGLInvalidOperation);
        if (nameMustBeGenerated && !nameGeneratedIn(context, context->names.queries, id))
            return refuse(context, kGLInvalidOperation);
        if (beforeStart) beforeStart(context);
        QueryObject* object = queryOf(context, id);
        if (object && object->target != target) return refuse(context, kGLInvalidOperation);
        return beginQuery(context, target, index, id, object, kind);
    }
    // Unchecked, nothing may index past the active table or start a query
    // under name 0.
    if (!id || index >= kQueryStreamSlots) return;
    if (beforeStart) beforeStart(context);
    beginQuery(context, target, index, id, queryOf(context, id), kind);
}

namespace {

template <uint32_t Type>
void getObject(GLContext* context, GLuint id, GLenum pname, void* params) {
    getQueryObject(context, id, pname, boundBuffer(context, kBufferQuery), reinterpret_cast<uintptr_t>(params), Type);
}

}  // namespace

void glGenQueries_core_body(GLContext* context, GLsizei n, GLuint* ids) {
    if (!ids) return;
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implGenQueries(context, n, ids);
}

// Names are made and deleted while queries count; deleting a counting query
// ends it (the object layer clears its active slot).
void glDeleteQueries_core_body(GLContext* context, GLsizei n, const GLuint* ids) { implDeleteQueries(context, n, ids); }

GLboolean glIsQuery_core_body(GLContext* context, GLuint id) { return implIsQuery(context, id) ? GL_TRUE : GL_FALSE; }

void glBeginQuery_core_body(GLContext* context, GLenum target, GLuint id) {
    beginQueryEntry(context, target, 0, id, false, true, nullptr);
}

void glBeginQueryIndexed_core_body(GLContext* context, GLenum target, GLuint index, GLuint id) {
    beginQueryEntry(context, target, index, id, true, true, nullptr);
}

void glEndQuery_core_body(GLContext* context, GLenum target) { endQuery(context, target, 0); }

void glEndQueryIndexed_core_body(GLContext* context, GLenum target, GLuint index) { endQuery(context, target, index); }

void glGetQueryiv_core_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    getQueryiv(context, target, 0, pname, params);
}

void glGetQueryIndexediv_core_body(GLContext* context, GLenum target, GLuint index, GLenum pname, GLint* params) {
    getQueryiv(context, target, index, pname, params);
}

void glGetQueryObjectiv_core_body(GLContext* context, GLuint id, GLenum pname, GLint* params) {
    getObject<3>(context, id, pname, params);
}
void glGetQueryObjectuiv_core_body(GLContext* context, GLuint id, GLenum pname, GLuint* params) {
    getObject<9>(context, id, pname, params);
}
void glGetQueryObjecti64v_core_body(GLContext* context, GLuint id, GLenum pname, GLint64* params) {
    getObject<8>(context, id, pname, params);
}
void glGetQueryObjectui64v_core_body(GLContext* context, GLuint id, GLenum pname, GLuint64* params) {
    getObject<10>(context, id, pname, params);
}

namespace {

bool createTargetKnown(GLenum target) {
    switch (target) {
    case GL_SAMPLES_PASSED:
    case GL_ANY_SAMPLES_PASSED:
    case GL_ANY_SAMPLES_PASSED_CONSERVATIVE:
    case GL_TIME_ELAPSED:
    case GL_TIMESTAMP:
    case GL_PRIMITIVES_GENERATED:
    case GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN:
    case GL_TRANSFORM_FEEDBACK_OVERFLOW:
    case GL_TRANSFORM_FEEDBACK_STREAM_OVERFLOW: return true;
    default: return false;
    }
}

// Whether the name is that of a counting query (the query a conditional
// render reads is not looked at).
bool queryNameCounting(const GLContext* context, GLuint id) {
    const QueryState* state = context->modules.queries;
    if (!state) return false;
    const uint32_t slots = streamSlots(context);
    for (uint32_t kind = 0; kind < kQueryKinds; ++kind)
        for (uint32_t slot = 0; slot < slots; ++slot)
            if (state->active[kind][slot] && state->active[kind][slot]->head.name == id) return true;
    return false;
}

bool conditionalTarget(uint32_t target) {
    return target == GL_SAMPLES_PASSED || target == GL_ANY_SAMPLES_PASSED ||
           target == GL_ANY_SAMPLES_PASSED_CONSERVATIVE || target == GL_TRANSFORM_FEEDBACK_OVERFLOW ||
           target == GL_TRANSFORM_FEEDBACK_STREAM_OVERFLOW;
}

// The query buffer forms: the results go into a named buffer at offset.
template <uint32_t Type>
void getBufferObject(GLContext* context, GLuint id, GLuint buffer, GLenum pname, GLintptr offset) {
    BufferObject* object = bufferLookup(context, buffer);
    if (entryChecks(context)) {
        if (!object) return refuse(context, kGLInvalidOperation);
        if (offset < 0) return refuse(context, kGLInvalidValue);
    }
    // Unchecked, no result goes to a missing buffer or before its start.
    if (!object || offset < 0) return;
    getQueryObject(context, id, pname, object, uintptr_t(offset), Type);
}

}  // namespace

void glCreateQueries_core_body(GLContext* context, GLenum target, GLsizei n, GLuint* ids) {
    if (!ids) return;
    if (entryChecks(context)) {
        if (n < 0) return refuse(context, kGLInvalidValue);
        if (!createTargetKnown(target)) return refuse(context, kGLInvalidEnum);
    }
    implCreateQueries(context, target, n, ids);
}

// A counter on a name never generated is passed on; name 0 is no query
// name at all (its object could never be found again).
void glQueryCounter_core_body(GLContext* context, GLuint id, GLenum target) {
    if (entryChecks(context)) {
        if (target != GL_TIMESTAMP) return refuse(context, kGLInvalidEnum);
        if (id == 0 || queryNameCounting(context, id)) return refuse(context, kGLInvalidOperation);
        const QueryObject* object = queryOf(context, id);
        if (object && object->target != GL_TIMESTAMP) return refuse(context, kGLInvalidOperation);
    }
    if (id == 0) return;
    implQueryCounter(context, id, target);
}

void glGetQueryBufferObjectiv_core_body(GLContext* context, GLuint id, GLuint buffer, GLenum pname, GLintptr offset) {
    getBufferObject<3>(context, id, buffer, pname, offset);
}
void glGetQueryBufferObjectuiv_core_body(GLContext* context, GLuint id, GLuint buffer, GLenum pname, GLintptr offset) {
    getBufferObject<9>(context, id, buffer, pname, offset);
}
void glGetQueryBufferObjecti64v_core_body(GLContext* context, GLuint id, GLuint buffer, GLenum pname, GLintptr offset) {
    getBufferObject<8>(context, id, buffer, pname, offset);
}
void glGetQueryBufferObjectui64v_core_body(GLContext* context, GLuint id, GLuint buffer, GLenum pname,
                                           GLintptr offset) {
    getBufferObject<10>(context, id, buffer, pname, offset);
}

void glBeginConditionalRender_core_body(GLContext* context, GLuint id, GLenum mode) {
    QueryObject* object = queryOf(context, id);
    if (entryChecks(context)) {
        if (mode < GL_QUERY_WAIT || mode > GL_QUERY_BY_REGION_NO_WAIT_INVERTED) return refuse(context, kGLInvalidEnum);
        if (queryNameCounting(context, id)) return refuse(context, kGLInvalidOperation);
        const QueryState* state = context->modules.queries;
        if (state && state->conditionalActive) return refuse(context, kGLInvalidOperation);
        if (!object) return refuse(context, kGLInvalidValue);
        if (!conditionalTarget(object->target)) return refuse(context, kGLInvalidOperation);
    }
    implBeginConditionalRender(context, id, mode, object);
}
