// The attribute stores of the immediate mode, position and generic
// attributes apart: colour, secondary colour, normal, texture coordinates,
// fog coordinate, edge flag and colour index, plus the GL ES 1.x fixed-point
// colour, normal and texture commands. Between glBegin and glEnd a value
// goes into the vertex being assembled (the layout growing when the
// attribute is new to it); an attribute the vertex pipeline does not read,
// and every value given outside glBegin/glEnd, becomes the current value.
#pragma once

#include <GL/gl.h>

#include <cstdint>

struct GLContext;

// How a value given between glBegin and glEnd was taken.
enum class ImmStore {
    IntoVertex,  // into the vertex being assembled, the layout unchanged
    Appended,    // the attribute joined the layout
    Dropped,     // new to a layout that holds nothing (or no room): lost
    Current,     // not for the vertex: the caller sets the current value
};

// The value of attribute `kind` (four 32-bit words; only the attribute's
// components are read) into the vertex being assembled. With checkInput the
// attribute must be one the vertex pipeline reads to join the layout.
ImmStore immStoreVertexAttrib(GLContext* context, uint32_t kind, const uint32_t* words, bool checkInput);

// With GL_COLOR_MATERIAL on, the current colour into the material.
void immFollowColorMaterial(GLContext* context);

// Texture coordinates (s, t, r, q) of unit 0..7; a unit past the eight
// stores nothing, whatever the caller let through.
void storeImmAttrib(GLContext* context, uint32_t unit, const float* value);
// The colour store on four ready floats.
void immSetColorSigned(GLContext* context, const float* value);

void implColor3b(GLContext* context, GLbyte red, GLbyte green, GLbyte blue);
void implColor3bv(GLContext* context, const GLbyte* v);
void implColor3d(GLContext* context, GLdouble red, GLdouble green, GLdouble blue);
void implColor3dv(GLContext* context, const GLdouble* v);
void implColor3f(GLContext* context, GLfloat red, GLfloat green, GLfloat blue);
void implColor3fv(GLContext* context, const GLfloat* v);
void implColor3i(GLContext* context, GLint red, GLint green, GLint blue);
void implColor3iv(GLContext* context, const GLint* v);
void implColor3s(GLContext* context, GLshort red, GLshort green, GLshort blue);
void implColor3sv(GLContext* context, const GLshort* v);
void implColor3ub(GLContext* context, GLubyte red, GLubyte green, GLubyte blue);
void implColor3ubv(GLContext* context, const GLubyte* v);
void implColor3ui(GLContext* context, GLuint red, GLuint green, GLuint blue);
void implColor3uiv(GLContext* context, const GLuint* v);
void implColor3us(GLContext* context, GLushort red, GLushort green, GLushort blue);
void implColor3usv(GLContext* context, const GLushort* v);
void implColor4b(GLContext* context, GLbyte red, GLbyte green, GLbyte blue, GLbyte alpha);
void implColor4bv(GLContext* context, const GLbyte* v);
void implColor4d(GLContext* context, GLdouble red, GLdouble green, GLdouble blue, GLdouble alpha);
void implColor4dv(GLContext* context, const GLdouble* v);
void implColor4f(GLContext* context, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void implColor4fv(GLContext* context, const GLfloat* v);
void implColor4i(GLContext* context, GLint red, GLint green, GLint blue, GLint alpha);
void implColor4iv(GLContext* context, const GLint* v);
void implColor4s(GLContext* context, GLshort red, GLshort green, GLshort blue, GLshort alpha);
void implColor4sv(GLContext* context, const GLshort* v);
void implColor4ub(GLContext* context, GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha);
void implColor4ubv(GLContext* context, const GLubyte* v);
void implColor4ui(GLContext* context, GLuint red, GLuint green, GLuint blue, GLuint alpha);
void implColor4uiv(GLContext* context, const GLuint* v);
void implColor4us(GLContext* context, GLushort red, GLushort green, GLushort blue, GLushort alpha);
void implColor4usv(GLContext* context, const GLushort* v);

void implSecondaryColor3b(GLContext* context, GLbyte red, GLbyte green, GLbyte blue);
void implSecondaryColor3bv(GLContext* context, const GLbyte* v);
void implSecondaryColor3d(GLContext* context, GLdouble red, GLdouble green, GLdouble blue);
void implSecondaryColor3dv(GLContext* context, const GLdouble* v);
void implSecondaryColor3f(GLContext* context, GLfloat red, GLfloat green, GLfloat blue);
void implSecondaryColor3fv(GLContext* context, const GLfloat* v);
void implSecondaryColor3i(GLContext* context, GLint red, GLint green, GLint blue);
void implSecondaryColor3iv(GLContext* context, const GLint* v);
void implSecondaryColor3s(GLContext* context, GLshort red, GLshort green, GLshort blue);
void implSecondaryColor3sv(GLContext* context, const GLshort* v);
void implSecondaryColor3ub(GLContext* context, GLubyte red, GLubyte green, GLubyte blue);
void implSecondaryColor3ubv(GLContext* context, const GLubyte* v);
void implSecondaryColor3ui(GLContext* context, GLuint red, GLuint green, GLuint blue);
void implSecondaryColor3uiv(GLContext* context, const GLuint* v);
void implSecondaryColor3us(GLContext* context, GLushort red, GLushort green, GLushort blue);
void implSecondaryColor3usv(GLContext* context, const GLushort* v);

void implNormal3b(GLContext* context, GLbyte nx, GLbyte ny, GLbyte nz);
void implNormal3bv(GLContext* context, const GLbyte* v);
void implNormal3d(GLContext* context, GLdouble nx, GLdouble ny, GLdouble nz);
void implNormal3dv(GLContext* context, const GLdouble* v);
void implNormal3f(GLContext* context, GLfloat nx, GLfloat ny, GLfloat nz);
void implNormal3fv(GLContext* context, const GLfloat* v);
void implNormal3i(GLContext* context, GLint nx, GLint ny, GLint nz);
void implNormal3iv(GLContext* context, const GLint* v);
void implNormal3s(GLContext* context, GLshort nx, GLshort ny, GLshort nz);
void implNormal3sv(GLContext* context, const GLshort* v);

void implTexCoord1s(GLContext* context, GLshort s);
void implTexCoord1sv(GLContext* context, const GLshort* v);
void implTexCoord2d(GLContext* context, GLdouble s, GLdouble t);
void implTexCoord2dv(GLContext* context, const GLdouble* v);
void implTexCoord2f(GLContext* context, GLfloat s, GLfloat t);
void implTexCoord2fv(GLContext* context, const GLfloat* v);
void implTexCoord2i(GLContext* context, GLint s, GLint t);
void implTexCoord2iv(GLContext* context, const GLint* v);
void implTexCoord2s(GLContext* context, GLshort s, GLshort t);
void implTexCoord2sv(GLContext* context, const GLshort* v);
void implTexCoord3d(GLContext* context, GLdouble s, GLdouble t, GLdouble r);
void implTexCoord3dv(GLContext* context, const GLdouble* v);
void implTexCoord3f(GLContext* context, GLfloat s, GLfloat t, GLfloat r);
void implTexCoord3fv(GLContext* context, const GLfloat* v);
void implTexCoord3i(GLContext* context, GLint s, GLint t, GLint r);
void implTexCoord3iv(GLContext* context, const GLint* v);
void implTexCoord3s(GLContext* context, GLshort s, GLshort t, GLshort r);
void implTexCoord3sv(GLContext* context, const GLshort* v);
void implTexCoord4d(GLContext* context, GLdouble s, GLdouble t, GLdouble r, GLdouble q);
void implTexCoord4dv(GLContext* context, const GLdouble* v);
void implTexCoord4f(GLContext* context, GLfloat s, GLfloat t, GLfloat r, GLfloat q);
void implTexCoord4fv(GLContext* context, const GLfloat* v);
void implTexCoord4i(GLContext* context, GLint s, GLint t, GLint r, GLint q);
void implTexCoord4iv(GLContext* context, const GLint* v);
void implTexCoord4s(GLContext* context, GLshort s, GLshort t, GLshort r, GLshort q);

void implFogCoordd(GLContext* context, GLdouble coord);
void implFogCoorddv(GLContext* context, const GLdouble* coord);
void implFogCoordf(GLContext* context, GLfloat coord);
void implFogCoordfv(GLContext* context, const GLfloat* coord);

void implEdgeFlag(GLContext* context, GLboolean flag);
void implEdgeFlagv(GLContext* context, const GLboolean* flag);

// Colour index: only a colour-index visual gives the index a colour, and
// the driver offers none, so every form has no effect.
void implIndexd(GLContext* context, GLdouble c);
void implIndexi(GLContext* context, GLint c);
void implIndexf(GLContext* context, GLfloat c);
void implIndexs(GLContext* context, GLshort c);
void implIndexub(GLContext* context, GLubyte c);
void implIndexdv(GLContext* context, const GLdouble* c);
void implIndexfv(GLContext* context, const GLfloat* c);
void implIndexiv(GLContext* context, const GLint* c);
void implIndexsv(GLContext* context, const GLshort* c);
void implIndexubv(GLContext* context, const GLubyte* c);

// GL ES 1.x: GLfixed values; the colour and normal become current (or
// wait, parked, while the vertex pipeline reads them); a texture target
// past GL_TEXTURE7 records GL_INVALID_ENUM while the checks are on.
void implColor4x(GLContext* context, int32_t red, int32_t green, int32_t blue, int32_t alpha);
void implNormal3x(GLContext* context, int32_t nx, int32_t ny, int32_t nz);
void implMultiTexCoord4x(GLContext* context, uint32_t target, int32_t s, int32_t t, int32_t r, int32_t q);
