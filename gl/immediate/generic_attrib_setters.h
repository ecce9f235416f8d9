// The current-value setters of the generic vertex attributes: every
// glVertexAttrib form (float, double, short, integer-converted, normalised),
// the pure-integer glVertexAttribI forms and the double glVertexAttribL
// forms. The profile entries check the index first; the setters take the
// context and the command's own arguments, convert them into four words (or
// four doubles) and store them, and record no error of their own but the
// one the double forms record inside glBegin/glEnd.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

struct GLContext;

// Stores four 32-bit words (floats, or the integers of the I forms) as the
// value of generic attribute index: the current value outside
// glBegin/glEnd. An index past the generic attributes changes nothing,
// whatever the entry let through.
void immSetGenericAttrib(GLContext* context, GLuint index, const uint32_t* value);
// Copies a value of attribute `kind` to the attribute's write pointer in the
// vertex being assembled and marks the kind given for that vertex; the
// position (kind 2) completes no vertex here but counts it and returns the
// new vertex count. Kinds without a slot write nothing.
uint32_t immWriteAttribSlot(GLContext* context, const uint32_t* value, uint32_t kind);

void implVertexAttrib1s(GLContext* context, GLuint index, GLshort x);
void implVertexAttrib1f(GLContext* context, GLuint index, GLfloat x);
void implVertexAttrib1d(GLContext* context, GLuint index, GLdouble x);
void implVertexAttrib2s(GLContext* context, GLuint index, GLshort x, GLshort y);
void implVertexAttrib2f(GLContext* context, GLuint index, GLfloat x, GLfloat y);
void implVertexAttrib2d(GLContext* context, GLuint index, GLdouble x, GLdouble y);
void implVertexAttrib3s(GLContext* context, GLuint index, GLshort x, GLshort y, GLshort z);
void implVertexAttrib3f(GLContext* context, GLuint index, GLfloat x, GLfloat y, GLfloat z);
void implVertexAttrib3d(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z);
void implVertexAttrib4s(GLContext* context, GLuint index, GLshort x, GLshort y, GLshort z, GLshort w);
void implVertexAttrib4f(GLContext* context, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void implVertexAttrib4d(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w);
void implVertexAttrib4Nub(GLContext* context, GLuint index, GLubyte x, GLubyte y, GLubyte z, GLubyte w);
void implVertexAttrib1sv(GLContext* context, GLuint index, const GLshort* v);
void implVertexAttrib1fv(GLContext* context, GLuint index, const GLfloat* v);
void implVertexAttrib1dv(GLContext* context, GLuint index, const GLdouble* v);
void implVertexAttrib2sv(GLContext* context, GLuint index, const GLshort* v);
void implVertexAttrib2fv(GLContext* context, GLuint index, const GLfloat* v);
void implVertexAttrib2dv(GLContext* context, GLuint index, const GLdouble* v);
void implVertexAttrib3sv(GLContext* context, GLuint index, const GLshort* v);
void implVertexAttrib3fv(GLContext* context, GLuint index, const GLfloat* v);
void implVertexAttrib3dv(GLContext* context, GLuint index, const GLdouble* v);
void implVertexAttrib4bv(GLContext* context, GLuint index, const GLbyte* v);
void implVertexAttrib4sv(GLContext* context, GLuint index, const GLshort* v);
void implVertexAttrib4iv(GLContext* context, GLuint index, const GLint* v);
void implVertexAttrib4ubv(GLContext* context, GLuint index, const GLubyte* v);
void implVertexAttrib4usv(GLContext* context, GLuint index, const GLushort* v);
void implVertexAttrib4uiv(GLContext* context, GLuint index, const GLuint* v);
void implVertexAttrib4fv(GLContext* context, GLuint index, const GLfloat* v);
void implVertexAttrib4dv(GLContext* context, GLuint index, const GLdouble* v);
void implVertexAttrib4Nbv(GLContext* context, GLuint index, const GLbyte* v);
void implVertexAttrib4Nsv(GLContext* context, GLuint index, const GLshort* v);
void implVertexAttrib4Niv(GLContext* context, GLuint index, const GLint* v);
void implVertexAttrib4Nubv(GLContext* context, GLuint index, const GLubyte* v);
void implVertexAttrib4Nusv(GLContext* context, GLuint index, const GLushort* v);
void implVertexAttrib4Nuiv(GLContext* context, GLuint index, const GLuint* v);

void implVertexAttribI1i(GLContext* context, GLuint index, GLint x);
void implVertexAttribI2i(GLContext* context, GLuint index, GLint x, GLint y);
void implVertexAttribI3i(GLContext* context, GLuint index, GLint x, GLint y, GLint z);
void implVertexAttribI4i(GLContext* context, GLuint index, GLint x, GLint y, GLint z, GLint w);
void implVertexAttribI1ui(GLContext* context, GLuint index, GLuint x);
void implVertexAttribI2ui(GLContext* context, GLuint index, GLuint x, GLuint y);
void implVertexAttribI3ui(GLContext* context, GLuint index, GLuint x, GLuint y, GLuint z);
void implVertexAttribI4ui(GLContext* context, GLuint index, GLuint x, GLuint y, GLuint z, GLuint w);
void implVertexAttribI1iv(GLContext* context, GLuint index, const GLint* v);
void implVertexAttribI2iv(GLContext* context, GLuint index, const GLint* v);
void implVertexAttribI3iv(GLContext* context, GLuint index, const GLint* v);
void implVertexAttribI4iv(GLContext* context, GLuint index, const GLint* v);
void implVertexAttribI1uiv(GLContext* context, GLuint index, const GLuint* v);
void implVertexAttribI2uiv(GLContext* context, GLuint index, const GLuint* v);
void implVertexAttribI3uiv(GLContext* context, GLuint index, const GLuint* v);
void implVertexAttribI4uiv(GLContext* context, GLuint index, const GLuint* v);
void implVertexAttribI4bv(GLContext* context, GLuint index, const GLbyte* v);
void implVertexAttribI4sv(GLContext* context, GLuint index, const GLshort* v);
void implVertexAttribI4ubv(GLContext* context, GLuint index, const GLubyte* v);
void implVertexAttribI4usv(GLContext* context, GLuint index, const GLushort* v);

// Inside glBegin/glEnd these record GL_INVALID_OPERATION whatever the gate.
void implVertexAttribL1d(GLContext* context, GLuint index, GLdouble x);
void implVertexAttribL2d(GLContext* context, GLuint index, GLdouble x, GLdouble y);
void implVertexAttribL3d(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z);
void implVertexAttribL4d(GLContext* context, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w);
void implVertexAttribL1dv(GLContext* context, GLuint index, const GLdouble* v);
void implVertexAttribL2dv(GLContext* context, GLuint index, const GLdouble* v);
void implVertexAttribL3dv(GLContext* context, GLuint index, const GLdouble* v);
void implVertexAttribL4dv(GLContext* context, GLuint index, const GLdouble* v);
