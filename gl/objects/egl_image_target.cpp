// Attaching an EGL image to the bound texture: the loader describes the
// image, level 0 takes its size and format, and the hardware layer builds
// the texture's resource over the image's memory.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/dispatch/unsupported_targets.h"
#include "gl/context/dri_services.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/renderbuffer_storage.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/unsupported_targets.h"

namespace {
constexpr GLenum kTextureExternalOes = 0x8D65;  // GL_TEXTURE_EXTERNAL_OES
constexpr FormatIndex kFormatColorIndex = kFormatEmpty;

// The GL base format a level of the image's format reports.
uint32_t baseFormatOf(FormatIndex index) {
    if (index == kFormatColorIndex) return GL_COLOR_INDEX;
    const uint32_t base = formatDesc(index).baseFormat;
    return base >= GL_COLOR_INDEX && base <= 0xFFFF ? base : GL_RGBA;
}

void resetFace0(GLContext* context, TextureObject* texture) {
    for (uint32_t level = 0; level < texture->levelCount; ++level) {
        TextureImage* image = textureImage(texture, 0, level);
        if (!image) continue;
        resetTextureImageLevel(image);
        if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, 0, level);
    }
}

// The record the hardware layer opens the image's memory by.
TextureImportRecord* importRecordFor(const EglImageDesc& described) {
    auto* record = static_cast<TextureImportRecord*>(calloc(1, sizeof(TextureImportRecord)));
    if (!record) return nullptr;
    record->handle = described.kernelHandle;
    record->width = uint32_t(described.width);
    record->height = uint32_t(described.height);
    record->layout[0] = uint32_t(described.pitch);
    record->layout[1] = uint32_t(described.tiled);
    record->layout[2] = uint32_t(described.offset);
    record->layout[3] = uint32_t(described.bitsPerPixel);
    return record;
}

// The loader's description of an image, when it knows the image and the
// description has a size and a format of the table; an image the loader
// does not know is no error.
bool describeEglImage(GLContext* context, GLeglImageOES image, EglImageDesc* described) {
    if (!context->services.lookupEglImage || !context->services.lookupEglImage(context, image, described)) return false;
    return described->width > 0 && described->height > 0 && described->formatIndex >= 0 &&
           uint32_t(described->formatIndex) < kFormatEmpty;
}

}  // namespace

void implEGLImageTargetTexture2DOES(GLContext* context, GLenum target, GLeglImageOES image) {
    if (target != GL_TEXTURE_2D && target != kTextureExternalOes) {
        glRecordError(kGLInvalidEnum);
        return;
    }
    if (!image) {
        glRecordError(target == GL_TEXTURE_2D ? kGLInvalidValue : kGLInvalidOperation);
        return;
    }
    if (!context) return;
    const TextureTargetIndex index = target == GL_TEXTURE_2D ? kTexture2D : kTextureExternal;
    TextureObject* texture = boundTexture(context, context->state.texture.activeUnit, index);
    if (!texture || !ensureTextureFace(context, texture, 0) || texture->levelCount == 0) return;
    EglImageDesc described{};
    if (!describeEglImage(context, image, &described)) return;
    TextureImportRecord* record = importRecordFor(described);
    if (!record) {
        glRecordErrorIn(context, kGLOutOfMemory);
        return;
    }

    texture->storageFaceCount = 1;
    texture->eglImage = image;
    if (texture->drawable) releaseTextureDrawableImage(context, texture);
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    resetFace0(context, texture);
    if (!validateTexImage(context, GL_TEXTURE_2D, 0, GL_RGBA, described.width, described.height, 1, 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, 0)) {
        free(record);
        return;
    }
    const FormatIndex format = FormatIndex(described.formatIndex);
    defineTextureImageLevel(context, texture, 0, 0, baseFormatOf(format), format, textureStorageFormat(context, format),
                            described.width, described.height, 1, 0, 0);
    texture->eglImageBacked = 1;
    if (TextureImage* level = textureImage(texture, 0, 0)) level->importedFromEglImage = 1;
    free(texture->eglImageDesc);
    texture->eglImageDesc = record;
    texture->params.imageFormatCompatibilityType = GL_IMAGE_FORMAT_COMPATIBILITY_BY_CLASS;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    computeTextureMipmapRange(context, texture);
    if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, 0, 0);
    for (BufferUserNode* node = texture->framebufferUsers; node; node = node->next)
        if (auto* framebuffer = static_cast<FramebufferObject*>(node->item)) invalidateFramebufferObject(framebuffer);
    texture->respecified = 0;
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

// The bound renderbuffer takes the image's memory as its storage: the
// description of the image stays with the renderbuffer, and the hardware
// layer builds the renderbuffer's resource over that memory.
void implEGLImageTargetRenderbufferStorageOES(GLContext* context, GLenum target, GLeglImageOES image) {
    if (target != GL_RENDERBUFFER) return glRecordError(kGLInvalidEnum);
    if (!image) return glRecordError(kGLInvalidValue);
    if (!context) return;
    EglImageDesc described{};
    if (!describeEglImage(context, image, &described)) return;
    TextureImportRecord* record = importRecordFor(described);
    if (!record) return glRecordErrorIn(context, kGLOutOfMemory);
    const FormatIndex format = FormatIndex(described.formatIndex);
    // With no renderbuffer bound there is nothing to give the image to.
    if (!renderbufferStorageFromImage(context, record, baseFormatOf(format), format,
                                      textureStorageFormat(context, format), described.width, described.height)) {
        free(record);
        glRecordErrorIn(context, kGLInvalidOperation);
    }
}
