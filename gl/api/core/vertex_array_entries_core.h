// Core-profile entries of vertex array objects, generic attribute arrays
// (pointers, enables, divisors) and the attribute queries. Each follows the
// frame of entry_frame.h; the arrays are gl/draw's, the enables gl/state's.
#pragma once

#include "gl/dispatch/entry_function.h"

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
