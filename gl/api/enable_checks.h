// What the enable entries of every API set check the same way: the indexed
// query of GL_BLEND and GL_SCISSOR_TEST, and the generic attribute index.
#pragma once

#include <cstdint>

struct GLContext;

// glIsEnabledi: the draw buffer's blend enable or the viewport's scissor
// bit (GL_INVALID_VALUE while checks are on past them, and GL_FALSE);
// other capabilities answer as glIsEnabled.
uint8_t isEnabledIndexed(GLContext* context, uint32_t cap, uint32_t index);
// False, with GL_INVALID_VALUE recorded while checks are on, for an index
// at or past the maximum vertex attribute count.
bool attribIndexAccepted(GLContext* context, uint32_t index);
