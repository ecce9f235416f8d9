// The packed attribute commands: one 32-bit word holding the components of
// a vertex, texture coordinate, normal, colour or generic attribute, in the
// layout its type names (GL_INT_2_10_10_10_REV,
// GL_UNSIGNED_INT_2_10_10_10_REV, GL_UNSIGNED_INT_10F_11F_11F_REV). One
// unpack serves them all; the entries test the type, the setters trust it.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

struct GLContext;

// Unpacks word into out: all four components for the 2_10_10_10 types, x, y
// and z for the 10F_11F_11F type (w left as it is; normalized ignored), none
// for any other type.
void unpackPackedAttribBits(GLenum type, bool normalized, uint32_t word, float* out);

void implVertexAttribP1ui(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value);
void implVertexAttribP2ui(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value);
void implVertexAttribP3ui(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value);
void implVertexAttribP4ui(GLContext* context, GLuint index, GLenum type, GLboolean normalized, GLuint value);
void implVertexAttribP1uiv(GLContext* context, GLuint index, GLenum type, GLboolean normalized, const GLuint* value);
void implVertexAttribP2uiv(GLContext* context, GLuint index, GLenum type, GLboolean normalized, const GLuint* value);
void implVertexAttribP3uiv(GLContext* context, GLuint index, GLenum type, GLboolean normalized, const GLuint* value);
void implVertexAttribP4uiv(GLContext* context, GLuint index, GLenum type, GLboolean normalized, const GLuint* value);

// The fixed-function packed setters end in the stores of the unpacked
// commands (glVertex4f, glTexCoord4f, glNormal3f, glColor4f,
// glSecondaryColor3f): between glBegin and glEnd into the vertex being
// assembled, outside it the current value; a vertex outside glBegin/glEnd
// has no effect.
void implVertexP2ui(GLContext* context, GLenum type, GLuint value);
void implVertexP3ui(GLContext* context, GLenum type, GLuint value);
void implVertexP4ui(GLContext* context, GLenum type, GLuint value);
void implVertexP2uiv(GLContext* context, GLenum type, const GLuint* value);
void implVertexP3uiv(GLContext* context, GLenum type, const GLuint* value);
void implVertexP4uiv(GLContext* context, GLenum type, const GLuint* value);
void implTexCoordP1ui(GLContext* context, GLenum type, GLuint coords);
void implTexCoordP2ui(GLContext* context, GLenum type, GLuint coords);
void implTexCoordP3ui(GLContext* context, GLenum type, GLuint coords);
void implTexCoordP4ui(GLContext* context, GLenum type, GLuint coords);
void implTexCoordP1uiv(GLContext* context, GLenum type, const GLuint* coords);
void implTexCoordP2uiv(GLContext* context, GLenum type, const GLuint* coords);
void implTexCoordP3uiv(GLContext* context, GLenum type, const GLuint* coords);
void implTexCoordP4uiv(GLContext* context, GLenum type, const GLuint* coords);
// A target past GL_TEXTURE7 records GL_INVALID_ENUM while the checks are on
// and stores nothing either way.
void implMultiTexCoordP1ui(GLContext* context, GLenum texture, GLenum type, GLuint coords);
void implMultiTexCoordP2ui(GLContext* context, GLenum texture, GLenum type, GLuint coords);
void implMultiTexCoordP3ui(GLContext* context, GLenum texture, GLenum type, GLuint coords);
void implMultiTexCoordP4ui(GLContext* context, GLenum texture, GLenum type, GLuint coords);
void implMultiTexCoordP1uiv(GLContext* context, GLenum texture, GLenum type, const GLuint* coords);
void implMultiTexCoordP2uiv(GLContext* context, GLenum texture, GLenum type, const GLuint* coords);
void implMultiTexCoordP3uiv(GLContext* context, GLenum texture, GLenum type, const GLuint* coords);
void implMultiTexCoordP4uiv(GLContext* context, GLenum texture, GLenum type, const GLuint* coords);
void implNormalP3ui(GLContext* context, GLenum type, GLuint coords);
void implNormalP3uiv(GLContext* context, GLenum type, const GLuint* coords);
void implColorP3ui(GLContext* context, GLenum type, GLuint color);
void implColorP4ui(GLContext* context, GLenum type, GLuint color);
void implColorP3uiv(GLContext* context, GLenum type, const GLuint* color);
void implColorP4uiv(GLContext* context, GLenum type, const GLuint* color);
void implSecondaryColorP3ui(GLContext* context, GLenum type, GLuint color);
void implSecondaryColorP3uiv(GLContext* context, GLenum type, const GLuint* color);
