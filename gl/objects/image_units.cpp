#include "gl/context/image_units.h"

#include <GL/glcorearb.h>

#include <cstdlib>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_limits.h"
#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/objects/texture_object.h"
#include "gl/context/state_dirty.h"
#include "gl/objects/image_units.h"

namespace {

// The formats shaders may load and store through an image unit.
constexpr uint32_t kImageFormats[] = {
    GL_RGBA32F,   GL_RGBA16F,   GL_RG32F,    GL_RG16F,        GL_R11F_G11F_B10F, GL_R32F,
    GL_R16F,      GL_RGBA32UI,  GL_RGBA16UI, GL_RGB10_A2UI,   GL_RGBA8UI,        GL_RG32UI,
    GL_RG16UI,    GL_RG8UI,     GL_R32UI,    GL_R16UI,        GL_R8UI,           GL_RGBA32I,
    GL_RGBA16I,   GL_RGBA8I,    GL_RG32I,    GL_RG16I,        GL_RG8I,           GL_R32I,
    GL_R16I,      GL_R8I,       GL_RGBA16,   GL_RGB10_A2,     GL_RGBA8,          GL_RG16,
    GL_RG8,       GL_R16,       GL_R8,       GL_RGBA16_SNORM, GL_RGBA8_SNORM,    GL_RG16_SNORM,
    GL_RG8_SNORM, GL_R16_SNORM, GL_R8_SNORM,
};

// The texel size and the compatibility class of each image format: the
// classes by component count and size, the two packed layouts each their own.
struct ImageFormatShape {
    uint32_t format;
    uint8_t bytes;
    uint8_t shapeClass;
};
enum : uint8_t {
    k4x32 = 1,
    k2x32,
    k4x16,
    k1x32,
    k2x16,
    k4x8,
    k1x16,
    k2x8,
    k1x8,
    k11_11_10,
    k10_10_10_2,
};
constexpr ImageFormatShape kImageShapes[] = {
    {GL_RGBA32F, 16, k4x32},
    {GL_RGBA32UI, 16, k4x32},
    {GL_RGBA32I, 16, k4x32},
    {GL_RG32F, 8, k2x32},
    {GL_RG32UI, 8, k2x32},
    {GL_RG32I, 8, k2x32},
    {GL_RGBA16F, 8, k4x16},
    {GL_RGBA16UI, 8, k4x16},
    {GL_RGBA16I, 8, k4x16},
    {GL_RGBA16, 8, k4x16},
    {GL_RGBA16_SNORM, 8, k4x16},
    {GL_R32F, 4, k1x32},
    {GL_R32UI, 4, k1x32},
    {GL_R32I, 4, k1x32},
    {GL_RG16F, 4, k2x16},
    {GL_RG16UI, 4, k2x16},
    {GL_RG16I, 4, k2x16},
    {GL_RG16, 4, k2x16},
    {GL_RG16_SNORM, 4, k2x16},
    {GL_RGBA8UI, 4, k4x8},
    {GL_RGBA8I, 4, k4x8},
    {GL_RGBA8, 4, k4x8},
    {GL_RGBA8_SNORM, 4, k4x8},
    {GL_R11F_G11F_B10F, 4, k11_11_10},
    {GL_RGB10_A2UI, 4, k10_10_10_2},
    {GL_RGB10_A2, 4, k10_10_10_2},
    {GL_R16F, 2, k1x16},
    {GL_R16UI, 2, k1x16},
    {GL_R16I, 2, k1x16},
    {GL_R16, 2, k1x16},
    {GL_R16_SNORM, 2, k1x16},
    {GL_RG8UI, 2, k2x8},
    {GL_RG8I, 2, k2x8},
    {GL_RG8, 2, k2x8},
    {GL_RG8_SNORM, 2, k2x8},
    {GL_R8UI, 1, k1x8},
    {GL_R8I, 1, k1x8},
    {GL_R8, 1, k1x8},
    {GL_R8_SNORM, 1, k1x8},
};

const ImageFormatShape* shapeOf(uint32_t format) {
    for (const ImageFormatShape& s : kImageShapes)
        if (s.format == format) return &s;
    return nullptr;
}

}  // namespace

bool imageFormatsCompatible(uint32_t textureFormat, uint32_t unitFormat, uint32_t compatibilityType) {
    const ImageFormatShape* texture = shapeOf(textureFormat);
    const ImageFormatShape* unit = shapeOf(unitFormat);
    if (!texture || !unit) return false;
    return compatibilityType == GL_IMAGE_FORMAT_COMPATIBILITY_BY_CLASS ? texture->shapeClass == unit->shapeClass
                                                                       : texture->bytes == unit->bytes;
}

bool imageUnitFormatValid(const ImageUnitBinding& unit) {
    const TextureObject* texture = unit.texture;
    if (!texture) return false;
    const int32_t level = texture->targetIndex == kTextureBuffer ? 0 : unit.level;
    // A view's level 0 and first layer are where its first level and layer
    // are kept.
    const TextureImage* image = level >= 0 ? textureViewImage(texture, 0, uint32_t(level)) : nullptr;
    // A level not defined is told apart by the completeness checks.
    if (!image) return true;
    uint32_t format = image->internalFormat;
    // A level named by its base format (an imported image's) is the image
    // format of its format index.
    if (!shapeOf(format)) {
        for (const ImageFormatShape& shape : kImageShapes) {
            uint8_t sized = 0;
            if (formatIndexFromFormatType(shape.format, 0, &sized) == image->formatIndex) {
                format = shape.format;
                break;
            }
        }
    }
    return imageFormatsCompatible(format, unit.format, texture->params.imageFormatCompatibilityType);
}

bool isImageFormat(uint32_t format) {
    for (uint32_t f : kImageFormats)
        if (f == format) return true;
    return false;
}

void initImageUnits(GLContext* context) {
    uint8_t sized = 0;
    const FormatIndex r8 = formatIndexFromFormatType(GL_R8, 0, &sized);
    for (uint32_t u = 0; u < kImageUnitCount; ++u)
        context->imageUnits[u] = ImageUnitBinding{nullptr, 0, 0, 0, GL_READ_ONLY, GL_R8, r8, 0, -1, nullptr, u};
}

bool validateBindImageTexture(GLContext* context, uint32_t unit, int32_t level, uint8_t, int32_t layer, uint32_t access,
                              uint32_t format) {
    const bool accessValid = access == GL_READ_ONLY || access == GL_WRITE_ONLY || access == GL_READ_WRITE;
    if (unit < kImageUnitCount && level >= 0 && layer >= 0 && accessValid && isImageFormat(format)) return true;
    glRecordErrorIn(context, kGLInvalidValue);
    return false;
}

void bindImageUnit(GLContext* context, ImageUnitBinding* record, uint32_t name, int32_t level, uint8_t layered,
                   int32_t layer, uint32_t access, uint32_t format) {
    if (!record) return;
    TextureObject* texture = nullptr;
    if (name == 0) {
        // An unbound unit is as context creation left it, whatever is
        // passed: format GL_R8 among the rest.
        level = 0;
        layered = 0;
        layer = 0;
        access = GL_READ_ONLY;
        format = GL_R8;
    } else {
        texture = static_cast<TextureObject*>(nameTableObject(context, context->names.textures, name));
        if (context->validateArguments) {
            if (!texture) {
                glRecordErrorIn(context, kGLInvalidValue);
                return;
            }
            if (context->api == kApiGles2 && !texture->params.immutable) {
                glRecordErrorIn(context, kGLInvalidOperation);
                return;
            }
        }
        // Without the checks a name that has no texture binds nothing.
        if (!texture) return;
    }
    uint8_t sized = 0;
    const uint32_t formatIndex = formatIndexFromFormatType(format, 0, &sized);
    const bool changed = record->texture != texture || record->level != level || record->layered != layered ||
                         record->layer != layer || record->access != access || record->format != format;
    if (!changed) return;
    // The unit's reference moves before the hook sees the record: a new
    // texture that cannot list the unit is not bound.
    TextureObject* old = record->texture;
    if (texture && texture != old) {
        if (!bufferUserAdd(&texture->imageUnitUsers, record)) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        textureTakeReference(context, texture);
    }
    record->texture = texture;
    record->level = level;
    record->layered = layered ? 1 : 0;
    record->layer = layer;
    record->access = access;
    record->format = format;
    record->formatIndex = formatIndex;
    record->bindingCache = -1;
    stateMarkImageUnit(context, record->unit);
    if (context->hooks.BindImageTexture) context->hooks.BindImageTexture(context, record);
    if (old && old != texture) {
        bufferUserRemove(&old->imageUnitUsers, record);
        // A deleted texture whose last holder this unit was goes now.
        textureDropReference(context, old);
    }
}

void implBindImageTexture(GLContext* context, uint32_t unit, uint32_t name, int32_t level, uint8_t layered,
                          int32_t layer, uint32_t access, uint32_t format) {
    if (unit >= kImageUnitCount) return;
    bindImageUnit(context, &context->imageUnits[unit], name, level, layered, layer, access, format);
}

void unbindImageUnitsOf(GLContext* context, const TextureObject* texture) {
    if (!texture) return;
    for (ImageUnitBinding& record : context->imageUnits)
        if (record.texture == texture) bindImageUnit(context, &record, 0, 0, 0, 0, GL_READ_ONLY, GL_R8);
}

void releaseImageUnits(GLContext* context) {
    for (ImageUnitBinding& record : context->imageUnits) {
        TextureObject* texture = record.texture;
        if (!texture) continue;
        record.texture = nullptr;
        bufferUserRemove(&texture->imageUnitUsers, &record);
        textureDropReference(context, texture);
    }
}
