// The draw path's operations on the records of gl/objects/vertex_array.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/objects/vertex_array.h"

// Writes the defaults into the object's state and name, or into the
// context's default state when the object is null.
void vaoInitDefaults(GLContext* context, VertexArrayObject* object, uint32_t name);

// ---- Objects ----------------------------------------------------------------------
void bindVertexArrayImpl(GLContext* context, uint32_t name);
void bindVertexArray(GLContext* context, uint32_t name);
void deleteVertexArrays(GLContext* context, int32_t n, const uint32_t* names);
void genVertexArrays(GLContext* context, int32_t n, uint32_t* names);
void createVertexArrays(GLContext* context, int32_t n, uint32_t* names);
// glVertexArrayElementBuffer: on the object's state, or the default one
// when named is 0.
void vertexArrayElementBuffer(GLContext* context, uint8_t named, uint32_t bufferName, VertexArrayObject* object);
// A vertex array lets go of a buffer it no longer refers to: out of the
// buffer's user list, and a deleted buffer nothing holds any more is freed.
void vaoReleaseBuffer(GLContext* context, VertexArrayObject* vao, BufferObject* buffer);

// ---- Formats, bindings, pointers -----------------------------------------------
// Bytes of one element of size components of type; 0 for an unknown type.
uint32_t vertexAttribElementSize(uint32_t size, uint32_t type);
void bindVertexBufferCommon(GLContext* context, VertexBufferBinding* binding, uint32_t bufferName, int64_t offset,
                            uint32_t stride, uint8_t setByAttribPointer, uint8_t notify);
void vertexAttribPointerCommon(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint8_t normalized,
                               uint8_t integer, uint32_t stride, const void* pointer, uint8_t isLong);
void vertexAttribSetFormat(uint32_t* dirty, VertexAttribArray* attrib, uint32_t size, uint32_t type, uint32_t stride,
                           uint32_t relativeOffset, const void* pointer, uint8_t normalized, uint8_t integer,
                           uint8_t isLong);
bool vertexAttribFormatCommon(GLContext* context, uint32_t index, uint32_t* size, uint32_t* type, uint8_t normalized,
                              uint32_t relativeOffset);
bool vertexAttribIFormatCommon(GLContext* context, uint32_t index, uint32_t size, uint32_t type,
                               uint32_t relativeOffset);
void vertexAttribFormat(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint8_t normalized,
                        uint32_t relativeOffset);
void vertexAttribIFormat(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint32_t relativeOffset);
void vertexAttribLFormat(GLContext* context, uint32_t index, uint32_t size, uint32_t type, uint32_t relativeOffset);
void vertexArrayAttribFormat(GLContext* context, uint32_t vaobj, uint32_t index, uint32_t size, uint32_t type,
                             uint8_t normalized, uint32_t relativeOffset, VertexArrayObject* object);
void vertexArrayAttribIFormat(GLContext* context, uint32_t vaobj, uint32_t index, uint32_t size, uint32_t type,
                              uint32_t relativeOffset, VertexArrayObject* object);
void vertexArrayAttribLFormat(GLContext* context, uint32_t vaobj, uint32_t index, uint32_t size, uint32_t type,
                              uint32_t relativeOffset, VertexArrayObject* object);
void vertexAttribBinding(GLContext* context, uint32_t attribIndex, uint32_t bindingIndex);
void vertexArrayAttribBinding(GLContext* context, uint32_t vaobj, uint32_t attribIndex, uint32_t bindingIndex,
                              VertexArrayObject* object);
void vertexBindingDivisor(GLContext* context, uint32_t bindingIndex, uint32_t divisor);
void vertexArrayBindingDivisor(GLContext* context, uint32_t vaobj, uint32_t bindingIndex, uint32_t divisor,
                               VertexArrayObject* object);
void vertexAttribDivisor(GLContext* context, uint32_t index, uint32_t divisor);
// Per draw: generic attributes 0 to maxEnabledGeneric take their binding's
// buffer, stride, offset and divisor, setting the dirty bits of what changed.
void vertexArraySyncBindings(GLContext* context);
