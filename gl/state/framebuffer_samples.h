// The sample count of the framebuffer object bound for drawing, as the
// sample-position query bounds its index by it.
#pragma once

#include <cstdint>

struct GLContext;

// From the first attachment (by point) that has an image: the renderbuffer's
// or the texture's sample count; without attachments the default sample
// count the framebuffer draws with; 0 when the window is bound.
int32_t framebufferSampleCount(const GLContext* context);
