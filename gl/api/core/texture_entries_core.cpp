// Texture names, binding and units, the texture and level parameters and
// mipmap generation. A parameter or query entry works on the texture the
// active unit holds for its target; a target that names no texture kind is
// refused while checking and, unchecked, does nothing.
#include "gl/api/core/texture_entries_core.h"

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cstdint>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/texture_image_targets.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"

namespace {

constexpr GLenum kTextureExternalOes = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES

// The targets whose parameters can be asked for (external images only
// where the form takes them).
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
// checking) for a target the query does not take. Unchecked, the integer
// forms read the external binding too.
TextureObject* queriedTexture(GLContext* context, GLenum target, bool external) {
    const bool checks = entryChecks(context);
    if (!parameterTarget(target, external || (!checks && target == kTextureExternalOes))) {
        if (checks) refuse(context, kGLInvalidEnum);
        return nullptr;
    }
    return activeUnitTexture(context, textureTargetToIndex(target));
}

bool compatibilityExtension(const GLContext* context) { return extIsEnabled(context, "GL_ARB_compatibility") != 0; }

// The checks every glTexParameter* entry makes: the legacy parameter names
// only while the compatibility extension is on and never in a core-profile
// context (the process-wide flag is on there too, but the core profile has
// no such parameters and applications probe for the error), then the name
// and target rules of validateTexParameter.
bool texParameterRefused(GLContext* context, GLenum target, GLenum pname, bool isVector) {
    if (!entryChecks(context)) return false;
    if ((pname == GL_TEXTURE_PRIORITY || pname == GL_GENERATE_MIPMAP || pname == GL_DEPTH_TEXTURE_MODE) &&
        (!compatibilityExtension(context) || context->coreProfile))
        return refuse(context, kGLInvalidEnum), true;
    return !validateTexParameter(context, target, pname, isVector);
}

// The parameter setters store into the active unit's texture of the
// target's index; unchecked, a target without one stores nothing.
bool parameterTargetUsable(GLenum target) {
    const TextureTargetIndex index = textureTargetToIndex(target);
    return index < kTextureTargets && !isCubeFaceTarget(target);
}

bool unitInRange(const GLContext* context, GLenum texunit) {
    return texunit >= GL_TEXTURE0 && texunit - GL_TEXTURE0 < context->limits.maxCombinedTextureImageUnits;
}

void lockTextureBindings(GLContext* context) {
    if (context->services.mutexLock) context->services.mutexLock(textureLock());
}
void unlockTextureBindings(GLContext* context) {
    if (context->services.mutexUnlock) context->services.mutexUnlock(textureLock());
}

TextureObject* mipmapTarget(GLContext* context, GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY:
    case GL_TEXTURE_CUBE_MAP_ARRAY: return activeUnitTexture(context, textureTargetToIndex(target));
    default: return nullptr;
    }
}

}  // namespace

// ---- Names, binding and units -------------------------------------------------

void glGenTextures_core_body(GLContext* context, GLsizei n, GLuint* textures) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    if (n > 0 && textures) implGenTextures(context, n, textures);
}

// A negative count deletes nothing (the implementation's rule).
void glDeleteTextures_core_body(GLContext* context, GLsizei n, const GLuint* textures) {
    // A negative count is the caller's error, not a request for nothing.
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implDeleteTextures(context, n, textures);
}

GLboolean glIsTexture_core_body(GLContext* context, GLuint texture) {
    return implIsTexture(context, texture) ? GL_TRUE : GL_FALSE;
}

void glBindTexture_core_body(GLContext* context, GLenum target, GLuint texture) {
    if (entryChecks(context) && texture != 0 && !nameGeneratedIn(context, context->names.textures, texture))
        return refuse(context, kGLInvalidOperation);
    implBindTexture(context, target, texture);
}

// A unit past the combined units is dropped unchecked too: every later
// texture call would index the unit records with it.
void glActiveTexture_core_body(GLContext* context, GLenum texture) {
    if (!unitInRange(context, texture)) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    implActiveTexture(context, texture);
}

// Unchecked, a unit or target outside the records binds nothing.
void glBindMultiTexture_core_body(GLContext* context, GLenum texunit, GLenum target, GLuint texture) {
    const TextureTargetIndex index = textureKindOfTarget(target);
    if (!unitInRange(context, texunit) || index >= kTextureTargets) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    bindMultiTexture(context, texunit, target, texture, index);
}

// Each unit on its own: a failing unit records its error and the next one
// is bound all the same. The active unit is the caller's again afterwards.
void glBindTextures_core_body(GLContext* context, GLuint first, GLsizei count, const GLuint* textures) {
    const bool checks = entryChecks(context);
    const uint32_t units = context->limits.maxCombinedTextureImageUnits;
    // Summed in 64 bits: the 32-bit sum of the rule wraps for a first near
    // 2^32 and would let units past the records through.
    if (uint64_t(first) + uint64_t(uint32_t(count)) > units) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    if (count < 1) return;
    const uint32_t previous = context->state.texture.activeUnit;
    for (GLsizei i = 0; i < count; ++i) {
        const uint32_t unit = first + uint32_t(i);
        const GLuint name = textures ? textures[i] : 0;
        if (checks && name != 0 && !nameGeneratedIn(context, context->names.textures, name)) {
            refuse(context, kGLInvalidOperation);
            continue;
        }
        implActiveTexture(context, GL_TEXTURE0 + unit);
        if (name == 0) {
            for (TextureTargetIndex index = 0; index < kTextureTargets; ++index) {
                lockTextureBindings(context);
                bindTextureToUnit(context, unit, index, 0);
                unlockTextureBindings(context);
            }
            continue;
        }
        TextureObject* texture = namedTextureOf(context, name);
        if (!texture) {
            if (checks) refuse(context, kGLInvalidOperation);
            continue;
        }
        lockTextureBindings(context);
        bindTextureToUnit(context, unit, texture->targetIndex, name);
        unlockTextureBindings(context);
    }
    implActiveTexture(context, GL_TEXTURE0 + previous);
}

void glGenerateMipmap_core_body(GLContext* context, GLenum target) {
    TextureObject* texture = mipmapTarget(context, target);
    const bool checks = entryChecks(context);
    if (!texture) {
        if (checks) refuse(context, kGLInvalidEnum);
        return;
    }
    const bool cube = target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if (checks && ((cube && !textureHasBaseImage(texture)) || !textureBaseMipmappable(texture)))
        return refuse(context, kGLInvalidOperation);
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    generateMipmap(context, texture, 0, texture->params.baseLevel);
}

// ---- Texture parameters ---------------------------------------------------------

// The float scalar form takes the border colour's name too, as the common
// drivers do: the value is its first component, the others zero.
void glTexParameterf_core_body(GLContext* context, GLenum target, GLenum pname, GLfloat param) {
    const bool colour = pname == GL_TEXTURE_BORDER_COLOR;
    if (texParameterRefused(context, target, pname, colour) || !parameterTargetUsable(target)) return;
    const GLfloat border[4] = {param, 0, 0, 0};
    if (colour) return implTexParameterfv(context, target, pname, border);
    implTexParameterf(context, target, pname, param);
}

void glTexParameteri_core_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    if (texParameterRefused(context, target, pname, false) || !parameterTargetUsable(target)) return;
    implTexParameteri(context, target, pname, param);
}

void glTexParameterfv_core_body(GLContext* context, GLenum target, GLenum pname, const GLfloat* params) {
    if (texParameterRefused(context, target, pname, true) || !parameterTargetUsable(target)) return;
    if (params) implTexParameterfv(context, target, pname, params);
}

void glTexParameteriv_core_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    if (texParameterRefused(context, target, pname, true) || !parameterTargetUsable(target)) return;
    if (params) implTexParameteriv(context, target, pname, params);
}

void glTexParameterIiv_core_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    if (texParameterRefused(context, target, pname, true) || !parameterTargetUsable(target)) return;
    if (params) implTexParameterIiv(context, target, pname, params);
}

void glTexParameterIuiv_core_body(GLContext* context, GLenum target, GLenum pname, const GLuint* params) {
    if (texParameterRefused(context, target, pname, true) || !parameterTargetUsable(target)) return;
    if (params) implTexParameterIuiv(context, target, pname, params);
}

// ---- Parameter queries ----------------------------------------------------------

void glGetTexParameterfv_core_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    TextureObject* texture = queriedTexture(context, target, true);
    double values[4] = {};
    const uint32_t count = texture && params ? getTexParameter(context, texture, pname, values, GL_FLOAT) : 0;
    for (uint32_t i = 0; i < count; ++i) params[i] = GLfloat(values[i]);
}

void glGetTexParameteriv_core_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    TextureObject* texture = queriedTexture(context, target, false);
    if (!texture || !params) return;
    double values[4] = {};
    if (getTexParameter(context, texture, pname, values, GL_FLOAT) != 0)
        storeTexParameterAsInt(context, pname, params, values);
}

void glGetTexParameterIiv_core_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    TextureObject* texture = queriedTexture(context, target, false);
    if (!texture || !params) return;
    double values[4] = {};
    if (getTexParameter(context, texture, pname, values, GL_INT) != 0)
        storeTexParameterAsIntI(context, pname, params, values);
}

void glGetTexParameterIuiv_core_body(GLContext* context, GLenum target, GLenum pname, GLuint* params) {
    TextureObject* texture = queriedTexture(context, target, false);
    if (!texture || !params) return;
    double values[4] = {};
    if (getTexParameter(context, texture, pname, values, GL_UNSIGNED_INT) != 0)
        storeTexParameterAsUintI(context, pname, params, values);
}

// The level queries answer integers; the float form stores the integer.
void glGetTexLevelParameterfv_core_body(GLContext* context, GLenum target, GLint level, GLenum pname, GLfloat* params) {
    uint32_t face = 0;
    TextureObject* texture = levelParameterTexture(context, target, &face);
    if (!texture) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (!params) return;
    // A refused query writes nothing, and leaves the caller's value as it was.
    constexpr int32_t kNotWritten = INT32_MIN;
    int32_t value = kNotWritten;
    getTexLevelParameter(context, texture, level, face, pname, &value);
    if (value != kNotWritten) params[0] = GLfloat(value);
}

void glGetTexLevelParameteriv_core_body(GLContext* context, GLenum target, GLint level, GLenum pname, GLint* params) {
    if (params) implGetTexLevelParameteriv(context, target, level, pname, params);
}
