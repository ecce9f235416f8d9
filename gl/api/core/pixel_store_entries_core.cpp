// glPixelStorei and glPixelStoref write the pack or unpack record
// themselves, then tell the hardware layer. The float form stores what its
// value converts to, checked as the integer form checks it, so the pixel
// path always reads the current state; with checks off an alignment the
// pixel path cannot use is not stored.
#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/fragment_entries_core.h"
#include "gl/api/pixel_store_rules.h"
#include "gl/context/pixel_store.h"

namespace {

bool isLsbFirst(GLenum pname) { return pname == GL_UNPACK_LSB_FIRST || pname == GL_PACK_LSB_FIRST; }

}  // namespace

void glPixelStorei_core_body(GLContext* context, GLenum pname, GLint param) {
    if (!storePixelStoreParam(context, pname, param, PixelStoreSet::Desktop)) return;
    implPixelStorei(context, pname, param);
}

void glPixelStoref_core_body(GLContext* context, GLenum pname, GLfloat param) {
    if (entryChecks(context) && isLsbFirst(pname) && context->forwardCompatible)
        return refuse(context, kGLInvalidOperation);
    if (!storePixelStoreParam(context, pname, pixelStoreFromFloat(pname, param), PixelStoreSet::Desktop)) return;
    implPixelStoref(context, pname, param);
}
