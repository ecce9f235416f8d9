// The executable records a linked program hands out, one per translated
// stage, in the layout of the driver's interface header.
#pragma once

#include <cstdint>
#include <vector>

#include "gl/shader/glsl_compiler_interface.h"
#include "platform/glslfrontend/glsl_program.h"

namespace glslfe {

class StageExecutables {
public:
    void build(const LinkedProgram& program);
    void clear();
    // By the driver's stage order; null when the program has no such stage.
    const OglStageExecutable* get(int stage) const;

private:
    std::vector<uint32_t> words_[kLinkStages];
    OglStageExecutable records_[kLinkStages] = {};
};

}  // namespace glslfe
