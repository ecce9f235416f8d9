// Region updates of defined texture levels (glTexSubImage1D/2D/3D and their
// direct-state-access twins after the entry's checks; the region check runs
// here while argument checking is on).
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

void implTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                       int32_t yoffset, int32_t zoffset, int32_t width, int32_t height, int32_t depth, uint32_t format,
                       uint32_t type, const void* pixels);
// Views write into their storage owner (level and face shifted by the
// view's first level and layer).
void implTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                       int32_t yoffset, int32_t width, int32_t height, uint32_t format, uint32_t type,
                       const void* pixels);
void implTexSubImage1D(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset, int32_t width,
                       uint32_t format, uint32_t type, const void* pixels);
