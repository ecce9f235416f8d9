// Core-profile entries that attach images to framebuffers, ask for
// completeness and set or read framebuffer and attachment parameters. The
// target forms work on the framebuffer of the target's binding, which must
// be a framebuffer object for an attachment; the named forms look their
// framebuffer up last, after the attachment and image checks. Unchecked, a
// named form whose name has no object does nothing.
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_queries.h"
#include "gl/context/pending_values.h"

namespace {

bool isColorAttachmentUpTo(GLenum attachment, uint32_t count) {
    return attachment >= GL_COLOR_ATTACHMENT0 && attachment < GL_COLOR_ATTACHMENT0 + count;
}

bool attachmentPoint(GLenum attachment) {
    return isColorAttachmentUpTo(attachment, kFramebufferColorAttachments) || attachment == GL_DEPTH_ATTACHMENT ||
           attachment == GL_STENCIL_ATTACHMENT || attachment == GL_DEPTH_STENCIL_ATTACHMENT;
}

// The framebuffer of a target's binding for an attachment, or the error.
uint32_t attachmentTargetError(GLContext* context, GLenum target, GLenum attachment) {
    void** binding = framebufferBindingOf(context, target);
    if (!binding) return kGLInvalidEnum;
    if (isWindowFramebuffer(static_cast<FramebufferObject*>(*binding))) return kGLInvalidOperation;
    if (isColorAttachmentUpTo(attachment, 16) && !attachmentPoint(attachment)) return kGLInvalidOperation;
    return attachmentPoint(attachment) ? 0u : uint32_t(kGLInvalidEnum);
}

uint32_t namedAttachmentError(GLenum attachment) {
    if (attachmentPoint(attachment)) return 0;
    return isColorAttachmentUpTo(attachment, 32) ? kGLInvalidOperation : kGLInvalidEnum;
}

bool levelOutside(const GLContext* context, GLint level) {
    return level < 0 || level >= GLint(context->limits.maxTextureLevels);
}

GLenum targetIndexOf(const TextureObject* texture) { return texture ? texture->targetIndex : kTextureInvalid; }

bool isCubeFace(GLenum target) {
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// The texture kinds glFramebufferTextureLayer and its named form attach a
// layer of.
bool layeredKind(TextureTargetIndex index) {
    return index == kTexture3D || index == kTexture1DArray || index == kTexture2DArray ||
           index == kTexture2DMultisampleArray || index == kTextureCubeMapArray;
}

// GL 4.5 attaches a face of a cube map as its layer (0 to 5).
bool cubeLayers(const GLContext* context, TextureTargetIndex index) {
    return index == kTextureCubeMap &&
           (context->reportedMajor > 4 || (context->reportedMajor == 4 && context->reportedMinor >= 5));
}

// Whether glNamedFramebufferTexture attaches every layer of the texture.
bool attachesAllLayers(TextureTargetIndex index) { return layeredKind(index) || index == kTextureCubeMap; }

// The texture checks of glFramebufferTexture2D by textarget.
uint32_t texture2DError(const GLContext* context, GLenum textarget, const TextureObject* texture, GLint level) {
    if (!texture) return kGLInvalidOperation;
    TextureTargetIndex wanted = kTextureInvalid;
    bool levelZeroOnly = false;
    if (textarget == GL_TEXTURE_2D) {
        wanted = kTexture2D;
    } else if (isCubeFace(textarget)) {
        wanted = kTextureCubeMap;
    } else if (textarget == GL_TEXTURE_RECTANGLE) {
        wanted = kTextureRectangle;
        levelZeroOnly = true;
    } else if (textarget == GL_TEXTURE_2D_MULTISAMPLE) {
        wanted = kTexture2DMultisample;
        levelZeroOnly = true;
    } else {
        return kGLInvalidEnum;
    }
    if (texture->targetIndex != wanted) return kGLInvalidOperation;
    if (levelZeroOnly ? level != 0 : levelOutside(context, level)) return kGLInvalidValue;
    return 0;
}

// The pnames glGetFramebufferParameteriv answers: 0, or the error for the
// kind of framebuffer.
uint32_t parameterQueryError(GLenum pname, bool window) {
    switch (pname) {
    case GL_DOUBLEBUFFER:
    case GL_STEREO:
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES:
    case GL_IMPLEMENTATION_COLOR_READ_TYPE:
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT: return 0;
    case GL_FRAMEBUFFER_DEFAULT_WIDTH:
    case GL_FRAMEBUFFER_DEFAULT_HEIGHT:
    case GL_FRAMEBUFFER_DEFAULT_LAYERS:
    case GL_FRAMEBUFFER_DEFAULT_SAMPLES:
    case GL_FRAMEBUFFER_DEFAULT_FIXED_SAMPLE_LOCATIONS: return window ? uint32_t(kGLInvalidOperation) : 0u;
    default: return kGLInvalidEnum;
    }
}

}  // namespace

void glFramebufferTexture1D_core_body(GLContext* context, GLenum target, GLenum attachment, GLenum textarget,
                                      GLuint texture, GLint level) {
    TextureObject* object = namedTextureOf(context, texture);
    if (entryChecks(context)) {
        if (const uint32_t error = attachmentTargetError(context, target, attachment)) return refuse(context, error);
        if (texture != 0) {
            if (textarget != GL_TEXTURE_1D) return refuse(context, kGLInvalidEnum);
            if (targetIndexOf(object) != kTexture1D) return refuse(context, kGLInvalidOperation);
            if (levelOutside(context, level)) return refuse(context, kGLInvalidValue);
        }
    }
    implFramebufferTexture1D(context, target, attachment, textarget, texture, level, object);
}

void glFramebufferTexture2D_core_body(GLContext* context, GLenum target, GLenum attachment, GLenum textarget,
                                      GLuint texture, GLint level) {
    TextureObject* object = namedTextureOf(context, texture);
    if (entryChecks(context)) {
        if (const uint32_t error = attachmentTargetError(context, target, attachment)) return refuse(context, error);
        if (texture != 0)
            if (const uint32_t error = texture2DError(context, textarget, object, level)) return refuse(context, error);
    }
    const uint32_t face = isCubeFace(textarget) ? textarget - GL_TEXTURE_CUBE_MAP_POSITIVE_X : 0;
    implFramebufferTexture2D(context, target, attachment, textarget, texture, level, object, face);
}

void glFramebufferTexture3D_core_body(GLContext* context, GLenum target, GLenum attachment, GLenum textarget,
                                      GLuint texture, GLint level, GLint zoffset) {
    TextureObject* object = namedTextureOf(context, texture);
    if (entryChecks(context)) {
        if (const uint32_t error = attachmentTargetError(context, target, attachment)) return refuse(context, error);
        if (texture != 0) {
            if (textarget != GL_TEXTURE_3D) return refuse(context, kGLInvalidEnum);
            if (targetIndexOf(object) != kTexture3D) return refuse(context, kGLInvalidOperation);
            // A negative slice would name no layer of the texture.
            if (levelOutside(context, level) || zoffset < 0 || zoffset > GLint(context->limits.maxTextureSize))
                return refuse(context, kGLInvalidValue);
        }
    }
    implFramebufferTexture3D(context, target, attachment, textarget, texture, level, zoffset, object);
}

void glFramebufferTextureLayer_core_body(GLContext* context, GLenum target, GLenum attachment, GLuint texture,
                                         GLint level, GLint layer) {
    TextureObject* object = namedTextureOf(context, texture);
    if (entryChecks(context)) {
        if (const uint32_t error = attachmentTargetError(context, target, attachment)) return refuse(context, error);
        if (texture != 0) {
            if (!object) return refuse(context, kGLInvalidOperation);
            if (layer < 0 || levelOutside(context, level)) return refuse(context, kGLInvalidValue);
            if (cubeLayers(context, object->targetIndex)) {
                if (layer > 5) return refuse(context, kGLInvalidValue);
            } else if (!layeredKind(object->targetIndex)) {
                return refuse(context, kGLInvalidOperation);
            }
            if (object->targetIndex == kTexture2DMultisampleArray && level != 0)
                return refuse(context, kGLInvalidValue);
        }
    }
    implFramebufferTextureLayer(context, target, attachment, texture, level, layer, object);
}

void glFramebufferTexture_core_body(GLContext* context, GLenum target, GLenum attachment, GLuint texture, GLint level) {
    TextureObject* object = namedTextureOf(context, texture);
    if (entryChecks(context)) {
        if (const uint32_t error = attachmentTargetError(context, target, attachment)) return refuse(context, error);
        if (texture != 0) {
            if (!object || levelOutside(context, level) ||
                (object->params.immutable && level > object->params.immutableLevels))
                return refuse(context, kGLInvalidValue);
            if (object->targetIndex == kTextureBuffer) return refuse(context, kGLInvalidOperation);
        }
    }
    implFramebufferTexture(context, target, attachment, texture, level, object, framebufferAttachmentIndex(attachment));
}

void glFramebufferTextureFace_core_body(GLContext* context, GLenum target, GLenum attachment, GLuint texture,
                                        GLint level, GLenum face) {
    TextureObject* object = namedTextureOf(context, texture);
    if (entryChecks(context)) {
        if (const uint32_t error = attachmentTargetError(context, target, attachment)) return refuse(context, error);
        if (texture != 0) {
            if (!object) return refuse(context, kGLInvalidOperation);
            if (!isCubeFace(face)) return refuse(context, kGLInvalidEnum);
            if (object->targetIndex != kTextureCubeMap) return refuse(context, kGLInvalidOperation);
            if (levelOutside(context, level)) return refuse(context, kGLInvalidValue);
        }
    }
    implFramebufferTextureFace(context, target, attachment, texture, level, face - GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                               object);
}

void glFramebufferRenderbuffer_core_body(GLContext* context, GLenum target, GLenum attachment,
                                         GLenum renderbuffertarget, GLuint renderbuffer) {
    RenderbufferObject* object = namedRenderbufferOf(context, renderbuffer);
    if (entryChecks(context)) {
        if (const uint32_t error = attachmentTargetError(context, target, attachment)) return refuse(context, error);
        if (renderbuffer != 0) {
            if (!object) return refuse(context, kGLInvalidOperation);
            if (renderbuffertarget != GL_RENDERBUFFER) return refuse(context, kGLInvalidEnum);
        }
    }
    implFramebufferRenderbuffer(context, target, attachment, renderbuffertarget, renderbuffer, object);
}

void glNamedFramebufferRenderbuffer_core_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                              GLenum renderbuffertarget, GLuint renderbuffer) {
    RenderbufferObject* object = namedRenderbufferOf(context, renderbuffer);
    FramebufferObject* record = namedFramebufferOf(context, framebuffer);
    if (entryChecks(context)) {
        if (const uint32_t error = namedAttachmentError(attachment)) return refuse(context, error);
        if (renderbuffer != 0) {
            if (!object) return refuse(context, kGLInvalidOperation);
            if (renderbuffertarget != GL_RENDERBUFFER) return refuse(context, kGLInvalidEnum);
        }
        if (!record) return refuse(context, kGLInvalidOperation);
    }
    if (!record) return;
    implNamedFramebufferRenderbuffer(context, framebuffer, attachment, renderbuffertarget, renderbuffer, record,
                                     object);
}

void glNamedFramebufferTexture_core_body(GLContext* context, GLuint framebuffer, GLenum attachment, GLuint texture,
                                         GLint level) {
    TextureObject* object = namedTextureOf(context, texture);
    FramebufferObject* record = namedFramebufferOf(context, framebuffer);
    if (entryChecks(context)) {
        if (const uint32_t error = namedAttachmentError(attachment)) return refuse(context, error);
        if (texture != 0) {
            if (!object || levelOutside(context, level)) return refuse(context, kGLInvalidValue);
            if (object->targetIndex == kTextureBuffer) return refuse(context, kGLInvalidOperation);
        }
        if (!record) return refuse(context, kGLInvalidOperation);
    }
    if (!record) return;
    flushPendingVertices(context);
    // Unchecked, a texture name without an object attaches one layer.
    const bool layered = object && attachesAllLayers(object->targetIndex);
    implNamedFramebufferTexture(context, framebuffer, attachment, texture, level, layered, object, record);
}

void glNamedFramebufferTextureLayer_core_body(GLContext* context, GLuint framebuffer, GLenum attachment, GLuint texture,
                                              GLint level, GLint layer) {
    TextureObject* object = namedTextureOf(context, texture);
    FramebufferObject* record = namedFramebufferOf(context, framebuffer);
    if (entryChecks(context)) {
        if (const uint32_t error = namedAttachmentError(attachment)) return refuse(context, error);
        if (texture != 0) {
            if (!object) return refuse(context, kGLInvalidOperation);
            if (layer < 0 || levelOutside(context, level)) return refuse(context, kGLInvalidValue);
            const TextureTargetIndex index = object->targetIndex;
            if (index == kTexture3D) {
                if (layer >= GLint(context->limits.max3DTextureSize)) return refuse(context, kGLInvalidValue);
            } else if (cubeLayers(context, index)) {
                if (layer > 5) return refuse(context, kGLInvalidValue);
            } else if (layeredKind(index)) {
                if (layer >= GLint(context->limits.maxArrayTextureLayers)) return refuse(context, kGLInvalidValue);
                if (index == kTexture2DMultisampleArray && level != 0) return refuse(context, kGLInvalidValue);
            } else {
                return refuse(context, kGLInvalidOperation);
            }
        }
        if (!record) return refuse(context, kGLInvalidOperation);
    }
    if (!record) return;
    // Unchecked, a texture name without an object attaches array layer 0.
    const TextureTargetIndex index = targetIndexOf(object);
    const GLint arrayLayer = layeredKind(index) && index != kTexture3D ? layer : 0;
    const GLint slice = index == kTexture3D ? layer : 0;
    implNamedFramebufferTextureLayer(context, framebuffer, attachment, texture, level, layer, object, record,
                                     arrayLayer, slice);
}

GLenum glCheckFramebufferStatus_core_body(GLContext* context, GLenum target) {
    if (!framebufferBindingOf(context, target)) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return 0;
    }
    return implCheckFramebufferStatus(context, target, boundFramebufferOf(context, target));
}

GLenum glCheckNamedFramebufferStatus_core_body(GLContext* context, GLuint framebuffer, GLenum target) {
    FramebufferObject* record = namedFramebufferOf(context, framebuffer);
    if (!record) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return 0;
    }
    return implCheckFramebufferStatus(context, target, record);
}

uint32_t framebufferParameterError(const GLContext* context, GLenum pname, GLint param) {
    const GLLimits& l = context->limits;
    uint32_t limit = 0;
    switch (pname) {
    case GL_FRAMEBUFFER_DEFAULT_WIDTH: limit = l.maxFramebufferWidth; break;
    case GL_FRAMEBUFFER_DEFAULT_HEIGHT: limit = l.maxFramebufferHeight; break;
    case GL_FRAMEBUFFER_DEFAULT_LAYERS: limit = l.maxFramebufferLayers; break;
    case GL_FRAMEBUFFER_DEFAULT_SAMPLES: limit = l.maxFramebufferSamples; break;
    case GL_FRAMEBUFFER_DEFAULT_FIXED_SAMPLE_LOCATIONS: return 0;
    default: return kGLInvalidEnum;
    }
    return param < 0 || param > int32_t(limit) ? uint32_t(kGLInvalidValue) : 0u;
}

void glFramebufferParameteri_core_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    FramebufferObject* record = boundFramebufferOf(context, target);
    if (entryChecks(context)) {
        if (!framebufferBindingOf(context, target)) return refuse(context, kGLInvalidEnum);
        if (const uint32_t error = framebufferParameterError(context, pname, param)) return refuse(context, error);
        if (isWindowFramebuffer(record)) return refuse(context, kGLInvalidOperation);
    }
    if (!record) return;
    implFramebufferParameteri(context, target, pname, param, record);
}

void glNamedFramebufferParameteri_core_body(GLContext* context, GLuint framebuffer, GLenum pname, GLint param) {
    FramebufferObject* record = namedFramebufferOf(context, framebuffer);
    if (entryChecks(context)) {
        if (const uint32_t error = framebufferParameterError(context, pname, param)) return refuse(context, error);
        if (!record) return refuse(context, kGLInvalidOperation);
    }
    if (!record) return;
    implNamedFramebufferParameteri(context, framebuffer, pname, param, record);
}

void glGetFramebufferParameteriv_core_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    FramebufferObject* record = boundFramebufferOf(context, target);
    if (entryChecks(context)) {
        if (!framebufferBindingOf(context, target)) return refuse(context, kGLInvalidEnum);
        if (const uint32_t error = parameterQueryError(pname, isWindowFramebuffer(record)))
            return refuse(context, error);
    }
    if (!record || !params) return;
    getFramebufferParameter(context, record, pname, params);
}

void glGetNamedFramebufferParameteriv_core_body(GLContext* context, GLuint framebuffer, GLenum pname, GLint* params) {
    FramebufferObject* record = framebuffer ? namedFramebufferOf(context, framebuffer) : windowFramebufferOf(context);
    if (entryChecks(context)) {
        if (const uint32_t error = parameterQueryError(pname, framebuffer == 0)) return refuse(context, error);
        if (!record) return refuse(context, kGLInvalidOperation);
    }
    if (!record || !params) return;
    getFramebufferParameter(context, record, pname, params);
}

void glGetFramebufferAttachmentParameteriv_core_body(GLContext* context, GLenum target, GLenum attachment, GLenum pname,
                                                     GLint* params) {
    if (!framebufferBindingOf(context, target)) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (!params) return;
    FramebufferObject* record = boundFramebufferOf(context, target);
    if (isWindowFramebuffer(record))
        getDefaultFramebufferAttachmentParameter(context, target, attachment, pname, params);
    else
        getFramebufferAttachmentParameter(context, record, attachment, pname, params);
}

void glGetNamedFramebufferAttachmentParameteriv_core_body(GLContext* context, GLuint framebuffer, GLenum attachment,
                                                          GLenum pname, GLint* params) {
    if (framebuffer == 0) {
        if (params) getDefaultFramebufferAttachmentParameter(context, GL_DRAW_FRAMEBUFFER, attachment, pname, params);
        return;
    }
    FramebufferObject* record = namedFramebufferOf(context, framebuffer);
    if (!record) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    if (params) getFramebufferAttachmentParameter(context, record, attachment, pname, params);
}
