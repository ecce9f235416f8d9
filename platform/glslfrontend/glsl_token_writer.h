// The writer of one linked stage: glslang's intermediate tree in, a model 4
// or 5 program out (version and length tokens, declarations, instructions,
// ret).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/glslfrontend/glsl_layout.h"

namespace glslang {
class TIntermediate;
}

namespace glslfe {

// The driver's stage order.
enum class Stage { Vertex, Fragment, Compute, Geometry, TessControl, TessEvaluation };

// The function the shadow functions of GL_EXT_texture_array stand for in a
// shader read as GLSL 1.30: its argument, a shadow texture(), answers the
// comparison spread over four components as the texture's depth mode says
// (the writer reads the call so), where vec4(texture()) would repeat it.
constexpr const char* kSpreadShadowFunction = "vanta_spreadShadow";

// Writes the stage's tokens; false with a message naming the construct when
// the stage uses something this writer does not translate.
bool writeStageTokens(const glslang::TIntermediate& tree, Stage stage, const ProgramLayout& layout,
                      std::vector<uint32_t>* tokens, std::string* error);

}  // namespace glslfe
