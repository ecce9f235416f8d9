// The draw path's operations behind the GL draw, compute-dispatch and array
// commands. Each takes the context first; the entry functions have made only
// their own checks, and these make the rest (mode, counts, index type,
// framebuffer, program, indirect buffers) under the context's gate.
#pragma once

#include <cstdint>

#include "gl/dispatch/gl_types.h"

struct GLContext;
struct BufferObject;

// Mode prologue of the draws that take it: false, recording GL_INVALID_ENUM
// while checks are on, for a mode above GL_PATCHES; otherwise refreshes the
// enabled arrays for the mode and answers true.
bool drawPrepareMode(GLContext* context, GLenum mode);

// Describes the draw in progress (VertexArrayState::drawFirsts/drawCounts);
// null, null when an element draw has no range.
void setDrawRange(GLContext* context, const GLint* firsts, const GLsizei* counts);

// One draw of (first, count), one instance, base instance 0.
void drawArrays(GLContext* context, GLenum mode, GLint first, GLsizei count);
void drawArraysCommon(GLContext* context, GLenum mode, const GLint* firsts, const GLsizei* counts, GLsizei drawcount,
                      GLsizei instancecount, GLuint baseinstance);
// stride 0 means the 16-byte command; countFromBuffer: the draw count is read
// from the parameter buffer, `drawcount` is its maximum.
void drawArraysIndirect(GLContext* context, GLenum mode, const void* indirect, GLsizei drawcount, GLsizei stride,
                        bool countFromBuffer);

// drawElements clears drawFirsts/drawCounts; drawRangeElements points them
// at start and end - start + 1. Both then run drawElementsCommon.
void drawElements(GLContext* context, GLenum mode, GLsizei count, GLenum type, const void* indices);
void drawRangeElements(GLContext* context, GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                       const void* indices);
// basevertices null: no base vertex.
void drawElementsCommon(GLContext* context, GLenum mode, const GLsizei* counts, GLenum type, const void* const* indices,
                        GLsizei drawcount, GLsizei instancecount, const GLint* basevertices, GLuint baseinstance);
// stride 0 means the 20-byte command.
void drawElementsIndirect(GLContext* context, GLenum mode, GLenum type, const void* indirect, GLsizei drawcount,
                          GLsizei stride, bool countFromBuffer);

void multiDrawArraysIndirect(GLContext* context, GLenum mode, const void* indirect, GLsizei drawcount, GLsizei stride);
void multiDrawElementsIndirect(GLContext* context, GLenum mode, GLenum type, const void* indirect, GLsizei drawcount,
                               GLsizei stride);
// drawcountOffset: where in the parameter buffer the draw count is.
void multiDrawArraysIndirectCount(GLContext* context, GLenum mode, const void* indirect, GLintptr drawcountOffset,
                                  GLsizei maxdrawcount, GLsizei stride);
void multiDrawElementsIndirectCount(GLContext* context, GLenum mode, GLenum type, const void* indirect,
                                    GLintptr drawcountOffset, GLsizei maxdrawcount, GLsizei stride);

// Nothing when any group count is 0.
void dispatchCompute(GLContext* context, GLuint x, GLuint y, GLuint z);
// The group counts are read from the buffer at the offset.
void dispatchComputeIndirect(GLContext* context, GLintptr offset, BufferObject* buffer, GLintptr bufferOffset);

// The index that restarts a primitive, stored when it differs.
void primitiveRestartIndex(GLContext* context, GLuint index);
// glUnlockArraysEXT: clears the locked-arrays flag.
void unlockArrays(GLContext* context);
