// The hardware records of a bound shader: the HwShader instance the
// program binding notes per stage, and its descriptor (what the chip
// layer's compile produced for the stage).
#pragma once

#include <cstdint>

struct RM_RESOURCE_V7Q;
struct STM_SHADER_INSTANCE_V7Q;

// The prebuilt stage state words: at most 15 register-write words, then,
// for every stage but the pixel stage, their length in bytes.
constexpr uint32_t kHwStageStateWords = 15;

// Flag bits of an HwShader.
enum : uint32_t {
    kHwShaderDriverImageConstants = 1u << 18,
    kHwShaderTextureSizeConstants = 1u << 19,
    kHwShaderSamplePositions = 1u << 20,
};

// A constant range of a shader: which registers of the stage it fills.
constexpr uint32_t kHwConstantSlots = 17;
enum : uint8_t {
    kHwConstantSlotUsed = 0x01,
    kHwConstantSlotValid = 0x04,
    kHwConstantSlotInMemory = 0x08,  // copied from its buffer by the GPU
};
struct HwConstantSlot {
    uint8_t flags;
    uint32_t firstRegister;  // dwords from the stage's constant base
    uint32_t count;          // dwords
};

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

struct HwShaderDescriptor {
    uint64_t programAddress;
    uint32_t stageRegisterCount;  // 11, 7 or 78
    uint32_t* stageRegisters;
    RM_RESOURCE_V7Q* codeResource;
    uint32_t unitId, slotNumber;
    uint8_t hasSamplerConstants;  // constants read through the last resource slot
    uint32_t samplerConstantSlot;
    uint8_t slotConstant;
    uint32_t slotConstantRegister;
    uint32_t constantBufferMask;  // 17 bits: the constant ranges the shader uses
    HwConstantSlot constantSlots[kHwConstantSlots];
    uint32_t constantCount;  // constant dwords the stage reads
    uint32_t textureSizeConstants, imageConstants, uavConstants;
    HwSlotConstantRange textureSizeRange;  // width, height, depth or layers and levels of each slot
    uint8_t usesSamplePositions;
    uint32_t samplePositionFirst, samplePositionCount, samplePositionEnables;
    uint8_t usesBuffers;
    uint8_t postDrawFlag;
    uint8_t perSample;
    uint8_t pixelCenterInteger, originUpperLeft, postDepthCoverage;
    uint8_t viewCount;  // low four bits
    uint8_t viewIndexRegister;
    uint8_t streamOutput;  // bit 0: the stage writes stream output
    uint32_t outputVertexCount;
    uint32_t outputMask;
    uint32_t uavSlotMask;
    uint8_t shaderModelMajor;
    uint8_t mode;  // bits 2-3 read by the pipeline configuration
    // The back end's output list of the stage: one kind code per entry.
    const uint32_t* outputKinds;
    uint32_t outputCount;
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
    // Constant buffers (shader model 4 and later) the instance declares.
    uint32_t resourceUsage;
};
