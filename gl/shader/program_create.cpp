// Program objects are not built yet: no program is made and the name is 0.
#include "gl/shader/shader_commands.h"

uint32_t implCreateProgram(GLContext*) { return 0; }
