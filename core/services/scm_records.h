// The records that cross the shader back end's boundary: what a driver hands
// `libtovibec` with a compile, release or rebuild request, and what the back
// end writes back (the instance record and the description a driver binds a
// shader from). The back end, the core's loader and the chip layer share this
// one header. Every record is laid out as the 64-bit Arm ABI lays out its
// fields in this order, without packing; the sizes and offsets that the two
// sides rely on are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScmDataStruct;  // the back end's own per-shader store; callers size it by scmGetScmDataStructSize
struct ScmShaderInfo;
struct ScmShaderDesc;

// Allocation callbacks of the client. `allocate` returns 0 with *out set;
// `grow` enlarges the counted array whose first member is its buffer pointer
// by `increment` elements and raises *count, returning 0 on success.
typedef uint32_t (*ScmAllocateFn)(uint64_t size, uint32_t tag, void** out);
typedef void (*ScmReleaseFn)(void* p);
typedef uint32_t (*ScmGrowFn)(void* record, uint64_t* count, uint64_t increment, uint32_t elementSize);

constexpr uint32_t SCM_OPTION_VALUES = 18;
// The per-byte options the final-code pass reads: the issue delays (DEC
// fields and NOP words) and the hardware's own dependency checks (no
// software CHECK waits).
constexpr uint32_t SCM_OPTION_HW_DEPENDENCY_CHECK = 5;
constexpr uint32_t SCM_OPTION_ISSUE_DELAYS = 12;
constexpr uint32_t SCM_CONFIG_WORDS = 8;

// Client kinds the back end tells apart.
constexpr uint32_t SCM_CLIENT_GL = 0x40001;
constexpr uint32_t SCM_CLIENT_NO_FRONT_END = 0x40008;
constexpr uint32_t SCM_CLIENT_DEFAULTS = 0xC0000;

struct ScmClientInfo {
    uint32_t chipCode;
    uint32_t clientKind;
    uint64_t reserved;
    uint32_t configWords[SCM_CONFIG_WORDS];
    ScmAllocateFn allocate;
    ScmReleaseFn release;
    ScmGrowFn grow;
    uint64_t optionWord;
    uint32_t clientParamA;
    uint32_t clientParamB;
    uint8_t optionBitsA;
    uint8_t optionBitsB;
    uint8_t optionBitsC;
    uint8_t reservedByte;
    uint8_t optionValues[SCM_OPTION_VALUES];
    uint32_t clientParamC;
};
static_assert(sizeof(ScmClientInfo) == 120);
static_assert(offsetof(ScmClientInfo, configWords) == 16 && offsetof(ScmClientInfo, allocate) == 48);
static_assert(offsetof(ScmClientInfo, optionWord) == 72 && offsetof(ScmClientInfo, optionBitsA) == 88);
static_assert(offsetof(ScmClientInfo, optionValues) == 92 && offsetof(ScmClientInfo, clientParamC) == 112);

struct ScmShaderIo {
    const void* inputWords;  // 32-bit tokens, or 64-bit EU words when euAssembly is set
    uint32_t inputLength;    // in 32-bit words
    ScmShaderInfo* shaderInfo;
    ScmDataStruct* dataStruct;
    uint8_t euAssembly;
};
static_assert(sizeof(ScmShaderIo) == 40);
static_assert(offsetof(ScmShaderIo, shaderInfo) == 16 && offsetof(ScmShaderIo, euAssembly) == 32);

struct ScmCreateRequest {
    ScmClientInfo* clientInfo;
    uint32_t requestFlags;
    ScmShaderIo* shaderIo;
    uint32_t gsParam;
    ScmShaderDesc* shaderDesc;
};
static_assert(sizeof(ScmCreateRequest) == 40);
static_assert(offsetof(ScmCreateRequest, shaderIo) == 16 && offsetof(ScmCreateRequest, shaderDesc) == 32);

// One used component of an input, output or patch-constant slot.
// Flag of an input entry: a fixed colour of the pixel stage, constant under
// the flat shade model (other inputs keep their own interpolation).
constexpr uint32_t SCM_ENTRY_SHADE_MODEL = 1u << 18;

struct ScmComponentEntry {
    uint32_t flags;  // bits 0-2 interpolated/centroid/perspective, 3-8 second flags, 9-11 marks, 12-17 source slot,
                     // 18 shade model
    uint32_t semantic;
    uint8_t semanticIndex;
    uint8_t unwritten[8];
    uint8_t reg;
    uint8_t slot;
    uint8_t component;
};
static_assert(sizeof(ScmComponentEntry) == 20);
// The input kind of a pixel shader's read of the colour a draw buffer holds
// where the pixel is (framebuffer fetch; semanticIndex the draw buffer):
// the chip delivers it into the entry's register, in the register group of
// its draw buffer (reg / 4), as for blending in the shader. Nothing links
// into it.
constexpr uint32_t SCM_SEMANTIC_TARGET_COLOUR = 61;
static_assert(offsetof(ScmComponentEntry, semanticIndex) == 8 && offsetof(ScmComponentEntry, reg) == 17 &&
              offsetof(ScmComponentEntry, slot) == 18 && offsetof(ScmComponentEntry, component) == 19);

struct ScmComponentTable {
    uint64_t slotMask;  // bit s for each used slot s below 48
    uint32_t flags;     // inputs: bit 0 semantic 26, bit 1 semantic 24, bit 2 semantic 56 present
    uint8_t count;
    ScmComponentEntry* entries;
};
static_assert(sizeof(ScmComponentTable) == 24);
static_assert(offsetof(ScmComponentTable, count) == 12 && offsetof(ScmComponentTable, entries) == 16);

// The instance a compile builds: the code and the compact tables a driver
// binds the shader with.
struct ScmShaderInfo {
    ScmDataStruct* dataStruct;
    void* code;  // codeSize bytes of 128-bit words (16 spare bytes behind)
    uint8_t props[8];
    ScmComponentTable inputTable;
    ScmComponentTable outputTable;
    ScmComponentTable patchTable;
    uint32_t outputMask;
    uint32_t codeSize;
    uint32_t inputRegCount;
    uint32_t outputRegCount;
    uint32_t outputSlotCount;
    uint32_t gprCount;
    uint32_t asmRegCount;
    uint8_t modeByte;
    uint32_t extraCount;
    // Blending in the shader: the register group (divided by 4) into which
    // the hardware delivers the render target's current colour.
    uint32_t dstColorQuad;
    void* extraTable;
    uint32_t groupMode;
    // Private memory each invocation reads and writes (spilled values and
    // arrays kept in memory), in bytes; 0 when the code has none. It sits
    // in what was the record's tail padding, so drivers built against the
    // shorter record still find every field where it was.
    uint32_t scratchBytes;
};
static_assert(sizeof(ScmShaderInfo) == 152);
static_assert(offsetof(ScmShaderInfo, inputTable) == 24 && offsetof(ScmShaderInfo, patchTable) == 72);
static_assert(offsetof(ScmShaderInfo, outputMask) == 96 && offsetof(ScmShaderInfo, modeByte) == 124);
static_assert(offsetof(ScmShaderInfo, dstColorQuad) == 132 && offsetof(ScmShaderInfo, extraTable) == 136 &&
              offsetof(ScmShaderInfo, groupMode) == 144 && offsetof(ScmShaderInfo, scratchBytes) == 148);

// One constant buffer of the description.
struct ScmDescConstBuffer {
    uint8_t flags;  // bits 0-3 declared-word bits 0, 2, 3, 5; bits 4-6 further flag bits 1-3
    uint16_t start;
    uint16_t size;
    uint16_t regMask;
    uint64_t word;
    uint16_t tail;
};
static_assert(sizeof(ScmDescConstBuffer) == 24);

struct ScmDescListEntry {
    uint32_t a;
    uint32_t b;
    uint8_t c;
};
static_assert(sizeof(ScmDescListEntry) == 12);

struct ScmDescExtraEntry {
    uint32_t words[3];
    uint8_t nonzero;  // 1 when the source entry's fourth word is nonzero
    uint8_t b0;
    uint8_t b1;
    uint16_t half;
    uint8_t packed;  // bits 0-6 of the source byte, bit 7 bit 0 of the next
    uint8_t low;     // bits 1-4 of the next source byte
};
static_assert(sizeof(ScmDescExtraEntry) == 20);

struct ScmDescFloatConstGroup {
    uint8_t header[16];
    uint32_t regs[16][4];
};
static_assert(sizeof(ScmDescFloatConstGroup) == 272);

constexpr uint32_t SCM_CONST_BUFFERS = 29;
constexpr uint32_t SCM_RESOURCE_MASK_WORDS = 18;
constexpr uint32_t SCM_RESOURCE_RECORDS = 161;
constexpr uint32_t SCM_UAV_RECORDS = 32;
constexpr uint32_t SCM_FLOAT_CONST_GROUPS = 18;

// What the back end tells a driver about a compiled shader. The driver keeps
// it at the head of its instance record; the back end writes these fields and
// leaves the rest of the caller's record alone.
struct ScmShaderDesc {
    const void* code;
    uint64_t codeSize;
    uint8_t propBytes[5];
    ScmComponentTable inputTable;
    ScmComponentTable outputTable;
    uint32_t outputMask;
    uint32_t inputRegCount;
    uint32_t outputRegCount;
    uint32_t outputSlotCount;
    uint32_t gprCount;
    uint32_t asmRegCount;
    uint32_t groupMode;  // compute thread layout over the lanes, 0-2
    uint32_t memoryWord;
    uint8_t descBytes[4];  // descBytes[2]: SIMD width (64 wide, 0 otherwise)
    // Geometry: input primitive, output topology, vertex count, instance count;
    // hull: packed tessellator word, domain, the tessellation float; compute:
    // group size x, y, z and shared-memory bytes; pixel: bit 0 of the first
    // the pixel centres on integers, bit 1 gl_FragCoord's rows counted from
    // the top.
    uint32_t typeWords[4];
    ScmComponentTable patchTable;
    uint32_t versionToken;
    uint32_t shaderType;
    ScmDescConstBuffer constBuffers[SCM_CONST_BUFFERS];
    uint32_t resourceMask[SCM_RESOURCE_MASK_WORDS];
    uint32_t resourceCount;
    uint32_t resourceWord;
    uint8_t resourceDims[SCM_RESOURCE_RECORDS];
    uint32_t samplerMask;
    uint32_t samplerWord;
    uint8_t samplers[SCM_UAV_RECORDS][4];
    uint32_t samplerTail[2];
    uint8_t samplerTailByte;
    uint16_t recordMask;
    uint32_t listCount;
    ScmDescListEntry* list;
    uint32_t extraCount;
    ScmDescExtraEntry* extraTable;
    ScmDescFloatConstGroup floatConstGroups[SCM_FLOAT_CONST_GROUPS];
    uint32_t constTotal;
    uint32_t gprComponentCount;
    uint8_t modeByte;
    uint32_t programWords[3];
    uint32_t* interfaceEntries;      // per interface: the two 16-bit halves of its fourth word
    uint32_t* functionTableEntries;  // per function table: the index of its first body entry
    uint32_t* functionBodyEntries;   // per body entry: two words
    uint8_t recompileFlags;
};
static_assert(offsetof(ScmShaderDesc, codeSize) == 8 && offsetof(ScmShaderDesc, propBytes) == 16);
static_assert(offsetof(ScmShaderDesc, inputTable) == 24 && offsetof(ScmShaderDesc, outputTable) == 48);
static_assert(offsetof(ScmShaderDesc, groupMode) == 96 && offsetof(ScmShaderDesc, descBytes) == 104);
static_assert(offsetof(ScmShaderDesc, typeWords) == 108 && offsetof(ScmShaderDesc, patchTable) == 128);
static_assert(offsetof(ScmShaderDesc, versionToken) == 152 && offsetof(ScmShaderDesc, constBuffers) == 160);
static_assert(offsetof(ScmShaderDesc, resourceMask) == 856 && offsetof(ScmShaderDesc, resourceDims) == 936);
static_assert(offsetof(ScmShaderDesc, samplers) == 1108 && offsetof(ScmShaderDesc, recordMask) == 1246);
static_assert(offsetof(ScmShaderDesc, list) == 1256 && offsetof(ScmShaderDesc, floatConstGroups) == 1280);
static_assert(offsetof(ScmShaderDesc, constTotal) == 6176 && offsetof(ScmShaderDesc, interfaceEntries) == 6200);
static_assert(offsetof(ScmShaderDesc, recompileFlags) == 6224 && sizeof(ScmShaderDesc) == 6232);

// Index of the SIMD width among the description bytes.
constexpr uint32_t SCM_DESC_SIMD_WIDTH = 2;

// One immediate the back end placed in a constant slot instead of loading it
// by an instruction: the code reads the value from that component of the
// stage's constant file, and only the driver can put it there.
struct ScmImmediateConstant {
    uint32_t value;
    uint32_t slot;  // constant-file component
};
static_assert(sizeof(ScmImmediateConstant) == 8);
// The back end places immediates in the first 128 components at most.
constexpr uint32_t SCM_IMMEDIATE_SLOTS = 128;

struct ScmReleaseRequest {
    ScmClientInfo* clientInfo;
    ScmShaderDesc* shaderDesc;
    ScmDataStruct* dataStruct;
    ScmShaderInfo* shaderInfo;
};
static_assert(sizeof(ScmReleaseRequest) == 32);

// Stages in the order of the auxiliary records of an instance request.
constexpr uint32_t SCM_STAGE_COUNT = 6;

struct ScmInstanceRequest {
    void* stageAux[SCM_STAGE_COUNT];  // vertex, geometry, pixel, domain, hull, compute
    ScmShaderInfo* targetInfo;
    void* recompileParam;
    const void* stateRecord;
    void* keyOut;
    ScmShaderInfo* instanceInfo;
    ScmShaderDesc* targetDesc;
};
static_assert(sizeof(ScmInstanceRequest) == 96);
static_assert(offsetof(ScmInstanceRequest, targetInfo) == 48 && offsetof(ScmInstanceRequest, targetDesc) == 88);
