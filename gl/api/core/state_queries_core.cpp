// Core-profile entries of glGetString, glGetStringi, glGetError and the
// typed state queries. The typed queries refuse the older profile's pnames
// first (GL_INVALID_VALUE, as the core profile has them), then hand the
// pname to the state query switch.
#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"
#include "gl/shader/glsl_versions.h"
#include "gl/state/error_status.h"
#include "gl/state/state_queries.h"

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
    // A desktop context also lists the shading-language versions (GL 4.3).
    if (name == GL_SHADING_LANGUAGE_VERSION && glslVersionCount(context) > 0) {
        const char* version = glslVersionName(context, index);
        if (!version && entryChecks(context)) return refuseWith<const GLubyte*>(context, kGLInvalidValue);
        return reinterpret_cast<const GLubyte*>(version);
    }
    if (entryChecks(context)) {
        if (name != GL_EXTENSIONS) return refuseWith<const GLubyte*>(context, kGLInvalidEnum);
        if (index >= uint32_t(context->limits.extensionCount))
            return refuseWith<const GLubyte*>(context, kGLInvalidValue);
    }
    // Unchecked, an index past the enabled records lands on the terminator,
    // whose name is null: nothing is read past the table.
    return reinterpret_cast<const GLubyte*>(extensionTable()[extNthEnabled(context, index)].name);
}

// Straight to the context's pending error (implGetError's whole work): a
// program that polls glGetError pays for every hop. The entry point does
// the same work in place while the slot holds this entry.
GLenum glGetError_core_body(GLContext* context) { return glTakeErrorOutsideBeginEnd(context); }

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glGetError_core);

namespace {

// The legacy pnames the core glGetIntegerv refuses while the compatibility
// flag is clear or the context is forward-compatible.
bool legacyIntegerPname(GLenum pname) {
    switch (pname) {
    case 0x0B05:  // GL_CURRENT_RASTER_INDEX
    case 0x0D52:  // GL_RED_BITS
    case 0x0D53:  // GL_GREEN_BITS
    case 0x0D54:  // GL_BLUE_BITS
    case 0x0D55:  // GL_ALPHA_BITS
    case 0x0D56:  // GL_DEPTH_BITS
    case 0x0D57:  // GL_STENCIL_BITS
    case 0x0D58:  // GL_ACCUM_RED_BITS
    case 0x0D59:  // GL_ACCUM_GREEN_BITS
    case 0x0D5A:  // GL_ACCUM_BLUE_BITS
    case 0x84E2:  // GL_MAX_TEXTURE_UNITS
        return true;
    default: return false;
    }
}

bool currentValuePname(GLenum pname) {
    switch (pname) {
    case 0x0B00:  // GL_CURRENT_COLOR
    case 0x0B02:  // GL_CURRENT_NORMAL
    case 0x0B03:  // GL_CURRENT_TEXTURE_COORDS
    case 0x0B04:  // GL_CURRENT_RASTER_COLOR
    case 0x0B06:  // GL_CURRENT_RASTER_TEXTURE_COORDS
    case 0x0B07:  // GL_CURRENT_RASTER_POSITION
    case 0x0B09:  // GL_CURRENT_RASTER_DISTANCE
    case 0x8453:  // GL_CURRENT_FOG_COORD
    case 0x8459:  // GL_CURRENT_SECONDARY_COLOR
    case 0x845F:  // GL_CURRENT_RASTER_SECONDARY_COLOR
        return true;
    default: return false;
    }
}

}  // namespace

void glGetBooleanv_core_body(GLContext* context, GLenum pname, GLboolean* data) {
    if (entryChecks(context)) {
        if (pname == 0x0B08 || pname == 0x0B43)  // raster position valid, edge flag
            return refuse(context, kGLInvalidValue);
        if ((pname == GL_UNPACK_LSB_FIRST || pname == GL_PACK_LSB_FIRST) && context->forwardCompatible)
            return refuse(context, kGLInvalidValue);
    }
    if (data) implGetBooleanv(context, pname, data);
}

namespace {

// The pnames a core profile may refuse.
bool refusablePname(GLenum pname) {
    return legacyIntegerPname(pname) || pname == GL_NUM_COMPRESSED_TEXTURE_FORMATS ||
           pname == GL_COMPRESSED_TEXTURE_FORMATS;
}

// glGetIntegerv of such a pname with checks on. Out of line, so that the
// common query keeps no stack frame for the extension lookup.
[[gnu::noinline]] void getIntegervRefusable(GLContext* context, GLenum pname, GLint* data) {
    if (legacyIntegerPname(pname) && (!extIsEnabled(context, "GL_ARB_compatibility") || context->forwardCompatible))
        return refuse(context, kGLInvalidValue);
    // GL_MAX_VARYING_FLOATS stays: the core profiles name the same value
    // GL_MAX_VARYING_COMPONENTS, and programs read it there. The compressed
    // format list stays too: it is core state in every version, and a
    // forward-compatible context that refused it would leave the
    // application's variable unwritten.
    if (data) implGetStateValue(context, pname, data, QUERY_TYPE_INT);
}

}  // namespace

void glGetIntegerv_core_body(GLContext* context, GLenum pname, GLint* data) {
    if (entryChecks(context) && refusablePname(pname)) return getIntegervRefusable(context, pname, data);
    if (data) implGetStateValue(context, pname, data, QUERY_TYPE_INT);
}

GL_HOT_ENTRY_FUNCTION_MADE_HERE(glGetIntegerv_core);

void glGetInteger64v_core_body(GLContext* context, GLenum pname, GLint64* data) {
    if (data) implGetInteger64v(context, pname, data);
}

void glGetFloatv_core_body(GLContext* context, GLenum pname, GLfloat* data) {
    if (entryChecks(context) && currentValuePname(pname)) return refuse(context, kGLInvalidValue);
    if (data) implGetFloatv(context, pname, data);
}

void glGetDoublev_core_body(GLContext* context, GLenum pname, GLdouble* data) {
    if (data) implGetDoublev(context, pname, data);
}
