// Client images that a command keeps for later (display lists, the polygon
// stipple, the bitmap and draw paths): their compact size and the compact
// copy, read under the unpack state (the tight set while a display list
// executes) and written with no padding, elements in host byte order.
#pragma once

#include <cstdint>

struct GLContext;

// Bytes of the compact copy of a width x height image: ceil(width / 8) x
// height x components for GL_BITMAP, else the pixel size of the pair's
// FormatIndex times width x height; 0 for an unknown pair, a negative size
// or a size past 32 bits.
uint32_t imageByteSize(int32_t width, int32_t height, uint32_t format, uint32_t type);
uint32_t imageByteSize3D(int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type);
// Writes the compact copy of the client image (imageByteSize3D bytes; one
// image for GL_BITMAP). Swapped elements come out in host order; LSB-first
// bitmap bytes come out most significant bit first.
void copyClientImageCompact(GLContext* context, int32_t width, int32_t height, int32_t depth, uint32_t format,
                            uint32_t type, const void* source, void* destination);
void copyClientImage2DCompact(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                              const void* source, void* destination);
// Reverses the bit order of each byte of the context's polygon stipple.
void reversePolygonStippleBits(GLContext* context);
