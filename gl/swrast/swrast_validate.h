// The software rasterizer's validation of the state the GL keeps.
#pragma once

struct GLContext;

// Takes the texture-unit, light, viewport, clip-plane and blend marks of
// swDirty; every other mark stays.
void swrast_validate_state(GLContext* context);
