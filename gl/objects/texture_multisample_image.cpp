// glTexImage2DMultisample and glTexImage3DMultisample: a multisample
// texture has one level, defined with its sample count.
#include <initializer_list>

#include "gl/dri/gl_context.h"
#include "gl/objects/format_index.h"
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

void defineMultisampleLevel(GLContext* context, TextureObject* texture, uint32_t face, int32_t samples,
                            uint32_t internalFormat, int32_t width, int32_t height, int32_t depth,
                            uint8_t fixedSampleLocations) {
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, 0, &sized);
    if (!texture || index >= kFormatEmpty || !ensureTextureFace(context, texture, face)) return;
    defineTextureImageLevel(context, texture, face, 0, internalFormat, index, textureStorageFormat(context, index),
                            width, height, depth, 0, 0);
    texture->params.samples = roundSampleCount(samples);
    texture->params.multisampleStorage = 1;
    texture->params.fixedSampleLocations = fixedSampleLocations ? 1 : 0;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

}  // namespace

void implTexImage2DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, uint8_t fixedSampleLocations, TextureObject* texture,
                               uint32_t face, int) {
    if (!validateTexImageMultisample(context, target, internalFormat, width, height, 1, samples)) return;
    defineMultisampleLevel(context, texture, face, samples, internalFormat, width, height, 1, fixedSampleLocations);
}

void implTexImage3DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations,
                               TextureObject* texture, uint32_t, int) {
    if (!validateTexImageMultisample(context, target, internalFormat, width, height, depth, samples)) return;
    defineMultisampleLevel(context, texture, 0, samples, internalFormat, width, height, depth, fixedSampleLocations);
}
