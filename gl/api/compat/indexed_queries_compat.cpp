// The compatibility-profile indexed integer and boolean queries; the other
// indexed forms are the core set's. Refused between glBegin and glEnd; a
// pname without an indexed form is answered as its non-indexed query, the
// index ignored, after the vertices held back are drawn.
#include "gl/api/core/entry_frame.h"
#include "gl/dispatch/unsupported_targets.h"
#include "gl/state/indexed_queries.h"
#include "gl/context/pending_values.h"
#include "gl/state/state_queries.h"

namespace {

void indexedOrPlain(GLContext* context, GLenum target, GLuint index, void* data, QueryValueType type) {
    if (context->beginEnd == kBeginEndInside) return refuse(context, kGLInvalidOperation);
    if (!data) return;
    if (indexedQueryBound(context, target) >= 0) return implGetIndexedStateValue(context, target, index, data, type);
    flushPendingVertices(context);
    implGetStateValue(context, target, data, type);
}

}  // namespace

void glGetIntegeri_v_compat(GLenum target, GLuint index, GLint* data) {
    if (GLContext* context = glCurrentContext()) indexedOrPlain(context, target, index, data, QUERY_TYPE_INT);
}

void glGetBooleani_v_compat(GLenum target, GLuint index, GLboolean* data) {
    if (GLContext* context = glCurrentContext()) indexedOrPlain(context, target, index, data, QUERY_TYPE_BOOLEAN);
}
