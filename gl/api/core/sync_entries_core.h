// The sync-object entries of the core set: fences, their waits, deletion
// and properties. A GLsync handle is the object's name in the sync table.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glFenceSync, glFenceSync_core);
GL_ENTRY_FUNCTION(glIsSync, glIsSync_core);
GL_ENTRY_FUNCTION(glDeleteSync, glDeleteSync_core);
GL_ENTRY_FUNCTION(glClientWaitSync, glClientWaitSync_core);
GL_ENTRY_FUNCTION(glWaitSync, glWaitSync_core);
GL_ENTRY_FUNCTION(glGetSynciv, glGetSynciv_core);
