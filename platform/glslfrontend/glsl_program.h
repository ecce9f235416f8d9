// Compiling and linking through glslang, and the interface of a linked
// program: what the link information reports and where each resource sits
// in the token streams.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/glslfrontend/glsl_layout.h"

struct TBuiltInResource;

namespace glslfe {

// Compiler stage codes of the driver.
enum StageCode : uint32_t {
    kStageVertex = 0,
    kStageGeometry = 1,
    kStageFragment = 2,
    kStageCompute = 3,
    kStageTessControl = 4,
    kStageTessEvaluation = 5
};

struct LanguageFlags {
    bool core = false;
    bool es = false;
};

// Parses one shader; false with glslang's messages in `log`.
bool compileShader(uint32_t stage, const std::string& source, LanguageFlags flags, const TBuiltInResource& limits,
                   std::string* log);

// GL's view of a type: the library's type code with its shape.
struct GlType {
    uint32_t code = 0;        // the driver's type numbering
    uint32_t rows = 1;        // storage rows of one element
    uint32_t components = 1;  // components of one row
    uint32_t arraySize = 0;   // 0 for a non-array
};

// Record names are GL names without the element of arrays ("s.f", "a" for
// the array a[]): the driver's queries add "[0]".
struct UniformInfo {
    std::string name;
    GlType type;
    uint32_t row = 0;  // first storage row of element 0
    int32_t location = -1;
    uint32_t stateKind = 0;               // built-in state uniform code, 205 with an initialiser
    bool stageUsed[2] = {false, false};   // vertex, fragment
    std::vector<uint32_t> initialValues;  // the components of every storage row, packed, when initialised
};

struct SamplerInfo {
    std::string name;
    GlType type;
    uint32_t slot = 0;
    int32_t location = -1;
    int32_t binding = -1;
    bool stageUsed[2] = {false, false};
};

struct AttributeInfo {
    std::string name;
    GlType type;
    uint32_t kind = 1;      // input kind: 1 generic, others the built-in arrays
    uint32_t index = 0;     // generic: the location; built-in: the index within its kind
    uint32_t reg = 0;       // input register
    int32_t location = -1;  // generic: the GL location; built-in: its array slot
};

struct VaryingInfo {
    std::string name;
    GlType type;
    uint32_t reg = 0;
    bool flat = false;
    bool fragmentReads = false;
    int32_t location = -1;  // declared location, -1 none
};

struct OutputInfo {
    std::string name;
    GlType type;
    int32_t location = 0;
    uint32_t index = 0;
};

struct ShaderSource {
    uint32_t stage;
    std::string text;
};

// Locations the application bound before the link.
struct LinkBindings {
    std::map<std::string, uint32_t> attributes;
    std::map<std::string, std::pair<uint32_t, uint32_t>> fragmentData;  // colour, index
};

struct LinkedProgram {
    ProgramLayout layout;
    std::vector<UniformInfo> uniforms;
    std::vector<SamplerInfo> samplers;
    std::vector<AttributeInfo> attributes;
    std::vector<VaryingInfo> varyings;
    std::vector<OutputInfo> outputs;
    std::vector<uint32_t> tokens[2];  // vertex, fragment
    bool present[2] = {false, false};
    bool fragmentPosition = false, frontFacing = false;  // built-in fragment inputs read
};

// Links the shaders; false with glslang's messages and the link messages
// in `log`.
bool linkProgram(const std::vector<ShaderSource>& shaders, LanguageFlags flags, const TBuiltInResource& limits,
                 const LinkBindings& bindings, LinkedProgram* out, std::string* log);

}  // namespace glslfe
