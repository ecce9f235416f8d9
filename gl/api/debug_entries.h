// The entries of the debug-output and object-label commands. The core,
// compatibility and GL ES 2.0-3.2 sets share them; glPopDebugGroup is the
// core set's forwarder (core_entries.h).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glDebugMessageControlARB, glDebugMessageControl_core);
GL_ENTRY_FUNCTION(glDebugMessageInsertARB, glDebugMessageInsert_core);
GL_ENTRY_FUNCTION(glDebugMessageCallbackARB, glDebugMessageCallback_core);
GL_ENTRY_FUNCTION(glGetDebugMessageLogARB, glGetDebugMessageLog_core);
GL_ENTRY_FUNCTION(glPushDebugGroup, glPushDebugGroup_core);
GL_ENTRY_FUNCTION(glObjectLabel, glObjectLabel_core);
GL_ENTRY_FUNCTION(glGetObjectLabel, glGetObjectLabel_core);
GL_ENTRY_FUNCTION(glObjectPtrLabel, glObjectPtrLabel_core);
GL_ENTRY_FUNCTION(glGetObjectPtrLabel, glGetObjectPtrLabel_core);
