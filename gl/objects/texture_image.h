// Whole-level uploads of glTexImage1D/2D/3D (after their checks) and the
// steps the other image paths share: the conversion test, the pending
// source or CPU conversion of a fresh level, the residency answer that
// drops or keeps the CPU copy, the cube-map rule and the unit marks.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct BufferObject;
struct GLContext;

// True when the data must be converted on the CPU: another format, an
// alignment, skips, row length or image height the data does not match as
// it is, or a source format the hardware refuses.
bool texUploadNeedsConversion(GLContext* context, FormatIndex sourceIndex, FormatIndex storageIndex, int32_t width,
                              int32_t height);
// Converts now (answering true) or leaves a pending source on every layer
// record; marks the level dirty when data was given. pixels is the client
// address, or the offset into buffer.
bool uploadTexImage(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                    int32_t height, int32_t depth, FormatIndex sourceIndex, FormatIndex storageIndex,
                    BufferObject* buffer, uint64_t pixels);
// After the allocation hook: a resident level loses its CPU copy (a cube
// level only its dirty state), another gets the data converted if it was
// not yet; no pending source stays. Mipmaps, unit marks, changeSerial.
void tryHardwareTexImageUpload(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                               int32_t height, int32_t depth, FormatIndex sourceIndex, BufferObject* buffer,
                               uint64_t pixels, bool converted);
// A cube face other than +X over a compressed +X base with automatic
// mipmaps: the texture stays at its base level.
void updateCubeMapAfterImage(GLContext* context, TextureObject* texture, uint32_t face);
// Every unit holding the texture re-reads its images.
void markTextureUnitsChanged(GLContext* context, TextureObject* texture);

// The image calls; proxy textures get their level defined and nothing more.
void implTexImage1D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                    int32_t border, uint32_t format, uint32_t type, const void* pixels, TextureObject* texture,
                    int proxy, uint32_t unpackBufferName);
void implTexImage2D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                    int32_t height, int32_t border, uint32_t format, uint32_t type, const void* pixels,
                    TextureObject* texture, int proxy, uint32_t face, uint32_t unpackBufferName);
void implTexImage3D(GLContext* context, int32_t level, uint32_t internalFormat, int32_t width, int32_t height,
                    int32_t depth, int32_t border, uint32_t format, uint32_t type, const void* pixels,
                    TextureObject* texture, int proxy, uint32_t unpackBufferName);

// Multisample images (after the entry's target check): the size, format
// and sample checks of validateTexImageMultisample, then level 0 defined
// with the sample count and sample-location rule. The hardware storage of
// a multisample level is made when a framebuffer renders into it.
void implTexImage2DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, uint8_t fixedSampleLocations, TextureObject* texture,
                               uint32_t face, int proxy);
void implTexImage3DMultisample(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                               int32_t width, int32_t height, int32_t depth, uint8_t fixedSampleLocations,
                               TextureObject* texture, uint32_t unit, int proxy);
