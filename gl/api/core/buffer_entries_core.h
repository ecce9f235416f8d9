// Core-profile entries of the buffer-object commands: names, the generic and
// indexed bindings, storage, updates and reads, mapping, copies, clears,
// invalidation and the queries, in target and named forms. Each follows the
// frame of entry_frame.h; the work is gl/objects/buffer_object.h's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glGenBuffers, glGenBuffers_core);
GL_ENTRY_FUNCTION(glCreateBuffers, glCreateBuffers_core);
GL_ENTRY_FUNCTION(glDeleteBuffers, glDeleteBuffers_core);
GL_ENTRY_FUNCTION(glIsBuffer, glIsBuffer_core);
GL_ENTRY_FUNCTION(glBindBuffer, glBindBuffer_core);

GL_ENTRY_FUNCTION(glBufferData, glBufferData_core);
GL_ENTRY_FUNCTION(glBufferStorage, glBufferStorage_core);
GL_ENTRY_FUNCTION(glBufferSubData, glBufferSubData_core);
GL_ENTRY_FUNCTION(glGetBufferSubData, glGetBufferSubData_core);
GL_ENTRY_FUNCTION(glCopyBufferSubData, glCopyBufferSubData_core);
GL_ENTRY_FUNCTION(glClearBufferData, glClearBufferData_core);
GL_ENTRY_FUNCTION(glClearBufferSubData, glClearBufferSubData_core);
GL_ENTRY_FUNCTION(glInvalidateBufferData, glInvalidateBufferData_core);
GL_ENTRY_FUNCTION(glInvalidateBufferSubData, glInvalidateBufferSubData_core);

GL_ENTRY_FUNCTION(glMapBuffer, glMapBuffer_core);
GL_ENTRY_FUNCTION(glMapBufferRange, glMapBufferRange_core);
GL_ENTRY_FUNCTION(glFlushMappedBufferRange, glFlushMappedBufferRange_core);
GL_ENTRY_FUNCTION(glUnmapBuffer, glUnmapBuffer_core);

GL_ENTRY_FUNCTION(glGetBufferParameteriv, glGetBufferParameteriv_core);
GL_ENTRY_FUNCTION(glGetBufferParameteri64v, glGetBufferParameteri64v_core);
GL_ENTRY_FUNCTION(glGetBufferPointerv, glGetBufferPointerv_core);

GL_ENTRY_FUNCTION(glBindBufferBase, glBindBufferBase_core);
GL_ENTRY_FUNCTION(glBindBufferRange, glBindBufferRange_core);
GL_ENTRY_FUNCTION(glBindBuffersBase, glBindBuffersBase_core);
GL_ENTRY_FUNCTION(glBindBuffersRange, glBindBuffersRange_core);

GL_ENTRY_FUNCTION(glNamedBufferStorage, glNamedBufferStorage_core);
GL_ENTRY_FUNCTION(glNamedBufferData, glNamedBufferData_core);
GL_ENTRY_FUNCTION(glNamedBufferSubData, glNamedBufferSubData_core);
GL_ENTRY_FUNCTION(glCopyNamedBufferSubData, glCopyNamedBufferSubData_core);
GL_ENTRY_FUNCTION(glClearNamedBufferData, glClearNamedBufferData_core);
GL_ENTRY_FUNCTION(glClearNamedBufferSubData, glClearNamedBufferSubData_core);
GL_ENTRY_FUNCTION(glMapNamedBuffer, glMapNamedBuffer_core);
GL_ENTRY_FUNCTION(glMapNamedBufferRange, glMapNamedBufferRange_core);
GL_ENTRY_FUNCTION(glFlushMappedNamedBufferRange, glFlushMappedNamedBufferRange_core);
GL_ENTRY_FUNCTION(glUnmapNamedBuffer, glUnmapNamedBuffer_core);
GL_ENTRY_FUNCTION(glGetNamedBufferParameteriv, glGetNamedBufferParameteriv_core);
GL_ENTRY_FUNCTION(glGetNamedBufferParameteri64v, glGetNamedBufferParameteri64v_core);
GL_ENTRY_FUNCTION(glGetNamedBufferPointerv, glGetNamedBufferPointerv_core);
GL_ENTRY_FUNCTION(glGetNamedBufferSubData, glGetNamedBufferSubData_core);
