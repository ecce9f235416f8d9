// Framebuffer objects have no attachments to check yet: a framebuffer is
// as complete as its recorded status says.
#include "gl/objects/framebuffer_completeness.h"

#include "gl/objects/framebuffer_object.h"

namespace {
constexpr uint32_t kGlFramebufferComplete = 0x8CD5;
}

int checkFramebufferCompleteness(GLContext*, void* framebuffer) {
    const auto* object = static_cast<const FramebufferObject*>(framebuffer);
    return object && object->status == kGlFramebufferComplete ? 1 : 0;
}
