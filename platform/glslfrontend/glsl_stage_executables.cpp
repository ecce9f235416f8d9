#include "platform/glslfrontend/glsl_stage_executables.h"

namespace glslfe {

void StageExecutables::build(const LinkedProgram& program) {
    for (int s = 0; s < 2; ++s) {
        words_[s].clear();
        if (!program.present[s]) continue;
        const std::vector<uint32_t>& tokens = program.tokens[s];
        words_[s].push_back(uint32_t(s));
        words_[s].push_back(uint32_t(tokens.size() * sizeof(uint32_t)));
        words_[s].insert(words_[s].end(), tokens.begin(), tokens.end());
    }
}

void StageExecutables::clear() {
    for (auto& w : words_) w.clear();
}

const OglStageExecutable* StageExecutables::get(int stage) const {
    if (stage < 0 || stage > 1 || words_[stage].empty()) return nullptr;
    return reinterpret_cast<const OglStageExecutable*>(words_[stage].data());
}

}  // namespace glslfe
