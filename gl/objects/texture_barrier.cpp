#include "gl/objects/texture_barrier.h"

#include "gl/context/gl_context.h"

void implTextureBarrier(GLContext* context) {
    if (context->hooks.TextureBarrier) context->hooks.TextureBarrier(context);
}
