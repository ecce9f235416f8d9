// The loader face's operations on the records of gl/context/gl_clear.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/gl_clear.h"

// Drawable refresh, framebuffer completeness, pending events and
// BeforeRender, as every draw and clear runs them. False when the default
// framebuffer is incomplete (GL_INVALID_FRAMEBUFFER_OPERATION recorded,
// status bit 0x40000 set).
bool ctxValidateDrawables(GLContext* context);
