// The shader-model-2 token words the ARB compiler writes and the shader back
// end reads. All words are 32-bit little-endian in one array; the layouts below
// are what the back end decodes, so each builder is pinned by golden words.
#pragma once

#include <cstdint>

namespace sm2 {

constexpr uint32_t kVertexVersion = 0xFFFE0200;
constexpr uint32_t kFragmentVersion = 0xFFFF0200;
constexpr uint32_t kEndToken = 0x0000FFFF;

// Opcodes of the stream (standard shader-model-2 ones and the driver opcodes).
enum Opcode : uint32_t {
    kMov = 1,
    kAdd = 2,
    kSub = 3,
    kMad = 4,
    kMul = 5,
    kRcp = 6,
    kRsq = 7,
    kDp3 = 8,
    kDp4 = 9,
    kMin = 10,
    kMax = 11,
    kSge = 13,
    kExp = 14,
    kLog = 15,
    kDst = 17,
    kLrp = 18,
    kFrc = 19,
    kDcl = 31,
    kPow = 32,
    kCrs = 33,
    kAbs = 35,
    kSinCos = 37,
    kIf = 40,
    kElse = 42,
    kEndIf = 43,
    kTexKill = 65,
    kTex = 66,
    kExpp = 78,
    kLogp = 79,
    kDef = 81,
    kCmp = 88,
    kArl = 101,
    kDph = 102,
    kFlr = 103,
    kExtSwizzle = 104,
    kSin = 105,
    kCos = 106,
    kSlt = 107,
    kTexCompare = 108,
    kLit = 109,
    kSetNotEqual = 116,
    kSetGreater = 117,
    kEnd = 0xFFFF,
};

// Register types.
enum RegisterType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kAddress = 3,
    kTexCoordIn = 3,
    kRastOut = 4,
    kAttrOut = 5,
    kTexCoordOut = 6,
    kColorOut = 8,
    kDepthOut = 9,
    kSampler = 10,
    kMiscIn = 17,
    kPredicate = 19,
    kFogOut = 20,
    kFogIn = 21,
};

// Instruction token: opcode, control byte, number of words that follow, predicated.
constexpr uint32_t instruction(uint32_t opcode, uint32_t control = 0, uint32_t length = 0, bool predicated = false) {
    return (opcode & 0xFFFF) | (control & 0xFF) << 16 | (length & 0xF) << 24 | (predicated ? 1u << 28 : 0u);
}
constexpr uint32_t instructionLength(uint32_t token) { return token >> 24 & 0xF; }

// Register type split over bits 28-30 (low three bits) and 11-12 (high two bits).
constexpr uint32_t registerTypeBits(uint32_t type) { return (type & 7) << 28 | (type >> 3 & 3) << 11; }
constexpr uint32_t registerTypeOf(uint32_t token) { return (token >> 28 & 7) | (token >> 11 & 3) << 3; }

constexpr uint32_t destination(uint32_t type, uint32_t reg, uint32_t mask, uint32_t modifier = 0) {
    return 1u << 31 | registerTypeBits(type) | (reg & 0x7FF) | (mask & 0xF) << 16 | (modifier & 0xF) << 20;
}

// Swizzle fields: two bits per result component, x in bits 16-17.
constexpr uint32_t swizzleBits(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    return (x & 3) << 16 | (y & 3) << 18 | (z & 3) << 20 | (w & 3) << 22;
}
constexpr uint32_t kIdentitySwizzle = swizzleBits(0, 1, 2, 3);

constexpr uint32_t source(uint32_t type, uint32_t reg, uint32_t swizzle, uint32_t modifier = 0, bool relative = false) {
    return 1u << 31 | registerTypeBits(type) | (reg & 0x7FF) | (relative ? 1u << 13 : 0u) | (swizzle & 0xFF0000) |
           (modifier & 0xF) << 24;
}

// Usage word of a vertex input declaration.
constexpr uint32_t usageWord(uint32_t usage, uint32_t index) { return (usage & 0xF) | (index & 0xF) << 16; }
enum Usage : uint32_t {
    kPosition = 0,
    kBlendWeight = 1,
    kBlendIndices = 2,
    kNormal = 3,
    kTexCoord = 5,
    kColor = 10,
    kFog = 11
};

// Sampler declaration words: bit 31 and the texture type in bits 27-30.
enum SamplerWord : uint32_t {
    kSampler1D = 0x88000000,
    kSampler2D = 0x90000000,
    kSamplerCube = 0x98000000,
    kSampler3D = 0xA0000000,
    kSamplerRect = 0xA8000000,
};
constexpr uint32_t kFragmentDclWord = 0x80000000;

// Golden words the back end's reader relies on.
static_assert(instruction(kDef, 0, 5) == 0x05000051, "DEF token");
static_assert(instruction(kDcl, 0, 2) == 0x0200001F, "DCL token");
static_assert(destination(kConst, 0, 15) == 0xA00F0000, "constant destination");
static_assert(destination(kMiscIn, 0, 3) == 0x90031000, "position input declaration");
static_assert(destination(kFogIn, 0, 15) == 0xD00F1000, "fog input declaration");
static_assert(destination(kTexCoordIn, 0, 0) == 0xB0000000, "texture-coordinate declaration");
static_assert(destination(kSampler, 0, 0) == 0xA0000800, "sampler declaration");
static_assert(destination(kInput, 0, 15) == 0x900F0000, "input declaration");
static_assert(source(kTemp, 0, kIdentitySwizzle) == 0x80E40000, "identity source");
static_assert(registerTypeOf(destination(kFogOut, 0, 1)) == kFogOut, "split register type");

}  // namespace sm2
