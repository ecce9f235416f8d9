// Core-profile entries of the buffer-object commands: names, the generic and
// indexed bindings, storage, updates and reads, mapping, copies, clears,
// invalidation and the queries, in target and named forms. Each follows the
// frame of entry_frame.h; the work is gl/objects/buffer_object.h's.
#pragma once

#include "gl/dispatch/entry_function.h"

struct BufferObject;

// The checks the buffer entries of every set share. The validity tests
// record the error they find and answer false.
// [offset, offset + size) inside a buffer of `total` bytes; no sum wraps.
bool bufferRangeInside(int64_t offset, int64_t size, int64_t total);
bool bufferPersistentlyMapped(const BufferObject* object);
// Mapped, and not persistently: the GL may not touch the buffer meanwhile.
bool mappedForCpuOnly(const BufferObject* object);
// The map bits of glMapBuffer's access enum; 0 for any other value.
uint32_t bufferMapAccessBits(GLenum access);
// A range mapping's length and access bits on their own.
bool bufferMapRangeAccessValid(GLsizeiptr length, GLbitfield access);
// A range mapping of the object: bound, not mapped, the range inside it,
// the access its storage allows.
bool bufferMapRangeObjectValid(GLContext* context, BufferObject* object, GLintptr offset, GLsizeiptr length,
                               GLbitfield access);
// A flush of part of an explicitly flushed mapping.
bool bufferFlushRangeValid(GLContext* context, BufferObject* object, GLintptr offset, GLsizeiptr length);
// The ranges of a copy between two buffers (or within one, apart).
// Map, unmap, explicit flush and map-pointer query at a binding point the
// set chose for the target (kBufferNoBinding: a target the set lacks).
void* bufferMapAt(GLContext* context, GLenum target, GLenum access, uint32_t kind);
GLboolean bufferUnmapAt(GLContext* context, GLenum target, uint32_t kind);
void bufferFlushMappedAt(GLContext* context, GLenum target, GLintptr offset, GLsizeiptr length, uint32_t kind);
void bufferPointerAt(GLContext* context, GLenum target, GLenum pname, void** params, uint32_t kind);
bool bufferCopyRangesValid(GLContext* context, BufferObject* read, BufferObject* write, int64_t readOffset,
                           int64_t writeOffset, int64_t size);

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
