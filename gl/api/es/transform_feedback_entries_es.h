// The GL ES 2.0-3.2 set's transform-feedback entries of its own: begin, end
// and resume refuse a mapped transform-feedback buffer first; binding tests
// the name only while checks run; drawing leaves the mode to the draw path.
// The other transform-feedback commands are the core set's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glBeginTransformFeedback, glBeginTransformFeedback_es2);
GL_ENTRY_FUNCTION(glEndTransformFeedback, glEndTransformFeedback_es2);
GL_ENTRY_FUNCTION(glResumeTransformFeedback, glResumeTransformFeedback_es2);
GL_ENTRY_FUNCTION(glBindTransformFeedback, glBindTransformFeedback_es2);
GL_ENTRY_FUNCTION(glDrawTransformFeedback, glDrawTransformFeedback_es2);
