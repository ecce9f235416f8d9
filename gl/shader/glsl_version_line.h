// The language version a GLSL source names in its #version line.
#pragma once

#include <cstdint>

// The language version of a shader whose source has no #version line.
constexpr uint16_t kGlslDefaultVersion = 110;

// The number of the #version line (major * 100 + minor): the first thing of
// the text but white space, comments and line continuations. The default
// version without one, or for a number the compile refuses (none, or past
// four digits).
uint16_t glslDeclaredVersion(const char* text);
