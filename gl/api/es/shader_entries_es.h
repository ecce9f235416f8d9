// The GL ES 2.0-3.2 set's shader and program entries of its own: names that
// name no object are GL_INVALID_VALUE (the core profile is silent or says
// GL_INVALID_OPERATION), the checks run in GL ES's order, the shader
// precisions are answered here, and glGetProgramiv also takes the EXT
// geometry enumerants. The other shader, program and uniform commands are
// the core set's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glCreateShader, glCreateShader_es2);
GL_ENTRY_FUNCTION(glDeleteProgram, glDeleteProgram_es2);
GL_ENTRY_FUNCTION(glDeleteShader, glDeleteShader_es2);
GL_ENTRY_FUNCTION(glShaderSource, glShaderSource_es2);
GL_ENTRY_FUNCTION(glGetShaderSource, glGetShaderSource_es2);
GL_ENTRY_FUNCTION(glGetShaderPrecisionFormat, glGetShaderPrecisionFormat_es2);
GL_ENTRY_FUNCTION(glGetProgramiv, glGetProgramiv_es2);
GL_ENTRY_FUNCTION(glGetUniformLocation, glGetUniformLocation_es2);

// Program pipelines: pipeline 0 unbinds, a name never given out is refused,
// and so is a bind while transform feedback captures. glGetShaderBinary is a
// private command of this driver that does nothing.
GL_ENTRY_FUNCTION(glBindProgramPipeline, glBindProgramPipeline_es2);
GL_ENTRY_FUNCTION(glGetShaderBinary, glGetShaderBinary_es2);
