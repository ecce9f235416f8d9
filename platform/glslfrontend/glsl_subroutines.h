// Subroutines (GLSL 4.00 and GL_ARB_shader_subroutine), which glslang does
// not implement: a shader's subroutine declarations are rewritten into
// plain GLSL before glslang reads it. A subroutine type becomes a
// dispatching function that takes the selected index first and calls the
// compatible subroutine of that index; a subroutine uniform becomes a
// uniform uint (each element one storage row, the index in its first
// component) under a reserved name; a call through the uniform becomes a
// call of the type's dispatching function with the uniform's value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glslfe {

// The reserved names the rewrite gives subroutine uniforms and types.
constexpr char kSubroutineUniformPrefix[] = "_vsr_u_";
constexpr char kSubroutineTypePrefix[] = "_vsr_t_";

struct SubroutineFunctionDecl {
    std::string name;
    std::vector<std::string> types;  // the subroutine types it is compatible with
    uint32_t index = 0;              // its index in the stage
};

struct SubroutineUniformDecl {
    std::string name;  // as the application names it
    std::string type;
    int32_t location = -1;  // declared location, -1 none
};

// What one shader declares, in declaration order.
struct SubroutineDecls {
    std::vector<std::string> types;
    std::vector<SubroutineFunctionDecl> functions;
    std::vector<SubroutineUniformDecl> uniforms;
    bool empty() const { return types.empty() && functions.empty() && uniforms.empty(); }
};

// The subroutine indices a stage has (GL_MAX_SUBROUTINES).
constexpr uint32_t kMaxSubroutines = 256;
// The subroutine-uniform locations a stage has
// (GL_MAX_SUBROUTINE_UNIFORM_LOCATIONS).
constexpr uint32_t kMaxSubroutineUniformLocations = 1024;

// Rewrites the subroutine declarations, uniforms and calls of a desktop
// shader's text in place (its lines keep their numbers); false with a
// message in `error` for a declaration GLSL refuses. Declared indices and
// locations need `explicitLayouts` (GLSL 4.30 or
// GL_ARB_explicit_uniform_location). A text without the keyword is left
// alone.
bool rewriteSubroutines(std::string* text, bool explicitLayouts, SubroutineDecls* decls, std::string* error);

}  // namespace glslfe
