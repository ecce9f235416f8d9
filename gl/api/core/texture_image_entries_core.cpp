// The image commands: define, update, copy and read back the levels of the
// active unit's texture of a target (or of the context's proxy object).
// The defining commands leave their format and size rules to
// validateTexImage; a proxy target whose image is too large is no error,
// its level is emptied instead (arguments refused in form are errors there
// too). The compressed commands work out the expected image
// size themselves (from the format's blocks or the pixel-store block
// values) and define the level before they look at the unpack buffer.
// Unchecked, no call hands the texture objects a negative size or a level
// outside the level records.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <cstdint>

#include "gl/api/core/compressed_image_entries_core.h"
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/texture_entries_core.h"
#include "gl/api/texture_image_targets.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_compressed_image.h"
#include "gl/pixel/texture/texture_copy.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/pixel/texture/texture_readback.h"
#include "gl/pixel/texture/texture_sub_image.h"
#include "gl/context/pixel_store.h"

namespace {

void refuseTarget(GLContext* context) {
    if (entryChecks(context)) refuse(context, kGLInvalidEnum);
}

// What an unchecked call may still hand on: a level inside the level
// records, sizes not negative and a border of 0 or 1 inside the width.
bool sizesUsable(const TextureObject* texture, GLint level, GLsizei width, GLsizei height, GLsizei depth,
                 GLint border) {
    return level >= 0 && uint32_t(level) < texture->levelCount && width >= 0 && height >= 0 && depth >= 0 &&
           border >= 0 && border <= 1 && width >= 2 * border;
}

// A proxy query that failed: its level (when the level is one the records
// hold) is emptied, and the validation's error is taken back unless an
// error was pending before the call.
void proxyQueryFailed(GLContext* context, const ImageTarget& t, GLint level, uint32_t pendingBefore,
                      uint32_t internalFormatAfter) {
    // The level comes from the caller: a level past the records (the very
    // reason the validation failed) has no record to empty.
    if (TextureImage* image = level >= 0 ? textureImage(t.texture, t.face, uint32_t(level)) : nullptr) {
        resetTextureImageLevel(image);
        image->internalFormat = internalFormatAfter;
    }
    if (pendingBefore == kGLNoError) glTakeError(context);
}

// An image without texels once the border is taken off (an array's layer
// count counts as one): no error; a proxy query of one answers as for a
// failed one.
bool emptyImage(GLenum target, GLsizei width, GLsizei height, GLsizei depth, GLint border) {
    const bool layeredHeight = target == GL_TEXTURE_1D_ARRAY || target == GL_PROXY_TEXTURE_1D_ARRAY;
    const bool layeredDepth = target == GL_TEXTURE_2D_ARRAY || target == GL_PROXY_TEXTURE_2D_ARRAY ||
                              target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_PROXY_TEXTURE_CUBE_MAP_ARRAY;
    const int64_t b = 2 * int64_t(border);
    return int64_t(width) - b == 0 || (layeredHeight ? height : int64_t(height) - b) == 0 ||
           (layeredDepth ? depth : int64_t(depth) - b) == 0;
}

// A texture given immutable storage keeps the levels the storage made: a
// multisample image of one is refused (true) as the other images are.
bool immutableRedefined(GLContext* context, const ImageTarget& t) {
    if (t.proxy || !t.texture->params.immutable || !entryChecks(context)) return false;
    refuse(context, kGLInvalidOperation);
    return true;
}

// The validation of a defining command, with the proxy handling; false
// ends the call.
bool imageValidated(GLContext* context, const ImageTarget& t, GLenum target, GLint level, GLint internalformat,
                    GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                    bool hasData) {
    // An immutable texture keeps the levels its storage made: redefining
    // one would leave the storage and the level records apart.
    if (!t.proxy && t.texture->params.immutable) return refuse(context, kGLInvalidOperation), false;
    const uint32_t before = context->pendingError;
    if (t.proxy) {
        // A proxy query answers whether the image would fit: one too large
        // empties the proxy's level without an error. Arguments no image
        // could have (a format, level, border or size the rules refuse in
        // form) are errors as for any target, and leave the proxy as it was.
        if (!validateTexImageFormat(context, target, uint32_t(internalformat), format, type, border, hasData))
            return false;
        if (texImageTooLarge(context, target, level, width, height, depth, border)) {
            proxyQueryFailed(context, t, level, before, GL_RGBA);
            return false;
        }
        if (!validateTexImageSize(context, target, level, width, height, depth, border).ok) return false;
        if (!emptyImage(target, width, height, depth, border)) return true;
        proxyQueryFailed(context, t, level, before, GL_RGBA);
        return false;
    }
    // An image without texels still defines its level, as empty: what the
    // level held before is gone (its size reads 0 and the texture is
    // incomplete), where the level kept its old image before.
    if (!validateTexImage(context, target, level, uint32_t(internalformat), width, height, depth, border, format, type,
                          hasData))
        return false;
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(uint32_t(internalformat), type, &sized);
    return textureLevelFits(context, index, width, height, depth, 1);
}

// ---- Compressed definition ------------------------------------------------------

bool isRgtcOrEtc(uint32_t kind) {
    return kind == kCompressionRgtc1 || kind == kCompressionRgtc2 || kind == kCompressionEtc;
}

// The steps glCompressedTexImage2D and glCompressedTexImage3D share once
// the target is accepted.
void compressedTexImage(GLContext* context, const ImageTarget& t, const CompressedImage& c) {
    const bool checks = entryChecks(context);
    const bool is3D = c.is3D;
    if (checks) {
        if (t.texture->params.immutable) return compressedFailed(context, t, c.level, kGLInvalidOperation);
        if (c.width < 0 || c.height < 0 || c.imageSize < 0 || (is3D && c.depth < 0))
            return compressedFailed(context, t, c.level, kGLInvalidValue);
    }
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(c.internalformat, GL_FLOAT, &sized);
    const uint32_t kind = index < kFormatEmpty ? formatDesc(index).compression : kCompressionNone;
    if (checks) {
        if (kind == kCompressionNone) return compressedFailed(context, t, c.level, kGLInvalidEnum);
        const bool arrayTarget =
            t.texture->targetIndex == kTexture2DArray || t.texture->targetIndex == kTextureCubeMapArray;
        bool refused = false;
        if (!is3D)
            refused = (isRgtcOrEtc(kind) || kind == kCompressionBptc) && c.border != 0;
        else
            refused =
                (isRgtcOrEtc(kind) && (!arrayTarget || c.border != 0)) || (kind == kCompressionBptc && c.border != 0);
        if (refused) return compressedFailed(context, t, c.level, kGLInvalidOperation);
    }
    const GLsizei depth = is3D ? c.depth : 1 + 2 * c.border;
    if (checks || is3D) {
        if (!validateTexImage(context, c.target, c.level, c.internalformat, c.width, c.height, depth, c.border, GL_RGBA,
                              GL_FLOAT, kTexImageCompressed) ||
            emptyImage(c.target, c.width, c.height, depth, c.border)) {
            if (t.proxy) compressedFailed(context, t, c.level, kGLNoError);
            return;
        }
    }
    if (checks && !compressedImageSizeMatches(context, t, c, index)) return;
    compressedDefineAndUpload(context, t, c, index, CompressedRules::kCore);
}

// ---- Read-back checks ---------------------------------------------------------

// The checks glGetCompressedTexImage, its bounded form and glGetnTexImageARB
// share; the selected texture, or null (error recorded) to stop.
TextureObject* readBackChecked(GLContext* context, GLenum target, GLint level, uint32_t* face) {
    const ImageTarget t = readBackTarget(context, target);
    *face = t.face;
    const bool checks = entryChecks(context);
    if (!t.texture) {
        if (checks) refuse(context, kGLInvalidEnum);
        return nullptr;
    }
    if (checks) {
        if (target == GL_TEXTURE_RECTANGLE && level != 0) return refuse(context, kGLInvalidValue), nullptr;
        if ((target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY) && !textureHasBaseImage(t.texture))
            return refuse(context, kGLInvalidOperation), nullptr;
        if (level < 0 || uint32_t(level) >= context->limits.maxTextureLevels)
            return refuse(context, kGLInvalidValue), nullptr;
    }
    if (level < 0 || uint32_t(level) >= t.texture->levelCount) return nullptr;
    return t.texture;
}

}  // namespace

// ---- Compressed definition: the shared steps ------------------------------------

void compressedFailed(GLContext* context, const ImageTarget& t, GLint level, uint32_t error) {
    if (!t.proxy) return refuse(context, error);
    if (TextureImage* image = level >= 0 ? textureImage(t.texture, 0, uint32_t(level)) : nullptr)
        resetTextureImageLevel(image);
}

bool compressedImageSizeMatches(GLContext* context, const ImageTarget& t, const CompressedImage& c, FormatIndex index) {
    const bool is3D = c.is3D;
    if (useCompressedBlockPixelStore(context, index, true)) {
        const PixelStoreRecord& s = unpackStateInForce(context);
        // A multiple of 0 is 0 only.
        auto multiple = [](int32_t value, int32_t of) { return of ? value % of == 0 : value == 0; };
        auto blocksOf = [](int64_t size, int32_t edge) { return edge > 0 ? (size + edge - 1) / edge : 0; };
        if (!multiple(s.skipPixels, s.compressedBlockWidth) || !multiple(s.skipRows, s.compressedBlockHeight) ||
            (is3D && !multiple(s.skipImages, s.compressedBlockDepth))) {
            refuse(context, kGLInvalidOperation);
            return false;
        }
        int64_t expected = blocksOf(c.width, s.compressedBlockWidth) * blocksOf(c.height, s.compressedBlockHeight);
        if (is3D) expected *= blocksOf(c.depth, s.compressedBlockDepth);
        if (int64_t(c.imageSize) != expected * s.compressedBlockSize) {
            refuse(context, kGLInvalidOperation);
            return false;
        }
        return true;
    }
    if (int64_t(c.imageSize) != compressedImageBytes(index, c.width, c.height, is3D ? c.depth : 0)) {
        compressedFailed(context, t, c.level, kGLInvalidValue);
        return false;
    }
    return true;
}

void compressedDefineAndUpload(GLContext* context, const ImageTarget& t, const CompressedImage& c, FormatIndex index,
                               CompressedRules rules) {
    const bool checks = entryChecks(context);
    const bool es = rules == CompressedRules::kEs;
    const bool is3D = c.is3D;
    const GLsizei depth = is3D ? c.depth : 1 + 2 * c.border;
    if (!sizesUsable(t.texture, c.level, c.width, c.height, depth, c.border) || c.imageSize < 0) return;
    if (!is3D) updateCubeMapAfterImage(context, t.texture, t.face);
    const FormatIndex storage = textureStorageFormat(context, index);
    const uint32_t face = is3D ? 0 : t.face;
    defineTextureImageLevel(context, t.texture, face, uint32_t(c.level), c.internalformat, index, storage, c.width,
                            c.height, depth, c.border, 0);
    BufferObject* buffer = nullptr;
    if (const uint32_t name = unpackBufferName(context)) {
        buffer = bufferLookup(context, name);
        if (!buffer) {
            if (es && t.proxy) compressedFailed(context, t, c.level, kGLNoError);
            return;
        }
        // Compared without a sum: an offset near 2^64 would wrap one.
        const uint64_t offset = uint64_t(uintptr_t(c.data));
        const uint64_t size = buffer->size > 0 ? uint64_t(buffer->size) : 0;
        if (checks && (offset > size || uint64_t(c.imageSize) > size - offset))
            return compressedFailed(context, t, c.level, es ? kGLInvalidOperation : kGLInvalidEnum);
    }
    if (is3D)
        implCompressedTexImage3D(context, c.target, c.level, c.internalformat, c.width, c.height, c.depth, c.border,
                                 c.imageSize, c.data, t.texture, buffer, storage, index, t.proxy);
    else
        implCompressedTexImage2D(context, c.target, c.level, c.internalformat, c.width, c.height, c.border, c.imageSize,
                                 c.data, t.texture, buffer, storage, index, t.proxy, t.face);
}

// ---- Image definition -----------------------------------------------------------

// The extent of one texel row with its border on an axis a dimension has
// no size of: a border other than 0 or 1 (refused by its own rule) counts
// as none, so that no value of the argument overflows.
namespace {
GLsizei borderedExtent(GLint border) { return border == 1 ? 3 : 1; }
}  // namespace

void glTexImage1D_core_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                            GLint border, GLenum format, GLenum type, const void* pixels) {
    const ImageTarget t = image1DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const uint32_t unpack = unpackBufferName(context);
    if (entryChecks(context)) {
        if (!imageValidated(context, t, target, level, internalformat, width, borderedExtent(border),
                            borderedExtent(border), border, format, type, pixels || unpack))
            return;
    } else if (!sizesUsable(t.texture, level, width, 0, 0, border)) {
        return;
    }
    implTexImage1D(context, target, level, uint32_t(internalformat), width, border, format, type, pixels, t.texture,
                   t.proxy, unpack);
}

void glTexImage2D_core_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                            GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    const ImageTarget t = image2DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const uint32_t unpack = unpackBufferName(context);
    if (entryChecks(context)) {
        if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE)
            return refuse(context, kGLInvalidEnum);
        if (!imageValidated(context, t, target, level, internalformat, width, height, borderedExtent(border), border,
                            format, type, pixels || unpack))
            return;
    } else if (!sizesUsable(t.texture, level, width, height, 0, border)) {
        return;
    }
    implTexImage2D(context, target, level, uint32_t(internalformat), width, height, border, format, type, pixels,
                   t.texture, t.proxy, t.face, unpack);
}

// The format and size rules hold whatever the gate.
void glTexImage3D_core_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                            GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                            const void* pixels) {
    const ImageTarget t = image3DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const uint32_t unpack = unpackBufferName(context);
    if (entryChecks(context) &&
        (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY))
        return refuse(context, kGLInvalidEnum);
    if (!imageValidated(context, t, target, level, internalformat, width, height, depth, border, format, type,
                        pixels || unpack))
        return;
    if (!sizesUsable(t.texture, level, width, height, depth, border)) return;
    implTexImage3D(context, level, uint32_t(internalformat), width, height, depth, border, format, type, pixels,
                   t.texture, t.proxy, unpack);
}

// With checks the multisample targets only; without, any target of
// glTexImage2D.
void glTexImage2DMultisample_core_body(GLContext* context, GLenum target, GLsizei samples, GLenum internalformat,
                                       GLsizei width, GLsizei height, GLboolean fixedsamplelocations) {
    const bool multisample = target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE;
    const ImageTarget t = image2DTarget(context, target);
    if (!t.texture || (entryChecks(context) && !multisample)) return refuseTarget(context);
    if (immutableRedefined(context, t)) return;
    implTexImage2DMultisample(context, target, samples, internalformat, width, height, fixedsamplelocations, t.texture,
                              t.face, t.proxy);
}

void glTexImage3DMultisample_core_body(GLContext* context, GLenum target, GLsizei samples, GLenum internalformat,
                                       GLsizei width, GLsizei height, GLsizei depth, GLboolean fixedsamplelocations) {
    const bool multisample =
        target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY;
    const ImageTarget t = image3DTarget(context, target);
    if (!t.texture || (entryChecks(context) && !multisample)) return refuseTarget(context);
    if (immutableRedefined(context, t)) return;
    implTexImage3DMultisample(context, target, samples, internalformat, width, height, depth, fixedsamplelocations,
                              t.texture, context->state.texture.activeUnit, t.proxy);
}

// ---- Compressed definition ------------------------------------------------------

// No compressed format has a 1D form: a call that passes every other check
// is refused, and none defines an image.
void glCompressedTexImage1D_core_body(GLContext* context, GLenum target, GLint level, GLenum internalformat,
                                      GLsizei width, GLint border, GLsizei imageSize, const void*) {
    const ImageTarget t = image1DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    if (!entryChecks(context)) return;
    if (width < 0 || imageSize < 0) return compressedFailed(context, t, level, kGLInvalidValue);
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalformat, GL_FLOAT, &sized);
    if (index >= kFormatEmpty || formatDesc(index).compression == kCompressionNone)
        return compressedFailed(context, t, level, kGLInvalidEnum);
    if (validateTexImage(context, target, level, internalformat, width, borderedExtent(border), borderedExtent(border),
                         border, GL_RGBA, GL_FLOAT, kTexImageCompressed) &&
        !emptyImage(target, width, borderedExtent(border), borderedExtent(border), border))
        return refuse(context, kGLInvalidOperation);
    if (t.proxy) compressedFailed(context, t, level, kGLNoError);
}

void glCompressedTexImage2D_core_body(GLContext* context, GLenum target, GLint level, GLenum internalformat,
                                      GLsizei width, GLsizei height, GLint border, GLsizei imageSize,
                                      const void* data) {
    const ImageTarget t = image2DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    if (entryChecks(context)) {
        if (target == GL_TEXTURE_RECTANGLE || target == GL_PROXY_TEXTURE_RECTANGLE ||
            target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE)
            return refuse(context, kGLInvalidEnum);
        if (target == GL_TEXTURE_1D_ARRAY || target == GL_PROXY_TEXTURE_1D_ARRAY)
            return refuse(context, kGLInvalidOperation);
    } else if (t.texture->targetIndex == kTexture1DArray || t.texture->targetIndex == kTexture2DMultisample) {
        return;
    }
    compressedTexImage(context, t, {target, level, internalformat, false, width, height, 1, border, imageSize, data});
}

void glCompressedTexImage3D_core_body(GLContext* context, GLenum target, GLint level, GLenum internalformat,
                                      GLsizei width, GLsizei height, GLsizei depth, GLint border, GLsizei imageSize,
                                      const void* data) {
    const ImageTarget t = image3DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return refuseTarget(context);
    compressedTexImage(context, t,
                       {target, level, internalformat, true, width, height, depth, border, imageSize, data});
}

// ---- Sub-image updates ----------------------------------------------------------

void glTexSubImage1D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLsizei width,
                               GLenum format, GLenum type, const void* pixels) {
    if (target != GL_TEXTURE_1D) return refuseTarget(context);
    implTexSubImage1D(context, activeUnitTexture(context, kTexture1D), level, xoffset, width, format, type, pixels);
}

// A 1D array's rows are its layers: yoffset selects the first.
void glTexSubImage2D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                               GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    const ImageTarget t = subImage2DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const uint32_t selector = target == GL_TEXTURE_1D_ARRAY ? uint32_t(yoffset) : t.face;
    implTexSubImage2D(context, t.texture, selector, level, xoffset, yoffset, width, height, format, type, pixels);
}

void glTexSubImage3D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                               GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                               const void* pixels) {
    TextureObject* texture = subImage3DTarget(context, target);
    if (!texture) return refuseTarget(context);
    const uint32_t selector = target == GL_TEXTURE_3D ? 0 : uint32_t(zoffset);
    implTexSubImage3D(context, texture, selector, level, xoffset, yoffset, zoffset, width, height, depth, format, type,
                      pixels);
}

void glCompressedTexSubImage1D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLsizei width,
                                         GLenum format, GLsizei imageSize, const void* data) {
    if (target != GL_TEXTURE_1D) return refuseTarget(context);
    implCompressedTexSubImage1D(context, activeUnitTexture(context, kTexture1D), level, xoffset, width, format,
                                imageSize, data);
}

void glCompressedTexSubImage2D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                         GLsizei width, GLsizei height, GLenum format, GLsizei imageSize,
                                         const void* data) {
    const ImageTarget t = subImage2DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const uint32_t selector = target == GL_TEXTURE_1D_ARRAY ? uint32_t(yoffset) : t.face;
    implCompressedTexSubImage2D(context, t.texture, selector, level, xoffset, yoffset, width, height, format, imageSize,
                                data);
}

void glCompressedTexSubImage3D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                         GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                         GLsizei imageSize, const void* data) {
    TextureObject* texture = subImage3DTarget(context, target);
    if (!texture) return refuseTarget(context);
    const uint32_t selector = target == GL_TEXTURE_3D ? 0 : uint32_t(zoffset);
    implCompressedTexSubImage3D(context, texture, selector, level, xoffset, yoffset, zoffset, width, height, depth,
                                format, imageSize, data);
}

// ---- Copies from the read framebuffer -----------------------------------------

void glCopyTexImage1D_core_body(GLContext* context, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                GLsizei width, GLint border) {
    implCopyTexImage1D(context, target, level, internalformat, x, y, width, border);
}

void glCopyTexImage2D_core_body(GLContext* context, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                GLsizei width, GLsizei height, GLint border) {
    implCopyTexImage2D(context, target, level, internalformat, x, y, width, height, border);
}

// The level is tested before the target.
void glCopyTexSubImage1D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                                   GLsizei width) {
    if (entryChecks(context)) {
        if (level < 0 || uint32_t(level) > context->limits.maxTextureLevels - 1)
            return refuse(context, kGLInvalidValue);
        if (target != GL_TEXTURE_1D) return refuse(context, kGLInvalidEnum);
    } else if (target != GL_TEXTURE_1D) {
        return;
    }
    implCopyTexSubImage1D(context, activeUnitTexture(context, kTexture1D), level, xoffset, x, y, width);
}

void glCopyTexSubImage2D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                   GLint x, GLint y, GLsizei width, GLsizei height) {
    const ImageTarget t = subImage2DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    if (entryChecks(context)) {
        const GLLimits& l = context->limits;
        const uint32_t highest = target == GL_TEXTURE_RECTANGLE ? 0
                                 : isCubeFaceTarget(target)     ? l.maxCubeMapTextureLevels - 1
                                                                : l.maxTextureLevels - 1;
        if (level < 0 || uint32_t(level) > highest) return refuse(context, kGLInvalidValue);
    }
    const uint32_t selector = target == GL_TEXTURE_1D_ARRAY ? uint32_t(yoffset) : t.face;
    implCopyTexSubImage2D(context, t.texture, selector, level, xoffset, yoffset, x, y, width, height);
}

void glCopyTexSubImage3D_core_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                   GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height) {
    TextureObject* texture = subImage3DTarget(context, target);
    if (!texture) return refuseTarget(context);
    if (entryChecks(context)) {
        const GLLimits& l = context->limits;
        const uint32_t highest = target == GL_TEXTURE_3D         ? l.max3DTextureLevels - 1
                                 : target == GL_TEXTURE_2D_ARRAY ? l.maxTextureLevels - 1
                                                                 : l.maxCubeMapTextureLevels - 1;
        if (level < 0 || uint32_t(level) > highest) return refuse(context, kGLInvalidValue);
    }
    const uint32_t selector = target == GL_TEXTURE_3D ? 0 : uint32_t(zoffset);
    implCopyTexSubImage3D(context, texture, selector, level, xoffset, yoffset, zoffset, x, y, width, height);
}

// ---- Read-back ------------------------------------------------------------------

void glGetTexImage_core_body(GLContext* context, GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    implGetTexImage(context, target, level, format, type, pixels);
}

void glGetCompressedTexImage_core_body(GLContext* context, GLenum target, GLint level, void* pixels) {
    uint32_t face = 0;
    TextureObject* texture = readBackChecked(context, target, level, &face);
    if (!texture) return;
    TextureImage* record = textureImage(texture, face, uint32_t(level));
    if (!record || !record->compressed) {
        if (entryChecks(context)) refuse(context, kGLInvalidOperation);
        return;
    }
    implGetCompressedTexImage(context, target, level, pixels, texture, record);
}

// The caller's buffer holds the whole level: every layer of it.
void glGetnCompressedTexImageARB_core_body(GLContext* context, GLenum target, GLint level, GLsizei bufSize,
                                           void* pixels) {
    uint32_t face = 0;
    TextureObject* texture = readBackChecked(context, target, level, &face);
    if (!texture) return;
    TextureImage* record = textureImage(texture, face, uint32_t(level));
    const bool checks = entryChecks(context);
    if (!record || !record->compressed) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    // compressedSize counts every layer of the level already.
    if (checks && int64_t(bufSize) < record->compressedSize) return refuse(context, kGLInvalidOperation);
    implGetnCompressedTexImage(context, target, level, bufSize, pixels, record, texture);
}

void glGetnTexImageARB_core_body(GLContext* context, GLenum target, GLint level, GLenum format, GLenum type,
                                 GLsizei bufSize, void* pixels) {
    uint32_t face = 0;
    TextureObject* texture = readBackChecked(context, target, level, &face);
    if (!texture) return;
    TextureObject* owner = textureStorageOwner(context, texture);
    if (!owner) return;
    // Checked in the view's own format; read from its owner's level.
    if (!validateGetTexImage(context, texture, level, face, format, type)) return;
    const bool layered = textureIndexIsLayered(texture->targetIndex);
    TextureImage* own = textureViewImage(texture, layered ? 0 : face, uint32_t(level));
    if (!own || !validateGetTexImageFormat(context, format, own->internalFormat)) return;
    if (readTextureViewPart(context, texture, level, face, format, type, bufSize, pixels)) return;
    const int32_t ownerLevel = level + (texture->isView ? texture->params.viewMinLevel : 0);
    TextureImage* ownerRecord = textureImage(owner, face, uint32_t(ownerLevel));
    if (!ownerRecord) return;
    implGetnTexImage(context, target, ownerLevel, format, type, bufSize, pixels, owner, ownerRecord, own);
}
