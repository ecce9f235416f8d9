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

// The whole check of a glTexImage* call: the API's format rules, the
// compressed-only formats for calls that bring uncompressed data, then the
// size rules; false after recording the error. An empty image passes.
// uncompressedData: nonzero when the call brings uncompressed data, or
// kTexImageCompressed for a glCompressedTexImage* call, whose format and
// type are its format's own (GL ES checks the client's pair only).
constexpr int kTexImageCompressed = -1;
bool validateTexImage(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                      int32_t height, int32_t depth, int32_t border, uint32_t format, uint32_t type,
                      int uncompressedData);
// The format part of validateTexImage alone (the API's format rules and
// the compressed-only formats); false after recording the error.
bool validateTexImageFormat(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t format,
                            uint32_t type, int32_t border, int uncompressedData);
TexImageSizeResult validateTexImageSize(GLContext* context, uint32_t target, int32_t level, int32_t width,
                                        int32_t height, int32_t depth, int32_t border);
// Whether the size rules refuse an image for its size alone: its level,
// border and sizes are well formed, but a size (or an array's layer count)
// is past what the level can hold. Nothing is recorded.
bool texImageTooLarge(const GLContext* context, uint32_t target, int32_t level, int32_t width, int32_t height,
                      int32_t depth, int32_t border);
bool validateTexSubImageRegion(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t x,
                               int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, uint32_t format,
                               uint32_t type, int checkFormat);
// False with GL_OUT_OF_MEMORY recorded when a texture level of `layers`
// layers (or depth) and `samples` samples needs more bytes than the device
// has memory: such a level could never be made, and taking it would leave
// every draw into it and every sample of it undone.
bool textureLevelFits(GLContext* context, FormatIndex index, int32_t width, int32_t height, int32_t layers,
                      int32_t samples);

bool validateTexImageMultisample(GLContext* context, uint32_t target, uint32_t internalFormat, int32_t width,
                                 int32_t height, int32_t depth, int32_t samples);
bool validateTexBufferFormat(GLContext* context, uint32_t target, uint32_t internalFormat);
// An internal format a texture image may be defined with (colour, integer,
// depth, stencil or compressed; not a pixel format such as GL_RGB_INTEGER).
bool isKnownInternalFormat(uint32_t internalFormat);
// The alpha, luminance and intensity formats core and forward-compatible
// contexts no longer have.
bool isLegacyInternalFormat(uint32_t internalFormat);
bool validateUnpackBufferRange(GLContext* context, TextureObject* texture, int32_t width, int32_t height, int32_t depth,
                               FormatIndex index, uint32_t type, BufferObject* buffer, uint64_t offset);
// GL ES image formats: the (internal format, format, type) combinations
// of the ES table, depth and stencil formats on the targets that take them.
bool validateTexImageFormatEs(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t format,
                              uint32_t type);
// Desktop GL image formats: the (format, type) pair, the internal format's
// class against the format, depth targets, block-compressed targets and
// the legacy formats core contexts refuse.
bool validateTexImageFormatDesktop(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t format,
                                   uint32_t type, int32_t border);
// BPTC and ETC2/EAC formats only come compressed.
bool rejectCompressedTexImageFormat(GLContext* context, uint32_t internalFormat);
// Reading a level back: the (format, type) pair and its pairing with the
// level's format. face is the cube face or array layer; a view's level and
// face count from its first level and layer.
bool validateGetTexImage(GLContext* context, TextureObject* texture, int32_t level, uint32_t face, uint32_t format,
                         uint32_t type);
// The pairing of a requested format with the level's internal format.
bool validateGetTexImageFormat(GLContext* context, uint32_t format, uint32_t levelInternalFormat);
// A region read back: bounds by target; *firstLayer gets the first layer
// (or cube face) the region starts at.
bool validateGetTextureSubImage(GLContext* context, TextureObject* texture, int32_t level, int32_t x, int32_t y,
                                int32_t z, int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,
                                int32_t* firstLayer);
// ASTC images on GL_TEXTURE_3D: two-dimensional blocks as its slices with
// GL_KHR_texture_compression_astc_sliced_3d or the HDR extension, volume
// blocks with GL_OES_texture_compression_astc. False for every other format.
bool astcIn3DTexture(const GLContext* context, const FormatDesc& d);
// Volume ASTC blocks make 3D textures only.
bool astcVolumeBlocks(const FormatDesc& d);

bool paletteFormatInfo(uint32_t internalFormat, uint32_t* indexBits, uint32_t* entryBytes);
bool validatePaletteTexImage(GLContext* context, int32_t level, int32_t width, int32_t height, int32_t border);
// The pixel path's check of a (format, type) pair of client data
// (gl/objects/pixel_validate.h).
