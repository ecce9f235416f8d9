// GL ES entries of glGetString: the device's ES strings and the context's
// extension string (shortened under the driver option as the compatibility
// profile's is).
#include <cstring>

#include "gl/api/state_query_entries.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_error.h"
#include "gl/context/hook_calls.h"

namespace {

const GLubyte* esString(GLContext* context, GLenum name, bool es1) {
    const GLDevice* device = context->services.device;
    const char* answer = nullptr;
    switch (name) {
    case GL_VENDOR: answer = device ? device->vendor : nullptr; break;
    case GL_RENDERER: answer = device ? device->renderer : nullptr; break;
    case GL_VERSION: answer = device ? (es1 ? device->es1Version : device->esVersion) : nullptr; break;
    case GL_EXTENSIONS: answer = answerExtensionString(context); break;
    case GL_SHADING_LANGUAGE_VERSION:
        // GL ES 1 has no shading language: null, and no error.
        answer = es1 || !device ? nullptr : device->esslVersion;
        break;
    default:
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(answer);
}

}  // namespace

GLubyte const* glGetString_es1_body(GLContext* context, GLenum name) { return esString(context, name, true); }

GLubyte const* glGetString_es2_body(GLContext* context, GLenum name) { return esString(context, name, false); }
