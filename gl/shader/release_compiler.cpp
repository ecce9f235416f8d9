#include "gl/shader/shader_commands.h"

void implReleaseShaderCompiler(GLContext*) {}
