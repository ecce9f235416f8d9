#include "gl/draw/draw_lazy_install.h"

#include "gl/dri/gl_error.h"
#include "gl/draw/draw_commands.h"

// Until the fast draw functions exist, each call validates and draws
// through the general path.
void drawArraysLazyInstall(GLenum mode, GLint first, GLsizei count) {
    if (GLContext* context = glCurrentContext()) drawArrays(context, mode, first, count);
}

void drawElementsLazyInstall(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (GLContext* context = glCurrentContext()) drawElements(context, mode, count, type, indices);
}
