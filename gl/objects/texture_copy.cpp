// Framebuffer-to-texture copies. The level is defined here (for the
// defining commands) and handed to the hardware layer, whose copy hooks
// blit from the read surface. A copy the hardware declines leaves the
// level's texels undefined: the CPU read of the read framebuffer comes with
// the pixel path's framebuffer reads.
#include "gl/objects/texture_copy.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"

namespace {

void fail(GLContext* context, uint32_t error) { glRecordErrorIn(context, error); }

bool isCubeFace(uint32_t target) {
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// The checks of the defining copies, then the level; false when nothing is
// to be copied (error recorded where one applies).
bool defineCopiedLevel(GLContext* context, TextureObject* texture, uint32_t target, uint32_t face, int32_t level,
                       uint32_t internalFormat, int32_t width, int32_t height, int32_t border) {
    const bool checks = glChecksArguments(context);
    if (checks && texture->params.immutable) return fail(context, kGLInvalidOperation), false;
    const int32_t depth = 1;
    if (checks) {
        const TexImageSizeResult size =
            validateTexImageSize(context, target, level, width, height, depth + 2 * border, border);
        if (!size.ok || !size.nonEmpty) return false;
    } else if (level < 0 || uint32_t(level) >= texture->levelCount || width <= 0 || height <= 0 || border < 0 ||
               border > 1 || width < 2 * border) {
        return false;
    }
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalFormat, 0, &sized);
    if (index >= kFormatEmpty) {
        if (checks) fail(context, kGLInvalidEnum);
        return false;
    }
    if (!ensureTextureFace(context, texture, face)) return false;
    defineTextureImageLevel(context, texture, face, uint32_t(level), internalFormat, index,
                            textureStorageFormat(context, index), width, height, 1, border, 0);
    return textureImage(texture, face, uint32_t(level)) != nullptr;
}

// The checks of the region copies: a defined level and a region inside it.
bool regionInsideLevel(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                       int32_t yoffset, int32_t zoffset, int32_t width, int32_t height) {
    const TextureImage* image = level >= 0 ? textureImage(texture, face, uint32_t(level)) : nullptr;
    const bool checks = glChecksArguments(context);
    if (!image || image->width <= 0) {
        if (checks) fail(context, level < 0 ? kGLInvalidValue : kGLInvalidOperation);
        return false;
    }
    const int32_t b = image->border;
    if (width < 0 || height < 0 || xoffset < -b || yoffset < -b || zoffset < 0 ||
        int64_t(xoffset) + width > image->width - b || int64_t(yoffset) + height > image->height - b ||
        zoffset >= (image->depth > 0 ? image->depth : 1)) {
        if (checks) fail(context, kGLInvalidValue);
        return false;
    }
    return int64_t(width) * height != 0;
}

// After the copy hook: when the hardware made the copy, the level of the
// records it wrote (faces or layers first .. first + count - 1) lives in
// the hardware's resource now, and its CPU copy is out of date.
void copied(GLContext* context, TextureObject* texture, int done, int32_t level, uint32_t first, uint32_t count) {
    if (done && texture->levelDirtyMask && level >= 0 && level < 32)
        for (uint32_t f = first; f < first + count && f < texture->faceCount; ++f)
            texture->levelDirtyMask[f] &= ~(1u << level);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

}  // namespace

void implCopyTexImage1D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                        int32_t y, int32_t width, int32_t border) {
    if (target != GL_TEXTURE_1D) return fail(context, kGLInvalidEnum);
    TextureObject* texture = boundTexture(context, context->state.texture.activeUnit, kTexture1D);
    if (!texture || !defineCopiedLevel(context, texture, target, 0, level, internalFormat, width, 1, border)) return;
    if (context->hooks.AllocTexImage1D) context->hooks.AllocTexImage1D(context, texture, uint32_t(level));
    const int done =
        context->hooks.CopyTexImage1D ? context->hooks.CopyTexImage1D(context, texture, uint32_t(level), x, y) : 0;
    copied(context, texture, done, level, 0, 1);
}

void implCopyTexImage2D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                        int32_t y, int32_t width, int32_t height, int32_t border) {
    TextureTargetIndex index = kTextureInvalid;
    uint32_t face = 0;
    if (isCubeFace(target)) {
        index = kTextureCubeMap;
        face = target - GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    } else if (target == GL_TEXTURE_2D || target == GL_TEXTURE_RECTANGLE || target == GL_TEXTURE_1D_ARRAY) {
        index = textureTargetToIndex(target);
    }
    if (index == kTextureInvalid) return fail(context, kGLInvalidEnum);
    TextureObject* texture = boundTexture(context, context->state.texture.activeUnit, index);
    if (!texture || !defineCopiedLevel(context, texture, target, face, level, internalFormat, width, height, border))
        return;
    if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, face, uint32_t(level));
    const int done = context->hooks.CopyTexImage2D
                         ? context->hooks.CopyTexImage2D(context, texture, face, uint32_t(level), x, y)
                         : 0;
    const TextureImage* image = textureImage(texture, face, uint32_t(level));
    const bool rows = texture->targetIndex == kTexture1DArray;
    copied(context, texture, done, level, face,
           rows && image && image->layerCount > 0 ? uint32_t(image->layerCount) : 1);
}

void implCopyTexSubImage1D(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset, int32_t x,
                           int32_t y, int32_t width) {
    if (!texture || !regionInsideLevel(context, texture, 0, level, xoffset, 0, 0, width, 1)) return;
    const int done = context->hooks.CopyTexSubImage1D
                         ? context->hooks.CopyTexSubImage1D(context, texture, uint32_t(level), x, y, width, xoffset)
                         : 0;
    copied(context, texture, done, level, 0, 1);
}

void implCopyTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                           int32_t yoffset, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!texture) return;
    // A 1D array's rows are its layers: the region is one row of the layer.
    const bool rows = texture->targetIndex == kTexture1DArray;
    if (rows) {
        const TextureImage* base = level >= 0 ? textureImage(texture, 0, uint32_t(level)) : nullptr;
        if (base && (yoffset < 0 || int64_t(yoffset) + height > base->layerCount)) {
            if (glChecksArguments(context)) fail(context, kGLInvalidValue);
            return;
        }
        if (!regionInsideLevel(context, texture, 0, level, xoffset, 0, 0, width, height ? 1 : 0)) return;
    } else if (!regionInsideLevel(context, texture, face, level, xoffset, yoffset, 0, width, height)) {
        return;
    }
    const int done = context->hooks.CopyTexSubImage2D
                         ? context->hooks.CopyTexSubImage2D(context, texture, face, uint32_t(level), x, y, width,
                                                            height, xoffset, yoffset)
                         : 0;
    if (rows)
        copied(context, texture, done, level, uint32_t(yoffset), uint32_t(height));
    else
        copied(context, texture, done, level, face, 1);
}

void implCopyTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                           int32_t yoffset, int32_t zoffset, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!texture) return;
    const bool layered = textureIndexIsLayered(texture->targetIndex);
    // A cube map's face (the zoffset the named-texture copy was given) is a
    // record of its own; the copy lands at depth 0 of it.
    const bool cube = texture->targetIndex == kTextureCubeMap;
    const TextureImage* base = level >= 0 ? textureImage(texture, 0, uint32_t(level)) : nullptr;
    if ((layered && base && (zoffset < 0 || zoffset >= base->layerCount)) || (cube && face >= 6)) {
        if (glChecksArguments(context)) fail(context, kGLInvalidValue);
        return;
    }
    const uint32_t record = cube ? face : 0;
    const int32_t z = layered || cube ? 0 : zoffset;
    if (!regionInsideLevel(context, texture, record, level, xoffset, yoffset, z, width, height)) return;
    const int done =
        context->hooks.CopyTexSubImage3D
            ? context->hooks.CopyTexSubImage3D(context, texture, layered || cube ? face : 0, uint32_t(level), x, y,
                                               width, height, xoffset, yoffset, cube ? 0 : zoffset)
            : 0;
    copied(context, texture, done, level, layered ? uint32_t(zoffset) : record, 1);
}
