// The object records' operations on the records of gl/context/image_units.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/image_units.h"

// One of the formats shaders may load and store through an image unit.
bool isImageFormat(uint32_t format);
// Whether a texture of one internal format may be accessed through an image
// unit of another: both image formats, of one texel size, or of one class
// for textures whose compatibility type is GL_IMAGE_FORMAT_COMPATIBILITY_BY_CLASS.
bool imageFormatsCompatible(uint32_t textureFormat, uint32_t unitFormat, uint32_t compatibilityType);
// Whether the bound level of a unit's texture is compatible with the unit's
// format; accesses through a unit that is not are invalid (loads read zeros,
// stores and atomics write nothing).
bool imageUnitFormatValid(const ImageUnitBinding& unit);
// Every unit unbound: no texture, level 0, one layer 0, read only, GL_R8.
void initImageUnits(GLContext* context);

// Whether glBindImageTexture takes the values: unit at most 15, level and
// layer not negative, a read/write access and one of the image formats;
// otherwise GL_INVALID_VALUE is recorded.
bool validateBindImageTexture(GLContext* context, uint32_t unit, int32_t level, uint8_t layered, int32_t layer,
                              uint32_t access, uint32_t format);

// Binds the texture of a name (0 unbinds: level 0, one layer 0, read only,
// GL_R32UI) to an image unit. The unit holds a reference on its texture and
// is listed in the texture's image-unit users until it lets it go; a
// deleted texture lives until then. With argument checks on, a name without a
// texture is GL_INVALID_VALUE and, in GL ES, a texture without immutable
// storage GL_INVALID_OPERATION. A change marks the unit and tells the
// hardware layer.
void bindImageUnit(GLContext* context, ImageUnitBinding* record, uint32_t name, int32_t level, uint8_t layered,
                   int32_t layer, uint32_t access, uint32_t format);
void implBindImageTexture(GLContext* context, uint32_t unit, uint32_t name, int32_t level, uint8_t layered,
                          int32_t layer, uint32_t access, uint32_t format);
// Unbinds a texture that goes away from every image unit that holds it.
void unbindImageUnitsOf(GLContext* context, const TextureObject* texture);
// Context teardown: every unit lets go of its texture (the hardware is not
// told; its records go with the context).
void releaseImageUnits(GLContext* context);
