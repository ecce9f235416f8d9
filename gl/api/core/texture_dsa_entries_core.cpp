// The direct-state-access texture commands: the texture is named, not
// selected by a target of the active unit. Every entry but glCreateTextures
// looks the name up first, whatever the gate; with the gate open a name
// without a texture is GL_INVALID_OPERATION, tested before anything else
// about the texture (after the level for the copies). The texture's own
// kind then decides what the command may do. Unchecked, a name without a
// texture does nothing: the implementations need an object.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/api/core/framebuffer_lookup_core.h"
#include "gl/api/core/texture_dsa_entries_core.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_buffer_image.h"
#include "gl/objects/texture_compressed_image.h"
#include "gl/pixel/texture/texture_copy.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_mipmap.h"
#include "gl/objects/texture_parameters.h"
#include "gl/pixel/texture/texture_readback.h"
#include "gl/objects/texture_storage.h"
#include "gl/pixel/texture/texture_sub_image.h"
#include "gl/context/pixel_store.h"

namespace {

// The texture of a name; null (GL_INVALID_OPERATION with the gate open)
// when it has none.
TextureObject* lookUp(GLContext* context, GLuint name) {
    TextureObject* texture = namedTextureOf(context, name);
    if (!texture && entryChecks(context)) refuse(context, kGLInvalidOperation);
    return texture;
}

// A texture of the wrong kind: the command's error with the gate open;
// false ends the call either way.
bool kindAccepted(GLContext* context, bool accepted, uint32_t error) {
    if (!accepted && entryChecks(context)) refuse(context, error);
    return accepted;
}

bool indexIn(TextureTargetIndex index, std::initializer_list<TextureTargetIndex> list) {
    return std::find(list.begin(), list.end(), index) != list.end();
}

bool targetIn(uint32_t target, std::initializer_list<uint32_t> list) {
    return std::find(list.begin(), list.end(), target) != list.end();
}

// ---- Storage --------------------------------------------------------------------

int32_t bitLength(uint32_t n) {
    int32_t bits = 0;
    for (; n; n >>= 1) ++bits;
    return bits;
}

uint32_t positive(GLsizei n) { return n > 0 ? uint32_t(n) : 0; }

TextureParams* activeUnitRecord(GLContext* context, TextureTargetIndex index) {
    TextureContextState* state = context->modules.textures;
    const uint32_t unit = context->state.texture.activeUnit;
    if (!state || unit >= state->unitCount || index >= kTextureTargets) return nullptr;
    return &state->units[unit].params[index];
}

// The storage checks from the default texture on (the order of the
// target-based entries); the FormatIndex, or kFormatNone to stop.
FormatIndex storageChecked(GLContext* context, const TextureObject* texture, GLsizei levels, GLenum internalformat,
                           GLsizei width, GLsizei height, GLsizei depth, int dims, int32_t maxLevels) {
    const bool checks = entryChecks(context);
    const bool sizesBad = levels < 1 || width < 1 || (dims >= 2 && height < 1) || (dims == 3 && depth < 1);
    if (checks) {
        if (texture->head.name == 0) return refuse(context, kGLInvalidOperation), kFormatNone;
        if (sizesBad) return refuse(context, kGLInvalidValue), kFormatNone;
        if (!isSizedInternalFormat(internalformat)) return refuse(context, kGLInvalidEnum), kFormatNone;
    }
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(internalformat, GL_FLOAT, &sized);
    if (checks) {
        if (index == kFormatNone || !sized) return refuse(context, kGLInvalidEnum), kFormatNone;
        if (texture->params.immutable) return refuse(context, kGLInvalidOperation), kFormatNone;
        if (levels > maxLevels) return refuse(context, kGLInvalidOperation), kFormatNone;
    } else if (index >= kFormatEmpty || sizesBad || levels > maxLevels || uint32_t(levels) > texture->levelCount) {
        return kFormatNone;
    }
    return index;
}

// ---- Parameters -----------------------------------------------------------------

bool compatibilityParameter(GLenum pname) {
    return pname == GL_TEXTURE_PRIORITY || pname == GL_GENERATE_MIPMAP || pname == GL_DEPTH_TEXTURE_MODE;
}

bool scalarParameter(GLenum pname) {
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB:
    case GL_TEXTURE_MIN_LOD:
    case GL_TEXTURE_MAX_LOD:
    case GL_TEXTURE_BASE_LEVEL:
    case GL_TEXTURE_MAX_LEVEL:
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
    case GL_TEXTURE_LOD_BIAS:
    case GL_TEXTURE_COMPARE_MODE:
    case GL_TEXTURE_COMPARE_FUNC:
    case GL_TEXTURE_SWIZZLE_R:
    case GL_TEXTURE_SWIZZLE_G:
    case GL_TEXTURE_SWIZZLE_B:
    case GL_TEXTURE_SWIZZLE_A:
    case GL_DEPTH_STENCIL_TEXTURE_MODE: return true;
    default: return compatibilityParameter(pname);
    }
}

bool vectorParameter(GLenum pname) {
    return scalarParameter(pname) || pname == GL_TEXTURE_BORDER_COLOR || pname == GL_TEXTURE_SWIZZLE_RGBA;
}

// The texture of a parameter command and the pname's checks; null to stop.
TextureObject* parameterTexture(GLContext* context, GLuint name, GLenum pname, bool vector) {
    TextureObject* texture = lookUp(context, name);
    if (!texture || !entryChecks(context)) return texture;
    if (!(vector ? vectorParameter(pname) : scalarParameter(pname))) return refuse(context, kGLInvalidEnum), nullptr;
    if (compatibilityParameter(pname) && (!extIsEnabled(context, "GL_ARB_compatibility") || context->forwardCompatible))
        return refuse(context, kGLInvalidOperation), nullptr;
    return texture;
}

float normalised(GLint value) { return std::max(float(value) / 2147483647.0f, -1.0f); }

// A border colour's four stored words, each held exactly in a double (the
// common store's form): a float's bits.
double borderWord(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return double(bits);
}

// The four values an integer vector form hands the common store.
void fromIntVector(GLenum pname, const GLint* params, double* out) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) out[i] = borderWord(normalised(params[i]));
    } else if (pname == GL_TEXTURE_PRIORITY) {
        out[0] = normalised(params[0]);
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA) {
        for (int i = 0; i < 4; ++i) out[i] = double(params[i]);
    } else {
        out[0] = double(params[0]);
    }
}

// The I forms: border colours keep their 32-bit integers.
template <typename Int>
void fromIntegerVector(GLenum pname, const Int* params, double* out) {
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) out[i] = double(uint32_t(params[i]));
    } else if (pname == GL_TEXTURE_SWIZZLE_RGBA) {
        for (int i = 0; i < 4; ++i) out[i] = double(params[i]);
    } else {
        out[0] = double(params[0]);
    }
}

// The texture of a parameter query: the kinds with parameters.
TextureObject* queriedTexture(GLContext* context, GLuint name) {
    TextureObject* texture = lookUp(context, name);
    if (!texture) return nullptr;
    const bool kind = targetIn(
        texture->params.glTarget,
        {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D_ARRAY,
         GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY});
    return kindAccepted(context, kind, kGLInvalidOperation) ? texture : nullptr;
}

// ---- Copies ---------------------------------------------------------------------

bool copyLevelRefused(GLContext* context, GLint level) {
    if (!entryChecks(context)) return false;
    if (level >= 0 && uint32_t(level) <= context->limits.maxTextureLevels - 1) return false;
    refuse(context, kGLInvalidValue);
    return true;
}

// ---- Compressed read-back ---------------------------------------------------------

const BufferBinding* packBinding(GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers ? &buffers->bindings[kBufferPixelPack] : nullptr;
}

}  // namespace

// ---- Creation, buffers and storage ------------------------------------------------

void glCreateTextures_core_body(GLContext* context, GLenum target, GLsizei n, GLuint* textures) {
    const TextureTargetIndex index = textureKindOfTarget(target);
    if (entryChecks(context)) {
        if (n < 0) return refuse(context, kGLInvalidValue);
        if (index == kTextureInvalid) return refuse(context, kGLInvalidEnum);
    }
    if (n < 0 || index == kTextureInvalid) return;
    implCreateTextures(context, target, n, textures, index);
}

void glTextureBuffer_core_body(GLContext* context, GLuint texture, GLenum internalformat, GLuint buffer) {
    TextureObject* object = lookUp(context, texture);
    if (!object || !kindAccepted(context, object->targetIndex == kTextureBuffer, kGLInvalidEnum)) return;
    const bool checks = entryChecks(context);
    if (checks && !validateTexBufferFormat(context, GL_TEXTURE_BUFFER, internalformat)) return;
    BufferObject* store = buffer ? bufferLookup(context, buffer) : nullptr;
    if (buffer && !store) {
        if (checks) refuse(context, kGLInvalidOperation);
        return;
    }
    implTextureBuffer(context, texture, internalformat, buffer, store, object);
}

void glTextureBufferRange_core_body(GLContext* context, GLuint texture, GLenum internalformat, GLuint buffer,
                                    GLintptr offset, GLsizeiptr size) {
    TextureObject* object = lookUp(context, texture);
    if (!object || !kindAccepted(context, object->targetIndex == kTextureBuffer, kGLInvalidEnum)) return;
    const bool checks = entryChecks(context);
    if (checks && !validateTexBufferFormat(context, GL_TEXTURE_BUFFER, internalformat)) return;
    BufferObject* store = buffer ? bufferLookup(context, buffer) : nullptr;
    if (checks) {
        const uint32_t alignment = context->limits.textureBufferOffsetAlignment;
        // Buffer 0 detaches: its offset and size are ignored.
        if (buffer && (offset < 0 || size < 1)) return refuse(context, kGLInvalidValue);
        if (buffer && (alignment ? offset % alignment != 0 : offset != 0)) return refuse(context, kGLInvalidValue);
        if (buffer && !store) return refuse(context, kGLInvalidOperation);
        // Compared without a sum: offset + size could wrap.
        if (store && (store->size < 0 || offset > store->size || size > store->size - offset))
            return refuse(context, kGLInvalidValue);
    } else if (buffer && (!store || offset < 0 || size < 0)) {
        return;
    }
    implTextureBufferRange(context, texture, internalformat, buffer, offset, size, store, object);
}

// The 1D form refuses another kind with GL_INVALID_OPERATION, the 2D and 3D
// forms with GL_INVALID_ENUM.
void glTextureStorage1D_core_body(GLContext* context, GLuint texture, GLsizei levels, GLenum internalformat,
                                  GLsizei width) {
    TextureObject* object = lookUp(context, texture);
    if (!object || !kindAccepted(context, object->params.glTarget == GL_TEXTURE_1D, kGLInvalidOperation)) return;
    const FormatIndex index =
        storageChecked(context, object, levels, internalformat, width, 1, 1, 1, bitLength(positive(width)));
    if (index == kFormatNone) return;
    implTextureStorage1D(context, texture, levels, internalformat, width, GL_TEXTURE_1D, object,
                         activeUnitRecord(context, object->targetIndex), context->state.texture.activeUnit, index);
}

void glTextureStorage2D_core_body(GLContext* context, GLuint texture, GLsizei levels, GLenum internalformat,
                                  GLsizei width, GLsizei height) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    const uint32_t target = object->params.glTarget;
    if (!kindAccepted(context,
                      targetIn(target, {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D_ARRAY,
                                        GL_TEXTURE_2D_MULTISAMPLE}),
                      kGLInvalidEnum))
        return;
    const int32_t maxLevels = target == GL_TEXTURE_2D_MULTISAMPLE ? 0
                              : target == GL_TEXTURE_1D_ARRAY     ? bitLength(positive(width))
                                                              : bitLength(std::max(positive(width), positive(height)));
    const FormatIndex index = storageChecked(context, object, levels, internalformat, width, height, 1, 2, maxLevels);
    if (index == kFormatNone) return;
    implTextureStorage2D(context, texture, levels, internalformat, width, height, target, object,
                         activeUnitRecord(context, object->targetIndex), context->state.texture.activeUnit, index);
}

void glTextureStorage3D_core_body(GLContext* context, GLuint texture, GLsizei levels, GLenum internalformat,
                                  GLsizei width, GLsizei height, GLsizei depth) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    const uint32_t target = object->params.glTarget;
    if (!kindAccepted(context,
                      targetIn(target, {GL_TEXTURE_3D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY,
                                        GL_TEXTURE_2D_MULTISAMPLE_ARRAY}),
                      kGLInvalidEnum))
        return;
    const uint32_t planar = std::max(positive(width), positive(height));
    const int32_t maxLevels = target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY ? 0
                              : target == GL_TEXTURE_3D                 ? bitLength(std::max(planar, positive(depth)))
                                                                        : bitLength(planar);
    const FormatIndex index =
        storageChecked(context, object, levels, internalformat, width, height, depth, 3, maxLevels);
    if (index == kFormatNone) return;
    implTextureStorage3D(context, texture, levels, internalformat, width, height, depth, target, object,
                         activeUnitRecord(context, object->targetIndex), context->state.texture.activeUnit, index);
}

void glTextureStorage2DMultisample_core_body(GLContext* context, GLuint texture, GLsizei samples, GLenum internalformat,
                                             GLsizei width, GLsizei height, GLboolean fixedsamplelocations) {
    TextureObject* object = namedTextureOf(context, texture);
    const bool kind = object && object->params.glTarget == GL_TEXTURE_2D_MULTISAMPLE;
    if (entryChecks(context)) {
        if (!kind) return refuse(context, kGLInvalidOperation);
        if (!textureStorageMultisample(context, object, samples, internalformat, width, height, 1,
                                       fixedsamplelocations))
            return;
    }
    if (!kind) return;
    implTextureStorage2DMultisample(context, texture, samples, internalformat, width, height, fixedsamplelocations,
                                    object);
}

void glTextureStorage3DMultisample_core_body(GLContext* context, GLuint texture, GLsizei samples, GLenum internalformat,
                                             GLsizei width, GLsizei height, GLsizei depth,
                                             GLboolean fixedsamplelocations) {
    TextureObject* object = namedTextureOf(context, texture);
    const bool kind = object && object->params.glTarget == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    if (entryChecks(context)) {
        if (!kind) return refuse(context, kGLInvalidOperation);
        if (!textureStorageMultisample(context, object, samples, internalformat, width, height, depth,
                                       fixedsamplelocations))
            return;
    }
    if (!kind) return;
    implTextureStorage3DMultisample(context, texture, samples, internalformat, width, height, depth,
                                    fixedsamplelocations, object);
}

// ---- Sub-images and copies ----------------------------------------------------------

void glTextureSubImage1D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLsizei width,
                                   GLenum format, GLenum type, const void* pixels) {
    TextureObject* object = lookUp(context, texture);
    if (!object || !kindAccepted(context, object->targetIndex == kTexture1D, kGLInvalidOperation)) return;
    implTexSubImage1D(context, object, level, xoffset, width, format, type, pixels);
}

void glTextureSubImage2D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                   GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    TextureObject* object = lookUp(context, texture);
    if (!object ||
        !kindAccepted(context, indexIn(object->targetIndex, {kTexture2D, kTextureRectangle, kTexture1DArray}),
                      kGLInvalidOperation))
        return;
    const uint32_t selector = object->targetIndex == kTexture1DArray ? uint32_t(yoffset) : 0;
    implTexSubImage2D(context, object, selector, level, xoffset, yoffset, width, height, format, type, pixels);
}

namespace {

// The faces of a cube map are the layers of its level here: zoffset names
// the first face and depth the number of faces, each face reading the next
// image of the source (the client layout's image stride apart).
void cubeFacesSubImage(GLContext* context, TextureObject* cube, GLint level, GLint xoffset, GLint yoffset,
                       GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                       const void* pixels) {
    if (zoffset < 0 || depth < 0 || int64_t(zoffset) + depth > 6) {
        if (entryChecks(context)) refuse(context, kGLInvalidValue);
        return;
    }
    if (!pixels && unpackBufferNameInForce(context) == 0) return;
    uint8_t sized = 0;
    const FormatIndex source = formatIndexFromFormatType(format, type, &sized);
    const PixelStoreRecord& unpack = unpackStateInForce(context);
    const int64_t bytes = (int64_t(formatDesc(source).bitsPerPixel) + 7) / 8;
    const int64_t alignment = unpack.alignment > 0 ? unpack.alignment : 1;
    const int64_t rowPixels = unpack.rowLength > 0 ? unpack.rowLength : width;
    const int64_t rowBytes = (rowPixels * bytes + alignment - 1) / alignment * alignment;
    const int64_t stride = rowBytes * (unpack.imageHeight > 0 ? unpack.imageHeight : height);
    for (GLsizei i = 0; i < depth; ++i) {
        const void* face = reinterpret_cast<const void*>(uintptr_t(pixels) + uintptr_t(stride * i));
        implTexSubImage3D(context, cube, uint32_t(zoffset + i), level, xoffset, yoffset, 0, width, height, 1, format,
                          type, face);
    }
}

}  // namespace

void glTextureSubImage3D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                   GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                   GLenum type, const void* pixels) {
    TextureObject* object = lookUp(context, texture);
    if (!object ||
        !kindAccepted(
            context, indexIn(object->targetIndex, {kTexture3D, kTextureCubeMap, kTexture2DArray, kTextureCubeMapArray}),
            kGLInvalidOperation))
        return;
    const TextureTargetIndex index = object->targetIndex;
    if (index == kTextureCubeMap) {
        cubeFacesSubImage(context, object, level, xoffset, yoffset, zoffset, width, height, depth, format, type,
                          pixels);
        return;
    }
    const uint32_t selector = index == kTexture2DArray || index == kTextureCubeMapArray ? uint32_t(zoffset) : 0;
    implTexSubImage3D(context, object, selector, level, xoffset, yoffset, zoffset, width, height, depth, format, type,
                      pixels);
}

void glCompressedTextureSubImage1D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset,
                                             GLsizei width, GLenum format, GLsizei imageSize, const void* data) {
    TextureObject* object = lookUp(context, texture);
    if (!object || !kindAccepted(context, object->params.glTarget == GL_TEXTURE_1D, kGLInvalidEnum)) return;
    implCompressedTexSubImage1D(context, object, level, xoffset, width, format, imageSize, data);
}

void glCompressedTextureSubImage2D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset,
                                             GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                                             GLsizei imageSize, const void* data) {
    TextureObject* object = lookUp(context, texture);
    if (!object ||
        !kindAccepted(context, targetIn(object->params.glTarget, {GL_TEXTURE_2D, GL_TEXTURE_1D_ARRAY}), kGLInvalidEnum))
        return;
    const uint32_t selector = object->params.glTarget == GL_TEXTURE_1D_ARRAY ? uint32_t(yoffset) : 0;
    implCompressedTexSubImage2D(context, object, selector, level, xoffset, yoffset, width, height, format, imageSize,
                                data);
}

void glCompressedTextureSubImage3D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset,
                                             GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth,
                                             GLenum format, GLsizei imageSize, const void* data) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    const uint32_t target = object->params.glTarget;
    if (!kindAccepted(
            context,
            targetIn(target, {GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY}),
            kGLInvalidEnum))
        return;
    const uint32_t selector =
        target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY ? uint32_t(zoffset) : 0;
    implCompressedTexSubImage3D(context, object, selector, level, xoffset, yoffset, zoffset, width, height, depth,
                                format, imageSize, data);
}

// The level test comes before the lookup and uses the 2D limit for every
// kind of texture.
void glCopyTextureSubImage1D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint x, GLint y,
                                       GLsizei width) {
    if (copyLevelRefused(context, level)) return;
    TextureObject* object = lookUp(context, texture);
    if (!object || !kindAccepted(context, object->targetIndex == kTexture1D, kGLInvalidOperation)) return;
    implCopyTexSubImage1D(context, object, level, xoffset, x, y, width);
}

// A 1D array takes selector 0 here too.
void glCopyTextureSubImage2D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                       GLint x, GLint y, GLsizei width, GLsizei height) {
    if (copyLevelRefused(context, level)) return;
    TextureObject* object = lookUp(context, texture);
    if (!object ||
        !kindAccepted(context, indexIn(object->targetIndex, {kTexture2D, kTextureRectangle, kTexture1DArray}),
                      kGLInvalidOperation))
        return;
    implCopyTexSubImage2D(context, object, 0, level, xoffset, yoffset, x, y, width, height);
}

void glCopyTextureSubImage3D_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                       GLint zoffset, GLint x, GLint y, GLsizei width, GLsizei height) {
    if (copyLevelRefused(context, level)) return;
    TextureObject* object = lookUp(context, texture);
    if (!object ||
        !kindAccepted(
            context, indexIn(object->targetIndex, {kTexture3D, kTextureCubeMap, kTexture2DArray, kTextureCubeMapArray}),
            kGLInvalidOperation))
        return;
    const uint32_t selector = object->targetIndex == kTexture3D ? 0 : uint32_t(zoffset);
    implCopyTexSubImage3D(context, object, selector, level, xoffset, yoffset, zoffset, x, y, width, height);
}

// ---- Parameters, mipmaps and units ------------------------------------------------

void glTextureParameterf_core_body(GLContext* context, GLuint texture, GLenum pname, GLfloat param) {
    TextureObject* object = parameterTexture(context, texture, pname, false);
    if (!object) return;
    const double values[4] = {param, 0, 0, 0};
    textureParameterCommon(context, object, pname, values);
    implTextureParameterf(context, pname, param, object->targetIndex, object);
}

void glTextureParameteri_core_body(GLContext* context, GLuint texture, GLenum pname, GLint param) {
    TextureObject* object = parameterTexture(context, texture, pname, false);
    if (!object) return;
    const double values[4] = {pname == GL_TEXTURE_PRIORITY ? double(normalised(param)) : double(param), 0, 0, 0};
    textureParameterCommon(context, object, pname, values);
    implTextureParameteri(context, pname, param, object->targetIndex, object);
}

void glTextureParameterfv_core_body(GLContext* context, GLuint texture, GLenum pname, const GLfloat* params) {
    TextureObject* object = parameterTexture(context, texture, pname, true);
    if (!object || !params) return;
    double values[4] = {params[0], 0, 0, 0};
    if (pname == GL_TEXTURE_BORDER_COLOR)
        for (int i = 0; i < 4; ++i) values[i] = borderWord(params[i]);
    if (pname == GL_TEXTURE_SWIZZLE_RGBA)
        for (int i = 0; i < 4; ++i) values[i] = params[i];
    textureParameterCommon(context, object, pname, values);
    implTextureParameterfv(context, pname, params, object->targetIndex, object);
}

void glTextureParameteriv_core_body(GLContext* context, GLuint texture, GLenum pname, const GLint* params) {
    TextureObject* object = parameterTexture(context, texture, pname, true);
    if (!object || !params) return;
    double values[4] = {};
    fromIntVector(pname, params, values);
    textureParameterCommon(context, object, pname, values);
    implTextureParameteriv(context, pname, params, object->targetIndex, object);
}

void glTextureParameterIiv_core_body(GLContext* context, GLuint texture, GLenum pname, const GLint* params) {
    TextureObject* object = parameterTexture(context, texture, pname, true);
    if (!object || !params) return;
    double values[4] = {};
    fromIntegerVector(pname, params, values);
    textureParameterCommon(context, object, pname, values);
    implTextureParameterIiv(context, pname, params, object->targetIndex, object);
}

void glTextureParameterIuiv_core_body(GLContext* context, GLuint texture, GLenum pname, const GLuint* params) {
    TextureObject* object = parameterTexture(context, texture, pname, true);
    if (!object || !params) return;
    double values[4] = {};
    fromIntegerVector(pname, params, values);
    textureParameterCommon(context, object, pname, values);
    implTextureParameterIuiv(context, pname, params, object->targetIndex, object);
}

void glGenerateTextureMipmap_core_body(GLContext* context, GLuint texture) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    const TextureTargetIndex index = object->targetIndex;
    const bool cube = index == kTextureCubeMap || index == kTextureCubeMapArray;
    if (entryChecks(context) && cube && !textureHasBaseImage(object)) return refuse(context, kGLInvalidOperation);
    if (!kindAccepted(context,
                      indexIn(index, {kTexture1D, kTexture2D, kTexture3D, kTextureCubeMap, kTexture1DArray,
                                      kTexture2DArray, kTextureCubeMapArray}),
                      kGLInvalidEnum))
        return;
    if (entryChecks(context) && !textureBaseMipmappable(object)) return refuse(context, kGLInvalidOperation);
    object->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    generateMipmap(context, object, 0, object->params.baseLevel);
}

// A plain unit number, not GL_TEXTURE0 + n. Unchecked, a unit past the
// context's units or a name without a texture binds nothing.
void glBindTextureUnit_core_body(GLContext* context, GLuint unit, GLuint texture) {
    TextureObject* object = namedTextureOf(context, texture);
    const TextureContextState* state = context->modules.textures;
    if (entryChecks(context)) {
        if (texture && !nameGeneratedIn(context, context->names.textures, texture))
            return refuse(context, kGLInvalidOperation);
        if (!object) return refuse(context, kGLInvalidOperation);
        if (unit >= context->limits.maxCombinedTextureImageUnits) return refuse(context, kGLInvalidValue);
    }
    if (!object || !state || unit >= state->unitCount) return;
    implBindTextureUnit(context, unit, texture, object);
}

// ---- Queries ----------------------------------------------------------------------

void glGetTextureLevelParameterfv_core_body(GLContext* context, GLuint texture, GLint level, GLenum pname,
                                            GLfloat* params) {
    TextureObject* object = lookUp(context, texture);
    if (!object || !params) return;
    int32_t value = 0;
    const uint32_t before = context->pendingError;
    getTexLevelParameter(context, object, level, 0, pname, &value);
    if (context->pendingError == before) *params = float(value);
}

void glGetTextureLevelParameteriv_core_body(GLContext* context, GLuint texture, GLint level, GLenum pname,
                                            GLint* params) {
    TextureObject* object = lookUp(context, texture);
    if (object && params) getTexLevelParameter(context, object, level, 0, pname, params);
}

void glGetTextureParameterfv_core_body(GLContext* context, GLuint texture, GLenum pname, GLfloat* params) {
    TextureObject* object = queriedTexture(context, texture);
    double values[4] = {};
    const uint32_t count = object && params ? getTexParameter(context, object, pname, values, GL_FLOAT) : 0;
    for (uint32_t i = 0; i < count; ++i) params[i] = GLfloat(values[i]);
}

void glGetTextureParameteriv_core_body(GLContext* context, GLuint texture, GLenum pname, GLint* params) {
    TextureObject* object = queriedTexture(context, texture);
    if (!object || !params) return;
    double values[4] = {};
    if (getTexParameter(context, object, pname, values, GL_FLOAT) != 0)
        storeTexParameterAsInt(context, pname, params, values);
}

void glGetTextureParameterIiv_core_body(GLContext* context, GLuint texture, GLenum pname, GLint* params) {
    TextureObject* object = queriedTexture(context, texture);
    if (!object || !params) return;
    double values[4] = {};
    if (getTexParameter(context, object, pname, values, GL_INT) != 0)
        storeTexParameterAsIntI(context, pname, params, values);
}

void glGetTextureParameterIuiv_core_body(GLContext* context, GLuint texture, GLenum pname, GLuint* params) {
    TextureObject* object = queriedTexture(context, texture);
    if (!object || !params) return;
    double values[4] = {};
    if (getTexParameter(context, object, pname, values, GL_UNSIGNED_INT) != 0)
        storeTexParameterAsUintI(context, pname, params, values);
}

void glGetTextureImage_core_body(GLContext* context, GLuint texture, GLint level, GLenum format, GLenum type,
                                 GLsizei bufSize, void* pixels) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    TextureObject* owner = textureStorageOwner(context, object);
    if (!owner) return;
    const bool checks = entryChecks(context);
    if (checks) {
        const uint32_t target = object->params.glTarget;
        if (target == GL_TEXTURE_RECTANGLE && level != 0) return refuse(context, kGLInvalidValue);
        if ((target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY) && !textureHasBaseImage(owner))
            return refuse(context, kGLInvalidOperation);
        // A kind without images to read (buffer, multisample) is refused as
        // the target-based form refuses its target.
        if (!targetIn(target, {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP,
                               GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY}))
            return refuse(context, kGLInvalidEnum);
        // Checked in the view's own format; read from its owner's level.
        if (!validateGetTexImage(context, object, level, 0, format, type)) return;
    }
    const int32_t ownerLevel = level + (object->isView ? object->params.viewMinLevel : 0);
    if (level < 0 || uint32_t(ownerLevel) >= owner->levelCount) return;
    TextureImage* ownerRecord = textureImage(owner, 0, uint32_t(ownerLevel));
    TextureImage* own = textureViewImage(object, 0, uint32_t(level));
    if (!ownerRecord || !own) return;
    if (checks && !validateGetTexImageFormat(context, format, own->internalFormat)) return;
    // A cube map's level is its six faces, read as the six images of a
    // volume, face by face.
    if (object->targetIndex == kTextureCubeMap) {
        implGetTextureSubImage(context, texture, level, 0, 0, 0, own->width, own->height, 6, format, type, bufSize,
                               pixels, object, 0);
        return;
    }
    if (readTextureViewPart(context, object, level, 0, format, type, bufSize, pixels)) return;
    implGetnTexImage(context, owner->params.glTarget, ownerLevel, format, type, bufSize, pixels, owner, ownerRecord,
                     own);
}

// The level's blocks, every layer, byte for byte; with a pixel-pack buffer
// the blocks go into it at the offset pixels (the same read-back the
// target-based form makes).
void glGetCompressedTextureImage_core_body(GLContext* context, GLuint texture, GLint level, GLsizei bufSize,
                                           void* pixels) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    const bool checks = entryChecks(context);
    TextureImage* record =
        level >= 0 && uint32_t(level) < object->levelCount ? textureImage(object, 0, uint32_t(level)) : nullptr;
    if (checks) {
        if (level < 0 || uint32_t(level) >= context->limits.maxTextureLevels) return refuse(context, kGLInvalidValue);
        if (!record || !record->compressed) return refuse(context, kGLInvalidOperation);
        // compressedSize counts every layer of the level.
        if (int64_t(bufSize) < record->compressedSize) return refuse(context, kGLInvalidOperation);
        const BufferBinding* pack = packBinding(context);
        if (pack && pack->name) {
            const BufferObject* buffer = bufferLookup(context, pack->name);
            const uint64_t offset = uint64_t(uintptr_t(pixels));
            if (!buffer || (buffer->mapped && !(buffer->mapAccessFlags & GL_MAP_PERSISTENT_BIT)) || buffer->size < 0 ||
                offset > uint64_t(buffer->size) || uint64_t(bufSize) > uint64_t(buffer->size) - offset)
                return refuse(context, kGLInvalidOperation);
        }
    }
    if (!record || !record->compressed || record->width == 0) return;
    implGetnCompressedTexImage(context, object->params.glTarget, level, bufSize, pixels, record, object);
}

void glGetTextureSubImage_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset, GLint yoffset,
                                    GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                                    GLenum type, GLsizei bufSize, void* pixels) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    int32_t face = 0;
    if (!validateGetTextureSubImage(context, object, level, xoffset, yoffset, zoffset, width, height, depth, format,
                                    type, &face))
        return;
    implGetTextureSubImage(context, texture, level, xoffset, yoffset, zoffset, width, height, depth, format, type,
                           bufSize, pixels, object, face);
}

// The region's blocks as the pack state places them; the room they need is
// checked before a byte is written.
void glGetCompressedTextureSubImage_core_body(GLContext* context, GLuint texture, GLint level, GLint xoffset,
                                              GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,
                                              GLsizei depth, GLsizei bufSize, void* pixels) {
    TextureObject* object = lookUp(context, texture);
    if (!object) return;
    const bool checks = entryChecks(context);
    int32_t face = 0;
    if (checks && !validateGetTextureSubImage(context, object, level, xoffset, yoffset, zoffset, width, height, depth,
                                              0, 0, &face))
        return;
    if (level < 0 || uint32_t(level) >= object->levelCount || xoffset < 0 || yoffset < 0 || zoffset < 0 || width < 0 ||
        height < 0 || depth < 0)
        return;
    TextureImage* first = textureImage(object, uint32_t(face), uint32_t(level));
    if (checks && (!first || !first->compressed)) return refuse(context, kGLInvalidOperation);
    if (!first || !first->compressed || first->width == 0) return;
    // The region starts on block edges and spans whole blocks, but where it
    // reaches the level's edge.
    const uint32_t block = formatDesc(first->formatIndex).block;
    const int32_t blockWidth = int32_t((block >> 8) & 0xFF), blockHeight = int32_t((block >> 16) & 0xFF);
    if (checks && blockWidth > 0 && blockHeight > 0 &&
        (xoffset % blockWidth || yoffset % blockHeight ||
         (width % blockWidth && int64_t(xoffset) + width != first->width) ||
         (height % blockHeight && int64_t(yoffset) + height != first->height)))
        return refuse(context, kGLInvalidValue);
    if (context->hooks.EnsureTextureStorage) context->hooks.EnsureTextureStorage(context, object, uint32_t(level));
    implGetCompressedTextureSubImage(context, level, xoffset, yoffset, zoffset, width, height, depth, bufSize, pixels,
                                     object);
}
