// The context's clears: glClear, glClearBuffer* and their named-framebuffer
// forms decide whether anything is to be cleared, run the render preamble
// every clear shares with drawing and hand the clear to the hardware through
// the hook table. Entry functions have checked the mask and buffer enums.
#pragma once

#include <cstdint>

struct GLContext;

// The framebuffer object bound under a name (null when none or 0).
void* ctxLookupFramebuffer(GLContext* context, uint32_t name);
