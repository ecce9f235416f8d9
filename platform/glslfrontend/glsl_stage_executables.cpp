#include "platform/glslfrontend/glsl_stage_executables.h"

namespace glslfe {

// The kind word is the driver's stage number; the driver does not read it.
void StageExecutables::build(const LinkedProgram& program) {
    clear();
    for (int s = 0; s < kLinkStages; ++s) {
        if (!program.present[s]) continue;
        words_[s] = program.tokens[s];
        records_[s] = {uint32_t(s), uint32_t(words_[s].size()), words_[s].data()};
    }
}

void StageExecutables::clear() {
    for (int s = 0; s < kLinkStages; ++s) {
        words_[s].clear();
        records_[s] = {};
    }
}

const OglStageExecutable* StageExecutables::get(int stage) const {
    if (stage < 0 || stage >= kLinkStages || words_[stage].empty()) return nullptr;
    return &records_[stage];
}

}  // namespace glslfe
