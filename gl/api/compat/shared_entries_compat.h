// The compatibility set's entries of the commands it shares with the core
// profile: the core entry's checks and implementation inside the
// compatibility frame (entry_frame_compat.h). The last argument says whether
// the entry draws the held-back vertices first. The attribute-value commands
// (glVertexAttrib*, the packed forms), the barriers, the sync-object commands
// and debug output work between glBegin and glEnd as well and draw nothing
// first: the compatibility set carries their core entries as they are
// (entry_functions.table). The sampler commands (but for glCreateSamplers
// and glBindSamplers), glCopyImageSubData and glCopyTextureSubImage1D work
// between glBegin and glEnd too, but draw the held-back vertices first
// outside a primitive (COMPAT_ANYWHERE_ENTRY).
#pragma once

#include "gl/api/compat/shader_query_entries_compat.h"
#include "gl/api/compat/entry_frame_compat.h"
#include "gl/api/compat/program_entries_compat.h"
#include "gl/api/compat/query_entries_compat.h"
#include "gl/api/compat/transform_feedback_entries_compat.h"

#include "gl/api/core/buffer_entries_core.h"
#include "gl/api/core/core_entries.h"
#include "gl/api/core/fragment_entries_core.h"
#include "gl/api/core/framebuffer_entries_core.h"
#include "gl/api/core/program_entries_core.h"
#include "gl/api/core/program_interface_entries_core.h"
#include "gl/api/core/query_entries_core.h"
#include "gl/api/core/sync_entries_core.h"
#include "gl/api/core/texture_dsa_entries_core.h"
#include "gl/api/core/texture_storage_entries_core.h"
#include "gl/api/core/texture_entries_core.h"
#include "gl/api/core/transform_feedback_entries_core.h"
#include "gl/api/core/vertex_array_entries_core.h"
#include "gl/api/es/framebuffer_entries_es.h"
#include "gl/api/es/shader_entries_es.h"
#include "gl/api/state_query_entries.h"

// Buffer objects: names, bindings, storage, maps, copies and their queries.
COMPAT_FRAMED_ENTRY(glDeleteBuffers, glDeleteBuffers_compat, glDeleteBuffers_core, true);
COMPAT_FRAMED_ENTRY(glGenBuffers, glGenBuffers_compat, glGenBuffers_core, false);
COMPAT_FRAMED_ENTRY(glIsBuffer, glIsBuffer_compat, glIsBuffer_core, false);
COMPAT_FRAMED_ENTRY(glBufferData, glBufferData_compat, glBufferData_core, true);
COMPAT_FRAMED_ENTRY(glBufferSubData, glBufferSubData_compat, glBufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glGetBufferSubData, glGetBufferSubData_compat, glGetBufferSubData_core, false);
COMPAT_FRAMED_ENTRY(glMapBuffer, glMapBuffer_compat, glMapBuffer_core, true);
COMPAT_FRAMED_ENTRY(glUnmapBuffer, glUnmapBuffer_compat, glUnmapBuffer_core, true);
COMPAT_FRAMED_ENTRY(glGetBufferParameteriv, glGetBufferParameteriv_compat, glGetBufferParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glGetBufferPointerv, glGetBufferPointerv_compat, glGetBufferPointerv_core, false);
COMPAT_FRAMED_ENTRY(glBindBufferRange, glBindBufferRange_compat, glBindBufferRange_core, true);
COMPAT_FRAMED_ENTRY(glBindBufferBase, glBindBufferBase_compat, glBindBufferBase_core, true);
COMPAT_FRAMED_ENTRY(glMapBufferRange, glMapBufferRange_compat, glMapBufferRange_core, true);
COMPAT_FRAMED_ENTRY(glFlushMappedBufferRange, glFlushMappedBufferRange_compat, glFlushMappedBufferRange_core, false);
COMPAT_FRAMED_ENTRY(glCopyBufferSubData, glCopyBufferSubData_compat, glCopyBufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glGetBufferParameteri64v, glGetBufferParameteri64v_compat, glGetBufferParameteri64v_core, false);
COMPAT_FRAMED_ENTRY(glClearBufferData, glClearBufferData_compat, glClearBufferData_core, true);
COMPAT_FRAMED_ENTRY(glClearBufferSubData, glClearBufferSubData_compat, glClearBufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glInvalidateBufferSubData, glInvalidateBufferSubData_compat, glInvalidateBufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glInvalidateBufferData, glInvalidateBufferData_compat, glInvalidateBufferData_core, true);
COMPAT_FRAMED_ENTRY(glBufferStorage, glBufferStorage_compat, glBufferStorage_core, true);
COMPAT_FRAMED_ENTRY(glBindBuffersBase, glBindBuffersBase_compat, glBindBuffersBase_core, true);
COMPAT_FRAMED_ENTRY(glBindBuffersRange, glBindBuffersRange_compat, glBindBuffersRange_core, true);
COMPAT_FRAMED_ENTRY(glCreateBuffers, glCreateBuffers_compat, glCreateBuffers_core, false);
COMPAT_FRAMED_ENTRY(glNamedBufferStorage, glNamedBufferStorage_compat, glNamedBufferStorage_core, true);
COMPAT_FRAMED_ENTRY(glNamedBufferData, glNamedBufferData_compat, glNamedBufferData_core, true);
COMPAT_FRAMED_ENTRY(glNamedBufferSubData, glNamedBufferSubData_compat, glNamedBufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glCopyNamedBufferSubData, glCopyNamedBufferSubData_compat, glCopyNamedBufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glClearNamedBufferData, glClearNamedBufferData_compat, glClearNamedBufferData_core, true);
COMPAT_FRAMED_ENTRY(glClearNamedBufferSubData, glClearNamedBufferSubData_compat, glClearNamedBufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glMapNamedBuffer, glMapNamedBuffer_compat, glMapNamedBuffer_core, true);
COMPAT_FRAMED_ENTRY(glMapNamedBufferRange, glMapNamedBufferRange_compat, glMapNamedBufferRange_core, true);
COMPAT_FRAMED_ENTRY(glUnmapNamedBuffer, glUnmapNamedBuffer_compat, glUnmapNamedBuffer_core, true);
COMPAT_FRAMED_ENTRY(glFlushMappedNamedBufferRange, glFlushMappedNamedBufferRange_compat,
                    glFlushMappedNamedBufferRange_core, false);
COMPAT_FRAMED_ENTRY(glGetNamedBufferParameteriv, glGetNamedBufferParameteriv_compat, glGetNamedBufferParameteriv_core,
                    false);
COMPAT_FRAMED_ENTRY(glGetNamedBufferParameteri64v, glGetNamedBufferParameteri64v_compat,
                    glGetNamedBufferParameteri64v_core, false);
COMPAT_FRAMED_ENTRY(glGetNamedBufferPointerv, glGetNamedBufferPointerv_compat, glGetNamedBufferPointerv_core, false);
COMPAT_FRAMED_ENTRY(glGetNamedBufferSubData, glGetNamedBufferSubData_compat, glGetNamedBufferSubData_core, false);

// Vertex array objects, attribute pointers and formats, binding points and the attribute queries.
COMPAT_FRAMED_ENTRY(glGetVertexAttribdvNV, glGetVertexAttribdvNV_compat, glGetVertexAttribdv_core, false);
COMPAT_FRAMED_ENTRY(glGetVertexAttribPointerv, glGetVertexAttribPointerv_compat, glGetVertexAttribPointerv_core, false);
COMPAT_FRAMED_ENTRY(glVertexAttribIPointerEXT, glVertexAttribIPointerEXT_compat, glVertexAttribIPointer_core, true);
COMPAT_FRAMED_ENTRY(glGetVertexAttribIivEXT, glGetVertexAttribIivEXT_compat, glGetVertexAttribIiv_core, false);
COMPAT_FRAMED_ENTRY(glGetVertexAttribIuivEXT, glGetVertexAttribIuivEXT_compat, glGetVertexAttribIuiv_core, false);
COMPAT_FRAMED_ENTRY(glBindVertexArray, glBindVertexArray_compat, glBindVertexArray_core, true);
COMPAT_FRAMED_ENTRY(glDeleteVertexArrays, glDeleteVertexArrays_compat, glDeleteVertexArrays_core, true);
COMPAT_FRAMED_ENTRY(glGenVertexArrays, glGenVertexArrays_compat, glGenVertexArrays_core, false);
COMPAT_FRAMED_ENTRY(glIsVertexArray, glIsVertexArray_compat, glIsVertexArray_core, false);
COMPAT_FRAMED_ENTRY(glVertexAttribDivisorARB, glVertexAttribDivisorARB_compat, glVertexAttribDivisor_core, true);
COMPAT_FRAMED_ENTRY(glVertexAttribLPointer, glVertexAttribLPointer_compat, glVertexAttribLPointer_core, false);
COMPAT_FRAMED_ENTRY(glGetVertexAttribLdv, glGetVertexAttribLdv_compat, glGetVertexAttribLdv_core, false);
COMPAT_FRAMED_ENTRY(glBindVertexBuffer, glBindVertexBuffer_compat, glBindVertexBuffer_core, false);
COMPAT_FRAMED_ENTRY(glVertexAttribFormat, glVertexAttribFormat_compat, glVertexAttribFormat_core, false);
COMPAT_FRAMED_ENTRY(glVertexAttribIFormat, glVertexAttribIFormat_compat, glVertexAttribIFormat_core, false);
COMPAT_FRAMED_ENTRY(glVertexAttribLFormat, glVertexAttribLFormat_compat, glVertexAttribLFormat_core, false);
COMPAT_FRAMED_ENTRY(glVertexAttribBinding, glVertexAttribBinding_compat, glVertexAttribBinding_core, false);
COMPAT_FRAMED_ENTRY(glVertexBindingDivisor, glVertexBindingDivisor_compat, glVertexBindingDivisor_core, false);
COMPAT_FRAMED_ENTRY(glBindVertexBuffers, glBindVertexBuffers_compat, glBindVertexBuffers_core, false);
COMPAT_FRAMED_ENTRY(glCreateVertexArrays, glCreateVertexArrays_compat, glCreateVertexArrays_core, false);
COMPAT_FRAMED_ENTRY(glVertexArrayElementBuffer, glVertexArrayElementBuffer_compat, glVertexArrayElementBuffer_core,
                    true);
COMPAT_FRAMED_ENTRY(glVertexArrayVertexBuffer, glVertexArrayVertexBuffer_compat, glVertexArrayVertexBuffer_core, false);
COMPAT_FRAMED_ENTRY(glVertexArrayVertexBuffers, glVertexArrayVertexBuffers_compat, glVertexArrayVertexBuffers_core,
                    false);
COMPAT_FRAMED_ENTRY(glVertexArrayAttribBinding, glVertexArrayAttribBinding_compat, glVertexArrayAttribBinding_core,
                    false);
COMPAT_FRAMED_ENTRY(glVertexArrayAttribFormat, glVertexArrayAttribFormat_compat, glVertexArrayAttribFormat_core, false);
COMPAT_FRAMED_ENTRY(glVertexArrayAttribIFormat, glVertexArrayAttribIFormat_compat, glVertexArrayAttribIFormat_core,
                    false);
COMPAT_FRAMED_ENTRY(glVertexArrayAttribLFormat, glVertexArrayAttribLFormat_compat, glVertexArrayAttribLFormat_core,
                    false);
COMPAT_FRAMED_ENTRY(glVertexArrayBindingDivisor, glVertexArrayBindingDivisor_compat, glVertexArrayBindingDivisor_core,
                    false);
COMPAT_FRAMED_ENTRY(glGetVertexArrayiv, glGetVertexArrayiv_compat, glGetVertexArrayiv_core, false);
COMPAT_FRAMED_ENTRY(glGetVertexArrayIndexediv, glGetVertexArrayIndexediv_compat, glGetVertexArrayIndexediv_core, false);
COMPAT_FRAMED_ENTRY(glGetVertexArrayIndexed64iv, glGetVertexArrayIndexed64iv_compat, glGetVertexArrayIndexed64iv_core,
                    false);

// Shader and program objects; the end of conditional rendering; the compiler release.
COMPAT_FRAMED_ENTRY(glAttachShader, glAttachShader_compat, glAttachShader_core, true);
COMPAT_FRAMED_ENTRY(glCompileShader, glCompileShader_compat, glCompileShader_core, true);
COMPAT_FRAMED_ENTRY(glCreateProgram, glCreateProgram_compat, glCreateProgram_core, false);
COMPAT_FRAMED_ENTRY(glCreateShader, glCreateShader_compat, glCreateShader_core, true);
COMPAT_FRAMED_ENTRY(glDeleteProgram, glDeleteProgram_compat, glDeleteProgram_core, true);
COMPAT_FRAMED_ENTRY(glDeleteShader, glDeleteShader_compat, glDeleteShader_core, true);
COMPAT_FRAMED_ENTRY(glDetachShader, glDetachShader_compat, glDetachShader_core, true);
COMPAT_FRAMED_ENTRY(glGetProgramInfoLog, glGetProgramInfoLog_compat, glGetProgramInfoLog_core, false);
COMPAT_FRAMED_ENTRY(glGetShaderiv, glGetShaderiv_compat, glGetShaderiv_core, false);
COMPAT_FRAMED_ENTRY(glGetShaderInfoLog, glGetShaderInfoLog_compat, glGetShaderInfoLog_core, false);
COMPAT_FRAMED_ENTRY(glGetShaderSource, glGetShaderSource_compat, glGetShaderSource_core, false);
COMPAT_FRAMED_ENTRY(glBindAttribLocation, glBindAttribLocation_compat, glBindAttribLocation_core, true);
COMPAT_FRAMED_ENTRY(glGetAttachedShaders, glGetAttachedShaders_compat, glGetAttachedShaders_core, false);
COMPAT_FRAMED_ENTRY(glIsProgram, glIsProgram_compat, glIsProgram_core, false);
COMPAT_FRAMED_ENTRY(glIsShader, glIsShader_compat, glIsShader_core, false);
COMPAT_FRAMED_ENTRY(glLinkProgram, glLinkProgram_compat, glLinkProgram_core, true);
COMPAT_FRAMED_ENTRY(glShaderSource, glShaderSource_compat, glShaderSource_core, true);
COMPAT_FRAMED_ENTRY(glValidateProgram, glValidateProgram_compat, glValidateProgram_core, true);
COMPAT_FRAMED_ENTRY(glEndConditionalRender, glEndConditionalRender_compat, glEndConditionalRender_core, true);
COMPAT_FRAMED_ENTRY(glReleaseShaderCompiler, glReleaseShaderCompiler_compat, glReleaseShaderCompiler_core, true);
COMPAT_FRAMED_ENTRY(glMaxShaderCompilerThreadsKHR, glMaxShaderCompilerThreads_compat, glMaxShaderCompilerThreads_core,
                    true);
COMPAT_FRAMED_ENTRY(glCreateShaderProgramv, glCreateShaderProgramv_compat, glCreateShaderProgramv_core, true);

// Shader, program and pipeline queries, program binaries and ARB programs.
COMPAT_FRAMED_ENTRY(glGetProgramBinary, glGetProgramBinary_compat, glGetProgramBinary_core, false);
COMPAT_FRAMED_ENTRY(glProgramBinary, glProgramBinary_compat, glProgramBinary_core, true);
COMPAT_FRAMED_ENTRY(glUseProgramStages, glUseProgramStages_compat, glUseProgramStages_core, true);
COMPAT_FRAMED_ENTRY(glActiveShaderProgram, glActiveShaderProgram_compat, glActiveShaderProgram_core, true);
COMPAT_FRAMED_ENTRY(glBindProgramPipeline, glBindProgramPipeline_compat, glBindProgramPipeline_core, true);
COMPAT_FRAMED_ENTRY(glDeleteProgramPipelines, glDeleteProgramPipelines_compat, glDeleteProgramPipelines_core, true);
COMPAT_FRAMED_ENTRY(glGenProgramPipelines, glGenProgramPipelines_compat, glGenProgramPipelines_core, false);
COMPAT_FRAMED_ENTRY(glIsProgramPipeline, glIsProgramPipeline_compat, glIsProgramPipeline_core, false);
COMPAT_FRAMED_ENTRY(glValidateProgramPipeline, glValidateProgramPipeline_compat, glValidateProgramPipeline_core, true);
COMPAT_FRAMED_ENTRY(glGetProgramPipelineInfoLog, glGetProgramPipelineInfoLog_compat, glGetProgramPipelineInfoLog_core,
                    false);
COMPAT_FRAMED_ENTRY(glCreateProgramPipelines, glCreateProgramPipelines_compat, glCreateProgramPipelines_core, false);
COMPAT_FRAMED_ENTRY(glProgramStringARB, glProgramStringARB_compat, glProgramStringARB_core, true);
COMPAT_FRAMED_ENTRY(glBindProgramARB, glBindProgramARB_compat, glBindProgramARB_core, true);
COMPAT_FRAMED_ENTRY(glDeleteProgramsARB, glDeleteProgramsARB_compat, glDeleteProgramsARB_core, true);
COMPAT_FRAMED_ENTRY(glGenProgramsARB, glGenProgramsARB_compat, glGenProgramsARB_core, false);
COMPAT_FRAMED_ENTRY(glProgramEnvParameter4dARB, glProgramEnvParameter4dARB_compat, glProgramEnvParameter4dARB_core,
                    false);
COMPAT_FRAMED_ENTRY(glProgramEnvParameter4dvARB, glProgramEnvParameter4dvARB_compat, glProgramEnvParameter4dvARB_core,
                    false);
COMPAT_FRAMED_ENTRY(glProgramEnvParameter4fARB, glProgramEnvParameter4fARB_compat, glProgramEnvParameter4fARB_core,
                    false);
COMPAT_FRAMED_ENTRY(glProgramEnvParameter4fvARB, glProgramEnvParameter4fvARB_compat, glProgramEnvParameter4fvARB_core,
                    false);
COMPAT_FRAMED_ENTRY(glProgramLocalParameter4dARB, glProgramLocalParameter4dARB_compat,
                    glProgramLocalParameter4dARB_core, false);
COMPAT_FRAMED_ENTRY(glProgramLocalParameter4dvARB, glProgramLocalParameter4dvARB_compat,
                    glProgramLocalParameter4dvARB_core, false);
COMPAT_FRAMED_ENTRY(glProgramLocalParameter4fARB, glProgramLocalParameter4fARB_compat,
                    glProgramLocalParameter4fARB_core, false);
COMPAT_FRAMED_ENTRY(glProgramLocalParameter4fvARB, glProgramLocalParameter4fvARB_compat,
                    glProgramLocalParameter4fvARB_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramEnvParameterdvARB, glGetProgramEnvParameterdvARB_compat,
                    glGetProgramEnvParameterdvARB_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramEnvParameterfvARB, glGetProgramEnvParameterfvARB_compat,
                    glGetProgramEnvParameterfvARB_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramLocalParameterdvARB, glGetProgramLocalParameterdvARB_compat,
                    glGetProgramLocalParameterdvARB_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramLocalParameterfvARB, glGetProgramLocalParameterfvARB_compat,
                    glGetProgramLocalParameterfvARB_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramivARB, glGetProgramivARB_compat, glGetProgramivARB_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramStringARB, glGetProgramStringARB_compat, glGetProgramStringARB_core, false);
COMPAT_FRAMED_ENTRY(glIsProgramARB, glIsProgramARB_compat, glIsProgramARB_core, false);
COMPAT_FRAMED_ENTRY(glDeleteObjectARB, glDeleteObjectARB_compat, glDeleteObjectARB_core, true);
COMPAT_FRAMED_ENTRY(glGetHandleARB, glGetHandleARB_compat, glGetHandleARB_core, false);
COMPAT_FRAMED_ENTRY(glGetInfoLogARB, glGetInfoLogARB_compat, glGetInfoLogARB_core, false);
COMPAT_FRAMED_ENTRY(glGetObjectParameterfvARB, glGetObjectParameterfvARB_compat, glGetObjectParameterfvARB_core, false);
COMPAT_FRAMED_ENTRY(glGetObjectParameterivARB, glGetObjectParameterivARB_compat, glGetObjectParameterivARB_core, false);

// Query objects: the result reads draw the held-back vertices first, since
// they may count them.
COMPAT_FRAMED_ENTRY(glGenQueries, glGenQueries_compat, glGenQueries_core, false);
COMPAT_FRAMED_ENTRY(glDeleteQueries, glDeleteQueries_compat, glDeleteQueries_core, true);
COMPAT_FRAMED_ENTRY(glIsQuery, glIsQuery_compat, glIsQuery_core, false);
COMPAT_FRAMED_ENTRY(glEndQuery, glEndQuery_compat, glEndQuery_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryiv, glGetQueryiv_compat, glGetQueryiv_core, false);
COMPAT_FRAMED_ENTRY(glGetQueryObjectiv, glGetQueryObjectiv_compat, glGetQueryObjectiv_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryObjectuiv, glGetQueryObjectuiv_compat, glGetQueryObjectuiv_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryObjecti64v, glGetQueryObjecti64v_compat, glGetQueryObjecti64v_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryObjectui64v, glGetQueryObjectui64v_compat, glGetQueryObjectui64v_core, true);
COMPAT_FRAMED_ENTRY(glEndQueryIndexed, glEndQueryIndexed_compat, glEndQueryIndexed_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryIndexediv, glGetQueryIndexediv_compat, glGetQueryIndexediv_core, false);

// Transform feedback objects and their draws.
COMPAT_FRAMED_ENTRY(glBeginTransformFeedback, glBeginTransformFeedback_compat, glBeginTransformFeedback_core, true);
COMPAT_FRAMED_ENTRY(glEndTransformFeedback, glEndTransformFeedback_compat, glEndTransformFeedback_core, true);
COMPAT_FRAMED_ENTRY(glTransformFeedbackVaryings, glTransformFeedbackVaryings_compat, glTransformFeedbackVaryings_core,
                    true);
COMPAT_FRAMED_ENTRY(glGetTransformFeedbackVarying, glGetTransformFeedbackVarying_compat,
                    glGetTransformFeedbackVarying_core, false);
COMPAT_FRAMED_ENTRY(glDeleteTransformFeedbacks, glDeleteTransformFeedbacks_compat, glDeleteTransformFeedbacks_core,
                    false);
COMPAT_FRAMED_ENTRY(glGenTransformFeedbacks, glGenTransformFeedbacks_compat, glGenTransformFeedbacks_core, false);
COMPAT_FRAMED_ENTRY(glPauseTransformFeedback, glPauseTransformFeedback_compat, glPauseTransformFeedback_core, false);
COMPAT_FRAMED_ENTRY(glResumeTransformFeedback, glResumeTransformFeedback_compat, glResumeTransformFeedback_core, false);

// Framebuffer and renderbuffer objects, pixel reads and blits.
COMPAT_FRAMED_ENTRY(glReadPixels, glReadPixels_compat, glReadPixels_core, true);
COMPAT_FRAMED_ENTRY(glIsRenderbuffer, glIsRenderbuffer_compat, glIsRenderbuffer_core, false);
// A compatibility context binds a name never generated, as GL ES does: the
// bind makes the object.
COMPAT_FRAMED_ENTRY(glBindRenderbuffer, glBindRenderbuffer_compat, glBindRenderbuffer_es2, true);
COMPAT_FRAMED_ENTRY(glDeleteRenderbuffers, glDeleteRenderbuffers_compat, glDeleteRenderbuffers_core, true);
COMPAT_FRAMED_ENTRY(glGenRenderbuffers, glGenRenderbuffers_compat, glGenRenderbuffers_core, false);
COMPAT_FRAMED_ENTRY(glRenderbufferStorage, glRenderbufferStorage_compat, glRenderbufferStorage_core, true);
COMPAT_FRAMED_ENTRY(glGetRenderbufferParameteriv, glGetRenderbufferParameteriv_compat,
                    glGetRenderbufferParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glIsFramebuffer, glIsFramebuffer_compat, glIsFramebuffer_core, false);
COMPAT_FRAMED_ENTRY(glBindFramebuffer, glBindFramebuffer_compat, glBindFramebuffer_es2, true);
COMPAT_FRAMED_ENTRY(glDeleteFramebuffers, glDeleteFramebuffers_compat, glDeleteFramebuffers_core, true);
COMPAT_FRAMED_ENTRY(glGenFramebuffers, glGenFramebuffers_compat, glGenFramebuffers_core, false);
COMPAT_FRAMED_ENTRY(glCheckFramebufferStatus, glCheckFramebufferStatus_compat, glCheckFramebufferStatus_core, false);
COMPAT_FRAMED_ENTRY(glFramebufferTexture1D, glFramebufferTexture1D_compat, glFramebufferTexture1D_core, true);
COMPAT_FRAMED_ENTRY(glFramebufferTexture2D, glFramebufferTexture2D_compat, glFramebufferTexture2D_core, true);
COMPAT_FRAMED_ENTRY(glFramebufferTexture3D, glFramebufferTexture3D_compat, glFramebufferTexture3D_core, true);
COMPAT_FRAMED_ENTRY(glFramebufferRenderbuffer, glFramebufferRenderbuffer_compat, glFramebufferRenderbuffer_core, true);
COMPAT_FRAMED_ENTRY(glGetFramebufferAttachmentParameteriv, glGetFramebufferAttachmentParameteriv_compat,
                    glGetFramebufferAttachmentParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glBlitFramebuffer, glBlitFramebuffer_compat, glBlitFramebuffer_core, true);
COMPAT_FRAMED_ENTRY(glRenderbufferStorageMultisample, glRenderbufferStorageMultisample_compat,
                    glRenderbufferStorageMultisample_core, true);
COMPAT_FRAMED_ENTRY(glFramebufferTextureLayer, glFramebufferTextureLayer_compat, glFramebufferTextureLayer_core, true);
COMPAT_FRAMED_ENTRY(glFramebufferTexture, glFramebufferTexture_compat, glFramebufferTexture_core, true);
COMPAT_FRAMED_ENTRY(glFramebufferParameteri, glFramebufferParameteri_compat, glFramebufferParameteri_core, false);
COMPAT_FRAMED_ENTRY(glGetFramebufferParameteriv, glGetFramebufferParameteriv_compat, glGetFramebufferParameteriv_core,
                    false);
COMPAT_FRAMED_ENTRY(glInvalidateFramebuffer, glInvalidateFramebuffer_compat, glInvalidateFramebuffer_core, true);
COMPAT_FRAMED_ENTRY(glInvalidateSubFramebuffer, glInvalidateSubFramebuffer_compat, glInvalidateSubFramebuffer_core,
                    true);
COMPAT_FRAMED_ENTRY(glCreateFramebuffers, glCreateFramebuffers_compat, glCreateFramebuffers_core, false);
COMPAT_FRAMED_ENTRY(glNamedFramebufferRenderbuffer, glNamedFramebufferRenderbuffer_compat,
                    glNamedFramebufferRenderbuffer_core, true);
COMPAT_FRAMED_ENTRY(glNamedFramebufferParameteri, glNamedFramebufferParameteri_compat,
                    glNamedFramebufferParameteri_core, false);
COMPAT_FRAMED_ENTRY(glNamedFramebufferTexture, glNamedFramebufferTexture_compat, glNamedFramebufferTexture_core, true);
COMPAT_FRAMED_ENTRY(glNamedFramebufferTextureLayer, glNamedFramebufferTextureLayer_compat,
                    glNamedFramebufferTextureLayer_core, true);
COMPAT_FRAMED_ENTRY(glInvalidateNamedFramebufferData, glInvalidateNamedFramebufferData_compat,
                    glInvalidateNamedFramebufferData_core, true);
COMPAT_FRAMED_ENTRY(glInvalidateNamedFramebufferSubData, glInvalidateNamedFramebufferSubData_compat,
                    glInvalidateNamedFramebufferSubData_core, true);
COMPAT_FRAMED_ENTRY(glBlitNamedFramebuffer, glBlitNamedFramebuffer_compat, glBlitNamedFramebuffer_core, true);
COMPAT_FRAMED_ENTRY(glCheckNamedFramebufferStatus, glCheckNamedFramebufferStatus_compat,
                    glCheckNamedFramebufferStatus_core, false);
COMPAT_FRAMED_ENTRY(glGetNamedFramebufferParameteriv, glGetNamedFramebufferParameteriv_compat,
                    glGetNamedFramebufferParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glGetNamedFramebufferAttachmentParameteriv, glGetNamedFramebufferAttachmentParameteriv_compat,
                    glGetNamedFramebufferAttachmentParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glCreateRenderbuffers, glCreateRenderbuffers_compat, glCreateRenderbuffers_core, false);
COMPAT_FRAMED_ENTRY(glNamedRenderbufferStorage, glNamedRenderbufferStorage_compat, glNamedRenderbufferStorage_core,
                    true);
COMPAT_FRAMED_ENTRY(glNamedRenderbufferStorageMultisample, glNamedRenderbufferStorageMultisample_compat,
                    glNamedRenderbufferStorageMultisample_core, true);
COMPAT_FRAMED_ENTRY(glGetNamedRenderbufferParameteriv, glGetNamedRenderbufferParameteriv_compat,
                    glGetNamedRenderbufferParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glReadnPixelsARB, glReadnPixelsARB_compat, glReadnPixels_core, true);
COMPAT_FRAMED_ENTRY(glFramebufferTextureFace, glFramebufferTextureFace_compat, glFramebufferTextureFace_core, true);

// Pixel store and the multisample query.
COMPAT_FRAMED_ENTRY(glPixelStoref, glPixelStoref_compat, glPixelStoref_core, false);
COMPAT_FRAMED_ENTRY(glPixelStorei, glPixelStorei_compat, glPixelStorei_core, true);
COMPAT_FRAMED_ENTRY(glSampleMaski, glSampleMaski_compat, glSampleMaski_core, true);

// Internal-format, sample-position and robust map and imaging queries.
COMPAT_FRAMED_ENTRY(glGetMultisamplefv, glGetMultisamplefv_compat, glGetMultisamplefv_core, false);
COMPAT_FRAMED_ENTRY(glGetInternalformativ, glGetInternalformativ_compat, glGetInternalformativ_core, false);
COMPAT_FRAMED_ENTRY(glGetInternalformati64v, glGetInternalformati64v_compat, glGetInternalformati64v_core, false);
COMPAT_FRAMED_ENTRY(glGetnMapdvARB, glGetnMapdvARB_compat, glGetnMapdv_core, false);
COMPAT_FRAMED_ENTRY(glGetnMapfvARB, glGetnMapfvARB_compat, glGetnMapfv_core, false);
COMPAT_FRAMED_ENTRY(glGetnMapivARB, glGetnMapivARB_compat, glGetnMapiv_core, false);
COMPAT_FRAMED_ENTRY(glGetMapdv, glGetMapdv_compat, glGetMapdv_unbounded, false);
COMPAT_FRAMED_ENTRY(glGetMapfv, glGetMapfv_compat, glGetMapfv_unbounded, false);
COMPAT_FRAMED_ENTRY(glGetMapiv, glGetMapiv_compat, glGetMapiv_unbounded, false);
COMPAT_FRAMED_ENTRY(glGetnColorTableARB, glGetnColorTableARB_compat, glGetnColorTable_core, false);
COMPAT_FRAMED_ENTRY(glGetnConvolutionFilterARB, glGetnConvolutionFilterARB_compat, glGetnConvolutionFilter_core, false);
COMPAT_FRAMED_ENTRY(glGetnSeparableFilterARB, glGetnSeparableFilterARB_compat, glGetnSeparableFilter_core, false);
COMPAT_FRAMED_ENTRY(glGetnHistogramARB, glGetnHistogramARB_compat, glGetnHistogram_core, false);
COMPAT_FRAMED_ENTRY(glGetnMinmaxARB, glGetnMinmaxARB_compat, glGetnMinmax_core, false);

// Texture names and the texture parameter queries.
COMPAT_FRAMED_ENTRY(glGenTextures, glGenTextures_compat, glGenTextures_core, false);
COMPAT_FRAMED_ENTRY(glIsTexture, glIsTexture_compat, glIsTexture_core, false);
COMPAT_FRAMED_ENTRY(glGetTexParameterfv, glGetTexParameterfv_compat, glGetTexParameterfv_core, false);
COMPAT_FRAMED_ENTRY(glGetTexParameteriv, glGetTexParameteriv_compat, glGetTexParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glGetTexLevelParameteriv, glGetTexLevelParameteriv_compat, glGetTexLevelParameteriv_core, false);

// Program-interface, active-resource, subroutine and uniform-read queries;
// the bindings and the subroutine selection draw the held-back vertices first.
COMPAT_FRAMED_ENTRY(glGetActiveUniform, glGetActiveUniform_compat, glGetActiveUniform_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformIndices, glGetUniformIndices_compat, glGetUniformIndices_core, false);
COMPAT_FRAMED_ENTRY(glGetActiveUniformsiv, glGetActiveUniformsiv_compat, glGetActiveUniformsiv_core, false);
COMPAT_FRAMED_ENTRY(glGetActiveUniformName, glGetActiveUniformName_compat, glGetActiveUniformName_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformBlockIndex, glGetUniformBlockIndex_compat, glGetUniformBlockIndex_core, false);
COMPAT_FRAMED_ENTRY(glGetActiveUniformBlockiv, glGetActiveUniformBlockiv_compat, glGetActiveUniformBlockiv_core, false);
COMPAT_FRAMED_ENTRY(glGetActiveUniformBlockName, glGetActiveUniformBlockName_compat, glGetActiveUniformBlockName_core,
                    false);
COMPAT_FRAMED_ENTRY(glUniformBlockBinding, glUniformBlockBinding_compat, glUniformBlockBinding_core, true);
COMPAT_FRAMED_ENTRY(glShaderStorageBlockBinding, glShaderStorageBlockBinding_compat, glShaderStorageBlockBinding_core,
                    true);
COMPAT_FRAMED_ENTRY(glGetActiveAtomicCounterBufferiv, glGetActiveAtomicCounterBufferiv_compat,
                    glGetActiveAtomicCounterBufferiv_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramInterfaceiv, glGetProgramInterfaceiv_compat, glGetProgramInterfaceiv_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramResourceIndex, glGetProgramResourceIndex_compat, glGetProgramResourceIndex_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramResourceName, glGetProgramResourceName_compat, glGetProgramResourceName_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramResourceiv, glGetProgramResourceiv_compat, glGetProgramResourceiv_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramResourceLocation, glGetProgramResourceLocation_compat,
                    glGetProgramResourceLocation_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramResourceLocationIndex, glGetProgramResourceLocationIndex_compat,
                    glGetProgramResourceLocationIndex_core, false);
COMPAT_FRAMED_ENTRY(glGetSubroutineUniformLocation, glGetSubroutineUniformLocation_compat,
                    glGetSubroutineUniformLocation_core, false);
COMPAT_FRAMED_ENTRY(glGetSubroutineIndex, glGetSubroutineIndex_compat, glGetSubroutineIndex_core, false);
COMPAT_FRAMED_ENTRY(glGetActiveSubroutineUniformiv, glGetActiveSubroutineUniformiv_compat,
                    glGetActiveSubroutineUniformiv_core, false);
COMPAT_FRAMED_ENTRY(glGetActiveSubroutineUniformName, glGetActiveSubroutineUniformName_compat,
                    glGetActiveSubroutineUniformName_core, false);
COMPAT_FRAMED_ENTRY(glGetActiveSubroutineName, glGetActiveSubroutineName_compat, glGetActiveSubroutineName_core, false);
COMPAT_FRAMED_ENTRY(glUniformSubroutinesuiv, glUniformSubroutinesuiv_compat, glUniformSubroutinesuiv_core, true);
COMPAT_FRAMED_ENTRY(glGetUniformSubroutineuiv, glGetUniformSubroutineuiv_compat, glGetUniformSubroutineuiv_core, false);
COMPAT_FRAMED_ENTRY(glGetProgramStageiv, glGetProgramStageiv_compat, glGetProgramStageiv_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformfv, glGetUniformfv_compat, glGetUniformfv_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformiv, glGetUniformiv_compat, glGetUniformiv_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformuivEXT, glGetUniformuiv_compat, glGetUniformuiv_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformdv, glGetUniformdv_compat, glGetUniformdv_core, false);
COMPAT_FRAMED_ENTRY(glGetnUniformfvARB, glGetnUniformfv_compat, glGetnUniformfv_core, false);
COMPAT_FRAMED_ENTRY(glGetnUniformivARB, glGetnUniformiv_compat, glGetnUniformiv_core, false);
COMPAT_FRAMED_ENTRY(glGetnUniformuivARB, glGetnUniformuiv_compat, glGetnUniformuiv_core, false);
COMPAT_FRAMED_ENTRY(glGetnUniformdvARB, glGetnUniformdvARB_compat, glGetnUniformdvARB_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformi64vARB, glGetUniformi64vARB_compat, glGetUniformi64vARB_core, false);
COMPAT_FRAMED_ENTRY(glGetUniformui64vARB, glGetUniformui64vARB_compat, glGetUniformui64vARB_core, false);
COMPAT_FRAMED_ENTRY(glGetnUniformi64vARB, glGetnUniformi64vARB_compat, glGetnUniformi64vARB_core, false);
COMPAT_FRAMED_ENTRY(glGetnUniformui64vARB, glGetnUniformui64vARB_compat, glGetnUniformui64vARB_core, false);

// Vertex attributes, fragment outputs and shader binaries (the shader precisions,
// which answer between glBegin and glEnd as well, are the GL ES 2.0-3.2 entry).
COMPAT_FRAMED_ENTRY(glGetActiveAttrib, glGetActiveAttrib_compat, glGetActiveAttrib_core, false);
COMPAT_FRAMED_ENTRY(glBindFragDataLocationEXT, glBindFragDataLocation_compat, glBindFragDataLocation_core, true);
COMPAT_FRAMED_ENTRY(glBindFragDataLocationIndexed, glBindFragDataLocationIndexed_compat,
                    glBindFragDataLocationIndexed_core, true);
COMPAT_FRAMED_ENTRY(glShaderBinary, glShaderBinary_compat, glShaderBinary_core, true);

// Texture binding, parameters, mipmaps, samplers and image units.
COMPAT_FRAMED_ENTRY(glDeleteTextures, glDeleteTextures_compat, glDeleteTextures_core, true);
COMPAT_FRAMED_ENTRY(glBindTextures, glBindTextures_compat, glBindTextures_core, true);
COMPAT_FRAMED_ENTRY(glBindMultiTexture, glBindMultiTexture_compat, glBindMultiTexture_core, true);
COMPAT_FRAMED_ENTRY(glGenerateMipmap, glGenerateMipmap_compat, glGenerateMipmap_core, true);
COMPAT_FRAMED_ENTRY(glTexParameterf, glTexParameterf_compat, glTexParameterf_core, true);
COMPAT_FRAMED_ENTRY(glTexParameterfv, glTexParameterfv_compat, glTexParameterfv_core, true);
COMPAT_FRAMED_ENTRY(glTexParameteri, glTexParameteri_compat, glTexParameteri_core, true);
COMPAT_FRAMED_ENTRY(glTexParameteriv, glTexParameteriv_compat, glTexParameteriv_core, true);
COMPAT_FRAMED_ENTRY(glTexParameterIivEXT, glTexParameterIiv_compat, glTexParameterIiv_core, true);
COMPAT_FRAMED_ENTRY(glTexParameterIuivEXT, glTexParameterIuiv_compat, glTexParameterIuiv_core, true);
COMPAT_FRAMED_ENTRY(glGetTexParameterIivEXT, glGetTexParameterIiv_compat, glGetTexParameterIiv_core, false);
COMPAT_FRAMED_ENTRY(glGetTexParameterIuivEXT, glGetTexParameterIuiv_compat, glGetTexParameterIuiv_core, false);
COMPAT_FRAMED_ENTRY(glGetTexLevelParameterfv, glGetTexLevelParameterfv_compat, glGetTexLevelParameterfv_core, false);
COMPAT_ANYWHERE_ENTRY(glGenSamplers, glGenSamplers_compat, glGenSamplers_core, false);
COMPAT_FRAMED_ENTRY(glCreateSamplers, glCreateSamplers_compat, glCreateSamplers_core, false);
COMPAT_ANYWHERE_ENTRY(glDeleteSamplers, glDeleteSamplers_compat, glDeleteSamplers_core, true);
COMPAT_ANYWHERE_ENTRY(glIsSampler, glIsSampler_compat, glIsSampler_core, false);
COMPAT_ANYWHERE_ENTRY(glBindSampler, glBindSampler_compat, glBindSampler_core, true);
COMPAT_FRAMED_ENTRY(glBindSamplers, glBindSamplers_compat, glBindSamplers_core, true);
COMPAT_ANYWHERE_ENTRY(glSamplerParameteri, glSamplerParameteri_compat, glSamplerParameteri_core, true);
COMPAT_ANYWHERE_ENTRY(glSamplerParameteriv, glSamplerParameteriv_compat, glSamplerParameteriv_core, true);
COMPAT_ANYWHERE_ENTRY(glSamplerParameterf, glSamplerParameterf_compat, glSamplerParameterf_core, true);
COMPAT_ANYWHERE_ENTRY(glSamplerParameterfv, glSamplerParameterfv_compat, glSamplerParameterfv_core, true);
COMPAT_ANYWHERE_ENTRY(glSamplerParameterIiv, glSamplerParameterIiv_compat, glSamplerParameterIiv_core, true);
COMPAT_ANYWHERE_ENTRY(glSamplerParameterIuiv, glSamplerParameterIuiv_compat, glSamplerParameterIuiv_core, true);
COMPAT_ANYWHERE_ENTRY(glGetSamplerParameteriv, glGetSamplerParameteriv_compat, glGetSamplerParameteriv_core, false);
COMPAT_ANYWHERE_ENTRY(glGetSamplerParameterIiv, glGetSamplerParameterIiv_compat, glGetSamplerParameterIiv_core, false);
COMPAT_ANYWHERE_ENTRY(glGetSamplerParameterfv, glGetSamplerParameterfv_compat, glGetSamplerParameterfv_core, false);
COMPAT_ANYWHERE_ENTRY(glGetSamplerParameterIuiv, glGetSamplerParameterIuiv_compat, glGetSamplerParameterIuiv_core,
                      false);
COMPAT_FRAMED_ENTRY(glBindImageTexture, glBindImageTexture_compat, glBindImageTexture_core, true);
COMPAT_FRAMED_ENTRY(glBindImageTextures, glBindImageTextures_compat, glBindImageTextures_core, true);

// Texture images: definition, updates, copies and read-back.
COMPAT_FRAMED_ENTRY(glTexImage1D, glTexImage1D_compat, glTexImage1D_core, true);
COMPAT_FRAMED_ENTRY(glTexImage2D, glTexImage2D_compat, glTexImage2D_core, true);
COMPAT_FRAMED_ENTRY(glTexImage3D, glTexImage3D_compat, glTexImage3D_core, true);
COMPAT_FRAMED_ENTRY(glTexImage2DMultisample, glTexImage2DMultisample_compat, glTexImage2DMultisample_core, true);
COMPAT_FRAMED_ENTRY(glTexImage3DMultisample, glTexImage3DMultisample_compat, glTexImage3DMultisample_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTexImage1D, glCompressedTexImage1D_compat, glCompressedTexImage1D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTexImage2D, glCompressedTexImage2D_compat, glCompressedTexImage2D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTexImage3D, glCompressedTexImage3D_compat, glCompressedTexImage3D_core, true);
COMPAT_FRAMED_ENTRY(glTexSubImage1D, glTexSubImage1D_compat, glTexSubImage1D_core, true);
COMPAT_FRAMED_ENTRY(glTexSubImage2D, glTexSubImage2D_compat, glTexSubImage2D_core, true);
COMPAT_FRAMED_ENTRY(glTexSubImage3D, glTexSubImage3D_compat, glTexSubImage3D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTexSubImage1D, glCompressedTexSubImage1D_compat, glCompressedTexSubImage1D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTexSubImage2D, glCompressedTexSubImage2D_compat, glCompressedTexSubImage2D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTexSubImage3D, glCompressedTexSubImage3D_compat, glCompressedTexSubImage3D_core, true);
COMPAT_FRAMED_ENTRY(glCopyTexImage1D, glCopyTexImage1D_compat, glCopyTexImage1D_core, true);
COMPAT_FRAMED_ENTRY(glCopyTexImage2D, glCopyTexImage2D_compat, glCopyTexImage2D_core, true);
COMPAT_FRAMED_ENTRY(glCopyTexSubImage1D, glCopyTexSubImage1D_compat, glCopyTexSubImage1D_core, true);
COMPAT_FRAMED_ENTRY(glCopyTexSubImage2D, glCopyTexSubImage2D_compat, glCopyTexSubImage2D_core, true);
COMPAT_FRAMED_ENTRY(glCopyTexSubImage3D, glCopyTexSubImage3D_compat, glCopyTexSubImage3D_core, true);
COMPAT_FRAMED_ENTRY(glGetTexImage, glGetTexImage_compat, glGetTexImage_core, false);
COMPAT_FRAMED_ENTRY(glGetCompressedTexImage, glGetCompressedTexImage_compat, glGetCompressedTexImage_core, false);
COMPAT_FRAMED_ENTRY(glGetnCompressedTexImageARB, glGetnCompressedTexImageARB_compat, glGetnCompressedTexImageARB_core,
                    false);
COMPAT_FRAMED_ENTRY(glGetnTexImageARB, glGetnTexImageARB_compat, glGetnTexImageARB_core, false);

// Query objects and transform feedback: the direct-state-access and later
// commands.
COMPAT_FRAMED_ENTRY(glCreateQueries, glCreateQueries_compat, glCreateQueries_core, false);
COMPAT_FRAMED_ENTRY(glQueryCounter, glQueryCounter_compat, glQueryCounter_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryBufferObjectiv, glGetQueryBufferObjectiv_compat, glGetQueryBufferObjectiv_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryBufferObjectuiv, glGetQueryBufferObjectuiv_compat, glGetQueryBufferObjectuiv_core, true);
COMPAT_FRAMED_ENTRY(glGetQueryBufferObjecti64v, glGetQueryBufferObjecti64v_compat, glGetQueryBufferObjecti64v_core,
                    true);
COMPAT_FRAMED_ENTRY(glGetQueryBufferObjectui64v, glGetQueryBufferObjectui64v_compat, glGetQueryBufferObjectui64v_core,
                    true);
COMPAT_FRAMED_ENTRY(glBeginConditionalRender, glBeginConditionalRender_compat, glBeginConditionalRender_core, true);
COMPAT_FRAMED_ENTRY(glCreateTransformFeedbacks, glCreateTransformFeedbacks_compat, glCreateTransformFeedbacks_core,
                    false);
COMPAT_FRAMED_ENTRY(glTransformFeedbackBufferBase, glTransformFeedbackBufferBase_compat,
                    glTransformFeedbackBufferBase_core, true);
COMPAT_FRAMED_ENTRY(glTransformFeedbackBufferRange, glTransformFeedbackBufferRange_compat,
                    glTransformFeedbackBufferRange_core, true);
COMPAT_FRAMED_ENTRY(glGetTransformFeedbackiv, glGetTransformFeedbackiv_compat, glGetTransformFeedbackiv_core, false);
COMPAT_FRAMED_ENTRY(glGetTransformFeedbacki_v, glGetTransformFeedbacki_v_compat, glGetTransformFeedbacki_v_core, false);
COMPAT_FRAMED_ENTRY(glGetTransformFeedbacki64_v, glGetTransformFeedbacki64_v_compat, glGetTransformFeedbacki64_v_core,
                    false);

// Immutable storage, buffer textures, views, invalidation, clears and image copies.
COMPAT_FRAMED_ENTRY(glTexStorage1D, glTexStorage1D_compat, glTexStorage1D_core, true);
COMPAT_FRAMED_ENTRY(glTexStorage2D, glTexStorage2D_compat, glTexStorage2D_core, true);
COMPAT_FRAMED_ENTRY(glTexStorage3D, glTexStorage3D_compat, glTexStorage3D_core, true);
COMPAT_FRAMED_ENTRY(glTexStorage2DMultisample, glTexStorage2DMultisample_compat, glTexStorage2DMultisample_core, true);
COMPAT_FRAMED_ENTRY(glTexStorage3DMultisample, glTexStorage3DMultisample_compat, glTexStorage3DMultisample_core, true);
COMPAT_FRAMED_ENTRY(glTexBufferARB, glTexBuffer_compat, glTexBuffer_core, true);
COMPAT_FRAMED_ENTRY(glTexBufferRange, glTexBufferRange_compat, glTexBufferRange_core, true);
COMPAT_FRAMED_ENTRY(glTextureView, glTextureView_compat, glTextureView_core, true);
COMPAT_FRAMED_ENTRY(glInvalidateTexImage, glInvalidateTexImage_compat, glInvalidateTexImage_core, false);
COMPAT_FRAMED_ENTRY(glInvalidateTexSubImage, glInvalidateTexSubImage_compat, glInvalidateTexSubImage_core, false);
COMPAT_FRAMED_ENTRY(glClearTexImage, glClearTexImage_compat, glClearTexImage_core, true);
COMPAT_FRAMED_ENTRY(glClearTexSubImage, glClearTexSubImage_compat, glClearTexSubImage_core, true);
COMPAT_ANYWHERE_ENTRY(glCopyImageSubData, glCopyImageSubData_compat, glCopyImageSubData_core, true);

// Direct-state-access textures.
COMPAT_FRAMED_ENTRY(glCreateTextures, glCreateTextures_compat, glCreateTextures_core, false);
COMPAT_FRAMED_ENTRY(glTextureBuffer, glTextureBuffer_compat, glTextureBuffer_core, true);
COMPAT_FRAMED_ENTRY(glTextureBufferRange, glTextureBufferRange_compat, glTextureBufferRange_core, true);
COMPAT_FRAMED_ENTRY(glTextureStorage1D, glTextureStorage1D_compat, glTextureStorage1D_core, true);
COMPAT_FRAMED_ENTRY(glTextureStorage2D, glTextureStorage2D_compat, glTextureStorage2D_core, true);
COMPAT_FRAMED_ENTRY(glTextureStorage3D, glTextureStorage3D_compat, glTextureStorage3D_core, true);
COMPAT_FRAMED_ENTRY(glTextureStorage2DMultisample, glTextureStorage2DMultisample_compat,
                    glTextureStorage2DMultisample_core, true);
COMPAT_FRAMED_ENTRY(glTextureStorage3DMultisample, glTextureStorage3DMultisample_compat,
                    glTextureStorage3DMultisample_core, true);
COMPAT_FRAMED_ENTRY(glTextureSubImage1D, glTextureSubImage1D_compat, glTextureSubImage1D_core, true);
COMPAT_FRAMED_ENTRY(glTextureSubImage2D, glTextureSubImage2D_compat, glTextureSubImage2D_core, true);
COMPAT_FRAMED_ENTRY(glTextureSubImage3D, glTextureSubImage3D_compat, glTextureSubImage3D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTextureSubImage1D, glCompressedTextureSubImage1D_compat,
                    glCompressedTextureSubImage1D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTextureSubImage2D, glCompressedTextureSubImage2D_compat,
                    glCompressedTextureSubImage2D_core, true);
COMPAT_FRAMED_ENTRY(glCompressedTextureSubImage3D, glCompressedTextureSubImage3D_compat,
                    glCompressedTextureSubImage3D_core, true);
COMPAT_ANYWHERE_ENTRY(glCopyTextureSubImage1D, glCopyTextureSubImage1D_compat, glCopyTextureSubImage1D_core, true);
COMPAT_FRAMED_ENTRY(glCopyTextureSubImage2D, glCopyTextureSubImage2D_compat, glCopyTextureSubImage2D_core, true);
COMPAT_FRAMED_ENTRY(glCopyTextureSubImage3D, glCopyTextureSubImage3D_compat, glCopyTextureSubImage3D_core, true);
COMPAT_FRAMED_ENTRY(glTextureParameterf, glTextureParameterf_compat, glTextureParameterf_core, true);
COMPAT_FRAMED_ENTRY(glTextureParameterfv, glTextureParameterfv_compat, glTextureParameterfv_core, true);
COMPAT_FRAMED_ENTRY(glTextureParameteri, glTextureParameteri_compat, glTextureParameteri_core, true);
COMPAT_FRAMED_ENTRY(glTextureParameterIiv, glTextureParameterIiv_compat, glTextureParameterIiv_core, true);
COMPAT_FRAMED_ENTRY(glTextureParameterIuiv, glTextureParameterIuiv_compat, glTextureParameterIuiv_core, true);
COMPAT_FRAMED_ENTRY(glTextureParameteriv, glTextureParameteriv_compat, glTextureParameteriv_core, true);
COMPAT_FRAMED_ENTRY(glGenerateTextureMipmap, glGenerateTextureMipmap_compat, glGenerateTextureMipmap_core, true);
COMPAT_FRAMED_ENTRY(glBindTextureUnit, glBindTextureUnit_compat, glBindTextureUnit_core, true);
COMPAT_FRAMED_ENTRY(glGetTextureImage, glGetTextureImage_compat, glGetTextureImage_core, false);
COMPAT_FRAMED_ENTRY(glGetCompressedTextureImage, glGetCompressedTextureImage_compat, glGetCompressedTextureImage_core,
                    false);
COMPAT_FRAMED_ENTRY(glGetTextureLevelParameterfv, glGetTextureLevelParameterfv_compat,
                    glGetTextureLevelParameterfv_core, false);
COMPAT_FRAMED_ENTRY(glGetTextureLevelParameteriv, glGetTextureLevelParameteriv_compat,
                    glGetTextureLevelParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glGetTextureParameterfv, glGetTextureParameterfv_compat, glGetTextureParameterfv_core, false);
COMPAT_FRAMED_ENTRY(glGetTextureParameterIiv, glGetTextureParameterIiv_compat, glGetTextureParameterIiv_core, false);
COMPAT_FRAMED_ENTRY(glGetTextureParameterIuiv, glGetTextureParameterIuiv_compat, glGetTextureParameterIuiv_core, false);
COMPAT_FRAMED_ENTRY(glGetTextureParameteriv, glGetTextureParameteriv_compat, glGetTextureParameteriv_core, false);
COMPAT_FRAMED_ENTRY(glGetTextureSubImage, glGetTextureSubImage_compat, glGetTextureSubImage_core, false);
COMPAT_FRAMED_ENTRY(glGetCompressedTextureSubImage, glGetCompressedTextureSubImage_compat,
                    glGetCompressedTextureSubImage_core, false);
