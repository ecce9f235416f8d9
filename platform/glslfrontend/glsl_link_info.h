// The link information a linked program fills into the driver's
// ProgramLinkInfo: the tables of its uniforms, samplers, attributes,
// varyings and fragment outputs, in the layout of the boundary header. The
// storage owns the tables; names point into the linked program. Both stay
// valid until the program's next link or its deletion.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "gl/shader/glsl_compiler_interface.h"
#include "platform/glslfrontend/glsl_program.h"

namespace glslfe {

class LinkInfoStorage {
public:
    void build(const LinkedProgram& program);
    void clear();
    // Writes the library's part of the record.
    void fill(ProgramLinkInfo* info) const;

private:
    void blockUniformRecords(const LinkedProgram& p);
    void storageRecords(const LinkedProgram& p);
    void atomicRecords(const LinkedProgram& p);
    void captureRecords(const LinkedProgram& p);
    void subroutineRecords(const LinkedProgram& p);

    std::vector<LinkedUniform> uniforms_;
    uint32_t plainUniforms_ = 0;
    uint32_t hiddenUniforms_ = 0;  // records of declared locations no active uniform has
    std::vector<LinkedSampler> samplers_;
    std::vector<std::vector<int32_t>> samplerUnits_;
    std::vector<std::vector<uint32_t>> samplerSlots_;
    std::vector<LinkedAttribute> attributes_;
    std::vector<LinkedVarying> vertexOutputs_, fragmentInputs_;
    std::vector<LinkedFragmentOutput> outputs_;
    std::vector<LinkedVarying> geometryInputs_, geometryOutputs_;
    std::vector<LinkedVarying> tessControlInputs_, tessControlOutputs_, tessEvalInputs_, tessEvalOutputs_;
    std::vector<LinkedUniformBlock> uniformBlocks_;
    std::vector<std::array<uint32_t, kLinkStageCount>> uniformBlockBanks_;  // each block's constant buffer per stage
    std::vector<LinkedStorageBlock> storageBlocks_;
    std::vector<LinkedBufferVariable> bufferVariables_;
    std::vector<std::vector<uint32_t>> blockMembers_, storageMembers_, bufferCounters_;
    std::vector<LinkedAtomicCounter> atomicCounters_;
    std::vector<LinkedAtomicCounterBuffer> atomicBuffers_;
    std::vector<LinkedImage> images_;
    std::vector<std::vector<int32_t>> imageUnits_;
    std::vector<LinkedXfbOutput> xfbOutputs_;
    std::vector<LinkedXfbEntry> xfbEntries_;
    std::vector<LinkedSubroutine> subroutines_;
    std::vector<LinkedSubroutineUniform> subroutineUniforms_;
    uint32_t subroutineNames_[kLinkStages] = {}, subroutineUniformNames_[kLinkStages] = {};
    int xfbStage_ = 0;
    bool xfbFromShader_ = false;
    StageLayouts stages_;
    // uniforms, samplers, attributes, varyings, outputs, uniform blocks,
    // buffer variables, storage blocks, atomic counters, images
    uint32_t maxNames_[10] = {};
    uint32_t maxActive_[3] = {};    // uniform blocks, storage blocks, atomic buffers
    uint32_t outputWords_[4] = {};  // vertex, geometry, tessellation control, tessellation evaluation
};

// Clears the library-filled header of a link information record.
void clearLinkInfo(ProgramLinkInfo* info);

}  // namespace glslfe
