// Client images read with the unpack pixel-store state.
#pragma once

#include <cstdint>

struct GLContext;

// Unpacks a width x height client image of the format and type into a
// tightly packed destination. Only GL_COLOR_INDEX / GL_BITMAP images are
// read yet (the polygon stipple), under the default unpack state.
void copyClientImage2DCompact(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                              const void* source, void* destination);
