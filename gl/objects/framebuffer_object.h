// Framebuffer objects as the state validation reads them. The context's
// bound draw and read framebuffers point at one of these; null stands for
// the window-system framebuffer.
#pragma once

#include <cstdint>

#include "gl/objects/named_object.h"

struct FramebufferObject {
    NamedObject head;
    uint32_t status;       // GL_FRAMEBUFFER_COMPLETE when complete
    uint32_t changeCount;  // draw- and read-buffer changes
    // Set by the completeness check (0 while incomplete): an attachment has
    // GL_INT or GL_UNSIGNED_INT components / float or half-float components.
    uint8_t integerAttachment;
    uint8_t floatAttachment;
    int32_t samples;        // 1 while incomplete
    int32_t sampleBuffers;  // 0 while incomplete
};
