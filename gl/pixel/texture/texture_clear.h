// glClearTexImage and glClearTexSubImage after their entries' checks: the
// application's value converted into the texture's clear value and
// written over the region of the level.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;
struct PixelImage;

// The single-texel destination side of a clear value's conversion.
void initClearValueSourceDesc(GLContext* context, PixelImage* desc, uint8_t* destination, FormatIndex index);
// One texel of dataIndex at data converted into destIndex's bytes at
// destination as an upload of one pixel converts it (the unpack state
// read, integer data kept as integers): the clear values of textures and
// buffers. False without the context's conversion descriptor.
bool convertClearTexel(GLContext* context, FormatIndex dataIndex, const void* data, FormatIndex destIndex,
                       uint8_t* destination);
// Converts data (a texel of dataIndex; null: zero) into the texture's
// clear value and fills the region with it: zoffset selects the first
// face or layer of cube maps and of 2D, 2D multisample and cube-map
// arrays, yoffset the first layer of 1D arrays. No texture: nothing.
void clearTexSubImage(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset, int32_t yoffset,
                      int32_t zoffset, int32_t width, int32_t height, int32_t depth, FormatIndex dataIndex,
                      const void* data);
