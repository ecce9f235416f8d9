// Mipmap generation and the CPU resampler it falls back to.
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

// Defines the levels below baseLevel (halved sizes, never past the level
// records, effectiveMaxLevel lowered to the last one) and builds them
// through the hardware hook, else on the CPU.
void generateMipmap(GLContext* context, TextureObject* texture, uint32_t face, int32_t baseLevel);
// Resamples the first slice of source into destination (GL_NEAREST or
// GL_LINEAR); nothing unless both have CPU copies in a layout it knows.
void resampleTextureImage(const TextureImage* source, TextureImage* destination, uint32_t filter);
