// Checks the texture image calls share before they define or change a
// level: sizes and levels, sub-image regions, multisample images,
// buffer-texture formats, pixel-unpack ranges and paletted images. Each
// records its GL error and answers false; these run whatever the context's
// argument-checking switch says.
#pragma once

#include <cstdint>

#include "gl/objects/format_desc.h"

struct BufferObject;
struct GLContext;
struct TextureObject;

// The level limits of the texture targets.
constexpr int32_t kMaxTextureLevelCount = 15;
constexpr int32_t kMaxCubeMapLevelCount = 15;
constexpr int32_t kMax3DLevelCount = 12;

struct TexImageSizeResult {
    bool ok;        // no error
    bool nonEmpty;  // there is an image to define
};

TexImageSizeResult validateTexImageSize(GLContext* context, uint32_t target, int32_t level, int32_t width,
                                        int32_t height, int32_t depth, int32_t border);
bool validateTexSubImageRegion(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t x,
                               int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, uint32_t format,
                               uint32_t type, int checkFormat);
bool validateTexImageMultisample(GLContext* context, uint32_t target, uint32_t internalFormat, int32_t width,
                                 int32_t height, int32_t depth, int32_t samples);
bool validateTexBufferFormat(GLContext* context, uint32_t target, uint32_t internalFormat);
bool validateUnpackBufferRange(GLContext* context, TextureObject* texture, int32_t width, int32_t height, int32_t depth,
                               FormatIndex index, uint32_t type, BufferObject* buffer, uint64_t offset);
// GL ES image formats: the (internal format, format, type) combinations
// of the ES table, depth and stencil formats on the targets that take them.
bool validateTexImageFormatEs(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t format,
                              uint32_t type);
// BPTC and ETC2/EAC formats only come compressed.
bool rejectCompressedTexImageFormat(GLContext* context, uint32_t internalFormat);
bool paletteFormatInfo(uint32_t internalFormat, uint32_t* indexBits, uint32_t* entryBytes);
bool validatePaletteTexImage(GLContext* context, int32_t level, int32_t width, int32_t height, int32_t border);
// The pixel path's check of a (format, type) pair: GL_INVALID_ENUM for
// either outside the GL lists, GL_INVALID_OPERATION for a packed type with
// a format of another component count.
bool validateReadFormatType(GLContext* context, uint32_t format, uint32_t type);
