// Core-profile entry functions: the removed commands with a result and the
// forwarders. Each has its command's exact signature and follows the frame
// of entry_frame.h.
#pragma once

#include "gl/dispatch/entry_function.h"

// Removed commands that return a value: GL_INVALID_OPERATION and 0. Plain
// functions: they fetch no context.
glsig::glGenLists glGenLists_core;
glsig::glRenderMode glRenderMode_core;
glsig::glIsList glIsList_core;
glsig::glAreTexturesResident glAreTexturesResident_core;

// Forwarders: the context's implementation, nothing checked. glFlush and
// glFinish are in gl/api/flush_entries.h, glGetError with the queries.
GL_ENTRY_FUNCTION(glCreateProgram, glCreateProgram_core);
GL_ENTRY_FUNCTION(glEndConditionalRender, glEndConditionalRender_core);
GL_ENTRY_FUNCTION(glReleaseShaderCompiler, glReleaseShaderCompiler_core);
GL_ENTRY_FUNCTION(glPopDebugGroup, glPopDebugGroup_core);
GL_ENTRY_FUNCTION(glGetGraphicsResetStatusARB, glGetGraphicsResetStatus_core);
GL_ENTRY_FUNCTION(glTextureBarrier, glTextureBarrier_core);
GL_ENTRY_FUNCTION(glUnlockArraysEXT, glUnlockArraysEXT_core);
// The table's unnamed slot: no entry point reaches it.
GL_ENTRY_FUNCTION(reserved1081, reservedSlot_core);
