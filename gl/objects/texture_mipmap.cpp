// Mipmap generation: the levels below a base level are defined with halved
// sizes (never past the texture's level records), built by the hardware
// when its hook can, else resampled on the CPU level by level with a
// nearest or bilinear filter.
#include "gl/objects/texture_mipmap.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/objects/texture_level.h"

namespace {

// Driver option: a mipmap request on a level without data is an error.
constexpr uint64_t kOptionMipmapNeedsData = 1ull << 41;

// Component bit fields of the packed layouts.
struct Field {
    uint32_t shift, bits;
};
struct Layout {
    uint32_t bytes;       // bytes per texel
    uint32_t components;  // 0: one byte per component, bytes of them
    Field fields[4];
};

bool layoutOf(FormatIndex index, Layout* layout) {
    switch (index) {
    case 0:
    case 22:
    case 44:
    case 54:
    case 95:
    case 106:
    case 146:
    case 175: {
        const uint32_t bytes = (formatDesc(index).bitsPerPixel + 7) / 8;
        *layout = {bytes, 0, {}};
        return bytes > 0;
    }
    case 127: *layout = {2, 3, {{0, 5}, {5, 6}, {11, 5}, {}}}; return true;
    case 136: *layout = {2, 4, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}}; return true;
    case 137: *layout = {2, 4, {{0, 5}, {5, 5}, {10, 5}, {15, 1}}}; return true;
    case 140:
    case 211: *layout = {4, 4, {{0, 10}, {10, 10}, {20, 10}, {30, 2}}}; return true;
    default: return false;
    }
}

uint32_t readTexel(const uint8_t* p, uint32_t bytes) {
    uint32_t v = 0;
    memcpy(&v, p, bytes);
    return v;
}

// Components of one texel as floats.
void unpack(const Layout& layout, const uint8_t* texel, float* out) {
    if (layout.components == 0) {
        for (uint32_t c = 0; c < layout.bytes; ++c) out[c] = float(texel[c]);
        return;
    }
    const uint32_t word = readTexel(texel, layout.bytes);
    for (uint32_t c = 0; c < layout.components; ++c)
        out[c] = float((word >> layout.fields[c].shift) & ((1u << layout.fields[c].bits) - 1));
}

void pack(const Layout& layout, const float* in, uint8_t* texel) {
    if (layout.components == 0) {
        for (uint32_t c = 0; c < layout.bytes; ++c) texel[c] = uint8_t(in[c]);
        return;
    }
    uint32_t word = 0;
    for (uint32_t c = 0; c < layout.components; ++c) {
        const uint32_t mask = (1u << layout.fields[c].bits) - 1;
        word |= (uint32_t(in[c]) & mask) << layout.fields[c].shift;
    }
    memcpy(texel, &word, layout.bytes);
}

// The dimensions of each new level (with the border) per target.
struct LevelSize {
    int32_t width, height, depth;
};

}  // namespace

void resampleTextureImage(const TextureImage* source, TextureImage* destination, uint32_t filter) {
    if (!source || !destination || !source->data || !destination->data) return;
    Layout layout;
    if (!layoutOf(source->storageFormatIndex, &layout)) return;
    const int32_t sw = source->width, sh = std::max(source->height, 1);
    const int32_t dw = destination->width, dh = std::max(destination->height, 1);
    if (sw <= 0 || dw <= 0) return;
    const uint32_t count = layout.components ? layout.components : layout.bytes;
    auto texel = [&](int32_t x, int32_t y, float* out) {
        unpack(layout, source->data + (int64_t(y) * sw + x) * layout.bytes, out);
    };
    for (int32_t i = 0; i < dh; ++i) {
        for (int32_t j = 0; j < dw; ++j) {
            const float y = (float(i) + 0.5f) / float(dh) * float(sh);
            const float x = (float(j) + 0.5f) / float(dw) * float(sw);
            float result[4] = {};
            if (filter == GL_NEAREST) {
                texel(std::min(int32_t(x), sw - 1), std::min(int32_t(y), sh - 1), result);
            } else {
                const int32_t x0 = int32_t(x - 0.5f), y0 = int32_t(y - 0.5f);
                const int32_t x1 = (x0 + 1) % sw, y1 = (y0 + 1) % sh;
                const float fx = x - 0.5f - float(x0), fy = y - 0.5f - float(y0);
                float a[4], b[4], c[4], d[4];
                texel(x0, y0, a);
                texel(x0, y1, b);
                texel(x1, y0, c);
                texel(x1, y1, d);
                for (uint32_t k = 0; k < count; ++k) {
                    float v = a[k] * ((1 - fx) * (1 - fy));
                    v = std::fma(b[k], fy * (1 - fx), v);
                    v = std::fma(c[k], fx * (1 - fy), v);
                    result[k] = std::fma(d[k], fx * fy, v);
                }
            }
            pack(layout, result, destination->data + (int64_t(i) * dw + j) * layout.bytes);
        }
    }
}

void generateMipmap(GLContext* context, TextureObject* texture, uint32_t face, int32_t baseLevel) {
    if (!texture || baseLevel < 0 || uint32_t(baseLevel) >= texture->levelCount) return;
    const TextureImage* baseRecord = textureImage(texture, face, uint32_t(baseLevel));
    if (!baseRecord) return;
    const TextureImage base = *baseRecord;
    const TextureTargetIndex index = texture->targetIndex;
    const bool cube = index == kTextureCubeMap;
    const bool arrayOfLayers = index == kTexture2DArray || index == kTextureCubeMapArray;
    const int32_t b = base.border;
    int32_t w = base.innerWidth, h = base.innerHeight, d = base.innerDepth;
    int32_t last = baseLevel;
    if (w >= 2 || h >= 2 || d >= 2) {
        // Never past the level records, whatever the base size allows.
        for (int32_t level = baseLevel + 1; level < int32_t(texture->levelCount); ++level) {
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            d = std::max(d / 2, 1);
            LevelSize size{w + 2 * b, h + 2 * b, d + 2 * b};
            if (index == kTexture1D || index == kTexture1DArray)
                size.height = index == kTexture1DArray ? base.layerCount : 1;
            if (index != kTexture3D) size.depth = arrayOfLayers ? base.layerCount : 1;
            const uint32_t faces = cube ? 6 : 1;
            for (uint32_t f = 0; f < faces; ++f) {
                const uint32_t target = cube ? f : face;
                defineTextureImageLevel(context, texture, target, uint32_t(level), base.internalFormat,
                                        base.formatIndex, base.storageFormatIndex, size.width, size.height, size.depth,
                                        b, 0);
                const TextureImage* made = textureImage(texture, target, uint32_t(level));
                const int32_t layers = made ? made->layerCount : 1;
                for (int32_t layer = 0; layer < (layers > 1 ? layers : 1); ++layer) {
                    const uint32_t record = layers > 1 ? uint32_t(layer) : target;
                    clearTextureLevelDirty(texture, record, uint32_t(level));
                    if (!cube && !arrayOfLayers && index != kTexture1DArray && texture->uploadSwizzle)
                        if (TextureImage* image = textureImage(texture, record, uint32_t(level)))
                            image->uploadFormatIndex = base.uploadFormatIndex;
                }
            }
            last = level;
            const bool oneWide = w == 1, oneHigh = h == 1 || index == kTexture1D || index == kTexture1DArray,
                       oneDeep = d == 1 || index != kTexture3D;
            if (oneWide && oneHigh && oneDeep) break;
        }
    }
    if (texture->params.effectiveMaxLevel > last) texture->params.effectiveMaxLevel = last;
    if (baseLevel == texture->params.effectiveMaxLevel) {
        if (glChecksArguments(context) && (ctxGetDriverFlags(context) & kOptionMipmapNeedsData) && base.imageSize == 0)
            glRecordErrorIn(context, kGLInvalidOperation);
        return;
    }
    const int32_t top = texture->params.effectiveMaxLevel;
    if (!(context->hooks.GenerateMipmap && context->hooks.GenerateMipmap(context, texture, face, top))) {
        const uint32_t filter = context->state.hints.hints[5] == GL_FASTEST ? GL_NEAREST : GL_LINEAR;
        const uint32_t faces = cube ? 6 : 1;
        for (uint32_t f = 0; f < faces; ++f) {
            const uint32_t target = cube ? f : face;
            for (int32_t level = baseLevel + 1; level <= top; ++level) {
                if (!allocTextureImageData(context, texture, target, uint32_t(level))) continue;
                resampleTextureImage(textureImage(texture, target, uint32_t(level - 1)),
                                     textureImage(texture, target, uint32_t(level)), filter);
                markTextureLevelDirty(texture, target, uint32_t(level));
            }
        }
    }
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
}
