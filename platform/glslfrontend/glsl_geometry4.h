// Geometry shaders of GL_ARB_geometry_shader4 and GL_EXT_geometry_shader4
// in GLSL 1.10 to 1.40: the program's parameters (glProgramParameteri)
// give their primitives and vertex count, which later GLSL declares in the
// shader's text.
#pragma once

#include <cstdint>
#include <string>

namespace glslfe {

// The program's geometry parameters in the driver's primitive codes (input
// 0 points, 3 lines, 5 lines with adjacency, 7 triangles, 9 triangles with
// adjacency; output 0 points, 1 line strip, 2 triangle strip). At a compile
// they are unknown (`known` false).
// A compile's last try: no input primitive, gl_in larger than any's.
constexpr uint32_t kUnboundedInput = 64;

struct GeometryParameters {
    bool known = false;
    bool inputGiven = false;  // at a compile: the input primitive to read the shader with
    uint32_t input = 7, output = 2, verticesOut = 0;
};

// Whether the text is a geometry shader of the extensions' form: it enables
// either and is older than GLSL 1.50 (or has no version line).
bool isGeometryShader4(const std::string& text);

// Rewrites such a shader into the compatibility profile's form that
// glslang reads: `varying in`/`varying out` become `in`/`out`, the input
// built-ins (gl_PositionIn[v], gl_TexCoordIn[v][k] ...) the members of
// gl_in[v], gl_VerticesIn the input primitive's vertex count, and the
// primitive layouts are declared after the extension's directive (lines
// keep their numbers). At a compile the input primitive is the given one,
// else the one the inputs' declared size names (triangles with adjacency
// where none does), and no output layout is declared. False with a message
// where the shader cannot be read so, or where the parameters cannot link
// (no output vertices).
bool geometryShader4Rewritten(std::string* text, const GeometryParameters& parameters, int maxTextureCoords,
                              int maxClipDistances, std::string* error);

}  // namespace glslfe
