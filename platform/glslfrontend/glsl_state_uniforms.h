// The codes of the built-in state uniforms (the fixed-function state a
// compatibility-profile program reads), by the GL name of each record.
#pragma once

#include <cstdint>
#include <string>

namespace glslfe {

// The state kind of a uniform record named `name` ("gl_ModelViewMatrix",
// "gl_DepthRange.near", "gl_LightSource[2].diffuse"); 0 for a uniform of
// the program's own.
uint32_t stateKindOf(const std::string& name);

}  // namespace glslfe
