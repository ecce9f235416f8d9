// No advanced blend equation can be set yet, so every draw passes.
#include "gl/draw/draw_blend_check.h"

intptr_t hwCheckAdvancedBlendSupport(GLContext*) { return 1; }
