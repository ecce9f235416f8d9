// The two facts draw validation and the hardware layer ask of a texture:
// the mipmap range it samples and whether it is complete for a sampler.
// Completeness is cached in the texture's flags until the range, the
// minification filter asked for, a parameter or an image changes.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/texture_object.h"

namespace {

bool isMipmapFilter(uint32_t filter) { return filter != GL_NEAREST && filter != GL_LINEAR; }

bool isIntegerType(uint32_t type) { return type == GL_INT || type == GL_UNSIGNED_INT; }

// Integer formats sample without filtering; compressed formats never count.
bool integerFormat(FormatIndex index) {
    const FormatDesc& d = formatDesc(index);
    if (d.compression != kCompressionNone) return false;
    if (isIntegerType(d.red.type) || isIntegerType(d.green.type) || isIntegerType(d.blue.type) ||
        isIntegerType(d.alpha.type) || isIntegerType(d.luminance.type) || isIntegerType(d.intensity.type) ||
        isIntegerType(d.depth.type))
        return true;
    return isIntegerType(d.stencil.type) && d.depth.bits == 0;
}

bool sizeless(const TextureImage* image) {
    return !image || image->width == 0 || image->height == 0 || image->depth == 0;
}

uint32_t answer(TextureObject* texture, bool complete) {
    texture->head.flags = (texture->head.flags & ~kTextureComplete) | kTextureCompletenessCached;
    if (complete) texture->head.flags |= kTextureComplete;
    return complete;
}

// The chain of one face from baseLevel + 1 to last: each level halves the
// previous size (never below 1) with the base's border and format; the
// chain ends early once a level was 1 x 1 x 1.
bool chainComplete(const TextureObject* texture, uint32_t face, const TextureImage* base, int32_t last,
                   bool withDepth) {
    int32_t w = base->innerWidth, h = base->innerHeight, d = withDepth ? base->innerDepth : 1;
    for (int32_t level = texture->params.baseLevel + 1; level <= last; ++level) {
        if (w == 1 && h == 1 && d == 1) break;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        d = std::max(d / 2, 1);
        const TextureImage* image = textureImage(texture, face, uint32_t(level));
        if (!image || image->border != base->border || image->formatIndex != base->formatIndex ||
            image->innerWidth != w || image->innerHeight != h || (withDepth && image->innerDepth != d))
            return false;
    }
    return true;
}

}  // namespace

void computeTextureMipmapRange(GLContext* context, TextureObject* texture) {
    const int32_t b = texture->params.effectiveBaseLevel;
    if (b < 0 || uint32_t(b) >= texture->levelCount) return;
    int32_t m = b;
    if (isMipmapFilter(texture->params.completenessMinFilter)) {
        if (const TextureImage* image = textureImage(texture, 0, uint32_t(b))) {
            const int32_t steps = std::max({image->log2Width, image->log2Height, image->log2Depth});
            m = std::min(texture->params.maxLevel, b + steps);
        }
    }
    if (texture->params.immutable) m = texture->params.immutableLevels - 1;
    // The chain never reaches past the level records.
    m = std::min(m, int32_t(texture->levelCount) - 1);
    const int32_t result = texture->clampToBaseLevel || texture->targetIndex == kTextureBuffer ? b : m;
    if (result == texture->computedMaxLevel) return;
    texture->computedMaxLevel = result;
    TextureContextState* state = context->modules.textures;
    if (state && state->bindings) {
        for (const BufferUserNode* node = texture->unitUsers; node; node = node->next) {
            const uint32_t unit = uint32_t(uintptr_t(node->item));
            if (unit < state->unitCount && state->bindings[unit].slots[texture->targetIndex] == texture)
                markTextureUnitDirty(context, unit, 6, 4);
        }
    }
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
}

bool checkTextureCompleteness(GLContext* context, TextureObject* texture, const SamplerState* samplerState,
                              int integerFilterOverride) {
    if (texture->isView) return true;
    const SamplerState& sampler = samplerState ? *samplerState : texture->params.sampler;
    if (texture->params.completenessMinFilter != sampler.minFilter) {
        texture->params.completenessMinFilter = sampler.minFilter;
        texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    }
    computeTextureMipmapRange(context, texture);
    if (texture->head.flags & kTextureCompletenessCached) return (texture->head.flags & kTextureComplete) != 0;

    // A base level past the level records has no image.
    const int32_t baseLevel = texture->params.baseLevel;
    if (baseLevel < 0 || uint32_t(baseLevel) >= texture->levelCount) return answer(texture, false);
    const TextureImage* base = textureImage(texture, 0, uint32_t(baseLevel));
    if (sizeless(base)) return answer(texture, false);

    const bool cube = texture->targetIndex == kTextureCubeMap;
    if (cube) {
        if (base->innerWidth != base->innerHeight) return answer(texture, false);
        for (uint32_t face = 1; face < 6; ++face) {
            const TextureImage* other = textureImage(texture, face, uint32_t(baseLevel));
            if (!other || other->formatIndex != base->formatIndex || other->border != base->border ||
                other->innerWidth != base->innerWidth || other->innerHeight != base->innerWidth)
                return answer(texture, false);
        }
    }
    if (texture->targetIndex == kTextureBuffer) return answer(texture, true);

    if (integerFormat(base->formatIndex)) {
        const bool nearest = sampler.magFilter == GL_NEAREST &&
                             (sampler.minFilter == GL_NEAREST || sampler.minFilter == GL_NEAREST_MIPMAP_NEAREST);
        if (!nearest) {
            answer(texture, false);
            return integerFilterOverride == 1;
        }
    }
    if (!isMipmapFilter(sampler.minFilter)) return answer(texture, true);

    const int32_t last = texture->computedMaxLevel;
    if (baseLevel > last) return answer(texture, false);
    if (!chainComplete(texture, 0, base, last, true)) return answer(texture, false);
    if (!cube) {
        for (int32_t level = baseLevel + 1; level <= last; ++level) {
            const TextureImage* image = textureImage(texture, 0, uint32_t(level));
            if (image && !sizeless(image) && image->layerCount != base->layerCount) return answer(texture, false);
            if (image && sizeless(image)) break;  // the chain ended at 1 x 1 x 1 before
        }
    } else {
        for (uint32_t face = 1; face < 6; ++face)
            if (!chainComplete(texture, face, textureImage(texture, face, uint32_t(baseLevel)), last, false))
                return answer(texture, false);
    }
    return answer(texture, true);
}

bool textureHasBaseImage(const TextureObject* texture) {
    const int32_t base = texture ? texture->params.baseLevel : -1;
    if (base < 0) return false;
    const TextureImage* first = textureImage(texture, 0, uint32_t(base));
    if (!first || first->width <= 0) return false;
    const bool cube = texture->targetIndex == kTextureCubeMap;
    uint32_t faces = 1;
    if (cube) faces = 6;
    if (texture->targetIndex == kTextureCubeMapArray) faces = first->layerCount > 0 ? uint32_t(first->layerCount) : 0;
    // The faces of a cube are square and alike: same size and format as
    // face 0.
    if ((cube || texture->targetIndex == kTextureCubeMapArray) && first->width != first->height) return false;
    for (uint32_t face = 1; face < faces; ++face) {
        const TextureImage* image = textureImage(texture, face, uint32_t(base));
        if (!image || image->width <= 0) return false;
        if (cube && (image->width != first->width || image->height != first->height ||
                     image->internalFormat != first->internalFormat || image->formatIndex != first->formatIndex))
            return false;
    }
    return faces != 0;
}

bool textureBaseMipmappable(const TextureObject* texture) {
    const int32_t base = texture ? texture->params.baseLevel : -1;
    const TextureImage* image = base >= 0 ? textureImage(texture, 0, uint32_t(base)) : nullptr;
    if (!image || image->width <= 0 || image->formatIndex >= kFormatNone) return true;
    // Integer texels have no filtered mean, and a stencil index is no colour
    // at all: the GL leaves both formats out of mipmap generation.
    return !integerFormat(image->formatIndex) && formatDesc(image->formatIndex).stencil.bits == 0;
}
