// The evaluator-map queries: the bounded forms (glGetnMap{d,f,i}vARB) of
// every set and the compatibility set's glGetMap{d,f,i}v, answered from the
// map's shape here. The size a caller gives counts bytes; a request larger
// than it writes nothing, whether or not the context checks arguments.
#include <cstdint>

#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/fixedfunc/evaluator_maps.h"
#include "gl/context/query_convert.h"

namespace {

// The number of values a query of the map writes; 0 for an unknown query.
uint32_t valuesNeeded(const EvaluatorMapShape& shape, GLenum query) {
    switch (query) {
    case GL_ORDER: return shape.dimensions;
    case GL_DOMAIN: return 2 * shape.dimensions;
    case GL_COEFF: return shape.components * shape.order[0] * shape.order[1];
    default: return 0;
    }
}

// The shape of the target's map when target and query are known and the
// caller's buffer holds the answer; else the error (0 with checks off).
bool mapQueryAccepted(GLContext* context, GLenum target, GLenum query, GLsizei bufSize, uint32_t valueSize,
                      EvaluatorMapShape* shape, uint32_t* count) {
    const bool checked = entryChecks(context);
    if (!evalMapShape(context, target, shape) || !(*count = valuesNeeded(*shape, query))) {
        if (checked) refuse(context, kGLInvalidEnum);
        return false;
    }
    if (bufSize < 0 || uint64_t(bufSize) < uint64_t(*count) * valueSize) {
        if (checked) refuse(context, kGLInvalidOperation);
        return false;
    }
    return true;
}

template <typename T>
void writeOrders(const EvaluatorMapShape& shape, T* v) {
    for (uint32_t i = 0; i < shape.dimensions; ++i) v[i] = T(shape.order[i]);
}

// Floats of the map (domain or control points) as the query's type.
template <typename T>
void writeReals(GLContext*, const float* source, uint32_t count, T* v) {
    for (uint32_t i = 0; i < count; ++i) v[i] = T(source[i]);
}

template <>
void writeReals<GLint>(GLContext* context, const float* source, uint32_t count, GLint* v) {
    queryConvertValues(context, QUERY_TYPE_FLOAT, source, QUERY_TYPE_INT, v, count);
}

template <typename T>
void getnMap(GLContext* context, GLenum target, GLenum query, GLsizei bufSize, T* v) {
    EvaluatorMapShape shape{};
    uint32_t count = 0;
    if (!mapQueryAccepted(context, target, query, bufSize, sizeof(T), &shape, &count) || !v) return;
    if (query == GL_ORDER)
        writeOrders(shape, v);
    else
        writeReals(context, query == GL_DOMAIN ? shape.domain : shape.points, count, v);
}

}  // namespace

void glGetnMapdv_core_body(GLContext* context, GLenum target, GLenum query, GLsizei bufSize, GLdouble* v) {
    getnMap(context, target, query, bufSize, v);
}

void glGetnMapfv_core_body(GLContext* context, GLenum target, GLenum query, GLsizei bufSize, GLfloat* v) {
    getnMap(context, target, query, bufSize, v);
}

void glGetnMapiv_core_body(GLContext* context, GLenum target, GLenum query, GLsizei bufSize, GLint* v) {
    getnMap(context, target, query, bufSize, v);
}

// The unbounded forms trust the caller's array to hold the answer.
void glGetMapdv_unbounded_body(GLContext* context, GLenum target, GLenum query, GLdouble* v) {
    getnMap(context, target, query, INT32_MAX, v);
}

void glGetMapfv_unbounded_body(GLContext* context, GLenum target, GLenum query, GLfloat* v) {
    getnMap(context, target, query, INT32_MAX, v);
}

void glGetMapiv_unbounded_body(GLContext* context, GLenum target, GLenum query, GLint* v) {
    getnMap(context, target, query, INT32_MAX, v);
}
