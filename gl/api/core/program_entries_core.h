// Core-profile entries of the program-pipeline, program-binary and
// ARB-program commands, and of the GL_ARB_shader_objects commands that
// address shaders and programs by handle. Each follows the frame of
// entry_frame.h; the work is gl/shader/'s.
#pragma once

#include "gl/dispatch/entry_function.h"

// ARB assembly programs.
GL_ENTRY_FUNCTION(glProgramStringARB, glProgramStringARB_core);
GL_ENTRY_FUNCTION(glBindProgramARB, glBindProgramARB_core);
GL_ENTRY_FUNCTION(glGenProgramsARB, glGenProgramsARB_core);
GL_ENTRY_FUNCTION(glDeleteProgramsARB, glDeleteProgramsARB_core);
GL_ENTRY_FUNCTION(glIsProgramARB, glIsProgramARB_core);
GL_ENTRY_FUNCTION(glProgramEnvParameter4dARB, glProgramEnvParameter4dARB_core);
GL_ENTRY_FUNCTION(glProgramEnvParameter4dvARB, glProgramEnvParameter4dvARB_core);
GL_ENTRY_FUNCTION(glProgramEnvParameter4fARB, glProgramEnvParameter4fARB_core);
GL_ENTRY_FUNCTION(glProgramEnvParameter4fvARB, glProgramEnvParameter4fvARB_core);
GL_ENTRY_FUNCTION(glProgramLocalParameter4dARB, glProgramLocalParameter4dARB_core);
GL_ENTRY_FUNCTION(glProgramLocalParameter4dvARB, glProgramLocalParameter4dvARB_core);
GL_ENTRY_FUNCTION(glProgramLocalParameter4fARB, glProgramLocalParameter4fARB_core);
GL_ENTRY_FUNCTION(glProgramLocalParameter4fvARB, glProgramLocalParameter4fvARB_core);
GL_ENTRY_FUNCTION(glGetProgramEnvParameterdvARB, glGetProgramEnvParameterdvARB_core);
GL_ENTRY_FUNCTION(glGetProgramEnvParameterfvARB, glGetProgramEnvParameterfvARB_core);
GL_ENTRY_FUNCTION(glGetProgramLocalParameterdvARB, glGetProgramLocalParameterdvARB_core);
GL_ENTRY_FUNCTION(glGetProgramLocalParameterfvARB, glGetProgramLocalParameterfvARB_core);
GL_ENTRY_FUNCTION(glGetProgramivARB, glGetProgramivARB_core);
GL_ENTRY_FUNCTION(glGetProgramStringARB, glGetProgramStringARB_core);

// Program binaries and parameters.
GL_ENTRY_FUNCTION(glGetProgramBinary, glGetProgramBinary_core);
GL_ENTRY_FUNCTION(glProgramBinary, glProgramBinary_core);
GL_ENTRY_FUNCTION(glProgramParameteri, glProgramParameteri_core);

// Program pipelines.
GL_ENTRY_FUNCTION(glUseProgramStages, glUseProgramStages_core);
GL_ENTRY_FUNCTION(glActiveShaderProgram, glActiveShaderProgram_core);
GL_ENTRY_FUNCTION(glBindProgramPipeline, glBindProgramPipeline_core);
GL_ENTRY_FUNCTION(glGenProgramPipelines, glGenProgramPipelines_core);
GL_ENTRY_FUNCTION(glCreateProgramPipelines, glCreateProgramPipelines_core);
GL_ENTRY_FUNCTION(glDeleteProgramPipelines, glDeleteProgramPipelines_core);
GL_ENTRY_FUNCTION(glIsProgramPipeline, glIsProgramPipeline_core);
GL_ENTRY_FUNCTION(glGetProgramPipelineiv, glGetProgramPipelineiv_core);
GL_ENTRY_FUNCTION(glValidateProgramPipeline, glValidateProgramPipeline_core);
GL_ENTRY_FUNCTION(glGetProgramPipelineInfoLog, glGetProgramPipelineInfoLog_core);

// GL_ARB_shader_objects by handle.
GL_ENTRY_FUNCTION(glDeleteObjectARB, glDeleteObjectARB_core);
GL_ENTRY_FUNCTION(glGetHandleARB, glGetHandleARB_core);
GL_ENTRY_FUNCTION(glGetInfoLogARB, glGetInfoLogARB_core);
GL_ENTRY_FUNCTION(glGetObjectParameterfvARB, glGetObjectParameterfvARB_core);
GL_ENTRY_FUNCTION(glGetObjectParameterivARB, glGetObjectParameterivARB_core);
