// Core-profile entries of the commands that query a linked program's
// interface, read uniform values back, select subroutines and set block
// bindings. Each follows the frame of entry_frame.h; the work is
// gl/shader/'s. The GL ES and compatibility sets share these entries.
#pragma once

#include "gl/dispatch/entry_function.h"

// Active uniforms and blocks.
GL_ENTRY_FUNCTION(glGetActiveUniform, glGetActiveUniform_core);
GL_ENTRY_FUNCTION(glGetUniformIndices, glGetUniformIndices_core);
GL_ENTRY_FUNCTION(glGetActiveUniformsiv, glGetActiveUniformsiv_core);
GL_ENTRY_FUNCTION(glGetActiveUniformName, glGetActiveUniformName_core);
GL_ENTRY_FUNCTION(glGetUniformBlockIndex, glGetUniformBlockIndex_core);
GL_ENTRY_FUNCTION(glGetActiveUniformBlockiv, glGetActiveUniformBlockiv_core);
GL_ENTRY_FUNCTION(glGetActiveUniformBlockName, glGetActiveUniformBlockName_core);
GL_ENTRY_FUNCTION(glUniformBlockBinding, glUniformBlockBinding_core);
GL_ENTRY_FUNCTION(glShaderStorageBlockBinding, glShaderStorageBlockBinding_core);
GL_ENTRY_FUNCTION(glGetActiveAtomicCounterBufferiv, glGetActiveAtomicCounterBufferiv_core);

// Program-interface queries.
GL_ENTRY_FUNCTION(glGetProgramInterfaceiv, glGetProgramInterfaceiv_core);
GL_ENTRY_FUNCTION(glGetProgramResourceIndex, glGetProgramResourceIndex_core);
GL_ENTRY_FUNCTION(glGetProgramResourceName, glGetProgramResourceName_core);
GL_ENTRY_FUNCTION(glGetProgramResourceiv, glGetProgramResourceiv_core);
GL_ENTRY_FUNCTION(glGetProgramResourceLocation, glGetProgramResourceLocation_core);
GL_ENTRY_FUNCTION(glGetProgramResourceLocationIndex, glGetProgramResourceLocationIndex_core);

// Subroutines.
GL_ENTRY_FUNCTION(glGetSubroutineUniformLocation, glGetSubroutineUniformLocation_core);
GL_ENTRY_FUNCTION(glGetSubroutineIndex, glGetSubroutineIndex_core);
GL_ENTRY_FUNCTION(glGetActiveSubroutineUniformiv, glGetActiveSubroutineUniformiv_core);
GL_ENTRY_FUNCTION(glGetActiveSubroutineUniformName, glGetActiveSubroutineUniformName_core);
GL_ENTRY_FUNCTION(glGetActiveSubroutineName, glGetActiveSubroutineName_core);
GL_ENTRY_FUNCTION(glUniformSubroutinesuiv, glUniformSubroutinesuiv_core);
GL_ENTRY_FUNCTION(glGetUniformSubroutineuiv, glGetUniformSubroutineuiv_core);
GL_ENTRY_FUNCTION(glGetProgramStageiv, glGetProgramStageiv_core);

// Uniform reads. The robust glGetnUniformiv is the GL ES set's entry as
// well.
GL_ENTRY_FUNCTION(glGetUniformfv, glGetUniformfv_core);
GL_ENTRY_FUNCTION(glGetUniformiv, glGetUniformiv_core);
GL_ENTRY_FUNCTION(glGetUniformuivEXT, glGetUniformuiv_core);
GL_ENTRY_FUNCTION(glGetUniformdv, glGetUniformdv_core);
GL_ENTRY_FUNCTION(glGetnUniformfvARB, glGetnUniformfv_core);
GL_ENTRY_FUNCTION(glGetnUniformivARB, glGetnUniformiv_core);
GL_ENTRY_FUNCTION(glGetnUniformuivARB, glGetnUniformuiv_core);
GL_ENTRY_FUNCTION(glGetnUniformdvARB, glGetnUniformdvARB_core);
GL_ENTRY_FUNCTION(glGetUniformi64vARB, glGetUniformi64vARB_core);
GL_ENTRY_FUNCTION(glGetUniformui64vARB, glGetUniformui64vARB_core);
GL_ENTRY_FUNCTION(glGetnUniformi64vARB, glGetnUniformi64vARB_core);
GL_ENTRY_FUNCTION(glGetnUniformui64vARB, glGetnUniformui64vARB_core);
