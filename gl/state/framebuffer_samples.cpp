#include "gl/state/framebuffer_samples.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"

int32_t framebufferSampleCount(const GLContext* context) {
    const auto* framebuffer = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (!framebuffer || framebuffer->head.name == 0) return 0;
    for (const FramebufferAttachment& a : framebuffer->attachments) {
        if (!a.object) continue;
        if (a.type == GL_RENDERBUFFER) return static_cast<const RenderbufferObject*>(a.object)->samples;
        if (a.type == GL_TEXTURE) return static_cast<const TextureObject*>(a.object)->params.samples;
    }
    return 0;
}
