// The attachment commands: each picks the framebuffer (the binding of its
// target or the named record), maps the attachment enum and the texture
// arguments of its form, and hands them to the common attach routines. The
// window-system framebuffer never takes an attachment, whatever the caller
// checked.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"

namespace {

bool takesAttachments(const FramebufferObject* framebuffer) { return framebuffer && framebuffer->head.name != 0; }

void attachTexture(GLContext* context, FramebufferObject* framebuffer, uint32_t attachment, TextureObject* texture,
                   int32_t level, uint32_t face, uint32_t layer, bool layered) {
    if (!takesAttachments(framebuffer)) return;
    framebufferTextureCommon(context, framebuffer, framebufferAttachmentIndex(attachment), texture, level, face, layer,
                             layered);
}

// GL_FRAMEBUFFER forms that reach both bindings: the draw one, then the
// read one when it is another framebuffer object.
void attachTextureBoth(GLContext* context, uint32_t target, uint32_t attachment, TextureObject* texture, int32_t level,
                       uint32_t face) {
    FramebufferObject* draw = boundFramebufferFor(context, target);
    attachTexture(context, draw, attachment, texture, level, face, 0, false);
    if (target != GL_FRAMEBUFFER) return;
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    if (read != draw) attachTexture(context, read, attachment, texture, level, face, 0, false);
}

bool layersByFace(TextureTargetIndex index) {
    return index == kTexture1DArray || index == kTexture2DArray || index == kTexture2DMultisampleArray ||
           index == kTextureCubeMapArray;
}

bool attachesLayered(TextureTargetIndex index) {
    return index == kTexture3D || index == kTextureCubeMap || layersByFace(index);
}

}  // namespace

void implFramebufferTexture1D(GLContext* context, uint32_t target, uint32_t attachment, uint32_t, uint32_t,
                              int32_t level, TextureObject* object) {
    attachTexture(context, boundFramebufferFor(context, target), attachment, object, level, 0, 0, false);
}

void implFramebufferTexture2D(GLContext* context, uint32_t target, uint32_t attachment, uint32_t, uint32_t,
                              int32_t level, TextureObject* object, uint32_t face) {
    attachTexture(context, boundFramebufferFor(context, target), attachment, object, level, face, 0, false);
}

void implFramebufferTexture3D(GLContext* context, uint32_t target, uint32_t attachment, uint32_t, uint32_t,
                              int32_t level, int32_t zoffset, TextureObject* object) {
    attachTexture(context, boundFramebufferFor(context, target), attachment, object, level, 0, uint32_t(zoffset),
                  false);
}

void implFramebufferTextureLayer(GLContext* context, uint32_t target, uint32_t attachment, uint32_t texture,
                                 int32_t level, int32_t layer, TextureObject* object) {
    if (texture == 0) object = nullptr;
    uint32_t face = 0, slice = 0;
    if (object && object->targetIndex == kTexture3D) slice = uint32_t(layer);
    // A cube map's layer is its face (GL 4.5).
    if (object && (layersByFace(object->targetIndex) || object->targetIndex == kTextureCubeMap)) face = uint32_t(layer);
    attachTexture(context, boundFramebufferFor(context, target), attachment, object, level, face, slice, false);
}

void implFramebufferTexture(GLContext* context, uint32_t target, uint32_t, uint32_t texture, int32_t level,
                            TextureObject* object, int32_t attachmentIndex) {
    FramebufferObject* framebuffer = boundFramebufferFor(context, target);
    if (!takesAttachments(framebuffer)) return;
    const bool layered = texture != 0 && object && attachesLayered(object->targetIndex);
    framebufferTextureCommon(context, framebuffer, attachmentIndex, object, level, 0, 0, layered);
}

void implFramebufferTextureFace(GLContext* context, uint32_t target, uint32_t attachment, uint32_t, int32_t level,
                                uint32_t faceIndex, TextureObject* object) {
    attachTextureBoth(context, target, attachment, object, level, faceIndex);
}

void implFramebufferRenderbuffer(GLContext* context, uint32_t target, uint32_t attachment, uint32_t, uint32_t,
                                 RenderbufferObject* object) {
    FramebufferObject* framebuffer = boundFramebufferFor(context, target);
    if (!takesAttachments(framebuffer)) return;
    framebufferRenderbufferCommon(context, framebuffer, framebufferAttachmentIndex(attachment), object);
}

void implNamedFramebufferRenderbuffer(GLContext* context, uint32_t, uint32_t attachment, uint32_t, uint32_t,
                                      FramebufferObject* record, RenderbufferObject* object) {
    if (!takesAttachments(record)) return;
    framebufferRenderbufferCommon(context, record, framebufferAttachmentIndex(attachment), object);
}

void implNamedFramebufferTexture(GLContext* context, uint32_t, uint32_t attachment, uint32_t, int32_t level,
                                 bool layered, TextureObject* object, FramebufferObject* record) {
    attachTexture(context, record, attachment, object, level, 0, 0, layered);
}

void implNamedFramebufferTextureLayer(GLContext* context, uint32_t, uint32_t attachment, uint32_t, int32_t level,
                                      int32_t, TextureObject* object, FramebufferObject* record, int32_t arrayLayer,
                                      int32_t slice) {
    attachTexture(context, record, attachment, object, level, uint32_t(arrayLayer), uint32_t(slice), false);
}

void implFramebufferTexture2DMultisample(GLContext* context, uint32_t target, uint32_t attachment, uint32_t textarget,
                                         uint32_t texture, int32_t level, int32_t samples) {
    if (target != GL_DRAW_FRAMEBUFFER && target != GL_FRAMEBUFFER && target != GL_READ_FRAMEBUFFER)
        return glRecordErrorIn(context, kGLInvalidEnum);
    FramebufferObject* framebuffer = boundFramebufferFor(context, target);
    if (!takesAttachments(framebuffer) || (attachment >= GL_COLOR_ATTACHMENT8 && attachment <= GL_COLOR_ATTACHMENT15))
        return glRecordErrorIn(context, kGLInvalidOperation);
    if (framebufferAttachmentIndex(attachment) >= 0 && samples > int32_t(context->limits.maxSamples))
        return glRecordErrorIn(context, kGLInvalidValue);
    if (attachment != GL_COLOR_ATTACHMENT0) return glRecordErrorIn(context, kGLInvalidEnum);

    TextureObject* object = nullptr;
    if (texture) {
        object = context->names.textures
                     ? static_cast<TextureObject*>(nameTableObject(context, context->names.textures, texture))
                     : nullptr;
        if (!object) return glRecordErrorIn(context, kGLInvalidOperation);
    }
    TextureTargetIndex index = kTextureInvalid;
    int32_t highest = 0;
    uint32_t face = 0;
    if (textarget == GL_TEXTURE_2D) {
        index = kTexture2D;
        highest = int32_t(kMaxTextureLevels) - 1;
    } else if (textarget == GL_TEXTURE_RECTANGLE) {
        index = kTextureRectangle;
    } else if (textarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && textarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
        index = kTextureCubeMap;
        highest = int32_t(kMaxTextureLevels) - 1;
        face = textarget - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    } else {
        return glRecordErrorIn(context, kGLInvalidEnum);
    }
    if (object && object->targetIndex != index) return glRecordErrorIn(context, kGLInvalidOperation);
    if (level < 0 || level > highest) return glRecordErrorIn(context, kGLInvalidValue);

    if (object) {
        object->params.samples = samples;
        if (samples > 1) object->params.multisampleStorage = 1;
    }
    FramebufferObject* draw = framebuffer;
    framebufferTextureCommon(context, draw, 0, object, level, face, 0, false);
    if (target != GL_FRAMEBUFFER) return;
    auto* read = static_cast<FramebufferObject*>(context->readFramebuffer);
    if (read != draw && takesAttachments(read))
        framebufferTextureCommon(context, read, 0, object, level, face, 0, false);
}
