// Vertex array objects: the bindings through which a vertex array holds
// buffer objects (vertex-buffer bindings, attribute arrays, the element
// buffer). The buffer-object code drops these when a buffer is deleted and
// keeps each vertex array in the user list of the buffers it holds.
#pragma once

#include <cstdint>

#include "gl/draw/immediate_buffer.h"
#include "gl/objects/named_object.h"

struct BufferObject;
struct GLContext;

constexpr int kVertexBufferBindings = 32;
constexpr int kVertexAttribArrays = 32;

struct VertexAttribArray {
    uint32_t bufferName;
    BufferObject* buffer;
    const void* pointer;  // offset into the buffer, or client memory without one
    uint32_t stride;
    uint32_t relativeOffset;
    int32_t components;  // 1-4, or GL_BGRA
    uint32_t type;
    uint8_t normalized;
    uint8_t integer;
    uint8_t isLong;  // glVertexAttribLPointer
    uint32_t divisor;
};

// The state record of a vertex array: that of a named vertex array object,
// or the context's default (name 0) one.
struct VertexArrayRecord {
    uint32_t bufferNames[kVertexBufferBindings];
    BufferObject* buffers[kVertexBufferBindings];
    uint32_t bindingsWithBuffer;  // bit n: vertex-buffer binding n holds a buffer
    VertexAttribArray attribs[kVertexAttribArrays];
    uint32_t elementBufferName;
    BufferObject* elementBuffer;
    // Bit 0 vertex, 1 weight, 2 normal, 3 colour, 4 secondary colour, 5 fog
    // coordinate, 6 edge flag, 7 point size and colour index, 8-15 texture
    // coordinates of client units 0-7, 16-31 generic attributes 0-15.
    uint32_t enabledMask;
    uint32_t highestEnabledAttrib;  // the highest generic attribute ever enabled
};

struct VertexArrayObject {
    NamedObject head;
    VertexArrayRecord record;
};

// The vertex-array part of a context (GLContext::modules.vertexArrays).
struct VertexArrayState {
    VertexArrayObject* current;        // null while the default one is bound
    VertexArrayRecord* currentRecord;  // the current one's record, or defaultRecord
    VertexArrayRecord defaultRecord;
    // The first-vertex value(s) and vertex count(s) of the draw in progress:
    // set by the array and range draws, null for the other element draws,
    // valid only during the call that set them.
    const int32_t* drawFirsts;
    const int32_t* drawCounts;
    uint8_t arraysLocked;          // glLockArraysEXT
    uint32_t clientActiveTexture;  // glClientActiveTexture, 0-7
    // Set when the enabled arrays of a compatibility context change; the
    // compilation of array draws into a display list reads and clears it.
    uint8_t arrayLayoutChanged;
    uint8_t arraysUnchanged;    // the arrays use the buffers, offsets and strides of the last draw
    ImmediateBuffer immediate;  // the glBegin/glEnd batch
    VcacheBatchState vcacheBatch;
};

// Whether the buffer is still bound to a vertex-buffer binding, an attribute
// array or the element buffer of the vertex array.
bool vaoReferencesBuffer(GLContext* context, const BufferObject* buffer, const VertexArrayObject* vao);
