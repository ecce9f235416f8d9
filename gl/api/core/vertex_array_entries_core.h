// Core-profile entries of vertex array objects, generic attribute arrays
// (pointers, enables, divisors, separate formats and binding points, and
// their direct-state-access forms) and the attribute queries. Each follows the
// frame of entry_frame.h; the arrays are gl/draw's, the enables gl/state's.
#pragma once

#include "gl/dispatch/entry_function.h"

// Checks the vertex-array entries of the core and GL ES sets share.
// No vertex array object bound where the set has no default one.
bool vertexArrayMissing(const GLContext* context);
bool vertexArrayNameGenerated(GLContext* context, GLuint name);
bool bufferNameGenerated(GLContext* context, GLuint name);
// A binding point's offset and stride; 0 or the error.
uint32_t bindingArgumentsError(const GLContext* context, GLintptr offset, GLsizei stride);

GL_ENTRY_FUNCTION(glGenVertexArrays, glGenVertexArrays_core);
GL_ENTRY_FUNCTION(glCreateVertexArrays, glCreateVertexArrays_core);
GL_ENTRY_FUNCTION(glDeleteVertexArrays, glDeleteVertexArrays_core);
GL_ENTRY_FUNCTION(glIsVertexArray, glIsVertexArray_core);
GL_ENTRY_FUNCTION(glBindVertexArray, glBindVertexArray_core);
GL_ENTRY_FUNCTION(glVertexAttribPointerNV, glVertexAttribPointer_core);
GL_ENTRY_FUNCTION(glVertexAttribIPointerEXT, glVertexAttribIPointer_core);
GL_ENTRY_FUNCTION(glVertexAttribLPointer, glVertexAttribLPointer_core);
GL_ENTRY_FUNCTION(glEnableVertexAttribArray, glEnableVertexAttribArray_core);
GL_ENTRY_FUNCTION(glDisableVertexAttribArray, glDisableVertexAttribArray_core);
GL_ENTRY_FUNCTION(glVertexAttribDivisorARB, glVertexAttribDivisor_core);
GL_ENTRY_FUNCTION(glGetVertexAttribivNV, glGetVertexAttribiv_core);
GL_ENTRY_FUNCTION(glGetVertexAttribfvNV, glGetVertexAttribfv_core);
GL_ENTRY_FUNCTION(glGetVertexAttribdvNV, glGetVertexAttribdv_core);
GL_ENTRY_FUNCTION(glGetVertexAttribIivEXT, glGetVertexAttribIiv_core);
GL_ENTRY_FUNCTION(glGetVertexAttribIuivEXT, glGetVertexAttribIuiv_core);
GL_ENTRY_FUNCTION(glGetVertexAttribLdv, glGetVertexAttribLdv_core);
GL_ENTRY_FUNCTION(glGetVertexAttribPointerv, glGetVertexAttribPointerv_core);
GL_ENTRY_FUNCTION(glGetPointerv, glGetPointerv_core);
GL_ENTRY_FUNCTION(glBindVertexBuffer, glBindVertexBuffer_core);
GL_ENTRY_FUNCTION(glBindVertexBuffers, glBindVertexBuffers_core);
GL_ENTRY_FUNCTION(glVertexAttribFormat, glVertexAttribFormat_core);
GL_ENTRY_FUNCTION(glVertexAttribIFormat, glVertexAttribIFormat_core);
GL_ENTRY_FUNCTION(glVertexAttribLFormat, glVertexAttribLFormat_core);
GL_ENTRY_FUNCTION(glVertexAttribBinding, glVertexAttribBinding_core);
GL_ENTRY_FUNCTION(glVertexBindingDivisor, glVertexBindingDivisor_core);
GL_ENTRY_FUNCTION(glEnableVertexArrayAttrib, glEnableVertexArrayAttrib_core);
GL_ENTRY_FUNCTION(glDisableVertexArrayAttrib, glDisableVertexArrayAttrib_core);
GL_ENTRY_FUNCTION(glVertexArrayElementBuffer, glVertexArrayElementBuffer_core);
GL_ENTRY_FUNCTION(glVertexArrayVertexBuffer, glVertexArrayVertexBuffer_core);
GL_ENTRY_FUNCTION(glVertexArrayVertexBuffers, glVertexArrayVertexBuffers_core);
GL_ENTRY_FUNCTION(glVertexArrayAttribBinding, glVertexArrayAttribBinding_core);
GL_ENTRY_FUNCTION(glVertexArrayAttribFormat, glVertexArrayAttribFormat_core);
GL_ENTRY_FUNCTION(glVertexArrayAttribIFormat, glVertexArrayAttribIFormat_core);
GL_ENTRY_FUNCTION(glVertexArrayAttribLFormat, glVertexArrayAttribLFormat_core);
GL_ENTRY_FUNCTION(glVertexArrayBindingDivisor, glVertexArrayBindingDivisor_core);
GL_ENTRY_FUNCTION(glGetVertexArrayiv, glGetVertexArrayiv_core);
GL_ENTRY_FUNCTION(glGetVertexArrayIndexediv, glGetVertexArrayIndexediv_core);
GL_ENTRY_FUNCTION(glGetVertexArrayIndexed64iv, glGetVertexArrayIndexed64iv_core);

// glGetVertexAttribIiv and glGetVertexAttribIuiv as the GL ES 2.0-3.2 set
// answers them: the same checks and values, attribute 0's current value
// included.
void getVertexAttribIntegersEs(GLContext* context, GLuint index, GLenum pname, GLint* params);
void getVertexAttribUnsignedEs(GLContext* context, GLuint index, GLenum pname, GLuint* params);
