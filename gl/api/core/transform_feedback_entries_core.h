// The transform-feedback entries of the core set: begin, end, pause and
// resume of the current object, its names and binding, the capture list of
// a program and the draws from a recorded object.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glBeginTransformFeedback, glBeginTransformFeedback_core);
GL_ENTRY_FUNCTION(glEndTransformFeedback, glEndTransformFeedback_core);
GL_ENTRY_FUNCTION(glPauseTransformFeedback, glPauseTransformFeedback_core);
GL_ENTRY_FUNCTION(glResumeTransformFeedback, glResumeTransformFeedback_core);
GL_ENTRY_FUNCTION(glGenTransformFeedbacks, glGenTransformFeedbacks_core);
GL_ENTRY_FUNCTION(glDeleteTransformFeedbacks, glDeleteTransformFeedbacks_core);
GL_ENTRY_FUNCTION(glIsTransformFeedback, glIsTransformFeedback_core);
GL_ENTRY_FUNCTION(glBindTransformFeedback, glBindTransformFeedback_core);
GL_ENTRY_FUNCTION(glTransformFeedbackVaryings, glTransformFeedbackVaryings_core);
GL_ENTRY_FUNCTION(glGetTransformFeedbackVarying, glGetTransformFeedbackVarying_core);
GL_ENTRY_FUNCTION(glDrawTransformFeedback, glDrawTransformFeedback_core);
GL_ENTRY_FUNCTION(glDrawTransformFeedbackStream, glDrawTransformFeedbackStream_core);
GL_ENTRY_FUNCTION(glDrawTransformFeedbackInstanced, glDrawTransformFeedbackInstanced_core);
GL_ENTRY_FUNCTION(glDrawTransformFeedbackStreamInstanced, glDrawTransformFeedbackStreamInstanced_core);
