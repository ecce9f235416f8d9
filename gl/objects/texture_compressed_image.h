// Compressed texture levels: storing the blocks of a level the image entry
// has defined, replacing a block-aligned region of one, and the rule that
// lets the GL_*_COMPRESSED_BLOCK_* pixel-store values describe the client's
// block layout.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct BufferObject;
struct GLContext;

// True when index is a compressed format, the pixel-store block size and
// block width are set, and the row length or skipped pixels (or, with a
// block height, the image height, skipped rows or images) are: then the
// pixel-store values, not the format, lay the client's blocks out. unpack
// picks the GL_UNPACK_* values, else the GL_PACK_* ones.
bool useCompressedBlockPixelStore(GLContext* context, FormatIndex index, bool unpack);

// The bytes of a width x height x depth image in index's blocks (a depth of
// 0 counts no depth factor); 0 for a format without a block description.
int64_t compressedImageBytes(FormatIndex index, int32_t width, int32_t height, int32_t depth);

// Store imageSize bytes of blocks (client memory, or the offset data into
// buffer) into the defined level and hand it to the hardware layer; a proxy
// level keeps its definition only.
void implCompressedTexImage2D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat,
                              int32_t width, int32_t height, int32_t border, int32_t imageSize, const void* data,
                              TextureObject* texture, BufferObject* buffer, FormatIndex storageIndex, FormatIndex index,
                              int proxy, uint32_t face);
void implCompressedTexImage3D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat,
                              int32_t width, int32_t height, int32_t depth, int32_t border, int32_t imageSize,
                              const void* data, TextureObject* texture, BufferObject* buffer, FormatIndex storageIndex,
                              FormatIndex index, int proxy);

// Region updates of a compressed level: the region inside the level and on
// block boundaries, the format the level's own, imageSize the region's
// bytes (GL_INVALID_VALUE, GL_INVALID_OPERATION), then the blocks stored.
// face is the cube face or, for arrays, the first layer.
void implCompressedTexSubImage1D(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset,
                                 int32_t width, uint32_t format, int32_t imageSize, const void* data);
void implCompressedTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level,
                                 int32_t xoffset, int32_t yoffset, int32_t width, int32_t height, uint32_t format,
                                 int32_t imageSize, const void* data);
void implCompressedTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level,
                                 int32_t xoffset, int32_t yoffset, int32_t zoffset, int32_t width, int32_t height,
                                 int32_t depth, uint32_t format, int32_t imageSize, const void* data);

// GL ES 1.x paletted images (GL_PALETTE4_RGB8_OES .. GL_PALETTE8_RGB5_A1_OES):
// the palette, then the indices of levels 0 .. -level; each level is
// expanded and defined as an uncompressed image of the active unit's (or
// the proxy) texture. Checks its own arguments; fetches the current context.
void compressedTexImage2DPalette(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width, int32_t height,
                                 int32_t border, int32_t imageSize, const void* data);
