// The limits record handed to the GLSL library.
#pragma once

#include <cstdint>

#include "gl/shader/glsl_compiler_interface.h"

struct GLContext;

// The two language-flag bytes for an API code, board, and version.
void compilerLanguageFlags(int32_t api, int32_t board, int32_t major, int32_t minor, uint8_t* a, uint8_t* b);
// The whole record for a context, every word not named zero.
void fillCompilerLimits(const GLContext* context, OglCompilerLimits* record);
