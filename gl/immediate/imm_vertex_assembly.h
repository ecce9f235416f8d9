// The glVertex implementations of the immediate mode: each completes the
// vertex being assembled between glBegin and glEnd. Outside glBegin/glEnd a
// vertex has no effect.
#pragma once

#include <GL/gl.h>

#include <cstdint>

struct GLContext;

// Completes the vertex with the four position words (x, y, z, w as float
// bits): the layout attributes the vertex was not given repeat the previous
// vertex's values, the position is stored last, and a full batch wraps.
void immCompleteVertex(GLContext* context, const uint32_t* position);

void implVertex2d(GLContext* context, GLdouble x, GLdouble y);
void implVertex2dv(GLContext* context, const GLdouble* v);
void implVertex2f(GLContext* context, GLfloat x, GLfloat y);
void implVertex2fv(GLContext* context, const GLfloat* v);
void implVertex2i(GLContext* context, GLint x, GLint y);
void implVertex2iv(GLContext* context, const GLint* v);
void implVertex2s(GLContext* context, GLshort x, GLshort y);
void implVertex2sv(GLContext* context, const GLshort* v);
void implVertex3d(GLContext* context, GLdouble x, GLdouble y, GLdouble z);
void implVertex3dv(GLContext* context, const GLdouble* v);
void implVertex3f(GLContext* context, GLfloat x, GLfloat y, GLfloat z);
void implVertex3fv(GLContext* context, const GLfloat* v);
void implVertex3i(GLContext* context, GLint x, GLint y, GLint z);
void implVertex3iv(GLContext* context, const GLint* v);
void implVertex3s(GLContext* context, GLshort x, GLshort y, GLshort z);
void implVertex3sv(GLContext* context, const GLshort* v);
void implVertex4d(GLContext* context, GLdouble x, GLdouble y, GLdouble z, GLdouble w);
void implVertex4dv(GLContext* context, const GLdouble* v);
void implVertex4f(GLContext* context, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void implVertex4fv(GLContext* context, const GLfloat* v);
void implVertex4i(GLContext* context, GLint x, GLint y, GLint z, GLint w);
void implVertex4iv(GLContext* context, const GLint* v);
void implVertex4s(GLContext* context, GLshort x, GLshort y, GLshort z, GLshort w);
void implVertex4sv(GLContext* context, const GLshort* v);
