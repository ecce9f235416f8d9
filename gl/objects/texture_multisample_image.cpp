// glTexImage2DMultisample and glTexImage3DMultisample: a multisample
// texture has one level, defined with its sample count.
#include <GL/glcorearb.h>

#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"

namespace {

// The sample counts a multisample texture is made with: the smallest of
// 1, 2, 4, 8 and 16 that holds the request, 16 past it.
int32_t roundSampleCount(int32_t samples) {
    for (int32_t n : {1, 2, 4, 8})
        if (samples <= n) return n;
    return 16;
}

// A proxy query that failed: the proxy's level is empty and the call
// records no error (one pending before it stays).
void emptyProxyLevel(GLContext* context, TextureObject* proxy, uint32_t face, uint32_t pendingBefore) {
    if (TextureImage* image = proxy ? textureImage(proxy, face, 0) : nullptr) {
        resetTextureImageLevel(image);
        image->internalFormat = context->coreProfile || context->forwardCompatible ? GL_RGBA : 1;
    }
    if (pendingBefore == kGLNoError) glTakeError(context);
}

// False when the device could not hold the level: GL_OUT_OF_MEMORY, or for a
// proxy an empty level.
bool levelFits(GLContext* context, TextureObject* texture, uint32_t face, uint32_t internalFormat, uint32_t type,
               int32_t width, int32_t height, int32_t depth, int32_t samples, uint32_t pendingBefore, int proxy) {
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, type, &sized);
    if (textureLevelFits(context, index, width, height, depth, roundSampleCount(samples))) return true;
    if (proxy) emptyProxyLevel(context, texture, face, pendingBefore);
    return false;
}

// Defines level 0 of the face; false when it could not be.
bool defineMultisampleLevel(GLContext* context, TextureObject* texture, uint32_t face, int32_t samples,
                            uint32_t internalFormat, uint32_t type, int32_t width, int32_t height, int32_t depth,
                            uint8_t fixedSampleLocations) {
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, type, &sized);
    if (!texture || index >= kFormatEmpty || !ensureTextureFace(context, texture, face)) return false;
    defineTextureImageLevel(context, texture, face, 0, internalFormat, index, textureStorageFormat(context, index),
                            width, height, depth, 0, 0);
    texture->params.samples = roundSampleCount(samples);
    texture->params.multisampleStorage = 1;
    texture->params.fixedSampleLocations = fixedSampleLocations ? 1 : 0;
    return true;
}

// A real texture's new level: storage, then everything that shows it.
void multisampleLevelChanged(GLContext* context, TextureObject* texture) {
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    for (BufferUserNode* node = texture->framebufferUsers; node; node = node->next)
        if (auto* framebuffer = static_cast<FramebufferObject*>(node->item)) invalidateFramebufferObject(framebuffer);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

}  // namespace

void implTexImage2DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, uint8_t fixedSampleLocations, TextureObject* texture,
                               uint32_t face, int proxy) {
    const uint32_t before = context->pendingError;
    if (!validateTexImageMultisample(context, target, internalFormat, width, height, 1, samples)) {
        if (proxy) emptyProxyLevel(context, texture, face, before);
        return;
    }
    if (!texture || !levelFits(context, texture, face, internalFormat, 0, width, height, 1, samples, before, proxy))
        return;
    if (texture->drawable) releaseTextureDrawableImage(context, texture);
    if (!defineMultisampleLevel(context, texture, face, samples, internalFormat, 0, width, height, 1,
                                fixedSampleLocations) ||
        proxy)
        return;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, face, 0);
    multisampleLevelChanged(context, texture);
}

void implTexImage3DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations,
                               TextureObject* texture, uint32_t, int proxy) {
    const uint32_t before = context->pendingError;
    if (!validateTexImageMultisample(context, target, internalFormat, width, height, depth, samples)) {
        if (proxy) emptyProxyLevel(context, texture, 0, before);
        return;
    }
    if (!levelFits(context, texture, 0, internalFormat, GL_FLOAT, width, height, depth, samples, before, proxy)) return;
    if (!defineMultisampleLevel(context, texture, 0, samples, internalFormat, GL_FLOAT, width, height, depth,
                                fixedSampleLocations) ||
        proxy)
        return;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    if (context->hooks.AllocTexImage3D) context->hooks.AllocTexImage3D(context, texture, 0);
    multisampleLevelChanged(context, texture);
}
