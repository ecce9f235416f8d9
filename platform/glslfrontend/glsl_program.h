// Compiling and linking through glslang, and the interface of a linked
// program: what the link information reports and where each resource sits
// in the token streams.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/glslfrontend/glsl_geometry4.h"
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

// The driver's order of stages in the link information and in the
// program's per-stage tables.
enum LinkStage : int {
    kLinkVertex = 0,
    kLinkFragment = 1,
    kLinkCompute = 2,
    kLinkGeometry = 3,
    kLinkTessControl = 4,
    kLinkTessEvaluation = 5,
    kLinkStages = 6
};
int linkStageOf(uint32_t stageCode);
static_assert(kLinkStages == kLayoutStages, "the layout keeps a table per link stage");

// The extensions the compiling context lists (its GL_EXTENSIONS names).
// A shader sees the macro and takes the directive of these only; glslang
// knows more, and those the context does not list are hidden from it.
struct ContextExtensions {
    std::set<std::string> names;
};

struct LanguageFlags {
    bool core = false;
    bool es = false;
    // What the context lists; null where no GL context is current (the
    // library driven by itself, as its tools and unit tests drive it):
    // then every record of the driver's extension table.
    std::shared_ptr<const ContextExtensions> extensions = nullptr;
    // A desktop shader of GLSL 1.50 or later whose version line names no
    // profile is read in the compatibility profile (a program's stages are
    // linked in one profile).
    bool compatibility = false;
    // The program's geometry parameters, which a geometry shader of
    // GL_ARB_geometry_shader4 takes at a link.
    GeometryParameters geometry = {};
};

// What a geometry or tessellation evaluation shader declares of its
// primitives, in the driver's codes of the link information: geometry
// input primitive, output primitive, maximum vertices, invocations and a
// zero word; tessellation mode, spacing, and the vertex order with the
// point mode in bit 4. Zeros for the other stages.
struct PrimitiveWords {
    uint32_t geometry[5] = {};
    uint32_t tessellation[3] = {};
};

// The binding points of uniform blocks (glslang's limits do not carry them).
struct BlockBindingLimits {
    uint32_t uniformBuffers = 84;
};

// A compile's reading of a shader, which the shader's next link takes
// instead of reading the text again where it would read it alike (the same
// stage, text, language flags and limits). glslang links a stage of one
// shader in place, so a reading serves one link; the link empties it.
struct KeptParse;

// Whether two limits records would read a shader alike.
bool sameLimits(const TBuiltInResource& a, const TBuiltInResource& b);

// Parses one shader; false with glslang's messages in `log`. `primitives`,
// when given, receives what a successful compile declares; `kept`, when
// given, the reading for the next link (or null).
bool compileShader(uint32_t stage, const std::string& source, LanguageFlags flags, const TBuiltInResource& limits,
                   std::string* log, PrimitiveWords* primitives = nullptr, const BlockBindingLimits& bindings = {},
                   std::shared_ptr<KeptParse>* kept = nullptr);

// GL's view of a type: the library's type code with its shape.
struct GlType {
    uint32_t code = 0;        // the driver's type numbering
    uint32_t rows = 1;        // storage rows of one element
    uint32_t components = 1;  // components of one row
    uint32_t arraySize = 0;   // 0 for a non-array
};

inline bool isDoubleType(const GlType& t) { return t.code >= 25 && t.code <= 37; }
// 64-bit components: doubles and 64-bit integers (codes 115 to 122), two
// words each.
inline bool isWideType(const GlType& t) { return isDoubleType(t) || (t.code >= 115 && t.code <= 122); }

// Generic locations one element of a vertex input takes: one a column; a
// dvec3 or dvec4 column takes one too, though it fills two registers.
inline uint32_t attributeSlots(const GlType& t) { return isWideType(t) && t.components > 2 ? t.rows / 2 : t.rows; }

// Record names are GL names without the element of arrays ("s.f", "a" for
// the array a[]): the driver's queries add "[0]".
struct UniformInfo {
    std::string name;
    GlType type;
    uint32_t row[kLinkStages] = {};  // first storage row of element 0 in each stage that reads it
    // The component of that row a scalar sharing its row with others starts
    // at (0 for the others).
    uint32_t component[kLinkStages] = {};
    int32_t location = -1;
    uint32_t stateKind = 0;  // built-in state uniform code, 205 with an initialiser
    bool stageUsed[kLinkStages] = {};
    std::vector<uint32_t> initialValues;  // the components of every storage row, packed, when initialised
                                          // (doubles: two words each, a column at a time)
};

struct SamplerInfo {
    std::string name;
    GlType type;
    uint32_t slot[kLinkStages] = {};  // each stage's first slot, where the stage reads it
    int32_t location = -1;
    int32_t binding = -1;
    bool stageUsed[kLinkStages] = {};
};

// A member of a uniform or storage block, one record per leaf (arrays of
// structs are spread into their elements, as GL names them).
struct BlockMemberInfo {
    std::string name;
    GlType type;
    uint32_t offset = 0;
    uint32_t arrayStride = 0;
    uint32_t matrixStride = 0;
    bool rowMajor = false;
    uint32_t topLevelArraySize = 1;  // storage blocks: the member of the block itself
    uint32_t topLevelArrayStride = 0;
};

// A uniform block (or one element of an array of them) or a storage block.
struct BlockInfo {
    std::string name;          // "B", or "B[k]" for element k of an array of blocks
    std::string instanceName;  // empty when the block has none
    uint32_t dataSize = 0;
    int32_t binding = -1;
    bool isArray = false;
    uint32_t arraySize = 1;
    uint32_t reg = 0;                     // constant buffer (uniform) or unordered access view (storage)
    uint32_t stageReg[kLinkStages] = {};  // a uniform block's constant buffer in each stage that reads it
    bool stageUsed[kLinkStages] = {};
    std::vector<uint32_t> members;  // indices into the program's member table of its kind
};

// An image uniform: its views, one per element.
struct ImageInfo {
    std::string name;
    GlType type;
    int32_t location = -1;
    int32_t binding = -1;
    uint32_t reg = 0;  // the unordered access view of element 0
    bool stageUsed[kLinkStages] = {};
};

// An atomic counter and its buffer.
struct AtomicCounterInfo {
    std::string name;
    uint32_t offset = 0;
    uint32_t arraySize = 0;  // 0 for a non-array
    uint32_t words = 1;      // every element of its arrays (of arrays)
    uint32_t buffer = 0;     // index into the program's atomic-counter buffers
    bool stageUsed[kLinkStages] = {};
};
struct AtomicBufferInfo {
    uint32_t binding = 0;
    uint32_t dataSize = 0;
    uint32_t reg = 0;  // unordered access view
    bool stageUsed[kLinkStages] = {};
    std::vector<uint32_t> counters;
};

// What the stages declare about themselves.
struct StageLayouts {
    uint32_t localSize[3] = {0, 0, 0};
    uint32_t geometryInput = 0, geometryOutput = 0;  // the driver's primitive codes
    uint32_t geometryMaxVertices = 0, geometryInvocations = 0;
    uint32_t tessOutputVertices = 0;
    uint32_t tessMode = 0, tessSpacing = 0, tessOrder = 0;
    bool tessPointMode = false;
    // The advanced blend equations the fragment shader declares it supports
    // (bit 0 multiply ... bit 14 HSL luminosity).
    uint32_t fragmentBlendSupport = 0;
};

struct AttributeInfo {
    std::string name;
    GlType type;
    uint32_t kind = 1;       // input kind: 1 generic, others the built-in arrays
    uint32_t index = 0;      // generic: the location; built-in: the index within its kind
    uint32_t reg = 0;        // input register (the location value the driver reads)
    int32_t location = -1;   // generic: the GL location; built-in: its array slot
    uint32_t component = 0;  // the first component it takes of its location
};

struct VaryingInfo {
    std::string name;
    GlType type;
    uint32_t reg = 0;
    bool flat = false;
    int producer = kLinkVertex;            // the stage that writes it
    bool alsoProduced[kLinkStages] = {};   // later stages that write it too
    bool consumerReads[kLinkStages] = {};  // the stages that read it
    int32_t location = -1;                 // declared location, -1 none
    uint32_t stream = 0;                   // the geometry shader's vertex stream of it
    // A member of a block without an instance name: the member's own name,
    // by which transform feedback names it too; empty for the others.
    std::string plainName;
    // The words of each row, and whether a row is of 64-bit values.
    std::vector<uint32_t> rowWords;
    bool wide = false;
    // How the fragment stage interpolates it (kInterpolation* bits).
    uint32_t interpolation = 0;
    // Where the varyings take more registers than the stages have, rows of
    // 32-bit values share registers: each row's register * 4 + first
    // component. Empty where the varying keeps a register a row from `reg`.
    std::vector<uint32_t> packed;
};

struct OutputInfo {
    std::string name;
    GlType type;
    int32_t location = 0;
    uint32_t index = 0;
    uint32_t component = 0;  // the first component it takes of its location
};

struct ShaderSource {
    uint32_t stage;
    std::string text;
    // The tessellation-control shader the driver makes for a program that
    // has none: it writes the levels, and the link adds the copy of every
    // control point's inputs the evaluation shader reads.
    bool passThrough = false;
};

// Locations the application bound before the link.
struct LinkBindings {
    std::map<std::string, uint32_t> attributes;
    std::map<std::string, std::pair<uint32_t, uint32_t>> fragmentData;  // colour, index
    bool separable = false;                                             // the program's separable flag when it links
    // Set where the driver asks for interface matching, which it does for the
    // program merging a pipeline's stages, each from a program of its own.
    bool interfaceMatch = false;
    // The outputs to capture with transform feedback, in buffer order, and
    // whether each goes to a buffer of its own; the components one of them
    // may take in that mode.
    std::vector<std::string> xfbVaryings;
    bool xfbSeparate = false;
    uint32_t xfbSeparateComponents = 4;
};

// A captured output of the last vertex-processing stage, named as the
// application named it (an array element by itself), and the registers
// the stage writes it to.
struct XfbOutputInfo {
    std::string name;
    GlType type;
    uint32_t firstRegister = 0;
    uint32_t registerCount = 0;
    uint32_t componentMask = 0;  // of each register (a double column: its two in the low two nibbles)
    uint32_t stream = 0;         // the vertex stream the geometry shader emits it on
};

// One per name given for capture, markers included.
struct XfbEntryInfo {
    static constexpr uint32_t kMarker = ~0u;
    uint32_t output = kMarker;  // into the captured outputs
    uint32_t buffer = 0;
    uint32_t offset = 0;  // bytes into the buffer's vertex record
    uint32_t stride = 0;  // bytes of the buffer's vertex record
};

// A subroutine function and where each stage has it.
struct SubroutineInfo {
    std::string name;
    bool present[kLinkStages] = {};
    uint32_t index[kLinkStages] = {};
};

// A subroutine uniform (active where a stage calls through it): its first
// location, its storage row (one row an element, the selected index in the
// row's first component) and the indices of its compatible subroutines, by
// stage.
struct SubroutineUniformInfo {
    std::string name;
    uint32_t arraySize[kLinkStages] = {};  // 0 for a non-array
    bool active[kLinkStages] = {};
    uint32_t location[kLinkStages] = {};
    uint32_t row[kLinkStages] = {};
    std::vector<uint32_t> compatible[kLinkStages];
};

// An input or output of a stage that the program's resource queries list
// beside its varyings: a member of a built-in per-vertex block, a built-in
// value the stage reads or writes, or a patch varying.
struct InterfaceResourceInfo {
    std::string name;
    GlType type;
    int stage = kLinkVertex;
    bool output = false;
    bool patch = false;
};

struct LinkedProgram {
    ProgramLayout layout;
    std::vector<UniformInfo> uniforms;
    // The declared locations (first, count) of uniforms no stage reads.
    std::vector<std::pair<int32_t, uint32_t>> reservedLocations;
    std::vector<SamplerInfo> samplers;
    std::vector<AttributeInfo> attributes;
    std::vector<VaryingInfo> varyings;
    std::vector<InterfaceResourceInfo> interfaceResources;
    // The per-vertex inputs (the control shader's outputs too) that are no
    // arrays of their own, by stage: the array of vertices each is, which
    // the resource queries report ("x[0]", the vertex count).
    std::map<std::string, uint32_t> vertexArrayInputs[kLinkStages], vertexArrayOutputs[kLinkStages];
    std::vector<OutputInfo> outputs;
    std::vector<BlockInfo> uniformBlocks, storageBlocks;
    std::vector<BlockMemberInfo> blockUniforms, bufferVariables;
    std::vector<AtomicCounterInfo> atomicCounters;
    std::vector<AtomicBufferInfo> atomicBuffers;
    std::vector<ImageInfo> images;
    std::vector<SubroutineInfo> subroutines;
    std::vector<SubroutineUniformInfo> subroutineUniforms;
    StageLayouts stages;
    std::vector<uint32_t> tokens[kLinkStages];  // in the driver's stage order
    std::vector<XfbOutputInfo> xfbOutputs;
    std::vector<XfbEntryInfo> xfbEntries;
    int xfbStage = kLinkVertex;  // the stage whose outputs are captured
    bool xfbFromShader = false;  // the captured stage declares its capture (xfb_offset)
    bool present[kLinkStages] = {};
    bool fragmentPosition = false, frontFacing = false;  // built-in fragment inputs read
};

// Links the shaders; false with glslang's messages and the link messages
// in `log`. `kept`, when given, holds the compiles' readings of the
// shaders (any may be null), which the link takes where they match.
bool linkProgram(const std::vector<ShaderSource>& shaders, LanguageFlags flags, const TBuiltInResource& limits,
                 const LinkBindings& bindings, LinkedProgram* out, std::string* log,
                 const std::vector<std::shared_ptr<KeptParse>>* kept = nullptr);

}  // namespace glslfe
