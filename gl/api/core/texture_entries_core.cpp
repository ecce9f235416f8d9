// Texture names, the active unit and the parameter queries. A query finds
// the texture the active unit holds for its target; a target that names no
// texture kind is refused while checking, and answers nothing without.
#include "gl/api/core/texture_entries_core.h"

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include "gl/api/core/entry_frame.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"

namespace {

constexpr GLenum kTextureExternalOes = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES

// The targets whose parameters can be asked for (external images only in
// the float form).
bool parameterTarget(GLenum target, bool external) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY:
    case GL_TEXTURE_2D_MULTISAMPLE:
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return true;
    case kTextureExternalOes: return external;
    default: return false;
    }
}

// The texture of the target on the active unit; null (refused while
// checking) for a target the query does not take.
TextureObject* queriedTexture(GLContext* context, GLenum target, bool external) {
    if (!parameterTarget(target, external)) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return nullptr;
    }
    return boundTexture(context, context->state.texture.activeUnit, textureTargetToIndex(target));
}

}  // namespace

void glGenTextures_core_body(GLContext* context, GLsizei n, GLuint* textures) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    if (n > 0 && textures) implGenTextures(context, n, textures);
}

GLboolean glIsTexture_core_body(GLContext* context, GLuint texture) {
    return implIsTexture(context, texture) ? GL_TRUE : GL_FALSE;
}

// A unit past the combined units is dropped unchecked too: every later
// texture call would index the unit records with it.
void glActiveTexture_core_body(GLContext* context, GLenum texture) {
    if (texture < GL_TEXTURE0 || texture - GL_TEXTURE0 >= context->limits.maxCombinedTextureImageUnits) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    implActiveTexture(context, texture);
}

void glGetTexParameterfv_core_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    TextureObject* texture = queriedTexture(context, target, true);
    if (texture && params) getTexParameter(context, texture, pname, params, GL_FLOAT);
}

void glGetTexParameteriv_core_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    TextureObject* texture = queriedTexture(context, target, false);
    if (!texture || !params) return;
    float values[4] = {};
    if (getTexParameter(context, texture, pname, values, GL_FLOAT) != 0)
        storeTexParameterAsInt(context, pname, params, values);
}

void glGetTexLevelParameteriv_core_body(GLContext* context, GLenum target, GLint level, GLenum pname, GLint* params) {
    if (params) implGetTexLevelParameteriv(context, target, level, pname, params);
}
