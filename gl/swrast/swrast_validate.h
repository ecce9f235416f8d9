// The software rasterizer's validation: it turns the GL state into its own
// derived state (feature flags, the viewport mapping and user planes of the
// clipper, the triangle set-up bytes) and chooses the point, line and
// triangle functions of the render mode.
#pragma once

struct GLContext;

// Takes the texture-unit, light, viewport, clip-plane and blend marks of
// swDirty; every other mark stays.
void swrast_validate_state(GLContext* context);
// The fragment side: buffer bindings, colour writers, stencil and
// alpha-test tables, depth compare, blending, fragment tests and span
// stages, in the order each needs the one before.
void swrastChooseFragmentState(GLContext* context);
void swrastChoosePointFunction(GLContext* context);
void swrastChooseLineFunction(GLContext* context);
void swrastChooseTriangleFunction(GLContext* context);
