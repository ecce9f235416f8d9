// Drawable images: a window-system drawable's colour buffer bound as the
// image of a texture (texture from pixmap, bound pbuffers). The DRI layer
// binds and releases through the context's operations; every path that
// gives a texture new images lets go of the drawable first.
//
// The drawable's binding record names the context and the texture it is
// bound to; the texture keeps the drawable only to know it holds one and
// never reaches through it, so a drawable destroyed while bound leaves
// nothing behind that is read (the hardware layer holds the buffer itself).
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/name_table.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "gl/context/pending_vertices.h"

namespace {

// The texture of the active unit a drawable target binds, with its faces;
// null for a target a drawable cannot be.
TextureObject* targetTexture(GLContext* context, uint32_t target, uint32_t* faces) {
    TextureTargetIndex index;
    *faces = 1;
    switch (target) {
    case GL_TEXTURE_1D: index = kTexture1D; break;
    case GL_TEXTURE_2D: index = kTexture2D; break;
    case GL_TEXTURE_RECTANGLE: index = kTextureRectangle; break;
    case GL_TEXTURE_CUBE_MAP:
        index = kTextureCubeMap;
        *faces = 6;
        break;
    default: return nullptr;
    }
    return boundTexture(context, context->state.texture.activeUnit, index);
}

// The buffer the texture shows: the drawable's front (for a multisampled
// loader drawable, the loader's own single-sampled front).
DrawableBuffer* frontBuffer(DrawableRecord* drawable) {
    DrawableBufferSet* set = drawable->bufferSets;
    if (!set) return nullptr;
    const bool resolvedFront =
        drawable->loaderBuffers && drawable->visual.sampleBuffers && drawable->visual.samples > 1;
    return resolvedFront ? &set->loaderBuffers[kBufFrontLeft] : &set->buffers[kBufFrontLeft];
}

void forgetBinding(DrawableTexBinding* binding) {
    binding->boundContext = nullptr;
    binding->textureName = 0;
}

void imagesChanged(GLContext* context, TextureObject* texture) {
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

}  // namespace

void releaseTextureExternalImage(GLContext* context, TextureObject* texture) {
    if (!texture) return;
    flushPendingVertices(context);
    if (context->hooks.ReleaseDrawableTexture) context->hooks.ReleaseDrawableTexture(context, texture);
    for (uint32_t face = 0; face < texture->faceCount; ++face)
        for (uint32_t level = 0; level < texture->levelCount; ++level)
            if (TextureImage* image = textureImage(texture, face, level)) resetTextureImageLevel(image);
    texture->drawable = nullptr;
    texture->drawableBuffer = -1;
    texture->drawableLevelCount = 0;
    imagesChanged(context, texture);
}

void releaseTextureDrawableImage(GLContext* context, TextureObject* texture) {
    // The drawable's record keeps naming the texture; its release finds the
    // texture no longer bound to it and only forgets the binding.
    if (texture && texture->drawable) releaseTextureExternalImage(context, texture);
}

bool setTexBufferImpl(GLContext* context, DrawableRecord* drawable, DrawableTexBinding* binding) {
    if (!context || !drawable || !binding) return false;
    flushPendingVertices(context);
    uint32_t faces = 1;
    TextureObject* texture = targetTexture(context, binding->target, &faces);
    if (!texture) return false;
    DrawableBuffer* front = frontBuffer(drawable);
    const bool sameTexture =
        binding->boundContext == context && binding->textureName == texture->head.name && texture->drawable == drawable;
    if (!sameTexture) {
        forgetBinding(binding);
        if (texture->drawable) releaseTextureExternalImage(context, texture);
    }

    const int32_t width = drawable->width > 0 ? drawable->width : 1;
    const int32_t height = drawable->height > 0 ? drawable->height : 1;
    const TextureImage* base = sameTexture ? textureImage(texture, 0, 0) : nullptr;
    const bool sameShape = base && base->width == width && base->height == height &&
                           base->internalFormat == binding->internalFormat && base->formatIndex == binding->formatIndex;
    if (!sameShape) {
        // The DRI interface asks for no mipmaps: the drawable gives level 0.
        const FormatIndex index = FormatIndex(binding->formatIndex);
        const FormatIndex storage = textureStorageFormat(context, index);
        for (uint32_t face = 0; face < faces; ++face) {
            if (!ensureTextureFace(context, texture, face) || texture->levelCount == 0) return false;
            defineTextureImageLevel(context, texture, face, 0, binding->internalFormat, index, storage, width, height,
                                    1, 0, 0);
        }
        texture->drawableLevelCount = 1;
        texture->storageFaceCount = int32_t(faces);
    }
    // Bound again, the texture follows the buffer the drawable has now (the
    // loader may have handed a new one).
    if (!context->hooks.BindDrawableTexture || !context->hooks.BindDrawableTexture(context, nullptr, front, texture)) {
        if (!sameTexture) releaseTextureExternalImage(context, texture);
        return false;
    }
    texture->drawable = drawable;
    texture->drawableBuffer = 0;
    binding->boundContext = context;
    binding->textureName = texture->head.name;
    imagesChanged(context, texture);
    return true;
}

bool releaseTexBufferImpl(GLContext* context, DrawableRecord* drawable, int attachmentIndex) {
    DrawableTexBinding* binding = drawable ? drawable->texBinding : nullptr;
    if (!context || !binding || attachmentIndex != 0 || binding->boundContext != context) return false;
    const uint32_t name = binding->textureName;
    TextureObject* texture = nullptr;
    if (name == 0) {
        uint32_t faces = 1;
        texture = targetTexture(context, binding->target, &faces);
        if (!texture) return false;
        texture = defaultTexture(context, texture->targetIndex);
    } else {
        texture = static_cast<TextureObject*>(nameTableObject(context, context->names.textures, name));
    }
    forgetBinding(binding);
    // A texture given other images since (or deleted) no longer shows the
    // drawable: nothing more to let go.
    if (texture && texture->drawable == drawable) releaseTextureExternalImage(context, texture);
    return true;
}
