// The hardware records of a program: the HwProgram a program object owns,
// with one HwShader per stage. An HwShader wraps a stage's compiled code:
// the back end's data structure (behind the header, in the same block), the
// create request that made it, and the cache of its state-dependent
// instances; the program binding notes the shaders per stage, with the
// descriptor the stage emitters read.
#pragma once

#include <cstdint>

#include "core/services/scm_records.h"

struct RM_RESOURCE_V7Q;
struct STM_SHADER_INSTANCE_V7Q;
struct UTL_INSTANCE_CACHE;

// The prebuilt stage state words: at most 15 register-write words, then,
// for every stage but the pixel stage, their length in bytes.
constexpr uint32_t kHwStageStateWords = 15;

// Flag bits of an HwShader.
enum : uint32_t {
    kHwShaderDriverImageConstants = 1u << 18,
    kHwShaderTextureSizeConstants = 1u << 19,
    kHwShaderSamplePositions = 1u << 20,
    kHwShaderUavConstants = 1u << 21,
};

// A constant range of a shader: which registers of the stage it fills.
constexpr uint32_t kHwConstantSlots = 17;
enum : uint8_t {
    kHwConstantSlotUsed = 0x01,
    kHwConstantSlotValid = 0x04,
    kHwConstantSlotInMemory = 0x08,  // copied from its buffer by the GPU
    kHwConstantSlotBySlot = 0x10,    // a slot range: slot j's value at register first + j, not packed
};
struct HwConstantSlot {
    uint8_t flags;
    uint32_t firstRegister;  // dwords from the stage's constant base
    uint32_t count;          // dwords
};

// Constant groups of old-style shaders: 16 float groups, the integer
// group and the boolean group.
constexpr uint32_t kHwLegacyConstantGroups = 18;
constexpr uint32_t kHwLegacyIntegerGroup = 16;
constexpr uint32_t kHwLegacyBooleanGroup = 17;
// Shader models below this one are old-style.
constexpr uint8_t kHwFirstNewStyleModel = 3;

// The two enable bits of a sample-position range.
constexpr uint32_t kHwSamplePositionsEnabled = 0x3;

// Constants one per texture slot: the range's flags (kHwConstantSlot*), its
// first register (dwords from the stage's constant base) and the slots it
// covers.
struct HwSlotConstantRange {
    uint8_t flags;
    uint32_t firstRegister;
    uint16_t slotMask;
};

// Constants of the unordered-access views a stage reads: per table entry
// the number of values and the register (in vec4 registers past the
// table's first register) the first one goes to.
struct HwUavConstantEntry {
    uint32_t valueCount;
    uint32_t offset;
};
struct HwUavConstantTable {
    uint8_t valid;
    uint32_t firstRegister;  // dwords from the stage's constant base
    uint32_t count;
    const HwUavConstantEntry* entries;
};

// Values the driver supplies to a shader, compared with the stage's CPU
// constant copy before each draw: per entry its kind, the dwords it fills
// and where they go in the copy.
enum : uint32_t {
    kHwBuiltinBufferWord = 1,    // word (component | index x 4) of constant range `block`
    kHwBuiltinDriverWord = 4,    // the first driver value
    kHwBuiltinClipPlanes = 5,    // the enabled user clip planes, four words each
    kHwBuiltinDriverPair = 15,   // two driver values from value `index` on
    kHwBuiltinImageSize = 16,    // width, height and depth of image unit `index`
    kHwBuiltinDriverFloat = 17,  // driver value `index` as a float, its low half in the next dword
};
// Old-style shaders read the sizes of texture units 0-15 as these buffer
// word indices.
constexpr uint32_t kHwBuiltinUnitSizeFirst = 304;
constexpr uint32_t kHwBuiltinUnitSizeLast = 319;
// An entry that lives in a uniform block (inBlock) takes its values into
// the stage's buffer of constant range `block` at `destination`; the range
// is made again when it is missing or shorter than the shader reads it.
struct HwBuiltinEntry {
    uint32_t kind;
    uint32_t count;        // dwords
    uint32_t destination;  // first dword in the CPU constant copy (or in the block)
    uint32_t index;
    uint32_t component;
    uint32_t block;
    uint8_t inBlock;
};
struct HwBuiltinList {
    uint32_t count;
    const HwBuiltinEntry* entries;
    uint32_t* values;  // the CPU constant copy the entries fill
    uint32_t valueCount;
};

// One component a stage writes: the output register it lies in, its bit
// in that register's four-component mask, and what it carries (the back
// end's kind code: 0 position, 4 point size, 10 colour ..., and the index
// among outputs of that kind: which colour, which texture unit).
struct HwOutputEntry {
    uint32_t reg;
    uint32_t mask;
    uint32_t kind;
    uint32_t index;
};
// A stage writes at most 48 registers of four components.
constexpr uint32_t kHwOutputEntries = 192;

struct HwShaderDescriptor {
    uint64_t programAddress;
    uint32_t stageRegisterCount;  // 11, 7 or 78
    const uint32_t* stageRegisters;
    RM_RESOURCE_V7Q* codeResource;
    uint32_t unitId, slotNumber;
    uint8_t hasSamplerConstants;  // constants read through the last resource slot
    uint32_t samplerConstantSlot;
    uint8_t slotConstant;
    uint32_t slotConstantRegister;
    uint32_t constantBufferMask;  // 17 bits: the constant ranges the shader uses
    HwConstantSlot constantSlots[kHwConstantSlots];
    uint32_t constantCount;                // constant dwords the stage reads
    HwSlotConstantRange textureSizeRange;  // width, height, depth or layers and levels of each slot
    // Sample counts the code reads (as a float, as an integer, then two
    // zeros): bit 0 of the mask the rasterizer's, bit s + 1 texture slot
    // s's.
    HwSlotConstantRange sampleCountRange;
    // Sizes of the images the stage reads, one register per constant index
    // of the range's mask, packed: image units first, then the stage's
    // image bindings by slot.
    HwSlotConstantRange imageRange;
    HwUavConstantTable uavConstants;
    HwBuiltinList builtins;
    uint8_t usesSamplePositions;
    uint32_t samplePositionFirst, samplePositionCount, samplePositionEnables;
    uint8_t usesBuffers;
    uint8_t postDrawFlag;
    uint8_t perSample;
    uint8_t pixelCenterInteger, originUpperLeft, postDepthCoverage;
    uint8_t earlyFragmentTests;  // the depth and stencil tests run before the stage
    uint8_t viewCount;           // low four bits
    uint8_t viewIndexRegister;
    // A tessellation-control stage that reads the patch's vertex count
    // from the first register of the back end's driver buffer
    // patchSizeSlot, which starts at constant register patchSizeRegister.
    uint8_t patchVertices;
    uint32_t patchSizeSlot;
    uint32_t patchSizeRegister;
    uint8_t streamOutput;  // bit 0: the stage writes stream output
    uint32_t outputVertexCount;
    uint32_t outputMask;
    uint32_t uavSlotMask;
    uint8_t shaderModelMajor;
    // Old-style shaders: the constants the code defines itself, in 18
    // groups of 16 registers (16 float groups, then integer and boolean),
    // the groups that hold some, and per group the registers still to send.
    const ScmDescFloatConstGroup* definedConstants;
    uint32_t definedGroupMask;
    uint16_t definedMask[kHwLegacyConstantGroups];
    uint16_t definedDirty[kHwLegacyConstantGroups];
    // ... and the single dwords of the program's copy it reads on their own
    // (dword offsets into the stage's window and the copy), sent with it.
    const uint32_t* singleConstants;
    uint32_t singleConstantCount;
    uint8_t mode;  // bits 2-3 read by the pipeline configuration
    // The back end's output list of the stage, one entry per written
    // component in the list's order: the kind codes alone, and the whole
    // entries (null in a descriptor made without an instance).
    const uint32_t* outputKinds;
    uint32_t outputCount;
    const HwOutputEntry* outputs;
};

struct HwShader {
    uint8_t programChanged;
    uint8_t codeDirty;
    uint32_t flags;
    uint32_t regBlockBytes;
    uint32_t* regBlockWords;
    HwShaderDescriptor* desc;
    uint32_t constantRangeMask;         // 17 bits
    STM_SHADER_INSTANCE_V7Q* instance;  // the current instance
    // The stage words regBlockWords points at once they are built.
    uint32_t stageWords[kHwStageStateWords + 1];
    // Shader model 4 and later: bit i for each constant buffer the instance
    // declares. Model 3 and earlier: the two summaries below together.
    uint32_t resourceUsage;
    // Model 3 and earlier: per group of 16 float constant registers, the
    // registers the shader reads; the same split by whether the shader
    // defines the value itself (first set) or the driver supplies it
    // (second), with the two sampler groups as entries 16 and 17; and per
    // set, bit g when entry g has any register.
    uint16_t constRegsUsed[16];
    uint16_t constRegsByKind[2][18];
    uint32_t constGroupSummary[2];

    // ---- The compiled stage.
    ScmDataStruct* dataStruct;  // behind the header
    ScmShaderInfo* shaderInfo;  // the current instance's
    ScmCreateRequest request;   // its description pointer names the instance being built
    ScmShaderIo io;             // the executable bytes belong to whoever made them
    uint32_t shaderId;          // from the stage's id counter; the draw path binds by it
    uint32_t stageType;         // 0xFFFA compute ... 0xFFFF pixel
    UTL_INSTANCE_CACHE* instanceCache;
    int32_t boundInstance;  // index of the instance selected last, -1 before any
    uint8_t changed;        // the selection moved to another instance
    uint32_t resourceCount;
    uint32_t constantsResult;  // what the last constant upload answered
    // The current instance's descriptor, which desc points at
    // (hwBuildShaderDescriptor), and the storage of its output list.
    HwShaderDescriptor descriptor;
    uint32_t outputKindWords[kHwOutputEntries];
    HwOutputEntry outputEntries[kHwOutputEntries];
};

// The request flag word: the stage feeds the rasteriser, and its share of
// the pre-rasterisation output buffer.
constexpr uint32_t kHwRequestFeedsRasterizer = 1u << 8;
constexpr uint32_t kHwRequestAllotmentShift = 14;
constexpr uint32_t kHwRequestAllotmentMask = 0x7FFu << kHwRequestAllotmentShift;

// Stage numbers of the hardware layer.
enum : uint32_t {
    kHwStageVertex = 0,
    kHwStageFragment = 1,
    kHwStageCompute = 2,
    kHwStageGeometry = 3,
    kHwStageTessControl = 4,
    kHwStageTessEval = 5,
    kHwStageCount = 6,
};

// A program's chip side: one hardware shader per stage.
struct HwProgram {
    HwShader* vertex;
    HwShader* fragment;
    HwShader* compute;
    HwShader* geometry;
    HwShader* tessControl;
    HwShader* tessEval;
    uint8_t ready;    // the hardware code and uniform storages of `serial` are complete
    uint32_t serial;  // program serial the shaders were built from (0: none)
};

// The slot of a stage (kHwStage*) in a program record.
inline HwShader*& hwProgramShader(HwProgram* program, uint32_t stage) {
    static constexpr HwShader* HwProgram::*kSlots[kHwStageCount] = {&HwProgram::vertex,      &HwProgram::fragment,
                                                                    &HwProgram::compute,     &HwProgram::geometry,
                                                                    &HwProgram::tessControl, &HwProgram::tessEval};
    return program->*kSlots[stage];
}
