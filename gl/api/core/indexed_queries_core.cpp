// The indexed integer, boolean, 64-bit, float and double queries of the
// core-profile set, which the GL ES 2.0-3.2 set shares. The integer and
// boolean ones are plain functions: the slots of their EXT_draw_buffers2
// names forward to them (the dispatch library hands glGetIntegeri_v and
// glGetBooleani_v to those slots).
//
// The integer, boolean and 64-bit forms answer a pname without an indexed
// form as its non-indexed query, the index ignored; the float and double
// forms take only their indexed pnames. The sample-mask word, the viewport
// boxes and the depth ranges are answered here, their index bounded whatever
// the gate.
#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/dispatch/unsupported_targets.h"
#include "gl/state/indexed_queries.h"
#include "gl/state/state_queries.h"

namespace {

// True when the entry answered the sample-mask word itself.
template <typename T>
bool sampleMaskValue(GLContext* context, GLenum target, GLuint index, T* data, QueryValueType type) {
    if (target != GL_SAMPLE_MASK_VALUE) return false;
    if (index >= context->limits.maxSampleMaskWords) {
        if (entryChecks(context)) refuse(context, kGLInvalidValue);
        return true;
    }
    const uint32_t word = context->state.sampleMaskWord;
    if (data) queryConvertValues(context, QUERY_TYPE_UINT, &word, type, data, 1);
    return true;
}

template <typename T>
void indexedOrPlain(GLContext* context, GLenum target, GLuint index, T* data, QueryValueType type) {
    if (sampleMaskValue(context, target, index, data, type) || !data) return;
    if (indexedQueryBound(context, target) >= 0)
        implGetIndexedStateValue(context, target, index, data, type);
    else
        implGetStateValue(context, target, data, type);
}

// The indexed pnames the float and double forms take.
bool realIndexedPname(GLenum target) {
    switch (target) {
    case GL_SHADER_STORAGE_BUFFER_BINDING:
    case GL_SHADER_STORAGE_BUFFER_START:
    case GL_SHADER_STORAGE_BUFFER_SIZE:
    case GL_MAX_COMPUTE_WORK_GROUP_COUNT:
    case GL_MAX_COMPUTE_WORK_GROUP_SIZE:
    case GL_ATOMIC_COUNTER_BUFFER_BINDING:
    case GL_ATOMIC_COUNTER_BUFFER_START:
    case GL_ATOMIC_COUNTER_BUFFER_SIZE:
    // The viewport array's boxes and ranges, in the type asked for.
    case GL_VIEWPORT:
    case GL_SCISSOR_BOX:
    case GL_DEPTH_RANGE: return true;
    default: return false;
    }
}

template <typename T>
void realIndexed(GLContext* context, GLenum target, GLuint index, T* data, QueryValueType type) {
    if (!realIndexedPname(target)) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (data) implGetIndexedStateValue(context, target, index, data, type);
}

bool viewportExists(const GLContext* context, GLuint index) {
    return index < context->limits.maxViewports && index < uint32_t(kMaxViewports);
}

}  // namespace

void glGetIntegeri_v_core(GLenum target, GLuint index, GLint* data) {
    if (GLContext* context = glCurrentContext()) indexedOrPlain(context, target, index, data, QUERY_TYPE_INT);
}

void glGetBooleani_v_core(GLenum target, GLuint index, GLboolean* data) {
    if (GLContext* context = glCurrentContext()) indexedOrPlain(context, target, index, data, QUERY_TYPE_BOOLEAN);
}

void glGetInteger64i_v_core_body(GLContext* context, GLenum target, GLuint index, GLint64* data) {
    indexedOrPlain(context, target, index, data, QUERY_TYPE_INT64);
}

void glGetFloati_v_core_body(GLContext* context, GLenum target, GLuint index, GLfloat* data) {
    if (target == GL_VIEWPORT) {
        if (!viewportExists(context, index)) {
            if (entryChecks(context)) refuse(context, kGLInvalidValue);
            return;
        }
        if (data)
            for (int i = 0; i < 4; ++i) data[i] = context->state.viewport.viewports[index][i];
        return;
    }
    realIndexed(context, target, index, data, QUERY_TYPE_FLOAT);
}

void glGetDoublei_v_core_body(GLContext* context, GLenum target, GLuint index, GLdouble* data) {
    if (target == GL_DEPTH_RANGE) {
        if (!viewportExists(context, index)) {
            if (entryChecks(context)) refuse(context, kGLInvalidValue);
            return;
        }
        if (data)
            for (int i = 0; i < 2; ++i) data[i] = context->state.viewport.depthRanges[index][i];
        return;
    }
    realIndexed(context, target, index, data, QUERY_TYPE_DOUBLE);
}
