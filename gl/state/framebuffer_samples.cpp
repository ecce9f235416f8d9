#include "gl/state/framebuffer_samples.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/framebuffer_queries.h"

int32_t framebufferSampleCount(const GLContext* context) {
    const auto* framebuffer = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (!framebuffer || framebuffer->head.name == 0) return 0;
    return framebufferObjectSamples(framebuffer);
}
