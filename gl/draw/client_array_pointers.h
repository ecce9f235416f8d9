// The fixed-function client arrays of the bound vertex array: vertex,
// normal, colours, fog coordinate, edge flag, colour index and texture
// coordinates, as the pointer commands and glInterleavedArrays give them.
// Each stores the array's layout, its pointer (or offset into the buffer
// bound to GL_ARRAY_BUFFER) and that buffer's name, which the array and
// pointer queries answer; a changed layout sends a compatibility context's
// draw entries back to choosing their paths.
#pragma once

#include <cstdint>

struct GLContext;

// Types are the GL types, or the driver's codes of the packed and BGRA
// layouts the entries made of them.
void vertexPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer);
// The client active texture unit's coordinates.
void texCoordPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer);
void normalPointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer);
void colorPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer);
void secondaryColorPointer(GLContext* context, int32_t size, uint32_t type, int32_t stride, const void* pointer);
void indexPointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer);
void fogCoordPointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer);
void edgeFlagPointer(GLContext* context, int32_t stride, const void* pointer);
// GL_OES_point_size_array: one size per vertex in the colour-index array's
// attribute. A negative stride is GL_INVALID_VALUE, a type other than
// GL_FLOAT and GL_FIXED GL_INVALID_ENUM, whether or not the context checks.
void pointSizePointer(GLContext* context, uint32_t type, int32_t stride, const void* pointer);
// One of the fourteen interleaved layouts (GL_V2F to GL_T4F_C4F_N3F_V4F):
// the arrays it names pointed into the block and enabled, the others
// disabled. Another format is GL_INVALID_ENUM when the context checks
// arguments, and changes nothing either way.
void interleavedArrays(GLContext* context, uint32_t format, int32_t stride, const void* pointer);
