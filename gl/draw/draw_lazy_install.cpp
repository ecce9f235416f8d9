#include "gl/draw/draw_lazy_install.h"

#include "gl/context/gl_error.h"
#include "gl/draw/lazy_validate_entries.h"

// GL ES 1 keeps these in its glDrawArrays and glDrawElements entries: every
// call runs the draw prologue (its mode check included), puts the function
// chosen for the array layout into the compatibility copy, which an ES 1
// context never makes current, and calls it.
void drawArraysLazyInstall(GLenum mode, GLint first, GLsizei count) {
    if (GLContext* context = glCurrentContext()) lazyValidateDrawArrays_body(context, mode, first, count);
}

void drawElementsLazyInstall(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (GLContext* context = glCurrentContext()) lazyValidateDrawElements_body(context, mode, count, type, indices);
}
