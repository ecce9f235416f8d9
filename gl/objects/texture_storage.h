// Immutable texture storage and texture views: the whole mip chain of a
// texture defined at once and the texture made immutable (glTexStorage*,
// glTextureStorage* and their multisample forms), and views that share an
// immutable texture's storage over a range of its levels and layers in a
// format of the same class (glTextureView).
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

// False for the unsized base formats, true for every other value.
bool isSizedInternalFormat(uint32_t internalFormat);
// The view class of an internal format: 0-11, 12 for a format of none.
uint32_t textureViewClass(uint32_t internalFormat);
// The same class, or the same format when the parent's has no class.
bool validateTextureViewFormat(uint32_t viewFormat, uint32_t parentFormat);

// The target-based storage (after the entry's checks). parameterRecord is
// the unit's copy of the texture's parameters, which receives the
// effective level range when the texture is bound there; unit is the unit
// marked for it. A level that cannot be defined leaves the texture mutable
// with the levels defined so far.
void implTexStorage1D(GLContext* context, uint32_t target, int32_t levels, uint32_t internalFormat, int32_t width,
                      TextureObject* texture, TextureParams* parameterRecord, uint32_t unit, FormatIndex index);
void implTexStorage2D(GLContext* context, uint32_t target, int32_t levels, uint32_t internalFormat, int32_t width,
                      int32_t height, TextureObject* texture, TextureParams* parameterRecord, uint32_t unit,
                      FormatIndex index);
void implTexStorage3D(GLContext* context, uint32_t target, int32_t levels, uint32_t internalFormat, int32_t width,
                      int32_t height, int32_t depth, TextureObject* texture, TextureParams* parameterRecord,
                      uint32_t unit, FormatIndex index);
// The named forms: a texture without a hardware record gets one first.
void implTextureStorage1D(GLContext* context, uint32_t name, int32_t levels, uint32_t internalFormat, int32_t width,
                          uint32_t target, TextureObject* texture, TextureParams* parameterRecord, uint32_t unit,
                          FormatIndex index);
void implTextureStorage2D(GLContext* context, uint32_t name, int32_t levels, uint32_t internalFormat, int32_t width,
                          int32_t height, uint32_t target, TextureObject* texture, TextureParams* parameterRecord,
                          uint32_t unit, FormatIndex index);
void implTextureStorage3D(GLContext* context, uint32_t name, int32_t levels, uint32_t internalFormat, int32_t width,
                          int32_t height, int32_t depth, uint32_t target, TextureObject* texture,
                          TextureParams* parameterRecord, uint32_t unit, FormatIndex index);

// The checks of multisample storage: name, sizes, a sized renderable
// format, the device's sample count, mutability. Records the error and
// answers false.
bool textureStorageMultisample(GLContext* context, TextureObject* texture, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations);
// The target-based forms check themselves; a proxy target does nothing.
void implTexStorage2DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                                 int32_t width, int32_t height, uint8_t fixedSampleLocations, TextureObject* texture,
                                 int proxy);
void implTexStorage3DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                                 int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations,
                                 TextureObject* texture, int proxy);
// The named forms, after the entry ran textureStorageMultisample.
void implTextureStorage2DMultisample(GLContext* context, uint32_t name, int32_t samples, uint32_t internalFormat,
                                     int32_t width, int32_t height, uint8_t fixedSampleLocations,
                                     TextureObject* texture);
void implTextureStorage3DMultisample(GLContext* context, uint32_t name, int32_t samples, uint32_t internalFormat,
                                     int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations,
                                     TextureObject* texture);

// Whether parent can be viewed as target in internalFormat over the
// levels and layers; records the error and answers false. Passes without
// argument checks.
bool validateTextureView(GLContext* context, TextureObject* parent, uint32_t target, uint32_t internalFormat,
                         uint32_t minLevel, uint32_t minLayer, uint32_t numLevels, uint32_t numLayers);
// Builds the view in the zeroed record view under name: its records are
// those of the storage owner's levels firstLevel.. and layers firstLayer..
// (absolute), and it holds a reference on parent.
void implTextureView(GLContext* context, uint32_t name, uint32_t target, uint32_t parentName, uint32_t internalFormat,
                     TextureObject* view, TextureObject* parent, TextureTargetIndex targetIndex, uint32_t firstLevel,
                     uint32_t firstLayer, uint32_t numLevels, uint32_t numLayers);
