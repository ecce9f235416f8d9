// Framebuffer-to-texture copies. The level is defined here (for the
// defining commands) and handed to the hardware layer, whose copy hooks
// blit from the read surface. A copy the hardware declines leaves the
// level's texels undefined: the CPU read of the read framebuffer comes with
// the pixel path's framebuffer reads.
#include "gl/objects/texture_copy.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/dri/drawable.h"
#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_upload.h"

namespace {

void fail(GLContext* context, uint32_t error) { glRecordErrorIn(context, error); }

bool isCubeFace(uint32_t target) {
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// ---- The read framebuffer's rules ------------------------------------------------

FramebufferObject* readFramebufferOf(const GLContext* context) {
    auto* fb = static_cast<FramebufferObject*>(context->readFramebuffer);
    return fb && fb->head.name != 0 ? fb : nullptr;
}

// The colour attachment the read buffer of a framebuffer object selects;
// null for a read buffer outside the colour attachments.
const FramebufferAttachment* readColour(const FramebufferObject* fb) {
    if (fb->readBuffer < GL_COLOR_ATTACHMENT0 || fb->readBuffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments)
        return nullptr;
    return &fb->attachments[fb->readBuffer - GL_COLOR_ATTACHMENT0];
}

FormatIndex attachedFormat(const FramebufferAttachment& a) {
    if (!a.type || !a.object) return kFormatNone;
    if (a.type == GL_RENDERBUFFER) return static_cast<const RenderbufferObject*>(a.object)->formatIndex;
    const TextureImage* image = textureImage(static_cast<const TextureObject*>(a.object), a.face, a.level);
    return image ? image->formatIndex : kFormatNone;
}

bool srgb(FormatIndex format) { return format < kFormatNone && formatDesc(format).colorSpace == kColorSpaceSrgb; }

bool unsignedRedOrGreen(FormatIndex format) {
    const FormatDesc& d = formatDesc(format);
    return d.red.type == GL_UNSIGNED_INT || d.green.type == GL_UNSIGNED_INT;
}

// Completeness, multisampling and colour encoding of the read framebuffer
// (a framebuffer object), or the drawable of the window-system one.
// multisampleError is the copy's error for a multisampled framebuffer.
bool readFramebufferUsable(GLContext* context, FormatIndex destination, uint32_t multisampleError) {
    FramebufferObject* fb = readFramebufferOf(context);
    if (!fb) {
        const DrawableRecord* drawable = context->readDrawable;
        if (!drawable || driIsDummyDrawable(drawable)) return fail(context, kGLInvalidFramebufferOperation), false;
        return true;
    }
    if (!checkFramebufferCompleteness(context, fb)) return fail(context, kGLInvalidFramebufferOperation), false;
    if (fb->sampleBuffers == 1) return fail(context, multisampleError), false;
    const FramebufferAttachment* colour = readColour(fb);
    if (colour && colour->type && srgb(attachedFormat(*colour)) != srgb(destination))
        return fail(context, kGLInvalidOperation), false;
    return true;
}

// Integer texels come only from an integer colour attachment, and an
// integer colour attachment feeds only integer texels. A read buffer
// outside the colour attachments passes where otherReadBuffers says so.
bool integerRuleHolds(GLContext* context, FormatIndex destination, bool otherReadBuffers) {
    const FramebufferObject* fb = readFramebufferOf(context);
    const FramebufferAttachment* colour = fb ? readColour(fb) : nullptr;
    const bool integerSource = colour && colour->type && colour->integer;
    if (formatIsIntegerForUpload(destination)) {
        if (!fb || (!integerSource && (colour || !otherReadBuffers))) return fail(context, kGLInvalidOperation), false;
        return true;
    }
    if (integerSource) return fail(context, kGLInvalidOperation), false;
    return true;
}

bool readHasDepth(const GLContext* context) {
    const FramebufferObject* fb = readFramebufferOf(context);
    return fb ? fb->attachments[kFramebufferDepthAttachment].type != 0 : context->visual.depthBits > 0;
}
bool readHasStencil(const GLContext* context) {
    const FramebufferObject* fb = readFramebufferOf(context);
    return fb ? fb->attachments[kFramebufferStencilAttachment].type != 0 : context->visual.stencilBits > 0;
}

bool isDepthFormat(uint32_t internalFormat) {
    return internalFormat == GL_DEPTH_COMPONENT || internalFormat == GL_DEPTH_COMPONENT16 ||
           internalFormat == GL_DEPTH_COMPONENT24 || internalFormat == GL_DEPTH_COMPONENT32 ||
           internalFormat == GL_DEPTH_COMPONENT32F;
}
bool isDepthStencilFormat(uint32_t internalFormat) {
    return internalFormat == GL_DEPTH_STENCIL || internalFormat == GL_DEPTH24_STENCIL8 ||
           internalFormat == GL_DEPTH32F_STENCIL8;
}

// The legacy component counts name no format a framebuffer is read in;
// depth needs a depth buffer, depth-stencil both buffers.
bool readableAs(GLContext* context, uint32_t internalFormat) {
    if (internalFormat >= 1 && internalFormat <= 4) return fail(context, kGLInvalidEnum), false;
    if ((isDepthFormat(internalFormat) && !readHasDepth(context)) ||
        (isDepthStencilFormat(internalFormat) && !(readHasDepth(context) && readHasStencil(context))))
        return fail(context, kGLInvalidOperation), false;
    return true;
}

// The checks of glCopyTexImage*, in their order: the texture, the size's
// sign and a cube face's squareness, the framebuffer's state, the integer
// rule, the read format, then the level's size; false after recording the
// error, and for an empty copy.
bool validateCopyTexImage(GLContext* context, const TextureObject* texture, uint32_t target, int32_t level,
                          uint32_t internalFormat, int32_t width, int32_t height, int32_t border) {
    if (texture->params.immutable) return fail(context, kGLInvalidOperation), false;
    if (width < 0 || height < 0 || (isCubeFace(target) && width != height))
        return fail(context, kGLInvalidValue), false;
    uint8_t sized = 0;
    const FormatIndex destination = formatIndexFromFormatType(internalFormat, 0, &sized);
    if (!readFramebufferUsable(context, destination, kGLInvalidFramebufferOperation)) return false;
    if (!readFramebufferOf(context) && destination < kFormatNone && unsignedRedOrGreen(destination))
        return fail(context, kGLInvalidOperation), false;
    if (destination < kFormatNone && !integerRuleHolds(context, destination, true)) return false;
    if (!readableAs(context, internalFormat)) return false;
    const TexImageSizeResult size = validateTexImageSize(context, target, level, width, height, 1 + 2 * border, border);
    return size.ok && size.nonEmpty;
}

// The checks of glCopyTexSubImage* on the read side of a defined level.
bool validateCopyTexSubImage(GLContext* context, const TextureImage& level) {
    const FormatIndex destination = level.formatIndex;
    if (!readFramebufferUsable(context, destination, kGLInvalidOperation)) return false;
    if (const FramebufferObject* fb = readFramebufferOf(context)) {
        const FormatDesc& d = formatDesc(destination);
        if (fb->readBuffer == GL_NONE && (d.red.bits || d.alpha.bits)) return fail(context, kGLInvalidOperation), false;
    }
    if (!integerRuleHolds(context, destination, false)) return false;
    return readableAs(context, level.internalFormat);
}

// The checks of the defining copies, then the level; false when nothing is
// to be copied (error recorded where one applies).
bool defineCopiedLevel(GLContext* context, TextureObject* texture, uint32_t target, uint32_t face, int32_t level,
                       uint32_t internalFormat, int32_t width, int32_t height, int32_t border) {
    const bool checks = glChecksArguments(context);
    if (checks) {
        if (!validateCopyTexImage(context, texture, target, level, internalFormat, width, height, border)) return false;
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
    if (checks && !validateCopyTexSubImage(context, *image)) return false;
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
