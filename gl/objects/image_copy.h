// glCopyImageSubData after its entry's checks: each operand resolved as a
// texture level or a renderbuffer, the regions and the format
// compatibility checked, the copy handed to the hardware layer.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

// The operand kind of a copy target: a texture target with its index, or
// GL_RENDERBUFFER (isTexture false); false for any other target.
bool copyImageTargetIndex(uint32_t target, bool* isTexture, TextureTargetIndex* index);
// Uncompressed formats of equal texel size; a compressed and an
// uncompressed format whose block and texel sizes agree; compressed
// formats that are the same or each other's sRGB or signed twin.
bool copyImageFormatsCompatible(FormatIndex source, FormatIndex destination, uint32_t sourceInternalFormat,
                                uint32_t destinationInternalFormat);
// A compressed operand against an uncompressed one: the uncompressed side
// is one of the 128- and 64-bit formats the GL lists for such copies.
bool copyImageFormatsMatch(uint32_t sourceInternalFormat, uint32_t destinationInternalFormat, bool sourceCompressed,
                           bool destinationCompressed);
void implCopyImageSubData(GLContext* context, uint32_t srcName, uint32_t srcTarget, int32_t srcLevel, int32_t srcX,
                          int32_t srcY, int32_t srcZ, uint32_t dstName, uint32_t dstTarget, int32_t dstLevel,
                          int32_t dstX, int32_t dstY, int32_t dstZ, int32_t srcWidth, int32_t srcHeight,
                          int32_t srcDepth, bool srcIsTexture, TextureTargetIndex srcIndex, bool dstIsTexture,
                          TextureTargetIndex dstIndex);
