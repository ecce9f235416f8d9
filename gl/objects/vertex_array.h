// Vertex arrays: the 32 attribute arrays of a vertex array, its buffer
// binding points and element buffer, the masks that say which arrays are
// enabled and which read buffer objects, and the operations behind the
// vertex-array commands. A named vertex array object holds one such state;
// the context's default (name 0) one lives in the context's vertex-array
// part. Every change of a buffer reference tells the hardware layer
// (VertexBufferBound / VertexBufferUnbound) and keeps the vertex array in
// the buffer's user list, so that a deleted buffer lives until its last
// vertex array lets go.
#pragma once

#include <cstdint>

#include "gl/context/immediate_buffer.h"
#include "gl/context/named_object.h"

struct BufferObject;
struct GLContext;

constexpr int kVertexBufferBindings = 32;
constexpr int kVertexAttribArrays = 32;
// Attribute arrays by number.
constexpr int kAttribPosition = 0;
constexpr int kAttribEdgeFlag = 6;
constexpr int kAttribTexCoord0 = 8;
constexpr int kAttribGeneric0 = 16;
constexpr int kAttribGenerics = 16;
// Binding points the defaults cover.
constexpr int kDefaultBindings = 16;

// Packed attribute types kept in VertexAttribArray::type.
enum : uint32_t {
    ATTRIB_TYPE_UINT_10_10_10_2 = 0x140D,
    ATTRIB_TYPE_INT_10_10_10_2 = 0x140E,
    ATTRIB_TYPE_UINT_2_10_10_10_REV = 0x140F,
    ATTRIB_TYPE_INT_2_10_10_10_REV = 0x1410,
    ATTRIB_TYPE_UINT_10F_11F_11F_REV = 0x1411,
    ATTRIB_TYPE_UBYTE_BGRA = 0x1412,
    ATTRIB_TYPE_UINT_2_10_10_10_REV_BGRA = 0x1413,
    ATTRIB_TYPE_INT_2_10_10_10_REV_BGRA = 0x1414,
};

// Bits of the context's vertexArrayDirty word, consumed by the draws.
enum : uint32_t {
    VA_DIRTY_ENABLED = 0x1,
    VA_DIRTY_FORMAT = 0x2,
    VA_DIRTY_BUFFER = 0x4,
    VA_DIRTY_POINTER = 0x8,
    VA_DIRTY_FAST_PATHS = 0x10,
    VA_DIRTY_DIVISOR = 0x20,
    // An attribute's components, type or conversion changed, its stride,
    // place and source did not: the bindings of the layout stand, only
    // the formats of its streams change (VA_DIRTY_FORMAT: anything of the
    // layout may change).
    VA_DIRTY_COMPONENTS = 0x40,
    VA_DIRTY_ALL = 0x7F,
};

struct VertexAttribArray {
    uint32_t size;             // components 1-4
    uint32_t elementSize;      // bytes of one element (vertexAttribElementSize)
    uint32_t type;             // GL type or a packed ATTRIB_TYPE_*
    uint32_t stride;           // as the application gave it
    uint32_t effectiveStride;  // stride, or elementSize for 0; a generic one's binding stride at draw time
    uint8_t normalized;
    uint8_t integer;
    const void* pointer;        // client pointer or buffer offset; a generic one's binding offset + relativeOffset
    uint32_t cachedBufferName;  // the buffer the attribute reads (generic: mirrored from its binding)
    uint32_t cachedDivisor;     // mirrored from the binding
    uint8_t isLong;             // 64-bit (L) attribute
    uint32_t bindingIndex;      // binding point of a generic attribute
    uint32_t relativeOffset;
};

struct VertexBufferBinding {
    uint32_t bufferName;
    BufferObject* buffer;
    int64_t offset;
    uint32_t stride;
    uint32_t divisor;
    uint8_t setByAttribPointer;  // last set by a generic attribute pointer command
};

// One vertex array's state.
struct VertexArrayState {
    VertexAttribArray attribs[kVertexAttribArrays];
    VertexBufferBinding bindings[kVertexBufferBindings];
    uint32_t elementBufferName;
    // Bit 0 vertex, 1 weight, 2 normal, 3 colour, 4 secondary colour, 5 fog
    // coordinate, 6 edge flag, 7 point size and colour index, 8-15 texture
    // coordinates of client units 0-7, 16-31 generic attributes 0-15.
    uint32_t enabledMask;
    uint32_t activeMask;        // enabled arrays the current draw reads
    uint32_t bufferBackedMask;  // bit i: array i reads a buffer object
    BufferObject* attribBuffers[kVertexAttribArrays];
    BufferObject* elementBuffer;
    uint32_t
        clientActiveTexture;  // default state: glClientActiveTexture (0-7); texture-coordinate pointers go to 8 + it
    uint32_t primitiveRestartIndex;  // default state only: the context's restart index
    uint32_t maxEnabledGeneric;      // highest generic attribute ever enabled

    VertexAttribArray* genericAttribs() { return attribs + kAttribGeneric0; }
    BufferObject** genericAttribBuffers() { return attribBuffers + kAttribGeneric0; }
};

struct VertexArrayObject {
    NamedObject head;
    VertexArrayState state;
};

// The vertex-array part of a context (GLContext::modules.vertexArrays).
struct VertexArrayContext {
    VertexArrayState defaultVertexArray;
    uint32_t boundVertexArrayName;
    VertexArrayObject* boundVertexArray;   // null for 0
    VertexArrayState* currentVertexArray;  // the bound object's state, else defaultVertexArray
    uint32_t vertexArrayDirty;             // VA_DIRTY_*
    // The arrays use the buffers, offsets and strides of the last draw.
    uint8_t arraysStable;
    // Formats changed in place since the last layout was made
    // (VA_DIRTY_COMPONENTS): it keeps its bindings and reads the streams'
    // formats again. Kept until a layout is made, whether the draws in
    // between got that far or not.
    uint8_t formatsStale;
    // Set when the array layout may have changed (in compatibility contexts:
    // the pointer and format commands, enables, binding another vertex array,
    // the client attribute stack); the compilation of array draws into a
    // display list reads it and clears it when it takes a fresh layout.
    uint8_t arrayLayoutChanged;
    uint8_t arraysLocked;  // glLockArraysEXT
    // The index the hardware restarts at: glPrimitiveRestartIndex's, or with
    // GL_PRIMITIVE_RESTART_FIXED_INDEX the largest of the last indexed draw's
    // type. Kept apart from the client's index, which the fixed index must
    // leave as it was for when it is switched off again.
    uint32_t drawRestartIndex;
    int32_t lockedFirst;  // the locked range as given
    int32_t lockedCount;
    ImmediateBuffer immediate;  // the glBegin/glEnd batch
    VcacheBatchState vcacheBatch;
};

// ---- Context life -------------------------------------------------------------
// vaoInitContext, vaoFreeContext, vaoFree and isVertexArray: gl/draw/context_modules.h
VertexArrayContext* vertexArraysOf(const GLContext* context);
// The state every array command and draw uses, or null before the module is made.
VertexArrayState* currentVertexArray(const GLContext* context);

// ---- Objects ----------------------------------------------------------------------
// Whether any attribute buffer, binding point or the element buffer of the
// object is the buffer; false when either is null.
bool vaoReferencesBuffer(GLContext* context, const BufferObject* buffer, const VertexArrayObject* vao);
