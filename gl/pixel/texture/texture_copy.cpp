// Framebuffer-to-texture copies. The level is defined here (for the
// defining commands) and handed to the hardware layer, whose copy hooks
// blit from the read surface. A copy the hardware declines is read back
// through the pixel path's framebuffer read and converted into the level's
// CPU copy, which the hardware layer uploads when it next needs the level.
#include "gl/pixel/texture/texture_copy.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/copy_format_rules.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/pixel/texture/texture_upload.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/context/pending_vertices.h"
#include "gl/context/room_hooks.h"

namespace {

// The application-workaround code of the contexts that apply the ES copy
// table to every format.
constexpr int32_t kWorkaroundEsCopyRules = 8;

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
    const TextureImage* image = textureViewImage(static_cast<const TextureObject*>(a.object), a.face, a.level);
    return image ? image->formatIndex : kFormatNone;
}

bool srgb(FormatIndex format) { return format < kFormatNone && formatDesc(format).colorSpace == kColorSpaceSrgb; }

bool unsignedRedOrGreen(FormatIndex format) {
    const FormatDesc& d = formatDesc(format);
    return d.red.type == GL_UNSIGNED_INT || d.green.type == GL_UNSIGNED_INT;
}

// Completeness, multisampling and colour encoding of the read framebuffer
// (a framebuffer object), or the drawable of the window-system one.
bool readFramebufferUsable(GLContext* context, FormatIndex destination) {
    FramebufferObject* fb = readFramebufferOf(context);
    if (!fb) {
        const DrawableRecord* drawable = context->readDrawable;
        if (!drawable || gRoomHooks.isDummyDrawable(drawable))
            return fail(context, kGLInvalidFramebufferOperation), false;
        return true;
    }
    if (!checkFramebufferCompleteness(context, fb)) return fail(context, kGLInvalidFramebufferOperation), false;
    // Samples are copied from no multisampled framebuffer.
    if (fb->sampleBuffers == 1) return fail(context, kGLInvalidOperation), false;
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

// The format of the read buffer: the attached image of a framebuffer
// object, or the window's colour buffer by its visual.
FormatIndex readBufferFormat(const GLContext* context) {
    if (const FramebufferObject* fb = readFramebufferOf(context)) {
        const FramebufferAttachment* colour = readColour(fb);
        return colour ? attachedFormat(*colour) : kFormatNone;
    }
    const VisualConfig& v = context->visual;
    const uint32_t internalFormat = v.alphaBits > 0                                         ? GL_RGBA8
                                    : v.redBits == 5 && v.greenBits == 6 && v.blueBits == 5 ? GL_RGB565
                                                                                            : GL_RGB8;
    uint8_t sized = 0;
    return formatIndexFromFormatType(internalFormat, 0, &sized);
}

// GL ES contexts of the application that asks for it check every copy
// against the ES table of copies.
bool esCopyRulesHold(GLContext* context, FormatIndex destination, uint32_t internalFormat) {
    if (context->api != kApiGles2 || context->workaroundCode != kWorkaroundEsCopyRules) return true;
    if (!esCopyFormatsCompatible(context, destination, internalFormat, readBufferFormat(context)))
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
    if (!readFramebufferUsable(context, destination)) return false;
    if (!readFramebufferOf(context) && destination < kFormatNone && unsignedRedOrGreen(destination))
        return fail(context, kGLInvalidOperation), false;
    if (destination < kFormatNone && !integerRuleHolds(context, destination, true)) return false;
    if (!readableAs(context, internalFormat)) return false;
    if (!esCopyRulesHold(context, destination, internalFormat)) return false;
    const TexImageSizeResult size = validateTexImageSize(context, target, level, width, height, 1 + 2 * border, border);
    return size.ok && size.nonEmpty;
}

// The checks of glCopyTexSubImage* on the read side of a defined level.
bool validateCopyTexSubImage(GLContext* context, const TextureImage& level) {
    const FormatIndex destination = level.formatIndex;
    if (!readFramebufferUsable(context, destination)) return false;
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

// ---- The CPU copy of a declined one ------------------------------------------

// The framebuffer format a level is read in: its depth and depth-stencil
// buffers keep theirs, everything else is read from the colour read buffer.
uint32_t readFormatOf(FormatIndex level) {
    const FormatDesc& d = formatDesc(level);
    if (d.depth.bits) return d.stencil.bits ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
    return GL_RGBA;
}

// The copy of a texture level's region made on the CPU.
struct CpuCopy {
    TextureObject* texture;
    uint32_t record;  // the record the conversion writes
    int32_t level;
    int32_t xoffset, yoffset, zoffset;  // inside the record, border excluded
    int32_t x, y, width, height;        // the read rectangle
};

// Ends the framebuffer read (its staged rows freed) however the copy ends.
struct FramebufferRead {
    GLContext* context;
    ~FramebufferRead() { pixelOpEnd(context, kPixelOpRead); }
};

// Reads the rectangle (clipped to the read surface: the texels whose
// pixels lie outside keep their values, as the hardware's copy leaves
// them) and converts it into the level's CPU copy. The region actually
// written comes back in *written (x, y offsets and size); false when
// nothing could be read or converted.
bool copyOnCpu(GLContext* context, CpuCopy c, int32_t written[4]) {
    TextureImage* image = textureImage(c.texture, c.record, uint32_t(c.level));
    PixelImage* d = contextPixelImage(context);
    if (!image || !d) return false;
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    pixelReadFramebufferSize(context, &surfaceWidth, &surfaceHeight);
    const int64_t left = c.x > 0 ? c.x : 0, bottom = c.y > 0 ? c.y : 0;
    const int64_t right = std::min<int64_t>(int64_t(c.x) + c.width, surfaceWidth);
    const int64_t top = std::min<int64_t>(int64_t(c.y) + c.height, surfaceHeight);
    if (right <= left || top <= bottom) return false;
    const int32_t width = int32_t(right - left), height = int32_t(top - bottom);
    c.xoffset += int32_t(left - c.x);
    c.yoffset += int32_t(bottom - c.y);

    const uint32_t format = readFormatOf(image->storageFormatIndex);
    std::vector<uint8_t> rows;
    FormatIndex staged = kFormatNone;
    {
        pixelImageReset(d);
        readPixelsResolve(context);
        pixelOpBegin(context, kPixelOpRead, format, width, height);
        FramebufferRead read{context};
        if (!pixelImageReadFramebuffer(context, d, int32_t(left), int32_t(bottom), width, height, format)) return false;
        staged = d->readFormat;
        const size_t bytes = size_t(d->readRowBytes) * size_t(height);
        rows.assign(d->readData, d->readData + bytes);
    }
    if (context->hooks.EnsureTextureStorage) context->hooks.EnsureTextureStorage(context, c.texture, uint32_t(c.level));
    if (!allocTextureImageData(context, c.texture, c.record, uint32_t(c.level)) || !image->data) return false;

    // The staged rows are tight, in the read surface's own format.
    pixelImageReset(d);
    initTexelSourceDesc(context, d, width, height, 1, staged, uint64_t(uintptr_t(rows.data())));
    d->swapBytes = d->lsbFirst = 0;
    d->skipPixels = d->skipRows = d->skipImages = 0;
    d->rowLength = width;
    d->imageHeight = height;
    d->alignment = 1;
    initTextureSubImageDestDesc(context, d, c.texture, c.record, uint32_t(c.level), c.xoffset, c.yoffset, c.zoffset);
    pixelImageClientLayout(context, d);
    pixelImageTextureLayout(context, d);
    pixelImageConvertSimple(context, d, formatIsIntegerForUpload(image->storageFormatIndex) ? 0 : 1);
    written[0] = c.xoffset;
    written[1] = c.yoffset;
    written[2] = width;
    written[3] = height;
    return true;
}

// The CPU copy of a whole level the hardware declined to fill: every
// record of the level (each layer of a 1D array's rows) is to be uploaded.
void copyLevelOnCpu(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t x, int32_t y) {
    const TextureImage* image = textureImage(texture, face, uint32_t(level));
    if (!image) return;
    const bool rows = texture->targetIndex == kTexture1DArray;
    const int32_t b = image->border;
    int32_t written[4] = {};
    const CpuCopy copy{texture, face, level, -b,           rows || texture->targetIndex == kTexture1D ? 0 : -b,
                       0,       x,    y,     image->width, rows ? image->layerCount : image->height};
    if (!copyOnCpu(context, copy, written)) return;
    const uint32_t records = rows && image->layerCount > 0 ? uint32_t(image->layerCount) : 1;
    for (uint32_t r = 0; r < records; ++r) markTextureLevelDirty(texture, rows ? r : face, uint32_t(level));
}

// The region copy the hardware declined, on the CPU: the records it wrote
// are to be uploaded, each over the part of it the copy wrote.
void copyRegionOnCpu(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                     int32_t yoffset, int32_t zoffset, int32_t x, int32_t y, int32_t width, int32_t height) {
    const TextureTargetIndex target = texture->targetIndex;
    const bool rows = target == kTexture1DArray;
    const bool layered = textureIndexIsLayered(target) && !rows;
    // A 1D array's rows are written as one image of its layers; an array
    // layer and a cube face are records of their own; a 3D slice is a depth
    // of the one record.
    const uint32_t record = layered ? uint32_t(zoffset) : target == kTextureCubeMap ? face : 0;
    const int32_t z = target == kTexture3D ? zoffset : 0;
    int32_t w[4] = {};
    if (!copyOnCpu(context, CpuCopy{texture, record, level, xoffset, yoffset, z, x, y, width, height}, w)) return;
    const uint32_t first = rows ? uint32_t(w[1]) : record, count = rows ? uint32_t(w[3]) : 1;
    const int32_t box[6] = {w[0], w[0] + w[2], rows ? 0 : w[1], rows ? 1 : w[1] + w[3], z, z + 1};
    for (uint32_t r = first; r < first + count; ++r) {
        TextureImage* image = textureImage(texture, r, uint32_t(level));
        if (!image) continue;
        if (texture->levelDirtyMask && r < texture->faceCount && level < 32) texture->levelDirtyMask[r] |= 1u << level;
        growTextureDirtyBox(image, box);
    }
}

// After the copy: when the hardware made it, the level of the records it
// wrote (faces or layers first .. first + count - 1) lives in the
// hardware's resource now, and its CPU copy is out of date. A level that
// makes mipmaps as it changes makes them.
void copied(GLContext* context, TextureObject* texture, int done, uint32_t face, int32_t level, uint32_t first,
            uint32_t count) {
    if (done && texture->levelDirtyMask && level >= 0 && level < 32)
        for (uint32_t f = first; f < first + count && f < texture->faceCount; ++f)
            texture->levelDirtyMask[f] &= ~(1u << level);
    if (texture->params.autoGenerateMipmap && level == texture->params.baseLevel)
        generateMipmap(context, texture, face, texture->params.baseLevel);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
}

// The window's front buffer counts as rendered while a colour copy runs
// with the window drawing to it.
void frontBufferRule(GLContext* context, FormatIndex level) {
    const uint32_t draw = context->state.defaultBuffers.drawBuffer;
    if ((draw != GL_FRONT_LEFT && draw != GL_FRONT) || formatDesc(level).depth.bits) return;
    context->status |= kCtxStatusFrontBufferRendering;
    if (context->hooks.BeforeRender) context->hooks.BeforeRender(context);
}

// A view copies into the texture whose storage it uses: its level 0 and
// its first layer are the owner's viewMinLevel and viewMinLayer. `layer`
// is the layer inside the view the copy names (its cube face, array layer
// or 1D-array row). The owner's own copy runs the checks of its target.
void copyThroughView(GLContext* context, TextureObject* view, int32_t layer, int32_t level, int32_t xoffset,
                     int32_t yoffset, int32_t zoffset, int32_t x, int32_t y, int32_t width, int32_t height) {
    TextureObject* owner = textureStorageOwner(context, view);
    if (!owner) return;
    const TextureParams& p = view->params;
    const int32_t rows = view->targetIndex == kTexture1DArray && height > 0 ? height : 1;
    if (level < 0 || level >= p.viewNumLevels || layer < 0 || int64_t(layer) + rows > p.viewNumLayers) {
        if (glChecksArguments(context)) fail(context, kGLInvalidValue);
        return;
    }
    const int32_t ownerLevel = level + p.viewMinLevel;
    const int32_t ownerLayer = layer + p.viewMinLayer;
    switch (owner->targetIndex) {
    case kTexture1D: implCopyTexSubImage1D(context, owner, ownerLevel, xoffset, x, y, width); break;
    case kTexture1DArray:
        implCopyTexSubImage2D(context, owner, 0, ownerLevel, xoffset, ownerLayer, x, y, width,
                              view->targetIndex == kTexture1DArray ? height : 1);
        break;
    case kTexture3D:
        implCopyTexSubImage3D(context, owner, 0, ownerLevel, xoffset, yoffset, zoffset, x, y, width, height);
        break;
    case kTexture2DArray:
    case kTextureCubeMapArray:
        implCopyTexSubImage3D(context, owner, uint32_t(ownerLayer), ownerLevel, xoffset, yoffset, ownerLayer, x, y,
                              width, height);
        break;
    case kTextureCubeMap:
        implCopyTexSubImage2D(context, owner, uint32_t(ownerLayer), ownerLevel, xoffset, yoffset, x, y, width, height);
        break;
    default: implCopyTexSubImage2D(context, owner, 0, ownerLevel, xoffset, yoffset, x, y, width, height); break;
    }
    markTextureUnitsChanged(context, view);
}

}  // namespace

void implCopyTexImage1D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                        int32_t y, int32_t width, int32_t border) {
    flushPendingVertices(context);
    if (target != GL_TEXTURE_1D) return fail(context, kGLInvalidEnum);
    TextureObject* texture = boundTexture(context, context->state.texture.activeUnit, kTexture1D);
    if (!texture || !defineCopiedLevel(context, texture, target, 0, level, internalFormat, width, 1, border)) return;
    frontBufferRule(context, textureImage(texture, 0, uint32_t(level))->storageFormatIndex);
    if (context->hooks.AllocTexImage1D) context->hooks.AllocTexImage1D(context, texture, uint32_t(level));
    const int done =
        context->hooks.CopyTexImage1D ? context->hooks.CopyTexImage1D(context, texture, uint32_t(level), x, y) : 0;
    if (!done) {
        copyLevelOnCpu(context, texture, 0, level, x, y);
        if (context->hooks.AllocTexImage1D) context->hooks.AllocTexImage1D(context, texture, uint32_t(level));
    }
    copied(context, texture, done, 0, level, 0, 1);
}

void implCopyTexImage2D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                        int32_t y, int32_t width, int32_t height, int32_t border) {
    flushPendingVertices(context);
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
    frontBufferRule(context, textureImage(texture, face, uint32_t(level))->storageFormatIndex);
    if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, face, uint32_t(level));
    const int done = context->hooks.CopyTexImage2D
                         ? context->hooks.CopyTexImage2D(context, texture, face, uint32_t(level), x, y)
                         : 0;
    if (!done) {
        copyLevelOnCpu(context, texture, face, level, x, y);
        if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, face, uint32_t(level));
    }
    const TextureImage* image = textureImage(texture, face, uint32_t(level));
    const bool rows = texture->targetIndex == kTexture1DArray;
    copied(context, texture, done, face, level, face,
           rows && image && image->layerCount > 0 ? uint32_t(image->layerCount) : 1);
}

void implCopyTexSubImage1D(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset, int32_t x,
                           int32_t y, int32_t width) {
    flushPendingVertices(context);
    if (texture && texture->isView) return copyThroughView(context, texture, 0, level, xoffset, 0, 0, x, y, width, 1);
    if (!texture || !regionInsideLevel(context, texture, 0, level, xoffset, 0, 0, width, 1)) return;
    frontBufferRule(context, textureImage(texture, 0, uint32_t(level))->storageFormatIndex);
    const int done = context->hooks.CopyTexSubImage1D
                         ? context->hooks.CopyTexSubImage1D(context, texture, uint32_t(level), x, y, width, xoffset)
                         : 0;
    if (!done) copyRegionOnCpu(context, texture, 0, level, xoffset, 0, 0, x, y, width, 1);
    copied(context, texture, done, 0, level, 0, 1);
}

void implCopyTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                           int32_t yoffset, int32_t x, int32_t y, int32_t width, int32_t height) {
    flushPendingVertices(context);
    if (!texture) return;
    if (texture->isView) {
        const bool rows = texture->targetIndex == kTexture1DArray;
        return copyThroughView(context, texture, rows ? yoffset : int32_t(face), level, xoffset, rows ? 0 : yoffset, 0,
                               x, y, width, height);
    }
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
    frontBufferRule(context, textureImage(texture, rows ? 0 : face, uint32_t(level))->storageFormatIndex);
    const int done = context->hooks.CopyTexSubImage2D
                         ? context->hooks.CopyTexSubImage2D(context, texture, face, uint32_t(level), x, y, width,
                                                            height, xoffset, yoffset)
                         : 0;
    if (!done) copyRegionOnCpu(context, texture, face, level, xoffset, yoffset, 0, x, y, width, height);
    if (rows)
        copied(context, texture, done, 0, level, uint32_t(yoffset), uint32_t(height));
    else
        copied(context, texture, done, face, level, face, 1);
}

void implCopyTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                           int32_t yoffset, int32_t zoffset, int32_t x, int32_t y, int32_t width, int32_t height) {
    flushPendingVertices(context);
    if (!texture) return;
    if (texture->isView) {
        const bool layers = textureIndexIsLayered(texture->targetIndex);
        return copyThroughView(context, texture, layers ? zoffset : int32_t(face), level, xoffset, yoffset,
                               layers ? 0 : zoffset, x, y, width, height);
    }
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
    frontBufferRule(context, textureImage(texture, record, uint32_t(level))->storageFormatIndex);
    const int done =
        context->hooks.CopyTexSubImage3D
            ? context->hooks.CopyTexSubImage3D(context, texture, layered || cube ? face : 0, uint32_t(level), x, y,
                                               width, height, xoffset, yoffset, cube ? 0 : zoffset)
            : 0;
    if (!done) copyRegionOnCpu(context, texture, face, level, xoffset, yoffset, zoffset, x, y, width, height);
    copied(context, texture, done, record, level, layered ? uint32_t(zoffset) : record, 1);
}
