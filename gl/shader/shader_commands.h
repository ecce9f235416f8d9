// Shader- and program-object operations the core entries forward to.
#pragma once

#include <cstdint>

struct GLContext;

// A new program object under a fresh name of the shader/program name table;
// the name, or 0 when none could be made.
uint32_t implCreateProgram(GLContext* context);
// The GLSL compiler library stays loaded for the life of the screen: no
// effect.
void implReleaseShaderCompiler(GLContext* context);
