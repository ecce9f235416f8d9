// Each operand of a copy is a texture level (face 0 describes it; cube
// maps and 2D arrays count their faces or layers as depth) or a
// renderbuffer. Regions are compared in 64 bits so that no offset near
// 2^31 wraps past a bound.
#include "gl/objects/image_copy.h"

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <algorithm>
#include <initializer_list>

#include <pthread.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/name_generated.h"
#include "gl/objects/texture_level.h"

namespace {

struct Operand {
    void* object = nullptr;
    bool isTexture = false;
    FormatIndex index = kFormatNone;
    uint32_t internalFormat = 0;
    bool compressed = false;
    int64_t blockWidth = 1, blockHeight = 1, blockDepth = 1;
    int32_t samples = 0;
    bool multisample = false;
    int64_t width = 0, height = 0, depth = 0;
    // Where the operand's level 0 and slice 0 are in the texture that
    // holds its storage (a view's first level and layer).
    int32_t levelOffset = 0, sliceOffset = 0;
};

bool fail(GLContext* context, uint32_t error) {
    glRecordErrorIn(context, error);
    return false;
}

bool levelDefined(const TextureObject* texture, int32_t level) {
    if (texture->isView) {
        // A view's levels count from its first one.
        if (level < 0 || level >= texture->params.viewNumLevels) return false;
        const TextureImage* image = textureViewImage(texture, 0, uint32_t(level));
        return image && image->width > 0;
    }
    if (level < 0 || uint32_t(level) >= texture->levelCount) return false;
    if (texture->params.immutable && level >= texture->params.immutableLevels) return false;
    const TextureImage* image = textureImage(texture, 0, uint32_t(level));
    return image && image->width > 0;
}

// Resolves one operand; false (error recorded while checking) when it
// names nothing usable.
// A generated name never bound is an object without images: not complete,
// as piglit's copy checks and their peers answer (GL_INVALID_OPERATION
// rather than the GL_INVALID_VALUE of a name never generated).
bool generatedName(GLContext* context, NameTable* table, uint32_t name) {
    if (!name || !table) return false;
    pthread_mutex_lock(&table->lock);
    const bool generated = nameWasGenerated(&context->api, table->ranges, name);
    pthread_mutex_unlock(&table->lock);
    return generated;
}

bool resolve(GLContext* context, uint32_t name, bool isTexture, TextureTargetIndex index, int32_t level, bool checks,
             Operand* out) {
    out->isTexture = isTexture;
    void* found = nullptr;
    if (!isTexture) {
        NameTable* table = context->names.renderbuffers;
        if (!name || !table || !nameTableLookup(context, table, name, &found) || !found)
            return checks ? fail(context, generatedName(context, table, name) ? kGLInvalidOperation : kGLInvalidValue)
                          : false;
        // A renderbuffer has its one image at level 0.
        if (level != 0) return checks ? fail(context, kGLInvalidValue) : false;
        auto* renderbuffer = static_cast<RenderbufferObject*>(found);
        out->object = renderbuffer;
        out->index = renderbuffer->formatIndex;
        out->internalFormat = renderbuffer->internalFormat;
        out->samples = renderbuffer->samples;
        out->multisample = renderbuffer->samples > 1;
        out->width = renderbuffer->width;
        out->height = renderbuffer->height;
        out->depth = 1;
        return true;
    }
    NameTable* table = context->names.textures;
    if (!name || !table || !nameTableLookup(context, table, name, &found) || !found) {
        if (!checks) return false;
        return fail(context, generatedName(context, table, name) ? kGLInvalidOperation : kGLInvalidValue);
    }
    auto* texture = static_cast<TextureObject*>(found);
    if (checks) {
        if (texture->targetIndex != index) return fail(context, kGLInvalidEnum);
        // Completeness is the texture's own, by its own parameters: no
        // sampler object is involved in a copy. A texture without images
        // is incomplete before its level is looked at.
        const int32_t code = context->workaroundCode;
        if (!checkTextureCompleteness(context, texture, &texture->params.sampler, code == 5 || code == 7 || code == 8))
            return fail(context, kGLInvalidOperation);
        // A valid level is one the texture holds an image at (of its
        // storage, when immutable), whatever its filters sample.
        if (!levelDefined(texture, level)) return fail(context, kGLInvalidValue);
    }
    const TextureImage* image = levelDefined(texture, level) ? textureViewImage(texture, 0, uint32_t(level)) : nullptr;
    if (!image) return checks ? fail(context, kGLInvalidValue) : false;
    // A view copies from and into the texture whose storage it uses, by
    // that texture's level and layer numbers; its own format and extent
    // are what the checks judge.
    TextureObject* owner = texture->isView ? textureStorageOwner(context, texture) : texture;
    if (!owner) return checks ? fail(context, kGLInvalidValue) : false;
    if (texture->isView) {
        out->levelOffset = std::max(texture->params.viewMinLevel, 0);
        out->sliceOffset = owner->targetIndex == kTexture3D ? 0 : std::max(texture->params.viewMinLayer, 0);
    }
    out->object = owner;
    out->index = image->formatIndex;
    out->internalFormat = image->internalFormat;
    out->compressed = image->compressed != 0;
    if (out->compressed) {
        const uint32_t block = formatDesc(image->formatIndex).block;
        out->blockWidth = (block >> 8) & 0xFF ? (block >> 8) & 0xFF : 1;
        out->blockHeight = (block >> 16) & 0xFF ? (block >> 16) & 0xFF : 1;
        out->blockDepth = (block >> 24) & 0xFF ? (block >> 24) & 0xFF : 1;
    }
    out->samples = texture->params.samples;
    out->multisample = index == kTexture2DMultisample || index == kTexture2DMultisampleArray;
    // The layers of every array (a 1D array's too) and a cube map's six
    // faces are the copy's slices, named by z.
    const int32_t layers = texture->isView         ? std::max(texture->params.viewNumLayers, 1)
                           : image->layerCount > 1 ? image->layerCount
                                                   : 1;
    out->width = image->width;
    out->height = index == kTexture1DArray ? 1 : image->height;
    switch (index) {
    case kTextureCubeMap: out->depth = 6; break;
    case kTexture1DArray:
    case kTexture2DArray:
    case kTextureCubeMapArray:
    case kTexture2DMultisampleArray: out->depth = layers; break;
    default: out->depth = index == kTexture3D ? image->depth : 1; break;
    }
    return true;
}

int64_t blocksOf(int64_t size, int64_t block) { return (size + block - 1) / block; }

bool within(int64_t offset, int64_t size, int64_t limit) { return offset >= 0 && size >= 0 && offset + size <= limit; }

bool regionsValid(const Operand& s, const Operand& d, int64_t sx, int64_t sy, int64_t sz, int64_t dx, int64_t dy,
                  int64_t dz, int64_t w, int64_t h, int64_t depth) {
    // A renderbuffer is one slice deep: its region's z range too must lie
    // inside it.
    if (!s.isTexture) {
        if (!within(sx, w, s.width) || !within(sy, h, s.height) || !within(sz, depth, s.depth)) return false;
    } else {
        if (s.compressed && (w % s.blockWidth || h % s.blockHeight || depth % s.blockDepth || sx % s.blockWidth ||
                             sy % s.blockHeight || sz % s.blockDepth))
            return false;
        if (!within(sx, w, s.width) || !within(sy, h, s.height) || !within(sz, depth, s.depth)) return false;
    }
    const int64_t cw = blocksOf(w, s.blockWidth), ch = blocksOf(h, s.blockHeight), cd = blocksOf(depth, s.blockDepth);
    if (!d.isTexture) return within(dx, cw, d.width) && within(dy, ch, d.height) && within(dz, cd, d.depth);
    if (s.compressed && (dx % s.blockWidth || dy % s.blockHeight || dz % s.blockDepth)) return false;
    return within(dx, cw * d.blockWidth, d.width) && within(dy, ch * d.blockHeight, d.height) &&
           within(dz, cd * d.blockDepth, d.depth);
}

bool twinPair(uint32_t a, uint32_t b) {
    if (a > b) {
        const uint32_t t = a;
        a = b;
        b = t;
    }
    // EAC and ETC2 formats and their signed or sRGB twins, side by side.
    static constexpr uint32_t kPairs[][2] = {
        {GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC},
        {GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC},
        {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2},
    };
    for (const auto& pair : kPairs)
        if (a == pair[0] && b == pair[1]) return true;
    // ASTC: each linear 2D block size (0x93B0..0x93BD) and its sRGB form
    // 0x20 above; each 3D one (0x93C0..0x93C9) the same.
    if (a >= 0x93B0 && a <= 0x93BD && b == a + 0x20) return true;
    if (a >= 0x93C0 && a <= 0x93C9 && b == a + 0x20) return true;
    return false;
}

bool oneOf(uint32_t value, std::initializer_list<uint32_t> list) {
    for (uint32_t v : list)
        if (v == value) return true;
    return false;
}

}  // namespace

bool copyImageTargetIndex(uint32_t target, bool* isTexture, TextureTargetIndex* index) {
    *isTexture = true;
    switch (target) {
    case GL_TEXTURE_1D: *index = kTexture1D; return true;
    case GL_TEXTURE_2D: *index = kTexture2D; return true;
    case GL_TEXTURE_3D: *index = kTexture3D; return true;
    case GL_TEXTURE_CUBE_MAP: *index = kTextureCubeMap; return true;
    case GL_TEXTURE_RECTANGLE: *index = kTextureRectangle; return true;
    case GL_TEXTURE_1D_ARRAY: *index = kTexture1DArray; return true;
    case GL_TEXTURE_2D_ARRAY: *index = kTexture2DArray; return true;
    case GL_TEXTURE_2D_MULTISAMPLE: *index = kTexture2DMultisample; return true;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: *index = kTexture2DMultisampleArray; return true;
    case GL_TEXTURE_CUBE_MAP_ARRAY: *index = kTextureCubeMapArray; return true;
    case GL_RENDERBUFFER:
        *isTexture = false;
        *index = kTextureInvalid;
        return true;
    default:
        *isTexture = false;
        *index = kTextureInvalid;
        return false;
    }
}

bool copyImageFormatsCompatible(FormatIndex source, FormatIndex destination, uint32_t sourceInternalFormat,
                                uint32_t destinationInternalFormat) {
    const FormatDesc& s = formatDesc(source);
    const FormatDesc& d = formatDesc(destination);
    const bool sc = s.compression != kCompressionNone, dc = d.compression != kCompressionNone;
    if (!sc && !dc) return s.bitsPerPixel == d.bitsPerPixel;
    if (sc != dc) {
        const FormatDesc& u = sc ? d : s;
        const FormatDesc& c = sc ? s : d;
        return u.bitsPerPixel == (c.block & 0xFF) * 8;
    }
    return source == destination || twinPair(sourceInternalFormat, destinationInternalFormat);
}

bool copyImageFormatsMatch(uint32_t sourceInternalFormat, uint32_t destinationInternalFormat, bool sourceCompressed,
                           bool destinationCompressed) {
    if (sourceCompressed == destinationCompressed) return true;
    // Between a compressed and an uncompressed level the uncompressed side
    // is one of the formats whose texel is a whole block of 128 or 64 bits;
    // the sizes themselves are compared with the formats' compatibility.
    // Every compressed format pairs with them by its block size alone.
    const uint32_t u = sourceCompressed ? destinationInternalFormat : sourceInternalFormat;
    return oneOf(u, {GL_RGBA32UI, GL_RGBA32I, GL_RGBA32F, GL_RGBA16F, GL_RG32F, GL_RGBA16UI, GL_RG32UI, GL_RGBA16I,
                     GL_RG32I, GL_RGBA16, GL_RGBA16_SNORM});
}

void implCopyImageSubData(GLContext* context, uint32_t srcName, uint32_t, int32_t srcLevel, int32_t srcX, int32_t srcY,
                          int32_t srcZ, uint32_t dstName, uint32_t, int32_t dstLevel, int32_t dstX, int32_t dstY,
                          int32_t dstZ, int32_t srcWidth, int32_t srcHeight, int32_t srcDepth, bool srcIsTexture,
                          TextureTargetIndex srcIndex, bool dstIsTexture, TextureTargetIndex dstIndex) {
    const bool checks = glChecksArguments(context);
    Operand s, d;
    if (!resolve(context, srcName, srcIsTexture, srcIndex, srcLevel, checks, &s)) return;
    if (!resolve(context, dstName, dstIsTexture, dstIndex, dstLevel, checks, &d)) return;
    const bool regions =
        regionsValid(s, d, srcX, srcY, srcZ, dstX, dstY, dstZ, srcWidth, srcHeight, srcDepth) && srcWidth >= 0;
    if (checks) {
        if (!regions) return glRecordErrorIn(context, kGLInvalidValue);
        const bool samplesAgree =
            s.samples == d.samples || (s.samples <= 1 && d.samples <= 1 && (s.samples | d.samples) <= 1);
        if (!copyImageFormatsCompatible(s.index, d.index, s.internalFormat, d.internalFormat) ||
            s.multisample != d.multisample || !samplesAgree ||
            !copyImageFormatsMatch(s.internalFormat, d.internalFormat, s.compressed, d.compressed))
            return glRecordErrorIn(context, kGLInvalidOperation);
    } else if (!regions) {
        // Unchecked, the hardware is never handed a region outside either
        // operand.
        return;
    }
    const uint32_t kind = (s.isTexture ? 0 : 2) + (d.isTexture ? 0 : 1);
    if (context->hooks.TexSubImageUpload)
        context->hooks.TexSubImageUpload(context, s.object, d.object, kind, srcLevel + s.levelOffset, srcX, srcY,
                                         srcZ + s.sliceOffset, dstLevel + d.levelOffset, dstX, dstY,
                                         dstZ + d.sliceOffset, srcWidth, srcHeight, srcDepth);
}
