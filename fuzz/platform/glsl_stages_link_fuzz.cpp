// A link of any stages through the GLSL front end: the first byte chooses
// the stages (mod 4: compute; vertex, geometry and fragment; vertex,
// tessellation control, tessellation evaluation and fragment; vertex and
// fragment, all desktop GL) and, by its bit 2, a link of a program
// pipeline's stages (separable, their interfaces matched by location, as
// the driver merges them), and by its bits 3 to 7 the program's geometry
// parameters a GL_ARB_geometry_shader4 shader links with (the input
// primitive, mod 5, then the output primitive, mod 3; a vertex count of 0
// every fifteenth value); the rest is their sources in that order,
// separated by zero bytes. Each source compiles or fails with a message; a
// link that succeeds gives streams the token walker splits whole, ending
// in ret, with the link information built from the linked program.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glslang/Include/ResourceLimits.h>

#include "platform/glslfrontend/glsl_link_info.h"
#include "platform/glslfrontend/glsl_program.h"
#include "platform/glslfrontend/glsl_resources.h"
#include "tests/bec/token_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace glslfe;
    if (size < 1) return 0;
    static const std::vector<uint32_t> kCombinations[] = {
        {kStageCompute},
        {kStageVertex, kStageGeometry, kStageFragment},
        {kStageVertex, kStageTessControl, kStageTessEvaluation, kStageFragment},
        {kStageVertex, kStageFragment},
    };
    const std::vector<uint32_t>& stages = kCombinations[data[0] % 4];
    static const TBuiltInResource limits = resourcesFromLimits(nullptr);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<ShaderSource> shaders;
    size_t at = 0;
    for (uint32_t stage : stages) {
        if (at > text.size()) break;
        const size_t end = std::min(text.find('\0', at), text.size());
        const std::string source = text.substr(at, end - at);
        at = end + 1;
        std::string log;
        if (compileShader(stage, source, {}, limits, &log))
            shaders.push_back({stage, source});
        else if (log.empty())
            __builtin_trap();  // a refusal always says why
    }
    if (shaders.empty()) return 0;
    LinkedProgram program;
    std::string log;
    LinkBindings bindings;
    bindings.separable = bindings.interfaceMatch = (data[0] & 4) != 0;
    LanguageFlags flags;
    static const uint32_t kInputs[] = {0, 3, 5, 7, 9};
    const uint32_t parameters = data[0] >> 3;
    flags.geometry.known = true;
    flags.geometry.input = kInputs[parameters % 5];
    flags.geometry.output = parameters / 5 % 3;
    flags.geometry.verticesOut = parameters % 15 == 14 ? 0 : 1 + parameters % 7;
    if (!linkProgram(shaders, flags, limits, bindings, &program, &log)) {
        if (log.empty()) __builtin_trap();
        return 0;
    }
    for (int s = 0; s < kLinkStages; ++s) {
        if (!program.present[s]) continue;
        const std::vector<tokens::Instruction> walked = tokens::walk(program.tokens[s]);
        if (walked.empty() || walked.back().opcode != 62 + 128) __builtin_trap();
    }
    LinkInfoStorage info;
    info.build(program);
    ProgramLinkInfo record{};
    info.fill(&record);
    return 0;
}
