// GL ES 2.0-3.2 texture entries. The image entries find their texture (the
// active unit's for the target, or the context's proxy object), refuse a
// mapped pixel-unpack buffer first, and leave the format and size rules to
// validateTexImage. Unchecked, an entry never hands the texture objects a
// target that names no texture, a negative size or a level outside the
// level records.
#include "gl/api/es/texture_entries_es.h"

#include <GL/glcorearb.h>
#include <GL/glext.h>

#include "gl/api/core/compressed_image_entries_core.h"
#include "gl/api/core/entry_frame.h"
#include "gl/api/core/texture_entries_core.h"
#include "gl/api/core/texture_storage_entries_core.h"
#include "gl/api/texture_image_targets.h"
#include "gl/dispatch/unsupported_targets.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_compressed_image.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/gl_extensions.h"
#include "gl/context/image_units.h"
#include "gl/objects/gl_es_enums.h"
#include "gl/objects/texture_env.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "gl/pixel/texture/texture_sub_image.h"
#include "gl/objects/image_units.h"
#include "gl/objects/unsupported_targets.h"

namespace {

// glTexSubImage2D: the texture and face, and the level count the level is
// measured against.
ImageTarget esSubImage2DTarget(GLContext* context, GLenum target, uint32_t* levels) {
    const GLLimits& l = context->limits;
    *levels = isCubeFaceTarget(target)         ? l.maxCubeMapTextureLevels
              : target == GL_TEXTURE_RECTANGLE ? 1
                                               : l.maxTextureLevels;
    return subImage2DTarget(context, target);
}

bool unpackBufferMapped(GLContext* context) {
    const BufferBinding* b = unpackBufferBinding(context);
    return b && b->name && b->buffer && b->buffer->mapped;
}

// The checked entries' target refusal, or an unchecked call's quiet end.
void refuseTarget(GLContext* context) {
    if (entryChecks(context)) refuse(context, kGLInvalidEnum);
}

// What an unchecked call may still hand on: a size the level records can
// hold and a level inside them.
bool sizesUsable(const TextureObject* texture, GLint level, GLsizei width, GLsizei height, GLsizei depth) {
    return level >= 0 && uint32_t(level) < texture->levelCount && width >= 0 && height >= 0 && depth >= 0;
}

// The parameters GL ES has no use for, and the targets it has no textures
// of (GL_TEXTURE_1D is no GL ES target at all).
bool parameterRefused(GLContext* context, GLenum target, GLenum pname, bool isVector) {
    if (target == GL_TEXTURE_1D || target == GL_TEXTURE_RECTANGLE || target == GL_TEXTURE_1D_ARRAY)
        return refuse(context, kGLInvalidEnum), true;
    if (pname == GL_TEXTURE_PRIORITY || pname == GL_GENERATE_MIPMAP || pname == GL_TEXTURE_LOD_BIAS ||
        pname == GL_DEPTH_TEXTURE_MODE || pname == GL_TEXTURE_SWIZZLE_RGBA)
        return refuse(context, kGLInvalidEnum), true;
    return !validateTexParameter(context, target, pname, isVector);
}

// ---- Mipmap generation's formats ------------------------------------------------

// Unsized formats GL ES generates mipmaps of: RGB8, ALPHA8, LUMINANCE8,
// LUMINANCE8_ALPHA8, RGB565, RGBA4, RGB5_A1 and RGBA8.
constexpr FormatIndex kUnsizedMipmapFormats[] = {0, 44, 54, 95, 127, 136, 137, 146};

bool channelTypeIs(const FormatDesc& d, uint32_t type, bool withLuminance) {
    const bool stencilCounts = d.depth.bits == 0;
    return d.red.type == type || d.green.type == type || d.blue.type == type || d.alpha.type == type ||
           (withLuminance && (d.luminance.type == type || d.depth.type == type)) ||
           (stencilCounts && d.stencil.type == type);
}

bool floatElementType(uint32_t type) {
    switch (type) {
    case GL_FLOAT:
    case GL_HALF_FLOAT:
    case GL_HALF_FLOAT_OES:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV: return true;
    default: return false;
    }
}

// The error GL ES gives mipmap generation of a base level format, or 0.
uint32_t mipmapFormatError(const GLContext* context, FormatIndex index, bool sized) {
    if (!sized) {
        for (FormatIndex allowed : kUnsizedMipmapFormats)
            if (index == allowed) return 0;
        return kGLInvalidOperation;
    }
    if (index > kFormatNone) return kGLInvalidOperation;
    const FormatDesc& d = formatDesc(index);
    if (d.red.bits == 0 && d.alpha.bits == 0) return kGLInvalidOperation;
    const bool stencilCounts = d.depth.bits == 0;
    // Signed normalised formats are colour-renderable only with
    // GL_EXT_render_snorm (and not all of them).
    if (d.red.type == GL_SIGNED_NORMALIZED || d.alpha.type == GL_SIGNED_NORMALIZED ||
        d.luminance.type == GL_SIGNED_NORMALIZED || d.intensity.type == GL_SIGNED_NORMALIZED ||
        d.depth.type == GL_SIGNED_NORMALIZED || (stencilCounts && d.stencil.type == GL_SIGNED_NORMALIZED))
        return isFormatRenderable(context, index, true) && (d.caps & kFormatCapFilter) ? 0u
                                                                                       : uint32_t(kGLInvalidOperation);
    if (index != kFormatR11fG11fB10f) {
        const bool integerOrFloat = channelTypeIs(d, GL_UNSIGNED_INT, true) || channelTypeIs(d, GL_INT, true) ||
                                    floatElementType(d.elementType);
        const bool rgbWithoutAlpha = d.red.bits && d.green.bits && d.blue.bits && d.alpha.bits == 0;
        if (integerOrFloat && rgbWithoutAlpha) return kGLInvalidOperation;
        if (index == kFormatSrgb8 || index == kFormatA8 || index == kFormatA16 || !(d.caps & kFormatCapRender))
            return kGLInvalidOperation;
    }
    if (!(d.caps & kFormatCapFilter)) return kGLInvalidOperation;
    return 0;
}

// Every face (every layer-face of a cube-map array) has its base level.
bool cubeBaseComplete(const TextureObject* texture, bool array) {
    const int32_t base = texture->params.baseLevel;
    const uint32_t faces = array ? texture->faceCount : 6;
    if (base < 0 || faces == 0) return false;
    for (uint32_t face = 0; face < faces; ++face) {
        const TextureImage* image = textureImage(texture, face, uint32_t(base));
        if (!image || image->width <= 0) return false;
    }
    return true;
}

TextureObject* mipmapTarget(GLContext* context, GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D: return activeUnitTexture(context, kTexture1D);
    case GL_TEXTURE_2D: return activeUnitTexture(context, kTexture2D);
    case GL_TEXTURE_3D: return activeUnitTexture(context, kTexture3D);
    case GL_TEXTURE_CUBE_MAP: return activeUnitTexture(context, kTextureCubeMap);
    case GL_TEXTURE_1D_ARRAY: return activeUnitTexture(context, kTexture1DArray);
    case GL_TEXTURE_2D_ARRAY: return activeUnitTexture(context, kTexture2DArray);
    case GL_TEXTURE_CUBE_MAP_ARRAY: return activeUnitTexture(context, kTextureCubeMapArray);
    default: return nullptr;
    }
}

}  // namespace

void glBindTexture_es2_body(GLContext* context, GLenum target, GLuint texture) {
    implBindTexture(context, target, texture);
}

void glDeleteTextures_es2_body(GLContext* context, GLsizei n, const GLuint* textures) {
    if (entryChecks(context) && n < 0) return refuse(context, kGLInvalidValue);
    if (n <= 0 || !textures) return;
    implDeleteTextures(context, n, textures);
}

namespace {

// glTexImage2D of both GL ES sets: GL ES 2.0-3.2 refuses a mapped
// pixel-unpack buffer before its other checks, GL ES 1.x does not.
void texImage2D(GLContext* context, bool refuseMappedUnpack, GLenum target, GLint level, GLint internalformat,
                GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    const ImageTarget t = image2DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const uint32_t unpack = unpackBufferName(context);
    if (entryChecks(context)) {
        if (refuseMappedUnpack && unpackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
        if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE)
            return refuse(context, kGLInvalidEnum);
        // Storage made by glTexStorage* keeps its format and size.
        if (!t.proxy && t.texture->params.immutable) return refuse(context, kGLInvalidOperation);
        if (!validateTexImage(context, target, level, uint32_t(internalformat), width, height, border == 1 ? 3 : 1,
                              border, format, type, pixels || unpack))
            return;
    } else if (!sizesUsable(t.texture, level, width, height, 0)) {
        return;
    }
    implTexImage2D(context, target, level, uint32_t(internalformat), width, height, border, format, type, pixels,
                   t.texture, t.proxy, t.face, unpack);
}

}  // namespace

void glTexImage2D_es2_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                           GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    texImage2D(context, true, target, level, internalformat, width, height, border, format, type, pixels);
}

void glTexSubImage2D_es2_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                              GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    uint32_t levels = 0;
    const ImageTarget t = esSubImage2DTarget(context, target, &levels);
    if (!t.texture) return refuseTarget(context);
    if (entryChecks(context)) {
        if (unpackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
        if (level < 0 || uint32_t(level) >= levels) return refuse(context, kGLInvalidValue);
    }
    // A 1D array's rows are its layers.
    const uint32_t face = target == GL_TEXTURE_1D_ARRAY ? uint32_t(yoffset) : t.face;
    implTexSubImage2D(context, t.texture, face, level, xoffset, yoffset, width, height, format, type, pixels);
}

void glTexImage3D_es2_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                           GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                           const void* pixels) {
    const ImageTarget t = image3DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const uint32_t unpack = unpackBufferName(context);
    if (entryChecks(context)) {
        if (unpackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
        if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY)
            return refuse(context, kGLInvalidEnum);
        if (!t.proxy && t.texture->params.immutable) return refuse(context, kGLInvalidOperation);
    }
    // The format and size rules hold whatever the gate.
    if (!validateTexImage(context, target, level, uint32_t(internalformat), width, height, depth, border, format, type,
                          pixels || unpack))
        return;
    if (!sizesUsable(t.texture, level, width, height, depth)) return;
    implTexImage3D(context, level, uint32_t(internalformat), width, height, depth, border, format, type, pixels,
                   t.texture, t.proxy, unpack);
}

void glTexSubImage3D_es2_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                              GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                              const void* pixels) {
    TextureObject* texture = subImage3DTarget(context, target);
    if (!texture) return refuseTarget(context);
    if (entryChecks(context) && unpackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
    const uint32_t layer = target == GL_TEXTURE_3D ? 0 : uint32_t(zoffset);
    implTexSubImage3D(context, texture, layer, level, xoffset, yoffset, zoffset, width, height, depth, format, type,
                      pixels);
}

void glTexParameterf_es2_body(GLContext* context, GLenum target, GLenum pname, GLfloat param) {
    if (entryChecks(context) && parameterRefused(context, target, pname, false)) return;
    implTexParameterf(context, target, pname, param);
}

void glTexParameterfv_es2_body(GLContext* context, GLenum target, GLenum pname, const GLfloat* params) {
    if (entryChecks(context) && parameterRefused(context, target, pname, true)) return;
    if (params) implTexParameterfv(context, target, pname, params);
}

void glTexParameteri_es2_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    if (entryChecks(context) && parameterRefused(context, target, pname, false)) return;
    implTexParameteri(context, target, pname, param);
}

void glTexParameteriv_es2_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    if (entryChecks(context) && parameterRefused(context, target, pname, true)) return;
    if (params) implTexParameteriv(context, target, pname, params);
}

void glGenerateMipmap_es2_body(GLContext* context, GLenum target) {
    TextureObject* texture = mipmapTarget(context, target);
    if (!texture) return refuseTarget(context);
    const bool checks = entryChecks(context);
    const bool cube = target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if (checks && cube && !cubeBaseComplete(texture, target == GL_TEXTURE_CUBE_MAP_ARRAY))
        return refuse(context, kGLInvalidOperation);
    // The cached completeness goes whatever follows.
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    const int32_t base = texture->params.baseLevel;
    if (checks) {
        const TextureImage* image = base >= 0 ? textureImage(texture, 0, uint32_t(base)) : nullptr;
        uint8_t sized = 0;
        const FormatIndex index = formatIndexFromFormatType(image ? image->internalFormat : 0, 0, &sized);
        if (const uint32_t error = mipmapFormatError(context, index, sized != 0)) return refuse(context, error);
    }
    generateMipmap(context, texture, 0, base);
}

// Shares the desktop sets' EGL image attachment.
void glEGLImageTargetTexture2D_es2_body(GLContext* context, GLenum target, GLeglImageOES image) {
    implEGLImageTargetTexture2DOES(context, target, image);
}

// ---- Compressed images ------------------------------------------------------------

namespace {

// A proxy query that failed a rule GL ES answers by emptying the level: the
// error the validation recorded is taken back unless one was pending before.
void proxyLevelEmptied(GLContext* context, const ImageTarget& t, GLint level, uint32_t pendingBefore) {
    compressedFailed(context, t, level, kGLNoError);
    if (pendingBefore == kGLNoError) glTakeError(context);
}

const FormatDesc* compressedDesc(FormatIndex index) {
    if (index >= kFormatEmpty) return nullptr;
    const FormatDesc& d = formatDesc(index);
    return d.compression == kCompressionNone ? nullptr : &d;
}

bool etcOrEac(uint32_t kind) { return kind == kCompressionEtc || kind == kCompressionEac; }

}  // namespace

// GL ES refuses a border outright and validates with the compressed
// format's own base format and type; the format test holds for proxies too.
void glCompressedTexImage2D_es2_body(GLContext* context, GLenum target, GLint level, GLenum internalformat,
                                     GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    const ImageTarget t = image2DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    const bool checks = entryChecks(context);
    if (checks) {
        if (unpackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
        if (target == GL_TEXTURE_RECTANGLE || target == GL_PROXY_TEXTURE_RECTANGLE ||
            target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_PROXY_TEXTURE_2D_MULTISAMPLE)
            return refuse(context, kGLInvalidEnum);
        if (target == GL_TEXTURE_1D_ARRAY || target == GL_PROXY_TEXTURE_1D_ARRAY)
            return refuse(context, kGLInvalidOperation);
        if (t.texture->params.immutable) return compressedFailed(context, t, level, kGLInvalidOperation);
        if (width < 0 || height < 0 || imageSize < 0) return compressedFailed(context, t, level, kGLInvalidValue);
        if (border != 0) return refuse(context, kGLInvalidValue);
    } else if (t.texture->targetIndex == kTexture1DArray || t.texture->targetIndex == kTexture2DMultisample) {
        return;
    }
    // Where the context lists the paletted extension its formats are
    // expanded as in GL ES 1.x.
    if (internalformat >= GL_PALETTE4_RGB8_OES && internalformat <= GL_PALETTE8_RGB5_A1_OES &&
        extIsEnabled(context, "GL_OES_compressed_paletted_texture"))
        return compressedTexImage2DPalette(target, level, internalformat, width, height, border, imageSize, data);
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalformat, GL_FLOAT, &sized);
    const CompressedImage c{target, level, internalformat, false, width, height, 1, border, imageSize, data};
    if (checks) {
        const FormatDesc* d = compressedDesc(index);
        if (!d) return refuse(context, kGLInvalidEnum);
        if (astcVolumeBlocks(*d)) return refuse(context, kGLInvalidOperation);
        const uint32_t before = context->pendingError;
        if (!validateTexImage(context, target, level, internalformat, width, height, 1, 0, d->baseFormat,
                              d->elementType, kTexImageCompressed)) {
            if (t.proxy) proxyLevelEmptied(context, t, level, before);
            return;
        }
        if (!compressedImageSizeMatches(context, t, c, index)) return;
    }
    compressedDefineAndUpload(context, t, c, index, CompressedRules::kEs);
}

// Most rules hold whatever the gate. GL ES 3.0 and 3.1 have no ETC2 or EAC
// 3D textures and no cube-map arrays but ASTC ones.
void glCompressedTexImage3D_es2_body(GLContext* context, GLenum target, GLint level, GLenum internalformat,
                                     GLsizei width, GLsizei height, GLsizei depth, GLint border, GLsizei imageSize,
                                     const void* data) {
    const ImageTarget t = image3DTarget(context, target);
    if (!t.texture) return refuseTarget(context);
    if (unpackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalformat, 0, &sized);
    const FormatDesc* d = compressedDesc(index);
    if (!d) return refuse(context, kGLInvalidEnum);
    const TextureTargetIndex kind = t.texture->targetIndex;
    if (kind != kTexture3D && kind != kTexture2DArray && kind != kTextureCubeMapArray)
        return refuse(context, kGLInvalidOperation);
    if (context->major <= 3 && context->minor <= 1 &&
        ((kind == kTextureCubeMapArray && d->compression != kCompressionAstc) ||
         (kind == kTexture3D && etcOrEac(d->compression))))
        return refuse(context, kGLInvalidOperation);
    if (d->compression == kCompressionAstc &&
        (kind == kTexture3D ? !astcIn3DTexture(context, *d) : astcVolumeBlocks(*d)))
        return refuse(context, kGLInvalidOperation);
    if (imageSize < 0) return refuse(context, kGLInvalidValue);
    const uint32_t before = context->pendingError;
    if (!validateTexImage(context, target, level, internalformat, width, height, depth, border, d->baseFormat,
                          d->elementType, kTexImageCompressed)) {
        if (t.proxy) proxyLevelEmptied(context, t, level, before);
        return;
    }
    if (t.texture->params.immutable) return refuse(context, kGLInvalidOperation);
    const CompressedImage c{target, level, internalformat, true, width, height, depth, border, imageSize, data};
    if (entryChecks(context) && !compressedImageSizeMatches(context, t, c, index)) return;
    compressedDefineAndUpload(context, t, c, index, CompressedRules::kEs);
}

void glCompressedTexSubImage2D_es2_body(GLContext* context, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                        GLsizei width, GLsizei height, GLenum format, GLsizei imageSize,
                                        const void* data) {
    uint32_t levels = 0;
    const ImageTarget t = esSubImage2DTarget(context, target, &levels);
    if (!t.texture) return refuseTarget(context);
    if (entryChecks(context) && unpackBufferMapped(context)) return refuse(context, kGLInvalidOperation);
    const uint32_t face = target == GL_TEXTURE_1D_ARRAY ? uint32_t(yoffset) : t.face;
    implCompressedTexSubImage2D(context, t.texture, face, level, xoffset, yoffset, width, height, format, imageSize,
                                data);
}

// ---- Storage, integer parameters and image units --------------------------------

// Only the 2D and cube-map targets (and their proxies) of GL ES; the rest is
// the desktop command's.
void glTexStorage2D_es2_body(GLContext* context, GLenum target, GLsizei levels, GLenum internalformat, GLsizei width,
                             GLsizei height) {
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP && target != GL_PROXY_TEXTURE_2D &&
        target != GL_PROXY_TEXTURE_CUBE_MAP)
        return refuseTarget(context);
    glTexStorage2D_core_body(context, target, levels, internalformat, width, height);
}

void glTexParameterIiv_es2_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    if (entryChecks(context) && parameterRefused(context, target, pname, true)) return;
    if (params) implTexParameterIiv(context, target, pname, params);
}

void glTexParameterIuiv_es2_body(GLContext* context, GLenum target, GLenum pname, const GLuint* params) {
    if (entryChecks(context) && parameterRefused(context, target, pname, true)) return;
    if (params) implTexParameterIuiv(context, target, pname, params);
}

// No name test at the entry: name 0 unbinds, and the image units refuse a
// name without a texture themselves.
void glBindImageTexture_es2_body(GLContext* context, GLuint unit, GLuint texture, GLint level, GLboolean layered,
                                 GLint layer, GLenum access, GLenum format) {
    if (entryChecks(context) && !validateBindImageTexture(context, unit, level, layered, layer, access, format)) return;
    implBindImageTexture(context, unit, texture, level, layered, layer, access, format);
}

// ---- GL ES 1.x ------------------------------------------------------------------

namespace {

// The texture parameters GL ES 1.x serves through glTexParameter.
bool es1TexParameter(GLenum pname) {
    return (pname >= GL_TEXTURE_MAG_FILTER && pname <= GL_TEXTURE_WRAP_T) || pname == GL_GENERATE_MIPMAP;
}

// The entry's filter then the layer's value check (which records its own
// error); true when the implementation may run.
bool es1TexParameterAccepted(GLContext* context, GLenum target, GLenum pname, bool isVector) {
    if (!entryChecks(context)) return true;
    if (target != GL_TEXTURE_2D || !es1TexParameter(pname)) {
        refuse(context, kGLInvalidEnum);
        return false;
    }
    return validateTexParameter(context, target, pname, isVector);
}

// The GL_TEXTURE_ENV pnames whose integer query GL ES 1.x answers with one value.
bool es1EnvScalar(GLenum pname) {
    return pname == GL_TEXTURE_ENV_MODE || pname == GL_ALPHA_SCALE ||
           (pname >= GL_COMBINE_RGB && pname <= GL_RGB_SCALE) || (pname >= GL_SRC0_RGB && pname <= GL_SRC2_RGB) ||
           (pname >= GL_SRC0_ALPHA && pname <= GL_SRC2_ALPHA) ||
           (pname >= GL_OPERAND0_RGB && pname <= GL_OPERAND2_RGB) ||
           (pname >= GL_OPERAND0_ALPHA && pname <= GL_OPERAND2_ALPHA);
}

uint32_t es1EnvIntegerCount(GLenum target, GLenum pname) {
    if (target == GL_TEXTURE_ENV) return pname == GL_TEXTURE_ENV_COLOR ? 4 : es1EnvScalar(pname) ? 1 : 0;
    if (target == GL_POINT_SPRITE) return pname == GL_COORD_REPLACE ? 1 : 0;
    if (target == GL_TEXTURE_FILTER_CONTROL) return pname == GL_TEXTURE_LOD_BIAS ? 1 : 0;
    return 0;
}

}  // namespace

void glBindTexture_es1_body(GLContext* context, GLenum target, GLuint texture) {
    implBindTexture(context, target, texture);
}
void glEGLImageTargetTexture2D_es1_body(GLContext* context, GLenum target, GLeglImageOES image) {
    implEGLImageTargetTexture2DOES(context, target, image);
}

void glTexImage2D_es1_body(GLContext* context, GLenum target, GLint level, GLint internalformat, GLsizei width,
                           GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    texImage2D(context, false, target, level, internalformat, width, height, border, format, type, pixels);
}

void glCompressedTexImage2D_es1_body(GLContext* context, GLenum target, GLint level, GLenum internalformat,
                                     GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    if (internalformat >= GL_PALETTE4_RGB8_OES && internalformat <= GL_PALETTE8_RGB5_A1_OES)
        return compressedTexImage2DPalette(target, level, internalformat, width, height, border, imageSize, data);
    glCompressedTexImage2D_core_body(context, target, level, internalformat, width, height, border, imageSize, data);
}

void glClientActiveTexture_es1_body(GLContext* context, GLenum texture) {
    if (entryChecks(context) && texture - GL_TEXTURE0 > 7u) return refuse(context, kGLInvalidEnum);
    implClientActiveTexture(context, texture);
}

void glTexParameterf_es1_body(GLContext* context, GLenum target, GLenum pname, GLfloat param) {
    if (es1TexParameterAccepted(context, target, pname, false)) implTexParameterf(context, target, pname, param);
}
void glTexParameteri_es1_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    if (es1TexParameterAccepted(context, target, pname, false)) implTexParameteri(context, target, pname, param);
}
void glTexParameterx_es1_body(GLContext* context, GLenum target, GLenum pname, GLfixed param) {
    if (es1TexParameterAccepted(context, target, pname, false)) implTexParameterx(context, target, pname, param);
}
void glTexParameterfv_es1_body(GLContext* context, GLenum target, GLenum pname, const GLfloat* params) {
    if (params && es1TexParameterAccepted(context, target, pname, true))
        implTexParameterfv(context, target, pname, params);
}
void glTexParameteriv_es1_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    if (params && es1TexParameterAccepted(context, target, pname, true))
        implTexParameteriv(context, target, pname, params);
}
void glTexParameterxv_es1_body(GLContext* context, GLenum target, GLenum pname, const GLfixed* params) {
    if (params && es1TexParameterAccepted(context, target, pname, true))
        implTexParameterxv(context, target, pname, params);
}
void glGetTexParameterxv_es1_body(GLContext* context, GLenum target, GLenum pname, GLfixed* params) {
    if (params) implGetTexParameterxv(context, target, pname, params);
}

void glTexEnvf_es1_body(GLContext* context, GLenum target, GLenum pname, GLfloat param) {
    implTexEnvf(context, target, pname, param);
}
void glTexEnvfv_es1_body(GLContext* context, GLenum target, GLenum pname, const GLfloat* params) {
    if (params) implTexEnvfv(context, target, pname, params);
}
void glTexEnvi_es1_body(GLContext* context, GLenum target, GLenum pname, GLint param) {
    implTexEnvi(context, target, pname, param);
}
void glTexEnviv_es1_body(GLContext* context, GLenum target, GLenum pname, const GLint* params) {
    if (params) implTexEnviv(context, target, pname, params);
}
void glTexEnvx_es1_body(GLContext* context, GLenum target, GLenum pname, GLfixed param) {
    implTexEnvx(context, target, pname, param);
}
void glTexEnvxv_es1_body(GLContext* context, GLenum target, GLenum pname, const GLfixed* params) {
    if (params) implTexEnvxv(context, target, pname, params);
}
void glGetTexEnvfv_es1_body(GLContext* context, GLenum target, GLenum pname, GLfloat* params) {
    if (params) implGetTexEnvfv(context, target, pname, params);
}
void glGetTexEnvxv_es1_body(GLContext* context, GLenum target, GLenum pname, GLfixed* params) {
    if (params) implGetTexEnvxv(context, target, pname, params);
}

// The state as floats first, then truncated toward zero for the pairs
// GL ES 1.x answers; the layer's own error comes first.
void glGetTexEnviv_es1_body(GLContext* context, GLenum target, GLenum pname, GLint* params) {
    float v[4] = {};
    getTexEnv(context, target, pname, v);
    const uint32_t count = es1EnvIntegerCount(target, pname);
    if (count == 0) {
        if (entryChecks(context)) refuse(context, kGLInvalidEnum);
        return;
    }
    if (!params) return;
    for (uint32_t i = 0; i < count; ++i) params[i] = GLint(v[i]);
}

void glTexGenf_es1_body(GLContext* context, GLenum coord, GLenum pname, GLfloat param) {
    implTexGenf(context, coord, pname, param);
}
void glTexGenfv_es1_body(GLContext* context, GLenum coord, GLenum pname, const GLfloat* params) {
    if (params) implTexGenfv(context, coord, pname, params);
}
void glTexGeni_es1_body(GLContext* context, GLenum coord, GLenum pname, GLint param) {
    implTexGeni(context, coord, pname, param);
}
void glTexGeniv_es1_body(GLContext* context, GLenum coord, GLenum pname, const GLint* params) {
    if (params) implTexGeniv(context, coord, pname, params);
}
void glTexGenx_es1_body(GLContext* context, GLenum coord, GLenum pname, GLfixed param) {
    implTexGenx(context, coord, pname, param);
}
void glTexGenxv_es1_body(GLContext* context, GLenum coord, GLenum pname, const GLfixed* params) {
    if (params) implTexGenxv(context, coord, pname, params);
}
void glGetTexGenfv_es1_body(GLContext* context, GLenum coord, GLenum pname, GLfloat* params) {
    if (params) implGetTexGenfv(context, coord, pname, params);
}
void glGetTexGeniv_es1_body(GLContext* context, GLenum coord, GLenum pname, GLint* params) {
    if (params) implGetTexGeniv(context, coord, pname, params);
}
void glGetTexGenxv_es1_body(GLContext* context, GLenum coord, GLenum pname, GLfixed* params) {
    if (params) implGetTexGenxv(context, coord, pname, params);
}
