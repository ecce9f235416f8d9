// The draw path's operations behind the GL draw, compute-dispatch and array
// commands. Each takes the context first; the entry functions have made only
// their own checks, and these make the rest (mode, counts, index type,
// framebuffer, program, indirect buffers) under the context's gate.
#pragma once

#include <cstdint>

#include "gl/dispatch/gl_types.h"

struct DispatchTable;

struct GLContext;
struct BufferObject;

// Mode prologues: false, recording GL_INVALID_ENUM while checks are on, for
// a mode above GL_PATCHES; otherwise the arrays the draw reads are worked
// out again and the answer is true. drawValidateMode serves the core and
// GL ES 2/3 draws, drawPrepareMode the compatibility and GL ES 1 ones (it
// leaves the edge-flag array out of every mode but filled polygons).
bool drawValidateMode(GLContext* context, GLenum mode);
bool drawPrepareMode(GLContext* context, GLenum mode);
// The active arrays from the enabled ones and the ones the program reads.
void vertexArrayUpdateEnabledMask(GLContext* context);

// Describes the draw in progress (DrawCallRecord firsts/vertexCounts);
// null, null when an element draw has no range.
void setDrawRange(GLContext* context, const GLint* firsts, const GLsizei* counts);

// The common array and element paths with the indirect flags.
void drawArraysValidateAndRun(GLContext* context, GLenum mode, const GLint* firsts, const GLsizei* counts,
                              GLsizei drawCount, GLsizei instanceCount, GLuint baseInstance, uint8_t isIndirect,
                              uint8_t drawCountFromBuffer);
void drawElementsValidateAndRun(GLContext* context, GLenum mode, const GLsizei* counts, GLenum type,
                                const void* const* indices, GLsizei drawCount, GLsizei instanceCount,
                                const GLint* baseVertices, GLuint baseInstance, uint8_t isIndirect,
                                uint8_t drawCountFromBuffer);

// One draw of (first, count), one instance, base instance 0.
// glArrayElement: the attributes of element i of the enabled client arrays,
// issued through the table of the driver's own attribute calls, the
// position last; a negative element is no element.
void arrayElement(GLContext* context, GLint i);
// The same through a given table (the vertex cache's recording set while
// it records an array draw).
void arrayElementThrough(GLContext* context, const DispatchTable* table, GLint i);
void drawArrays(GLContext* context, GLenum mode, GLint first, GLsizei count);
void drawArraysCommon(GLContext* context, GLenum mode, const GLint* firsts, const GLsizei* counts, GLsizei drawcount,
                      GLsizei instancecount, GLuint baseinstance);
// Indirect draws. A range check of the commands against the draw-indirect
// buffer is made in 64 bits, only for a draw count above 0.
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
// GL_PATCH_VERTICES (the entry checks pname and the range).
void patchParameteri(GLContext* context, GLenum pname, GLint value);
// Accepted and ignored.
void primitiveBoundingBox(GLContext* context, GLfloat minX, GLfloat minY, GLfloat minZ, GLfloat minW, GLfloat maxX,
                          GLfloat maxY, GLfloat maxZ, GLfloat maxW);

// Dispatch-table functions with the GL signatures, for the driver's own
// draws: glDrawArrays refused inside glBegin/glEnd, glDrawElements without
// that check.
void drawArraysGeneric(GLenum mode, GLint first, GLsizei count);
void drawElementsGenericNoCheck(GLenum mode, GLsizei count, GLenum type, const void* indices);
// glLockArraysEXT: sets the locked-arrays flag and keeps the range as given.
void lockArrays(GLContext* context, GLint first, GLsizei count);
// glUnlockArraysEXT: clears the locked-arrays flag.
void unlockArrays(GLContext* context);
