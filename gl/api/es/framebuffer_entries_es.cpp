#include "gl/api/es/framebuffer_entries_es.h"

#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/state_query_entries.h"
#include "gl/dispatch/unsupported_targets.h"
#include "gl/context/name_table.h"
#include "gl/context/gl_device.h"
#include "gl/context/make_current.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/framebuffer_queries.h"
#include "gl/objects/renderbuffer_storage.h"
#include "gl/state/draw_read_buffers.h"
#include "gl/context/room_hooks.h"
#include "gl/objects/unsupported_targets.h"

namespace {

FormatIndex deviceFormatOf(const GLContext* context, FormatIndex requested) {
    const GLDevice* device = context->services.device;
    return device && device->callbacks.mapFormatIndex ? device->callbacks.mapFormatIndex(requested) : requested;
}

bool esAttachment(GLenum attachment) {
    return (attachment >= GL_COLOR_ATTACHMENT0 && attachment <= GL_COLOR_ATTACHMENT7) ||
           attachment == GL_DEPTH_ATTACHMENT || attachment == GL_STENCIL_ATTACHMENT ||
           attachment == GL_DEPTH_STENCIL_ATTACHMENT;
}

// The checks of glFramebufferTexture3D on a non-zero texture; 0 or the
// error. A negative slice is refused too: it would name a layer past any
// texture's last.
uint32_t texture3DError(const GLContext* context, GLenum textarget, const TextureObject* texture, GLint level,
                        GLint zoffset) {
    if (textarget != GL_TEXTURE_3D || !texture || texture->targetIndex != kTexture3D) return kGLInvalidOperation;
    const GLLimits& l = context->limits;
    if (level < 0 || int64_t(level) >= int64_t(l.max3DTextureLevels) || zoffset < 0 ||
        int64_t(zoffset) > int64_t(l.max3DTextureSize))
        return kGLInvalidValue;
    return 0;
}

}  // namespace

void glBindFramebuffer_es2_body(GLContext* context, GLenum target, GLuint framebuffer) {
    if (!framebufferBindingOf(context, target)) {
        // Unchecked, an unknown target binds nothing.
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    implBindFramebuffer(context, target, framebuffer);
}

void glBindRenderbuffer_es2_body(GLContext* context, GLenum target, GLuint renderbuffer) {
    if (entryChecks(context) && target != GL_RENDERBUFFER) return refuse(context, kGLInvalidEnum);
    implBindRenderbuffer(context, target, renderbuffer);
}

void glDeleteFramebuffers_es2_body(GLContext* context, GLsizei n, const GLuint* framebuffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implDeleteFramebuffers(context, n, framebuffers);
}

void glDeleteRenderbuffers_es2_body(GLContext* context, GLsizei n, const GLuint* renderbuffers) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    implDeleteRenderbuffers(context, n, renderbuffers);
}

// The storage checks are GL ES's own and hold whatever the gate.
void glRenderbufferStorage_es2_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                    GLsizei height) {
    uint8_t sized = 0;
    const FormatIndex format = formatIndexFromFormatType(internalformat, 0, &sized);
    if (!validateRenderbufferFormat(context, target, 0, internalformat, format, sized != 0, width, height)) return;
    renderbufferStorage(context, target, 0, 0, internalformat, format, deviceFormatOf(context, format), width, height);
}

void glFramebufferTexture3D_es2_body(GLContext* context, GLenum target, GLenum attachment, GLenum textarget,
                                     GLuint texture, GLint level, GLint zoffset) {
    TextureObject* object = texture ? namedTextureOf(context, texture) : nullptr;
    if (entryChecks(context)) {
        const FramebufferObject* framebuffer = boundFramebufferOf(context, target);
        if (!framebufferBindingOf(context, target)) return refuse(context, kGLInvalidEnum);
        if (isWindowFramebuffer(framebuffer) ||
            (attachment >= GL_COLOR_ATTACHMENT8 && attachment <= GL_COLOR_ATTACHMENT15))
            return refuse(context, kGLInvalidOperation);
        if (!esAttachment(attachment)) return refuse(context, kGLInvalidEnum);
        if (texture)
            if (const uint32_t error = texture3DError(context, textarget, object, level, zoffset))
                return refuse(context, error);
    }
    implFramebufferTexture3D(context, target, attachment, textarget, texture, level, zoffset, object);
}

// ---- GL ES 3.x -------------------------------------------------------------------

namespace {

bool colorAttachment(GLenum value, uint32_t count) {
    return value >= GL_COLOR_ATTACHMENT0 && value < GL_COLOR_ATTACHMENT0 + count;
}

// The read-buffer rules that hang on the bound framebuffer; 0 or the error.
// GL_BACK names no buffer of a framebuffer object, and of the window only
// when the context has a drawable.
uint32_t readBufferError(const GLContext* context, GLenum mode, bool checks) {
    const auto* framebuffer = static_cast<const FramebufferObject*>(context->readFramebuffer);
    if (!isWindowFramebuffer(framebuffer)) {
        if (mode == GL_BACK) return kGLInvalidOperation;
        if (checks && colorAttachment(mode, 32) && !colorAttachment(mode, 8)) return kGLInvalidOperation;
        return 0;
    }
    if (colorAttachment(mode, 8)) return kGLInvalidOperation;
    if (mode == GL_BACK && !gRoomHooks.hasDrawDrawable(context)) return kGLInvalidOperation;
    return 0;
}

// The layer a texture kind can attach: 0 or the error.
uint32_t layerError(const GLContext* context, const TextureObject* texture, GLint layer) {
    const GLLimits& l = context->limits;
    switch (texture->targetIndex) {
    case kTexture3D: return int64_t(layer) > int64_t(l.max3DTextureSize) - 1 ? uint32_t(kGLInvalidValue) : 0u;
    case kTexture2DArray:
    case kTexture2DMultisampleArray:
    case kTextureCubeMapArray:
        return int64_t(layer) > int64_t(l.maxArrayTextureLayers) - 1 ? uint32_t(kGLInvalidValue) : 0u;
    default: return kGLInvalidOperation;
    }
}

}  // namespace

void glReadBuffer_es2_body(GLContext* context, GLenum mode) {
    const bool checks = entryChecks(context);
    if (checks && mode != GL_NONE && mode != GL_BACK && !colorAttachment(mode, 32))
        return refuse(context, kGLInvalidEnum);
    if (const uint32_t error = readBufferError(context, mode, checks)) return refuse(context, error);
    implReadBuffer(context, mode);
}

// A format the mapping does not know goes on unchecked as no format, sized.
void glRenderbufferStorageMultisample_es2_body(GLContext* context, GLenum target, GLsizei samples,
                                               GLenum internalformat, GLsizei width, GLsizei height) {
    uint8_t sized = 0;
    const FormatIndex format = formatIndexFromFormatType(internalformat, 0, &sized);
    if (format == kFormatNone) {
        if (entryChecks(context)) return refuse(context, kGLInvalidEnum);
        sized = 1;
    }
    if (!validateRenderbufferFormat(context, target, samples, internalformat, format, sized != 0, width, height))
        return;
    renderbufferStorage(context, target, samples, samples > 0, internalformat, format, deviceFormatOf(context, format),
                        width, height);
}

void glFramebufferTexture2DMultisample_es2_body(GLContext* context, GLenum target, GLenum attachment, GLenum textarget,
                                                GLuint texture, GLint level, GLsizei samples) {
    implFramebufferTexture2DMultisample(context, target, attachment, textarget, texture, level, samples);
}

void glFramebufferTextureLayer_es2_body(GLContext* context, GLenum target, GLenum attachment, GLuint texture,
                                        GLint level, GLint layer) {
    TextureObject* object = texture ? namedTextureOf(context, texture) : nullptr;
    if (entryChecks(context)) {
        if (!framebufferBindingOf(context, target)) return refuse(context, kGLInvalidEnum);
        if (isWindowFramebuffer(boundFramebufferOf(context, target)) ||
            (attachment >= GL_COLOR_ATTACHMENT8 && attachment <= GL_COLOR_ATTACHMENT15))
            return refuse(context, kGLInvalidOperation);
        if (!esAttachment(attachment)) return refuse(context, kGLInvalidEnum);
        if (texture) {
            if (!object) return refuse(context, kGLInvalidOperation);
            if (layer < 0) return refuse(context, kGLInvalidValue);
            if (const uint32_t error = layerError(context, object, layer)) return refuse(context, error);
            if (level < 0 || uint32_t(level) >= context->limits.maxTextureLevels ||
                (object->targetIndex == kTexture2DMultisampleArray && level != 0))
                return refuse(context, kGLInvalidValue);
        }
    }
    implFramebufferTextureLayer(context, target, attachment, texture, level, layer, object);
}

namespace {

// glDiscardFramebufferEXT's checks: the one target GL_FRAMEBUFFER, a count
// of at least 0, and attachments the bound framebuffer has (the window's
// GL_COLOR_EXT, GL_DEPTH_EXT and GL_STENCIL_EXT; an object's colour, depth
// and stencil points, its colour points past the first and its
// depth-stencil point from GL ES 3.0 on). False after recording the error.
bool discardArgumentsValid(GLContext* context, GLenum target, GLsizei numAttachments, const GLenum* attachments) {
    if (target != GL_FRAMEBUFFER) return refuse(context, kGLInvalidEnum), false;
    if (numAttachments < 0) return refuse(context, kGLInvalidValue), false;
    if (numAttachments > 0 && !attachments) return refuse(context, kGLInvalidValue), false;
    const bool window = isWindowFramebuffer(boundFramebufferOf(context, target));
    const bool es3 = context->api == kApiGles2 && context->major >= 3;
    const GLenum lastColor = GLenum(GL_COLOR_ATTACHMENT0 + (es3 ? context->limits.maxDrawBuffers - 1 : 0));
    for (GLsizei i = 0; i < numAttachments; ++i) {
        const GLenum a = attachments[i];
        const bool valid = window ? a == GL_COLOR || a == GL_DEPTH || a == GL_STENCIL
                                  : (a >= GL_COLOR_ATTACHMENT0 && a <= lastColor) || a == GL_DEPTH_ATTACHMENT ||
                                        a == GL_STENCIL_ATTACHMENT || (es3 && a == GL_DEPTH_STENCIL_ATTACHMENT);
        if (!valid) return refuse(context, kGLInvalidEnum), false;
    }
    return true;
}

}  // namespace

// A discard is a hint: the contents become undefined, which keeping them
// satisfies.
void glDiscardFramebuffer_es2_body(GLContext* context, GLenum target, GLsizei numAttachments,
                                   const GLenum* attachments) {
    if (entryChecks(context) && !discardArgumentsValid(context, target, numAttachments, attachments)) return;
    implDiscardFramebuffer(context, target, numAttachments, attachments);
}

// The target is tested whatever the gate: the parameters belong to an
// object, and no object is reached through an unknown target.
void glFramebufferParameteri_es2_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    if (!framebufferBindingOf(context, target)) return refuse(context, kGLInvalidEnum);
    FramebufferObject* record = boundFramebufferOf(context, target);
    if (entryChecks(context)) {
        if (const uint32_t error = framebufferParameterError(context, pname, param)) return refuse(context, error);
        if (isWindowFramebuffer(record)) return refuse(context, kGLInvalidOperation);
    }
    if (!record) return;
    implFramebufferParameteri(context, target, pname, param, record);
}

// GL ES asks about renderbuffers and multisample textures only.
void glGetInternalformativ_es2_body(GLContext* context, GLenum target, GLenum internalformat, GLenum pname,
                                    GLsizei bufSize, GLint* params) {
    if (bufSize < 0) return refuse(context, kGLInvalidValue);
    if (target != GL_RENDERBUFFER && target != GL_TEXTURE_2D_MULTISAMPLE && target != GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return refuse(context, kGLInvalidEnum);
    glGetInternalformativ_core_body(context, target, internalformat, pname, bufSize, params);
}

void glEGLImageTargetRenderbufferStorage_es2_body(GLContext* context, GLenum target, GLeglImageOES image) {
    implEGLImageTargetRenderbufferStorageOES(context, target, image);
}

// ---- GL ES 1.x ------------------------------------------------------------------

void glBindFramebuffer_es1_body(GLContext* context, GLenum target, GLuint framebuffer) {
    if (entryChecks(context) && target != GL_READ_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER &&
        target != GL_FRAMEBUFFER)
        return refuse(context, kGLInvalidEnum);
    implBindFramebuffer(context, target, framebuffer);
}

void glBindRenderbuffer_es1_body(GLContext* context, GLenum target, GLuint renderbuffer) {
    if (entryChecks(context) && target != GL_RENDERBUFFER) return refuse(context, kGLInvalidEnum);
    implBindRenderbuffer(context, target, renderbuffer);
}

namespace {

// Both storage commands: the format resolved, then the bound renderbuffer's
// storage, whatever the gate. With renderbuffer 0 bound there is nothing to
// size: GL_INVALID_OPERATION.
void es1RenderbufferStorage(GLContext* context, GLenum target, GLsizei samples, bool multisample, GLenum internalformat,
                            GLsizei width, GLsizei height) {
    uint8_t sized = 0;
    const FormatIndex format = formatIndexFromFormatType(internalformat, 0, &sized);
    const FramebufferState* state = context->modules.framebuffers;
    if (!state || !state->boundRenderbuffer || state->boundRenderbuffer->head.name == 0)
        return refuse(context, kGLInvalidOperation);
    renderbufferStorage(context, target, samples, multisample, internalformat, format, deviceFormatOf(context, format),
                        width, height);
}

}  // namespace

void glRenderbufferStorage_es1_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                    GLsizei height) {
    es1RenderbufferStorage(context, target, 0, false, internalformat, width, height);
}

void glRenderbufferStorageMultisample_es1_body(GLContext* context, GLenum target, GLsizei samples,
                                               GLenum internalformat, GLsizei width, GLsizei height) {
    es1RenderbufferStorage(context, target, samples == 0 ? 1 : samples, samples > 0, internalformat, width, height);
}

void glDiscardFramebuffer_es1_body(GLContext* context, GLenum target, GLsizei numAttachments,
                                   const GLenum* attachments) {
    if (entryChecks(context) && !discardArgumentsValid(context, target, numAttachments, attachments)) return;
    implDiscardFramebuffer(context, target, numAttachments, attachments);
}

void glEGLImageTargetRenderbufferStorage_es1_body(GLContext* context, GLenum target, GLeglImageOES image) {
    implEGLImageTargetRenderbufferStorageOES(context, target, image);
}
