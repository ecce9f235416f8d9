// The compatibility set's transform-feedback entries that differ from the
// core set's: binding checks a name's generation only while checking
// (after the target and the activity, and after the name already bound,
// which does nothing), the draws from a recorded object leave every check,
// the old quad and polygon modes included, to the draw path and draw no
// held-back vertices first. glIsTransformFeedback, which answers between
// glBegin and glEnd as well, is the core entry itself; the other commands
// are the core entries in the compatibility frame (shared_entries_compat.h).
#pragma once

#include "gl/api/compat/entry_frame_compat.h"

GL_ENTRY_FUNCTION(glBindTransformFeedback, glBindTransformFeedback_compat);
GL_ENTRY_FUNCTION(glDrawTransformFeedback, glDrawTransformFeedback_compat);
GL_ENTRY_FUNCTION(glDrawTransformFeedbackStream, glDrawTransformFeedbackStream_compat);
GL_ENTRY_FUNCTION(glDrawTransformFeedbackInstanced, glDrawTransformFeedbackInstanced_compat);
GL_ENTRY_FUNCTION(glDrawTransformFeedbackStreamInstanced, glDrawTransformFeedbackStreamInstanced_compat);
