// Core-profile entries of glGetString, glGetStringi, glGetError and
// glGetIntegerv.
//
// glGetIntegerv answers the context's version, profile, flags and
// extension count itself; the other names belong to the GL state queries,
// which report them once they are built (until then such a name records
// GL_INVALID_ENUM and writes nothing).
#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/dri/gl_device.h"
#include "gl/dri/gl_extensions.h"
#include "gl/state/error_status.h"

GLubyte const* glGetString_core_body(GLContext* context, GLenum name) {
    const GLDevice* device = context->services.device;
    const char* answer = nullptr;
    switch (name) {
    case GL_VENDOR: answer = device ? device->vendor : nullptr; break;
    case GL_RENDERER: answer = device ? device->renderer : nullptr; break;
    case GL_VERSION: answer = device ? device->glVersion : nullptr; break;
    case GL_SHADING_LANGUAGE_VERSION: answer = device ? device->glslVersion : nullptr; break;
    case GL_PROGRAM_ERROR_STRING_ARB: answer = context->programErrorString ? context->programErrorString : ""; break;
    default:
        // Refused whatever the gate says.
        return refuseWith<const GLubyte*>(context, kGLInvalidEnum);
    }
    return reinterpret_cast<const GLubyte*>(answer);
}

// Shared by the core, compatibility and GL ES 3 sets: in a core profile
// this is the only way to read an extension name, since glGetString refuses
// GL_EXTENSIONS there.
GLubyte const* glGetStringi_core_body(GLContext* context, GLenum name, GLuint index) {
    if (entryChecks(context)) {
        if (name != GL_EXTENSIONS) return refuseWith<const GLubyte*>(context, kGLInvalidEnum);
        if (index >= uint32_t(context->limits.extensionCount))
            return refuseWith<const GLubyte*>(context, kGLInvalidValue);
    }
    // Unchecked, an index past the enabled records lands on the terminator,
    // whose name is null: nothing is read past the table.
    return reinterpret_cast<const GLubyte*>(extensionTable()[extNthEnabled(index)].name);
}

GLenum glGetError_core_body(GLContext* context) { return implGetError(context); }

void glGetIntegerv_core_body(GLContext* context, GLenum pname, GLint* data) {
    GLint value = 0;
    switch (pname) {
    case GL_MAJOR_VERSION: value = context->major; break;
    case GL_MINOR_VERSION: value = context->minor; break;
    case GL_NUM_EXTENSIONS: value = context->limits.extensionCount; break;
    case GL_CONTEXT_PROFILE_MASK: value = context->profileMask; break;
    case GL_CONTEXT_FLAGS:
        value = GLint(context->contextFlags & (kCtxFlagDebug | kCtxFlagNoError));
        if (context->forwardCompatible) value |= GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT;
        break;
    default: return refuse(context, kGLInvalidEnum);
    }
    if (data) *data = value;
}
