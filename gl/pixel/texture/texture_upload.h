// Filling texture levels on the CPU: the conversion descriptor's sides, the
// whole-level and region uploads through the pixel path, and the expansion
// of paletted images.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct BufferObject;
struct GLContext;
struct PixelImage;

// Integer rule of the texture paths: an integer red, green, blue, alpha,
// depth or luminance channel, or an integer stencil without depth.
bool formatIsIntegerForUpload(FormatIndex index);

// The descriptor's client side from client memory (plain or compressed),
// with the unpack pixel-store state.
void initTexelSourceDesc(GLContext* context, PixelImage* desc, int32_t width, int32_t height, int32_t depth,
                         FormatIndex index, uint64_t address);
void initCompressedSourceDesc(GLContext* context, PixelImage* desc, int32_t width, int32_t height, int32_t depth,
                              FormatIndex index, uint64_t address);
// The descriptor's texture side: a whole level, or a region starting at
// (x, y, z) inside the border.
void initTextureImageDestDesc(GLContext* context, PixelImage* desc, TextureObject* texture, uint32_t face,
                              uint32_t level);
void initTextureSubImageDestDesc(GLContext* context, PixelImage* desc, TextureObject* texture, uint32_t face,
                                 uint32_t level, int32_t x, int32_t y, int32_t z);

// Read-backs: the texture side as the source (a whole level, the format of
// a companion record when one is given, e.g. the stencil plane of a depth
// level; or a region from (x, y, z) inside the border), and client memory
// as the destination with the pack pixel-store state.
void initTextureImageSourceDesc(GLContext* context, PixelImage* desc, TextureObject* texture,
                                const TextureImage* record, const TextureImage* companion);
void initTextureSubImageSourceDesc(GLContext* context, PixelImage* desc, TextureObject* texture,
                                   const TextureImage* record, int32_t x, int32_t y, int32_t z);
void initReadbackDestDesc(GLContext* context, PixelImage* desc, int32_t width, int32_t height, int32_t depth,
                          FormatIndex index, uint64_t address);
// The image skips and image height of the pixel store count only for the
// images of a texture with a third dimension (3D, 2D-array and cube-map
// array levels): for any other texture (or none, a framebuffer read) the
// client side drops them, so a skip-images value left set moves no pixel
// past the client's memory.
void dropClientImages(PixelImage* desc, const TextureObject* texture);

// The bytes from the client address to one past the last byte an upload
// of width x height x depth pixels of `index` (into `texture`, or none)
// reads under the unpack state; false without the context's descriptor
// (no memory).
bool unpackClientSpan(GLContext* context, const TextureObject* texture, int32_t width, int32_t height, int32_t depth,
                      FormatIndex index, uint64_t* span);
// Converts a whole level's client pixels (or an unpack buffer's, mapped
// for the call; data is then the offset) into the level's CPU copy; a
// GL_SR8_EXT level is decoded to linear values afterwards.
void uploadTexImageData(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t width,
                        int32_t height, int32_t depth, FormatIndex index, BufferObject* buffer, uint64_t data);
// A region (or the whole level) of a compressed or uncompressed level:
// compressed regions are copied as 4x4 blocks, whole compressed levels as
// byteCount bytes, uncompressed ones converted.
void uploadCompressedTexSubImageData(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level,
                                     int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth,
                                     FormatIndex index, int64_t byteCount, BufferObject* buffer, uint64_t data);

// Expands a paletted image (GL_PALETTE4_RGB8_OES .. GL_PALETTE8_RGB5_A1_OES)
// into tightly packed palette entries; the out values name the expanded
// format. With a null palette only the out values are set. False for a
// format that is not paletted.
bool expandPaletteImage(uint32_t paletteFormat, int32_t width, int32_t height, const uint8_t* indices,
                        const uint8_t* palette, uint8_t* destination, uint32_t* internalFormat, uint32_t* format,
                        uint32_t* type);
