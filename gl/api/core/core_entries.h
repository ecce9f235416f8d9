// Core-profile entry functions: the removed commands with a result, the
// forwarders, and the draw and compute-dispatch entries. Each has its command's exact signature and follows the frame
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
GL_ENTRY_FUNCTION(glMaxShaderCompilerThreadsKHR, glMaxShaderCompilerThreads_core);
GL_ENTRY_FUNCTION(glPopDebugGroup, glPopDebugGroup_core);
GL_ENTRY_FUNCTION(glGetGraphicsResetStatusARB, glGetGraphicsResetStatus_core);
GL_ENTRY_FUNCTION(glTextureBarrier, glTextureBarrier_core);
GL_ENTRY_FUNCTION(glFramebufferFetchBarrierEXT, glFramebufferFetchBarrier_core);
GL_ENTRY_FUNCTION(glLockArraysEXT, glLockArraysEXT_core);
GL_ENTRY_FUNCTION(glUnlockArraysEXT, glUnlockArraysEXT_core);
GL_ENTRY_FUNCTION(glAddSwapHintRectWIN, glAddSwapHintRectWIN_core);
GL_ENTRY_FUNCTION(glPlayerCommandNew, glPlayerCommandNew_core);
// The table's unnamed slot: no entry point reaches it.
GL_ENTRY_FUNCTION(reserved1081, reservedSlot_core);

// Draws, compute dispatches and the primitive state only draws read.
GL_ENTRY_FUNCTION(glDrawArrays, glDrawArrays_core);
GL_ENTRY_FUNCTION(glDrawElements, glDrawElements_core);
GL_ENTRY_FUNCTION(glDrawRangeElements, glDrawRangeElements_core);
GL_ENTRY_FUNCTION(glDrawArraysInstancedARB, glDrawArraysInstanced_core);
GL_ENTRY_FUNCTION(glDrawElementsInstancedARB, glDrawElementsInstanced_core);
GL_ENTRY_FUNCTION(glMultiDrawArrays, glMultiDrawArrays_core);
GL_ENTRY_FUNCTION(glMultiDrawElements, glMultiDrawElements_core);
GL_ENTRY_FUNCTION(glDrawElementsBaseVertex, glDrawElementsBaseVertex_core);
GL_ENTRY_FUNCTION(glDrawRangeElementsBaseVertex, glDrawRangeElementsBaseVertex_core);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseVertex, glDrawElementsInstancedBaseVertex_core);
GL_ENTRY_FUNCTION(glMultiDrawElementsBaseVertex, glMultiDrawElementsBaseVertex_core);
GL_ENTRY_FUNCTION(glDrawArraysInstancedBaseInstance, glDrawArraysInstancedBaseInstance_core);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseInstance, glDrawElementsInstancedBaseInstance_core);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseVertexBaseInstance, glDrawElementsInstancedBaseVertexBaseInstance_core);
GL_ENTRY_FUNCTION(glDrawArraysIndirect, glDrawArraysIndirect_core);
GL_ENTRY_FUNCTION(glDrawElementsIndirect, glDrawElementsIndirect_core);
GL_ENTRY_FUNCTION(glMultiDrawArraysIndirect, glMultiDrawArraysIndirect_core);
GL_ENTRY_FUNCTION(glMultiDrawElementsIndirect, glMultiDrawElementsIndirect_core);
GL_ENTRY_FUNCTION(glMultiDrawArraysIndirectCountARB, glMultiDrawArraysIndirectCount_core);
GL_ENTRY_FUNCTION(glMultiDrawElementsIndirectCountARB, glMultiDrawElementsIndirectCount_core);
GL_ENTRY_FUNCTION(glDispatchCompute, glDispatchCompute_core);
GL_ENTRY_FUNCTION(glDispatchComputeIndirect, glDispatchComputeIndirect_core);
GL_ENTRY_FUNCTION(glPrimitiveRestartIndex, glPrimitiveRestartIndex_core);
GL_ENTRY_FUNCTION(glProvokingVertexEXT, glProvokingVertex_core);

// Shader and program objects: creation, source, compilation, attachment,
// linking, validation, deletion and their queries.
GL_ENTRY_FUNCTION(glCreateShader, glCreateShader_core);
GL_ENTRY_FUNCTION(glCreateShaderProgramv, glCreateShaderProgramv_core);
GL_ENTRY_FUNCTION(glShaderSource, glShaderSource_core);
GL_ENTRY_FUNCTION(glCompileShader, glCompileShader_core);
GL_ENTRY_FUNCTION(glDeleteShader, glDeleteShader_core);
GL_ENTRY_FUNCTION(glDeleteProgram, glDeleteProgram_core);
GL_ENTRY_FUNCTION(glAttachShader, glAttachShader_core);
GL_ENTRY_FUNCTION(glDetachShader, glDetachShader_core);
GL_ENTRY_FUNCTION(glLinkProgram, glLinkProgram_core);
GL_ENTRY_FUNCTION(glValidateProgram, glValidateProgram_core);
GL_ENTRY_FUNCTION(glIsShader, glIsShader_core);
GL_ENTRY_FUNCTION(glIsProgram, glIsProgram_core);
GL_ENTRY_FUNCTION(glGetShaderiv, glGetShaderiv_core);
GL_ENTRY_FUNCTION(glGetShaderInfoLog, glGetShaderInfoLog_core);
GL_ENTRY_FUNCTION(glGetShaderSource, glGetShaderSource_core);
GL_ENTRY_FUNCTION(glGetProgramiv, glGetProgramiv_core);
GL_ENTRY_FUNCTION(glGetProgramInfoLog, glGetProgramInfoLog_core);
GL_ENTRY_FUNCTION(glGetAttribLocation, glGetAttribLocation_core);
GL_ENTRY_FUNCTION(glBindAttribLocation, glBindAttribLocation_core);
GL_ENTRY_FUNCTION(glGetAttachedShaders, glGetAttachedShaders_core);
GL_ENTRY_FUNCTION(glGetActiveAttrib, glGetActiveAttrib_core);
GL_ENTRY_FUNCTION(glGetFragDataLocationEXT, glGetFragDataLocation_core);
GL_ENTRY_FUNCTION(glGetFragDataIndex, glGetFragDataIndex_core);
GL_ENTRY_FUNCTION(glBindFragDataLocationEXT, glBindFragDataLocation_core);
GL_ENTRY_FUNCTION(glBindFragDataLocationIndexed, glBindFragDataLocationIndexed_core);
GL_ENTRY_FUNCTION(glPatchParameteri, glPatchParameteri_core);
GL_ENTRY_FUNCTION(glPatchParameterfv, glPatchParameterfv_core);
GL_ENTRY_FUNCTION(glShaderBinary, glShaderBinary_core);
