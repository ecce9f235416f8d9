// The link information a linked program fills into the driver's
// ProgramLinkInfo: the tables of its uniforms, samplers, attributes,
// varyings and fragment outputs, in the layout of the boundary header. The
// storage owns the tables; names point into the linked program. Both stay
// valid until the program's next link or its deletion.
#pragma once

#include <memory>
#include <vector>

#include "gl/shader/program_link_info.h"
#include "platform/glslfrontend/glsl_program.h"

namespace glslfe {

class LinkInfoStorage {
public:
    void build(const LinkedProgram& program);
    void clear();
    // Writes the library's part of the record.
    void fill(ProgramLinkInfo* info) const;

private:
    std::vector<LinkedUniform> uniforms_;
    uint32_t plainUniforms_ = 0;
    std::vector<LinkedSampler> samplers_;
    std::vector<std::vector<int32_t>> samplerUnits_;
    std::vector<std::vector<uint32_t>> samplerSlots_;
    std::vector<LinkedAttribute> attributes_;
    std::vector<LinkedVarying> vertexOutputs_, fragmentInputs_;
    std::vector<LinkedFragmentOutput> outputs_;
    uint32_t maxNames_[5] = {};  // uniforms, samplers, attributes, varyings, outputs
    uint32_t vertexOutputWords_ = 0;
};

// Clears the library-filled header of a link information record.
void clearLinkInfo(ProgramLinkInfo* info);

}  // namespace glslfe
