// The GL ES 2.0-3.2 set's buffer-object and vertex-attribute entries of its
// own. Buffer targets past the draw and dispatch indirect buffers are no
// GL ES targets; a buffer name is bound without a generated-name test (the
// object is made on the first bind); glBufferData with size 0 keeps the
// store; glVertexAttribPointer takes client arrays while the default vertex
// array is bound; the attribute queries answer the binding's buffer and
// divisor and the current value of attribute 0. The other buffer and
// attribute commands are the core set's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glBindBuffer, glBindBuffer_es2);
GL_ENTRY_FUNCTION(glBufferData, glBufferData_es2);
GL_ENTRY_FUNCTION(glBufferSubData, glBufferSubData_es2);
GL_ENTRY_FUNCTION(glGetBufferSubData, glGetBufferSubData_es2);

GL_ENTRY_FUNCTION(glVertexAttribPointerNV, glVertexAttribPointer_es2);
GL_ENTRY_FUNCTION(glGetVertexAttribIivEXT, glGetVertexAttribIiv_es2);
GL_ENTRY_FUNCTION(glGetVertexAttribIuivEXT, glGetVertexAttribIuiv_es2);
GL_ENTRY_FUNCTION(glGetVertexAttribPointerv, glGetVertexAttribPointerv_es2);
GL_ENTRY_FUNCTION(glVertexAttribDivisorARB, glVertexAttribDivisor_es2);

// GL ES 3.x mapping, copies and vertex bindings: the GL ES targets and map
// bits, a mapped buffer refused first by a copy, name 0 binding the default
// vertex array, and binding points only inside a vertex array object.
GL_ENTRY_FUNCTION(glMapBuffer, glMapBuffer_es2);
GL_ENTRY_FUNCTION(glUnmapBuffer, glUnmapBuffer_es2);
GL_ENTRY_FUNCTION(glMapBufferRange, glMapBufferRange_es2);
GL_ENTRY_FUNCTION(glFlushMappedBufferRange, glFlushMappedBufferRange_es2);
GL_ENTRY_FUNCTION(glGetBufferPointerv, glGetBufferPointerv_es2);
GL_ENTRY_FUNCTION(glCopyBufferSubData, glCopyBufferSubData_es2);
GL_ENTRY_FUNCTION(glBindVertexArray, glBindVertexArray_es2);
GL_ENTRY_FUNCTION(glBindVertexBuffer, glBindVertexBuffer_es2);
GL_ENTRY_FUNCTION(glVertexBindingDivisor, glVertexBindingDivisor_es2);

// The GL ES 1.x set's array and buffer entries: its two buffer targets,
// the fixed-function array sizes and types (GL_FIXED, and the half-float
// type while GL_OES_vertex_half_float is on, handed on as GL_HALF_FLOAT)
// and the pointer query's names.
GL_ENTRY_FUNCTION(glBindBuffer, glBindBuffer_es1);
GL_ENTRY_FUNCTION(glBufferData, glBufferData_es1);
GL_ENTRY_FUNCTION(glBufferSubData, glBufferSubData_es1);
GL_ENTRY_FUNCTION(glGetBufferSubData, glGetBufferSubData_es1);
GL_ENTRY_FUNCTION(glVertexPointer, glVertexPointer_es1);
GL_ENTRY_FUNCTION(glColorPointer, glColorPointer_es1);
GL_ENTRY_FUNCTION(glNormalPointer, glNormalPointer_es1);
GL_ENTRY_FUNCTION(glTexCoordPointerEXT, glTexCoordPointer_es1);
GL_ENTRY_FUNCTION(glGetPointerv, glGetPointerv_es1);
GL_ENTRY_FUNCTION(glPointSizePointer, glPointSizePointer_es1);

// GL_OES_draw_texture: the short form widens each value to 32 bits.
GL_ENTRY_FUNCTION(glDrawTexs, glDrawTexs_es1);
GL_ENTRY_FUNCTION(glDrawTexi, glDrawTexi_es1);
GL_ENTRY_FUNCTION(glDrawTexx, glDrawTexx_es1);
GL_ENTRY_FUNCTION(glDrawTexf, glDrawTexf_es1);
GL_ENTRY_FUNCTION(glDrawTexsv, glDrawTexsv_es1);
GL_ENTRY_FUNCTION(glDrawTexiv, glDrawTexiv_es1);
GL_ENTRY_FUNCTION(glDrawTexxv, glDrawTexxv_es1);
GL_ENTRY_FUNCTION(glDrawTexfv, glDrawTexfv_es1);
