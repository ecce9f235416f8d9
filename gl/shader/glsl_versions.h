// The shading-language versions a desktop context's shaders may name in
// their #version line, as glGetIntegerv(GL_NUM_SHADING_LANGUAGE_VERSIONS)
// and glGetStringi(GL_SHADING_LANGUAGE_VERSION, i) list them.
#pragma once

#include <cstdint>

struct GLContext;

// How many versions the context lists: none in a GL ES context.
uint32_t glslVersionCount(const GLContext* context);
// The index-th version as a #version line names it ("450", "100"), newest
// first; null past the last.
const char* glslVersionName(const GLContext* context, uint32_t index);
