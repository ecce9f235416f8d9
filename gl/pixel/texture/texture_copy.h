// Copies from the read framebuffer into texture levels: glCopyTexImage1D/2D
// define the level and fill it, glCopyTexSubImage1D/2D/3D replace a region
// of a defined one. The copy is the hardware's (a blit from the read
// surface).
#pragma once

#include <cstdint>

#include "gl/objects/texture_object.h"

struct GLContext;

// The target is checked whatever the gate (GL_INVALID_ENUM); the rest of
// the checks only while argument checking is on.
void implCopyTexImage1D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                        int32_t y, int32_t width, int32_t border);
void implCopyTexImage2D(GLContext* context, uint32_t target, int32_t level, uint32_t internalFormat, int32_t x,
                        int32_t y, int32_t width, int32_t height, int32_t border);
// face is the cube face, or the layer for array textures.
void implCopyTexSubImage1D(GLContext* context, TextureObject* texture, int32_t level, int32_t xoffset, int32_t x,
                           int32_t y, int32_t width);
void implCopyTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                           int32_t yoffset, int32_t x, int32_t y, int32_t width, int32_t height);
void implCopyTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, int32_t level, int32_t xoffset,
                           int32_t yoffset, int32_t zoffset, int32_t x, int32_t y, int32_t width, int32_t height);
