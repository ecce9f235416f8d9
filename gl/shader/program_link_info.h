// The link information of a GLSL program: the record the GLSL front-end
// library fills when it links a program (its header and the tables the header
// points to), followed by the part the driver builds after the link. The
// driver and every build of the library include this header, so the library
// part is a plain C layout: natural alignment, no packing, and every offset
// the two sides rely on is pinned below.
//
// Per-stage arrays use the driver's stage order: 0 vertex, 1 fragment,
// 2 compute, 3 geometry, 4 tessellation control, 5 tessellation evaluation.
// Names are NUL-terminated strings and tables are arrays in the library's
// memory; both stay valid until the program's next link or its deletion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int kLinkStageCount = 6;
constexpr int kLinkXfbBufferCount = 4;
constexpr int kLinkTextureUnitCount = 80;
constexpr int kLinkImageUnitCount = 16;
constexpr int kLinkImageLocationCount = 1024;
constexpr int kLinkBufferBindingCount = 8;
constexpr int kLinkUnitSlotCount = 16;
// Slots 0-304 of the fixed-function state, then slot 305, the two-sided
// colour switch a fragment program reads (kind 206).
constexpr int kStateUniformSlotCount = 308;
// The clip planes of the state-uniform layout: planes 0-5 are misc bits 3-8
// in slots 273-278, planes 6 and 7 (GL gives eight) misc bits 21 and 22 in
// the two slots after the material's.
constexpr uint32_t kBuiltinClipPlanes = 8;
constexpr uint32_t builtinClipPlaneBit(uint32_t plane) { return plane < 6 ? 3 + plane : 21 + plane - 6; }
constexpr uint32_t builtinClipPlaneSlot(uint32_t plane) { return plane < 6 ? 273 + plane : 306 + plane - 6; }
constexpr int kStateUniformLightCount = 8;
constexpr int kStateUniformUnitCount = 8;
// Uniform state kinds: 1-204 built-in state the fixed-function pipeline
// supplies, 205 a uniform with an initialiser in the shader text, 206 the
// GL_VERTEX_PROGRAM_TWO_SIDE switch (all bits set while enabled) that picks
// the back colours of a fragment program.
constexpr uint32_t kUniformKindInitialised = 205;
constexpr uint32_t kUniformKindTwoSide = 206;

struct LinkedSampler {
    const char* name;
    uint32_t typeCode;
    uint32_t isArray;
    uint32_t arraySize;
    int32_t* units;        // one texture unit per element, written by the driver
    uint32_t* stageSlots;  // per element: six used flags, then six stage sampler slots
    int32_t baseLocation;
    int32_t binding;  // -1: none declared
};

struct LinkedUniform {
    const char* name;
    uint32_t typeCode;
    uint32_t wordsPerElement;  // 32-bit words of one element (two per double component)
    uint32_t isArray;
    uint32_t arraySize;  // 1 for a non-array
    uint32_t bindable;   // backed by a bound buffer
    uint32_t bindableGroup;
    uint32_t boundBuffer;  // buffer name bound to a bindable uniform, 0 none
    int32_t blockIndex;    // -1: the default block
    uint32_t arrayStride;
    uint32_t matrixStride;
    uint32_t rowMajor;
    uint32_t offset;
    uint32_t stateKind;  // 0 plain, 1-204 built-in state, 205 initialised
    uint32_t firstElement;
    uint32_t endElement;
    // The next three arrays are one run of 18 words: the state-uniform layout
    // copies them together.
    uint32_t stageUsed[kLinkStageCount];
    uint32_t stageSlot[kLinkStageCount];            // uniform storage slot 0-16
    uint32_t stageStartComponent[kLinkStageCount];  // first 32-bit component in the slot
    uint32_t stageEndComponent[kLinkStageCount];
    int32_t baseLocation;
    const void* initialValues;  // the initialiser's components when stateKind is 205 (a double: two words)
};

// A record between uniformCount and hiddenUniformEnd in this block holds
// the declared locations of a uniform no stage reads: baseLocation and the
// arraySize locations after it stay the uniform's, and writes to them are
// ignored. Its type code (81) keeps it out of the name lookups.
constexpr int32_t kLinkReservedLocationsBlock = -2;
constexpr uint32_t kLinkNoResourceType = 81;

struct LinkedUniformBlock {
    const char* name;
    const char* instanceName;  // may be null
    uint32_t dataSize;
    uint32_t activeVariableCount;
    const uint32_t* activeVariables;
    uint32_t stageUsed[kLinkStageCount];
    uint8_t isArray;
    int32_t binding;  // -1: none declared
};

struct LinkedAtomicCounter {
    const char* name;
    uint32_t offset;
    uint32_t isArray;
    uint32_t arraySize;
    uint32_t arrayStride;
    uint32_t bufferIndex;
    uint32_t nameLength;
    uint32_t stageUsed[kLinkStageCount];
    uint32_t typeCode;
};

struct LinkedAtomicCounterBuffer {
    uint32_t binding;
    const uint32_t* activeVariables;
    uint32_t activeVariableCount;
    uint32_t bufferIndex;  // the buffer's own index, which counters name
    uint32_t dataSize;
    uint32_t stageUsed[kLinkStageCount];
    uint32_t isArray;
    uint32_t arraySize;
    uint32_t slotBase;
};

struct LinkedBufferVariable {
    const char* name;
    uint32_t arraySize;
    uint32_t arrayStride;
    int32_t blockIndex;
    uint32_t rowMajor;
    uint32_t matrixStride;
    uint32_t nameLength;
    uint32_t offset;
    uint32_t stageUsed[kLinkStageCount];
    uint32_t topLevelArraySize;
    uint32_t topLevelArrayStride;
    uint32_t typeCode;
};

struct LinkedStorageBlock {
    const char* name;
    int32_t binding;  // -1: none declared
    uint8_t isArray;
    const uint32_t* activeVariables;
    uint32_t activeVariableCount;
    uint32_t dataSize;
    uint32_t nameLength;
    uint32_t stageUsed[kLinkStageCount];
    uint32_t arraySize;
    uint32_t slotBase;
};

struct LinkedImage {
    const char* name;
    uint32_t stageImageBase;  // element 0's index in the stage image tables
    int32_t baseLocation;
    int32_t binding;  // -1: none declared
    uint32_t isArray;
    uint32_t arraySize;
    uint32_t nameLength;
    uint32_t stageUsed[kLinkStageCount];
    uint32_t typeCode;
    int32_t* units;  // one image unit per element, written by the driver
};

// Flags of a vertex input: bit 0 spreads over consecutive slots, bits 1-3
// the number of slots, bits 4-7 which of them are active.
struct LinkedAttribute {
    const char* name;
    uint32_t kind;  // kinds 12, 13, 16, 17 and 18 take no location
    uint32_t index;
    int32_t location;  // -1: unused
    uint32_t component;
    uint32_t typeCode;
    uint32_t arraySize;  // 0 for a non-array
    int32_t locationValue;
    uint8_t flags;
};

struct LinkedVarying {
    const char* name;
    const char* baseName;  // set on the first element of an arrayed varying
    uint32_t kind;         // 15: per patch
    int32_t location;
    uint32_t hasLocation;
    uint32_t component;
    uint32_t typeCode;
    uint32_t arrayElement;
    uint32_t arraySize;
    uint32_t index;
};

struct LinkedVaryingTable {
    uint32_t maxNameLength;
    uint32_t count;
    const LinkedVarying* entries;
};

// Whether a table (null for none) holds a varying of this name.
inline bool linkedVaryingNamed(const LinkedVaryingTable* table, const char* name) {
    for (uint32_t i = 0; table && table->entries && i < table->count; ++i)
        if (table->entries[i].name && std::strcmp(table->entries[i].name, name) == 0) return true;
    return false;
}

struct LinkedXfbEntry {
    uint32_t outputIndex;  // into the selected output table
    uint32_t bufferIndex;
    uint32_t offset;
    int32_t stride;  // -1: derived from the outputs
};

// Where a captured output lives in the last vertex-processing stage's
// output registers: its first register, how many it spans and the
// component mask of each, four bits a register (types that take two
// registers a column alternate between the low two nibbles; a register
// whose own nibble is empty takes the first).
struct LinkedXfbRegisters {
    uint32_t firstRegister;
    uint32_t registerCount;
    uint32_t componentMasks;
};

struct LinkedXfbOutput {
    const char* name;
    const char* altName;  // may be null
    uint32_t typeCode;
    uint32_t arraySize;
    uint32_t components;
    // The output registers the stage's code writes it to (a count of 0:
    // none reported).
    LinkedXfbRegisters registers;
    // The vertex stream a geometry shader emits it on (0 for the other
    // stages).
    uint32_t stream;
};

struct LinkedXfbOutputTable {
    uint32_t count;
    const LinkedXfbOutput* entries;
};

struct LinkedFragmentOutput {
    const char* name;
    int32_t location;  // -1: unbound
    uint32_t component;
    uint32_t index;
    uint32_t typeCode;
    uint32_t arraySize;  // 0 for a non-array
};

struct LinkedSubroutine {
    const char* name;
    uint32_t stagePresent[kLinkStageCount];
    uint32_t stageIndex[kLinkStageCount];
};

struct LinkedSubroutineUniform {
    const char* name;
    uint32_t stageArraySize[kLinkStageCount];
    uint32_t stageActive[kLinkStageCount];
    uint32_t stageLocation[kLinkStageCount];
    uint32_t stageCompatibleCount[kLinkStageCount];
    const uint32_t* stageCompatible[kLinkStageCount];
    uint32_t stageSlot[kLinkStageCount];
    uint32_t stageEndComponent[kLinkStageCount];
};

// Driver-owned records of the part after the library's header.

struct SubroutineSelection {
    uint32_t* selectedIndices;  // one per subroutine-uniform location
    uint32_t* defaultIndices;
    uint32_t length;
};

struct StateUniformLayout {
    uint32_t stateGroupMask;
    uint32_t stateMatrixMask;
    uint32_t stateLightMask;
    uint32_t stateUnitMask;
    uint32_t stateMiscMaskA;
    uint32_t stateMiscMaskB;
    uint32_t lightFieldMask[kStateUniformLightCount];
    uint32_t unitItemMask[kStateUniformUnitCount];
    uint32_t slots[kStateUniformSlotCount][3 * kLinkStageCount];  // used, storage slot, start component
};

struct UnitStageSlots {
    int32_t slots[kLinkUnitSlotCount];
    int32_t count;
};

struct UniformStorageHolder;

struct UniformValueRecord {
    void** stageValues;
    int32_t* stageOffsets;
    UniformStorageHolder** stageHolders;
    uint32_t stageCount;
};

struct ProgramLinkInfo {
    // Written by the library at link; cleared whole when a link fails.
    uint32_t samplerMaxNameLength;
    uint32_t samplerCount;
    LinkedSampler* samplers;
    uint32_t uniformMaxNameLength;
    uint32_t uniformCount;
    uint32_t hiddenUniformEnd;
    uint32_t uniformRecordCount;
    LinkedUniform* uniforms;
    uint32_t blockMaxNameLength;
    uint32_t uniformBlockCount;
    uint32_t blockMaxActiveVariables;
    LinkedUniformBlock* uniformBlocks;
    uint32_t atomicMaxNameLength;
    uint32_t atomicCounterCount;
    LinkedAtomicCounter* atomicCounters;
    uint32_t atomicBufferCount;
    uint32_t atomicBufferMaxActiveVariables;
    LinkedAtomicCounterBuffer* atomicBuffers;
    uint32_t bufferVariableMaxNameLength;
    uint32_t bufferVariableCount;
    LinkedBufferVariable* bufferVariables;
    uint32_t storageBlockMaxNameLength;
    uint32_t storageBlockCount;
    uint32_t storageBlockMaxActiveVariables;
    LinkedStorageBlock* storageBlocks;
    uint32_t imageMaxNameLength;
    uint32_t imageCount;
    LinkedImage* images;
    uint32_t attributeMaxNameLength;
    uint32_t activeAttributeCount;
    uint32_t attributeCount;
    LinkedAttribute* attributes;
    LinkedVaryingTable vertexOutputs;
    LinkedVaryingTable tessControlInputs;
    LinkedVaryingTable tessControlOutputs;
    LinkedVaryingTable tessEvalInputs;
    LinkedVaryingTable tessEvalOutputs;
    LinkedVaryingTable geometryInputs;
    LinkedVaryingTable geometryOutputs;
    uint32_t xfbFromShader;
    uint32_t xfbShaderVaryingCount;
    LinkedXfbEntry* xfbEntries;
    LinkedVaryingTable fragmentInputs;
    uint32_t fragmentOutputMaxNameLength;
    uint32_t fragmentOutputCount;
    LinkedFragmentOutput* fragmentOutputs;
    uint32_t subroutineMaxNameLength[kLinkStageCount];
    uint32_t subroutineCount;
    LinkedSubroutine* subroutines;
    uint32_t subroutineUniformMaxNameLength[kLinkStageCount];
    uint32_t subroutineUniformCount;
    LinkedSubroutineUniform* subroutineUniforms;
    // Transform-feedback outputs of the three stages that can feed it, and
    // what each buffer adds to a stride the driver derives.
    LinkedXfbOutputTable xfbVertexOutputs;
    LinkedXfbOutputTable xfbTessEvalOutputs;
    LinkedXfbOutputTable xfbGeometryOutputs;
    uint32_t xfbBufferExtra[kLinkXfbBufferCount];
    // Stage information.
    uint8_t tessControlOutputVertices;
    uint8_t tessellation;       // mode bits 0-1, spacing 2-3, vertex order 4-5, point mode 6-7
    uint8_t geometryPrimitive;  // input low 4 bits, output high 4 bits
    uint16_t geometryMaxOutputVertices;
    uint16_t geometryInvocations;
    uint32_t computeLocalSize[3];
    // Output-buffer demand of vertex, geometry, tessellation control and
    // tessellation evaluation; the hardware layer shares the buffer by it.
    uint32_t stageBufferDemand[4];
    uint32_t fragmentBlendSupportMask;

    // Built by the driver after a link; the library never touches it.
    int32_t locationCount;
    int32_t plainLocationCount;
    int32_t* locationIndex;
    // Per uniform block and stage, the bank the stage's code reads the block
    // through; null until the post-link builders make it, when block i is
    // read through bank i + 1 (bank 0 holds the default block).
    uint32_t (*uniformBlockBanks)[kLinkStageCount];
    uint32_t uniformIndexBase;
    uint32_t samplerIndexBase;
    uint32_t imageIndexBase;
    uint32_t atomicIndexBase;
    uint32_t uniformResourceCount;
    uint32_t stageSubroutineUniformCount[kLinkStageCount];
    uint32_t stageSubroutineUniformLocations[kLinkStageCount];
    uint32_t stageSubroutineCount[kLinkStageCount];
    uint32_t stageMaxSubroutineIndex[kLinkStageCount];
    SubroutineSelection stageSubroutineSelection[kLinkStageCount];
    uint32_t xfbActiveCount;
    uint32_t xfbBufferMode;
    uint32_t xfbVaryingCount;
    char** xfbVaryingNames;
    uint32_t xfbVaryingMaxNameLength;
    uint32_t* xfbVaryingOutputMap;
    uint32_t* xfbVaryingEntryMap;
    // The names the last link laid out: the library's entries and the two
    // maps hold this many, whatever glTransformFeedbackVaryings recorded
    // since.
    uint32_t xfbLinkedVaryingCount;
    // The buffer mode the last link (or restored binary) laid them out in;
    // xfbBufferMode is what glTransformFeedbackVaryings recorded since.
    uint32_t xfbLinkedBufferMode;
    int32_t* xfbBufferStrides;
    // Bytes the skip markers of glTransformFeedbackVaryings leave at the end
    // of each buffer (one per transform-feedback buffer of the context).
    int32_t* xfbSkipSizes;
    const LinkedXfbOutput* xfbOutputs;
    uint32_t xfbOutputCount;
    // One per entry of xfbOutputs, copied from the registers the library
    // reports in the selected output table; null while it reports none,
    // when the captured outputs declare nothing to the chip.
    LinkedXfbRegisters* xfbOutputRegisters;
    UniformValueRecord* uniformValueRecords;
    StateUniformLayout stateUniformLayout;
    UnitStageSlots unitStageSlots[kLinkTextureUnitCount][kLinkStageCount];
    int32_t unitToSamplerLocation[kLinkTextureUnitCount];
    int32_t imageUnitToLocation[kLinkImageUnitCount];
    int32_t locationToImageUnit[kLinkImageLocationCount];
    int32_t stageImageUnitSlot[kLinkStageCount][kLinkImageUnitCount];
    uint32_t stageImageUnitMask[kLinkStageCount];
    int32_t storageBlockSlot[kLinkStageCount][kLinkBufferBindingCount];
    int32_t atomicBufferSlot[kLinkStageCount][kLinkBufferBindingCount];
    uint32_t stageSamplerSlotCount[kLinkStageCount];
};

// The bytes a failed link clears: everything the library writes.
constexpr size_t kProgramLinkInfoLibraryBytes = offsetof(ProgramLinkInfo, locationCount);

// The boundary layout, as both sides compile it.
static_assert(sizeof(LinkedSampler) == 48 && offsetof(LinkedSampler, units) == 24 &&
              offsetof(LinkedSampler, stageSlots) == 32 && offsetof(LinkedSampler, binding) == 44);
static_assert(sizeof(LinkedUniform) == 176 && offsetof(LinkedUniform, blockIndex) == 36 &&
              offsetof(LinkedUniform, stateKind) == 56 && offsetof(LinkedUniform, stageUsed) == 68 &&
              offsetof(LinkedUniform, stageSlot) == 92 && offsetof(LinkedUniform, stageStartComponent) == 116 &&
              offsetof(LinkedUniform, stageEndComponent) == 140 && offsetof(LinkedUniform, baseLocation) == 164 &&
              offsetof(LinkedUniform, initialValues) == 168);
static_assert(sizeof(LinkedUniformBlock) == 64 && offsetof(LinkedUniformBlock, activeVariables) == 24 &&
              offsetof(LinkedUniformBlock, isArray) == 56 && offsetof(LinkedUniformBlock, binding) == 60);
static_assert(sizeof(LinkedAtomicCounter) == 64 && offsetof(LinkedAtomicCounter, stageUsed) == 32 &&
              offsetof(LinkedAtomicCounter, typeCode) == 56);
static_assert(sizeof(LinkedAtomicCounterBuffer) == 64 && offsetof(LinkedAtomicCounterBuffer, activeVariables) == 8 &&
              offsetof(LinkedAtomicCounterBuffer, stageUsed) == 28 &&
              offsetof(LinkedAtomicCounterBuffer, slotBase) == 60);
static_assert(sizeof(LinkedBufferVariable) == 72 && offsetof(LinkedBufferVariable, stageUsed) == 36 &&
              offsetof(LinkedBufferVariable, typeCode) == 68);
static_assert(sizeof(LinkedStorageBlock) == 72 && offsetof(LinkedStorageBlock, isArray) == 12 &&
              offsetof(LinkedStorageBlock, activeVariables) == 16 && offsetof(LinkedStorageBlock, stageUsed) == 36 &&
              offsetof(LinkedStorageBlock, slotBase) == 64);
static_assert(sizeof(LinkedImage) == 72 && offsetof(LinkedImage, stageUsed) == 32 &&
              offsetof(LinkedImage, typeCode) == 56 && offsetof(LinkedImage, units) == 64);
static_assert(sizeof(LinkedAttribute) == 40 && offsetof(LinkedAttribute, locationValue) == 32 &&
              offsetof(LinkedAttribute, flags) == 36);
static_assert(sizeof(LinkedVarying) == 48 && offsetof(LinkedVarying, kind) == 16 &&
              offsetof(LinkedVarying, index) == 44);
static_assert(sizeof(LinkedVaryingTable) == 16 && offsetof(LinkedVaryingTable, entries) == 8);
static_assert(sizeof(LinkedXfbEntry) == 16 && offsetof(LinkedXfbEntry, stride) == 12);
static_assert(sizeof(LinkedXfbOutput) == 48 && offsetof(LinkedXfbOutput, components) == 24 &&
              offsetof(LinkedXfbOutput, registers) == 28 && offsetof(LinkedXfbOutput, stream) == 40);
static_assert(sizeof(LinkedXfbOutputTable) == 16 && offsetof(LinkedXfbOutputTable, entries) == 8);
static_assert(sizeof(LinkedFragmentOutput) == 32 && offsetof(LinkedFragmentOutput, arraySize) == 24);
static_assert(sizeof(LinkedSubroutine) == 56 && offsetof(LinkedSubroutine, stageIndex) == 32);
static_assert(sizeof(LinkedSubroutineUniform) == 200 && offsetof(LinkedSubroutineUniform, stageCompatible) == 104 &&
              offsetof(LinkedSubroutineUniform, stageSlot) == 152 &&
              offsetof(LinkedSubroutineUniform, stageEndComponent) == 176);
static_assert(offsetof(ProgramLinkInfo, samplers) == 8 && offsetof(ProgramLinkInfo, uniforms) == 32 &&
              offsetof(ProgramLinkInfo, uniformBlocks) == 56 && offsetof(ProgramLinkInfo, atomicCounters) == 72 &&
              offsetof(ProgramLinkInfo, atomicBuffers) == 88 && offsetof(ProgramLinkInfo, bufferVariables) == 104 &&
              offsetof(ProgramLinkInfo, storageBlocks) == 128 && offsetof(ProgramLinkInfo, images) == 144 &&
              offsetof(ProgramLinkInfo, attributes) == 168 && offsetof(ProgramLinkInfo, vertexOutputs) == 176 &&
              offsetof(ProgramLinkInfo, geometryOutputs) == 272 && offsetof(ProgramLinkInfo, xfbEntries) == 296 &&
              offsetof(ProgramLinkInfo, fragmentInputs) == 304 && offsetof(ProgramLinkInfo, fragmentOutputs) == 328 &&
              offsetof(ProgramLinkInfo, subroutines) == 368 && offsetof(ProgramLinkInfo, subroutineUniforms) == 408 &&
              offsetof(ProgramLinkInfo, xfbVertexOutputs) == 416 && offsetof(ProgramLinkInfo, xfbBufferExtra) == 464 &&
              offsetof(ProgramLinkInfo, tessControlOutputVertices) == 480 &&
              offsetof(ProgramLinkInfo, geometryMaxOutputVertices) == 484 &&
              offsetof(ProgramLinkInfo, computeLocalSize) == 488 &&
              offsetof(ProgramLinkInfo, stageBufferDemand) == 500 &&
              offsetof(ProgramLinkInfo, fragmentBlendSupportMask) == 516);
static_assert(kProgramLinkInfoLibraryBytes == 520);
