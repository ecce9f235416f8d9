#include "gl/draw/draw_lazy_install.h"

void drawArraysLazyInstall(GLenum, GLint, GLsizei) {}

void drawElementsLazyInstall(GLenum, GLsizei, GLenum, const void*) {}
