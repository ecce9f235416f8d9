// Sampler objects and image units. The sampler-parameter entries check the
// parameter name against their own table (the implementation checks the
// value); binding a sampler or an image texture refuses a name never
// generated whatever the gate. The multi-bind entries report a failing unit
// and go on with the next.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cstdint>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/core/texture_entries_core.h"
#include "gl/context/image_units.h"
#include "gl/objects/sampler_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/image_units.h"

namespace {

// The parameter names a sampler takes; the border colour only through the
// vector forms.
bool samplerParameterName(GLenum pname, bool isVector) {
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_MIN_LOD:
    case GL_TEXTURE_MAX_LOD:
    case GL_TEXTURE_LOD_BIAS:
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
    case GL_TEXTURE_COMPARE_MODE:
    case GL_TEXTURE_COMPARE_FUNC:
    // GL_EXT_texture_sRGB_decode names its parameter for sampler objects too.
    case GL_TEXTURE_SRGB_DECODE_EXT: return true;
    case GL_TEXTURE_BORDER_COLOR: return isVector;
    default: return false;
    }
}

bool samplerGenerated(GLContext* context, GLuint sampler) {
    return nameGeneratedIn(context, context->names.samplers, sampler);
}

// The checks of every sampler-parameter setter: the name of the parameter,
// then the sampler's name.
bool samplerParameterRefused(GLContext* context, GLuint sampler, GLenum pname, bool isVector) {
    if (!entryChecks(context)) return false;
    if (!samplerParameterName(pname, isVector)) return refuse(context, kGLInvalidEnum), true;
    if (!samplerGenerated(context, sampler)) return refuse(context, kGLInvalidOperation), true;
    return false;
}

// The rule of the three multi-bind entries: first + count past the units
// binds nothing. The sum is taken in 64 bits: a first near 2^32 would wrap
// the 32-bit sum and pass units outside the records.
bool multiBindRangeRefused(GLContext* context, GLuint first, GLsizei count, uint32_t units) {
    if (uint64_t(first) + uint64_t(uint32_t(count)) <= units) return false;
    if (entryChecks(context)) refuse(context, kGLInvalidOperation);
    return true;
}

}  // namespace

// ---- Samplers -------------------------------------------------------------------

void glGenSamplers_core_body(GLContext* context, GLsizei n, GLuint* samplers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implGenSamplers(context, n, samplers);
}

void glCreateSamplers_core_body(GLContext* context, GLsizei n, GLuint* samplers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implCreateSamplers(context, n, samplers);
}

void glDeleteSamplers_core_body(GLContext* context, GLsizei n, const GLuint* samplers) {
    implDeleteSamplers(context, n, samplers);
}

GLboolean glIsSampler_core_body(GLContext* context, GLuint sampler) {
    return implIsSampler(context, sampler) ? GL_TRUE : GL_FALSE;
}

void glBindSampler_core_body(GLContext* context, GLuint unit, GLuint sampler) {
    if (!samplerGenerated(context, sampler)) return refuse(context, kGLInvalidOperation);
    if (entryChecks(context) && unit >= context->limits.maxCombinedTextureImageUnits)
        return refuse(context, kGLInvalidValue);
    implBindSampler(context, unit, sampler);
}

void glBindSamplers_core_body(GLContext* context, GLuint first, GLsizei count, const GLuint* samplers) {
    if (multiBindRangeRefused(context, first, count, context->limits.maxCombinedTextureImageUnits) || count < 1) return;
    const bool checks = entryChecks(context);
    for (GLsizei i = 0; i < count; ++i) {
        const GLuint name = samplers ? samplers[i] : 0;
        if (checks && name != 0 && !samplerGenerated(context, name)) {
            refuse(context, kGLInvalidOperation);
            continue;
        }
        bindSamplers(context, first + uint32_t(i), name);
    }
}

void glSamplerParameteri_core_body(GLContext* context, GLuint sampler, GLenum pname, GLint param) {
    if (samplerParameterRefused(context, sampler, pname, false)) return;
    implSamplerParameteri(context, sampler, pname, param);
}

void glSamplerParameterf_core_body(GLContext* context, GLuint sampler, GLenum pname, GLfloat param) {
    if (samplerParameterRefused(context, sampler, pname, false)) return;
    implSamplerParameterf(context, sampler, pname, param);
}

void glSamplerParameteriv_core_body(GLContext* context, GLuint sampler, GLenum pname, const GLint* params) {
    if (samplerParameterRefused(context, sampler, pname, true)) return;
    implSamplerParameteriv(context, sampler, pname, params);
}

void glSamplerParameterfv_core_body(GLContext* context, GLuint sampler, GLenum pname, const GLfloat* params) {
    if (samplerParameterRefused(context, sampler, pname, true)) return;
    implSamplerParameterfv(context, sampler, pname, params);
}

void glSamplerParameterIiv_core_body(GLContext* context, GLuint sampler, GLenum pname, const GLint* params) {
    if (samplerParameterRefused(context, sampler, pname, true)) return;
    implSamplerParameterIiv(context, sampler, pname, params);
}

void glSamplerParameterIuiv_core_body(GLContext* context, GLuint sampler, GLenum pname, const GLuint* params) {
    if (samplerParameterRefused(context, sampler, pname, true)) return;
    implSamplerParameterIuiv(context, sampler, pname, params);
}

void glGetSamplerParameterfv_core_body(GLContext* context, GLuint sampler, GLenum pname, GLfloat* params) {
    if (!params) return;
    float values[4] = {};
    const uint32_t count = getSamplerParameter(context, sampler, pname, values, GL_FLOAT);
    for (uint32_t i = 0; i < count && i < 4; ++i) params[i] = values[i];
}

void glGetSamplerParameteriv_core_body(GLContext* context, GLuint sampler, GLenum pname, GLint* params) {
    float values[4] = {};
    if (params && getSamplerParameter(context, sampler, pname, values, GL_FLOAT) != 0)
        storeSamplerParameterAsInt(context, pname, params, values);
}

void glGetSamplerParameterIiv_core_body(GLContext* context, GLuint sampler, GLenum pname, GLint* params) {
    float values[4] = {};
    if (params && getSamplerParameter(context, sampler, pname, values, GL_INT) != 0)
        storeSamplerParameterAsIntI(context, pname, params, values);
}

void glGetSamplerParameterIuiv_core_body(GLContext* context, GLuint sampler, GLenum pname, GLuint* params) {
    float values[4] = {};
    if (params && getSamplerParameter(context, sampler, pname, values, GL_UNSIGNED_INT) != 0)
        storeSamplerParameterAsUintI(context, pname, params, values);
}

// ---- Image units ----------------------------------------------------------------

void glBindImageTexture_core_body(GLContext* context, GLuint unit, GLuint texture, GLint level, GLboolean layered,
                                  GLint layer, GLenum access, GLenum format) {
    if (!nameGeneratedIn(context, context->names.textures, texture)) return refuse(context, kGLInvalidValue);
    if (entryChecks(context) && !validateBindImageTexture(context, unit, level, layered, layer, access, format)) return;
    implBindImageTexture(context, unit, texture, level, layered, layer, access, format);
}

// Every texture is bound layered, level 0, read and write, in the format of
// its first image; a texture whose first image is empty or in a format
// images cannot take is refused for its unit.
void glBindImageTextures_core_body(GLContext* context, GLuint first, GLsizei count, const GLuint* textures) {
    const uint32_t units =
        context->limits.maxImageUnits < kImageUnitCount ? context->limits.maxImageUnits : kImageUnitCount;
    if (multiBindRangeRefused(context, first, count, units) || count < 1) return;
    const bool checks = entryChecks(context);
    for (GLsizei i = 0; i < count; ++i) {
        ImageUnitBinding* record = &context->imageUnits[first + uint32_t(i)];
        const GLuint name = textures ? textures[i] : 0;
        if (name == 0) {
            bindImageUnit(context, record, 0, 0, 0, 0, GL_READ_ONLY, GL_R8);
            continue;
        }
        TextureObject* texture = namedTextureOf(context, name);
        const TextureImage* image = texture ? textureViewImage(texture, 0, 0) : nullptr;
        const bool usable = image && isImageFormat(image->internalFormat) && image->width != 0 && image->height != 0 &&
                            image->depth != 0;
        if (!usable) {
            if (checks) refuse(context, kGLInvalidOperation);
            // Unchecked, a name without a texture binds nothing.
            if (checks || !image) continue;
        }
        bindImageUnit(context, record, name, 0, 1, 0, GL_READ_WRITE, image->internalFormat);
    }
}
