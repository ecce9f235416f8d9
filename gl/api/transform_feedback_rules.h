// The transform-feedback checks the core and GL ES 2.0-3.2 entries share:
// what a begin needs of the primitive mode, the current object and the
// program feeding it, and what a resume needs.
#pragma once

#include <cstdint>

struct GLContext;
struct ProgramObject;
struct TransformFeedbackObject;

// The object transform feedback currently records into (never null once
// the context's transform-feedback state exists).
TransformFeedbackObject* currentTransformFeedback(GLContext* context);
// The program whose outputs transform feedback would capture (null: none).
ProgramObject* transformFeedbackSourceProgram(GLContext* context);
// A buffer bound to GL_TRANSFORM_FEEDBACK_BUFFER that is mapped.
bool transformFeedbackBufferMapped(GLContext* context);
// The error a begin with this mode, object and source program records, in
// the order the checks run; 0 when it may begin.
uint32_t transformFeedbackBeginError(uint32_t mode, const TransformFeedbackObject* current,
                                     const ProgramObject* source);
// Resuming needs an active, paused object and the program it began with.
bool transformFeedbackMayResume(const TransformFeedbackObject* current, const ProgramObject* source);
