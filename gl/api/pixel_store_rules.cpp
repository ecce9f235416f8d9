#include "gl/api/pixel_store_rules.h"

#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/context/pixel_store.h"

namespace {

bool isLsbFirst(GLenum pname) { return pname == GL_UNPACK_LSB_FIRST || pname == GL_PACK_LSB_FIRST; }

bool mustNotBeNegative(GLenum pname, PixelStoreSet set) {
    switch (pname) {
    case GL_UNPACK_ROW_LENGTH:
    case GL_UNPACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS:
    case GL_PACK_SKIP_PIXELS: return true;
    case GL_PACK_IMAGE_HEIGHT:
    case GL_UNPACK_SKIP_IMAGES:
    case GL_UNPACK_IMAGE_HEIGHT: return set == PixelStoreSet::Es2;
    default: return false;
    }
}

bool isAlignment(GLenum pname) { return pname == GL_UNPACK_ALIGNMENT || pname == GL_PACK_ALIGNMENT; }
bool validAlignment(GLint value) { return value == 1 || value == 2 || value == 4 || value == 8; }

}  // namespace

bool storePixelStoreParam(GLContext* context, uint32_t pname, int32_t param, PixelStoreSet set) {
    int32_t* field = pixelStoreField(&context->pixelStore, pname);
    if (entryChecks(context)) {
        if (!field) return refuse(context, kGLInvalidEnum), false;
        if (isLsbFirst(pname) && context->forwardCompatible) return refuse(context, kGLInvalidOperation), false;
        if (mustNotBeNegative(pname, set) && param < 0) return refuse(context, kGLInvalidValue), false;
        if (isAlignment(pname) && !validAlignment(param)) return refuse(context, kGLInvalidValue), false;
    }
    if (!field || (isAlignment(pname) && !validAlignment(param))) return true;
    const bool flag = pname == GL_UNPACK_SWAP_BYTES || pname == GL_PACK_SWAP_BYTES || isLsbFirst(pname);
    *field = flag ? (param != 0 ? 1 : 0) : param;
    return true;
}
