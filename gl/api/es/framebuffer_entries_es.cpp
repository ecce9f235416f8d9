#include "gl/api/es/framebuffer_entries_es.h"

#include <GL/glcorearb.h>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/dispatch/unsupported_targets.h"
#include "gl/dri/context_modules.h"
#include "gl/dri/gl_device.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/renderbuffer_storage.h"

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
    implDiscardFramebuffer(context, target, numAttachments, attachments);
}

void glEGLImageTargetRenderbufferStorage_es1_body(GLContext* context, GLenum target, GLeglImageOES image) {
    implEGLImageTargetRenderbufferStorageOES(context, target, image);
}
