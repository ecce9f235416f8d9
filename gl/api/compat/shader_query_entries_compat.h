// The compatibility set's program and attribute queries that answer
// otherwise than the core entries:
//  - glGetVertexAttribfv and glGetVertexAttribiv: attribute 0 is the vertex
//    position, which has no current value, so asking for it is
//    GL_INVALID_OPERATION in every form (the core profile answers these
//    two);
//  - glGetProgramiv: a name without an object is GL_INVALID_VALUE whatever
//    the gate;
//  - glGetAttribLocation: a "gl_" name finds nothing, without an error;
//  - the location queries answer -1 between glBegin and glEnd.
// The rest is the core entries'.
#pragma once

#include "gl/api/compat/entry_frame_compat.h"

GL_ENTRY_FUNCTION(glGetVertexAttribfvNV, glGetVertexAttribfvNV_compat);
GL_ENTRY_FUNCTION(glGetVertexAttribivNV, glGetVertexAttribivNV_compat);
GL_ENTRY_FUNCTION(glGetProgramiv, glGetProgramiv_compat);
GL_ENTRY_FUNCTION(glGetAttribLocation, glGetAttribLocation_compat);
GL_ENTRY_FUNCTION(glGetUniformLocation, glGetUniformLocation_compat);
GL_ENTRY_FUNCTION(glGetFragDataLocationEXT, glGetFragDataLocation_compat);
GL_ENTRY_FUNCTION(glGetFragDataIndex, glGetFragDataIndex_compat);
