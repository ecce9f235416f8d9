// glGetMultisamplefv: where a sample of the draw framebuffer lies in its
// pixel.
#pragma once

#include <cstdint>

struct GLContext;

// Writes the position of sample `index` (below `count`, the framebuffer's
// sample count) as two floats in [0, 1]; nothing for an index not below it.
void implGetMultisamplefv(GLContext* context, uint32_t pname, uint32_t index, float* val, int32_t count);
