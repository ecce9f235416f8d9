// A buffer texture points at its buffer without holding it: deleting the
// buffer lets the texture go (buffer_names.cpp). It has one level, its
// width the texels of the range it sees.
#include "gl/objects/texture_buffer_image.h"

#include <GL/glcorearb.h>

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"

namespace {

// The texels of the range the texture sees, at most the buffer's end.
int32_t texelsOf(const TextureObject* texture, FormatIndex index) {
    const BufferObject* buffer = texture->buffer;
    const int64_t bytes = formatDesc(index).bitsPerPixel / 8;
    if (!buffer || bytes <= 0 || texture->bufferOffset >= buffer->size) return 0;
    int64_t size = buffer->size - texture->bufferOffset;
    if (texture->bufferSize != kWholeBuffer) size = std::min(size, texture->bufferSize);
    return int32_t(std::min<int64_t>(size / bytes, INT32_MAX));
}

// Three-component 32-bit texels have no buffer format of their own: they
// are read as three texels of the one-component format of their type.
uint32_t singleChannelOf(uint32_t internalFormat) {
    switch (internalFormat) {
    case GL_RGB32F: return GL_R32F;
    case GL_RGB32I: return GL_R32I;
    case GL_RGB32UI: return GL_R32UI;
    default: return 0;
    }
}

void defineBufferLevel(GLContext* context, TextureObject* texture, uint32_t internalFormat) {
    const uint32_t single = singleChannelOf(internalFormat);
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(single ? single : internalFormat, GL_FLOAT, &sized);
    if (index >= kFormatEmpty) return;
    defineTextureImageLevel(context, texture, 0, 0, internalFormat, index, textureStorageFormat(context, index),
                            texelsOf(texture, index), 1, 1, 0, 0);
}

void attach(GLContext* context, TextureObject* texture, uint32_t internalFormat, BufferObject* buffer, int64_t offset,
            int64_t size) {
    if (!texture || texture->targetIndex != kTextureBuffer) return;
    const TextureImage* current = textureImage(texture, 0, 0);
    if (buffer && texture->buffer == buffer && texture->bufferOffset == offset && texture->bufferSize == size &&
        current && current->internalFormat == internalFormat)
        return;
    if (BufferObject* old = texture->buffer) {
        if (old->textureBufferName == texture->head.name) old->textureBufferName = 0;
        texture->buffer = nullptr;
    }
    texture->bufferOffset = buffer ? offset : 0;
    texture->bufferSize = buffer ? size : 0;
    if (buffer) {
        texture->buffer = buffer;
        buffer->textureBufferName = texture->head.name;
        buffer->bindingMask |= 1u << kBufferTexture;
    }
    defineBufferLevel(context, texture, internalFormat);
    if (context->hooks.TexBuffer) context->hooks.TexBuffer(context, texture, buffer ? 0 : 1);
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    markTextureUnitsChanged(context, texture);
    // A buffer texture has its one level for good.
    TextureParams& p = texture->params;
    p.immutable = 1;
    p.immutableLevels = 1;
    p.viewMinLevel = p.viewMinLayer = 0;
    p.viewNumLevels = p.viewNumLayers = 1;
    texture->storageFaceCount = 1;
    ++texture->changeSerial;
}

}  // namespace

void implTexBuffer(GLContext* context, uint32_t, uint32_t internalFormat, uint32_t, BufferObject* buffer,
                   TextureObject* texture) {
    attach(context, texture, internalFormat, buffer, 0, kWholeBuffer);
}

void implTexBufferRange(GLContext* context, uint32_t, uint32_t internalFormat, uint32_t, int64_t offset, int64_t size,
                        BufferObject* buffer, TextureObject* texture) {
    attach(context, texture, internalFormat, buffer, offset, size);
}

void implTextureBuffer(GLContext* context, uint32_t, uint32_t internalFormat, uint32_t, BufferObject* buffer,
                       TextureObject* object) {
    attach(context, object, internalFormat, buffer, 0, kWholeBuffer);
}

void implTextureBufferRange(GLContext* context, uint32_t, uint32_t internalFormat, uint32_t, int64_t offset,
                            int64_t size, BufferObject* buffer, TextureObject* object) {
    attach(context, object, internalFormat, buffer, offset, size);
}

void refreshTextureBufferImage(GLContext* context, TextureObject* texture, BufferObject* buffer) {
    if (!texture || texture->buffer != buffer) return;
    const TextureImage* image = textureImage(texture, 0, 0);
    if (!image) return;
    defineBufferLevel(context, texture, image->internalFormat);
    // The buffer's new storage: the hardware's view of it is made again.
    if (context->hooks.TexBuffer) context->hooks.TexBuffer(context, texture, 0);
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}
