// glPixelStorei and glPixelStoref write the pack or unpack record
// themselves, then tell the hardware layer. The float form stores what its
// value converts to, checked as the integer form checks it, so the pixel
// path always reads the current state; with checks off an alignment the
// pixel path cannot use is not stored.
#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/fragment_entries_core.h"
#include "gl/pixel/pixel_store.h"

namespace {

bool isLsbFirst(GLenum pname) { return pname == GL_UNPACK_LSB_FIRST || pname == GL_PACK_LSB_FIRST; }

bool mustNotBeNegative(GLenum pname) {
    switch (pname) {
    case GL_UNPACK_ROW_LENGTH:
    case GL_UNPACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS:
    case GL_PACK_SKIP_PIXELS: return true;
    default: return false;
    }
}

bool isAlignment(GLenum pname) { return pname == GL_UNPACK_ALIGNMENT || pname == GL_PACK_ALIGNMENT; }
bool validAlignment(GLint value) { return value == 1 || value == 2 || value == 4 || value == 8; }

// Checks and stores one value; false when a check refused it.
bool storePixelParam(GLContext* context, GLenum pname, GLint param) {
    int32_t* field = pixelStoreField(&context->pixelStore, pname);
    if (entryChecks(context)) {
        if (!field) return refuse(context, kGLInvalidEnum), false;
        if (isLsbFirst(pname) && context->forwardCompatible) return refuse(context, kGLInvalidOperation), false;
        if (mustNotBeNegative(pname) && param < 0) return refuse(context, kGLInvalidValue), false;
        if (isAlignment(pname) && !validAlignment(param)) return refuse(context, kGLInvalidValue), false;
    }
    if (!field || (isAlignment(pname) && !validAlignment(param))) return true;
    const bool flag = pname == GL_UNPACK_SWAP_BYTES || pname == GL_PACK_SWAP_BYTES || isLsbFirst(pname);
    *field = flag ? (param != 0 ? 1 : 0) : param;
    return true;
}

}  // namespace

void glPixelStorei_core_body(GLContext* context, GLenum pname, GLint param) {
    if (!storePixelParam(context, pname, param)) return;
    implPixelStorei(context, pname, param);
}

void glPixelStoref_core_body(GLContext* context, GLenum pname, GLfloat param) {
    if (entryChecks(context) && isLsbFirst(pname) && context->forwardCompatible)
        return refuse(context, kGLInvalidOperation);
    if (!storePixelParam(context, pname, pixelStoreFromFloat(pname, param))) return;
    implPixelStoref(context, pname, param);
}
