// The query-object entries of the core set; the GL ES 2.0-3.2 set shares
// them but for glDeleteQueries (gl/api/es/query_entries_es.h).
#pragma once

#include "gl/dispatch/entry_function.h"

// The checks of glBeginQuery (indexed false, index 0) and
// glBeginQueryIndexed, then the start; `nameMustBeGenerated` refuses a name
// no glGenQueries or glCreateQueries handed out, `beforeStart` (may be null)
// runs once the checks pass.
void beginQueryEntry(GLContext* context, GLenum target, GLuint index, GLuint id, bool indexed, bool nameMustBeGenerated,
                     void (*beforeStart)(GLContext*));

GL_ENTRY_FUNCTION(glGenQueries, glGenQueries_core);
GL_ENTRY_FUNCTION(glDeleteQueries, glDeleteQueries_core);
GL_ENTRY_FUNCTION(glIsQuery, glIsQuery_core);
GL_ENTRY_FUNCTION(glBeginQuery, glBeginQuery_core);
GL_ENTRY_FUNCTION(glBeginQueryIndexed, glBeginQueryIndexed_core);
GL_ENTRY_FUNCTION(glEndQuery, glEndQuery_core);
GL_ENTRY_FUNCTION(glEndQueryIndexed, glEndQueryIndexed_core);
GL_ENTRY_FUNCTION(glGetQueryiv, glGetQueryiv_core);
GL_ENTRY_FUNCTION(glGetQueryIndexediv, glGetQueryIndexediv_core);
GL_ENTRY_FUNCTION(glGetQueryObjectiv, glGetQueryObjectiv_core);
GL_ENTRY_FUNCTION(glGetQueryObjectuiv, glGetQueryObjectuiv_core);
GL_ENTRY_FUNCTION(glGetQueryObjecti64v, glGetQueryObjecti64v_core);
GL_ENTRY_FUNCTION(glGetQueryObjectui64v, glGetQueryObjectui64v_core);
GL_ENTRY_FUNCTION(glCreateQueries, glCreateQueries_core);
GL_ENTRY_FUNCTION(glQueryCounter, glQueryCounter_core);
GL_ENTRY_FUNCTION(glGetQueryBufferObjectiv, glGetQueryBufferObjectiv_core);
GL_ENTRY_FUNCTION(glGetQueryBufferObjectuiv, glGetQueryBufferObjectuiv_core);
GL_ENTRY_FUNCTION(glGetQueryBufferObjecti64v, glGetQueryBufferObjecti64v_core);
GL_ENTRY_FUNCTION(glGetQueryBufferObjectui64v, glGetQueryBufferObjectui64v_core);
GL_ENTRY_FUNCTION(glBeginConditionalRender, glBeginConditionalRender_core);
