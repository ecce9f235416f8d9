// The shader room's operations on the records of
// gl/objects/transform_feedback_object.h: declared here, beside their bodies;
// the records stay in the lower room for the rooms beneath it to read.
#pragma once

#include "gl/objects/transform_feedback_object.h"

// Records the program's capture list for its next link: the names (the
// buffer and skip markers among them, in order) and, per buffer, the bytes
// the skip markers leave at its end. A marker in separate mode, or more
// buffers than the context has, records GL_INVALID_OPERATION and keeps the
// program's previous list.
void implTransformFeedbackVaryings(GLContext* context, uint32_t programName, int32_t count, const char* const* names,
                                   uint32_t bufferMode, ProgramObject* program);
