// A compile and link through the GLSL front end: the first byte gives the
// language flags (bit 0 core-only, bit 1 ES) and the capture mode (bit 2
// separate buffers), the rest is the vertex shader, a zero byte, the
// fragment shader, and after a further zero byte the names of the outputs
// to capture, one a line. A link that captures lists every name with its
// buffer inside the record's size. Each source compiles or fails with
// a message; a link that succeeds gives streams the token walker splits
// whole, ending in ret. The whole input is also read as a shader and a
// program binary.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <glslang/Include/ResourceLimits.h>

#include "platform/glslfrontend/glsl_binaries.h"
#include "platform/glslfrontend/glsl_program.h"
#include "platform/glslfrontend/glsl_resources.h"
#include "tests/bec/token_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glslfe;
    ShaderBinary shaderBinary;
    readShaderBinary(data, size, &shaderBinary);
    ProgramBinary programBinary;
    readProgramBinary(data, size, &programBinary);
    if (size < 1) return 0;
    static const TBuiltInResource limits = resourcesFromLimits(nullptr);
    const LanguageFlags flags{(data[0] & 1) != 0, (data[0] & 2) != 0};
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find('\0');
    const std::string rest = split == std::string::npos ? "" : text.substr(split + 1);
    const size_t names = rest.find('\0');
    const std::string sources[2] = {text.substr(0, split), rest.substr(0, names)};
    LinkBindings bindings;
    bindings.xfbSeparate = (data[0] & 4) != 0;
    if (names != std::string::npos) {
        const std::string list = rest.substr(names + 1);
        for (size_t at = 0; at <= list.size();) {
            const size_t end = std::min(list.find('\n', at), list.size());
            bindings.xfbVaryings.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    std::vector<ShaderSource> shaders;
    for (int s = 0; s < 2; ++s) {
        std::string log;
        const uint32_t stage = s == 0 ? kStageVertex : kStageFragment;
        if (compileShader(stage, sources[s], flags, limits, &log))
            shaders.push_back({stage, sources[s]});
        else if (log.empty())
            __builtin_trap();  // a refusal always says why
    }
    if (shaders.empty()) return 0;
    LinkedProgram program;
    std::string log;
    if (!linkProgram(shaders, flags, limits, bindings, &program, &log)) {
        if (log.empty()) __builtin_trap();
        return 0;
    }
    if (program.xfbEntries.size() != bindings.xfbVaryings.size()) __builtin_trap();
    for (const XfbEntryInfo& e : program.xfbEntries) {
        if (e.buffer >= 4 || e.offset > e.stride) __builtin_trap();
        if (e.output != XfbEntryInfo::kMarker && e.output >= program.xfbOutputs.size()) __builtin_trap();
    }
    for (int s = 0; s < 2; ++s) {
        if (!program.present[s]) continue;
        const std::vector<tokens::Instruction> walked = tokens::walk(program.tokens[s]);
        if (walked.empty() || walked.back().opcode != 62 + 128) __builtin_trap();
    }
    return 0;
}
