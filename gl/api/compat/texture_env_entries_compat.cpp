// Texture environment, coordinate generation, priorities and residency in
// the compatibility set. A forward-compatible context refuses the
// environment of GL_TEXTURE_ENV (and the float LOD bias) with
// GL_INVALID_OPERATION; the scalar forms refuse the environment colour and
// the scalar generation forms every pname but the mode.
#include "gl/api/compat/texture_env_entries_compat.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/api/compat/entry_frame_compat.h"
#include "gl/context/gl_context.h"
#include "gl/objects/texture_env.h"
#include "gl/objects/texture_object.h"

namespace {

bool forwardCompatible(const GLContext* context) { return context->forwardCompatible != 0; }

// The scalar environment checks shared by glTexEnvf and glTexEnvi; lodBias
// says whether the float form's LOD-bias rule applies.
bool scalarEnvAccepted(GLContext* context, GLenum target, GLenum pname, bool lodBias) {
    if (!entryChecks(context)) return true;
    if (forwardCompatible(context) &&
        (target == GL_TEXTURE_ENV || (lodBias && target == GL_TEXTURE_FILTER_CONTROL && pname == GL_TEXTURE_LOD_BIAS)))
        return refuse(context, kGLInvalidOperation), false;
    if (pname == GL_TEXTURE_ENV_COLOR) return refuse(context, kGLInvalidEnum), false;
    return true;
}

bool vectorEnvAccepted(GLContext* context, GLenum target) {
    if (entryChecks(context) && forwardCompatible(context) && target == GL_TEXTURE_ENV)
        return refuse(context, kGLInvalidOperation), false;
    return true;
}

bool scalarGenAccepted(GLContext* context, GLenum pname) {
    if (entryChecks(context) && pname != GL_TEXTURE_GEN_MODE) return refuse(context, kGLInvalidEnum), false;
    return true;
}

// How many integers glGetTexEnviv writes for a pair; 0 for a pair it does
// not answer.
uint32_t envIntegerCount(GLenum target, GLenum pname) {
    if (target == GL_TEXTURE_FILTER_CONTROL) return pname == GL_TEXTURE_LOD_BIAS ? 1 : 0;
    if (target == GL_POINT_SPRITE) return pname == GL_COORD_REPLACE ? 1 : 0;
    if (target != GL_TEXTURE_ENV) return 0;
    if (pname == GL_TEXTURE_ENV_COLOR) return 4;
    const bool scalar =
        pname == GL_ALPHA_SCALE || pname == GL_TEXTURE_ENV_MODE || (pname >= GL_COMBINE_RGB && pname <= GL_RGB_SCALE) ||
        (pname >= GL_SRC0_RGB && pname <= GL_SRC2_RGB) || (pname >= GL_SRC0_ALPHA && pname <= GL_SRC2_ALPHA) ||
        (pname >= GL_OPERAND0_RGB && pname <= GL_OPERAND2_RGB) ||
        (pname >= GL_OPERAND0_ALPHA && pname <= GL_OPERAND2_ALPHA);
    return scalar ? 1 : 0;
}

}  // namespace

void glTexEnvf_compat_body(GLContext* context, GLenum target, GLenum pname, GLfloat param) {
    if (insideBeginEnd(context) || !scalarEnvAccepted(context, target, pname, true)) return;
    implTexEnvf(context, target, pname, param);
}
void glTexEnvi_compat_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    if (insideBeginEnd(context) || !scalarEnvAccepted(context, target, pname, false)) return;
    implTexEnvi(context, target, pname, param);
}
void glTexEnvfv_compat_body(GLContext* context, GLenum target, GLenum pname, const GLfloat* params) {
    if (insideBeginEnd(context) || !vectorEnvAccepted(context, target) || !params) return;
    implTexEnvfv(context, target, pname, params);
}
void glTexEnviv_compat_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    if (insideBeginEnd(context) || !vectorEnvAccepted(context, target) || !params) return;
    implTexEnviv(context, target, pname, params);
}

// The scalar forms take the plane names too, as the common drivers do: the
// value is the plane's first coefficient, the others zero.
bool planeName(GLenum pname) { return pname == GL_OBJECT_PLANE || pname == GL_EYE_PLANE; }
void glTexGend_compat_body(GLContext* context, GLenum coord, GLenum pname, GLdouble param) {
    if (insideBeginEnd(context)) return;
    const GLdouble plane[4] = {param, 0, 0, 0};
    if (planeName(pname)) return implTexGendv(context, coord, pname, plane);
    if (scalarGenAccepted(context, pname)) implTexGend(context, coord, pname, param);
}
void glTexGenf_compat_body(GLContext* context, GLenum coord, GLenum pname, GLfloat param) {
    if (insideBeginEnd(context)) return;
    const GLfloat plane[4] = {param, 0, 0, 0};
    if (planeName(pname)) return implTexGenfv(context, coord, pname, plane);
    if (scalarGenAccepted(context, pname)) implTexGenf(context, coord, pname, param);
}
void glTexGeni_compat_body(GLContext* context, GLenum coord, GLenum pname, GLint param) {
    if (insideBeginEnd(context)) return;
    const GLint plane[4] = {param, 0, 0, 0};
    if (planeName(pname)) return implTexGeniv(context, coord, pname, plane);
    if (scalarGenAccepted(context, pname)) implTexGeni(context, coord, pname, param);
}
void glTexGendv_compat_body(GLContext* context, GLenum coord, GLenum pname, const GLdouble* params) {
    if (insideBeginEnd(context) || !params) return;
    implTexGendv(context, coord, pname, params);
}
void glTexGenfv_compat_body(GLContext* context, GLenum coord, GLenum pname, const GLfloat* params) {
    if (insideBeginEnd(context) || !params) return;
    implTexGenfv(context, coord, pname, params);
}
void glTexGeniv_compat_body(GLContext* context, GLenum coord, GLenum pname, const GLint* params) {
    if (insideBeginEnd(context) || !params) return;
    implTexGeniv(context, coord, pname, params);
}

void glGetTexEnvfv_compat_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    if (insideBeginEnd(context) || !params) return;
    implGetTexEnvfv(context, target, pname, params);
}

// The float state truncated toward zero: an environment colour of 0.5
// reads back as 0.
void glGetTexEnviv_compat_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    if (insideBeginEnd(context)) return;
    float values[4] = {};
    getTexEnv(context, target, pname, values);
    const uint32_t count = envIntegerCount(target, pname);
    if (count == 0) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (!params) return;
    for (uint32_t i = 0; i < count; ++i) params[i] = GLint(values[i]);
}

void glGetTexGendv_compat_body(GLContext* context, GLenum coord, GLenum pname, GLdouble* params) {
    if (insideBeginEnd(context) || !params) return;
    implGetTexGendv(context, coord, pname, params);
}
void glGetTexGenfv_compat_body(GLContext* context, GLenum coord, GLenum pname, GLfloat* params) {
    if (insideBeginEnd(context) || !params) return;
    implGetTexGenfv(context, coord, pname, params);
}
void glGetTexGeniv_compat_body(GLContext* context, GLenum coord, GLenum pname, GLint* params) {
    if (insideBeginEnd(context) || !params) return;
    implGetTexGeniv(context, coord, pname, params);
}

void glPrioritizeTextures_compat_body(GLContext* context, GLsizei n, const GLuint* textures,
                                      const GLfloat* priorities) {
    if (insideBeginEnd(context)) return;
    compatFlushPendingVertices(context);
    implPrioritizeTextures(context, n, textures, priorities);
}

// Every entry is written, also when all are resident; a name 0 or without
// a texture (while checking) stops the command with GL_INVALID_VALUE, the
// entries before it written.
GLboolean glAreTexturesResident_compat_body(GLContext* context, GLsizei n, const GLuint* textures,
                                            GLboolean* residences) {
    if (insideBeginEnd(context)) return GL_FALSE;
    if (n <= 0) return GL_TRUE;
    if (!textures || !residences) return GL_FALSE;
    GLboolean result = GL_TRUE;
    const bool checks = entryChecks(context);
    for (GLsizei i = 0; i < n; ++i) {
        if (textures[i] == 0 && checks) return refuse(context, kGLInvalidValue), GL_FALSE;
        TextureObject* texture = textures[i] ? implIsTexture(context, textures[i]) : nullptr;
        if (!texture) {
            // Unchecked, an unknown name counts as not resident.
            if (checks) return refuse(context, kGLInvalidValue), GL_FALSE;
            residences[i] = GL_FALSE;
            result = GL_FALSE;
            continue;
        }
        const bool resident =
            context->hooks.IsTextureResident && context->hooks.IsTextureResident(context, texture) != 0;
        residences[i] = resident ? GL_TRUE : GL_FALSE;
        if (!resident) result = GL_FALSE;
    }
    return result;
}
