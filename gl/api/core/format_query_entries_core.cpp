// Core-profile entries of the sample-position query and the internal-format
// queries. A sample index is bounded by the sample count of the draw
// framebuffer: the object's attachments, or the visual of the window.
#include <cstdlib>

#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/renderbuffer_storage.h"
#include "gl/objects/sample_positions.h"
#include "gl/state/framebuffer_samples.h"

namespace {

int32_t drawSampleCount(const GLContext* context) {
    const auto* framebuffer = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (framebuffer && framebuffer->head.name != 0) return framebufferSampleCount(context);
    return context->visual.samples;
}

}  // namespace

void glGetMultisamplefv_core_body(GLContext* context, GLenum pname, GLuint index, GLfloat* val) {
    const int32_t count = drawSampleCount(context);
    if (entryChecks(context)) {
        if (pname != GL_SAMPLE_POSITION) return refuse(context, kGLInvalidEnum);
        if (count <= 0 || index >= uint32_t(count)) return refuse(context, kGLInvalidValue);
    }
    implGetMultisamplefv(context, pname, index, val, count);
}

// The answers are gathered as 64-bit values in a scratch array of the
// caller's size and narrowed into the caller's array; only the cells the
// query answered are copied, so a size larger than the answer leaves the
// caller's cells past it alone (the array may be smaller than the size
// where the answer is one value). A size of 0 or below asks for nothing:
// the query's checks run and nothing is allocated or written; without
// memory for the scratch nothing is written either.
void glGetInternalformativ_core_body(GLContext* context, GLenum target, GLenum internalformat, GLenum pname,
                                     GLsizei count, GLint* params) {
    if (count <= 0) return getInternalformat(context, target, internalformat, pname, count, nullptr);
    auto* scratch = static_cast<int64_t*>(calloc(size_t(count) * sizeof(int64_t), 1));
    if (!scratch) return refuse(context, kGLOutOfMemory);
    markInternalformatResults(count, scratch);
    getInternalformat(context, target, internalformat, pname, count, scratch);
    copyInternalformatResults(context, count, params, scratch);
}

void glGetInternalformati64v_core_body(GLContext* context, GLenum target, GLenum internalformat, GLenum pname,
                                       GLsizei count, GLint64* params) {
    getInternalformat(context, target, internalformat, pname, count, params);
}
