// The compatibility set's entries of the two batch parameter commands of the
// ARB assembly programs (glProgramEnvParameters4fvEXT,
// glProgramLocalParameters4fvEXT): refused inside glBegin/glEnd, nothing
// checked here; the setters check target and index per vector and draw the
// held-back vertices before the first change. The other ARB program
// commands are the core entries in the compatibility frame
// (shared_entries_compat.h).
#pragma once

#include "gl/api/compat/entry_frame_compat.h"

GL_ENTRY_FUNCTION(glProgramEnvParameters4fvEXT, glProgramEnvParameters4fvEXT_compat);
GL_ENTRY_FUNCTION(glProgramLocalParameters4fvEXT, glProgramLocalParameters4fvEXT_compat);
