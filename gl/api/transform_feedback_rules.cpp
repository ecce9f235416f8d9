// A program's capture list comes from the shaders' own declarations or from
// glTransformFeedbackVaryings; each captured output writes one binding
// index of the current object, which must hold a buffer.
#include "gl/api/transform_feedback_rules.h"

#include <GL/glcorearb.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"

namespace {

uint32_t outputCount(const ProgramLinkInfo* info) {
    // What the last link laid out: names recorded since take effect at
    // the next link.
    return info->xfbFromShader ? info->xfbShaderVaryingCount : info->xfbLinkedVaryingCount;
}

// The binding index output i writes; outside the object's bindings when
// the link information holds no record for it.
uint32_t outputBinding(const ProgramLinkInfo* info, uint32_t i) {
    uint32_t entry = i;
    if (!info->xfbFromShader) {
        // Without the compiler's records the buffer mode decides: output i
        // of separate attributes writes binding i.
        if (!info->xfbVaryingEntryMap || !info->xfbEntries)
            return info->xfbLinkedBufferMode == GL_SEPARATE_ATTRIBS ? i : 0;
        entry = info->xfbVaryingEntryMap[i];
    }
    return info->xfbEntries ? info->xfbEntries[entry].bufferIndex : 0;
}

}  // namespace

ProgramObject* transformFeedbackSourceProgram(GLContext* context) {
    ProgramObject* program = nullptr;
    getXfbSourceProgram(context, &program);
    return program;
}

TransformFeedbackObject* currentTransformFeedback(GLContext* context) {
    const TransformFeedbackState* state = context->modules.transformFeedback;
    return state ? state->bound : nullptr;
}

bool transformFeedbackBufferMapped(GLContext* context) {
    const BufferObject* buffer = boundBuffer(context, kBufferTransformFeedback);
    return buffer && buffer->mapped;
}

uint32_t transformFeedbackBeginError(uint32_t mode, const TransformFeedbackObject* current,
                                     const ProgramObject* source) {
    if (mode != GL_POINTS && mode != GL_LINES && mode != GL_TRIANGLES) return kGLInvalidEnum;
    if (!current || (current->head.state & kXfbActive)) return kGLInvalidOperation;
    const ProgramLinkInfo* info = source ? source->linkInfo : nullptr;
    if (!info || outputCount(info) == 0) return kGLInvalidOperation;
    for (uint32_t i = 0; i < outputCount(info); ++i) {
        const uint32_t binding = outputBinding(info, i);
        if (binding >= uint32_t(kTransformFeedbackBufferSlots) || current->bindings[binding].name == 0)
            return kGLInvalidOperation;
    }
    return 0;
}

bool transformFeedbackMayResume(const TransformFeedbackObject* current, const ProgramObject* source) {
    return current && (current->head.state & (kXfbActive | kXfbPaused)) == (kXfbActive | kXfbPaused) &&
           current->program == source;
}
