// Attaching an EGL image to the bound texture. The target and image checks
// are made; attaching the image waits for the texture objects.
#include "gl/dispatch/unsupported_targets.h"
#include "gl/dri/gl_error.h"

namespace {
constexpr GLenum kTextureExternalOes = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES
}  // namespace

void implEGLImageTargetTexture2DOES(GLContext*, GLenum target, GLeglImageOES image) {
    if (target != GL_TEXTURE_2D && target != kTextureExternalOes) {
        glRecordError(kGLInvalidEnum);
        return;
    }
    if (!image) {
        glRecordError(target == GL_TEXTURE_2D ? kGLInvalidValue : kGLInvalidOperation);
        return;
    }
}

void implEGLImageTargetRenderbufferStorageOES(GLContext*, GLenum target, GLeglImageOES image) {
    if (target != GL_RENDERBUFFER) return glRecordError(kGLInvalidEnum);
    if (!image) return glRecordError(kGLInvalidValue);
}
