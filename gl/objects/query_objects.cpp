// Query objects. A query's record is made at its first begin or counter
// (or by glCreateQueries); the active table holds the query counting for
// each kind and stream. Deleting a query that is still counting, or that
// conditional rendering reads, first ends that use on the hardware so that
// neither the active count nor the predicate refers to a freed record.
#include "gl/objects/query_object.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/hook_calls.h"
#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/conditional_render.h"
#include "gl/context/pending_vertices.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

struct TargetKind {
    uint32_t target, kind;
};
constexpr TargetKind kTargetKinds[] = {
    {GL_SAMPLES_PASSED, 0},
    {GL_ANY_SAMPLES_PASSED, 0},
    {GL_ANY_SAMPLES_PASSED_CONSERVATIVE, 0},
    {GL_TIME_ELAPSED, 1},
    {GL_TIMESTAMP, 2},
    {GL_PRIMITIVES_GENERATED, 3},
    {GL_VERTICES_SUBMITTED, 4},
    {GL_PRIMITIVES_SUBMITTED, 5},
    {GL_VERTEX_SHADER_INVOCATIONS, 6},
    {GL_TESS_CONTROL_SHADER_PATCHES, 7},
    {GL_TESS_EVALUATION_SHADER_INVOCATIONS, 8},
    {GL_GEOMETRY_SHADER_INVOCATIONS, 9},
    {GL_FRAGMENT_SHADER_INVOCATIONS, 10},
    {GL_COMPUTE_SHADER_INVOCATIONS, 11},
    {GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED, 12},
    {GL_CLIPPING_INPUT_PRIMITIVES, 13},
    {GL_CLIPPING_OUTPUT_PRIMITIVES, 14},
    {GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, 15},
    {GL_TRANSFORM_FEEDBACK_OVERFLOW, 16},
    {GL_TRANSFORM_FEEDBACK_STREAM_OVERFLOW, 17},
};

bool indexedKind(uint32_t kind) { return kind == 3 || kind == 12 || kind == 15 || kind == 17; }

QueryState* module(GLContext* context) { return context->modules.queries; }

uint32_t streamLimit(const GLContext* context) {
    return std::min<uint32_t>(context->limits.maxVertexStreams, kQueryStreamSlots);
}

// The index check of a kind: GL_INVALID_VALUE recorded when it fails.
bool indexValid(GLContext* context, uint32_t kind, uint32_t index) {
    const bool ok = indexedKind(kind) ? index < streamLimit(context) : index == 0;
    if (!ok) glRecordErrorIn(context, kGLInvalidValue);
    return ok;
}

QueryObject* lookUp(GLContext* context, uint32_t id) {
    void* found = nullptr;
    if (!context->names.queries || !id || !nameTableLookup(context, context->names.queries, id, &found)) return nullptr;
    return static_cast<QueryObject*>(found);
}

// A new record for the id, entered in the table; null (GL_OUT_OF_MEMORY)
// when it cannot be made.
QueryObject* makeNamed(GLContext* context, uint32_t id, uint32_t target) {
    NameTable* table = context->names.queries;
    auto* query = static_cast<QueryObject*>(calloc(1, sizeof(QueryObject)));
    if (!query || !table) {
        free(query);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    query->head.name = id;
    query->target = target;
    if (!nameTableStore(context, table, id, query) || !nameTableMarkUsed(context, table, id)) {
        nameTableStore(context, table, id, nullptr);
        free(query);
        glRecordErrorIn(context, kGLOutOfMemory);
        return nullptr;
    }
    return query;
}

void start(GLContext* context, QueryState* state, QueryObject* query, uint32_t target, uint32_t kind, uint32_t index) {
    query->resultAvailable = 0;
    query->target = target;
    query->result = 0;
    query->state = kQueryActive;
    state->active[kind][index] = query;
    if (kind < kQueryCountedKinds) ++state->activeCount;
    if (context->hooks.BeginQuery) context->hooks.BeginQuery(context, query, index);
}

// Ends the counting of a slot's query on the hardware.
void stop(GLContext* context, QueryState* state, uint32_t kind, uint32_t index) {
    QueryObject* query = state->active[kind][index];
    if (kind < kQueryCountedKinds && state->activeCount) --state->activeCount;
    if (context->hooks.EndQuery) context->hooks.EndQuery(context, query, index);
    query->state = kQueryEnded;
    state->active[kind][index] = nullptr;
}

// A query about to be freed gives up every use: its active slots end and a
// conditional render reading it ends.
void retire(GLContext* context, QueryState* state, QueryObject* query) {
    for (uint32_t kind = 0; kind < kQueryKinds; ++kind)
        for (uint32_t slot = 0; slot < kQueryStreamSlots; ++slot)
            if (state->active[kind][slot] == query) stop(context, state, kind, slot);
    if (state->conditionalActive && state->conditionalQuery == query) implEndConditionalRender(context);
}

void store(uintptr_t out, uint32_t type, uint64_t value) {
    if (!out) return;
    if (type == 8 || type == 10)
        *reinterpret_cast<uint64_t*>(out) = value;
    else
        *reinterpret_cast<uint32_t*>(out) = uint32_t(value);
}

bool resultPname(uint32_t pname) {
    return pname == GL_QUERY_RESULT || pname == GL_QUERY_RESULT_AVAILABLE || pname == GL_QUERY_RESULT_NO_WAIT;
}

}  // namespace

bool queryTargetToIndex(uint32_t target, uint32_t* kind) {
    for (const TargetKind& t : kTargetKinds) {
        if (t.target != target) continue;
        *kind = t.kind;
        return true;
    }
    *kind = 0;
    return false;
}

void initQueryState(GLContext* context) {
    if (!context->names.queries)
        makeContextNameTable(context, &context->names.queries, nametable::kQueries, freeQueryObjectCallback);
    auto* state = static_cast<QueryState*>(calloc(1, sizeof(QueryState)));
    if (!state) glRecordErrorIn(context, kGLOutOfMemory);
    context->modules.queries = state;
}

void freeQueryState(GLContext* context) {
    if (QueryState* state = module(context)) {
        if (state->timestamp) freeQueryObjectCallback(context, state->timestamp);
        state->timestamp = nullptr;
    }
    nameTableRelease(context, context->names.queries);
    context->names.queries = nullptr;
    free(module(context));
    context->modules.queries = nullptr;
}

bool freeQueryObjectCallback(GLContext* context, void* object) {
    auto* query = static_cast<QueryObject*>(object);
    if (QueryState* state = module(context)) retire(context, state, query);
    hookDeleteQuery(context, query);
    namedObjectFree(&query->head);
    return true;
}

void implGenQueries(GLContext* context, int32_t n, uint32_t* ids) {
    NameTable* table = context->names.queries;
    if (!ids || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (!first) return glRecordErrorIn(context, kGLOutOfMemory);
    for (int32_t i = 0; i < n; ++i) ids[i] = first + uint32_t(i);
    if (table->direct) nameTableReserve(context, table, first + uint32_t(n));
}

void implCreateQueries(GLContext* context, uint32_t target, int32_t n, uint32_t* ids) {
    if (!ids || n <= 0) return;
    implGenQueries(context, n, ids);
    for (int32_t i = 0; i < n; ++i)
        if (!makeNamed(context, ids[i], target)) return;
}

void implDeleteQueries(GLContext* context, int32_t n, const uint32_t* ids) {
    if (!ids) return;
    if (n < 0) return glRecordErrorIn(context, kGLInvalidValue);
    NameTable* table = context->names.queries;
    if (!table) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t id = ids[i];
        if (!id) continue;
        NameTableHold hold(table);
        QueryObject* query = lookUp(context, id);
        nameTableDeleteRange(context, table, id, 1);
        if (!query) continue;
        if (freeQueryObjectCallback(context, query)) nameTableStore(context, table, id, nullptr);
    }
}

bool implIsQuery(GLContext* context, uint32_t id) { return lookUp(context, id) != nullptr; }

void beginQuery(GLContext* context, uint32_t target, uint32_t index, uint32_t id, QueryObject* object, uint32_t kind) {
    QueryState* state = module(context);
    if (!state || kind >= kQueryKinds || index >= kQueryStreamSlots) return;
    if (!object) object = lookUp(context, id);
    if (!object) object = makeNamed(context, id, target);
    if (!object) return;
    if (glChecksArguments(context) && object->state == kQueryActive)
        return glRecordErrorIn(context, kGLInvalidOperation);
    // A held-back batch came before the query and is not counted by it.
    flushPendingVertices(context);
    start(context, state, object, target, kind, index);
}

void endQuery(GLContext* context, uint32_t target, uint32_t index) {
    QueryState* state = module(context);
    if (!state) return;
    uint32_t kind = 0;
    const bool known = queryTargetToIndex(target, &kind);
    if (glChecksArguments(context)) {
        if (!known) return glRecordErrorIn(context, kGLInvalidEnum);
        if (target == GL_TIMESTAMP) return;
        if (!indexValid(context, kind, index)) return;
        // The three occlusion targets share one slot; a query ends under
        // the target it began with only.
        const QueryObject* query = state->active[kind][index];
        if (!query || query->state != kQueryActive || query->target != target)
            return glRecordErrorIn(context, kGLInvalidOperation);
    }
    // Without checks a slot outside the table or with nothing in it has
    // nothing to end.
    if (!known || target == GL_TIMESTAMP || index >= kQueryStreamSlots || !state->active[kind][index]) return;
    flushPendingVertices(context);
    stop(context, state, kind, index);
}

void queryCounterCommon(GLContext* context, uint32_t id, uint32_t target, QueryObject* object, uint32_t kind,
                        bool internal) {
    QueryState* state = module(context);
    if (!state || kind >= kQueryKinds) return;
    if (!object) object = internal ? state->timestamp : lookUp(context, id);
    if (!object && internal) {
        object = static_cast<QueryObject*>(calloc(1, sizeof(QueryObject)));
        if (!object) return glRecordErrorIn(context, kGLOutOfMemory);
        state->timestamp = object;
    }
    if (!object) object = makeNamed(context, id, target);
    if (!object) return;
    flushPendingVertices(context);
    object->target = target;
    object->state = kQueryActive;
    object->resultAvailable = 0;
    object->result = 0;
    state->active[kind][0] = object;
    if (context->hooks.BeginQuery) context->hooks.BeginQuery(context, object, 0);
    object->state = kQueryEnded;
    state->active[kind][0] = nullptr;
}

void implQueryCounter(GLContext* context, uint32_t id, uint32_t target) {
    uint32_t kind = 0;
    queryTargetToIndex(target, &kind);
    queryCounterCommon(context, id, target, nullptr, kind, false);
}

void getQueryiv(GLContext* context, uint32_t target, uint32_t index, uint32_t pname, int32_t* params) {
    QueryState* state = module(context);
    uint32_t kind = 0;
    const bool known = queryTargetToIndex(target, &kind);
    if (pname == GL_QUERY_COUNTER_BITS) {
        if (params) *params = kQueryCounterBits;
        return;
    }
    if (glChecksArguments(context)) {
        if (!known) return glRecordErrorIn(context, kGLInvalidEnum);
        if (!indexValid(context, kind, index)) return;
        if (pname != GL_CURRENT_QUERY) return glRecordErrorIn(context, kGLInvalidEnum);
    }
    if (pname != GL_CURRENT_QUERY || !state || !params || index >= kQueryStreamSlots) return;
    const QueryObject* query = state->active[kind][index];
    *params = query && query->state == kQueryActive && query->target == target ? int32_t(query->head.name) : 0;
}

void getQueryObject(GLContext* context, uint32_t id, uint32_t pname, BufferObject* buffer, uintptr_t out,
                    uint32_t type) {
    QueryObject* query = lookUp(context, id);
    if (glChecksArguments(context) && (!query || query->state == kQueryActive))
        return glRecordErrorIn(context, kGLInvalidOperation);
    if (!query) return;
    getQueryObjectResult(context, query, pname, buffer, out, type);
}

void getQueryObjectResult(GLContext* context, QueryObject* query, uint32_t pname, BufferObject* buffer, uintptr_t out,
                          uint32_t type) {
    const bool checks = glChecksArguments(context);
    if (!buffer) {
        if (!out) return;
        if (pname == GL_QUERY_TARGET || query->state == kQueryNeverBegun) {
            if (pname == GL_QUERY_TARGET) return store(out, type, query->target);
            if (pname == GL_QUERY_RESULT_AVAILABLE) return store(out, type, 1);
            if (pname == GL_QUERY_RESULT || pname == GL_QUERY_RESULT_NO_WAIT) return store(out, type, 0);
            if (checks) glRecordErrorIn(context, kGLInvalidEnum);
            return;
        }
        if (!resultPname(pname)) {
            if (checks) glRecordErrorIn(context, kGLInvalidEnum);
            return;
        }
    } else {
        const uint64_t last = uint64_t(out) + (type == 8 || type == 10 ? 7 : 3);
        if (checks && last >= uint64_t(buffer->size)) return glRecordErrorIn(context, kGLInvalidOperation);
        if (pname != GL_QUERY_TARGET && !resultPname(pname)) {
            if (checks) glRecordErrorIn(context, kGLInvalidEnum);
            return;
        }
    }
    if (context->hooks.GetQueryResult) context->hooks.GetQueryResult(context, pname, query, buffer, out, type);
}

void implBeginConditionalRender(GLContext* context, uint32_t, uint32_t mode, QueryObject* object) {
    QueryState* state = module(context);
    if (!state || !object) return;
    flushPendingVertices(context);
    state->conditionalActive = 1;
    state->conditionalQuery = object;
    state->conditionalMode = mode;
    if (context->hooks.BeginConditionalRender) context->hooks.BeginConditionalRender(context, object);
}
