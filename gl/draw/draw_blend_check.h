// The draw-time check of the blend equations against the chip
// (DriverHookTable::ValidateDrawPrograms).
#pragma once

#include <cstdint>

struct GLContext;

// 1 when the draw may go on, 0 when its advanced blend equation cannot run
// (the draw validation records GL_INVALID_OPERATION).
intptr_t hwCheckAdvancedBlendSupport(GLContext* context);
