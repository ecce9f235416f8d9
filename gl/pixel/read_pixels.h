// glReadPixels and glReadnPixels: the checks of a read from the read
// framebuffer and the read itself.
#pragma once

#include <cstdint>

#include "gl/objects/pixel_validate.h"

struct GLContext;

// `client`: the pair's FormatIndex, as the entry found it for the checks.
void implReadPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                    uint32_t type, FormatIndex client, void* pixels);
// Writes no more than bufSize bytes.
void implReadnPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, FormatIndex client, int32_t bufSize, void* data);
